// Many controllers at once: three stations on the emulator over
// pseudo-terminals, checked, written and changed over through the fleet,
// through the line window and through kqctl (line check, write on three
// devices, line apply), with every station answering, one silent, one
// stopped while its controller answers (the window's "中止", kqctl's SIGINT),
// and one controller named twice.

#include "line/linewindow.h"
#include "line/outcome.h"
#include "line/stationwork.h"
#include "session/fleet.h"
#include "support/exampleset.h"
#include "support/ptycontroller.h"
#include "support/scriptedprompter.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace zz;

namespace {

// S1 (index 1) is the station that gets the fault or the stop. S2 (index 2) is the one that names
// S0's controller again in the "same device" rows.
constexpr int kStations = 3;
// The data blocks compared between controllers, in a fixed order. held() lists them in this order,
// and the "part" case finds a block's place with indexOf on this list.
const QList<QByteArray> kBlocks{"02", "04", "00", "01", "03", "05"};

// The window's control of that object name.
template <class T> T* child(const QWidget& window, const char* name) {
    // qFatal rather than a null pointer, so a renamed or missing control stops the run at once and
    // names the control.
    T* found = window.findChild<T*>(QLatin1StringView(name));
    if (!found)
        qFatal("no %s in the window", name);
    return found;
}

// Lists a controller's blocks in kBlocks order, so two controllers' contents compare as one list
// in a single QCOMPARE.
QList<QByteArray> held(const sim::Engine& engine) {
    QList<QByteArray> blocks;
    for (const QByteArray& b : kBlocks)
        blocks << engine.block(b);
    return blocks;
}

// A plain write's result in the outcomes' words.
QString writeKey(const session::WriteResult& r) {
    // A successful write maps to Written. Otherwise r.failure is read, which is only done after
    // ok() is false. Stopped and TimedOut map to their own outcomes, and every other failure kind
    // maps to Failed.
    if (r.ok())
        return QString::fromLatin1(line::outcomeKey(line::Outcome::Written));
    switch (r.failure->kind) {
    case session::FailureKind::Stopped:
        return QString::fromLatin1(line::outcomeKey(line::Outcome::Stopped));
    case session::FailureKind::TimedOut:
        return QString::fromLatin1(line::outcomeKey(line::Outcome::NoAnswer));
    default:
        return QString::fromLatin1(line::outcomeKey(line::Outcome::Failed));
    }
}

QString key(line::Outcome outcome) {
    return QString::fromLatin1(line::outcomeKey(outcome));
}

// What kqctl's JSON says of a controller, in the outcomes' words: as
// outcomeOf() names a check's and a changeover's result, and writeKey() a
// write's. Its own `outcome` is the outcome's verdict.
QString kqctlKey(const QString& job, const QJsonObject& c) {
    // The branches are tried in order, and that order decides the key. In a changeover a silent
    // station has no `rollback`, so it reaches the NotWritten branch before the timeout branch.
    // That yields "not-written", as the "one silent" changeover row expects, not "no-answer".
    const QString verdict = c[u"outcome"].toString();
    const QString kind = c[u"error"].toObject()[u"kind"].toString();
    line::Outcome outcome = line::Outcome::Failed;
    if (verdict == u"ok")
        outcome = job == u"check" ? line::Outcome::Matches : line::Outcome::Written;
    else if (verdict == u"differs")
        outcome = line::Outcome::Differs;
    else if (kind == u"interrupted")
        outcome = line::Outcome::Stopped;
    else if (job == u"changeover" && !c.contains(u"rollback"))
        outcome = line::Outcome::NotWritten;
    else if (job == u"changeover")
        outcome = c[u"rollback"].toObject() == QJsonObject{{"held", true}, {"outcome", "held"}}
                      ? line::Outcome::RolledBack
                      : line::Outcome::RollbackFailed;
    else if (kind == u"timeout" || kind == u"cannot-open" || kind == u"port-lost")
        outcome = line::Outcome::NoAnswer;
    else if (kind == u"controller-error")
        outcome = line::Outcome::Alarm;
    // Cross-checks kqctl's own verdict against the verdict the derived outcome implies. When they
    // disagree, " (said …)" is appended so the comparison with `outcomes` fails and shows both.
    if (verdict != QLatin1String(line::verdictKey(line::verdictOf(outcome))))
        return QStringLiteral("%1 (said %2)").arg(key(outcome), verdict);
    return key(outcome);
}

} // namespace

class TestFleet : public QObject {
    Q_OBJECT
private slots:
    void stations_data();
    void stations();
};

