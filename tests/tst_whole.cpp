// A line changed over as a whole by kqctl, against emulated controllers on
// pseudo-terminals: --atomic with a station failing, silent or stopped by a
// signal; --confirm-within confirmed in time, not confirmed, and with the
// waiting kqctl killed; and a property run of eight stations with faults
// drawn at random, after which every controller holds its whole set from
// before or its whole recipe, as kqctl and the history say.

#include "history/history.h"
#include "sim/engine.h"
#include "sim/ptyserver.h"
#include "support/exampleset.h"
#include "support/kqctlrun.h"
#include "support/ptycontroller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using namespace zz;

namespace {

const QList<QByteArray> kBlocks{"02", "04", "00", "01", "03", "05"};

QList<QByteArray> held(const sim::Engine& engine) {
    QList<QByteArray> blocks;
    for (const QByteArray& b : kBlocks)
        blocks << engine.block(b);
    return blocks;
}

// An emulated controller served on a pseudo-terminal behind a link of its
// own, which stays valid when the line is dropped and the terminal opened
// again (a controller unplugged and plugged back in).
struct Controller {
    sim::Engine engine;
    sim::PtyServer server{engine};
    explicit Controller(const QString& link) {
        if (!server.start(link))
            qFatal("cannot start the emulator: %s", qPrintable(server.errorText()));
    }
};

// Stations S0.. on controllers of their own, a line file with one recipe
// for all of them, and a home for kqctl's settings and history.
struct Line {
    QTemporaryDir home;
    std::vector<std::unique_ptr<Controller>> controllers;
    QList<QByteArray> before; // what every controller holds at first
    QList<QByteArray> after;  // the recipe's blocks
    QString path;

    explicit Line(int stations) {
        test::writeFile(home.filePath(QStringLiteral("recipe.kqd")), test::kExampleFile);
        QByteArray text = "[line]\n";
        for (int i = 0; i < stations; ++i) {
            controllers.push_back(
                std::make_unique<Controller>(home.filePath(QStringLiteral("dev%1").arg(i))));
        }
        before = held(controllers[0]->engine);
        sim::Engine example;
        test::storeExampleBlocks(example, false);
        after = held(example);
        path = home.filePath(QStringLiteral("line.kqline"));
        for (int i = 0; i < stations; ++i) {
            const test::KqctlRun added = kqctl({QStringLiteral("line"), QStringLiteral("add"), path,
                                                QStringLiteral("S%1").arg(i), QStringLiteral("-d"),
                                                home.filePath(QStringLiteral("dev%1").arg(i)),
                                                home.filePath(QStringLiteral("recipe.kqd"))});
            if (added.status != 0)
                qFatal("line add: %s", qPrintable(added.err));
        }
    }
    test::KqctlRun kqctl(const QStringList& args) const {
        return test::runKqctlIn(QStringLiteral(KQCTL_PATH), home.path(), args);
    }
    // kqctl started, not waited for.
    void start(QProcess& p, const QStringList& args) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KQCTL_PATH), args);
        p.waitForStarted();
    }
    QStringList apply(const QStringList& more) const {
        return QStringList{
                   QStringLiteral("line"),      QStringLiteral("apply"), path,
                   QStringLiteral("--group"),   QStringLiteral("--yes"), QStringLiteral("--json"),
                   QStringLiteral("--timeout"), QStringLiteral("400")} +
               more;
    }
    // What each controller holds: "before", "after" or "mixed".
    QStringList holds() const {
        QStringList list;
        for (const auto& c : controllers) {
            const QList<QByteArray> now = held(c->engine);
            list << (now == before ? "before" : now == after ? "after" : "mixed");
        }
        return list;
    }
    history::Store store() const {
        return history::Store(home.filePath(QStringLiteral("zozavado/history.sqlite")));
    }
    // Whether station's controller was sent a command beginning with `prefix`.
    bool sent(int station, const QByteArray& prefix) const {
        return test::sentAny(controllers[size_t(station)]->engine, prefix);
    }
};

// Each station's state as kqctl's JSON gives it, and the changeover's id.
QStringList states(const QString& out, QString* id = nullptr) {
    QStringList list;
    for (const QJsonValue c :
         QJsonDocument::fromJson(out.toUtf8()).object()[u"controllers"].toArray()) {
        list << c[u"state"].toString();
        if (id)
            *id = c[u"changeover"].toString();
    }
    return list;
}

