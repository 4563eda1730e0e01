#include "line/plan.h"

#include "params/fields.h"
#include "transfer/blocks.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>

#include <algorithm>

namespace zz::line {

namespace {

// The block that carries the value a difference names.
const char* blockOf(const verify::Difference& d) {
    for (const verify::ControllerRow& row : verify::controllerTable()) {
        if (row.field == d.field && verify::repeats(row) == d.repeat)
            return row.block;
    }
    return nullptr;
}

// A value as scripts take it: a number as a number, anything else as text.
QJsonValue valueJson(const QString& text) {
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    if (ok)
        return n;
    const double d = text.toDouble(&ok);
    return ok ? QJsonValue(d) : QJsonValue(text);
}

} // namespace

QList<QByteArray> blocksToSend(const std::vector<verify::Difference>& differences,
                               bool groupInUse) {
    QList<QByteArray> blocks;
    if (differences.empty())
        return blocks;
    for (const QByteArray& block : transfer::writeOrder(groupInUse)) {
        const bool differs = std::ranges::any_of(differences, [&](const verify::Difference& d) {
            const char* carried = blockOf(d);
            return carried && block == carried;
        });
        if (differs || block == "1F")
            blocks << block;
    }
    return blocks;
}

QString setHash(const QList<QByteArray>& replies) {
    const QList<QByteArray> order = transfer::readOrder();
    if (replies.size() != order.size())
        return {};
    QMap<QByteArray, QByteArray> data;
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (!transfer::decodeReply(order[i], replies[i]))
            return {};
        data.insert(order[i], replies[i].mid(5, transfer::kDataLength).toUpper());
    }
    QByteArray text;
    for (auto it = data.cbegin(); it != data.cend(); ++it) // in the order of their numbers
        text += it.key() + it.value() + '\n';
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

QString fileHash(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

StationPlan stationPlan(const Recipe& recipe, const CheckResult* check, bool groupInUse) {
    StationPlan p;
    p.station = recipe.station;
    p.recipePath = recipe.path;
    p.recipeSha256 = fileHash(recipe.path);
    if (!recipe.refusal.isEmpty()) {
        p.state = Outcome::Refused;
        p.refusal = recipe.refusal;
        return p;
    }
    if (!check)
        return p;
    p.state = outcomeOf(*check);
    p.failure = check->failure;
    if (check->ok()) {
        p.differences = check->differences;
        p.blocks = blocksToSend(p.differences, groupInUse);
        p.setSha256 = setHash(check->replies);
    }
    return p;
}

void planStation(session::Session& session, bool byNumber, const Recipe& recipe, bool groupInUse,
                 history::Recorder* history, std::function<void(StationPlan)> done) {
    if (!recipe.refusal.isEmpty())
        return done(stationPlan(recipe, nullptr, groupInUse));
    checkStation(session, byNumber, recipe, history,
                 [&session, recipe, groupInUse, done = std::move(done)](CheckResult r) {
                     StationPlan plan = stationPlan(recipe, &r, groupInUse);
                     if (!r.ok())
                         return done(std::move(plan));
                     // The version where the controller gives it; nothing
                     // is reset for it.
                     session.QueryVersion(
                         [plan = std::move(plan), done](session::VersionResult v) mutable {
                             if (v.kind == session::VersionResult::Kind::Known)
                                 plan.version = v.version;
                             done(std::move(plan));
                         });
                 });
}

QJsonObject stationPlanJson(const StationPlan& s) {
    QJsonArray differences;
    for (const verify::Difference& d : s.differences) {
        QString key = QString::fromLatin1(params::stableKey(d.field));
        if (d.repeat)
            key += QStringLiteral("Repeat");
        differences.append(
            QJsonObject{{QStringLiteral("key"), key},
                        {QStringLiteral("label"), params::fieldLabel(d.field, d.repeat)},
                        {QStringLiteral("controller"), valueJson(d.other)},
                        {QStringLiteral("recipe"), valueJson(d.screen)}});
    }
    QJsonArray blocks;
    for (const QByteArray& b : s.blocks)
        blocks.append(QString::fromLatin1(b));
    QJsonObject o{{QStringLiteral("station"), s.station},
                  {QStringLiteral("device"), s.device},
                  {QStringLiteral("identity"), s.identity},
                  {QStringLiteral("version"), s.version},
                  {QStringLiteral("state"), QLatin1String(outcomeKey(s.state))},
                  {QStringLiteral("recipe"), s.recipePath},
                  {QStringLiteral("recipeSha256"), s.recipeSha256},
                  {QStringLiteral("setSha256"), s.setSha256},
                  {QStringLiteral("differences"), differences},
                  {QStringLiteral("blocks"), blocks}};
    if (s.failure) {
        QJsonObject e{
            {QStringLiteral("kind"), QLatin1String(session::failureKindName(s.failure->kind))}};
        if (s.failure->kind == session::FailureKind::ControllerError)
            e.insert(QStringLiteral("code"), s.failure->errorCode());
        if (!s.failure->command.isEmpty())
            e.insert(QStringLiteral("command"), QString::fromLatin1(s.failure->command));
        o.insert(QStringLiteral("failure"), e);
    }
    if (!s.refusal.isEmpty())
        o.insert(QStringLiteral("refusal"), QJsonArray::fromStringList(s.refusal));
    return o;
}

QJsonObject planJson(const Plan& plan) {
    QJsonArray stations;
    for (const StationPlan& s : plan.stations)
        stations.append(stationPlanJson(s));
    return {{QStringLiteral("format"), QStringLiteral("kqctl-plan")},
            {QStringLiteral("version"), kPlanVersion},
            {QStringLiteral("line"), plan.linePath},
            {QStringLiteral("lineSha256"), plan.lineSha256},
            // With its offset from UTC, so that another machine reads the same moment.
            {QStringLiteral("made"),
             plan.made.toOffsetFromUtc(plan.made.offsetFromUtc()).toString(Qt::ISODateWithMs)},
            {QStringLiteral("group"), plan.groupInUse},
            {QStringLiteral("stations"), stations}};
}

} // namespace zz::line
