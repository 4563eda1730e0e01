// The line agent against Debian's mosquitto, started here on a free port of
// the loopback with users and an ACL: emulated controllers on
// pseudo-terminals, kqctl agent as its own process, what reaches the broker
// read with mosquitto_sub.

#include "support/kqctlrun.h"
#include "support/netservers.h"
#include "support/ptycontroller.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

using namespace zz;

namespace {

const QString kHost = QStringLiteral("127.0.0.1");

struct User {
    QString name;
    QString password;
};
const User kAgent{QStringLiteral("agent"), QStringLiteral("agent-pw")};
const User kWatcher{QStringLiteral("watcher"), QStringLiteral("watcher-pw")};
const User kViewer{QStringLiteral("viewer"), QStringLiteral("viewer-pw")};
const User kOperator{QStringLiteral("operator"), QStringLiteral("operator-pw")};

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// mosquitto on a port of its own, its configuration in `dir`: no anonymous
// clients; the agent may read and write under kq/, the watcher and the
// viewer only read there (the watcher also writes its probes).
class Broker {
public:
    explicit Broker(const QString& dir)
        : dir_(dir) {}
    ~Broker() { kill(); }

    bool setUp() {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return false;
        port_ = probe.serverPort();
        probe.close();
        const QString passwords = dir_ + QStringLiteral("/passwords");
        for (const User& u : {kAgent, kWatcher, kViewer, kOperator}) {
            QStringList args{QStringLiteral("-b")};
            if (!QFile::exists(passwords))
                args << QStringLiteral("-c");
            args << passwords << u.name << u.password;
            if (QProcess::execute(QStringLiteral("mosquitto_passwd"), args) != 0)
                return false;
        }
        const QByteArray acl = "user agent\ntopic readwrite kq/#\n\n"
                               "user watcher\ntopic read kq/#\ntopic readwrite probe/#\n\n"
                               "user viewer\ntopic read kq/#\n\n"
                               "user operator\ntopic read kq/#\ntopic write kq/+/command\n";
        const passwd* me = ::getpwuid(::getuid());
        const QByteArray conf = "listener " + QByteArray::number(port_) +
                                " 127.0.0.1\nallow_anonymous false\npassword_file " +
                                passwords.toUtf8() + "\nacl_file " + dir_.toUtf8() +
                                "/acl\npersistence false\nuser " + QByteArray(me->pw_name) + "\n";
        return writeFile(dir_ + QStringLiteral("/acl"), acl) &&
               writeFile(dir_ + QStringLiteral("/mosquitto.conf"), conf);
    }

    // Started, and taking connections.
    bool start() {
        proc_ = std::make_unique<QProcess>();
        proc_->setProcessChannelMode(QProcess::MergedChannels);
        proc_->start(QStringLiteral("mosquitto"),
                     {QStringLiteral("-c"), dir_ + QStringLiteral("/mosquitto.conf")});
        if (!proc_->waitForStarted())
            return false;
        return QTest::qWaitFor(
            [&] {
                QTcpSocket s;
                s.connectToHost(kHost, quint16(port_));
                return s.waitForConnected(100);
            },
            5000);
    }

    // Gone at once, as a crash takes it.
    void kill() {
        if (proc_ && proc_->state() != QProcess::NotRunning) {
            proc_->kill();
            proc_->waitForFinished();
        }
    }

    int port() const { return port_; }
    QString url() const { return QStringLiteral("mqtt://%1:%2").arg(kHost).arg(port_); }

private:
    QString dir_;
    int port_ = 0;
    std::unique_ptr<QProcess> proc_;
};

struct Message {
    QString topic;
    bool retained = false;
    QByteArray payload;
    QJsonObject json;
};

// mosquitto_sub on `filters`, each message kept as it came.
class Subscriber {
public:
    ~Subscriber() {
        p_.kill();
        p_.waitForFinished();
    }

    void start(const Broker& broker, const User& user, const QStringList& filters,
               const QStringList& extra = {}) {
        QStringList args{QStringLiteral("-h"), kHost,
                         QStringLiteral("-p"), QString::number(broker.port()),
                         QStringLiteral("-u"), user.name,
                         QStringLiteral("-P"), user.password,
                         QStringLiteral("-q"), QStringLiteral("1"),
                         QStringLiteral("-F"), QStringLiteral("%r %t %p")};
        for (const QString& f : filters)
            args << QStringLiteral("-t") << f;
        p_.start(QStringLiteral("mosquitto_sub"), args + extra);
        p_.waitForStarted();
    }

