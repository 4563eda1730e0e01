/*
 * Runs the endless watch of each fleet member. A poll timer ticks each station; a tick runs a
 * recipe check when one is due and the station answers, and an I/O poll otherwise. Each answer
 * updates the member's Station record, raises events on transitions and republishes a retained
 * state, which is skipped when nothing changed within the refresh interval. Events go to the
 * broker at once or wait in a bounded queue, sent after the online status and every state on
 * reconnection. stop() sets stopping_, so each pending callback finishes its member; once all are
 * done, the offline status is sent and the broker finished.
 */
#include "agent/agent.h"

#include "params/fields.h"
#include "session/failure.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <utility>

namespace zz::agent {

namespace {

// The state goes out again at least this often, for its last poll.
constexpr qint64 kStateRefreshMs = 10'000;
// The offline status waits this long for the broker's acknowledgement.
constexpr int kGoodbyeMs = 2000;

QString now() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// An invalid time, such as before the first poll or check, becomes JSON null rather than an empty
// string.
QJsonValue timeValue(const QDateTime& t) {
    return t.isValid() ? QJsonValue(t.toUTC().toString(Qt::ISODateWithMs)) : QJsonValue();
}

// A value of the set: a number as a number, an empty one as null.
QJsonValue setValue(const QString& text) {
    // An empty value is null rather than an empty string, so a missing value reads differently
    // from a text one.
    if (text.isEmpty())
        return QJsonValue::Null;
    bool number = false;
    // Text that parses whole as a number goes out as a number: "12.5" gives 12.5, while "12.5mm"
    // fails the parse and stays the string "12.5mm".
    const double value = text.toDouble(&number);
    return number ? QJsonValue(value) : QJsonValue(text);
}

// One entry per signal index from 0 to kIoSignalCount - 1, keyed by that signal's key.
QJsonObject lampsJson(const control::IoLamps& lamps) {
    QJsonObject o;
    for (int i = 0; i < control::kIoSignalCount; ++i)
        o.insert(QString::fromLatin1(control::ioSignalKey(control::IoSignal(i))), lamps[size_t(i)]);
    return o;
}

QString bytesText(const control::IoBytes& bytes) {
    // Only the first three bytes, as six uppercase hex digits: 0x01, 0xA0, 0x00 give "01A000".
    return QString::asprintf("%02X%02X%02X", bytes[0], bytes[1], bytes[2]);
}

// A poll that failed so: the controller does not answer (or is gone).
bool silent(const session::Failure& f) {
    using K = session::FailureKind;
    // Only these kinds mark a station offline in polled(); other failures, apart from
    // ControllerError, leave its online state as it was.
    return f.kind == K::TimedOut || f.kind == K::PortLost || f.kind == K::CannotOpen ||
           f.kind == K::Malformed;
}

QByteArray compact(const QJsonObject& o) {
    // Compact output is what publishState() compares, so equal states give byte-equal content.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace

QJsonArray differencesJson(const std::vector<verify::Difference>& differences) {
    QJsonArray list;
    for (const verify::Difference& d : differences) {
        // A repeat field's key gets "Repeat" appended, so the two entries of one field stay apart.
        QString key = QString::fromLatin1(params::stableKey(d.field));
        if (d.repeat)
            key += QStringLiteral("Repeat");
        list.append(QJsonObject{{QStringLiteral("key"), key},
                                {QStringLiteral("label"), params::fieldLabel(d.field, d.repeat)},
                                {QStringLiteral("recipe"), setValue(d.screen)},
                                {QStringLiteral("controller"), setValue(d.other)}});
    }
    return list;
}

QString topicLevel(const QString& name) {
    // Each character is escaped on its own, '%' included, so decoding gives the name back: "A/B"
    // becomes "A%2FB" and a literal "A%2FB" becomes "A%252FB".
    QString level;
    for (const QChar c : name) {
        switch (c.unicode()) {
        case '%':
            level += QStringLiteral("%25");
            break;
        case '/':
            level += QStringLiteral("%2F");
            break;
        case '+':
            level += QStringLiteral("%2B");
            break;
        case '#':
            level += QStringLiteral("%23");
            break;
        default:
            level += c;
        }
    }
    return level;
}

Topics topicsOf(const AgentSettings& settings) {
    // Only the line is escaped; slashes in topicRoot still make their own levels.
    return {settings.topicRoot + u'/' + topicLevel(settings.line)};
}

QByteArray statusMessage(const QString& line, const QString& clientId, bool online,
                         const QString& reason) {
    QJsonObject o{{QStringLiteral("schema"), QStringLiteral("kq-agent")},
                  {QStringLiteral("version"), kMessageVersion},
                  {QStringLiteral("line"), line},
                  {QStringLiteral("agent"), clientId},
                  {QStringLiteral("online"), online}};
    // The online message carries when it came online; the offline one carries why instead.
    if (online)
        o.insert(QStringLiteral("since"), now());
    else
        o.insert(QStringLiteral("reason"), reason);
    return compact(o);
}

// Per-member watch record, one for each recipe and in the fleet's order. Each is held by
// unique_ptr, so references taken inside callbacks do not move when the vector does.
struct LineAgent::Station {
    line::Recipe recipe;
    QTimer* pollTimer = nullptr;
    QTimer* checkTimer = nullptr;
    // The fleet's end of this member's watch.
    std::function<void(bool)> done;
    // Answering; nothing before the first poll.
    std::optional<bool> online;
    // The failure name of the last poll that took the station offline; cleared when it answers
    // again.
    QString lostReason;
    std::optional<control::IoBytes> io;
    bool alarmLit = false;
    QString alarmCode;
    // Unset until a check succeeds, so a station never checked is neither matching nor drifting.
    std::optional<bool> matches;
    std::vector<verify::Difference> differences;
    QString checkFailure;
    QDateTime lastPoll;
    // Started just before each poll; countPoll() reads its elapsed time.
    QElapsedTimer pollStarted;
    quint64 pollsAnswered = 0;
    quint64 pollsFailed = 0;
    QDateTime lastCheck;
    // True from the start, yet the first tick still polls, because a check also needs online to be
    // true; the first answer then sets it due again.
    bool checkDue = true;
    // What was published last, without its last poll, and when.
    QByteArray published;
    QDateTime publishedAt;
};

LineAgent::LineAgent(session::Fleet& fleet, std::vector<line::Recipe> recipes,
                     history::Recorder* history, MqttClient& broker, AgentSettings settings,
                     QObject* parent)
    : QObject(parent)
    , fleet_(fleet)
    , history_(history)
    , broker_(broker)
    , settings_(std::move(settings))
    , topics_(topicsOf(settings_)) {
    // Stations follow the recipes' order, and holds_ gets one entry each, so a member number
    // indexes both.
    for (line::Recipe& r : recipes) {
        auto s = std::make_unique<Station>();
        s->recipe = std::move(r);
        stations_.push_back(std::move(s));
    }
    holds_.resize(stations_.size());
    connect(&broker_, &MqttClient::connected, this, &LineAgent::onConnected);
    connect(&broker_, &MqttClient::published, this, [this](int mid) {
        // Once the broker acknowledges the offline status that stop() sent, the broker is
        // finished. std::exchange empties done_, so this path and the fallback timer finish it
        // only once.
        if (offlineMid_ && *offlineMid_ == mid && done_) {
            offlineMid_.reset();
            broker_.finish(kGoodbyeMs, std::exchange(done_, nullptr));
        }
    });
}

LineAgent::~LineAgent() = default;

void LineAgent::start() {
    fleet_.run<bool>(
        [this](int m, std::function<void(bool)> done) {
            Station& s = *stations_[size_t(m)];
            // The fleet's completion for this member; maybeFinish() calls it once the member is
            // quiet.
            s.done = std::move(done);
            fleet_.onStop(m, [this, m] {
                Station& st = *stations_[size_t(m)];
                st.pollTimer->stop();
                st.checkTimer->stop();
                // A running changeover finishes the member from its own completion; a busy
                // session's pending answer reaches a callback that sees stopping_ and calls
                // maybeFinish(); an idle member finishes at once.
                if (line::Changeover* running = holds_[size_t(m)].changeover)
                    running->stop(); // it finishes what it began, then the station
                else if (fleet_.session(m).isBusy())
                    fleet_.session(m).stop();
                else
                    maybeFinish(m);
            });
            s.pollTimer = new QTimer(this);
            s.pollTimer->setTimerType(Qt::PreciseTimer);
            s.pollTimer->setInterval(settings_.pollMs);
            connect(s.pollTimer, &QTimer::timeout, this, [this, m] { tick(m); });
            s.checkTimer = new QTimer(this);
            s.checkTimer->setInterval(settings_.checkEveryMs);
            connect(s.checkTimer, &QTimer::timeout, this,
                    [this, m] { stations_[size_t(m)]->checkDue = true; });
            s.pollTimer->start();
            s.checkTimer->start();
            // First tick at once, so the first poll does not wait a whole interval.
            tick(m);
        },
        {},
        [this] {
            // Every station is quiet: the line says it goes offline.
            if (!done_)
                return;
            offlineMid_ = broker_.publish(topics_.status(),
                                          statusMessage(settings_.line, broker_.settings().clientId,
                                                        false, QStringLiteral("stopped")),
                                          1, true);
            // With no message id there is no acknowledgement to wait for, so the broker is
            // finished at once.
            if (!offlineMid_)
                return broker_.finish(kGoodbyeMs, std::exchange(done_, nullptr));
            // Fallback if the acknowledgement never comes; whichever arrives first takes done_.
            QTimer::singleShot(kGoodbyeMs, this, [this] {
                if (done_)
                    broker_.finish(kGoodbyeMs, std::exchange(done_, nullptr));
            });
        });
}

void LineAgent::stop(std::function<void()> done) {
    // A second call returns at once, and its done is never called.
    if (stopping_)
        return;
    stopping_ = true;
    done_ = std::move(done);
    fleet_.stop();
}

void LineAgent::maybeFinish(int member) {
    Station& s = *stations_[size_t(member)];
    // Finishes only when the fleet's completion is still held and no exchange is pending, so the
    // fleet hears of each member once.
    if (s.done && !fleet_.session(member).isBusy())
        std::exchange(s.done, nullptr)(true);
}

void LineAgent::tick(int member) {
    Station& s = *stations_[size_t(member)];
    // A station that is held, busy, or being stopped is skipped. A refused recipe is never checked
    // by the schedule, only polled.
    if (stopping_ || held(member) || fleet_.session(member).isBusy())
        return; // a tick that falls while an exchange waits is passed over
    if (s.checkDue && s.online == true && s.recipe.refusal.isEmpty())
        return check(member);
    poll(member);
}

void LineAgent::poll(int member) {
    stations_[size_t(member)]->pollStarted.start();
    fleet_.session(member).IoPoll([this, member](session::IoPollResult r) { polled(member, r); });
}

void LineAgent::polled(int member, const session::IoPollResult& r) {
    if (stopping_)
        return maybeFinish(member);
    countPoll(member, r);
    Station& s = *stations_[size_t(member)];
    s.lastPoll = QDateTime::currentDateTimeUtc();
    if (r.ok()) {
        setOnline(member, true, {});
        // The I/O message is sent only when the bytes change, at QoS 0 and unretained.
        if (!s.io || *s.io != r.bytes) {
            s.io = r.bytes;
            broker_.publish(
                topics_.io(fleet_.spec(member).name),
                compact(QJsonObject{{QStringLiteral("schema"), QStringLiteral("kq-agent")},
                                    {QStringLiteral("version"), kMessageVersion},
                                    {QStringLiteral("line"), settings_.line},
                                    {QStringLiteral("station"), fleet_.spec(member).name},
                                    {QStringLiteral("time"), now()},
                                    {QStringLiteral("lamps"), lampsJson(r.lamps)},
                                    {QStringLiteral("bytes"), bytesText(r.bytes)}}),
                0, false);
        }
        const bool lit = r.lamps[size_t(control::IoSignal::Alarm)];
        // On the rising edge of the alarm lamp, the code is read first. Returning here skips
        // publishState(), because readAlarm() publishes state and the raised event once its answer
        // comes.
        if (lit && !s.alarmLit) {
            s.alarmLit = true;
            return readAlarm(member);
        }
        // On the falling edge, the cleared event carries the last known code, or null when none
        // was read.
        if (!lit && s.alarmLit) {
            s.alarmLit = false;
            event(QStringLiteral("alarm-cleared"), member,
                  {{QStringLiteral("alarm"),
                    s.alarmCode.isEmpty() ? QJsonValue() : QJsonValue(s.alarmCode)}});
            s.alarmCode.clear();
        }
    } else if (r.failure->kind == session::FailureKind::ControllerError) {
        // It answers, with an alarm's code.
        setOnline(member, true, {});
        // One event per new code: E1 repeated gives a single raised event, while E1 then E2 gives
        // two.
        if (!s.alarmLit || s.alarmCode != r.failure->errorCode()) {
            s.alarmLit = true;
            s.alarmCode = r.failure->errorCode();
            event(QStringLiteral("alarm-raised"), member, {{QStringLiteral("alarm"), s.alarmCode}});
        }
    } else if (silent(*r.failure)) {
        setOnline(member, false, r.failure->name());
    }
    publishState(member);
}

// The alarm's code, as the controller answers the version query while an
// alarm stands; nothing is reset.
void LineAgent::readAlarm(int member) {
    fleet_.session(member).QueryVersion([this, member](session::VersionResult r) {
        if (stopping_)
            return maybeFinish(member);
        Station& s = *stations_[size_t(member)];
        // The code is kept only from an AlarmStays answer with a failure. Otherwise it stays as it
        // was, which may be empty; state then shows "unknown".
        if (r.kind == session::VersionResult::Kind::AlarmStays && r.failure)
            s.alarmCode = r.failure->errorCode();
        event(QStringLiteral("alarm-raised"), member,
              {{QStringLiteral("alarm"),
                s.alarmCode.isEmpty() ? QJsonValue() : QJsonValue(s.alarmCode)}});
        publishState(member);
    });
}

void LineAgent::check(int member) {
    Station& s = *stations_[size_t(member)];
    // Cleared before the check starts, so the check timer can mark it due again while the check
    // runs.
    s.checkDue = false;
    line::checkStation(fleet_.session(member), fleet_.byNumber(member), s.recipe, history_,
                       [this, member](line::CheckResult r) { checked(member, r); });
}

void LineAgent::checked(int member, const line::CheckResult& r) {
    if (stopping_)
        return maybeFinish(member);
    Station& s = *stations_[size_t(member)];
    s.lastCheck = QDateTime::currentDateTimeUtc();
    // A failed check keeps the previous matches and differences; only checkFailure and the event
    // are new.
    if (!r.ok()) {
        s.checkFailure = r.failure->name();
        event(QStringLiteral("check-failed"), member,
              {{QStringLiteral("failure"), s.checkFailure}});
        return publishState(member);
    }
    s.checkFailure.clear();
    const std::optional<bool> before = s.matches;
    const bool matches = r.differences.empty();
    const bool changed = r.differences != s.differences;
    s.matches = matches;
    s.differences = r.differences;
    // Drift is reported when it first appears, from unknown or matching, and again whenever the
    // difference list changes. A repeat of the same drift is silent. Drift gone is reported only
    // after a mismatch, so a first match gives no event.
    if (!matches && (before != false || changed))
        event(QStringLiteral("drift-found"), member,
              {{QStringLiteral("differences"), differencesJson(s.differences)}});
    else if (matches && before == false)
        event(QStringLiteral("drift-gone"), member);
    publishState(member);
}

void LineAgent::setOnline(int member, bool online, const QString& why) {
    Station& s = *stations_[size_t(member)];
    if (s.online == online)
        return;
    // Going online from unset, the first answer, raises no station-back event; going offline from
    // unset does raise station-lost.
    const bool wasLost = s.online == false;
    s.online = online;
    if (online) {
        s.checkDue = true; // checked at once when it comes (back)
        s.lostReason.clear();
        if (wasLost)
            event(QStringLiteral("station-back"), member);
    } else {
        s.lostReason = why;
        event(QStringLiteral("station-lost"), member, {{QStringLiteral("reason"), why}});
    }
}

void LineAgent::watchAgain(int member) {
    Station& s = *stations_[size_t(member)];
    // Online becomes unset, so the next answer counts as a first one and raises no station-back
    // event.
    s.online.reset();
    s.lostReason.clear();
    s.checkDue = true;
}

void LineAgent::setCheckDue(int member, bool due) {
    stations_[size_t(member)]->checkDue = due;
}

const line::Recipe& LineAgent::recipeOf(int member) const {
    return stations_[size_t(member)]->recipe;
}

QJsonObject LineAgent::header() const {
    return {{QStringLiteral("schema"), QStringLiteral("kq-agent")},
            {QStringLiteral("version"), kMessageVersion},
            {QStringLiteral("line"), settings_.line}};
}

QJsonObject LineAgent::stateOf(int member) const {
    const Station& s = *stations_[size_t(member)];
    QJsonObject o = header();
    o.insert(QStringLiteral("station"), fleet_.spec(member).name);
    o.insert(QStringLiteral("device"), fleet_.spec(member).device);
    // An unknown online state is published as false.
    o.insert(QStringLiteral("online"), s.online == true);
    o.insert(QStringLiteral("paused"), holds_[size_t(member)].paused);
    o.insert(QStringLiteral("reason"),
             s.lostReason.isEmpty() ? QJsonValue() : QJsonValue(s.lostReason));
    o.insert(QStringLiteral("alarm"),
             s.alarmLit ? (s.alarmCode.isEmpty() ? QJsonValue(QStringLiteral("unknown"))
                                                 : QJsonValue(s.alarmCode))
                        : QJsonValue());
    o.insert(QStringLiteral("lamps"),
             s.io ? QJsonValue(lampsJson(control::ioLamps(*s.io))) : QJsonValue());
    o.insert(QStringLiteral("recipe"), s.recipe.path);
    if (!s.recipe.refusal.isEmpty())
        o.insert(QStringLiteral("recipeRefused"), s.recipe.refusal.join(u'\n'));
    o.insert(QStringLiteral("matches"), s.matches ? QJsonValue(*s.matches) : QJsonValue());
    o.insert(QStringLiteral("differences"), differencesJson(s.differences));
    o.insert(QStringLiteral("checkFailure"),
             s.checkFailure.isEmpty() ? QJsonValue() : QJsonValue(s.checkFailure));
    o.insert(QStringLiteral("lastCheck"), timeValue(s.lastCheck));
    return o;
}

// Content is compared without lastPoll, so polls alone do not republish. An unchanged state goes
// out again only after 10 s, or when always is set, so the retained lastPoll can be up to 10 s
// old.
void LineAgent::publishState(int member, bool always) {
    Station& s = *stations_[size_t(member)];
    QJsonObject o = stateOf(member);
    const QByteArray content = compact(o);
    const QDateTime at = QDateTime::currentDateTimeUtc();
    if (!always && content == s.published && s.publishedAt.isValid() &&
        s.publishedAt.msecsTo(at) < kStateRefreshMs)
        return;
    o.insert(QStringLiteral("lastPoll"), timeValue(s.lastPoll));
    if (!broker_.publish(topics_.state(fleet_.spec(member).name), compact(o), 1, true))
        return; // published again once the broker is back
    s.published = content;
    s.publishedAt = at;
}

void LineAgent::event(const QString& type, int member, QJsonObject fields) {
    QJsonObject o = header();
    o.insert(QStringLiteral("type"), type);
    // A negative member gives a line-level event without station or device.
    if (member >= 0) {
        o.insert(QStringLiteral("station"), fleet_.spec(member).name);
        o.insert(QStringLiteral("device"), fleet_.spec(member).device);
    }
    o.insert(QStringLiteral("time"), now());
    for (auto it = fields.begin(); it != fields.end(); ++it)
        o.insert(it.key(), it.value());
    const QByteArray payload = compact(o);
    // A direct send happens only when nothing waits, so events keep their order.
    if (queue_.empty() && broker_.publish(topics_.events(), payload, 1, false))
        return;
    queue_.push_back(payload);
    // Oldest first out: with a bound of 1000, the 1001st event drops the first. dropped_ counts
    // the drops to report and is reset once they are reported; droppedTotal_ feeds the metrics.
    while (qsizetype(queue_.size()) > settings_.queueBound) {
        queue_.pop_front();
        ++dropped_;
        ++droppedTotal_;
    }
}

void LineAgent::onConnected() {
    // Order on reconnection: the online status, every state forced, the drop report, then queued
    // events until a send fails. dropped_ is reset only when its report goes out.
    broker_.publish(topics_.status(),
                    statusMessage(settings_.line, broker_.settings().clientId, true, {}), 1, true);
    for (int m = 0; m < int(stations_.size()); ++m)
        publishState(m, true);
    if (dropped_ > 0) {
        QJsonObject o = header();
        o.insert(QStringLiteral("type"), QStringLiteral("events-dropped"));
        o.insert(QStringLiteral("time"), now());
        o.insert(QStringLiteral("dropped"), dropped_);
        if (broker_.publish(topics_.events(), compact(o), 1, false))
            dropped_ = 0;
    }
    while (!queue_.empty() && broker_.publish(topics_.events(), queue_.front(), 1, false))
        queue_.pop_front();
}

void LineAgent::countPoll(int member, const session::IoPollResult& r) {
    Station& s = *stations_[size_t(member)];
    // An alarm's code is an answer too.
    if (r.ok() || r.failure->kind == session::FailureKind::ControllerError) {
        ++s.pollsAnswered;
        // Nanoseconds to seconds: 35 ms elapsed observes 0.035.
        pollSeconds_.observe(double(s.pollStarted.nsecsElapsed()) / 1e9);
    } else {
        ++s.pollsFailed;
    }
}

LineMetrics LineAgent::metrics() const {
    LineMetrics m;
    m.line = settings_.line;
    for (int i = 0; i < int(stations_.size()); ++i) {
        const Station& s = *stations_[size_t(i)];
        // Drifting means matches is false, so a station never checked does not count.
        m.stations.push_back({fleet_.spec(i).name, s.online == true, s.alarmLit, s.matches == false,
                              s.pollsAnswered, s.pollsFailed});
    }
    m.pollSeconds = pollSeconds_;
    m.brokerConnected = broker_.isConnected();
    m.queueLength = qint64(queue_.size());
    m.queueBound = settings_.queueBound;
    m.eventsDropped = droppedTotal_;
    return m;
}

} // namespace zz::agent
