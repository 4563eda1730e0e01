#pragma once

// What is done to one station of a line, the same for the window and kqctl:
// its recipe read and checked, the controller's set compared with it, and
// the changeover to it that rolls itself back.

#include "files/fileitems.h"
#include "history/history.h"
#include "line/linefile.h"
#include "line/outcome.h"
#include "params/parameterset.h"
#include "session/session.h"
#include "session/wording.h"
#include "verify/comparison.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zz::history {
class Recorder;
struct Place;
} // namespace zz::history

namespace zz::line {

// What a plan found, for a changeover that applies it: the SHA-256 of the
// controller's set as the plan read it (setHash()) and of the recipe file.
struct Planned {
    QString setSha256;
    QString recipeSha256;
};

// A station's recipe, read before anything is sent.
struct Recipe {
    QString path;
    QString station; // the station it is for, as the history names it
    std::optional<files::FileItems> items;
    params::ParameterSet set; // the file's values, the group in use as asked
    // Why the station is left alone (the recipe cannot be read, or, for a
    // changeover, fails the write's checks), in lines; empty when it may go.
    QStringList refusal;
    // A write sends the reversed rotation direction: the user agrees first.
    bool reversesDirection = false;
    // What the plan that chose this station found: its changeover compares
    // it before anything is sent (and writes nothing when either changed).
    std::optional<Planned> planned;
};
// `forWrite`: checked as a write checks its set. Either way refused when a
// verification would not compare it (a value empty or beyond its integer).
// `groupInUse`: the group's values (blocks "00" and "01") are checked,
// written and compared.
Recipe loadRecipe(const QString& path, bool forWrite, bool groupInUse = true);

// The controller's set (its six blocks) compared with the recipe as a
// verification against the controller compares them: every value, the
// copies blocks "04" and "05" carry included. Nothing when a block is
// missing.
std::optional<std::vector<verify::Difference>>
againstRecipe(const params::ParameterSet& recipe, std::span<const transfer::DecodedBlock> blocks);

struct CheckResult {
    std::optional<session::Failure> failure;
    std::vector<verify::Difference> differences;
    // The read's replies, in read order, as they came (after a good read).
    QList<QByteArray> replies;
    bool ok() const { return !failure; }
};
// Reads the station's six blocks and compares them with the recipe; the
// read goes into the history as a verification (`history` may be null).
// `byNumber`: the device was named by its port number.
void checkStation(session::Session& session, bool byNumber, const Recipe& recipe,
                  history::Recorder* history, std::function<void(CheckResult)> done);

struct ChangeoverResult {
    enum class Stage {
        None,     // the recipe was written and read back equal (and reset), or held already
        Stale,    // what the plan expected no longer holds: nothing was written
        Write,    // the write failed (or the snapshot before it)
        ReadBack, // the read-back failed or differs from the recipe
        Reset,    // the reset after a good write failed
    };
    Stage failedAt = Stage::None;
    std::optional<session::Failure> failure;  // the failing step's
    std::vector<verify::Difference> readBack; // the read-back differs: how
    bool written = false;                     // a block of the recipe was sent
    // The controller held the recipe already: nothing was written, nothing
    // read back or reset (a success).
    bool matched = false;
    // Stage::Stale: what changed after the plan.
    enum class Stale {
        No,
        Controller, // its set hashes otherwise than when the plan read it
        Recipe,     // the recipe file's bytes hash otherwise
    };
    Stale stale = Stale::No;
    QString recipePath;   // the recipe's file, as the station names it
    bool stopped = false; // stopped before the first block (Stopped)
    using Rollback = line::Rollback;
    Rollback rollback = Rollback::None;
    std::optional<session::Failure> rollbackFailure;
    bool reset = false; // the controller was reset after the write
    // The controller's set read before the write (its six replies, in read
    // order) and its entry's name in the history's queue: what undoes it.
    QList<QByteArray> snapshot;
    QString snapshotQueued;
    bool ok() const { return failedAt == Stage::None; }
};

// The changeover of one station: the controller's set read first, and
// compared with the recipe; only the blocks that carry a differing value
// are written (the marker "1F" closing them), and nothing at all when the
// controller holds the recipe already (the read then goes into the history
// as a verification, and the station Matches). What was written is read
// back and the whole set compared with the recipe; when anything fails
// after a block was sent, the snapshot (the read kept in the history before
// the first block) is written back and read back. Each step goes into the
// history. With `reset`, a good write is followed by the controller's reset.
// A recipe that carries its plan (Recipe::planned) is applied as planned:
// before anything is sent the recipe file's hash, and from the read before
// the write the controller's, are compared with the plan's; either one
// changed, nothing is written (Stage::Stale).
class Changeover : public QObject {
    Q_OBJECT
public:
    Changeover(session::Session& session, bool byNumber, Recipe recipe, bool reset,
               history::Recorder* history, QObject* parent = nullptr);

