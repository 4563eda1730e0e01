/*
 * Builds each station's changeover plan and converts plans to and from the plan file's JSON.
 * planStation() checks a station and turns the check into a StationPlan through stationPlan().
 * That step adds the blocks to send and hashes of the recipe file and of the controller's read
 * set, and a good read then also gets the controller's version. planJson() writes a plan, and
 * planOfBytes() and readPlan() read one back through PlanReader. PlanReader validates every key
 * and keeps the first bad one as a path such as "stations[2].setSha256" for the error message.
 */
#include "line/plan.h"

#include "common/systemerror.h"
#include "history/history.h"
#include "params/fields.h"
#include "transfer/blocks.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace zz::line {

namespace {

// The block that carries the value a difference names.
const char* blockOf(const verify::Difference& d) {
    // Looks for the controller row with the same field and the same repeat flag. It gives nullptr
    // when none matches, and blocksToSend() then counts the difference toward no block.
    for (const verify::ControllerRow& row : verify::controllerTable()) {
        if (row.field == d.field && verify::repeats(row) == d.repeat)
            return row.block;
    }
    return nullptr;
}

// A value as scripts take it: a number as a number, anything else as text.
QJsonValue valueJson(const QString& text) {
    // The integer test runs first so that "300" stays the exact integer 300. "1.5" becomes a
    // double, and "abc", which both conversions refuse, stays text.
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
    // With no differences the function returns here, so "1F" is never sent on its own.
    if (differences.empty())
        return blocks;
    // Walking the write order keeps the result in that order, whatever order the differences come
    // in. A block is kept when any difference's carrying block equals it.
    for (const QByteArray& block : transfer::writeOrder(groupInUse)) {
        const bool differs = std::ranges::any_of(differences, [&](const verify::Difference& d) {
            const char* carried = blockOf(d);
            return carried && block == carried;
        });
        // "1F" is added whenever at least one difference exists, even when none of them maps to a
        // block in the walk.
        if (differs || block == "1F")
            blocks << block;
    }
    return blocks;
}

QString setHash(const QList<QByteArray>& replies) {
    const QList<QByteArray> order = transfer::readOrder();
    // A read of another length than the read order gives an empty hash, as does any reply that
    // fails to decode. Empty is what a StationPlan keeps for "not read".
    if (replies.size() != order.size())
        return {};
    // A map keyed by block number sorts the blocks, so the hashed text follows their numbers
    // whatever order the read used.
    QMap<QByteArray, QByteArray> data;
    for (qsizetype i = 0; i < order.size(); ++i) {
        if (!transfer::decodeReply(order[i], replies[i]))
            return {};
        // The data after the reply's first five characters is upper-cased, so the hash does not
        // depend on the controller's letter case.
        data.insert(order[i], replies[i].mid(5, transfer::kDataLength).toUpper());
    }
    QByteArray text;
    for (auto it = data.cbegin(); it != data.cend(); ++it) // in the order of their numbers
        text += it.key() + it.value() + '\n';
    // Lower-case hex, 64 characters: the form isHash() accepts when the file is read back.
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

QString fileHash(const QString& path) {
    QFile file(path);
    // A file that cannot be opened, or whose read fails below, gives an empty hash. An empty
    // recipeSha256 therefore means the bytes were not hashed.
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
    // The recipe file is hashed even when it was refused, so the plan records which bytes were
    // refused.
    p.recipeSha256 = fileHash(recipe.path);
    // A refused recipe ends here as Refused, with its reasons, and any check is ignored.
    if (!recipe.refusal.isEmpty()) {
        p.state = Outcome::Refused;
        p.refusal = recipe.refusal;
        return p;
    }
    // With no check the plan keeps the default state Failed and nothing more.
    if (!check)
        return p;
    // State and failure come from any check. Differences, blocks and the set hash come only from a
    // good one, so a failed read leaves them empty.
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
    // A refused recipe completes synchronously, and checkStation() is never called.
    if (!recipe.refusal.isEmpty())
        return done(stationPlan(recipe, nullptr, groupInUse));
    // The callback captures the session by reference, so the session must outlive both the check
    // and the version query. The recipe is captured by value.
    checkStation(session, byNumber, recipe, history,
                 [&session, recipe, groupInUse, done = std::move(done)](CheckResult r) {
                     StationPlan plan = stationPlan(recipe, &r, groupInUse);
                     // A failed read completes without asking the version, so no further command
                     // goes to a station that did not answer well.
                     if (!r.ok())
                         return done(std::move(plan));
                     // The version where the controller gives it; nothing
                     // is reset for it.
                     session.QueryVersion(
                         [plan = std::move(plan), done](session::VersionResult v) mutable {
                             // Any other kind of version answer leaves the version empty, and the
                             // plan is still delivered.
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
        // A repeated field has the same stable key as the plain one, so "Repeat" is appended to
        // keep them apart. The reader hands this key to history::itemOfKey() to recover the field
        // and the flag.
        if (d.repeat)
            key += QStringLiteral("Repeat");
        // "controller" takes the difference's other value and "recipe" its screen value, each as a
        // number where it parses as one. The label is written for people, and the reader rebuilds
        // it instead of reading it.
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
    // A failure becomes an object with its kind's name. The code is added only for a controller
    // error, and the command only when one was recorded. PlanReader::failure() reads the same
    // shape back.
    if (s.failure) {
        QJsonObject e{
            {QStringLiteral("kind"), QLatin1String(session::failureKindName(s.failure->kind))}};
        if (s.failure->kind == session::FailureKind::ControllerError)
            e.insert(QStringLiteral("code"), s.failure->errorCode());
        if (!s.failure->command.isEmpty())
            e.insert(QStringLiteral("command"), QString::fromLatin1(s.failure->command));
        o.insert(QStringLiteral("failure"), e);
    }
    // "refusal" is written only when there are lines, and the reader treats it as optional.
    if (!s.refusal.isEmpty())
        o.insert(QStringLiteral("refusal"), QJsonArray::fromStringList(s.refusal));
    return o;
}

QJsonObject planJson(const Plan& plan) {
    QJsonArray stations;
    for (const StationPlan& s : plan.stations)
        stations.append(stationPlanJson(s));
    // "format" and "version" are the two keys planOfBytes() checks before anything else.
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

// --- The plan file read ----------------------------------------------------------------

namespace {

// The states a plan gives a station.
constexpr Outcome kPlanStates[] = {Outcome::Matches,  Outcome::Differs, Outcome::Refused,
                                   Outcome::NoAnswer, Outcome::Alarm,   Outcome::Stopped,
                                   Outcome::Failed};

// A value of the plan file as its differences keep it: a number, or a text.
std::optional<QString> valueText(const QJsonValue& v) {
    // A JSON string is taken as it stands. Anything that is neither a string nor a number, such as
    // null, an object or a missing key, is refused.
    if (v.isString())
        return v.toString();
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // toInteger() gives the minimum sentinel when the double is not a whole number in range, so
    // that one value is never taken as an integer. Whole numbers print exactly: 1234567 gives
    // "1234567" rather than the default double format "1.23457e+06".
    const qint64 n = v.toInteger(std::numeric_limits<qint64>::min());
    if (n != std::numeric_limits<qint64>::min() && double(n) == d)
        return QString::number(n);
    return QString::number(d);
}

bool isHash(const QString& text) {
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    // Empty is accepted because a plan leaves a hash empty when nothing was read. Otherwise the
    // text must be exactly 64 lower-case hex digits, so an upper-case hash is refused.
    return text.isEmpty() || hex.match(text).hasMatch();
}

// Reads one plan file's object; the first key that is missing or wrong
// goes to `bad` ("stations[2].setSha256").
class PlanReader {
public:
    std::optional<Plan> read(const QJsonObject& o);
    // The path of the first key found missing or wrong. It is empty until a check fails.
    QString bad;

private:
    std::optional<QString> text(const QJsonObject& o, const char* key, const QString& where);
    std::optional<StationPlan> station(const QJsonObject& o, const QString& where);
    bool differences(const QJsonArray& list, const QString& where, StationPlan& p);
    bool failure(const QJsonObject& o, const QString& where, StationPlan& p);
    // Records where the read stopped and fails, so the failing check itself fills in bad and its
    // callers only pass the failure up.
    template <class T> std::optional<T> wrong(const QString& where) {
        bad = where;
        return std::nullopt;
    }
    bool no(const QString& where) {
        bad = where;
        return false;
    }
};

std::optional<QString> PlanReader::text(const QJsonObject& o, const char* key,
                                        const QString& where) {
    const QJsonValue v = o.value(QLatin1String(key));
    // A missing key reads as undefined, not as a string, so absence and a wrong type both fail as
    // where plus the key, e.g. "stations[0]." + "device" gives "stations[0].device".
    if (!v.isString())
        return wrong<QString>(where + QLatin1String(key));
    return v.toString();
}

std::optional<Plan> PlanReader::read(const QJsonObject& o) {
    Plan plan;
    // Each text() runs only if the one before it succeeded, so bad names the first missing key of
    // line, lineSha256 and made, in that order.
    const auto line = text(o, "line", {});
    const auto lineSha = line ? text(o, "lineSha256", {}) : std::nullopt;
    const auto made = lineSha ? text(o, "made", {}) : std::nullopt;
    if (!made)
        return std::nullopt;
    if (!isHash(*lineSha))
        return wrong<Plan>(QStringLiteral("lineSha256"));
    plan.linePath = *line;
    plan.lineSha256 = *lineSha;
    // The time must be in the ISO form with milliseconds that planJson() writes. Anything else
    // gives an invalid time and fails as "made".
    plan.made = QDateTime::fromString(*made, Qt::ISODateWithMs);
    if (!plan.made.isValid())
        return wrong<Plan>(QStringLiteral("made"));
    if (!o.value(QLatin1String("group")).isBool())
        return wrong<Plan>(QStringLiteral("group"));
    plan.groupInUse = o.value(QLatin1String("group")).toBool();
    const QJsonValue stations = o.value(QLatin1String("stations"));
    // More stations than kMaxStations refuses the whole plan rather than cutting the list.
    if (!stations.isArray() || stations.toArray().size() > qsizetype(kMaxStations))
        return wrong<Plan>(QStringLiteral("stations"));
    const QJsonArray list = stations.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString where = QStringLiteral("stations[%1]").arg(i);
        if (!list[i].isObject())
            return wrong<Plan>(where);
        // The station's keys are reported under "stations[i].", e.g. "stations[3].state".
        auto p = station(list[i].toObject(), where + u'.');
        if (!p)
            return std::nullopt;
        // A station is named once: the plan applies to it by its name.
        if (std::ranges::any_of(plan.stations,
                                [&](const StationPlan& s) { return s.station == p->station; }))
            return wrong<Plan>(where + QStringLiteral(".station"));
        plan.stations.push_back(std::move(*p));
    }
    return plan;
}

std::optional<StationPlan> PlanReader::station(const QJsonObject& o, const QString& where) {
    StationPlan p;
    // The seven text keys must all be strings, though any of them may be empty. Each is copied
    // into its field through the pointer paired with its key.
    for (const auto& [key, into] :
         {std::pair{"station", &p.station}, std::pair{"device", &p.device},
          std::pair{"identity", &p.identity}, std::pair{"version", &p.version},
          std::pair{"recipe", &p.recipePath}, std::pair{"recipeSha256", &p.recipeSha256},
          std::pair{"setSha256", &p.setSha256}}) {
        const auto value = text(o, key, where);
        if (!value)
            return std::nullopt;
        *into = *value;
    }
    // Only the station name must be non-empty in every state, because read() tells stations apart
    // by it.
    if (p.station.isEmpty())
        return wrong<StationPlan>(where + QStringLiteral("station"));
    for (const auto& [key, hash] :
         {std::pair{"recipeSha256", &p.recipeSha256}, std::pair{"setSha256", &p.setSha256}}) {
        if (!isHash(*hash))
            return wrong<StationPlan>(where + QLatin1String(key));
    }
    const auto state = text(o, "state", where);
    if (!state)
        return std::nullopt;
    // Only the outcomes a plan gives are accepted. A key such as "written" or "running" fails as
    // state even though outcomeKey() produces it.
    const auto known = std::ranges::find_if(
        kPlanStates, [&](Outcome s) { return *state == QLatin1String(outcomeKey(s)); });
    if (known == std::end(kPlanStates))
        return wrong<StationPlan>(where + QStringLiteral("state"));
    p.state = *known;
    // What a changeover of a station that differs needs: the hashes it
    // checks, a device and its recipe.
    if (p.state == Outcome::Differs) {
        for (const auto& [key, value] :
             {std::pair{"setSha256", &p.setSha256}, std::pair{"recipeSha256", &p.recipeSha256},
              std::pair{"device", &p.device}, std::pair{"recipe", &p.recipePath}}) {
            if (value->isEmpty())
                return wrong<StationPlan>(where + QLatin1String(key));
        }
    }
    const QJsonValue differences = o.value(QLatin1String("differences"));
    if (!differences.isArray())
        return wrong<StationPlan>(where + QStringLiteral("differences"));
    // A bad entry sets bad inside differences() itself, so this only passes the failure up.
    if (!this->differences(differences.toArray(), where + QStringLiteral("differences"), p))
        return std::nullopt;
    const QJsonValue blocks = o.value(QLatin1String("blocks"));
    if (!blocks.isArray())
        return wrong<StationPlan>(where + QStringLiteral("blocks"));
    // Blocks are checked against the write order with the group included, so "00" and "01" pass
    // whatever the plan's group flag says. A non-string, an unknown block or a repeated block
    // fails at its index, e.g. "blocks[2]".
    const QList<QByteArray> order = transfer::writeOrder(true);
    const QJsonArray blockList = blocks.toArray();
    for (qsizetype i = 0; i < blockList.size(); ++i) {
        const QByteArray block = blockList[i].toString().toLatin1();
        if (!blockList[i].isString() || !order.contains(block) || p.blocks.contains(block))
            return wrong<StationPlan>(where + QStringLiteral("blocks[%1]").arg(i));
        p.blocks << block;
    }
    // failure and refusal are optional, but when present they must have the right shape.
    if (o.contains(QLatin1String("failure"))) {
        if (!o.value(QLatin1String("failure")).isObject())
            return wrong<StationPlan>(where + QStringLiteral("failure"));
        if (!failure(o.value(QLatin1String("failure")).toObject(),
                     where + QStringLiteral("failure."), p))
            return std::nullopt;
    }
    if (o.contains(QLatin1String("refusal"))) {
        const QJsonValue refusal = o.value(QLatin1String("refusal"));
        // toArray() of a non-array gives an empty array, and the isArray() test refuses that case
        // before the lines are used.
        const QJsonArray lines = refusal.toArray();
        if (!refusal.isArray() ||
            !std::ranges::all_of(lines, [](const QJsonValue& v) { return v.isString(); }))
            return wrong<StationPlan>(where + QStringLiteral("refusal"));
        for (const QJsonValue& v : lines)
            p.refusal << v.toString();
    }
    return p;
}

bool PlanReader::differences(const QJsonArray& list, const QString& where, StationPlan& p) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString at = where + QStringLiteral("[%1]").arg(i);
        const QJsonObject d = list[i].toObject();
        // A non-object entry, and an entry without a string key, are both reported as the entry's
        // own path, because no(at) overwrites what text() recorded.
        const auto key = list[i].isObject() ? text(d, "key", at + u'.') : std::nullopt;
        if (!key)
            return no(at);
        // The key must name a known item. Its field and repeat flag rebuild the label, and any
        // label in the file is not read.
        const auto item = history::itemOfKey(*key);
        if (!item)
            return no(at + QStringLiteral(".key"));
        const auto controller = valueText(d.value(QLatin1String("controller")));
        if (!controller)
            return no(at + QStringLiteral(".controller"));
        const auto recipe = valueText(d.value(QLatin1String("recipe")));
        if (!recipe)
            return no(at + QStringLiteral(".recipe"));
        p.differences.push_back({verify::differenceLabel(item->first, item->second), *recipe,
                                 *controller, item->first, item->second});
    }
    return true;
}

bool PlanReader::failure(const QJsonObject& o, const QString& where, StationPlan& p) {
    const auto kind = text(o, "kind", where);
    if (!kind)
        return false;
    session::Failure f;
    bool found = false;
    // Compares the name with each kind numbered from 0 through Stopped. A name matching none of
    // them fails as kind.
    for (int k = 0; k <= int(session::FailureKind::Stopped); ++k) {
        if (*kind == QLatin1String(session::failureKindName(session::FailureKind(k)))) {
            f.kind = session::FailureKind(k);
            found = true;
        }
    }
    if (!found)
        return no(where + QStringLiteral("kind"));
    // Words of plain ASCII, as the controller's codes and commands are.
    static const QRegularExpression code(QStringLiteral("^[0-9A-Za-z]{2}$"));
    // A command is 1 to 32 ASCII letters, digits or "%".
    static const QRegularExpression command(QStringLiteral("^[0-9A-Za-z%]{1,32}$"));
    if (f.kind == session::FailureKind::ControllerError) {
        const auto digits = text(o, "code", where);
        if (!digits)
            return false;
        if (!code.match(*digits).hasMatch())
            return no(where + QStringLiteral("code"));
        // The file keeps only the two code characters, so the failure's reply is rebuilt around
        // them: code "12" gives "0%%12\r\n".
        f.reply = "0%%" + digits->toLatin1() + "\r\n";
    }
    if (o.contains(QLatin1String("command"))) {
        const auto sent = text(o, "command", where);
        if (!sent)
            return false;
        if (!command.match(*sent).hasMatch())
            return no(where + QStringLiteral("command"));
        f.command = sent->toLatin1();
    }
    p.failure = f;
    return true;
}

} // namespace

bool looksLikePlan(QByteArrayView bytes) {
    QByteArrayView rest = bytes;
    // A UTF-8 byte order mark is skipped, then surrounding whitespace, so only the first real
    // character decides. An empty input gives false.
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    rest = rest.trimmed();
    return rest.startsWith('{');
}

std::optional<Plan> planOfBytes(const QByteArray& bytes, const QString& path, QString* error) {
    const auto refuse = [&](const QString& why) -> std::optional<Plan> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Oversized bytes are refused before parsing. readPlan() reads one byte past the limit so that
    // an oversized file reaches this test.
    if (bytes.size() > kMaxPlanBytes)
        return refuse(
            QCoreApplication::translate("LinePlan", "計画ファイル %1 は大きすぎます。").arg(path));
    QJsonParseError parsed;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parsed);
    // parsed.offset counts from zero, so the +1 gives a byte number counted from one.
    if (parsed.error != QJsonParseError::NoError)
        return refuse(QCoreApplication::translate("LinePlan",
                                                  "計画ファイル %1 を JSON として読めません"
                                                  "（%2 バイト目）：%3")
                          .arg(path)
                          .arg(parsed.offset + 1)
                          .arg(parsed.errorString()));
    const QJsonObject o = doc.object();
    // doc.object() of a non-object document is empty, and the isObject() test reports that case as
    // "not a plan".
    if (!doc.isObject() || o.value(QLatin1String("format")).toString() != u"kqctl-plan")
        return refuse(QCoreApplication::translate("LinePlan",
                                                  "%1 は計画ファイルではありません"
                                                  "（\"format\": \"kqctl-plan\" がありません）。")
                          .arg(path));
    const QJsonValue version = o.value(QLatin1String("version"));
    // version must be a JSON number equal to kPlanVersion. toInteger(-1) turns a fraction like 1.5
    // into -1, which never matches. The message shows the value as JSON by wrapping it in an array
    // and cutting the brackets off, so the number 2 shows as 2 and the text "1" shows with its
    // quotes.
    if (!version.isDouble() || version.toInteger(-1) != kPlanVersion)
        return refuse(QCoreApplication::translate("LinePlan",
                                                  "計画ファイル %1 の版（%2）には対応していません。"
                                                  "対応している版は %3 です。")
                          .arg(path, QString::fromUtf8(QJsonDocument(QJsonArray{version})
                                                           .toJson(QJsonDocument::Compact)
                                                           .mid(1)
                                                           .chopped(1)))
                          .arg(kPlanVersion));
    // Only the structure is checked past this point. The hashes, paths and names are kept as the
    // file gives them.
    PlanReader reader;
    auto plan = reader.read(o);
    if (!plan)
        return refuse(QCoreApplication::translate(
                          "LinePlan", "計画ファイル %1 の %2 がないか、正しくありません。")
                          .arg(path, reader.bad));
    return plan;
}

std::optional<Plan> readPlan(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QCoreApplication::translate("LinePlan", "計画ファイル %1 を読めません：%2")
                         .arg(path, fileErrorText(file));
        return std::nullopt;
    }
    // Reading kMaxPlanBytes + 1 bytes lets planOfBytes() tell an oversized file from one exactly
    // at the limit, without reading the rest.
    const QByteArray bytes = file.read(kMaxPlanBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QCoreApplication::translate("LinePlan", "計画ファイル %1 を読めません：%2")
                         .arg(path, fileErrorText(file));
        return std::nullopt;
    }
    return planOfBytes(bytes, path, error);
}

} // namespace zz::line
