#pragma once

// A line seen through the plant's broker, as its agent publishes it: the
// line's own status (its birth and last will), a station a retained state,
// and the events as they come. Fed the broker's messages one at a time; it
// keeps what they say and nothing else. No port, no controller.

#include "line/outcome.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

namespace zz::watch {

// Which line to watch: its topics begin ROOT/LINE/.
struct WatchedLine {
    QString root = QStringLiteral("kq");
    QString line;
};

// The subscriptions that bring a line's status, its stations' states and
// its events.
QStringList watchFilters(const WatchedLine& watched);
// The subscription that brings every line's status under `root`.
QString linesFilter(const QString& root);
// The line a status message names, as its agent calls it; nothing when the
// message is no line status of the agent's.
std::optional<QString> lineOfStatus(const QByteArray& payload);

struct StationView {
    QString name;
    QString device;
    bool online = false;
    QString reason; // why it does not answer
    QString alarm;  // its code, "unknown", or none
    QString recipeRefusal;
    std::optional<bool> matches; // nothing before the first check
    QStringList differences;     // "label: recipe → controller"
    QString checkFailure;
    QDateTime lastPoll;
    QDateTime lastCheck;
};

// What the row shows for the station, in the line window's words.
line::Outcome outcomeOf(const StationView& station);

struct LineStatus {
    enum class Kind { Unknown, Online, Offline };
    Kind kind = Kind::Unknown;
    QString agent;   // the agent's client id
    QDateTime since; // online since
    QString reason;  // offline: "stopped", "connection-lost", ...
};

struct WatchEvent {
    QDateTime time;
    QString station;
    QString text; // in words
};

class LineWatch {
public:
    // The events kept for the log; older ones go.
    static constexpr int kEventsKept = 500;

    explicit LineWatch(WatchedLine watched);

    enum class Change { None, Status, Station, Removed, Event };
    struct Taken {
        Change change = Change::None;
        int station = -1; // the row a Station, Removed or Event change is about
    };
    // One message of the broker's.
    Taken take(const QString& topic, const QByteArray& payload);

    const WatchedLine& watched() const { return watched_; }
    const std::vector<StationView>& stations() const { return stations_; }
    const LineStatus& status() const { return status_; }
    const std::deque<WatchEvent>& events() const { return events_; }

    // A note of the watcher's own in the log ("connected", "lost").
    void note(const QString& text);

private:
    int stationIndex(const QString& name, bool add);
    Taken takeState(const QString& level, const QByteArray& payload);
    Taken takeEvent(const QByteArray& payload);
    void log(const QDateTime& time, const QString& station, const QString& text);

    WatchedLine watched_;
    QString base_;
    std::vector<StationView> stations_;
    LineStatus status_;
    std::deque<WatchEvent> events_;
};

} // namespace zz::watch
