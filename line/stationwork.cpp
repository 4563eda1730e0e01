/*
 * Carries out one station's work: loadRecipe reads and screens a recipe, checkStation compares the
 * controller's read with it, and Changeover drives a write that can undo itself. A Changeover
 * moves through start, choose (called by the session from the read before the write), written and
 * readBack, then either the reset or rollBack. Every path ends in finish, which hands the
 * ChangeoverResult to `done` once. Flags shared between these steps rename the session's phases
 * and decide whether stop() may halt the session. outcomeOf and the note functions turn results
 * into outcomes and lines of text.
 */
#include "line/stationwork.h"

#include "files/kqdfile.h"
#include "history/recording.h"
#include "line/plan.h"
#include "line/rollback.h"
#include "transfer/writecheck.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace zz::line {

// A file that cannot be read returns at once with one refusal line and an empty set. Otherwise the
// write's checks run first when `forWrite`, and the comparison's screen adds its message only when
// nothing has refused the recipe yet.
Recipe loadRecipe(const QString& path, bool forWrite, bool groupInUse) {
    Recipe r;
    r.path = path;
    QString error;
    r.items = files::readKqdFile(path, &error);
    if (!r.items) {
        r.refusal
            << QCoreApplication::translate("Line", "レシピ %1 を読めません：%2").arg(path, error);
        return r;
    }
    r.set = files::setOfItems(*r.items, groupInUse);
    const QString source = QCoreApplication::translate("Line", "  レシピ：%1").arg(path);
    if (forWrite) {
        r.refusal = transfer::writeCheckLines(r.set, source);
        r.reversesDirection = transfer::writesReversedDirection(r.set);
    }
    // What a verification against the controller refuses to compare, a check
    // does not compare either.
    if (r.refusal.isEmpty() && verify::incompleteForController(r.set))
        r.refusal << verify::incompleteMessage() << source;
    else if (const auto field = verify::takeScreenForController(r.set).outOfRange;
             r.refusal.isEmpty() && field)
        r.refusal << verify::outOfRangeMessage(*field) << source;
    return r;
}

std::optional<std::vector<verify::Difference>>
againstRecipe(const params::ParameterSet& recipe, std::span<const transfer::DecodedBlock> blocks) {
    return verify::compareWithController(verify::takeScreenForController(recipe).screen, blocks);
}

void checkStation(session::Session& session, bool byNumber, const Recipe& recipe,
                  history::Recorder* history, std::function<void(CheckResult)> done) {
    // The set, path and station are copied into the callback, so the Recipe need not outlive the
    // read.
    session.ReadCtBlocks([&session, byNumber, set = recipe.set, path = recipe.path,
                          station = recipe.station, history,
                          done = std::move(done)](session::ReadResult r) {
        CheckResult result;
        if (!r.ok()) {
            result.failure = r.failure;
            return done(std::move(result));
        }
        const auto differences = againstRecipe(set, r.blocks);
        // A read that arrived but cannot be compared is reported as a malformed reply to "0RD".
        if (!differences) {
            result.failure =
                session::Failure{.kind = session::FailureKind::Malformed, .command = "0RD"};
            return done(std::move(result));
        }
        result.differences = *differences;
        result.replies = r.replies;
        // Only a read that compared is recorded, with the recipe's station set on the place.
        if (history) {
            history::Place place = history::placeOf(session, byNumber, path);
            place.station = station;
            history::recordVerify(*history, place, r.blocks, result.differences);
        }
        done(std::move(result));
    });
}

// --- The changeover ----------------------------------------------------------------------