// Each row is built for each front. The window gets no "write" rows: its only writing path is the
// changeover through "cmdWriteSelected".
void TestFleet::stations_data() {
    QTest::addColumn<QString>("front");   // "fleet", "window", "kqctl"
    QTest::addColumn<QString>("job");     // "check", "write", "changeover"
    QTest::addColumn<QString>("fault");   // station S1's fault, or "same device"
    QTest::addColumn<QByteArray>("stop"); // "中止" once S1 got this command
    // One key per station in S0, S1, S2 order. These are empty for "same device", where the job is
    // refused before any station runs.
    QTest::addColumn<QStringList>("outcomes");
    // What S1 got; empty: as the others.
    QTest::addColumn<QList<QByteArray>>("s1Commands");
    // What S1 holds: "recipe", "before", or the blocks "02", "04" and "03"
    // of the recipe ("part").
    QTest::addColumn<QString>("s1Holds");
    const QList<QByteArray> none;
    // Stop rows end S1's commands at the read whose answer was delayed, because the stop comes
    // while that exchange waits.
    const QList<QByteArray> readTo04{"0CM1", "0RD02", "0RD04"};
    const QList<QByteArray> snapshotTo04{"0CM1", "0RD02", "0RD04"};
    for (const QString front : {"fleet", "window", "kqctl"}) {
        const bool window = front == u"window";
        // Returns the new row's QTestData so the columns can be streamed after it. The row is
        // named "front, job, what".
        auto row = [&](const char* job, const char* what) {
            return &QTest::addRow("%s, %s, %s", qPrintable(front), job, what);
        };
        *row("check", "all answer")
            << front << "check" << QString() << QByteArray()
            << QStringList{"matches", "matches", "matches"} << none << "recipe";
        *row("check", "one silent")
            << front << "check"
            << "silent" << QByteArray() << QStringList{"matches", "no-answer", "matches"}
            << QList<QByteArray>{"0CM1"} << "recipe";
        *row("check", "one stopped")
            << front << "check"
            << "answer,match=0RD04,delay=1500" << QByteArray("0RD04")
            << QStringList{"matches", "stopped", "matches"} << readTo04 << "recipe";
        *row("check", "same device twice")
            << front << "check"
            << "same device" << QByteArray() << QStringList{} << none << "recipe";
        // Plain writes are run only through the fleet and kqctl.
        if (!window) {
            *row("write", "all answer")
                << front << "write" << QString() << QByteArray()
                << QStringList{"written", "written", "written"} << none << "recipe";
            *row("write", "one silent")
                << front << "write"
                << "silent" << QByteArray() << QStringList{"written", "no-answer", "written"}
                << QList<QByteArray>{"0CM1"} << "before";
            *row("write", "one stopped mid-write")
                << front << "write"
                << "answer,match=0WD03,delay=1500" << QByteArray("0WD03")
                << QStringList{"written", "stopped", "written"}
                << QList<QByteArray>{"0CM1", "0WD02", "0WD04", "0WD03"} << "part";
            *row("write", "same device twice")
                << front << "write"
                << "same device" << QByteArray() << QStringList{} << none << "before";
        }
        *row("changeover", "all answer")
            << front << "changeover" << QString() << QByteArray()
            << QStringList{"written", "written", "written"} << none << "recipe";
        *row("changeover", "one silent")
            << front << "changeover"
            << "silent" << QByteArray() << QStringList{"written", "not-written", "written"}
            << QList<QByteArray>{"0CM1"} << "before";
        // Stopped before its first block: left as it was.
        *row("changeover", "one stopped in its snapshot")
            << front << "changeover"
            << "answer,match=0RD04,delay=1500" << QByteArray("0RD04")
            << QStringList{"written", "stopped", "written"} << snapshotTo04 << "before";
        // Stopped once its blocks go out: the write ends and is checked.
        *row("changeover", "one stopped mid-write")
            << front << "changeover"
            << "answer,match=0WD03,delay=1500" << QByteArray("0WD03")
            << QStringList{"written", "written", "written"} << none << "recipe";
        // A block refused once the recipe went out: the snapshot goes back.
        *row("changeover", "one rolled back")
            << front << "changeover"
            << "error=04,match=0WD01,times=1" << QByteArray()
            << QStringList{"written", "rolled-back", "written"} << none << "before";
        *row("changeover", "same device twice")
            << front << "changeover"
            << "same device" << QByteArray() << QStringList{} << none << "before";
    }
}