    // Subscribed: a probe of the watcher's came back.
    bool ready(const Broker& broker) {
        for (int i = 0; i < 25; ++i) {
            const QString topic = QStringLiteral("probe/%1").arg(i);
            QProcess::execute(QStringLiteral("mosquitto_pub"),
                              {QStringLiteral("-h"), kHost, QStringLiteral("-p"),
                               QString::number(broker.port()), QStringLiteral("-u"), kWatcher.name,
                               QStringLiteral("-P"), kWatcher.password, QStringLiteral("-t"), topic,
                               QStringLiteral("-m"), QStringLiteral("x")});
            if (QTest::qWaitFor(
                    [&] { return index([&](const Message& m) { return m.topic == topic; }) >= 0; },
                    200))
                return true;
        }
        return false;
    }

    const std::vector<Message>& messages() {
        take();
        return messages_;
    }

    // The first message from `from` on that `pred` holds for, or -1.
    template <class P> int index(P pred, int from = 0) {
        take();
        for (int i = from; i < int(messages_.size()); ++i) {
            if (pred(messages_[size_t(i)]))
                return i;
        }
        return -1;
    }
    template <class P> int waitFor(P pred, int ms, int from = 0) {
        int at = -1;
        (void)QTest::qWaitFor([&] { return (at = index(pred, from)) >= 0; }, ms);
        return at;
    }
    bool finished(int ms) { return p_.waitForFinished(ms); }

private:
    void take() {
        buffer_ += p_.readAllStandardOutput();
        qsizetype end;
        while ((end = buffer_.indexOf('\n')) >= 0) {
            const QByteArray line = buffer_.left(end);
            buffer_.remove(0, end + 1);
            const qsizetype space = line.indexOf(' ', 2);
            Message m;
            m.retained = line.startsWith("1 ");
            m.topic = QString::fromUtf8(line.mid(2, space - 2));
            m.payload = space < 0 ? QByteArray() : line.mid(space + 1);
            m.json = QJsonDocument::fromJson(m.payload).object();
            messages_.push_back(std::move(m));
        }
    }
    QProcess p_;
    QByteArray buffer_;
    std::vector<Message> messages_;
};

// An event of `type` for `station`.
auto isEvent(const QString& line, const QString& type, const QString& station = {}) {
    return [=](const Message& m) {
        return m.topic == QStringLiteral("kq/%1/event").arg(line) &&
               m.json.value(QStringLiteral("type")).toString() == type &&
               (station.isEmpty() || m.json.value(QStringLiteral("station")).toString() == station);
    };
}
auto isState(const QString& line, const QString& station) {
    return [=](const Message& m) {
        return m.topic == QStringLiteral("kq/%1/station/%2/state").arg(line, station);
    };
}
auto isStatus(const QString& line, bool online) {
    return [=](const Message& m) {
        return m.topic == QStringLiteral("kq/%1/status").arg(line) &&
               m.json.value(QStringLiteral("online")).toBool(!online) == online;
    };
}

// The blocks of the write commands a controller was sent, in order ("02,1F").
QString written(const sim::Engine& engine) {
    QStringList blocks;
    for (const QByteArray& c : engine.commands())
        if (c.startsWith("0WD"))
            blocks << QString::fromLatin1(c.mid(3, 2));
    return blocks.join(u',');
}

// The answer to the request `id`.
auto isResult(const QString& line, const QString& id) {
    return [=](const Message& m) {
        const QJsonValue given = m.json.value(QStringLiteral("id"));
        return m.topic == QStringLiteral("kq/%1/result").arg(line) &&
               (id.isEmpty() ? given.isNull() : given.toString() == id);
    };
}

// Position 1 of block "02" changed, so that the controller holds another set.
void changeBlock02(sim::Engine& engine, char digit) {
    QByteArray block = engine.block("02");
    block[3] = digit;
    engine.setBlock("02", block);
}

} // namespace

class AgentTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lineOfEight();
    void brokerRestarted();
    void lastWill();
    void commandTopicRefused_data();
    void commandTopicRefused();
    void applyThroughBroker_data();
    void applyThroughBroker();
    void requestRefused_data();
    void requestRefused();
    void commandsOffByDefault();
    void pauseAndResume_data();
    void pauseAndResume();

private:
    // `payload` published on the line's command topic as the operator.
    void request(const QString& line, const QByteArray& payload);
    // A saved plan of `line` (the agent not yet running).
    QByteArray planOf(const QString& line);
    // Stations S1..Sn, each an emulator of its own and the one recipe.
    QString writeLine(const QString& name, int stations);
    void startAgent(const QString& line, const QStringList& extra = {});
    // The agent asked to end with `signal`: its status.
    int stopAgent();

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Broker> broker_;
    std::vector<std::unique_ptr<test::PtyController>> controllers_;
    std::unique_ptr<QProcess> agent_;
    QString recipe_;
};

