#pragma once

// The plan of a changeover: every station read and compared with its recipe
// before anything is written, and what a changeover would then send. A value
// the window's review and kqctl show, and kqctl keeps as a file.

#include "line/outcome.h"
#include "line/stationwork.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zz::history {
class Recorder;
}

namespace zz::line {

struct StationPlan {
    QString station;
    QString device;   // as the line file names it
    QString identity; // devices::deviceIdentity(): one name for every spelling
    QString version;  // the controller's version; empty where it was not read
    // What a changeover would do to it: Matches (nothing to send), Differs
    // (the blocks that carry the values go out), Refused, or what the read
    // came to (NoAnswer, Alarm, Stopped, Failed). The plan file keeps its
    // outcomeKey().
    Outcome state = Outcome::Failed;
    std::optional<session::Failure> failure;     // NoAnswer, Alarm, Stopped, Failed
    QStringList refusal;                         // Refused: why, in lines
    std::vector<verify::Difference> differences; // Differs: recipe (screen) and controller (other)
    QList<QByteArray> blocks;                    // what a changeover sends, in the write's order
    QString setSha256;    // of the six blocks read (setHash()); empty when not read
    QString recipePath;   // as the station's recipe was found
    QString recipeSha256; // of the recipe file's bytes; empty when it cannot be read
};

struct Plan {
    QString linePath;
    QString lineSha256;
    QDateTime made;
    bool groupInUse = false; // blocks "00" and "01" take part
    std::vector<StationPlan> stations;
};

// The blocks a changeover sends for `differences`: each block that carries a
// differing value (the copies in "04" and "05" count for their own block), in
// the write's order, and the marker "1F" that a write always sends after the
// run blocks; nothing when nothing differs. "00" and "01" only while the
// group is in use.
QList<QByteArray> blocksToSend(const std::vector<verify::Difference>& differences, bool groupInUse);

// The SHA-256 (lower-case hexadecimal) of a controller's set: the six blocks
// of a read, in the order of their numbers ("00", "01", "02", "03", "04",
// "05"), each as its number, its 16 data characters in upper case and a line
// feed ("0014012C0A006401FF\n..."). `replies` are a read's, in read order;
// empty when they are not six good replies.
QString setHash(const QList<QByteArray>& replies);
// The SHA-256 of a file's bytes; empty when it cannot be read.
QString fileHash(const QString& path);

// The station's plan from its recipe and the check of it (none when the
// recipe was refused and nothing was read).
StationPlan stationPlan(const Recipe& recipe, const CheckResult* check, bool groupInUse);

// The plan of one station, run as one member's job of a fleet: a recipe
// that was refused ends at once; otherwise the station is checked (the read
// goes into the history as a check's does) and, after a good read, asked
// its version (nothing else is sent). `done` gets the plan; the caller fills
// in the device and its identity.
void planStation(session::Session& session, bool byNumber, const Recipe& recipe, bool groupInUse,
                 history::Recorder* history, std::function<void(StationPlan)> done);

// The plan file: a JSON object, "format": "kqctl-plan", "version": 1 (see
// the README for its keys).
inline constexpr int kPlanVersion = 1;
QJsonObject planJson(const Plan& plan);
// One station as the plan file keeps it.
QJsonObject stationPlanJson(const StationPlan& station);

// A plan file's largest size: a full line's plan is far smaller.
inline constexpr qint64 kMaxPlanBytes = 16 * 1024 * 1024;
// The plan a plan file's bytes hold (what planJson() wrote); nothing, with
// the reason in Japanese in `error`, for another format or version, a key
// missing or of the wrong kind, or bytes that are not JSON. `path` names
// the file in the reason.
std::optional<Plan> planOfBytes(const QByteArray& bytes, const QString& path, QString* error);
// The same, read from the file at `path`.
std::optional<Plan> readPlan(const QString& path, QString* error);
// The bytes begin as a plan file does: a JSON object ("{" after blanks),
// which no line file does. Whether it is a plan readPlan() tells.
bool looksLikePlan(QByteArrayView bytes);

} // namespace zz::line
