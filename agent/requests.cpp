/*
 * Turns a request's JSON bytes into either a checked Request or a Refusal, and builds the JSON
 * answer that goes back. readRequest checks in a fixed order: syntax, object shape, the operator
 * and reason strings, a non-empty string id, a known command, the flags, the station against the
 * line, then for apply the plan against the line. It stops at the first problem, so a refusal
 * names only one. What was read before the stop still goes into the ReadRequest, which answer()
 * echoes back.
 */
#include "agent/requests.h"

#include "agent/agent.h"
#include "devices/devices.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonDocument>

namespace zz::agent {

namespace {

// The one table of names: commandName looks up a name by kind, and readRequest looks up a kind by
// name.
const std::pair<CommandKind, const char*> kCommands[] = {
    {CommandKind::Check, "check"},
    {CommandKind::Apply, "apply"},
    {CommandKind::Pause, "pause"},
    {CommandKind::Resume, "resume"},
};

// The line file as one name, however the path spells it.
QString samePath(const QString& path) {
    // canonicalFilePath resolves links, "." and "..", but is empty for a file that does not exist;
    // the absolute path is used then.
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

const session::MemberSpec* stationNamed(const LineStations& line, const QString& name) {
    // Returns the first station with exactly that name, or null.
    for (const session::MemberSpec& s : line.stations)
        if (s.name == name)
            return &s;
    return nullptr;
}

} // namespace

const char* commandName(CommandKind kind) {
    for (const auto& [k, name] : kCommands)
        if (k == kind)
            return name;
    // A kind that is not in the table gives an empty name.
    return "";
}

ReadRequest readRequest(const QByteArray& bytes, const LineStations& line) {
    ReadRequest r;
    // Each refusal returns a copy of r as filled so far, so the id, command and who read before it
    // reach the answer.
    const auto refuse = [&r](const char* kind, const QString& message) {
        r.refusal = Refusal{QString::fromLatin1(kind), message};
        return r;
    };
    QJsonParseError parsed;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parsed);
    // The parse offset starts at 0, so one is added to count bytes from 1: an error at offset 0 is
    // reported at byte 1.
    if (parsed.error != QJsonParseError::NoError)
        return refuse("malformed",
                      QCoreApplication::translate("AgentCommand",
                                                  "要求を JSON として読めません（%1 バイト目）：%2")
                          .arg(parsed.offset + 1)
                          .arg(parsed.errorString()));
    if (!doc.isObject())
        return refuse("malformed",
                      QCoreApplication::translate("AgentCommand",
                                                  "要求が JSON のオブジェクトではありません。"));
    const QJsonObject o = doc.object();
    r.id = o.value(QLatin1String("id"));
    r.command = o.value(QLatin1String("command"));
    // Absent keys become null, so the answer always carries id and command.
    if (r.id.isUndefined())
        r.id = QJsonValue::Null;
    if (r.command.isUndefined())
        r.command = QJsonValue::Null;
    // Who asks is said back, whatever else is wrong.
    for (const auto& [key, into] :
         {std::pair{"operator", &r.who.operatorName}, std::pair{"reason", &r.who.reason}}) {
        const QJsonValue v = o.value(QLatin1String(key));
        // A string is taken, while null or absent leaves the field empty; any other type refuses
        // the request.
        if (v.isString())
            *into = v.toString();
        else if (!v.isUndefined() && !v.isNull())
            return refuse("malformed", QCoreApplication::translate(
                                           "AgentCommand", "要求の %1 が文字列ではありません。")
                                           .arg(QString::fromLatin1(key)));
    }
    // A non-string or empty id is answered with null, not with the value that was sent.
    if (!r.id.isString() || r.id.toString().isEmpty()) {
        r.id = QJsonValue::Null;
        return refuse("missing-id",
                      QCoreApplication::translate("AgentCommand",
                                                  "要求に id（空でない文字列）がありません。"));
    }
    Request q;
    q.id = r.id.toString();
    q.who = r.who;
    const QString command = r.command.toString();
    // A non-string command becomes an empty string here; the isString test below refuses it
    // whatever the table holds.
    const auto kind = std::ranges::find_if(
        kCommands, [&](const auto& c) { return command == QLatin1String(c.second); });
    // The message shows the value as JSON by wrapping it in an array and cutting off the brackets:
    // 5 shows as 5, and "x" keeps its quotes.
    if (!r.command.isString() || kind == std::end(kCommands))
        return refuse("unknown-command",
                      QCoreApplication::translate(
                          "AgentCommand", "command は check、apply、pause、resume のどれかです：%1")
                          .arg(QString::fromUtf8(QJsonDocument(QJsonArray{r.command})
                                                     .toJson(QJsonDocument::Compact)
                                                     .mid(1)
                                                     .chopped(1))));
    q.command = kind->first;
    // Unlike operator and reason, null is refused here: only true, false or absent are accepted.
    for (const auto& [key, into] : {std::pair{"reset", &q.reset}, std::pair{"yes", &q.yes}}) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isBool())
            *into = v.toBool();
        else if (!v.isUndefined())
            return refuse("malformed",
                          QCoreApplication::translate(
                              "AgentCommand", "要求の %1 が true でも false でもありません。")
                              .arg(QString::fromLatin1(key)));
    }

    const QJsonValue station = o.value(QLatin1String("station"));
    if (!station.isUndefined() && !station.isString())
        return refuse("malformed", QCoreApplication::translate(
                                       "AgentCommand", "要求の station が文字列ではありません。"));
    // An absent station becomes empty, which for check means every station.
    q.station = station.toString();
    const bool oneStation = q.command == CommandKind::Pause || q.command == CommandKind::Resume;
    if (oneStation && q.station.isEmpty())
        return refuse("missing-station",
                      QCoreApplication::translate(
                          "AgentCommand", "%1 には station（ステーション名）を指定してください。")
                          .arg(command));
    // Apply takes its stations from the plan, so a station of its own is refused.
    if (q.command == CommandKind::Apply && !q.station.isEmpty())
        return refuse(
            "malformed",
            QCoreApplication::translate(
                "AgentCommand", "apply は計画のとおりに書き込みます。station は指定できません。"));
    // Any station that is named must be one of the line's.
    if (!q.station.isEmpty() && !stationNamed(line, q.station))
        return refuse("unknown-station",
                      QCoreApplication::translate("AgentCommand",
                                                  "ライン %1 にステーション「%2」はありません。")
                          .arg(QFileInfo(line.path).completeBaseName(), q.station));

    const QJsonValue plan = o.value(QLatin1String("plan"));
    // Only apply may carry a plan; for the other commands, checking ends here.
    if (q.command != CommandKind::Apply) {
        if (!plan.isUndefined())
            return refuse("malformed",
                          QCoreApplication::translate("AgentCommand",
                                                      "plan を付けられるのは apply だけです。"));
        r.request = std::move(q);
        return r;
    }
    if (!plan.isObject())
        return refuse("malformed-plan",
                      QCoreApplication::translate(
                          "AgentCommand",
                          "apply には plan（計画ファイルの JSON オブジェクト）を付けてください。"));
    QString error;
    // The plan object is written back to bytes and read by the same reader as a plan file, with a
    // label in place of the file name in its errors.
    q.plan =
        line::planOfBytes(QJsonDocument(plan.toObject()).toJson(QJsonDocument::Compact),
                          QCoreApplication::translate("AgentCommand", "（要求の plan）"), &error);
    if (!q.plan)
        return refuse("malformed-plan", error);
    if (q.plan->stations.empty())
        return refuse("malformed-plan", QCoreApplication::translate(
                                            "AgentCommand", "計画にステーションがありません。"));
    // Both paths go through samePath, so two spellings of one existing file match.
    if (samePath(q.plan->linePath) != samePath(line.path))
        return refuse(
            "other-line",
            QCoreApplication::translate(
                "AgentCommand", "計画はライン %1 のものです。このエージェントのラインは %2 です。")
                .arg(q.plan->linePath, samePath(line.path)));
    for (const line::StationPlan& s : q.plan->stations) {
        const session::MemberSpec* member = stationNamed(line, s.station);
        if (!member)
            return refuse("unknown-station",
                          QCoreApplication::translate(
                              "AgentCommand", "ライン %1 にステーション「%2」はありません。")
                              .arg(QFileInfo(line.path).completeBaseName(), s.station));
        // Each plan station must be in the line and on the same device, compared by the identity
        // both device strings resolve to with the line's stored ports.
        if (devices::deviceIdentity(member->device, line.stored) !=
            devices::deviceIdentity(s.device, line.stored))
            return refuse(
                "unknown-station",
                QCoreApplication::translate(
                    "AgentCommand",
                    "計画のステーション「%1」はデバイス %2 のものです。ラインでは %3 です。")
                    .arg(s.station, s.device, member->device));
    }
    r.request = std::move(q);
    return r;
}