void AgentTest::initTestCase() {
    for (const char* program : {"mosquitto", "mosquitto_sub", "mosquitto_pub", "mosquitto_passwd"})
        QVERIFY2(!QStandardPaths::findExecutable(
                      QString::fromLatin1(program),
                      {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")})
                      .isEmpty(),
                 program);
}

void AgentTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // The agent's locks and socket, and every kqctl's look at them, here.
    qputenv("ZOZAVADO_LOCK_DIR", dir_->path().toUtf8());
    broker_ = std::make_unique<Broker>(dir_->path());
    QVERIFY(broker_->setUp());
    QVERIFY(broker_->start());
    QVERIFY(writeFile(dir_->filePath(QStringLiteral("agent.pw")), kAgent.password.toUtf8() + "\n"));
    // The recipe every station starts out matching: an emulator's own set.
    controllers_.clear();
    test::PtyController first;
    recipe_ = dir_->filePath(QStringLiteral("recipe.kqd"));
    const auto read = test::runKqctlIn(KQCTL_PATH, dir_->path(),
                                       {QStringLiteral("read"), QStringLiteral("-d"),
                                        first.device(), QStringLiteral("-o"), recipe_});
    QCOMPARE(read.status, 0);
}

void AgentTest::cleanup() {
    if (agent_) {
        agent_->kill();
        agent_->waitForFinished();
        agent_.reset();
    }
    broker_.reset();
    controllers_.clear();
    dir_.reset();
}

QString AgentTest::writeLine(const QString& name, int stations) {
    QByteArray text;
    for (int i = 1; i <= stations; ++i) {
        controllers_.push_back(std::make_unique<test::PtyController>());
        text += "[S" + QByteArray::number(i) +
                "]\ndevice = " + controllers_.back()->device().toUtf8() +
                "\nrecipe = recipe.kqd\n\n";
    }
    const QString path = dir_->filePath(name + QStringLiteral(".kqline"));
    writeFile(path, text);
    return path;
}

void AgentTest::startAgent(const QString& line, const QStringList& extra) {
    agent_ = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_->path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir_->path());
    agent_->setProcessEnvironment(env);
    agent_->start(KQCTL_PATH, QStringList{QStringLiteral("agent"), line, QStringLiteral("--broker"),
                                          broker_->url(), QStringLiteral("--user"), kAgent.name,
                                          QStringLiteral("--password-file"),
                                          dir_->filePath(QStringLiteral("agent.pw")),
                                          QStringLiteral("--timeout"), QStringLiteral("300")} +
                                  extra);
    QVERIFY(agent_->waitForStarted());
}

int AgentTest::stopAgent() {
    ::kill(pid_t(agent_->processId()), SIGTERM);
    if (!agent_->waitForFinished(10000))
        return -1;
    return agent_->exitStatus() == QProcess::NormalExit ? agent_->exitCode() : -1;
}