// Waits until `p` says on stderr that the changeover waits for its
// confirmation; what it said.
QString waitForTrial(QProcess& p) {
    QString said;
    p.setReadChannel(QProcess::StandardError);
    while (!said.contains(QStringLiteral("を書き込みました")) && p.waitForReadyRead(30000))
        said += QString::fromUtf8(p.readAllStandardError());
    return said;
}

} // namespace

class TestWhole : public QObject {
    Q_OBJECT
private slots:
    void atomic_data();
    void atomic();
    void confirmed_data();
    void confirmed();
    void killedMidWrite_data();
    void killedMidWrite();
    void notKeptWhileWritten();
    void property();
};

// S1 answers slowly, so that the others have begun, or ended, their writes
// before it fails or the signal comes.
void TestWhole::atomic_data() {
    QTest::addColumn<QString>("fault"); // S1's
    QTest::addColumn<bool>("stop");     // SIGINT once the others are written and S1 writes
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<QString>("holds"); // what every controller holds
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("plan"); // a saved plan of the line applied
    QTest::newRow("all written") << QString() << false
                                 << QStringList{"written", "written", "written"} << "after" << 0
                                 << false;
    QTest::newRow("one refuses a block")
        << "error=04,match=0WD01,times=1;answer,delay=100" << false
        << QStringList{"rolled-back", "rolled-back", "rolled-back"} << "before" << 1 << false;
    QTest::newRow("one silent before its first block")
        << "answer,delay=100,times=5;silent" << false
        << QStringList{"rolled-back", "not-written", "rolled-back"} << "before" << 1 << false;
    // Its write ends and is read back; then the whole line goes back.
    QTest::newRow("a signal mid-write")
        << "answer,delay=100" << true << QStringList{"rolled-back", "rolled-back", "rolled-back"}
        << "before" << 130 << false;
    QTest::newRow("a plan, one refuses a block")
        << "error=04,match=0WD01,times=1;answer,delay=100" << false
        << QStringList{"rolled-back", "rolled-back", "rolled-back"} << "before" << 1 << true;
}

void TestWhole::atomic() {
    QFETCH(QString, fault);
    QFETCH(bool, stop);
    QFETCH(QStringList, states);
    QFETCH(QString, holds);
    QFETCH(int, status);
    QFETCH(bool, plan);
    Line line(3);
    QStringList args = line.apply({QStringLiteral("--atomic")});
    if (plan) {
        const QString saved = line.home.filePath(QStringLiteral("line.plan"));
        QCOMPARE(line.kqctl({QStringLiteral("line"), QStringLiteral("plan"), line.path,
                             QStringLiteral("--group"), QStringLiteral("-o"), saved})
                     .status,
                 4);
        args = QStringList{
            QStringLiteral("line"),  QStringLiteral("apply"),   saved,
            QStringLiteral("--yes"), QStringLiteral("--json"),  QStringLiteral("--timeout"),
            QStringLiteral("400"),   QStringLiteral("--atomic")};
    }
    for (const QString& each : fault.split(u';', Qt::SkipEmptyParts))
        line.controllers[1]->engine.addFault(*sim::parseFault(each));
    QProcess p;
    line.start(p, args);
    if (stop) {
        QTRY_VERIFY_WITH_TIMEOUT(
            p.state() != QProcess::Running ||
                (line.sent(0, "0WD1F") && line.sent(2, "0WD1F") && line.sent(1, "0WD")),
            20000);
        QVERIFY2(!line.sent(1, "0WD1F"), "S1 ended its write before the signal");
        ::kill(pid_t(p.processId()), SIGINT);
    }
    QVERIFY(p.state() == QProcess::NotRunning || p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitCode(), status);
    QString id;
    QCOMPARE(::states(out, &id), states);
    QCOMPARE(line.holds(), QStringList(3, holds));
    Q_UNUSED(err);
    // The history says what became of the line, and leaves nothing open.
    history::Store store = line.store();
    const auto kept = store.changeover(id);
    QVERIFY(kept);
    QCOMPARE(kept->state, holds == u"after" ? history::ChangeoverState::Written
                                            : history::ChangeoverState::RolledBack);
    const auto open = store.openChangeovers(QFileInfo(line.path).absoluteFilePath());
    QVERIFY(open && open->empty());
}