void TestFleet::stations() {
    QFETCH(QString, front);
    QFETCH(QString, job);
    QFETCH(QString, fault);
    QFETCH(QByteArray, stop);
    QFETCH(QStringList, outcomes);
    QFETCH(QList<QByteArray>, s1Commands);
    QFETCH(QString, s1Holds);
    QTemporaryDir home;
    const QString recipePath = home.filePath(QStringLiteral("recipe.kqd"));
    test::writeFile(recipePath, test::kExampleFile);
    test::PtyController c[kStations];
    // The blocks a controller holds before the test stores anything, taken from S0. They are the
    // reference for S1 in the "before" and "part" cases.
    const QList<QByteArray> before = held(c[0].engine);
    sim::Engine example;
    // A separate engine holding the example blocks. Its held() list is what a station that took
    // the recipe must end up holding.
    test::storeExampleBlocks(example, false);
    // For a check, every controller already holds the example blocks, so stations that answer
    // report "matches".
    if (job == u"check") {
        for (auto& each : c)
            test::storeExampleBlocks(each.engine, false);
    }
    const bool same = fault == u"same device";
    // The fault goes on S1's controller only. "same device" is a row marker, not a fault to parse.
    if (!fault.isEmpty() && !same)
        c[1].engine.addFault(*sim::parseFault(fault));
    line::Line l;
    for (int i = 0; i < kStations; ++i)
        l.stations.push_back({QStringLiteral("S%1").arg(i), c[i].device(), "recipe.kqd"});
    if (same) {
        // S2 names S0's controller by a link to it.
        const QString alias = home.filePath(QStringLiteral("feeder"));
        // S2 reaches S0's controller through a symbolic link, so the two paths differ as strings
        // but lead to one device.
        QVERIFY(QFile::link(c[0].device(), alias));
        l.stations[2].device = alias;
    }
    // The refusal text that names both stations and S2's link path. The fleet, the window and
    // kqctl's line commands are all expected to give these words.
    const QString said = QStringLiteral("ステーション「S0」と「S2」が同じデバイスです：%1")
                             .arg(l.stations[2].device);
    const QString linePath = home.filePath(QStringLiteral("line.kqline"));
    QVERIFY(line::writeLineFile(linePath, l));

    QStringList got;
    if (front == u"kqctl") {
        // kqctl as a user runs it, its settings and history in `home`; a
        // SIGINT once S1 has the command and the others have long been done.
        QStringList args;
        if (job == u"write") {
            args << QStringLiteral("write");
            for (const line::Station& s : l.stations)
                args << QStringLiteral("-d") << s.device;
            args << QStringLiteral("--no-snapshot") << recipePath;
        } else {
            // Check and changeover both go through the line file. A changeover is `line apply`
            // with `--reset`.
            args << QStringLiteral("line") << (job == u"check" ? "check" : "apply") << linePath;
            if (job == u"changeover")
                args << QStringLiteral("--reset");
        }
        args << QStringLiteral("--group") << QStringLiteral("--json");
        // Every job but a check passes `--yes`.
        if (job != u"check")
            args << QStringLiteral("--yes");
        QProcess kq;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points kqctl's settings and history into the temporary `home`.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        kq.setProcessEnvironment(env);
        QEventLoop loop;
        QObject::connect(&kq, &QProcess::finished, &loop, &QEventLoop::quit);
        // The loop ends when kqctl finishes or after 60000 ms. The NotRunning check below is what
        // catches the timeout.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        // kqctl cannot be asked whether S0 and S2 are done. Instead, their joint command list is
        // watched, and `quiet` is restarted whenever it changes.
        QList<QByteArray> others; // what S0 and S2 got, and since when
        QElapsedTimer quiet;
        quiet.start();
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const QList<QByteArray> now = c[0].engine.commands() + c[2].engine.commands();
            if (now != others) {
                others = now;
                quiet.restart();
            }
            const QList<QByteArray> commands = c[1].engine.commands();
            // SIGINT is sent only when S1's last command begins with the stop command and S0 and
            // S2 have sent nothing new for more than 300 ms.
            if (!stop.isEmpty() && !commands.isEmpty() && commands.last().startsWith(stop) &&
                quiet.elapsed() > 300) {
                watch.stop();
                ::kill(pid_t(kq.processId()), SIGINT);
            }
        });
        // Polls every 5 ms, so the stop lands while S1's delayed answer is still awaited.
        watch.start(5);
        kq.start(QStringLiteral(KQCTL_PATH), args);
        QVERIFY(kq.waitForStarted());
        loop.exec();
        QCOMPARE(kq.state(), QProcess::NotRunning);
        const QString out = QString::fromUtf8(kq.readAllStandardOutput());
        const QString err = QString::fromUtf8(kq.readAllStandardError());
        if (same) {
            // A plain write names the two device paths it was given twice. The line commands use
            // the station wording in `said`. Either way kqctl exits with 2.
            const QString twice =
                job == u"write" ? QStringLiteral("同じデバイスが二度指定されています：%1 と %2")
                                      .arg(l.stations[0].device, l.stations[2].device)
                                : said;
            QVERIFY2(err.contains(twice), qPrintable(err));
            QCOMPARE(kq.exitCode(), 2);
        } else {
            const QJsonArray controllers =
                QJsonDocument::fromJson(out.toUtf8()).object()[u"controllers"].toArray();
            // kqctl's output and error text are shown when the count is wrong, since a parse
            // failure also gives an empty array.
            QVERIFY2(controllers.size() == kStations, qPrintable(out + err));
            for (const QJsonValue each : controllers)
                got << kqctlKey(job, each.toObject());
            // A signal's status, as a shell reports it; else 1 unless all went well.
            const bool allWell =
                std::all_of(outcomes.begin(), outcomes.end(), [](const QString& o) {
                    return o == key(line::Outcome::Matches) || o == key(line::Outcome::Written);
                });
            // 130 after a SIGINT, 0 when every station matched or was written, and 1 otherwise.
            // For example, the "one silent" check row expects 1.
            QCOMPARE(kq.exitCode(), !stop.isEmpty() ? 130 : allWell ? 0 : 1);
        }
    } else if (front == u"fleet") {
        session::Fleet fleet({});
        std::vector<session::MemberSpec> members;
        for (const line::Station& s : l.stations)
            members.push_back({s.name, s.device});
        // An engaged optional is a refusal. For "same device" it must equal `said` and leave the
        // fleet with no members.
        const auto refused = fleet.setMembers(members);
        if (same) {
            QCOMPARE(refused.value_or(QString()), said);
            QCOMPARE(fleet.size(), 0);
        } else {
            QVERIFY(!refused);
            QCOMPARE(fleet.size(), kStations);
            const line::Recipe recipe = line::loadRecipe(recipePath, job != u"check");
            QVERIFY(recipe.refusal.isEmpty());
            std::vector<QString> keys(kStations);
            // "中止" once S1 has the command and the others are done.
            QTimer watch;
            // Unlike kqctl, the fleet is asked directly whether members 0 and 2 still run before
            // "中止".
            QObject::connect(&watch, &QTimer::timeout, [&] {
                const QList<QByteArray> commands = c[1].engine.commands();
                if (!stop.isEmpty() && !commands.isEmpty() && commands.last().startsWith(stop) &&
                    !fleet.isRunning(0) && !fleet.isRunning(2)) {
                    watch.stop();
                    fleet.stop();
                }
            });
            watch.start(5);
            QEventLoop loop;
            // The Changeover objects are owned here, so the raw pointer captured for onStop stays
            // valid while the fleet runs.
            std::vector<std::unique_ptr<line::Changeover>> changeovers(kStations);
            // Records one member's key at its index. `all` ends the loop once every member has
            // reported.
            auto each = [&](int m, QString key) { keys[size_t(m)] = key; };
            auto all = [&] { loop.quit(); };
            if (job == u"check") {
                fleet.run<line::CheckResult>(
                    [&](int m, std::function<void(line::CheckResult)> done) {
                        line::checkStation(fleet.session(m), fleet.byNumber(m), recipe, nullptr,
                                           std::move(done));
                    },
                    [&](int m, line::CheckResult r) {
                        each(m, QString::fromLatin1(line::outcomeKey(line::outcomeOf(r))));
                    },
                    all);
            } else if (job == u"write") {
                fleet.run<session::WriteResult>(
                    [&](int m, std::function<void(session::WriteResult)> done) {
                        fleet.session(m).WriteCtBlocks(recipe.set, std::move(done));
                    },
                    [&](int m, session::WriteResult r) {
                        each(m, writeKey(r));
                        // Which blocks went out, exactly.
                        QList<QByteArray> sent;
                        for (const QByteArray& command : c[m].engine.commands()) {
                            if (command.startsWith("0WD"))
                                sent << command.mid(3, 2);
                        }
                        // A result that misreports what went out gets a suffix, so the outcome
                        // comparison fails.
                        if (sent != r.sent)
                            keys[size_t(m)] += QStringLiteral(" (sent wrong)");
                    },
                    all);
            } else {
                fleet.run<line::ChangeoverResult>(
                    [&](int m, std::function<void(line::ChangeoverResult)> done) {
                        changeovers[size_t(m)] = std::make_unique<line::Changeover>(
                            fleet.session(m), fleet.byNumber(m), recipe, true, nullptr);
                        line::Changeover* changeover = changeovers[size_t(m)].get();
                        // Connects fleet.stop() to this member's changeover, so "中止" reaches a
                        // changeover already under way.
                        fleet.onStop(m, [changeover] { changeover->stop(); });
                        changeover->start(std::move(done));
                    },
                    [&](int m, line::ChangeoverResult r) {
                        each(m, QString::fromLatin1(line::outcomeKey(line::outcomeOf(r))));
                    },
                    all);
            }
            // If every member finished before this point, quit() was already called. exec() would
            // then block with nothing left to end it, so it runs only while work remains.
            if (fleet.isRunning())
                loop.exec();
            got = QStringList(keys.begin(), keys.end());
        }
    } else {
        test::ScriptedPrompter prompter;
        LineWindow w({}, nullptr, prompter);
        w.show();
        QVERIFY(w.openLine(linePath));
        // The window emits checkFinished when a check ends and when a changeover ends.
        QSignalSpy finished(&w, &LineWindow::checkFinished);
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const QList<QByteArray> commands = c[1].engine.commands();
            // A row counts as done once it is neither Checking nor Writing.
            auto done = [&](int row) {
                return w.state(row) != LineWindow::State::Checking &&
                       w.state(row) != LineWindow::State::Writing;
            };
            if (!stop.isEmpty() && !commands.isEmpty() && commands.last().startsWith(stop) &&
                done(0) && done(2)) {
                watch.stop();
                QTest::mouseClick(child<QPushButton>(w, "cmdStop"), Qt::LeftButton);
            }
        });
        watch.start(5);
        if (job == u"check") {
            QTest::mouseClick(child<QPushButton>(w, "cmdCheckAll"), Qt::LeftButton);
        } else {
            // Ticking the reset, selecting every station and answering the confirmation with Yes
            // makes "cmdWriteSelected" a changeover of all three.
            child<QCheckBox>(w, "chkResetAfterWrite")->setChecked(true);
            child<QTableWidget>(w, "tblStations")->selectAll();
            prompter.script({PromptAnswer::Yes});
            QTest::mouseClick(child<QPushButton>(w, "cmdWriteSelected"), Qt::LeftButton);
        }
        if (same) {
            // The refusal comes before anything starts, so nothing is checking, and the first
            // question shown carries `said`.
            QVERIFY(!w.isChecking());
            QCOMPARE(prompter.asked().value(0).text, said);
        } else {
            // Each row's final state is turned into a key through the outcomeKey overload that
            // takes the window's state.
            QVERIFY(finished.wait(30000));
            for (int row = 0; row < kStations; ++row)
                got << QString::fromLatin1(line::outcomeKey(w.state(row)));
        }
    }

    QCOMPARE(got, outcomes);
    if (same) {
        // The refusal must come before any controller is contacted.
        for (const auto& each : c)
            QVERIFY(each.engine.commands().isEmpty());
        return;
    }
    if (!s1Commands.isEmpty()) {
        // Nothing went out after the exchange that waited.
        QTest::qWait(100);
        QList<QByteArray> commands = c[1].engine.commands();
        for (QByteArray& command : commands)
            command.truncate(command.startsWith("0WD") ? 5 : command.size());
        QCOMPARE(commands, s1Commands);
    }
    const QList<QByteArray> recipe = held(example);
    for (int i = 0; i < kStations; ++i) {
        QList<QByteArray> expected = recipe;
        // "before": S1 kept the blocks it started with.
        if (i == 1 && s1Holds == u"before") {
            expected = before;
        } else if (i == 1 && s1Holds == u"part") {
            // "part": S1 starts from its original blocks. Blocks 02, 04 and 03 then take the
            // recipe's values, those being the blocks sent before the stop at "0WD03". For
            // instance, "03" sits at index 4 of kBlocks.
            expected = before;
            for (const QByteArray& b : {QByteArray("02"), QByteArray("04"), QByteArray("03")})
                expected[kBlocks.indexOf(b)] = recipe[kBlocks.indexOf(b)];
        }
        // Each station's blocks must equal what that station is expected to hold.
        QCOMPARE(held(c[i].engine), expected);
    }
    // A changeover stopped leaves the reset out; the others are reset.
    if (job == u"changeover")
        QCOMPARE(c[1].engine.commands().endsWith("0CM3"), stop.isEmpty() && fault.isEmpty());
}

QTEST_MAIN(TestFleet)
#include "tst_fleet.moc"