QByteArray answer(const QString& line, const ReadRequest& asked, bool ok,
                  const std::optional<Refusal>& refusal, const QJsonArray& stations) {
    // ok is false whenever there is a refusal, whatever was passed in; empty operator and reason
    // are written as null; time is UTC with milliseconds.
    QJsonObject o{
        {QStringLiteral("schema"), QStringLiteral("kq-agent")},
        {QStringLiteral("version"), kMessageVersion},
        {QStringLiteral("line"), line},
        {QStringLiteral("id"), asked.id},
        {QStringLiteral("command"), asked.command},
        {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {QStringLiteral("operator"),
         asked.who.operatorName.isEmpty() ? QJsonValue() : QJsonValue(asked.who.operatorName)},
        {QStringLiteral("reason"),
         asked.who.reason.isEmpty() ? QJsonValue() : QJsonValue(asked.who.reason)},
        {QStringLiteral("ok"), ok && !refusal}};
    // refused and stations exclude each other: a refused answer carries no stations key.
    if (refusal)
        o.insert(QStringLiteral("refused"),
                 QJsonObject{{QStringLiteral("kind"), refusal->kind},
                             {QStringLiteral("message"), refusal->message}});
    else
        o.insert(QStringLiteral("stations"), stations);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

} // namespace zz::agent