// Eight stations: each one's state retained, every event as it happens.
void AgentTest::lineOfEight() {
    const QString line = writeLine(QStringLiteral("line8"), 8);
    Subscriber sub;
    sub.start(*broker_, kWatcher, {QStringLiteral("kq/#"), QStringLiteral("probe/#")});
    QVERIFY(sub.ready(*broker_));
    startAgent(line, {QStringLiteral("--check-every"), QStringLiteral("2s")});
    QVERIFY(sub.waitFor(isStatus(QStringLiteral("line8"), true), 5000) >= 0);
    for (int i = 1; i <= 8; ++i) {
        const QString s = QStringLiteral("S%1").arg(i);
        QVERIFY2(sub.waitFor(
                     [&](const Message& m) {
                         return isState(QStringLiteral("line8"), s)(m) &&
                                m.json.value(QStringLiteral("online")).toBool() &&
                                m.json.value(QStringLiteral("matches")).toBool();
                     },
                     8000) >= 0,
                 qPrintable(s));
    }

    // An alarm on S3, S5 silent, S7's set changed behind the line's back.
    const int before = int(sub.messages().size());
    controllers_[2]->engine.setAlarm("04");
    sim::Fault silent;
    silent.kind = sim::Fault::Kind::Silent;
    controllers_[4]->engine.addFault(silent);
    QByteArray block = controllers_[6]->engine.block("02");
    block[3] = block[3] == '1' ? '2' : '1';
    controllers_[6]->engine.setBlock("02", block);

    const int raised = sub.waitFor(
        isEvent(QStringLiteral("line8"), QStringLiteral("alarm-raised"), QStringLiteral("S3")),
        3000, before);
    QVERIFY(raised >= 0);
    QCOMPARE(sub.messages()[size_t(raised)].json.value(QStringLiteral("alarm")).toString(),
             QStringLiteral("04"));
    QVERIFY(sub.waitFor(isEvent(QStringLiteral("line8"), QStringLiteral("station-lost"),
                                QStringLiteral("S5")),
                        3000, before) >= 0);
    const int drift = sub.waitFor(
        isEvent(QStringLiteral("line8"), QStringLiteral("drift-found"), QStringLiteral("S7")), 5000,
        before);
    QVERIFY(drift >= 0);
    QVERIFY(!sub.messages()[size_t(drift)]
                 .json.value(QStringLiteral("differences"))
                 .toArray()
                 .isEmpty());

    controllers_[2]->engine.setAlarm("");
    controllers_[4]->engine.clearFaults();
    const int cleared = sub.waitFor(
        isEvent(QStringLiteral("line8"), QStringLiteral("alarm-cleared"), QStringLiteral("S3")),
        3000, raised);
    QVERIFY(cleared >= 0);
    QCOMPARE(sub.messages()[size_t(cleared)].json.value(QStringLiteral("alarm")).toString(),
             QStringLiteral("04"));
    QVERIFY(sub.waitFor(isEvent(QStringLiteral("line8"), QStringLiteral("station-back"),
                                QStringLiteral("S5")),
                        3000, before) >= 0);
    // Back, S5 is checked at once.
    QVERIFY(sub.waitFor(
                [&](const Message& m) {
                    return isState(QStringLiteral("line8"), QStringLiteral("S5"))(m) &&
                           m.json.value(QStringLiteral("online")).toBool() &&
                           m.json.value(QStringLiteral("matches")).toBool() &&
                           m.json.value(QStringLiteral("lastCheck")).toString() >
                               sub.messages()[size_t(drift)]
                                   .json.value(QStringLiteral("time"))
                                   .toString();
                },
                3000, before) >= 0);

    // A newcomer finds every station's state kept by the broker.
    Subscriber late;
    late.start(*broker_, kWatcher, {QStringLiteral("kq/line8/station/+/state")},
               {QStringLiteral("-C"), QStringLiteral("8")});
    QVERIFY(late.finished(5000));
    QCOMPARE(int(late.messages().size()), 8);
    QMap<QString, QJsonObject> states;
    for (const Message& m : late.messages()) {
        QVERIFY(m.retained);
        states.insert(m.json.value(QStringLiteral("station")).toString(), m.json);
    }
    QCOMPARE(states.size(), 8);
    QCOMPARE(states[QStringLiteral("S3")].value(QStringLiteral("alarm")), QJsonValue());
    QCOMPARE(states[QStringLiteral("S5")].value(QStringLiteral("online")), QJsonValue(true));
    QCOMPARE(states[QStringLiteral("S7")].value(QStringLiteral("matches")), QJsonValue(false));
    QCOMPARE(states[QStringLiteral("S1")].value(QStringLiteral("matches")), QJsonValue(true));
    QCOMPARE(states[QStringLiteral("S1")].value(QStringLiteral("schema")),
             QJsonValue(QStringLiteral("kq-agent")));

    // Ended by SIGTERM: the line says it is offline, and the checks are in
    // the history as verifications of their stations.
    QCOMPARE(stopAgent(), 0);
    const int offline = sub.waitFor(isStatus(QStringLiteral("line8"), false), 3000, before);
    QVERIFY(offline >= 0);
    QCOMPARE(sub.messages()[size_t(offline)].json.value(QStringLiteral("reason")).toString(),
             QStringLiteral("stopped"));
    const auto history = test::runKqctlIn(KQCTL_PATH, dir_->path(),
                                          {QStringLiteral("history"), QStringLiteral("--op"),
                                           QStringLiteral("verify"), QStringLiteral("--json"),
                                           QStringLiteral("--limit"), QStringLiteral("0")});
    QCOMPARE(history.status, 0);
    QSet<QString> checked;
    for (const QJsonValue& e : QJsonDocument::fromJson(history.out.toUtf8())
                                   .object()
                                   .value(QStringLiteral("entries"))
                                   .toArray())
        checked.insert(e.toObject().value(QStringLiteral("station")).toString());
    QCOMPARE(checked.size(), 8);
}