void TestWhole::confirmed_data() {
    QTest::addColumn<QString>("how"); // "confirm", "wait", "kill"
    QTest::addColumn<QString>("within");
    QTest::addColumn<QStringList>("states"); // the waiting kqctl's
    QTest::addColumn<QString>("holds");
    QTest::newRow("confirmed in time")
        << "confirm"
        << "30s" << QStringList{"written", "written", "written"} << "after";
    QTest::newRow("not confirmed")
        << "wait"
        << "2s" << QStringList{"rolled-back", "rolled-back", "rolled-back"} << "before";
    QTest::newRow("the waiting kqctl killed") << "kill"
                                              << "2s" << QStringList{} << "before";
}

void TestWhole::confirmed() {
    QFETCH(QString, how);
    QFETCH(QString, within);
    QFETCH(QStringList, states);
    QFETCH(QString, holds);
    Line line(3);
    QProcess p;
    line.start(p, line.apply({QStringLiteral("--confirm-within"), within}));
    const QString said = waitForTrial(p);
    QVERIFY2(said.contains(QStringLiteral("kqctl line confirm")), qPrintable(said));
    // On trial: a new changeover of the line is refused.
    const test::KqctlRun again = line.kqctl(line.apply({}));
    QCOMPARE(again.status, 2);
    QVERIFY2(again.err.contains(QStringLiteral("確定待ちの切り替えがあります")),
             qPrintable(again.err));
    QCOMPARE(line.holds(), QStringList(3, "after"));
    QString id;
    if (how == u"confirm") {
        const test::KqctlRun confirm =
            line.kqctl({QStringLiteral("line"), QStringLiteral("confirm"), line.path});
        QCOMPARE(confirm.status, 0);
    } else if (how == u"kill") {
        p.kill();
        QVERIFY(p.waitForFinished(5000));
        QTest::qWait(2500); // past the deadline
        QCOMPARE(line.holds(), QStringList(3, "after"));
        // The next command on the line rolls it back first.
        const test::KqctlRun check = line.kqctl({QStringLiteral("line"), QStringLiteral("check"),
                                                 line.path, QStringLiteral("--group")});
        QVERIFY2(check.err.contains(QStringLiteral("確定されなかったため")), qPrintable(check.err));
        QCOMPARE(check.status, 4); // the controllers differ from the recipe again
        QCOMPARE(line.holds(), QStringList(3, holds));
        // Each station's rollback is in the history with the changeover's id.
        history::Store store = line.store();
        const auto entries = store.list({});
        QVERIFY(entries);
        QStringList rolledBack;
        for (const history::Entry& e : *entries) {
            if (e.operation == history::Operation::Rollback && !e.changeover.isEmpty() &&
                e.outcome == history::Outcome::Ok)
                rolledBack << e.station;
        }
        rolledBack.sort();
        QCOMPARE(rolledBack, (QStringList{"S0", "S1", "S2"}));
        return;
    }
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(::states(QString::fromUtf8(p.readAllStandardOutput()), &id), states);
    QCOMPARE(p.exitCode(), holds == u"after" ? 0 : 1);
    QCOMPARE(line.holds(), QStringList(3, holds));
    // Decided: nothing is left for the next command.
    const test::KqctlRun confirm =
        line.kqctl({QStringLiteral("line"), QStringLiteral("confirm"), line.path});
    QCOMPARE(confirm.status, 1);
    history::Store store = line.store();
    const auto kept = store.changeover(id);
    QVERIFY(kept);
    QCOMPARE(kept->state, how == u"confirm" ? history::ChangeoverState::Confirmed
                                            : history::ChangeoverState::RolledBack);
}

// kqctl killed while it writes the line, some stations written and one
// still writing: the next command on the line finds the changeover left
// writing and rolls every station back first, as a signal would have.
void TestWhole::killedMidWrite_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("rollingBack"); // a program that took it over died too
    QTest::addColumn<QString>("said");
    QTest::newRow("--atomic") << "--atomic" << QString() << false
                              << "書き込みの途中で終わっていたため";
    QTest::newRow("--confirm-within") << "--confirm-within"
                                      << "60s" << false << "書き込みの途中で終わっていたため";
    QTest::newRow("its rollback cut short too")
        << "--atomic" << QString() << true << "書き込み前のデータに戻す途中で終わっていたため";
}

