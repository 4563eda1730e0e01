/*
 * Holds one Member per controller, each with its own connection and session, and runs a caller's
 * job on a chosen set of them at once. setMembers first refuses two members on one device, then
 * builds the connections. It relays each session's phase and progress as Fleet::progress, tagged
 * with the member's index. run (in the header) wraps the job so that each result passes through
 * finish, which counts the running members down and calls the run's `all` when the count reaches
 * zero. stop forwards to each running member's own stop, or else to its session.
 */
#include "session/fleet.h"

#include "devices/devices.h"
#include "session/connection.h"

#include <QCoreApplication>

namespace zz::session {

// phase holds whatever the session's last phaseBegan or namePhase named, and is reported with each
// progress. running is true from start until the job's result arrives. stop is the job's own way
// of stopping; it is cleared at start and at finish.
struct Fleet::Member {
    MemberSpec spec;
    Connection connection;
    Phase phase = Phase::Read;
    bool running = false;
    std::function<void()> stop;
};

std::optional<QString> sameDevice(const std::vector<MemberSpec>& members,
                                  const QMap<int, QString>& stored, const SameDeviceWords& words) {
    QMap<QString, const MemberSpec*> given; // the device -> the member first on it
    for (const MemberSpec& m : members) {
        if (m.device.isEmpty())
            continue;
        // Texts that differ but lead to one controller get one key, so a port number and the
        // device `stored` maps it to collide.
        const QString device = devices::deviceIdentity(m.device, stored);
        // Only the first member on each device is kept, so the words name that first member and
        // the next one found on the same device.
        if (const MemberSpec* first = given.value(device)) {
            if (words)
                return words(*first, m);
            return QCoreApplication::translate("Line",
                                               "ステーション「%1」と「%2」が同じデバイスです：%3")
                .arg(first->name, m.name, m.device);
        }
        given.insert(device, &m);
    }
    return std::nullopt;
}

Fleet::Fleet(QMap<int, QString> stored, QObject* parent)
    : QObject(parent)
    , stored_(std::move(stored)) {}

Fleet::~Fleet() = default;

std::optional<QString> Fleet::setMembers(const std::vector<MemberSpec>& members,
                                         const SameDeviceWords& words) {
    // A call during a run changes nothing and returns nothing.
    if (isRunning())
        return std::nullopt;
    if (auto shared = sameDevice(members, stored_, words))
        return shared;
    // The old members go only after the check has passed; destroying them drops their sessions and
    // the signal connections made to them.
    members_.clear();
    for (const MemberSpec& spec : members) {
        auto m = std::make_unique<Member>();
        m->spec = spec;
        // A port number through the user's mapping, anything else as it is.
        m->connection = connectionTo(spec.opens.isEmpty() ? spec.device : spec.opens, stored_);
        // The lambdas capture the index rather than the Member and look it up in members_ each
        // time the signal comes.
        const int index = int(members_.size());
        Session* s = m->connection.session.get();
        connect(s, &Session::phaseBegan, this,
                [this, index](Phase phase) { members_[size_t(index)]->phase = phase; });
        connect(s, &Session::progress, this, [this, index](int done, int total) {
            emit progress(index, members_[size_t(index)]->phase, done, total);
        });
        members_.push_back(std::move(m));
    }
    return std::nullopt;
}

const MemberSpec& Fleet::spec(int member) const {
    return members_[size_t(member)]->spec;
}

Session& Fleet::session(int member) {
    return *members_[size_t(member)]->connection.session;
}

bool Fleet::byNumber(int member) const {
    return members_[size_t(member)]->connection.byNumber;
}

bool Fleet::isRunning(int member) const {
    return members_[size_t(member)]->running;
}

void Fleet::start(const std::vector<int>& chosen, std::function<void(int)> job,
                  std::function<void()> all) {
    std::vector<int> which = chosen;
    if (which.empty()) {
        for (int i = 0; i < size(); ++i)
            which.push_back(i);
    }
    // stopping_ is cleared only here, so isStopping() stays true from stop() until the next run
    // begins.
    stopping_ = false;
    all_ = std::move(all);
    // Every chosen member is counted as running before any job starts, so a job that finishes at
    // once cannot bring running_ to zero and call all_ while other jobs have yet to start.
    for (const int i : which) {
        Member& m = *members_[size_t(i)];
        m.stop = nullptr;
        m.phase = Phase::Read;
        m.running = true;
        ++running_;
    }
    for (const int i : which) {
        emit started(i);
        job(i);
    }
    // Covers a run with nothing left running at this point: no members, or every job finished
    // during its own start. all_ is taken out before it is called, so it fires only once and may
    // begin another run.
    if (running_ == 0 && all_)
        std::exchange(all_, nullptr)();
}

void Fleet::finish(int member, const std::function<void()>& deliver) {
    Member& m = *members_[size_t(member)];
    // A second `done` from the same job, or one that comes after the member has finished, is
    // ignored.
    if (!m.running)
        return;
    m.running = false;
    m.stop = nullptr;
    --running_;
    // The member's result is handed on before all_, so `each` sees every result before `all` runs.
    deliver();
    if (running_ == 0 && all_)
        std::exchange(all_, nullptr)();
}

void Fleet::stop() {
    if (!isRunning())
        return;
    stopping_ = true;
    for (auto& m : members_) {
        if (!m->running)
            continue;
        // A job's own stop takes the place of the session's stop().
        if (m->stop)
            m->stop();
        else
            m->connection.session->stop();
    }
}

void Fleet::onStop(int member, std::function<void()> stop) {
    members_[size_t(member)]->stop = std::move(stop);
}

void Fleet::namePhase(int member, Phase phase) {
    members_[size_t(member)]->phase = phase;
}

} // namespace zz::session
