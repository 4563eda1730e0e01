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
#include "control/iobits.h"
#include "line/stationwork.h"
#include "session/fleet.h"

#include <QDateTime>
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
};
Topics topicsOf(const AgentSettings& settings);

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

    session::Fleet& fleet_;
    history::Recorder* history_;
    MqttClient& broker_;
    AgentSettings settings_;
    Topics topics_;
    std::vector<std::unique_ptr<Station>> stations_;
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
