/*
 * Runs one changeover per station side by side on a fleet and decides for the line once every
 * station has ended. Each station starts in startStation() with its own Changeover, reports to
 * ended(), and the last ending calls allEnded(). An atomic line with a failure goes to undo(); a
 * held line that wrote well waits for decide(); any other line settles at once. The per-member
 * vectors (results_, changeovers_, settled_, running_, undoing_) are indexed by member, and the
 * ended_ count decides when the line is complete. settleAll() closes the history record before
 * each station's `settled` callback runs, and each callback runs at most once.
 */
#include "line/linechangeover.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <unistd.h>

namespace zz::line {

// Precedence: a rollback for the line decides first, then being held back, then never having
// started (its own recipe was refused); only after that does the station's own changeover give the
// outcome.
Outcome StationResult::outcome() const {
    if (undone)
        return undone->ok() ? Outcome::RolledBack : Outcome::RollbackFailed;
    if (heldBack)
        return Outcome::NotWritten;
    if (!started)
        return Outcome::Refused;
    return outcomeOf(changeover);
}

// Empty when the station was neither held back nor rolled back for the line.
QStringList StationResult::undoneNotes() const {
    QStringList notes;
    if (heldBack)
        notes << QCoreApplication::translate(
            "Line", "他のステーションのレシピが書き込めないため、何も送信していません。");
    if (undone)
        notes << undoneNote(undoReason, *undone);
    return notes;
}

// Builds the sentence for why the station was rolled back and appends how it read back. For
// example, OtherFailed with Held gives "他のステーションが失敗したため…戻しました。読み戻して一致しました。". Failed or None falls
// through to a single sentence saying it could not be restored.
QString undoneNote(UndoReason why, const RestoreResult& result) {
    QString reason;
    switch (why) {
    case UndoReason::OtherFailed:
        reason = QCoreApplication::translate(
            "Line", "他のステーションが失敗したため、書き込み前のデータに戻しました。");
        break;
    case UndoReason::Stopped:
        reason = QCoreApplication::translate(
            "Line", "切り替えが中断されたため、書き込み前のデータに戻しました。");
        break;
    case UndoReason::NotConfirmed:
        reason = QCoreApplication::translate(
            "Line", "期限までに確定されなかったため、書き込み前のデータに戻しました。");
        break;
    }
    switch (result.rollback) {
    case Rollback::Held:
        return reason + QCoreApplication::translate("Line", "読み戻して一致しました。");
    case Rollback::Differs:
        return reason + QCoreApplication::translate("Line", "読み戻して一致しませんでした。");
    case Rollback::Unread:
        return reason + QCoreApplication::translate("Line", "読み戻せませんでした。");
    case Rollback::Failed:
    case Rollback::None:
        break;
    }
    // NotConfirmed breaks out to the final return, so every reason has its own "could not restore"
    // sentence.
    switch (why) {
    case UndoReason::OtherFailed:
        return QCoreApplication::translate(
            "Line", "他のステーションが失敗しましたが、書き込み前のデータに戻せませんでした。");
    case UndoReason::Stopped:
        return QCoreApplication::translate(
            "Line", "切り替えが中断されましたが、書き込み前のデータに戻せませんでした。");
    case UndoReason::NotConfirmed:
        break;
    }
    return QCoreApplication::translate(
        "Line", "期限までに確定されませんでしたが、書き込み前のデータに戻せませんでした。");
}

// Every per-member vector is sized to the recipes, so a member number is valid in all of them.
// anyRefused_ is worked out once so that an atomic line can hold back every station.
LineChangeover::LineChangeover(session::Fleet& fleet, std::vector<Recipe> recipes,
                               LineChangeoverOptions options, history::Recorder* history,
                               QString id, QObject* parent)
    : QObject(parent)
    , fleet_(fleet)
    , recipes_(std::move(recipes))
    , options_(options)
    , history_(history)
    , id_(std::move(id)) {
    const size_t n = recipes_.size();
    results_.resize(n);
    changeovers_.resize(n);
    settled_.resize(n);
    running_.assign(n, false);
    undoing_.assign(n, false);
    for (const Recipe& r : recipes_)
        anyRefused_ = anyRefused_ || !r.refusal.isEmpty();
    // The line's own rollback names its blocks as the station's does.
    for (int m = 0; m < fleet_.size() && m < int(n); ++m) {
        connect(&fleet_.session(m), &session::Session::phaseBegan, this,
                [this, m](session::Phase phase) {
                    if (!undoing_[size_t(m)])
                        return;
                    // During the line's rollback, the restore's Write is shown as Rollback and any
                    // other phase as ReadBack.
                    phase = phase == session::Phase::Write ? session::Phase::Rollback
                                                           : session::Phase::ReadBack;
                    fleet_.namePhase(m, phase);
                    emit phaseBegan(m, phase);
                });
    }
}

LineChangeover::~LineChangeover() = default;

// The member's history place, tagged with the station and the changeover id so the rollback's
// entries join this changeover.
history::Place LineChangeover::place(int member) const {
    history::Place p = history::placeOf(fleet_.session(member), fleet_.byNumber(member));
    p.station = recipes_[size_t(member)].station;
    p.changeover = id_;
    return p;
}

// A stop on any member stops the whole line. A member's `each` fires only when its station
// settles, so under atomic or hold, `done` comes after the line is decided.
void LineChangeover::run(std::function<void()> done) {
    fleet_.run<int>(
        [this](int m, std::function<void(int)> each) {
            fleet_.onStop(m, [this] { stop(); });
            startStation(m, [m, each](const StationResult&) { each(m); });
        },
        {}, std::move(done));
}

// `settled` is stored first, so it also serves a station that is refused here.
void LineChangeover::startStation(int member, std::function<void(const StationResult&)> settled) {
    const size_t m = size_t(member);
    settled_[m] = std::move(settled);
    ++started_;
    const Recipe& recipe = recipes_[m];
    StationResult& result = results_[m];
    // Atomic, a line of which a station cannot be written is not begun.
    if (!recipe.refusal.isEmpty() || (options_.atomic && anyRefused_) || stopping_) {
        result.heldBack = recipe.refusal.isEmpty();
        failed_ = true;
        ++ended_;
        settle(member);
        if (ended_ == int(recipes_.size()))
            allEnded();
        return;
    }
    result.started = true;
    running_[m] = true;
    auto& changeover = changeovers_[m];
    // A fresh Changeover per member, kept in changeovers_ so that stop() can reach it while
    // running_ is set.
    changeover = std::make_unique<Changeover>(fleet_.session(member), fleet_.byNumber(member),
                                              recipe, options_.reset, history_);
    changeover->setChangeoverId(id_);
    // The snapshot goes into the history before the first block only when the line is kept there.
    if (keepsRecord())
        changeover->onSnapshotKept(
            [this, member](const QList<QByteArray>& snapshot, const QString& queued) {
                keepStation(member, snapshot, queued);
            });
    connect(changeover.get(), &Changeover::phaseBegan, this, [this, member](session::Phase p) {
        fleet_.namePhase(member, p);
        emit phaseBegan(member, p);
    });
    changeover->start([this, member](ChangeoverResult r) { ended(member, std::move(r)); });
}

// Counts as both started and ended so that ended_ can still reach the recipe count. No `settled`
// is ever stored for this member, so settle() does nothing for it.
void LineChangeover::leaveAlone(int member) {
    results_[size_t(member)].leftAlone = true;
    ++started_;
    ++ended_;
    if (ended_ == int(recipes_.size()))
        allEnded();
}

void LineChangeover::ended(int member, ChangeoverResult r) {
    const size_t m = size_t(member);
    running_[m] = false;
    ++ended_;
    const bool good = r.ok();
    results_[m].changeover = std::move(r);
    // Only the first failure acts. Atomic, every changeover still running is stopped so that
    // nothing further is written.
    if (!good && !failed_) {
        failed_ = true;
        // Atomic: what has not begun to write is not begun.
        if (options_.atomic) {
            for (size_t i = 0; i < changeovers_.size(); ++i) {
                if (running_[i])
                    changeovers_[i]->stop();
            }
        }
    }
    // Neither atomic nor held, a station's result is final when its changeover ends. Otherwise its
    // port is closed and its settlement waits for allEnded() or decide().
    if (!options_.atomic && !options_.hold)
        settle(member);
    else
        fleet_.session(member).PortClose(); // held until the line is decided
    if (ended_ == int(recipes_.size()))
        allEnded();
}

void LineChangeover::allEnded() {
    // A stop that came before makes the reason Stopped, not OtherFailed.
    if (options_.atomic && failed_)
        return undo(stopping_ ? UndoReason::Stopped : UndoReason::OtherFailed);
    // A held line that wrote well waits for decide(); a held line that failed without atomic
    // settles below without any rollback.
    if (options_.hold && !failed_) {
        awaiting_ = true;
        emit written();
        return;
    }
    if (!failed_)
        emit written();
    settleAll();
}

void LineChangeover::stop() {
    // A held line waiting for its decision takes a stop as a rollback for Stopped.
    if (awaiting_)
        return decide(false, UndoReason::Stopped);
    // After a decision, or after a first stop, nothing more is done.
    if (stopping_ || decided_)
        return;
    // stopping_ makes later startStation() calls hold their stations back; failed_ ensures that an
    // atomic line is rolled back in allEnded().
    stopping_ = true;
    failed_ = true;
    for (size_t i = 0; i < changeovers_.size(); ++i) {
        if (running_[i])
            changeovers_[i]->stop();
    }
}

void LineChangeover::decide(bool keep, UndoReason why) {
    // Clearing awaiting_ makes a second decide() or a later stop() do nothing.
    if (!awaiting_)
        return;
    awaiting_ = false;
    if (keep)
        return settleAll();
    undo(why);
}

void LineChangeover::undo(UndoReason why) {
    decided_ = true;
    undone_ = true;
    // When the line is kept in the history, the rollback is claimed under this process's id.
    if (recorded_)
        history_->store().claimRollback(id_, ::getpid());
    std::vector<int> toUndo;
    for (size_t i = 0; i < results_.size(); ++i) {
        const ChangeoverResult& r = results_[i].changeover;
        // Written, and not rolled back by its own changeover.
        if (results_[i].started && r.written && r.rollback == Rollback::None &&
            !r.snapshot.isEmpty())
            toUndo.push_back(int(i));
    }
    // undoLeft_ counts the restores still out; the last one to finish settles the line. With none
    // to do, the line settles at once.
    undoLeft_ = int(toUndo.size());
    if (undoLeft_ == 0)
        return settleAll();
    for (const int member : toUndo) {
        const size_t m = size_t(member);
        // Set before the restore starts so that its phases are renamed by the constructor's
        // connection.
        undoing_[m] = true;
        const ChangeoverResult& r = results_[m].changeover;
        restoreSnapshot(fleet_.session(member), r.snapshot, history_, place(member),
                        {.entry = 0, .queued = r.snapshotQueued},
                        [this, member, why](RestoreResult back) {
                            const size_t i = size_t(member);
                            undoing_[i] = false;
                            results_[i].undone = back;
                            results_[i].undoReason = why;
                            fleet_.session(member).PortClose();
                            if (--undoLeft_ == 0)
                                settleAll();
                        });
    }
}

void LineChangeover::settle(int member) {
    // std::exchange clears the callback before calling it, so each station is settled at most once
    // and an empty slot is skipped.
    if (auto done = std::exchange(settled_[size_t(member)], nullptr))
        done(results_[size_t(member)]);
}

bool LineChangeover::keepsRecord() const {
    // The record needs a history and a line file, and it is kept only for atomic or held lines,
    // the only ones that can roll back later.
    return history_ && !options_.linePath.isEmpty() && (options_.atomic || options_.hold);
}

// The head holds the line path made absolute, which openChangeoversOf() also uses to find it. The
// station's device comes from the fleet's spec of the member.
void LineChangeover::keepStation(int member, const QList<QByteArray>& snapshot,
                                 const QString& queued) {
    history::PendingChangeover head;
    head.id = id_;
    head.line = QFileInfo(options_.linePath).absoluteFilePath();
    head.made = made_;
    head.program = options_.program;
    const history::ChangeoverStation station{
        recipes_[size_t(member)].station, fleet_.spec(member).device, snapshot, queued, {}};
    QString error;
    if (history_->store().keepWriting(head, station, member, &error)) {
        // A single kept station is enough for closeRecord() to finish the record.
        recorded_ = true;
        return;
    }
    // The write goes on, as it would without the history; the user is told
    // what a program ended on the way would leave.
    history_->tell(QCoreApplication::translate(
                       "Line", "切り替え %1 を履歴に記録できませんでした。書き込みの途中で"
                               "プログラムが終わると、書き込み前のデータに戻せません。\r\n原因：%2")
                       .arg(id_, error));
}

void LineChangeover::closeRecord() {
    // Acts once, and only when something was kept.
    if (!std::exchange(recorded_, false))
        return;
    history::Store& store = history_->store();
    if (!undone_) {
        store.endWriting(id_); // held and kept: already decided there
        return;
    }
    // Maps each station rolled back for the line to the key of how its rollback went; stations not
    // rolled back are left out.
    QMap<QString, QString> keys;
    for (size_t i = 0; i < results_.size(); ++i) {
        if (const auto& back = results_[i].undone)
            keys.insert(recipes_[i].station, QLatin1String(rollbackKey(back->rollback)));
    }
    store.finishRollback(id_, keys);
}

void LineChangeover::settleAll() {
    // decided_ is set before any callback runs, so a stop() coming from a callback does nothing.
    decided_ = true;
    closeRecord();
    for (int m = 0; m < int(results_.size()); ++m)
        settle(m);
}

UndoReason undoReasonOf(const history::PendingChangeover& overdue) {
    // Pending means it was written and never confirmed; any other state means it was cut short.
    return overdue.state == history::ChangeoverState::Pending ? UndoReason::NotConfirmed
                                                              : UndoReason::Stopped;
}

void undoChangeover(session::Fleet& fleet, const history::PendingChangeover& pending,
                    history::Recorder* history,
                    std::function<void(std::vector<RestoreResult>)> done) {
    // The results live in a shared vector because the fleet run's callbacks outlive this call.
    // Each result is stored at its member's index, so `done` gets them in station order. `fleet`
    // and `pending` are captured by reference and must outlive the run.
    auto results = std::make_shared<std::vector<RestoreResult>>(pending.stations.size());
    fleet.run<RestoreResult>(
        [&fleet, &pending, history](int m, std::function<void(RestoreResult)> each) {
            const history::ChangeoverStation& s = pending.stations[size_t(m)];
            history::Place place = history::placeOf(fleet.session(m), fleet.byNumber(m));
            place.station = s.station;
            place.changeover = pending.id;
            restoreSnapshot(fleet.session(m), s.snapshot, history, place,
                            {.entry = 0, .queued = s.snapshotQueued},
                            [&fleet, m, each](RestoreResult r) {
                                fleet.session(m).PortClose();
                                each(std::move(r));
                            });
        },
        [results](int m, RestoreResult r) { (*results)[size_t(m)] = std::move(r); },
        [results, done = std::move(done)] { done(std::move(*results)); });
}

std::optional<std::vector<history::PendingChangeover>> openChangeoversOf(history::Store& store,
                                                                         const QString& linePath,
                                                                         bool overdueOnly,
                                                                         QString* error) {
    // The line path is made absolute to match the path keepStation() stores.
    auto open = store.openChangeovers(QFileInfo(linePath).absoluteFilePath(), error);
    if (!open || !overdueOnly)
        return open;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Only the overdue ones are kept, judged against the current UTC time.
    std::erase_if(*open, [&](const history::PendingChangeover& c) { return !c.overdue(now); });
    return open;
}

} // namespace zz::line