// The broker gone and back: the events of meanwhile, beyond the queue's
// bound the oldest dropped and counted, then every state again.
void AgentTest::brokerRestarted() {
    const QString line = writeLine(QStringLiteral("lineR"), 3);
    {
        Subscriber sub;
        sub.start(*broker_, kWatcher, {QStringLiteral("kq/#"), QStringLiteral("probe/#")});
        QVERIFY(sub.ready(*broker_));
        startAgent(line, {QStringLiteral("--queue"), QStringLiteral("2")});
        for (const QString& s : {QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3")})
            QVERIFY(sub.waitFor(
                        [&](const Message& m) {
                            return isState(QStringLiteral("lineR"), s)(m) &&
                                   m.json.value(QStringLiteral("matches")).toBool();
                        },
                        8000) >= 0);
    }
    broker_->kill();
    // Three events while it is away, one more than the queue keeps.
    controllers_[0]->engine.setAlarm("05");
    QTest::qWait(700);
    sim::Fault silent;
    silent.kind = sim::Fault::Kind::Silent;
    controllers_[1]->engine.addFault(silent);
    QTest::qWait(800);
    controllers_[0]->engine.setAlarm("");
    QTest::qWait(500);

    QVERIFY(broker_->start());
    Subscriber sub;
    sub.start(*broker_, kWatcher, {QStringLiteral("kq/#"), QStringLiteral("probe/#")});
    QVERIFY(sub.ready(*broker_));
    const int online = sub.waitFor(isStatus(QStringLiteral("lineR"), true), 20000);
    QVERIFY(online >= 0);
    const int dropped = sub.waitFor(
        isEvent(QStringLiteral("lineR"), QStringLiteral("events-dropped")), 3000, online);
    QVERIFY(dropped >= 0);
    QCOMPARE(sub.messages()[size_t(dropped)].json.value(QStringLiteral("dropped")).toInt(), 1);
    // The two that waited, in order, after the count.
    const int lost = sub.waitFor(
        isEvent(QStringLiteral("lineR"), QStringLiteral("station-lost"), QStringLiteral("S2")),
        3000, dropped);
    QVERIFY(lost >= 0);
    QVERIFY(sub.waitFor(isEvent(QStringLiteral("lineR"), QStringLiteral("alarm-cleared"),
                                QStringLiteral("S1")),
                        3000, lost) >= 0);
    QCOMPARE(sub.index(isEvent(QStringLiteral("lineR"), QStringLiteral("alarm-raised"))), -1);
    // Every station's state again, as it stands now.
    for (const QString& s : {QStringLiteral("S1"), QStringLiteral("S2"), QStringLiteral("S3")}) {
        const int state = sub.waitFor(isState(QStringLiteral("lineR"), s), 3000, online);
        QVERIFY(state >= 0);
        QCOMPARE(sub.messages()[size_t(state)].json.value(QStringLiteral("online")).toBool(),
                 s != u"S2");
    }
    // S2 answers again: checked at once, not at the schedule's ten minutes.
    controllers_[1]->engine.clearFaults();
    const int back = sub.waitFor(
        isEvent(QStringLiteral("lineR"), QStringLiteral("station-back"), QStringLiteral("S2")),
        3000, online);
    QVERIFY(back >= 0);
    const QString backAt =
        sub.messages()[size_t(back)].json.value(QStringLiteral("time")).toString();
    QVERIFY(sub.waitFor(
                [&](const Message& m) {
                    return isState(QStringLiteral("lineR"), QStringLiteral("S2"))(m) &&
                           m.json.value(QStringLiteral("matches")).toBool() &&
                           m.json.value(QStringLiteral("lastCheck")).toString() > backAt;
                },
                3000, back) >= 0);
}

// The agent killed: the broker publishes its last will.
void AgentTest::lastWill() {
    const QString line = writeLine(QStringLiteral("lineW"), 1);
    Subscriber sub;
    sub.start(*broker_, kWatcher, {QStringLiteral("kq/#"), QStringLiteral("probe/#")});
    QVERIFY(sub.ready(*broker_));
    startAgent(line);
    const int online = sub.waitFor(isStatus(QStringLiteral("lineW"), true), 5000);
    QVERIFY(online >= 0);
    agent_->kill();
    QVERIFY(agent_->waitForFinished());
    const int will = sub.waitFor(isStatus(QStringLiteral("lineW"), false), 5000, online);
    QVERIFY(will >= 0);
    QCOMPARE(sub.messages()[size_t(will)].json.value(QStringLiteral("reason")).toString(),
             QStringLiteral("connection-lost"));
    QCOMPARE(sub.messages()[size_t(will)].json.value(QStringLiteral("agent")).toString(),
             QStringLiteral("kq-agent-lineW"));
}

void AgentTest::commandTopicRefused_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("connects");
    QTest::newRow("without a user") << QString() << QString() << false;
    QTest::newRow("a wrong password") << kAgent.name << QStringLiteral("guess") << false;
    QTest::newRow("a user who only reads") << kViewer.name << kViewer.password << true;
}

// Only the agent's own user may write under kq/: a message to the command
// topic from anyone else never reaches it.
void AgentTest::commandTopicRefused() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, connects);
    const QString topic = QStringLiteral("kq/lineC/command");
    Subscriber sub;
    sub.start(*broker_, kAgent, {topic});
    auto publish = [&](const User& as, const QString& text) {
        QStringList args{QStringLiteral("-h"), kHost,
                         QStringLiteral("-p"), QString::number(broker_->port()),
                         QStringLiteral("-q"), QStringLiteral("1"),
                         QStringLiteral("-t"), topic,
                         QStringLiteral("-m"), text};
        if (!as.name.isEmpty())
            args << QStringLiteral("-u") << as.name << QStringLiteral("-P") << as.password;
        return QProcess::execute(QStringLiteral("mosquitto_pub"), args);
    };
    auto carrying = [](const QString& text) {
        return [text](const Message& m) { return m.payload == text.toUtf8(); };
    };
    // The agent's own message comes through: the subscription stands.
    QVERIFY(QTest::qWaitFor(
        [&] {
            publish(kAgent, QStringLiteral("{\"id\":\"ready\"}"));
            return sub.waitFor(carrying(QStringLiteral("{\"id\":\"ready\"}")), 200) >= 0;
        },
        5000));
    const int status =
        publish({user, password}, QStringLiteral("{\"id\":\"1\",\"command\":\"check\"}"));
    QCOMPARE(status == 0, connects);
    publish(kAgent, QStringLiteral("{\"id\":\"after\"}"));
    QVERIFY(sub.waitFor(carrying(QStringLiteral("{\"id\":\"after\"}")), 3000) >= 0);
    QCOMPARE(sub.index(carrying(QStringLiteral("{\"id\":\"1\",\"command\":\"check\"}"))), -1);
}

