/*
 * Turns the agent's broker messages into a picture of one line: its own status, one row per
 * station, and a log of events. `take` sorts each message by the topic text after `base_`
 * ("status", "event" or "station/<level>/state"), and every payload must pass `agentMessage` or it
 * is ignored. Station rows are found by name, or appended, through `stationIndex`, so an index
 * stays valid until a removal shifts the later rows down by one. An event both updates its
 * station's row at once and appends a line to a log capped at `kEventsKept`. Each call returns a
 * `Taken` that names what changed and which row.
 */
#include "watch/linewatch.h"

#include "agent/agent.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <utility>

namespace zz::watch {

namespace {

// The agent's message: a JSON object of its schema in the version this
// program reads; nothing otherwise.
std::optional<QJsonObject> agentMessage(const QByteArray& payload) {
    // A parse error or a top level that is not an object yields nothing, so callers drop malformed
    // payloads instead of reading part of them.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    // `toInt(-1)` makes a missing or non-integer version read as -1, so such a message fails the
    // version check.
    if (o.value(QStringLiteral("schema")).toString() != u"kq-agent" ||
        o.value(QStringLiteral("version")).toInt(-1) != agent::kMessageVersion)
        return std::nullopt;
    return o;
}

QDateTime timeOf(const QJsonValue& v) {
    // A missing or unparseable text gives an invalid QDateTime; `log` replaces an invalid time
    // with the current time.
    QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return t.isValid() ? t.toLocalTime() : QDateTime();
}

QString valueText(const QJsonValue& v) {
    // A null or missing value is shown as a placeholder rather than as an empty string.
    if (v.isNull() || v.isUndefined())
        return QCoreApplication::translate("LineWatch", "(空)");
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 12);
    return v.toString();
}

QStringList differencesOf(const QJsonValue& v) {
    QStringList list;
    // A value that is not an array gives an empty list. Each element becomes "label: recipe →
    // controller".
    for (const QJsonValue d : v.toArray()) {
        const QJsonObject o = d.toObject();
        list << QCoreApplication::translate("LineWatch", "%1: %2 → %3")
                    .arg(o.value(QStringLiteral("label")).toString(),
                         valueText(o.value(QStringLiteral("recipe"))),
                         valueText(o.value(QStringLiteral("controller"))));
    }
    return list;
}

QString optionalText(const QJsonValue& v) {
    // A missing, null or non-string value becomes empty, which the station fields read as "none".
    return v.isString() ? v.toString() : QString();
}

// A topic level back to the name it stands for (%2F, %2B, %23, %25).
QString nameOfLevel(QString level) {
    // "%25" is decoded last so that "%252F" becomes "%2F" and not "/".
    level.replace(QStringLiteral("%2F"), QStringLiteral("/"));
    level.replace(QStringLiteral("%2B"), QStringLiteral("+"));
    level.replace(QStringLiteral("%23"), QStringLiteral("#"));
    level.replace(QStringLiteral("%25"), QStringLiteral("%"));
    return level;
}

} // namespace

QStringList watchFilters(const WatchedLine& watched) {
    // The prefix is the root, then the line's encoded level: ROOT/LEVEL.
    const agent::Topics t{watched.root + u'/' + agent::topicLevel(watched.line)};
    // The events first: once a retained state has come, the broker has
    // taken the subscription that brings the events too.
    return {t.events(), t.status(), t.base + QStringLiteral("/station/+/state")};
}

QString linesFilter(const QString& root) {
    return root + QStringLiteral("/+/status");
}

std::optional<QString> lineOfStatus(const QByteArray& payload) {
    const auto o = agentMessage(payload);
    // Only a message that carries "online" as a bool counts as a line status.
    if (!o || !o->value(QStringLiteral("online")).isBool())
        return std::nullopt;
    const QString line = o->value(QStringLiteral("line")).toString();
    if (line.isEmpty())
        return std::nullopt;
    return line;
}

