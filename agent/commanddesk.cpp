/*
 * Takes line-agent requests from two places, the broker's command topic (answered on the result
 * topic) and a local socket that accepts only pause and resume, and runs each through handle().
 * handle() reads the request whole and refuses it before any station is touched. Pause and resume
 * go straight to the LineAgent. Check and apply make one asynchronous call per station and collect
 * the answers in a shared Gathered record, replying once the last station has answered. Apply runs
 * its line-wide refusals first, so a refused plan sends nothing to any controller. Answer
 * callbacks can run after handle() returns, so they capture the request and the reply by value.
 */
#include "agent/commanddesk.h"

#include "common/policy.h"
#include "devices/agentlock.h"
#include "history/history.h"
#include "line/approvals.h"
#include "line/linechangeover.h"
#include "line/plan.h"
#include "session/wording.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <memory>

namespace zz::agent {

namespace {

// The longest request the local socket reads: pause and resume are short.
constexpr qint64 kMaxLocalRequestBytes = 64 * 1024;

// The answers of a request's stations, in its order, gathered as they come.
struct Gathered {
    // One slot per station of the request, filled by index, so the answer keeps the request's
    // order whatever order the stations finish in.
    std::vector<QJsonObject> stations;
    // Stations still to answer; the reply is sent when this reaches zero.
    int left = 0;
    // Stays true only while every station so far has answered ok.
    bool ok = true;
    QJsonArray array() const {
        QJsonArray a;
        for (const QJsonObject& s : stations)
            a.append(s);
        return a;
    }
};

// One station's answer to a check.
QJsonObject checkJson(const QString& station, const line::CheckResult& r) {
    // The answer carries a failure's name or the differences, never both: a failed check has no
    // differences worth reporting.
    const line::Outcome outcome = line::outcomeOf(r);
    QJsonObject o{{QStringLiteral("station"), station},
                  {QStringLiteral("state"), QLatin1String(line::outcomeKey(outcome))},
                  {QStringLiteral("message"), line::outcomeText(outcome)}};
    if (r.failure)
        o.insert(QStringLiteral("failure"), r.failure->name());
    else
        o.insert(QStringLiteral("differences"), differencesJson(r.differences));
    return o;
}

// One station's answer to a changeover.
QJsonObject changeoverJson(const QString& station, const line::ChangeoverResult& r) {
    using Stage = line::ChangeoverResult::Stage;
    // The message is built from notes joined by line breaks: the done note, the reset note when a
    // reset was done, then the changeover's own notes.
    const line::Outcome outcome = line::outcomeOf(r);
    QStringList said;
    // The done note is added when the changeover succeeded, and also when it failed only at the
    // reset stage.
    if (r.ok() || r.failedAt == Stage::Reset)
        said << line::doneNote(r, r.recipePath);
    if (r.reset)
        said << line::resetNote();
    said << line::changeoverNotes(r);
    QJsonObject o{{QStringLiteral("station"), station},
                  {QStringLiteral("state"), QLatin1String(line::outcomeKey(outcome))},
                  {QStringLiteral("written"), r.written},
                  {QStringLiteral("message"), said.join(u'\n')}};
    if (r.failure)
        o.insert(QStringLiteral("failure"), r.failure->name());
    // "stale" appears only when the changeover stopped at the stale stage, and says whether the
    // recipe or the controller was found stale.
    if (r.failedAt == Stage::Stale)
        o.insert(QStringLiteral("stale"), r.stale == line::ChangeoverResult::Stale::Recipe
                                              ? QStringLiteral("recipe")
                                              : QStringLiteral("controller"));
    // rollbackKey() gives null when there is no rollback to report, and then the key is left out.
    if (const char* rollback = line::rollbackKey(r.rollback))
        o.insert(QStringLiteral("rollback"), QLatin1String(rollback));
    return o;
}

// A station the request sends nothing to, and why.
QJsonObject untouchedJson(const QString& station, line::Outcome state, const QString& message) {
    // Always reports written as false, because nothing was sent to this station.
    return {{QStringLiteral("station"), station},
            {QStringLiteral("state"), QLatin1String(line::outcomeKey(state))},
            {QStringLiteral("written"), false},
            {QStringLiteral("message"), message}};
}

} // namespace

// topics_ is built from the member settings_, not from the moved-from parameter; this is correct
// only because settings_ is declared before topics_.
CommandDesk::CommandDesk(LineAgent& agent, MqttClient& broker, LineStations line,
                         AgentSettings settings, QObject* parent)
    : QObject(parent)
    , agent_(agent)
    , broker_(broker)
    , line_(std::move(line))
    , settings_(std::move(settings))
    , topics_(topicsOf(settings_)) {}

// server_ is a child of this object; closing it first stops new connections while the object is
// torn down.
CommandDesk::~CommandDesk() {
    if (server_)
        server_->close();
}

// Gives every spelling of one line file the same socket: the canonical path resolves links and
// relative parts, and when the file does not exist (canonical path empty) the absolute path is
// used instead. The first 20 hex characters of its SHA-256 name the socket.
QString CommandDesk::socketPath(const QString& linePath) {
    const QFileInfo info(linePath);
    const QString canonical =
        info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    const QByteArray hash =
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex().left(20);
    return QDir(devices::agentLockFolder())
        .filePath(QStringLiteral("zozavado-agent-") + QString::fromLatin1(hash) +
                  QStringLiteral(".sock"));
}

void CommandDesk::acceptFromBroker() {
    // The handler is connected before subscribing, so no command that arrives after the
    // subscription is missed.
    connect(&broker_, &MqttClient::message, this,
            [this](const QString& topic, const QByteArray& payload) {
                // Every broker message reaches this handler, so anything not on the command topic
                // is ignored.
                if (topic != topics_.command())
                    return;
                handle(payload, false, [this](const QByteArray& answer) {
                    broker_.publish(topics_.result(), answer, 1, false);
                });
            });
    broker_.subscribe(topics_.command(), 1);
}

bool CommandDesk::listenLocally(QString* error) {
    const QString path = socketPath(line_.path);
    // Only the user and the group of the agent may connect.
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption | QLocalServer::GroupAccessOption);
    // A socket left by an agent of this line that is gone: this agent holds
    // the line's devices, so no other agent of the line runs.
    QLocalServer::removeServer(path);
    if (!server_->listen(path)) {
        *error =
            QCoreApplication::translate("AgentCommand", "ローカルのソケット %1 を作れません：%2")
                .arg(path, server_->errorString());
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        // Drains every pending connection; one newConnection signal can stand for several.
        while (QLocalSocket* raw = server_->nextPendingConnection()) {
            // The socket deletes itself on disconnect, possibly before an asynchronous answer is
            // ready; the QPointer turns null then, so the answer is dropped instead of written to
            // a deleted socket.
            QPointer<QLocalSocket> socket(raw);
            connect(raw, &QLocalSocket::disconnected, raw, &QObject::deleteLater);
            connect(raw, &QLocalSocket::readyRead, this, [this, socket] {
                // One request per connection: once a line has been taken, any further bytes are
                // ignored.
                if (!socket || socket->property("asked").toBool())
                    return;
                if (!socket->canReadLine()) {
                    // A client that sends more than 64 KiB without a line break is cut off rather
                    // than buffered without end.
                    if (socket->bytesAvailable() > kMaxLocalRequestBytes)
                        socket->abort();
                    return;
                }
                socket->setProperty("asked", true);
                const QByteArray request = socket->readLine(kMaxLocalRequestBytes);
                handle(request, true, [socket](const QByteArray& answer) {
                    if (!socket)
                        return;
                    // The answer is one line; disconnecting then triggers deleteLater through the
                    // disconnected connection.
                    socket->write(answer + '\n');
                    socket->disconnectFromServer();
                });
            });
        }
    });
    return true;
}