Changeover::Changeover(session::Session& session, bool byNumber, Recipe recipe, bool reset,
                       history::Recorder* history, QObject* parent)
    : QObject(parent)
    , session_(session)
    , byNumber_(byNumber)
    , recipe_(std::move(recipe))
    , reset_(reset)
    , history_(history) {
    // After the write every read is a read-back; the rollback's write is the rollback.
    connect(&session_, &session::Session::phaseBegan, this, [this](session::Phase phase) {
        // writing_ marks the first Write phase inside the recipe's write; stop() uses it to tell
        // whether blocks began to go out.
        if (inWrite_ && phase == session::Phase::Write)
            writing_ = true;
        // Outside the recipe's write every read is a read-back, the rollback's included, and a
        // write during the rollback is named Rollback.
        if (!inWrite_ && phase == session::Phase::Read)
            phase = session::Phase::ReadBack;
        else if (rollingBack_ && phase == session::Phase::Write)
            phase = session::Phase::Rollback;
        emit phaseBegan(phase);
    });
}

void Changeover::start(std::function<void(ChangeoverResult)> done) {
    done_ = std::move(done);
    result_.recipePath = recipe_.path;
    // A recipe edited after the plan is not the plan's: nothing is sent.
    if (recipe_.planned && fileHash(recipe_.path) != recipe_.planned->recipeSha256) {
        // A recipe saved again after the plan hashes otherwise than recipeSha256, so the station
        // ends as Stale and the session is never asked to write. finish is queued so that `done`
        // never runs inside start().
        result_.failedAt = ChangeoverResult::Stage::Stale;
        result_.stale = ChangeoverResult::Stale::Recipe;
        // From the event loop, as every result comes.
        QMetaObject::invokeMethod(this, &Changeover::finish, Qt::QueuedConnection);
        return;
    }
    inWrite_ = true;
    // The snapshot is in the history before the recipe's first block goes out.
    session_.WriteCtBlocks(
        recipe_.set, [this](session::WriteResult w) { written(std::move(w)); },
        session::WriteOptions{
            .snapshot = true,
            .snapshotTaken =
                [this, record = history::snapshotRecorder(history_, place(), &snapshotQueued_)](
                    const session::ReadResult& read) {
                    // Recording comes first. The recorder is given the address of snapshotQueued_,
                    // so whatever name it leaves there is what snapshotKept_ receives.
                    if (record)
                        record(read);
                    if (snapshotKept_)
                        snapshotKept_(read.replies, snapshotQueued_);
                },
            .chooseBlocks = [this](const session::ReadResult& read) { return choose(read); }});
}

QList<QByteArray> Changeover::choose(const session::ReadResult& read) {
    // An empty list sends nothing; the Stale stage set here is what written() and outcomeOf later
    // see.
    if (recipe_.planned && setHash(read.replies) != recipe_.planned->setSha256) {
        result_.failedAt = ChangeoverResult::Stage::Stale;
        result_.stale = ChangeoverResult::Stale::Controller;
        return {};
    }
    const auto differences = againstRecipe(recipe_.set, read.blocks);
    // A read that does not compare leaves nothing out.
    if (!differences)
        return transfer::writeOrder(recipe_.set.groupInUse);
    // An empty choice means the controller holds the recipe already: the station is matched and
    // nothing is written.
    const QList<QByteArray> blocks = blocksToSend(*differences, recipe_.set.groupInUse);
    result_.matched = blocks.isEmpty();
    return blocks;
}

history::Place Changeover::place(const QString& file) const {
    history::Place p = history::placeOf(session_, byNumber_, file);
    p.station = recipe_.station;
    p.changeover = changeoverId_;
    p.who = who_;
    return p;
}

// stopping_ also keeps readBack() from resetting the controller.
void Changeover::stop() {
    stopping_ = true;
    // Before the recipe's blocks the write sends nothing more; once they go
    // out, it ends and is checked.
    if (inWrite_ && !writing_)
        session_.stop();
}