void TestWhole::killedMidWrite() {
    QFETCH(QString, option);
    QFETCH(QString, value);
    QFETCH(bool, rollingBack);
    QFETCH(QString, said);
    Line line(3);
    sim::Engine& slow = line.controllers[1]->engine;
    slow.addFault(*sim::parseFault(QStringLiteral("answer,delay=100")));
    QStringList more{option};
    if (!value.isEmpty())
        more << value;
    QProcess p;
    line.start(p, line.apply(more));
    QTRY_VERIFY_WITH_TIMEOUT(line.sent(0, "0WD1F") && line.sent(2, "0WD1F") && line.sent(1, "0WD"),
                             20000);
    QVERIFY2(!line.sent(1, "0WD1F"), "S1 ended its write before kqctl was killed");
    p.kill();
    QVERIFY(p.waitForFinished(5000));
    slow.clearFaults();
    QTest::qWait(300); // S1's late answer to the killed kqctl is gone by
    QCOMPARE(line.holds().mid(0, 1), QStringList{"after"});
    if (rollingBack)
        QCOMPARE(
            QProcess::execute(QStringLiteral("sqlite3"),
                              {line.home.filePath(QStringLiteral("zozavado/history.sqlite")),
                               QStringLiteral("UPDATE changeovers SET state = 'rolling-back'")}),
            0);
    const test::KqctlRun check = line.kqctl(
        {QStringLiteral("line"), QStringLiteral("check"), line.path, QStringLiteral("--group")});
    QVERIFY2(check.err.contains(said), qPrintable(check.err));
    QVERIFY2(check.err.contains(QStringLiteral("切り替えが中断されたため")), qPrintable(check.err));
    QCOMPARE(check.status, 4); // the controllers differ from the recipe again
    QVERIFY2(line.holds() == QStringList(3, "before"), qPrintable(check.err));
    history::Store store = line.store();
    const auto open = store.openChangeovers(QFileInfo(line.path).absoluteFilePath());
    QVERIFY(open && open->empty());
    const auto entries = store.list({});
    QVERIFY(entries);
    QStringList rolledBack;
    QString id;
    for (const history::Entry& e : *entries) {
        if (e.operation == history::Operation::Rollback && e.outcome == history::Outcome::Ok) {
            rolledBack << e.station;
            id = e.changeover;
        }
    }
    rolledBack.sort();
    QCOMPARE(rolledBack, (QStringList{"S0", "S1", "S2"}));
    const auto kept = store.changeover(id);
    QVERIFY(kept);
    QCOMPARE(kept->state, history::ChangeoverState::RolledBack);
    QCOMPARE(int(kept->stations.size()), 3);
}