std::optional<QString> CommandDesk::openChangeover() const {
    // Without a history recorder there is nothing to consult, and the changeover is not held back.
    history::Recorder* history = agent_.history();
    if (!history)
        return std::nullopt;
    const QString nothingSent =
        QCoreApplication::translate("AgentCommand", "どのステーションにも送信していません。");
    QString error;
    // Failing to read the history refuses the changeover rather than risking one over an undecided
    // one.
    const auto open = line::openChangeoversOf(history->store(), line_.path, false, &error);
    if (!open)
        return QCoreApplication::translate("AgentCommand", "履歴を読めません。原因：%1")
                   .arg(error) +
               u'\n' + nothingSent;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Only the first open changeover decides the message. An overdue one is reported before its
    // state is looked at; a pending one names its deadline in local time; any other state is taken
    // as another program running it.
    for (const history::PendingChangeover& c : *open) {
        if (c.overdue(now))
            return QCoreApplication::translate(
                       "AgentCommand",
                       "切り替え %1 が書き込み前のデータに戻されないまま残っています。"
                       "kqctl line check %2 などで戻してから要求してください。")
                       .arg(c.id, line_.path) +
                   u'\n' + nothingSent;
        if (c.state == history::ChangeoverState::Pending)
            return QCoreApplication::translate("AgentCommand",
                                               "確定待ちの切り替え %1 があります（期限 %2）。"
                                               "kqctl line confirm で確定されるか、期限を過ぎて"
                                               "書き込み前のデータに戻るまで書き込みません。")
                       .arg(c.id, c.deadline.toLocalTime().toString(
                                      QStringLiteral("yyyy-MM-dd HH:mm:ss"))) +
                   u'\n' + nothingSent;
        return QCoreApplication::translate("AgentCommand",
                                           "他のプログラムが切り替え %1 を実行しています。")
                   .arg(c.id) +
               u'\n' + nothingSent;
    }
    return std::nullopt;
}