    // Each step goes into the history as a step of the line's changeover `id`.
    void setChangeoverId(const QString& id) { changeoverId_ = id; }
    // Each step goes into the history as asked by `who` rather than by the
    // recorder's own operator (an agent's request).
    void setWho(history::Who who) { who_ = std::move(who); }
    // Called with the snapshot (its replies as read, and its entry's name in
    // the history's queue) once it is kept, before the recipe's first block
    // goes out; not called when nothing is to be sent.
    void onSnapshotKept(std::function<void(const QList<QByteArray>&, const QString&)> kept) {
        snapshotKept_ = std::move(kept);
    }
    void start(std::function<void(ChangeoverResult)> done);
    // Nothing more is started. Before the first block of the recipe goes out
    // the session stops (Session::stop) and the controller keeps its set;
    // once blocks went out, the write ends and is read back (and rolled back
    // when it fails): a controller is never left half written. The reset is
    // left out.
    void stop();

signals:
    // The session's sequence of blocks begins, named for the changeover:
    // the snapshot, the write, the read-back, the rollback (and its read-back).
    void phaseBegan(zz::session::Phase phase);

private:
    // The blocks to send, chosen from the read before the write.
    QList<QByteArray> choose(const session::ReadResult& read);
    void written(session::WriteResult w);
    void readBack(session::ReadResult r);
    void rollBack();
    void finish();
    // Where the history puts this station's steps.
    history::Place place(const QString& file = {}) const;

    session::Session& session_;
    bool byNumber_;
    Recipe recipe_;
    bool reset_;
    history::Recorder* history_;
    std::function<void(ChangeoverResult)> done_;
    ChangeoverResult result_;
    std::vector<transfer::DecodedBlock> snapshot_;
    QList<QByteArray> snapshotReplies_; // the snapshot as read, to be written back as it was
    QString snapshotQueued_;            // its entry in the history (its name in the queue)
    bool inWrite_ = false;              // the recipe's write runs (its snapshot included)
    bool writing_ = false;              // the recipe's blocks began to go out
    bool stopping_ = false;
    bool rollingBack_ = false; // the snapshot is written back (and read back)
    QString changeoverId_;
    std::optional<history::Who> who_;
    std::function<void(const QList<QByteArray>&, const QString&)> snapshotKept_;
};

// What became of the station, for the window's table, the report and the
// scripts.
Outcome outcomeOf(const CheckResult& result);
Outcome outcomeOf(const ChangeoverResult& result);

// The lines that follow a changeover's failure in either front end: what
// became of the station ("このステーションには何も書き込んでいません。",
// "書き込み前のデータに戻しました（読み戻して一致）。", ...). The refusal's
// line for a station whose recipe was refused is refusedNote().
QStringList changeoverNotes(const ChangeoverResult& result);
QString refusedNote();
// "レシピ line.kqd を書き込み、読み戻して一致しました。"
QString writtenNote(const QString& recipePath);
// The line that says what a changeover did to a station that went well:
// writtenNote(), or, for one that held the recipe already, that nothing was
// written.
QString doneNote(const ChangeoverResult& result, const QString& recipePath);
QString resetNote();
// The command whose failure a stage's is, for its wording.
session::Operation operationOf(ChangeoverResult::Stage stage);

} // namespace zz::line
