// What the plant and the maintenance ask of a line agent: a station paused
// and resumed, checked now, changed over to its recipe. Each waits for the
// station's exchange under way; meanwhile the schedule passes it over.

#include "agent/agent.h"

#include <QCoreApplication>
#include <QTimer>

namespace zz::agent {

namespace {

// How often a request looks again whether the station's exchange is answered.
constexpr int kQuietLookMs = 10;

// An empty operator or reason becomes null.
QJsonObject whoJson(const Who& who) {
    return {
        {QStringLiteral("operator"),
         who.operatorName.isEmpty() ? QJsonValue() : QJsonValue(who.operatorName)},
        {QStringLiteral("reason"), who.reason.isEmpty() ? QJsonValue() : QJsonValue(who.reason)}};
}

} // namespace

// Linear search by spec name; the first match wins, and -1 means no member has that name.
int LineAgent::memberNamed(const QString& station) const {
    for (int m = 0; m < fleet_.size(); ++m)
        if (fleet_.spec(m).name == station)
            return m;
    return -1;
}

void LineAgent::holdLocks(std::vector<std::unique_ptr<devices::AgentLock>> locks) {
    // Paired by index up to the shorter list; any extra locks are dropped.
    for (size_t m = 0; m < locks.size() && m < holds_.size(); ++m)
        holds_[m].lock = std::move(locks[m]);
}

bool LineAgent::isPaused(int member) const {
    return holds_[size_t(member)].paused;
}

bool LineAgent::held(int member) const {
    const Hold& h = holds_[size_t(member)];
    // Any of pause, waiting request or running work makes the schedule skip the station.
    return h.paused || h.waiting > 0 || h.working;
}

// While it waits, waiting stays above zero, so tick() starts no new exchange and the session can
// become quiet. Each retry decrements waiting before looking again, every 10 ms. A stop, even
// mid-wait, calls work(false).
void LineAgent::whenQuiet(int member, std::function<void(bool go)> work) {
    Hold& h = holds_[size_t(member)];
    if (stopping_)
        return work(false);
    if (fleet_.session(member).isBusy() || h.working) {
        ++h.waiting;
        QTimer::singleShot(kQuietLookMs, this, [this, member, work = std::move(work)]() mutable {
            --holds_[size_t(member)].waiting;
            whenQuiet(member, std::move(work));
        });
        return;
    }
    work(true);
}

void LineAgent::pause(int member, const Who& who,
                      std::function<void(std::optional<QString>)> done) {
    Hold& h = holds_[size_t(member)];
    // Pausing a paused station succeeds without a new event.
    if (h.paused)
        return done(std::nullopt);
    // Set before waiting, so the schedule stops at once; undone if the agent ends first.
    h.paused = true;
    whenQuiet(member, [this, member, who, done = std::move(done)](bool go) {
        Hold& held = holds_[size_t(member)];
        if (!go) {
            held.paused = false;
            return done(QCoreApplication::translate(
                "AgentCommand", "エージェントが終了するため、一時停止していません。"));
        }
        // The port is closed and the lock released before the event and state, so the published
        // pause holds neither.
        fleet_.session(member).closePort();
        if (held.lock)
            held.lock->release();
        event(QStringLiteral("station-paused"), member, whoJson(who));
        publishState(member, true);
        done(std::nullopt);
    });
}

void LineAgent::resume(int member, const Who& who,
                       std::function<void(std::optional<QString>)> done) {
    Hold& h = holds_[size_t(member)];
    if (!h.paused)
        return done(std::nullopt);
    QString error;
    // If the lock cannot be taken, the station stays paused and the error goes back to the
    // requester.
    if (h.lock && !h.lock->take(&error))
        return done(error);
    h.paused = false;
    watchAgain(member);
    event(QStringLiteral("station-resumed"), member, whoJson(who));
    publishState(member, true);
    // An immediate tick; watchAgain() made a check due once the station answers.
    tick(member);
    done(std::nullopt);
}

void LineAgent::checkNow(int member, std::function<void(line::CheckResult)> done) {
    whenQuiet(member, [this, member, done = std::move(done)](bool go) {
        if (!go)
            return done(line::CheckResult{
                .failure = session::Failure{.kind = session::FailureKind::Stopped},
                .differences = {},
                .replies = {}});
        Hold& h = holds_[size_t(member)];
        // working keeps the schedule and other requests away. This check stands for the scheduled
        // one, so the due flag is cleared.
        h.working = true;
        setCheckDue(member, false);
        line::checkStation(fleet_.session(member), fleet_.byNumber(member), recipeOf(member),
                           history_, [this, member, done](line::CheckResult r) {
                               holds_[size_t(member)].working = false;
                               // The result goes through checked() for state and events before the
                               // requester gets it.
                               checked(member, r);
                               done(std::move(r));
                           });
    });
}

void LineAgent::changeOver(int member, line::Recipe recipe, std::optional<line::Planned> planned,
                           bool reset, const Who& who,
                           std::function<void(line::ChangeoverResult)> done) {
    whenQuiet(member, [this, member, recipe = std::move(recipe), planned, reset, who,
                       done = std::move(done)](bool go) mutable {
        if (!go) {
            // A request cut short by the stop reports a stopped failure at the write stage, with
            // nothing written.
            line::ChangeoverResult r;
            r.failedAt = line::ChangeoverResult::Stage::Write;
            r.failure = session::Failure{.kind = session::FailureKind::Stopped};
            r.stopped = true;
            r.recipePath = recipe.path;
            return done(std::move(r));
        }
        Hold& h = holds_[size_t(member)];
        h.working = true;
        recipe.planned = planned;
        // Parented to the agent and deleted later from its own completion; h.changeover lets a
        // stop reach it.
        auto* changeover = new line::Changeover(fleet_.session(member), fleet_.byNumber(member),
                                                std::move(recipe), reset, history_, this);
        h.changeover = changeover;
        // The history names who asked and why (the request's operator, or
        // the agent's own where it names none), on the agent's computer.
        history::Who asked = history_ ? history_->who() : history::Who::here();
        if (!who.operatorName.isEmpty())
            asked.operatorName = who.operatorName;
        asked.reason = who.reason;
        changeover->setWho(std::move(asked));
        changeover->start([this, member, who, changeover, done](line::ChangeoverResult r) {
            Hold& held = holds_[size_t(member)];
            held.changeover = nullptr;
            held.working = false;
            changeover->deleteLater();
            QJsonObject fields = whoJson(who);
            fields.insert(QStringLiteral("state"),
                          QLatin1String(line::outcomeKey(line::outcomeOf(r))));
            fields.insert(QStringLiteral("written"), r.written);
            event(QStringLiteral("changeover"), member, fields);
            // After a stop the member is finished; otherwise a check is made due, so the next tick
            // with the station online compares its new set.
            if (stopping_)
                maybeFinish(member);
            else
                setCheckDue(member, true);
            done(std::move(r));
        });
    });
}

} // namespace zz::agent