void CommandDesk::refuse(const ReadRequest& asked, const char* kind, const QString& message,
                         const std::function<void(QByteArray)>& reply) {
    // The kind is a Latin-1 tag that the answer carries beside the translated message.
    reply(answer(settings_.line, asked, false, Refusal{QString::fromLatin1(kind), message}));
}

void CommandDesk::handle(const QByteArray& bytes, bool local,
                         std::function<void(QByteArray)> reply) {
    // A request that cannot be read or fails its checks is answered with its refusal and nothing
    // else happens.
    const ReadRequest asked = readRequest(bytes, line_);
    if (asked.refusal)
        return reply(answer(settings_.line, asked, false, asked.refusal));
    const Request& q = *asked.request;
    // The local socket is limited to pause and resume, so a check or apply through it is refused.
    if (local && q.command != CommandKind::Pause && q.command != CommandKind::Resume)
        return refuse(
            asked, "not-here",
            QCoreApplication::translate(
                "AgentCommand", "ローカルのソケットで受け付けるのは pause と resume だけです。"),
            reply);
    switch (q.command) {
    case CommandKind::Pause:
    case CommandKind::Resume: {
        // The member index is looked up once and kept in the callback, which reports the station's
        // device and its paused state as they are after the call.
        const int member = agent_.memberNamed(q.station);
        const bool pausing = q.command == CommandKind::Pause;
        // Captures asked and reply by value, since pause and resume may answer after handle() has
        // returned.
        auto done = [this, asked, member, reply](std::optional<QString> failure) {
            if (failure)
                return refuse(asked, "held", *failure, reply);
            reply(answer(settings_.line, asked, true, std::nullopt,
                         QJsonArray{QJsonObject{
                             {QStringLiteral("station"), asked.request->station},
                             {QStringLiteral("device"), line_.stations[size_t(member)].device},
                             {QStringLiteral("paused"), agent_.isPaused(member)}}}));
        };
        if (pausing)
            agent_.pause(member, q.who, done);
        else
            agent_.resume(member, q.who, done);
        return;
    }
    case CommandKind::Check:
        return check(asked, std::move(reply));
    case CommandKind::Apply:
        return apply(asked, std::move(reply));
    }
}