line::Outcome outcomeOf(const StationView& s) {
    // The first matching test wins. For example, a station that is offline and also has an alarm
    // shows NoAnswer.
    if (!s.online)
        return line::Outcome::NoAnswer;
    if (!s.alarm.isEmpty())
        return line::Outcome::Alarm;
    if (!s.recipeRefusal.isEmpty())
        return line::Outcome::Refused;
    if (!s.checkFailure.isEmpty())
        return line::Outcome::Failed;
    // An empty `matches` means no check has completed yet.
    if (!s.matches)
        return line::Outcome::NotChecked;
    return *s.matches ? line::Outcome::Matches : line::Outcome::Differs;
}

LineWatch::LineWatch(WatchedLine watched)
    : watched_(std::move(watched))
    , base_(watched_.root + u'/' + agent::topicLevel(watched_.line) + u'/') {}

// This is a linear search by exact name. With `add` false an unknown name returns -1; with it true
// a new row is appended at the end.
int LineWatch::stationIndex(const QString& name, bool add) {
    const auto it = std::find_if(stations_.begin(), stations_.end(),
                                 [&](const StationView& s) { return s.name == name; });
    if (it != stations_.end())
        return int(it - stations_.begin());
    if (!add)
        return -1;
    StationView s;
    s.name = name;
    stations_.push_back(std::move(s));
    return int(stations_.size()) - 1;
}

LineWatch::Taken LineWatch::take(const QString& topic, const QByteArray& payload) {
    // A topic that belongs to another line yields Change::None.
    if (!topic.startsWith(base_))
        return {};
    const QString rest = topic.mid(base_.size());
    if (rest == u"status") {
        const auto o = agentMessage(payload);
        if (!o)
            return {};
        const bool online = o->value(QStringLiteral("online")).toBool();
        // Going offline clears `since`, and coming online clears `reason`, so nothing left over
        // from the other state is shown.
        status_.kind = online ? LineStatus::Kind::Online : LineStatus::Kind::Offline;
        status_.agent = o->value(QStringLiteral("agent")).toString();
        status_.since = online ? timeOf(o->value(QStringLiteral("since"))) : QDateTime();
        status_.reason = online ? QString() : o->value(QStringLiteral("reason")).toString();
        return {Change::Status, -1};
    }
    if (rest == u"event")
        return takeEvent(payload);
    // A station name holding "/" arrives encoded as "%2F", so it stays a single level here.
    const QStringList levels = rest.split(u'/');
    if (levels.size() == 3 && levels[0] == u"station" && levels[2] == u"state")
        return takeState(levels[1], payload);
    return {};
}

LineWatch::Taken LineWatch::takeState(const QString& level, const QByteArray& payload) {
    // An empty payload is a cleared retained message. Erasing the row moves every later row up
    // one, and the returned index lets the window remove the same row.
    if (payload.isEmpty()) {
        // The retained state taken away: the station is no longer the line's.
        const int at = stationIndex(nameOfLevel(level), false);
        if (at < 0)
            return {};
        stations_.erase(stations_.begin() + at);
        return {Change::Removed, at};
    }
    const auto o = agentMessage(payload);
    if (!o)
        return {};
    QString name = o->value(QStringLiteral("station")).toString();
    // When the state does not name its station, the decoded topic level is used as the name.
    if (name.isEmpty())
        name = nameOfLevel(level);
    const int at = stationIndex(name, true);
    StationView& s = stations_[size_t(at)];
    // Every field is overwritten from the state. A field the state omits is cleared, and a missing
    // "online" reads as false.
    s.device = o->value(QStringLiteral("device")).toString();
    s.online = o->value(QStringLiteral("online")).toBool();
    s.reason = optionalText(o->value(QStringLiteral("reason")));
    s.alarm = optionalText(o->value(QStringLiteral("alarm")));
    s.recipeRefusal = optionalText(o->value(QStringLiteral("recipeRefused")));
    const QJsonValue matches = o->value(QStringLiteral("matches"));
    // A non-bool "matches" resets the row to "not checked".
    s.matches = matches.isBool() ? std::optional<bool>(matches.toBool()) : std::nullopt;
    s.differences = differencesOf(o->value(QStringLiteral("differences")));
    s.checkFailure = optionalText(o->value(QStringLiteral("checkFailure")));
    s.lastPoll = timeOf(o->value(QStringLiteral("lastPoll")));
    s.lastCheck = timeOf(o->value(QStringLiteral("lastCheck")));
    return {Change::Station, at};
}

