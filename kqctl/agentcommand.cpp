// kqctl agent: a line's stations held and watched without end, their state
// and events published to the plant's MQTT broker, until SIGINT or SIGTERM;
// kqctl agent pause and resume: a station of the running agent handed over
// for maintenance and taken back, through the agent's local socket.

#include "kqctl/kqctl.h"

#include "agent/agent.h"
#include "agent/commanddesk.h"
#include "agent/metricsserver.h"
#include "agent/mqttclient.h"
#include "common/settingsstore.h"
#include "devices/agentlock.h"
#include "devices/devices.h"
#include "line/linefile.h"
#include "line/stationwork.h"
#include "session/fleet.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

#include <memory>

namespace zz::kqctl {

namespace {

// The password: the first line of `path`, without its line break.
std::optional<QString> readPassword(const QString& path, QString* error) {
    // A file that cannot be opened gives no password, and the open error goes to `error` for the
    // caller's message.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    // At most 4096 bytes are read, up to the first line break, so an empty file gives an empty
    // password rather than a failure.
    QByteArray line = file.readLine(4096);
    // Breaks are stripped repeatedly, so a CRLF ending such as "secret\r\n" becomes "secret".
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

// How long kqctl waits for the agent's answer: a pause waits for the
// station's exchange under way.
constexpr int kAnswerWaitMs = 30'000;

// agent pause, agent resume: asked of the agent of the line on its local socket.
int askAgent(const Options& o) {
    // askAgent is only reached from runAgent when the first positional is pause or resume, so the
    // list is not empty here: positional[0] is the verb and positional[1] must be the line file.
    const AgentOptions& a = o.part<AgentOptions>();
    const QString what = o.positional.first();
    if (o.positional.size() != 2)
        return usageError(QCoreApplication::translate(
                              "KqctlAgent", "agent %1 にはラインファイルを一つ指定してください。")
                              .arg(what));
    if (a.station.isEmpty())
        return usageError(QCoreApplication::translate(
                              "KqctlAgent", "agent %1 には --station でステーションを指定して"
                                            "ください。")
                              .arg(what));
    // This flag only makes sense when starting an agent, so a pause or resume that carries it is
    // refused before anything is read.
    if (a.acceptCommands)
        return usageError(QCoreApplication::translate(
            "KqctlAgent", "--accept-commands はエージェントを起動するときだけ指定できます。"));
    const QString linePath = o.positional[1];
    QString error;
    // The line file is parsed here so that an unknown station is refused without contacting the
    // agent, and so that the station's device can be named in the success message.
    const auto parsed = line::readLineFile(linePath, &error);
    if (!parsed)
        return dataError(error);
    const line::Station* station = parsed->find(a.station);
    if (!station)
        return dataError(
            QCoreApplication::translate("KqctlLine", "ライン %1 にステーション「%2」はありません。")
                .arg(linePath, a.station));
    // completeBaseName drops only the last suffix, so "lines/press.kq.json" is reported as line
    // "press.kq".
    const QString lineName = QFileInfo(linePath).completeBaseName();
    QLocalSocket socket;
    // The socket path is derived from the line file path, so the same file must be given as when
    // the agent was started.
    socket.connectToServer(agent::CommandDesk::socketPath(linePath));
    // Connecting may take at most three seconds; a missing socket or one this user cannot open
    // ends here with the socket's own error text.
    if (!socket.waitForConnected(3000))
        return failed(QCoreApplication::translate(
                          "KqctlAgent", "ライン %1 のエージェントに接続できません（動いていないか、"
                                        "このユーザーには使えません）。原因：%2")
                          .arg(lineName, socket.errorString()));
    // An unset or empty USER sends the operator as JSON null.
    QString user = qEnvironmentVariable("USER");
    // The request is one compact JSON object ended by a newline; its id carries this process's
    // pid, for example kqctl-4121.
    const QJsonObject request{
        {QStringLiteral("id"), QStringLiteral("kqctl-%1").arg(QCoreApplication::applicationPid())},
        {QStringLiteral("command"), what},
        {QStringLiteral("station"), a.station},
        {QStringLiteral("operator"), user.isEmpty() ? QJsonValue() : QJsonValue(user)}};
    socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    QByteArray reply;
    QElapsedTimer waited;
    waited.start();
    // Reading continues until a newline arrives or 30 seconds pass in total; each wait gets only
    // the time left, so after 12,000 ms the next wait is at most 18,000 ms.
    while (!reply.contains('\n') && waited.elapsed() < kAnswerWaitMs) {
        // A wait that times out while still connected loops again to recheck the clock; only a
        // dropped connection leaves early.
        if (!socket.waitForReadyRead(int(kAnswerWaitMs - waited.elapsed())) &&
            socket.state() != QLocalSocket::ConnectedState)
            break;
        reply += socket.readAll();
    }
    // Bytes that were already buffered when the loop ended are still collected.
    reply += socket.readAll();
    // Only the first line is parsed; with no newline, indexOf gives -1 and left(-1) keeps the
    // whole buffer, and unparsable text yields an empty object, reported as no answer.
    const QJsonObject answer = QJsonDocument::fromJson(reply.left(reply.indexOf('\n'))).object();
    if (answer.isEmpty())
        return failed(QCoreApplication::translate(
                          "KqctlAgent", "ライン %1 のエージェントから答えがありませんでした。")
                          .arg(lineName));
    // A missing or non-boolean "ok" counts as a refusal; the refusal text then comes from
    // refused.message, empty if the agent sent none.
    const bool ok = answer.value(QStringLiteral("ok")).toBool();
    const QString message =
        ok ? (what == u"pause"
                  ? QCoreApplication::translate(
                        "KqctlAgent", "ステーション「%1」を一時停止しました。ラインエージェントは"
                                      "デバイス %2 を手放しました。")
                        .arg(a.station, station->device)
                  : QCoreApplication::translate(
                        "KqctlAgent",
                        "ステーション「%1」の監視を再開しました。ラインエージェントがデバイス %2 "
                        "を使います。")
                        .arg(a.station, station->device))
           : answer.value(QStringLiteral("refused"))
                 .toObject()
                 .value(QStringLiteral("message"))
                 .toString();
    const int status = ok ? 0 : kFailed;
    // With --json the result is printed as one object even for a refusal, and a failed print turns
    // the exit status into kFailed.
    if (o.json)
        return printJson({{QStringLiteral("command"), QStringLiteral("agent ") + what},
                          {QStringLiteral("status"), status},
                          {QStringLiteral("line"), linePath},
                          {QStringLiteral("station"), a.station},
                          {QStringLiteral("message"), message}})
                   ? status
                   : kFailed;
    if (!ok)
        return failed(message);
    out(message);
    return 0;
}

// The agent's metrics served on --metrics' address and port, said on
// stderr; nothing, with why in `error`, when it cannot listen there.
std::unique_ptr<agent::MetricsServer> startMetrics(const agent::LineAgent& lineAgent,
                                                   const AgentOptions& a, QString* error) {
    // runAgent has already refused an address that does not parse as an IP address.
    const QHostAddress address(a.metricsAddress);
    // The callback holds lineAgent by reference and recomputes the exposition on each request; in
    // runAgent the server is declared after the agent, so it is destroyed first.
    auto server = std::make_unique<agent::MetricsServer>(
        [&lineAgent] { return agent::exposition(lineAgent.metrics()); });
    if (QString why; !server->listen(address, quint16(a.metricsPort), &why)) {
        *error = QCoreApplication::translate(
                     "KqctlAgent", "メトリクスを %1 のポート %2 で公開できません。原因：%3")
                     .arg(a.metricsAddress)
                     .arg(a.metricsPort)
                     .arg(why);
        return nullptr;
    }
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? u'[' + address.toString() + u']'
                             : address.toString();
    err(QCoreApplication::translate("KqctlAgent",
                                    "メトリクスを http://%1:%2/metrics で公開します。")
            .arg(host)
            .arg(server->port()));
    return server;
}

} // namespace

// Every option and file check runs before any lock, socket or broker connection is taken, so a bad
// command line leaves devices and the broker untouched.
int runAgent(const Options& o) {
    const AgentOptions& a = o.part<AgentOptions>();
    // value(0) gives an empty string when no positional was given, so a bare "agent" falls through
    // to the count check.
    const QString first = o.positional.value(0);
    if (first == u"pause" || first == u"resume")
        return askAgent(o);
    if (!a.station.isEmpty())
        return usageError(QCoreApplication::translate(
            "KqctlAgent", "--station は agent pause と agent resume だけに指定できます。"));
    if (o.positional.size() != 1)
        return usageError(QCoreApplication::translate(
            "KqctlAgent", "agent にはラインファイルを一つ指定してください。"));
    const QString linePath = o.positional.first();
    QString error;
    const auto parsed = line::readLineFile(linePath, &error);
    if (!parsed)
        return dataError(error);
    if (parsed->stations.empty())
        return dataError(
            QCoreApplication::translate("KqctlLine", "ライン %1 にステーションがありません。")
                .arg(linePath));
    const auto broker = agent::parseBroker(a.broker, &error);
    if (!broker)
        return usageError(error);
    if (!broker->tls && !a.caFile.isEmpty())
        return usageError(QCoreApplication::translate(
            "KqctlAgent", "--ca-file は mqtts:// のブローカーにだけ指定できます。"));
    // A negative port leaves metrics off, and the address is only checked when metrics are on.
    if (a.metricsPort >= 0 && QHostAddress(a.metricsAddress).isNull())
        return usageError(
            QCoreApplication::translate("KqctlAgent",
                                        "--metrics のアドレスは IP アドレスで指定してください：%1")
                .arg(a.metricsAddress));
    QString password;
    if (!a.passwordFile.isEmpty()) {
        const auto read = readPassword(a.passwordFile, &error);
        if (!read)
            return dataError(QCoreApplication::translate(
                                 "KqctlAgent", "パスワードファイル %1 を読めません。原因：%2")
                                 .arg(a.passwordFile, error));
        password = *read;
    }

    // The stored port-to-device map is shared by the fleet, the device locks and the command desk,
    // so all three resolve devices the same way.
    const QMap<int, QString> stored = storedPortDevices(*makeUserSettingsStore());
    std::vector<session::MemberSpec> members;
    std::vector<line::Recipe> recipes;
    for (const line::Station& s : parsed->stations) {
        members.push_back({s.name, s.device});
        // Each station's recipe is stamped with the station name and pushed in station order, so
        // recipes line up index by index with members.
        line::Recipe recipe = line::loadRecipe(line::recipePath(linePath, s), false, a.groupInUse);
        recipe.station = s.name;
        recipes.push_back(std::move(recipe));
    }
    session::Fleet fleet(stored);
    // setMembers answers with a message when it rejects the member list, which ends the command as
    // a data error.
    if (const auto shared = fleet.setMembers(members))
        return dataError(*shared);
    for (int i = 0; i < fleet.size(); ++i)
        fleet.session(i).setTimeoutMs(a.timeoutMs);

    agent::AgentSettings settings;
    settings.line = QFileInfo(linePath).completeBaseName();
    settings.topicRoot = a.topicRoot;
    settings.pollMs = a.pollMs;
    settings.checkEveryMs = a.checkEveryMs;
    settings.queueBound = a.queueBound;
    agent::MqttSettings mqtt;
    mqtt.broker = *broker;
    // Without --client-id the id is built from the line name, for example kq-agent-press.
    mqtt.clientId = a.clientId.isEmpty() ? QStringLiteral("kq-agent-") + settings.line : a.clientId;
    mqtt.user = a.user;
    mqtt.password = a.passwordFile.isEmpty() ? QString() : password;
    mqtt.caFile = a.caFile;
    // The last will, published by the broker if the connection drops without a clean close, is a
    // connection-lost status for this line and client on the line's status topic.
    mqtt.will = {agent::topicsOf(settings).status(),
                 agent::statusMessage(settings.line, mqtt.clientId, false,
                                      QStringLiteral("connection-lost")),
                 1, true};
    agent::MqttClient client(mqtt);
    QObject::connect(&client, &agent::MqttClient::connected, [&] {
        err(QCoreApplication::translate("KqctlAgent", "ブローカー %1 に接続しました。")
                .arg(mqtt.broker.text()));
    });
    // A broker that stays away is told once, not at every try.
    QString lastWhy;
    // Clearing on connect means a failure that repeats after a successful connection is reported
    // again.
    QObject::connect(&client, &agent::MqttClient::connected, [&] { lastWhy.clear(); });
    QObject::connect(&client, &agent::MqttClient::disconnected, [&](const QString& why) {
        if (why == lastWhy)
            return;
        lastWhy = why;
        err(QCoreApplication::translate(
                "KqctlAgent",
                "ブローカー %1 に接続できません。監視を続け、再接続を試みます。原因：%2")
                .arg(mqtt.broker.text(), why));
    });
    // Every station's device held by this agent, or none: another agent's
    // is named and nothing starts.
    std::vector<std::unique_ptr<devices::AgentLock>> locks;
    // Locks are taken in station order; the first device that cannot be locked ends the command
    // with kCannotOpen before the agent, desk, metrics or broker start.
    for (const session::MemberSpec& m : members) {
        auto lock = std::make_unique<devices::AgentLock>(devices::deviceIdentity(m.device, stored),
                                                         settings.line);
        if (!lock->take(&error)) {
            err(QStringLiteral("kqctl: ") + error);
            return kCannotOpen;
        }
        locks.push_back(std::move(lock));
    }

    err(QCoreApplication::translate(
            "KqctlAgent", "ライン %1 の監視を始めます（ステーション%n台）。", nullptr, fleet.size())
            .arg(settings.line));
    agent::LineAgent lineAgent(fleet, std::move(recipes), &historyRecorder(), client, settings);
    // The locks move into the agent, so they stay held for as long as the agent exists.
    lineAgent.holdLocks(std::move(locks));
    agent::CommandDesk desk(lineAgent, client, agent::LineStations{linePath, members, stored},
                            settings);
    // A local socket that cannot be opened ends the command before the broker is contacted.
    if (!desk.listenLocally(&error))
        return failed(error);
    // Commands arriving over MQTT are taken only with --accept-commands; the local socket is
    // always open.
    if (a.acceptCommands)
        desk.acceptFromBroker();
    std::unique_ptr<agent::MetricsServer> metrics;
    if (a.metricsPort >= 0) {
        metrics = startMetrics(lineAgent, a, &error);
        if (!metrics)
            return failed(error);
    }
    // The broker connection starts only after every local step has succeeded.
    if (!client.start(&error))
        return failed(error);

    QEventLoop loop;
    // A stop signal asks the agent to stop, and the loop quits only from the agent's stop
    // callback, so the closing message follows a finished stop.
    catchStopSignals(&loop, [&](int) { lineAgent.stop([&] { loop.quit(); }); });
    // The agent starts only after the signal handler is installed, just before the loop runs.
    lineAgent.start();
    loop.exec();
    err(QCoreApplication::translate("KqctlAgent", "ライン %1 の監視を終了しました。")
            .arg(settings.line));
    return 0;
}

} // namespace zz::kqctl