// An empty station name means every station of the line; a named one means just that station.
void CommandDesk::check(const ReadRequest& asked, std::function<void(QByteArray)> reply) {
    const Request& q = *asked.request;
    std::vector<int> members;
    for (int m = 0; m < int(line_.stations.size()); ++m)
        if (q.station.isEmpty() || line_.stations[size_t(m)].name == q.station)
            members.push_back(m);
    // A named station that is paused refuses the whole request. When every station is asked, a
    // paused one is reported as not checked and makes the answer not ok.
    if (!q.station.isEmpty() && agent_.isPaused(members.front()))
        return refuse(
            asked, "paused",
            QCoreApplication::translate("AgentCommand", "ステーション「%1」は一時停止中です。")
                .arg(q.station),
            reply);
    // Shared so that every per-station callback keeps it alive until the last answer is in.
    auto gathered = std::make_shared<Gathered>();
    gathered->stations.resize(members.size());
    gathered->left = int(members.size());
    // Stores one station's answer at its slot and sends the reply when it was the last. For
    // example, with three stations answering in the order 2, 0, 1, the reply goes out after
    // station 1's answer and lists 0, 1, 2.
    auto one = [this, gathered, asked, reply](size_t at, QJsonObject o, bool ok) {
        gathered->stations[at] = std::move(o);
        gathered->ok = gathered->ok && ok;
        if (--gathered->left == 0)
            reply(answer(settings_.line, asked, gathered->ok, std::nullopt, gathered->array()));
    };
    for (size_t at = 0; at < members.size(); ++at) {
        const int m = members[at];
        const QString& name = line_.stations[size_t(m)].name;
        if (agent_.isPaused(m)) {
            one(at,
                QJsonObject{{QStringLiteral("station"), name},
                            {QStringLiteral("state"),
                             QLatin1String(line::outcomeKey(line::Outcome::NotChecked))},
                            {QStringLiteral("paused"), true},
                            {QStringLiteral("message"),
                             QCoreApplication::translate("AgentCommand",
                                                         "一時停止中のため照合していません。")}},
                false);
            continue;
        }
        const line::Recipe& recipe = agent_.recipeOf(m);
        // A recipe refused when it was loaded is reported without asking the controller.
        if (!recipe.refusal.isEmpty()) {
            one(at,
                QJsonObject{{QStringLiteral("station"), name},
                            {QStringLiteral("state"),
                             QLatin1String(line::outcomeKey(line::Outcome::Refused))},
                            {QStringLiteral("message"), recipe.refusal.join(u'\n')}},
                false);
            continue;
        }
        agent_.checkNow(m, [one, at, name](line::CheckResult r) {
            // A check counts as ok only when it succeeded and found no differences.
            const bool ok = r.ok() && r.differences.empty();
            one(at, checkJson(name, r), ok);
        });
    }
}