LineWatch::Taken LineWatch::takeEvent(const QByteArray& payload) {
    const auto o = agentMessage(payload);
    if (!o)
        return {};
    const QString type = o->value(QStringLiteral("type")).toString();
    const QString name = o->value(QStringLiteral("station")).toString();
    const QDateTime time = timeOf(o->value(QStringLiteral("time")));
    // What the event says of its station, the row shows at once; the next
    // state says it all again.
    const int at = name.isEmpty() ? -1 : stationIndex(name, true);
    StationView* s = at < 0 ? nullptr : &stations_[size_t(at)];
    // The device is only filled in while it is still unknown, so the next state can still change
    // it.
    if (s && s->device.isEmpty())
        s->device = o->value(QStringLiteral("device")).toString();
    QString text;
    if (type == u"alarm-raised") {
        const QString code = optionalText(o->value(QStringLiteral("alarm")));
        if (s) {
            s->online = true;
            // An alarm with no code is stored as "unknown" so the field is non-empty and
            // `outcomeOf` reports Alarm. An alarm also marks the station as answering.
            s->alarm = code.isEmpty() ? QStringLiteral("unknown") : code;
        }
        text = code.isEmpty()
                   ? QCoreApplication::translate("LineWatch", "アラーム発生")
                   : QCoreApplication::translate("LineWatch", "アラーム発生 %1").arg(code);
    } else if (type == u"alarm-cleared") {
        if (s)
            s->alarm.clear();
        text = QCoreApplication::translate("LineWatch", "アラーム解除");
    } else if (type == u"drift-found") {
        const QStringList differences = differencesOf(o->value(QStringLiteral("differences")));
        if (s) {
            // A drift report is a completed check, so any earlier check failure is cleared.
            s->matches = false;
            s->differences = differences;
            s->checkFailure.clear();
            s->lastCheck = time;
        }
        text = QCoreApplication::translate("LineWatch", "レシピとの相違を検出：%1")
                   .arg(differences.join(QCoreApplication::translate("LineWatch", "、")));
    } else if (type == u"drift-gone") {
        if (s) {
            s->matches = true;
            s->differences.clear();
            s->checkFailure.clear();
            s->lastCheck = time;
        }
        text = QCoreApplication::translate("LineWatch", "レシピと一致しました");
    } else if (type == u"check-failed") {
        const QString failure = o->value(QStringLiteral("failure")).toString();
        // A failed check leaves `matches` and the differences as they were; `outcomeOf` reports
        // Failed while the failure text is set.
        if (s)
            s->checkFailure = failure;
        text = QCoreApplication::translate("LineWatch", "確認できませんでした：%1").arg(failure);
    } else if (type == u"station-lost") {
        const QString reason = o->value(QStringLiteral("reason")).toString();
        if (s) {
            s->online = false;
            s->reason = reason;
        }
        text = QCoreApplication::translate("LineWatch", "応答がありません：%1").arg(reason);
    } else if (type == u"station-back") {
        if (s) {
            s->online = true;
            s->reason.clear();
        }
        text = QCoreApplication::translate("LineWatch", "応答が戻りました");
    } else if (type == u"events-dropped") {
        const int dropped = o->value(QStringLiteral("dropped")).toInt();
        // %n picks the plural form for the dropped count.
        text = QCoreApplication::translate(
            "LineWatch", "ブローカー不在の間に %n 件のイベントが失われました", nullptr, dropped);
    } else {
        // An unknown event type is logged under its raw name.
        text = type;
    }
    // The row is updated before the log line is added, so the caller's `events().back()` is this
    // event.
    log(time, name, text);
    return {Change::Event, at};
}

void LineWatch::note(const QString& text) {
    log(QDateTime::currentDateTime(), {}, text);
}

void LineWatch::log(const QDateTime& time, const QString& station, const QString& text) {
    // The log drops entries from the front, so it never holds more than `kEventsKept` and the
    // oldest go first.
    events_.push_back({time.isValid() ? time : QDateTime::currentDateTime(), station, text});
    while (int(events_.size()) > kEventsKept)
        events_.pop_front();
}

} // namespace zz::watch
