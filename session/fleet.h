#pragma once

// Many controllers at once: a port and a session each, one job run on every
// one of them side by side in the thread's event loop, their progress, one
// stop for all, and each one's result handed back as a value. The line
// window and kqctl run their stations and devices on it; what a job does
// (a check against a recipe, a changeover, a plain read or write) is the
// caller's.

#include "session/session.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zz::session {

// A controller the fleet talks to: a name for people (a station, or the
// device text itself) and its device text (devices::parseDevice), which the
// front end has already refused if it names no device.
struct MemberSpec {
    QString name;
    QString device;
    // The device the connection opens when another stands in for `device`
    // (kqctl's emulated controller); empty: `device` itself.
    QString opens = {};
};

// The words that refuse `again`, named after `first` for one controller.
using SameDeviceWords = std::function<QString(const MemberSpec& first, const MemberSpec& again)>;

// Two of `members` on one controller (its device however named, a port
// number through `stored`) would be talked to twice at once: the words
// that say which, or nothing. Members without a device are passed over.
// `words`: how to say it; unset, as a line's stations ("ステーション「S0」と
// 「S2」が同じデバイスです：DEV").
std::optional<QString> sameDevice(const std::vector<MemberSpec>& members,
                                  const QMap<int, QString>& stored,
                                  const SameDeviceWords& words = {});

class Fleet : public QObject {
    Q_OBJECT
public:
    // `stored`: the devices the port numbers 1 to 3 stand for.
    explicit Fleet(QMap<int, QString> stored, QObject* parent = nullptr);
    ~Fleet() override;

    // The members, a connection each (session::connectionTo), in the given
    // order; refused with sameDevice()'s words (`words`), and nothing built,
    // when two of them are one controller. Replaces the members of before;
    // not while a run goes on.
    std::optional<QString> setMembers(const std::vector<MemberSpec>& members,
                                      const SameDeviceWords& words = {});
    int size() const { return int(members_.size()); }
    const MemberSpec& spec(int member) const;
    Session& session(int member);
    // The member's device was named by its port number (1 to 3).
    bool byNumber(int member) const;

    // Starts `job` on each member of `chosen` (every member when empty);
    // the job starts its procedures on the session and calls its `done`
    // once, with its result, from the event loop. `each` has each member's
    // result as it comes, `all` is called once the last came (at once when
    // nothing was chosen). A job that runs more than one procedure starts
    // none after isStopping().
    template <class R>
    void run(std::function<void(int member, std::function<void(R)> done)> job,
             std::function<void(int member, R result)> each, std::function<void()> all = {},
             const std::vector<int>& chosen = {});
    // A member's job is under way.
    bool isRunning(int member) const;
    // Some member's job is under way.
    bool isRunning() const { return running_ > 0; }

    // Nothing more is sent: every running member's session stops
    // (Session::stop), or, where its job has said how it stops (a
    // changeover that finishes what it began), the job stops so.
    void stop();
    bool isStopping() const { return stopping_; }
    // How a member's job stops instead of its session's stop(), for this
    // run.
    void onStop(int member, std::function<void()> stop);

    // The job names its own sequence of blocks (a read-back, a rollback):
    // the member's progress from now names this phase.
    void namePhase(int member, Phase phase);

signals:
    // A member's progress: the phase of the sequence of blocks it is in,
    // and blocks done of all (0 of n when the sequence begins).
    void progress(int member, zz::session::Phase phase, int done, int total);
    // A member's job began (it shows it started).
    void started(int member);

private:
    struct Member;
    // Starts the run: `job` on each chosen member, `finished` per member.
    void start(const std::vector<int>& chosen, std::function<void(int)> job,
               std::function<void()> all);
    // The member's result came: `deliver` hands it on.
    void finish(int member, const std::function<void()>& deliver);

    QMap<int, QString> stored_;
    std::vector<std::unique_ptr<Member>> members_;
    std::function<void()> all_;
    int running_ = 0;
    bool stopping_ = false;
};

template <class R>
void Fleet::run(std::function<void(int member, std::function<void(R)> done)> job,
                std::function<void(int member, R result)> each, std::function<void()> all,
                const std::vector<int>& chosen) {
    start(
        chosen,
        [this, job = std::move(job), each = std::move(each)](int member) {
            job(member, [this, member, each](R result) {
                finish(member, [&] {
                    if (each)
                        each(member, std::move(result));
                });
            });
        },
        std::move(all));
}

} // namespace zz::session