void AgentTest::request(const QString& line, const QByteArray& payload) {
    QCOMPARE(QProcess::execute(QStringLiteral("mosquitto_pub"),
                               {QStringLiteral("-h"), kHost, QStringLiteral("-p"),
                                QString::number(broker_->port()), QStringLiteral("-u"),
                                kOperator.name, QStringLiteral("-P"), kOperator.password,
                                QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-t"),
                                QStringLiteral("kq/%1/command").arg(line), QStringLiteral("-m"),
                                QString::fromUtf8(payload)}),
             0);
}

QByteArray AgentTest::planOf(const QString& line) {
    const QString path = dir_->filePath(QStringLiteral("saved.plan"));
    QFile::remove(path);
    const auto r = test::runKqctlIn(
        KQCTL_PATH, dir_->path(),
        {QStringLiteral("line"), QStringLiteral("plan"), line, QStringLiteral("-o"), path});
    QFile f(path);
    if (r.status != 4 || !f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).toJson(QJsonDocument::Compact);
}

void AgentTest::applyThroughBroker_data() {
    QTest::addColumn<bool>("changedAfterPlan");
    QTest::newRow("the saved plan") << false;
    QTest::newRow("S2 changed after the plan") << true;
}

// A saved plan applied through the broker: only the station the plan found
// differing is written, or, changed since, refused as stale with nothing sent.
void AgentTest::applyThroughBroker() {
    QFETCH(bool, changedAfterPlan);
    const QString line = writeLine(QStringLiteral("lineA"), 3);
    changeBlock02(controllers_[1]->engine,
                  controllers_[0]->engine.block("02")[3] == '1' ? '2' : '1');
    const QByteArray plan = planOf(line);
    QVERIFY(!plan.isEmpty());
    if (changedAfterPlan)
        changeBlock02(controllers_[1]->engine, '7');
    const QByteArray heldBefore = controllers_[1]->engine.block("02");
    Subscriber sub;
    sub.start(*broker_, kWatcher, {QStringLiteral("kq/#"), QStringLiteral("probe/#")});
    QVERIFY(sub.ready(*broker_));
    startAgent(line, {QStringLiteral("--accept-commands")});
    QVERIFY(sub.waitFor(isStatus(QStringLiteral("lineA"), true), 5000) >= 0);
    for (auto& c : controllers_)
        c->engine.clearRecord();
    request(QStringLiteral("lineA"),
            "{\"id\":\"a1\",\"command\":\"apply\",\"operator\":\"tanaka\",\"reason\":\"lot 42\","
            "\"plan\":" +
                plan + "}");
    const int at = sub.waitFor(isResult(QStringLiteral("lineA"), QStringLiteral("a1")), 15000);
    QVERIFY(at >= 0);
    const QJsonObject result = sub.messages()[size_t(at)].json;
    QCOMPARE(result.value(QStringLiteral("ok")).toBool(), !changedAfterPlan);
    QCOMPARE(result.value(QStringLiteral("operator")).toString(), QStringLiteral("tanaka"));
    QCOMPARE(result.value(QStringLiteral("reason")).toString(), QStringLiteral("lot 42"));
    QStringList states;
    for (const QJsonValue& v : result.value(QStringLiteral("stations")).toArray())
        states << v.toObject().value(QStringLiteral("station")).toString() + u'=' +
                      v.toObject().value(QStringLiteral("state")).toString();
    QCOMPARE(states, (QStringList{QStringLiteral("S1=matches"),
                                  changedAfterPlan ? QStringLiteral("S2=stale")
                                                   : QStringLiteral("S2=written"),
                                  QStringLiteral("S3=matches")}));
    QCOMPARE(written(controllers_[0]->engine), QString());
    QCOMPARE(written(controllers_[2]->engine), QString());
    if (changedAfterPlan) {
        QCOMPARE(written(controllers_[1]->engine), QString());
        QCOMPARE(controllers_[1]->engine.block("02"), heldBefore);
    } else {
        QCOMPARE(written(controllers_[1]->engine), QStringLiteral("02,1F"));
        QCOMPARE(controllers_[1]->engine.block("02"), controllers_[0]->engine.block("02"));
    }
}