void Changeover::written(session::WriteResult w) {
    inWrite_ = false;
    if (history_)
        history::recordWrite(*history_, place(recipe_.path), w.setSent, w);
    // Only a snapshot that read whole is kept for the rollback.
    if (w.snapshot && w.snapshot->ok()) {
        snapshot_ = w.snapshot->blocks;
        snapshotReplies_ = w.snapshot->replies;
    }
    result_.written = !w.sent.isEmpty();
    result_.stopped = w.failure && w.failure->kind == session::FailureKind::Stopped;
    // Nothing was written: the read before it was a verification against
    // the recipe, and says what the controller holds.
    if (w.ok() && !result_.written && w.snapshot) {
        // A Stale station, whose choose() sent nothing, also ends here. Its read is recorded as a
        // verification, with no differences when it does not compare.
        if (history_) {
            const auto differences = againstRecipe(recipe_.set, w.snapshot->blocks);
            history::recordVerify(*history_, place(recipe_.path), w.snapshot->blocks,
                                  differences.value_or(std::vector<verify::Difference>{}));
        }
        return finish();
    }
    if (!w.ok()) {
        result_.failedAt = ChangeoverResult::Stage::Write;
        result_.failure = w.failure;
        // With nothing sent, the controller kept its set; without a snapshot, there is nothing to
        // write back. Either way no rollback runs.
        if (!result_.written || snapshot_.empty())
            return finish();
        return rollBack();
    }
    session_.ReadCtBlocks([this](session::ReadResult r) { readBack(std::move(r)); });
}

void Changeover::readBack(session::ReadResult r) {
    std::optional<session::Failure> failure = r.failure;
    if (r.ok()) {
        const auto differences = againstRecipe(recipe_.set, r.blocks);
        if (!differences)
            failure = session::Failure{.kind = session::FailureKind::Malformed, .command = "0RD"};
        result_.readBack = differences.value_or(std::vector<verify::Difference>{});
    }
    if (r.ok() && !failure) {
        if (history_)
            history::recordVerify(*history_, place(recipe_.path), r.blocks, result_.readBack);
    }
    // A read-back that fails, does not compare, or differs from the recipe is undone with the
    // snapshot.
    if (failure || !result_.readBack.empty()) {
        result_.failedAt = ChangeoverResult::Stage::ReadBack;
        result_.failure = failure;
        return rollBack();
    }
    if (!reset_ || stopping_)
        return finish();
    // A reset failure is reported at Stage::Reset and not rolled back, since the write itself read
    // back equal.
    session_.ResetController([this](std::optional<session::Failure> f) {
        if (f) {
            result_.failedAt = ChangeoverResult::Stage::Reset;
            result_.failure = std::move(f);
        } else {
            result_.reset = true;
        }
        finish();
    });
}

void Changeover::rollBack() {
    rollingBack_ = true;
    // The place has no file, and the source carries only the queue name, with its entry id left at
    // 0.
    restoreSnapshot(session_, snapshotReplies_, history_, place(), {.queued = snapshotQueued_},
                    [this](RestoreResult r) {
                        result_.rollback = r.rollback;
                        result_.rollbackFailure = r.failure;
                        finish();
                    });
}

void Changeover::finish() {
    result_.snapshot = snapshotReplies_;
    result_.snapshotQueued = snapshotQueued_;
    // done_ is emptied before it runs, so `done` is called at most once even if finish() is
    // reached again.
    if (done_)
        std::exchange(done_, nullptr)(result_);
}

// --- Outcomes ------------------------------------------------------------------------

Outcome outcomeOf(const CheckResult& result) {
    // With no failure the differences decide. A failure maps by kind: a stop, the controller's
    // alarm, or no answer (timeout, a port that would not open or was lost); anything else is
    // Failed.
    if (!result.failure)
        return result.differences.empty() ? Outcome::Matches : Outcome::Differs;
    switch (result.failure->kind) {
    case session::FailureKind::Stopped:
        return Outcome::Stopped;
    case session::FailureKind::ControllerError:
        return Outcome::Alarm;
    case session::FailureKind::TimedOut:
    case session::FailureKind::CannotOpen:
    case session::FailureKind::PortLost:
        return Outcome::NoAnswer;
    default:
        return Outcome::Failed;
    }
}

