#pragma once

// A line's changeover as a whole: the stations' changeovers run side by
// side on a fleet, each as line::Changeover runs it, and what is decided
// for the line once they have all ended. Atomic: when a station fails (or
// the changeover is stopped), every station already written is rolled back
// to its snapshot and read back. Held: a good changeover waits for the
// caller's decision (a confirmation in time, or none), and is kept or
// rolled back as a whole. The window and kqctl run it alike; each
// station's result is a value.

#include "history/history.h"
#include "line/rollback.h"
#include "line/stationwork.h"
#include "session/fleet.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zz::line {

// Why a station that was written well was rolled back for the line.
enum class UndoReason {
    OtherFailed,  // another station failed
    Stopped,      // the changeover was stopped (a signal, the window's stop)
    NotConfirmed, // the changeover was not confirmed in time
};

// A station's part in a line's changeover.
struct StationResult {
    bool started = false; // its changeover ran
    // Not part of the changeover (a plan found nothing to send to it).
    bool leftAlone = false;
    // Atomic: another station's recipe was refused, so nothing was sent.
    bool heldBack = false;
    ChangeoverResult changeover; // its own changeover's (when started)
    // Written well, then rolled back for the line, and why.
    std::optional<RestoreResult> undone;
    UndoReason undoReason = UndoReason::OtherFailed;
    // What became of the station in the end.
    Outcome outcome() const;
    // The lines that say what became of it beyond changeoverNotes() of its
    // own changeover: why it is back, and whether it read back so.
    QStringList undoneNotes() const;
};

struct LineChangeoverOptions {
    bool atomic = false;
    bool reset = false;
    // A good changeover waits for decide() before its stations settle.
    bool hold = false;
    // The line file and the program that writes it. Atomic or held, the
    // changeover is kept in the history while it is written (each station
    // with its snapshot before its first block goes out), so that a program
    // killed on the way leaves it for the next to roll back.
    QString linePath = {};
    QString program = {};
};

class LineChangeover : public QObject {
    Q_OBJECT
public:
    // The fleet's members are the stations, in the order of `recipes`.
    LineChangeover(session::Fleet& fleet, std::vector<Recipe> recipes,
                   LineChangeoverOptions options, history::Recorder* history,
                   QString id = history::newChangeoverId(), QObject* parent = nullptr);
    ~LineChangeover() override;

    const QString& id() const { return id_; }
    const std::vector<Recipe>& recipes() const { return recipes_; }
    const std::vector<StationResult>& results() const { return results_; }

    // Starts member's station (the job of a fleet run of every member);
    // `settled` is called once with its final result: at the end of its
    // own changeover, or, atomic or held, once the line is decided.
    void startStation(int member, std::function<void(const StationResult&)> settled);
    // Member's station takes no part: nothing is sent to it, and the line
    // is decided without it (instead of startStation()).
    void leaveAlone(int member);
    // Runs every station as a fleet run of its own; `done` once all settled.
    void run(std::function<void()> done);

    // Nothing more is started: each changeover stops as Changeover::stop()
    // does. Atomic, what was written is rolled back once all have ended;
    // held and waiting for the decision, it is taken as not confirmed.
    void stop();
    // Held: every station was written well, and the line waits for decide().
    bool awaitingDecision() const { return awaiting_; }
    // Held: keep the line as written, or roll back every station (`why`).
    void decide(bool keep, UndoReason why = UndoReason::NotConfirmed);
    // The line did not go through: a station failed or the run was stopped.
    bool failed() const { return failed_; }

signals:
    // Every station was written well; held, the line waits for decide().
    void written();
    // A member's sequence of blocks begins, named for the changeover.
    void phaseBegan(int member, zz::session::Phase phase);

private:
    void ended(int member, ChangeoverResult result);
    void allEnded();
    void undo(UndoReason why);
    void settle(int member);
    void settleAll();
    history::Place place(int member) const;
    // Whether the changeover is kept in the history while it is written.
    bool keepsRecord() const;
    // Member's snapshot kept there before its first block goes out.
    void keepStation(int member, const QList<QByteArray>& snapshot, const QString& queued);
    // The line decided: the changeover kept there is written or rolled back.
    void closeRecord();

    session::Fleet& fleet_;
    std::vector<Recipe> recipes_;
    LineChangeoverOptions options_;
    history::Recorder* history_;
    QString id_;
    std::vector<StationResult> results_;
    std::vector<std::unique_ptr<Changeover>> changeovers_;
    std::vector<std::function<void(const StationResult&)>> settled_;
    std::vector<bool> running_;
    std::vector<bool> undoing_;
    int started_ = 0; // stations started (refused ones included)
    int ended_ = 0;   // of them, ended
    bool anyRefused_ = false;
    bool failed_ = false;
    bool stopping_ = false;
    bool awaiting_ = false;
    bool decided_ = false;
    int undoLeft_ = 0;
    QDateTime made_ = QDateTime::currentDateTimeUtc();
    bool recorded_ = false; // kept in the history while written
    bool undone_ = false;   // the line was rolled back
};

// Why a changeover kept in the history and found overdue goes back: one
// left pending was not confirmed; one left writing, or rolling back, was
// cut short.
UndoReason undoReasonOf(const history::PendingChangeover& overdue);

// A changeover kept in the history (`pending`) rolled back: each station's
// snapshot written back and read back on `fleet`, whose members are its
// stations in its order (name, device). Each step goes into the history
// with the changeover's id. `done` has each station's result.
void undoChangeover(session::Fleet& fleet, const history::PendingChangeover& pending,
                    history::Recorder* history,
                    std::function<void(std::vector<RestoreResult>)> done);

// The line's changeovers in the history (`store`) that are overdue, or all
// those not yet decided with `all`; nothing when the history cannot be
// read (the reason in `error`). `linePath`: the line file, as given.
std::optional<std::vector<history::PendingChangeover>> openChangeoversOf(history::Store& store,
                                                                         const QString& linePath,
                                                                         bool overdueOnly,
                                                                         QString* error = nullptr);

// "他のステーションが失敗したため、書き込み前のデータに戻しました。" and the
// like, with how it read back.
QString undoneNote(UndoReason why, const RestoreResult& result);

} // namespace zz::line
