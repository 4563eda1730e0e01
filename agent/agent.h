#pragma once

// The line agent: every station of a line held on the fleet and watched
// without end. Each station's I/O and alarm are polled at a set rate, its
// set is checked against its recipe on a schedule (and at once when it comes
// back), and what is seen goes to the plant's broker: a retained state a
// station, the I/O as it changes, and the events (alarm raised and cleared,
// drift found and gone, station lost and back). While the broker is away
// the events wait in a bounded queue; once back, the line says it is
// online, every station's state is published again, then what was dropped
// and what waited.

#include "agent/metrics.h"
#include "agent/mqttclient.h"
#include "agent/requests.h"
#include "control/iobits.h"
#include "devices/agentlock.h"
#include "line/stationwork.h"
#include "session/fleet.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace zz::history {
class Recorder;
}

namespace zz::agent {

// The version of the agent's messages, in each as "version" beside
// "schema": "kq-agent"; it changes only when a key changes its meaning or
// goes away.
inline constexpr int kMessageVersion = 1;
inline constexpr int kDefaultPollMs = 200; // as the I/O monitor polls
inline constexpr int kDefaultCheckEveryMs = 10 * 60 * 1000;
// The events kept while the broker is away; beyond it the oldest go, counted.
inline constexpr int kDefaultQueueBound = 1000;

struct AgentSettings {
    QString line;             // the line's name in the topics and messages
    QString topicRoot = "kq"; // the topics begin ROOT/LINE/
    int pollMs = kDefaultPollMs;
    int checkEveryMs = kDefaultCheckEveryMs;
    int queueBound = kDefaultQueueBound;
};

// A name as one level of a topic: '/', '+', '#' and '%' written as
// %2F, %2B, %23 and %25, which MQTT would otherwise read as levels and
// wildcards.
QString topicLevel(const QString& name);

// The topics of a line under `root`.
struct Topics {
    QString base; // ROOT/LINE
    QString status() const { return base + QStringLiteral("/status"); }
    QString events() const { return base + QStringLiteral("/event"); }
    QString state(const QString& station) const {
        return base + QStringLiteral("/station/") + topicLevel(station) + QStringLiteral("/state");
    }
    QString io(const QString& station) const {
        return base + QStringLiteral("/station/") + topicLevel(station) + QStringLiteral("/io");
    }
    // Requests to the agent (only with --accept-commands), and the answers.
    QString command() const { return base + QStringLiteral("/command"); }
    QString result() const { return base + QStringLiteral("/result"); }
};
Topics topicsOf(const AgentSettings& settings);

// Each differing value as the messages carry it: its key, its label, the
// recipe's value and the controller's.
QJsonArray differencesJson(const std::vector<verify::Difference>& differences);

// The line's own status message: online (the birth), or offline with why
// ("stopped": the agent ended; "connection-lost": the broker's last will).
QByteArray statusMessage(const QString& line, const QString& clientId, bool online,
                         const QString& reason);

class LineAgent : public QObject {
    Q_OBJECT
public:
    // `recipes`: one a member of `fleet`, in its order. `history` may be null.
    LineAgent(session::Fleet& fleet, std::vector<line::Recipe> recipes, history::Recorder* history,
              MqttClient& broker, AgentSettings settings, QObject* parent = nullptr);
    ~LineAgent() override;

    // Starts watching every station; the broker connects on its own.
    void start();
    // Ends the watch: nothing more is sent to a controller once the exchange
    // that waits is answered; the line's offline status goes to the broker;
    // `done` once all is quiet.
    void stop(std::function<void()> done);

    // --- What is asked of the agent (agentcommands.cpp) ----------------------
    // The member named `station`, or -1.
    int memberNamed(const QString& station) const;
    const line::Recipe& recipeOf(int member) const;
    // The history the agent records in; null without one.
    history::Recorder* history() const { return history_; }
    // Each member's lock on its device, taken already, in the fleet's order:
    // held while the station is watched.
    void holdLocks(std::vector<std::unique_ptr<devices::AgentLock>> locks);
    // Paused for maintenance: not polled nor checked, its port closed and
    // its lock let go, its state published as paused. `done` once it is so,
    // or with why not.
    bool isPaused(int member) const;
    void pause(int member, const Who& who, std::function<void(std::optional<QString>)> done);
    // Watched again: its lock taken (refused while another holds it), then
    // polled and checked at once.
    void resume(int member, const Who& who, std::function<void(std::optional<QString>)> done);
    // Checks the station now, once its exchange under way is answered; its
    // state and events follow as the schedule's check's do.
    void checkNow(int member, std::function<void(line::CheckResult)> done);
    // The changeover of the station to `recipe` (not refused), as a saved
    // plan expects it when `planned`; polling waits meanwhile, and the
    // station is checked again after it.
    void changeOver(int member, line::Recipe recipe, std::optional<line::Planned> planned,
                    bool reset, const Who& who, std::function<void(line::ChangeoverResult)> done);
    // What the agent counts, as it stands now.
    LineMetrics metrics() const;

private:
    struct Station;
    void tick(int member);
    void poll(int member);
    void polled(int member, const session::IoPollResult& r);
    void readAlarm(int member);
    void check(int member);
    void checked(int member, const line::CheckResult& r);
    void setOnline(int member, bool online, const QString& why);
    void maybeFinish(int member);

    QJsonObject header() const;
    QJsonObject stateOf(int member) const;
    void publishState(int member, bool always = false);
    void event(const QString& type, int member, QJsonObject fields = {});
    void onConnected();
    // The poll's outcome and the time its answer took, counted.
    void countPoll(int member, const session::IoPollResult& r);

    // What a request holds of a station: its pause, the work that waits for
    // the station's exchange under way, and the changeover that runs.
    struct Hold {
        bool paused = false;
        int waiting = 0;
        bool working = false;
        std::unique_ptr<devices::AgentLock> lock;
        line::Changeover* changeover = nullptr;
    };
    // The station is held by a request: the schedule passes it over.
    bool held(int member) const;
    // `work` once no exchange of the station is under way; `go` false when
    // the agent ends meanwhile (nothing is to be sent).
    void whenQuiet(int member, std::function<void(bool go)> work);
    // Watched anew after a pause: answering unknown, checked at once.
    void watchAgain(int member);
    // The schedule's check of the station is due (or was just done).
    void setCheckDue(int member, bool due);

    session::Fleet& fleet_;
    history::Recorder* history_;
    MqttClient& broker_;
    AgentSettings settings_;
    Topics topics_;
    std::vector<std::unique_ptr<Station>> stations_;
    std::vector<Hold> holds_;
    // Events that wait for the broker, oldest first, and those dropped.
    std::deque<QByteArray> queue_;
    qint64 dropped_ = 0;
    qint64 droppedTotal_ = 0;
    Histogram pollSeconds_;
    bool stopping_ = false;
    std::optional<int> offlineMid_;
    std::function<void()> done_;
};

} // namespace zz::agent