void AgentTest::requestRefused_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("kind");
    QTest::newRow("not JSON") << QByteArray("{\"id\":\"r1\",") << QString() << "malformed";
    QTest::newRow("no id") << QByteArray("{\"command\":\"check\"}") << QString() << "missing-id";
    QTest::newRow("an unknown command")
        << QByteArray("{\"id\":\"r2\",\"command\":\"write\"}") << "r2"
        << "unknown-command";
    QTest::newRow("a station not of the line")
        << QByteArray("{\"id\":\"r3\",\"command\":\"check\",\"station\":\"S9\"}") << "r3"
        << "unknown-station";
    QTest::newRow("a plan for another line")
        << QByteArray("{\"id\":\"r4\",\"command\":\"apply\",\"plan\":%OTHER%}") << "r4"
        << "other-line";
    QTest::newRow("a plan without its format")
        << QByteArray("{\"id\":\"r5\",\"command\":\"apply\",\"plan\":{\"stations\":[]}}") << "r5"
        << "malformed-plan";
}

// A request that fails the checks is answered with why, and nothing is sent.
void AgentTest::requestRefused() {
    QFETCH(QByteArray, payload);
    QFETCH(QString, id);
    QFETCH(QString, kind);
    const QString line = writeLine(QStringLiteral("lineX"), 2);
    changeBlock02(controllers_[1]->engine,
                  controllers_[0]->engine.block("02")[3] == '1' ? '2' : '1');
    QJsonObject plan = QJsonDocument::fromJson(planOf(line)).object();
    QVERIFY(!plan.isEmpty());
    plan.insert(QStringLiteral("line"), dir_->filePath(QStringLiteral("other.kqline")));
    payload.replace("%OTHER%", QJsonDocument(plan).toJson(QJsonDocument::Compact));
    Subscriber sub;
    sub.start(*broker_, kWatcher, {QStringLiteral("kq/#"), QStringLiteral("probe/#")});
    QVERIFY(sub.ready(*broker_));
    startAgent(line, {QStringLiteral("--accept-commands")});
    QVERIFY(sub.waitFor(isStatus(QStringLiteral("lineX"), true), 5000) >= 0);
    for (auto& c : controllers_)
        c->engine.clearRecord();
    request(QStringLiteral("lineX"), payload);
    const int at = sub.waitFor(isResult(QStringLiteral("lineX"), id), 5000);
    QVERIFY(at >= 0);
    const QJsonObject result = sub.messages()[size_t(at)].json;
    QCOMPARE(result.value(QStringLiteral("ok")).toBool(true), false);
    const QJsonObject refused = result.value(QStringLiteral("refused")).toObject();
    QCOMPARE(refused.value(QStringLiteral("kind")).toString(), kind);
    QVERIFY(!refused.value(QStringLiteral("message")).toString().isEmpty());
    QCOMPARE(written(controllers_[0]->engine), QString());
    QCOMPARE(written(controllers_[1]->engine), QString());
}

// Without --accept-commands, the command topic is not listened to.
void AgentTest::commandsOffByDefault() {
    const QString line = writeLine(QStringLiteral("lineO"), 2);
    changeBlock02(controllers_[1]->engine,
                  controllers_[0]->engine.block("02")[3] == '1' ? '2' : '1');
    const QByteArray plan = planOf(line);
    QVERIFY(!plan.isEmpty());
    const QByteArray heldBefore = controllers_[1]->engine.block("02");
    Subscriber sub;
    sub.start(*broker_, kWatcher, {QStringLiteral("kq/#"), QStringLiteral("probe/#")});
    QVERIFY(sub.ready(*broker_));
    startAgent(line);
    QVERIFY(sub.waitFor(isStatus(QStringLiteral("lineO"), true), 5000) >= 0);
    request(QStringLiteral("lineO"), "{\"id\":\"o1\",\"command\":\"apply\",\"plan\":" + plan + "}");
    request(QStringLiteral("lineO"), "{\"id\":\"o2\",\"command\":\"check\"}");
    QTest::qWait(2000);
    QCOMPARE(
        sub.index([](const Message& m) { return m.topic.endsWith(QStringLiteral("/result")); }),
        -1);
    QCOMPARE(written(controllers_[1]->engine), QString());
    QCOMPARE(controllers_[1]->engine.block("02"), heldBefore);
}