Outcome outcomeOf(const ChangeoverResult& result) {
    if (result.ok())
        return result.matched ? Outcome::Matches : Outcome::Written;
    // Checked in order: stale before anything, then a failed reset, which is Failed even though
    // the write held. A written station that failed is RolledBack only when the rollback read back
    // Held, so one with no snapshot to restore (Rollback::None) is RollbackFailed.
    if (result.failedAt == ChangeoverResult::Stage::Stale)
        return Outcome::Stale;
    if (result.failedAt == ChangeoverResult::Stage::Reset)
        return Outcome::Failed;
    if (!result.written)
        return result.stopped ? Outcome::Stopped : Outcome::NotWritten;
    return result.rollback == ChangeoverResult::Rollback::Held ? Outcome::RolledBack
                                                               : Outcome::RollbackFailed;
}

// --- Words ---------------------------------------------------------------------------

QStringList changeoverNotes(const ChangeoverResult& result) {
    QStringList notes;
    switch (result.stale) {
    case ChangeoverResult::Stale::No:
        break;
    case ChangeoverResult::Stale::Controller:
        notes << QCoreApplication::translate("Line",
                                             "コントローラーのデータが計画の後に変わりました。")
              << QCoreApplication::translate("Line",
                                             "このステーションには何も書き込んでいません。");
        break;
    case ChangeoverResult::Stale::Recipe:
        notes << QCoreApplication::translate("Line", "レシピ %1 が計画の後に変わりました。")
                     .arg(QFileInfo(result.recipePath).fileName())
              << refusedNote();
        break;
    }
    // Stage ReadBack with no failure means the read-back arrived and differed, so its differences
    // are listed.
    if (result.failedAt == ChangeoverResult::Stage::ReadBack && !result.failure)
        notes << QCoreApplication::translate("Line", "読み戻したデータがレシピとちがいます：") +
                     verify::differenceMessage(result.readBack);
    if (result.failedAt == ChangeoverResult::Stage::Write && !result.written)
        notes << QCoreApplication::translate("Line",
                                             "このステーションには何も書き込んでいません。");
    switch (result.rollback) {
    case ChangeoverResult::Rollback::None:
        break;
    case ChangeoverResult::Rollback::Held:
        notes << QCoreApplication::translate("Line",
                                             "書き込み前のデータに戻しました（読み戻して一致）。");
        break;
    case ChangeoverResult::Rollback::Differs:
        notes << QCoreApplication::translate(
            "Line", "書き込み前のデータに戻しましたが、読み戻して一致しませんでした。");
        break;
    case ChangeoverResult::Rollback::Unread:
        notes << QCoreApplication::translate(
            "Line", "書き込み前のデータに戻しましたが、読み戻せませんでした。");
        break;
    case ChangeoverResult::Rollback::Failed:
        notes << QCoreApplication::translate("Line", "書き込み前のデータに戻せませんでした。");
        break;
    }
    return notes;
}

QString refusedNote() {
    return QCoreApplication::translate("Line", "このステーションには何も送信していません。");
}

QString writtenNote(const QString& recipePath) {
    return QCoreApplication::translate("Line", "レシピ %1 を書き込み、読み戻して一致しました。")
        .arg(QFileInfo(recipePath).fileName());
}

QString doneNote(const ChangeoverResult& result, const QString& recipePath) {
    if (result.matched)
        return QCoreApplication::translate("Line",
                                           "レシピと一致しているため、何も書き込んでいません。");
    return writtenNote(recipePath);
}

QString resetNote() {
    return QCoreApplication::translate("Line", "コントローラーをリセットしました");
}

// Stages with no command of their own, Stale included, are worded as the write.
session::Operation operationOf(ChangeoverResult::Stage stage) {
    switch (stage) {
    case ChangeoverResult::Stage::ReadBack:
        return session::Operation::Verify;
    case ChangeoverResult::Stage::Reset:
        return session::Operation::ResetAfterWrite;
    case ChangeoverResult::Stage::None:
    case ChangeoverResult::Stage::Stale:
    case ChangeoverResult::Stage::Write:
        break;
    }
    return session::Operation::Write;
}

} // namespace zz::line
