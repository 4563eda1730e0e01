// kqctl line apply --atomic and --confirm-within, line confirm, and the
// overdue changeovers of a line rolled back before any work on it.

#include "kqctl/linewhole.h"

#include "kqctl/kqctl.h"

#include "history/history.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <unistd.h>

namespace zz::kqctl {

using Result = ControllerReport::Result;

namespace {

// How often the program that waits looks for the confirmation.
constexpr int kPollMs = 200;

// Formats a UTC time in the local zone with a fixed pattern, so deadlines read the same in every
// message.
QString localTime(const QDateTime& utc) {
    return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The changeover on trial: kept in the history before the wait, looked at
// until it is confirmed or its deadline passes.
struct Trial {
    // Filled by beginTrial; its owner is this process's pid only once a trial has begun, which is
    // what the stop handler and the closing step of changeOverWhole test.
    history::PendingChangeover pending;
    // Fires every kPollMs while the line awaits its decision; it is stopped on every path that
    // decides.
    QTimer poll;
    // Set only when a confirmation has been seen in the history. The station report then says
    // "confirmed", and the history is not given a rollback outcome at the end.
    bool confirmed = false;
};

// `whole` waits for its confirmation: kept in the history first (a program
// that cannot keep it there does not wait, and rolls back at once).
void beginTrial(line::LineChangeover& whole, session::Fleet& fleet, const QString& linePath,
                int seconds, Trial& trial) {
    // The deadline is counted from the moment of writing: with 60 seconds and a write at 10:00:00,
    // it is 10:01:00 UTC.
    history::PendingChangeover& p = trial.pending;
    p.id = whole.id();
    p.line = QFileInfo(linePath).absoluteFilePath();
    p.made = QDateTime::currentDateTimeUtc();
    p.deadline = p.made.addSecs(seconds);
    p.owner = ::getpid();
    p.program = QStringLiteral("kqctl");
    // Stations left alone are skipped, so p.stations follows fleet order but can be shorter than
    // the fleet. rollbackKeys and rollBackKept pair stations with results by this order.
    for (int m = 0; m < fleet.size(); ++m) {
        if (whole.results()[size_t(m)].leftAlone)
            continue;
        const line::ChangeoverResult& r = whole.results()[size_t(m)].changeover;
        p.stations.push_back({whole.recipes()[size_t(m)].station,
                              fleet.spec(m).device,
                              r.snapshot,
                              r.snapshotQueued,
                              {}});
    }
    history::Store& store = historyRecorder().store();
    QString error;
    // The wait needs the record: without it, no other process could confirm the changeover. It is
    // decided as not confirmed at once, and no timer is started.
    if (!store.addChangeover(p, &error)) {
        err(QCoreApplication::translate(
                "KqctlLine", "kqctl: 確定待ちの切り替えを履歴に記録できないため、書き込み前の"
                             "データに戻します。原因：%1")
                .arg(error));
        return whole.decide(false);
    }
    err(QCoreApplication::translate("KqctlLine",
                                    "切り替え %1 を書き込みました。%2 までに kqctl line confirm %3 "
                                    "で確定してください。確定されなければ書き込み前のデータに"
                                    "戻します。")
            .arg(p.id, localTime(p.deadline), linePath));
    // The lambda captures trial and store by reference. The trial lives in the shared pointer held
    // by changeOverWhole's slot, so it outlasts the polling.
    QObject::connect(&trial.poll, &QTimer::timeout, &whole, [&whole, &trial, &store] {
        // Another path, such as the stop handler, may already have decided. The timer then just
        // stops.
        if (!whole.awaitingDecision())
            return trial.poll.stop();
        // Each tick rereads the record: a separate `line confirm` process marks it Confirmed in
        // the history.
        const auto now = store.changeover(trial.pending.id);
        if (now && now->state == history::ChangeoverState::Confirmed) {
            trial.confirmed = true;
            trial.poll.stop();
            return whole.decide(true);
        }
        // Before the deadline, an unconfirmed record simply waits for the next tick.
        if (QDateTime::currentDateTimeUtc() < trial.pending.deadline)
            return;
        // Past the deadline this process must win the claim before undoing. A failed lookup (empty
        // optional) or a won claim both roll back; only a refused claim counts as confirmed
        // meanwhile.
        const auto claimed = store.claimRollback(trial.pending.id, trial.pending.owner);
        if (claimed.value_or(false) || !claimed) {
            trial.poll.stop();
            return whole.decide(false);
        }
        // Confirmed meanwhile.
        trial.confirmed = true;
        trial.poll.stop();
        whole.decide(true);
    });
    trial.poll.start(kPollMs);
}

// What became of the rollback of a changeover kept in the history: each
// station's result by its name.
QMap<QString, QString> rollbackKeys(const history::PendingChangeover& c,
                                    const std::vector<line::RestoreResult>& results) {
    QMap<QString, QString> keys;
    // Pairs stations with results by position, stopping at the shorter list, so extra entries on
    // either side are ignored.
    for (size_t i = 0; i < c.stations.size() && i < results.size(); ++i)
        keys.insert(c.stations[i].station, QLatin1String(line::rollbackKey(results[i].rollback)));
    return keys;
}

// `c` rolled back (this process holds it): each station told on stderr.
// Whether every station is back.
bool rollBackKept(const history::PendingChangeover& c, const QMap<int, QString>& stored) {
    // Builds a fresh fleet over the kept stations and devices, because the process that wrote the
    // changeover may be gone.
    const line::UndoReason why = line::undoReasonOf(c);
    session::Fleet fleet(stored);
    std::vector<session::MemberSpec> members;
    for (const history::ChangeoverStation& s : c.stations)
        members.push_back({s.station, s.device});
    fleet.setMembers(members);
    std::vector<line::RestoreResult> results;
    QEventLoop loop;
    // The callback stores the results and quits the loop. The loop is entered only while
    // fleet.isRunning().
    line::undoChangeover(fleet, c, &historyRecorder(), [&](std::vector<line::RestoreResult> r) {
        results = std::move(r);
        loop.quit();
    });
    if (fleet.isRunning())
        loop.exec();
    bool allBack = true;
    // Every kept station gets its own stderr line, and the result is true only if every station's
    // restore is ok().
    for (size_t i = 0; i < c.stations.size(); ++i) {
        const line::RestoreResult& r = results[i];
        allBack = allBack && r.ok();
        err(QCoreApplication::translate("KqctlLine", "  %1（%2）：%3")
                .arg(c.stations[i].station, c.stations[i].device, line::undoneNote(why, r)));
    }
    QString error;
    // A failure to record the outcome is only reported; it does not change whether the stations
    // came back.
    if (!historyRecorder().store().finishRollback(c.id, rollbackKeys(c, results), &error))
        err(QCoreApplication::translate("KqctlLine", "kqctl: 履歴に記録できませんでした。原因：%1")
                .arg(error));
    return allBack;
}

} // namespace

void changeOverWhole(Runner& run, session::Fleet& fleet, const std::vector<line::Recipe>& recipes,
                     const LineOptions& l, const QString& linePath,
                     std::unique_ptr<line::LineChangeover>& whole,
                     const std::vector<std::optional<line::Outcome>>& leftAlone) {
    // With hold set, the line waits for a decision after writing instead of finishing at once.
    whole = std::make_unique<line::LineChangeover>(
        fleet, recipes,
        line::LineChangeoverOptions{.atomic = true,
                                    .reset = l.reset,
                                    .hold = l.confirmWithinS > 0,
                                    .linePath = linePath,
                                    .program = QStringLiteral("kqctl")},
        &historyRecorder());
    line::LineChangeover* lc = whole.get();
    // The one trial is shared by the written slot, the stop handler and every station's callback,
    // so all of them see the same confirmed flag and owner.
    auto trial = std::make_shared<Trial>();
    if (l.confirmWithinS > 0)
        QObject::connect(lc, &line::LineChangeover::written, lc,
                         [lc, &fleet, linePath, seconds = l.confirmWithinS, trial] {
                             beginTrial(*lc, fleet, linePath, seconds, *trial);
                         });
    // Called once per controller. Each call reports the station at c.index and registers its stop
    // handler, phase forwarding and result callback.
    run.start([&run, lc, trial, &leftAlone](Controller& c) {
        const line::Recipe& recipe = lc->recipes()[c.index];
        c.station = recipe.station;
        // A station the saved plan leaves alone is marked on the line and reported as such; it
        // receives no recipe and no changeover id.
        if (c.index < leftAlone.size() && leftAlone[c.index]) {
            c.json.insert(QStringLiteral("recipe"), recipe.path);
            lc->leaveAlone(int(c.index));
            return reportLeftAlone(run, c, *leftAlone[c.index]);
        }
        c.json.insert(QStringLiteral("recipe"), recipe.path);
        c.json.insert(QStringLiteral("changeover"), lc->id());
        // A signal while the line waits for its confirmation: not confirmed.
        run.onStop(c, [lc, trial] {
            // Only acts while a trial begun by this process is undecided. If the claim is refused
            // and the record reads Confirmed, another process confirmed it, so the line is decided
            // confirmed. Otherwise the line is stopped.
            if (lc->awaitingDecision() && trial->pending.owner == ::getpid()) {
                trial->poll.stop();
                history::Store& store = historyRecorder().store();
                const auto claimed = store.claimRollback(trial->pending.id, trial->pending.owner);
                const auto now = store.changeover(trial->pending.id);
                if (claimed && !*claimed && now &&
                    now->state == history::ChangeoverState::Confirmed) {
                    trial->confirmed = true;
                    return lc->decide(true);
                }
            }
            lc->stop();
        });
        // Every controller connects to the same signal, so each one forwards only phases whose
        // member index is its own.
        QObject::connect(lc, &line::LineChangeover::phaseBegan,
                         [&run, &c](int m, session::Phase phase) {
                             if (size_t(m) == c.index)
                                 run.namePhase(c, phase);
                         });
        lc->startStation(int(c.index), [&run, &c, lc, trial](const line::StationResult& r) {
            const line::Recipe& recipe = lc->recipes()[c.index];
            c.json.insert(QStringLiteral("state"), QLatin1String(line::outcomeKey(r.outcome())));
            // Not started and not held back means the recipe itself was refused. The refusal lines
            // are followed by the note about refusal.
            if (!r.started && !r.heldBack) {
                c.result = Result::Failed;
                c.errorKind = QStringLiteral("recipe");
                c.message = lines((recipe.refusal + QStringList{line::refusedNote()}).join(u'\n'));
                return run.finish(c);
            }
            // Held back means another station's trouble kept this one from writing. The reason is
            // given in its undo notes.
            if (r.heldBack) {
                c.result = Result::Failed;
                c.errorKind = QStringLiteral("line");
                c.message = r.undoneNotes().join(u'\n');
                return run.finish(c);
            }
            reportChangeover(run, c, recipe.path, r.changeover);
            // An undone station takes its verdict from the outcome. An error kind already set by
            // reportChangeover is kept, and otherwise it becomes not-confirmed or line according
            // to why it was undone.
            if (r.undone) {
                c.result = line::verdictOf(r.outcome());
                if (c.errorKind.isEmpty())
                    c.errorKind = r.undoReason == line::UndoReason::NotConfirmed
                                      ? QStringLiteral("not-confirmed")
                                      : QStringLiteral("line");
                c.message += u'\n' + r.undoneNotes().join(u'\n');
                c.json.insert(QStringLiteral("rollback"),
                              QJsonObject{{QStringLiteral("held"), r.undone->ok()},
                                          {QStringLiteral("outcome"),
                                           QLatin1String(line::rollbackKey(r.undone->rollback))}});
            } else if (trial->confirmed) {
                c.message += u'\n' + QCoreApplication::translate("KqctlLine", "確定しました。");
                c.json.insert(QStringLiteral("confirmed"), true);
            }
            run.finish(c);
        });
    });
    // If this process began a trial that was never confirmed, the stations' rollback outcomes are
    // recorded, keyed by station name. Stations without an undo result get no key.
    if (trial->pending.owner == ::getpid() && !trial->confirmed) {
        QMap<QString, QString> keys;
        for (size_t i = 0; i < lc->results().size(); ++i) {
            if (const auto& undone = lc->results()[i].undone)
                keys.insert(lc->recipes()[i].station,
                            QLatin1String(line::rollbackKey(undone->rollback)));
        }
        historyRecorder().store().finishRollback(lc->id(), keys);
    }
}

std::optional<int> settleChangeovers(const QString& linePath, const QMap<int, QString>& stored,
                                     bool refusePending) {
    history::Store& store = historyRecorder().store();
    QString error;
    // If the history cannot be read, the result depends on refusePending. Without it the caller
    // goes on; with it the caller gets a data failure.
    const auto open = line::openChangeoversOf(store, linePath, false, &error);
    if (!open) {
        // Without the history nothing kept there can be found: the work
        // that could write over a changeover on trial is not done.
        if (!refusePending)
            return std::nullopt;
        return dataFailure(
            QCoreApplication::translate("KqctlLine", "履歴を読めません。原因：%1").arg(error));
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int status = 0;
    for (const history::PendingChangeover& c : *open) {
        // An overdue changeover is undone only by the process that wins its claim. A refused or
        // failed claim skips it, and a failed rollback makes the status kFailed while the
        // remaining changeovers are still tried.
        if (c.overdue(now)) {
            if (!store.claimRollback(c.id, c.owner).value_or(false))
                continue; // another program has it
            // The message follows the recorded state: a write cut short, a rollback cut short, or
            // a deadline that passed.
            if (c.state == history::ChangeoverState::Writing)
                err(QCoreApplication::translate(
                        "KqctlLine", "kqctl: 切り替え %1 は書き込みの途中で終わっていたため、"
                                     "書き込み前のデータに戻します。")
                        .arg(c.id));
            else if (c.state == history::ChangeoverState::RollingBack)
                err(QCoreApplication::translate(
                        "KqctlLine", "kqctl: 切り替え %1 は書き込み前のデータに戻す途中で"
                                     "終わっていたため、もう一度戻します。")
                        .arg(c.id));
            else
                err(QCoreApplication::translate(
                        "KqctlLine", "kqctl: 切り替え %1 は期限（%2）までに確定されなかったため、"
                                     "書き込み前のデータに戻します。")
                        .arg(c.id, localTime(c.deadline)));
            if (!rollBackKept(c, stored))
                status = kFailed;
            continue;
        }
        // A pending changeover within its deadline ends the scan at once when refusePending is
        // set. Changeovers listed after it are not settled in this call.
        if (refusePending && c.state == history::ChangeoverState::Pending)
            return dataError(QCoreApplication::translate(
                                 "KqctlLine", "確定待ちの切り替えがあります（%1、期限 %2）。"
                                              "kqctl line confirm %3 で確定するか、期限を過ぎて"
                                              "書き込み前のデータに戻るのを待ってください。")
                                 .arg(c.id, localTime(c.deadline), linePath));
    }
    // A failed rollback stops the caller only when refusePending is set; otherwise the caller goes
    // on.
    if (status != 0 && refusePending)
        return failed(QCoreApplication::translate(
            "KqctlLine", "書き込み前のデータに戻せなかったステーションがあるため、中止します。"));
    return std::nullopt;
}

int confirmLine(const QString& linePath, bool json) {
    history::Store& store = historyRecorder().store();
    QString error;
    const auto open = line::openChangeoversOf(store, linePath, false, &error);
    if (!open)
        return dataFailure(
            QCoreApplication::translate("KqctlLine", "履歴を読めません。原因：%1").arg(error));
    QStringList confirmed;
    // Every pending changeover on the line is confirmed, not just the first. Other states are
    // passed over.
    for (const history::PendingChangeover& c : *open) {
        if (c.state != history::ChangeoverState::Pending)
            continue;
        // An empty result is a history failure and ends the command. false means the changeover
        // was not confirmed by this call, so it is left out of the list.
        const auto done = store.confirmChangeover(c.id, &error);
        if (!done)
            return dataFailure(
                QCoreApplication::translate("KqctlLine", "履歴に記録できませんでした。原因：%1")
                    .arg(error));
        if (*done)
            confirmed << c.id;
    }
    // In JSON mode, the status is kFailed when nothing was confirmed or when the document could
    // not be printed.
    if (json)
        return printJson({{QStringLiteral("command"), QStringLiteral("line confirm")},
                          {QStringLiteral("status"), confirmed.isEmpty() ? kFailed : 0},
                          {QStringLiteral("line"), linePath},
                          {QStringLiteral("confirmed"), QJsonArray::fromStringList(confirmed)}})
                   ? (confirmed.isEmpty() ? kFailed : 0)
                   : kFailed;
    if (confirmed.isEmpty())
        return failed(
            QCoreApplication::translate("KqctlLine", "ライン %1 に確定待ちの切り替えはありません。")
                .arg(linePath));
    for (const QString& id : confirmed)
        out(QCoreApplication::translate("KqctlLine", "切り替え %1 を確定しました。").arg(id));
    return 0;
}

} // namespace zz::kqctl