void AgentTest::pauseAndResume_data() {
    QTest::addColumn<bool>("byBroker");
    QTest::addColumn<bool>("throughSer2net");
    QTest::newRow("kqctl agent pause, a pseudo-terminal") << false << false;
    QTest::newRow("the command topic, ser2net") << true << true;
}

// While the agent holds a station's port kqctl is refused with the agent's
// name; paused, the port is kqctl's; resumed, the agent's again.
void AgentTest::pauseAndResume() {
    QFETCH(bool, byBroker);
    QFETCH(bool, throughSer2net);
    test::Ser2net server;
    QString line = writeLine(QStringLiteral("lineP"), 2);
    QString device = controllers_[0]->device();
    if (throughSer2net) {
        if (!test::haveSer2net())
            QSKIP("ser2net is not installed (scripts/setup-deps.sh installs it)");
        QVERIFY(server.start(QStringLiteral("tcp"), controllers_[0]->device(),
                             QStringLiteral("9600n81")));
        device = QStringLiteral("tcp://127.0.0.1:%1").arg(server.port);
        QFile f(line);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray text = f.readAll();
        f.close();
        text.replace(controllers_[0]->device().toUtf8() + '\n', device.toUtf8() + '\n');
        QVERIFY(writeFile(line, text));
    }
    Subscriber sub;
    sub.start(*broker_, kWatcher, {QStringLiteral("kq/#"), QStringLiteral("probe/#")});
    QVERIFY(sub.ready(*broker_));
    startAgent(line, byBroker ? QStringList{QStringLiteral("--accept-commands")} : QStringList{});
    QVERIFY(sub.waitFor(
                [&](const Message& m) {
                    return isState(QStringLiteral("lineP"), QStringLiteral("S1"))(m) &&
                           m.json.value(QStringLiteral("online")).toBool();
                },
                8000) >= 0);
    const QStringList version{QStringLiteral("version"), QStringLiteral("-d"), device};
    const QString holds = QStringLiteral("ラインエージェント（ライン lineP、PID %1）が使用中です")
                              .arg(agent_->processId());
    auto refused = test::runKqctlIn(KQCTL_PATH, dir_->path(), version);
    QCOMPARE(refused.status, 3);
    QVERIFY2(refused.err.contains(holds), qPrintable(refused.err));

    auto ask = [&](const QString& what, const QString& id) {
        if (!byBroker) {
            const auto r = test::runKqctlIn(KQCTL_PATH, dir_->path(),
                                            {QStringLiteral("agent"), what, line,
                                             QStringLiteral("--station"), QStringLiteral("S1")});
            QVERIFY2(r.status == 0, qPrintable(r.err));
            return;
        }
        request(QStringLiteral("lineP"), QStringLiteral("{\"id\":\"%1\",\"command\":\"%2\","
                                                        "\"station\":\"S1\"}")
                                             .arg(id, what)
                                             .toUtf8());
        const int at = sub.waitFor(isResult(QStringLiteral("lineP"), id), 5000);
        QVERIFY(at >= 0);
        QVERIFY(sub.messages()[size_t(at)].json.value(QStringLiteral("ok")).toBool());
    };
    const int before = int(sub.messages().size());
    ask(QStringLiteral("pause"), QStringLiteral("p1"));
    QVERIFY(sub.waitFor(
                [&](const Message& m) {
                    return isState(QStringLiteral("lineP"), QStringLiteral("S1"))(m) &&
                           m.json.value(QStringLiteral("paused")).toBool();
                },
                3000, before) >= 0);
    // Paused: the agent sends it nothing, kqctl has its port.
    QTest::qWait(300);
    controllers_[0]->engine.clearRecord();
    const auto read = test::runKqctlIn(KQCTL_PATH, dir_->path(), version);
    QVERIFY2(read.status == 0, qPrintable(read.err));
    const QList<QByteArray> commands = controllers_[0]->engine.commands();
    QVERIFY(!commands.isEmpty());
    QVERIFY(
        std::ranges::none_of(commands, [](const QByteArray& c) { return c.startsWith("0RD20"); }));

    ask(QStringLiteral("resume"), QStringLiteral("p2"));
    const int resumed = sub.waitFor(
        [&](const Message& m) {
            return isState(QStringLiteral("lineP"), QStringLiteral("S1"))(m) &&
                   !m.json.value(QStringLiteral("paused")).toBool(true) &&
                   m.json.value(QStringLiteral("online")).toBool();
        },
        5000, before);
    QVERIFY(resumed >= 0);
    refused = test::runKqctlIn(KQCTL_PATH, dir_->path(), version);
    QCOMPARE(refused.status, 3);
    QVERIFY2(refused.err.contains(holds), qPrintable(refused.err));
}

QTEST_MAIN(AgentTest)
#include "tst_agent.moc"