// A history that refuses to keep the changeover while it is written: the
// line is written as it would be without the history, and kqctl says what
// a program ended on the way would have left.
void TestWhole::notKeptWhileWritten() {
    Line line(2);
    QCOMPARE(line.kqctl({QStringLiteral("line"), QStringLiteral("check"), line.path}).status, 4);
    QCOMPARE(
        QProcess::execute(QStringLiteral("sqlite3"),
                          {line.home.filePath(QStringLiteral("zozavado/history.sqlite")),
                           QStringLiteral("CREATE TRIGGER refused BEFORE INSERT ON changeovers "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END;")}),
        0);
    const test::KqctlRun apply = line.kqctl(line.apply({QStringLiteral("--atomic")}));
    QCOMPARE(apply.status, 0);
    QCOMPARE(line.holds(), QStringList(2, "after"));
    QVERIFY2(apply.err.contains(QStringLiteral("を履歴に記録できませんでした。書き込みの途中で"
                                               "プログラムが終わると、書き込み前のデータに戻せ"
                                               "ません。")),
             qPrintable(apply.err));
    QCOMPARE(apply.err.count(QStringLiteral("を履歴に記録できませんでした")), 1);
}

// Eight stations changed over atomically, again and again, each station
// drawing a fault of its own (none, a silent block, an error reply, the
// line dropped), and now and then a signal at a random moment. After each
// run every controller holds its whole set from before or the whole
// recipe; kqctl says which, and so does the history: the last read of the
// station in this changeover is its snapshot's set when it is back.
void TestWhole::property() {
    const int runs = qEnvironmentVariableIntValue("ZZ_WHOLE_RUNS") > 0
                         ? qEnvironmentVariableIntValue("ZZ_WHOLE_RUNS")
                         : 24;
    const quint32 seed = qEnvironmentVariableIsSet("ZZ_WHOLE_SEED")
                             ? qEnvironmentVariable("ZZ_WHOLE_SEED").toUInt()
                             : QRandomGenerator::global()->generate();
    qInfo("seed %u, %d runs (ZZ_WHOLE_SEED, ZZ_WHOLE_RUNS)", seed, runs);
    QRandomGenerator random(seed);
    constexpr int kStations = 8;
    Line line(kStations);
    const char* writes[] = {"0WD02", "0WD04", "0WD03", "0WD05", "0WD1F", "0WD00", "0WD01"};
    int faults = 0, stops = 0, back = 0, kept = 0;
    for (int run = 0; run < runs; ++run) {
        // A third of the runs without faults of the controllers.
        const bool faulty = random.bounded(3) != 0;
        for (const auto& c : line.controllers) {
            c->engine.clearFaults();
            for (qsizetype b = 0; b < kBlocks.size(); ++b)
                c->engine.setBlock(kBlocks[b], line.before[b]);
            const int draw = faulty ? int(random.bounded(8)) : 3;
            const char* at = writes[random.bounded(7)];
            QString fault;
            if (draw == 0)
                fault = QStringLiteral("silent,match=%1,times=1").arg(QLatin1String(at));
            else if (draw == 1)
                fault = QStringLiteral("error=04,match=%1,times=1").arg(QLatin1String(at));
            else if (draw == 2)
                fault = QStringLiteral("drop,match=%1,times=1").arg(QLatin1String(at));
            if (!fault.isEmpty()) {
                c->engine.addFault(*sim::parseFault(fault));
                ++faults;
            }
        }
        QProcess p;
        line.start(p, line.apply({QStringLiteral("--atomic")}));
        if (random.bounded(4) == 0) {
            ++stops;
            p.waitForFinished(int(random.bounded(600)));
            if (p.state() == QProcess::Running)
                ::kill(pid_t(p.processId()), SIGINT);
        }
        QVERIFY(p.state() == QProcess::NotRunning || p.waitForFinished(60000));
        QString id;
        const QStringList said = states(QString::fromUtf8(p.readAllStandardOutput()), &id);
        const QString context = QStringLiteral("seed %1, run %2: %3")
                                    .arg(seed)
                                    .arg(run)
                                    .arg(QString::fromUtf8(p.readAllStandardError()));
        const QStringList holds = line.holds();
        QVERIFY2(!holds.contains(QStringLiteral("mixed")), qPrintable(context));
        // A signal before kqctl took its signals over ends it before it
        // opened any controller.
        if (p.exitStatus() == QProcess::CrashExit) {
            QVERIFY2(holds == QStringList(kStations, "before"), qPrintable(context));
            ++back;
            continue;
        }
        QVERIFY2(said.size() == kStations, qPrintable(context));
        // All or nothing, as kqctl says.
        const bool all = holds == QStringList(kStations, "after");
        QVERIFY2(all || holds == QStringList(kStations, "before"), qPrintable(context));
        const QStringList untouched{"rolled-back", "not-written", "stopped"};
        for (int i = 0; i < kStations; ++i) {
            const bool right =
                holds[i] == u"after" ? said[i] == u"written" : untouched.contains(said[i]);
            QVERIFY2(right, qPrintable(context + said.join(u' ')));
        }
        all ? ++kept : ++back;
        // The history: the station's last read in this changeover.
        history::Store store = line.store();
        // This run's entries are among the newest (a station leaves at most
        // eight in a changeover).
        history::Store::Filter newest;
        newest.limit = 20 * kStations;
        const auto entries = store.list(newest, nullptr, true);
        QVERIFY(entries);
        for (int i = 0; i < kStations; ++i) {
            const QString station = QStringLiteral("S%1").arg(i);
            const history::Entry* last = nullptr;
            const history::Entry* snapshot = nullptr;
            for (const history::Entry& e : *entries) {
                if (e.changeover != id || e.station != station)
                    continue;
                if (!last && (e.operation == history::Operation::Verify ||
                              e.operation == history::Operation::Snapshot))
                    last = &e;
                if (e.operation == history::Operation::Snapshot)
                    snapshot = &e;
            }
            if (!snapshot) { // nothing was read, so nothing was written
                QVERIFY2(holds[i] == u"before", qPrintable(context));
                continue;
            }
            QVERIFY2(last, qPrintable(context));
            QCOMPARE(last->kqd == snapshot->kqd, holds[i] == u"before");
        }
    }
    qInfo("%d runs: %d faults drawn, %d signals; %d kept whole, %d back whole", runs, faults, stops,
          kept, back);
}

QTEST_GUILESS_MAIN(TestWhole)
#include "tst_whole.moc"