void CommandDesk::apply(const ReadRequest& asked, std::function<void(QByteArray)> reply) {
    const Request& q = *asked.request;
    // The checks up to the approvals run before any station is touched, and the first one that
    // fails decides the refusal.
    const line::Plan& plan = *q.plan;
    // Every station the plan changes must be watched, not handed over.
    for (const line::StationPlan& s : plan.stations)
        if (s.state == line::Outcome::Differs && agent_.isPaused(agent_.memberNamed(s.station)))
            return refuse(asked, "paused",
                          QCoreApplication::translate(
                              "AgentCommand",
                              "ステーション「%1」は一時停止中です。計画のどのステーションにも"
                              "送信していません。")
                              .arg(s.station),
                          reply);
    // A site that asks a reason for every changeover asks it of the plant too.
    if (q.who.reason.trimmed().isEmpty() && policy::reasonRequired())
        return refuse(asked, "missing-reason",
                      QCoreApplication::translate(
                          "AgentCommand", "理由が必須に設定されています。要求に \"reason\" が"
                                          "ありません。どのステーションにも送信していません。"),
                      reply);
    // A changeover of the line kept in the history and not decided (on trial,
    // or left by a program that is gone) would be rolled back over this one.
    if (const auto open = openChangeover())
        return refuse(asked, "changeover-open", *open, reply);
    // With approvals beside the line file, only the recipes approved go.
    QString error;
    // Set when the line has no approvals file; then every recipe may go. An approvals file that
    // exists but cannot be read refuses the plan.
    bool noApprovals = false;
    const auto approvals = line::readApprovals(line_.path, &error, &noApprovals);
    if (!approvals && !noApprovals)
        return refuse(asked, "approvals",
                      error + QCoreApplication::translate(
                                  "AgentCommand", "\nどのステーションにも送信していません。"),
                      reply);
    // Read once per request and applied to every station's approval check.
    const bool separate = policy::approverSeparate();
    auto gathered = std::make_shared<Gathered>();
    gathered->stations.resize(plan.stations.size());
    gathered->left = int(plan.stations.size());
    auto one = [this, gathered, asked, reply](size_t at, QJsonObject o, bool ok) {
        gathered->stations[at] = std::move(o);
        gathered->ok = gathered->ok && ok;
        if (--gathered->left == 0)
            reply(answer(settings_.line, asked, gathered->ok, std::nullopt, gathered->array()));
    };
    for (size_t at = 0; at < plan.stations.size(); ++at) {
        const line::StationPlan& s = plan.stations[at];
        // Stations the plan does not change get nothing. A planned match counts as ok; any other
        // planned state is reported as not written and makes the answer not ok.
        if (s.state != line::Outcome::Differs) {
            const bool matched = s.state == line::Outcome::Matches;
            one(at,
                untouchedJson(
                    s.station, matched ? line::Outcome::Matches : line::Outcome::NotWritten,
                    matched ? QCoreApplication::translate(
                                  "AgentCommand",
                                  "計画でレシピと一致していたため、何も送信していません。")
                            : QCoreApplication::translate(
                                  "AgentCommand", "計画で「%1」だったため、何も送信していません。")
                                  .arg(line::outcomeText(s.state))),
                matched);
            continue;
        }
        // The recipe is loaded again from disk rather than taken from the plan, so the checks
        // below see its current content.
        line::Recipe recipe = line::loadRecipe(s.recipePath, true, plan.groupInUse);
        recipe.station = s.station;
        // A direction reversal needs "yes": true in the request. It is checked only when loading
        // found nothing to refuse, so an earlier refusal keeps its own wording.
        if (recipe.refusal.isEmpty() && recipe.reversesDirection && !q.yes)
            recipe.refusal = QStringList{
                QCoreApplication::translate("AgentCommand",
                                            "レシピは回転方向を逆転します。要求に \"yes\": true "
                                            "がなければ書き込みません。"),
                QCoreApplication::translate("AgentCommand", "  レシピ：%1").arg(recipe.path)};
        // Approvals are checked only when they exist and nothing has refused the recipe yet.
        if (approvals && recipe.refusal.isEmpty())
            recipe.refusal = line::approvalRefusal(*approvals, s.station, recipe.path,
                                                   q.who.operatorName, separate);
        // A recipe edited after the plan is refused as such, whatever it now holds.
        const bool recipeChanged = line::fileHash(recipe.path) != s.recipeSha256;
        // A refusal is answered here only when the recipe's hash still matches the plan. A changed
        // recipe goes on to changeOver with the planned hashes, whatever its refusal.
        if (!recipeChanged && !recipe.refusal.isEmpty()) {
            one(at,
                untouchedJson(s.station, line::Outcome::NotWritten,
                              (recipe.refusal + QStringList{line::refusedNote()}).join(u'\n')),
                false);
            continue;
        }
        // The plan's set and recipe hashes travel with the changeover so that it can compare them
        // with what it finds.
        agent_.changeOver(agent_.memberNamed(s.station), std::move(recipe),
                          line::Planned{s.setSha256, s.recipeSha256}, q.reset, q.who,
                          [one, at, name = s.station](line::ChangeoverResult r) {
                              const bool ok = r.ok();
                              one(at, changeoverJson(name, r), ok);
                          });
    }
}

} // namespace zz::agent
