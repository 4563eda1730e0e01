// The I/O monitor against the emulated controller: its lamps, its start
// and stop button, failures that stop the polling, polls that never
// overlap, and a close that waits for a running poll.

#include "control/inputoutputwindow.h"
#include "link/qtserialport.h"
#include "sim/ptyserver.h"
#include "sim/simport.h"
#include "support/emulatorfixture.h"
#include "support/fixture.h"
#include "support/replyport.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using namespace zz;
using namespace zz::test;
using control::InputOutputWindow;
using control::IoSignal;

namespace {

QStringList texts(const ScriptedPrompter& prompter) {
    QStringList list;
    for (const Prompt& p : prompter.asked())
        list.append(p.text);
    return list;
}

// The monitor of a main window, open as the menu opens it but not modal,
// so that the test can go on.
std::unique_ptr<InputOutputWindow> openMonitor(MainWindow& w) {
    auto monitor = std::make_unique<InputOutputWindow>([&w] { return w.InputOutputPoll(); }, &w);
    monitor->show();
    return monitor;
}

int polls(const sim::Engine& engine) {
    return int(engine.commands().count("0RD20"));
}

// '1' lit, '0' dark, top to bottom.
QByteArray lampPattern(const InputOutputWindow& monitor) {
    QByteArray text;
    for (int i = 0; i < control::kIoSignalCount; ++i)
        text += monitor.isLit(IoSignal(i)) ? '1' : '0';
    return text;
}

void verifyStoppedByFailure(const InputOutputWindow& monitor) {
    QVERIFY(monitor.TusinStop);
    QVERIFY(!monitor.TusinTyu);
    QVERIFY(!monitor.timerInputOutput->isActive());
    QCOMPARE(monitor.cmdMonitor->text(), QStringLiteral("モニター"));
    QVERIFY(monitor.cmdMonitor->isEnabled());
    QVERIFY(!monitor.cmdTojiru->isEnabled());
}

} // namespace

class TestIoMonitor : public QObject {
    Q_OBJECT
private slots:
    void window();
    void lamps_data();
    void lamps();
    void stopAndRestart();
    void failureStopsPolling_data();
    void failureStopsPolling();
    void pollsNeverOverlap();
    void closeWaitsForThePoll_data();
    void closeWaitsForThePoll();
    void openedFromTheMenu();
    void pollsOverASerialDevice();
};

void TestIoMonitor::window() {
    EmulatorFixture f;
    MainWindow& w = f.open();
    const auto monitor = openMonitor(w);
    QCOMPARE(monitor->objectName(), QStringLiteral("frmInputOutput"));
    QCOMPARE(monitor->windowTitle(), QStringLiteral("Input/Output"));
    QVERIFY(monitor->isModal());
    const char* const labels[][2] = {
        {"lblKyosei", "強制運転"},       {"lblUnten", "運転"}, {"lblWorkKen", "先端ﾜｰｸ検出"},
        {"lblManpaiKen", "満杯検出"},    {"lblAlarm", "ｱﾗｰﾑ"}, {"lblStop", "停止中"},
        {"lblToridasiOk", "取り出しOK"}, {"lblManpai", "満杯"}};
    int previousTop = -1;
    int gaps[control::kIoSignalCount] = {};
    for (int i = 0; i < control::kIoSignalCount; ++i) {
        const InputOutputWindow::Lamp& lamp = monitor->lamps[i];
        QCOMPARE(lamp.label->objectName(), QString::fromLatin1(labels[i][0]));
        QCOMPARE(lamp.label->text(), QString::fromUtf8(labels[i][1]));
        QCOMPARE(lamp.white->accessibleName(), lamp.label->text());
        QCOMPARE(lamp.white->accessibleDescription(), QStringLiteral("消灯"));
        QVERIFY(lamp.red->isHidden());
        QVERIFY(lamp.white->isVisible());
        // The red picture lies on the white one.
        QCOMPARE(lamp.red->mapTo(monitor.get(), QPoint()),
                 lamp.white->mapTo(monitor.get(), QPoint()));
        const int top = lamp.label->mapTo(monitor.get(), QPoint()).y();
        if (i > 0)
            gaps[i] = top - previousTop;
        previousTop = top;
    }
    QCOMPARE(monitor->lamps[7].white->objectName(), QStringLiteral("imgManpai"));
    QCOMPARE(monitor->lamps[0].red->objectName(), QStringLiteral("imgKyoseiRed"));
    QVERIFY(gaps[4] > gaps[3] && gaps[4] > gaps[5]);
    QCOMPARE(monitor->cmdMonitor->text(), QStringLiteral("モニター停止"));
    QCOMPARE(monitor->cmdTojiru->text(), QStringLiteral("閉じる"));
    QVERIFY(!monitor->cmdTojiru->isEnabled());
    QCOMPARE(monitor->timerInputOutput->interval(), 200);
    QVERIFY(monitor->timerInputOutput->isActive());
    QVERIFY(!monitor->TusinStop);
    // Polling begins with the first tick.
    QCOMPARE(f.port.engine.commands().size(), 0);
}

void TestIoMonitor::lamps_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("lit");
    QTest::newRow("08 00 00") << QByteArray::fromHex("080000") << QByteArray("11111000");
    QTest::newRow("10 C0 26") << QByteArray::fromHex("10C026") << QByteArray("00000011");
}

void TestIoMonitor::lamps() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, lit);
    EmulatorFixture f;
    MainWindow& w = f.open();
    f.port.engine.setIoBytes(quint8(bytes[0]), quint8(bytes[1]), quint8(bytes[2]));
    const auto monitor = openMonitor(w);
    QTRY_COMPARE(polls(f.port.engine), 2);
    QTRY_VERIFY(!monitor->TusinTyu);
    QCOMPARE(lampPattern(*monitor), lit);
    for (int i = 0; i < control::kIoSignalCount; ++i)
        QCOMPARE(monitor->lamps[i].white->accessibleDescription(),
                 lit[i] == '1' ? QStringLiteral("点灯") : QStringLiteral("消灯"));
    // Every poll checks the link first and closes the port after.
    QCOMPARE(f.port.engine.commands().mid(0, 4),
             (QList<QByteArray>{"0CM1", "0RD20", "0CM1", "0RD20"}));
    QVERIFY(!f.port.isOpen());
    QVERIFY(f.prompter.asked().isEmpty());

    // The lamps follow the controller; they go dark again too.
    f.port.engine.setIoBytes(0x20, 0x40, 0x26);
    const int before = polls(f.port.engine);
    QTRY_VERIFY(polls(f.port.engine) >= before + 2);
    QTRY_VERIFY(!monitor->TusinTyu);
    QCOMPARE(lampPattern(*monitor), QByteArray("00100110"));
    QCOMPARE(monitor->lamps[int(IoSignal::Kyosei)].white->accessibleDescription(),
             QStringLiteral("消灯"));
}

void TestIoMonitor::stopAndRestart() {
    EmulatorFixture f;
    MainWindow& w = f.open();
    f.port.engine.setIoBytes(0x08, 0x00, 0x00);
    const auto monitor = openMonitor(w);
    QTRY_VERIFY(polls(f.port.engine) >= 1 && !monitor->TusinTyu);

    QTest::mouseClick(monitor->cmdMonitor, Qt::LeftButton);
    QCOMPARE(monitor->cmdMonitor->text(), QStringLiteral("モニター"));
    QVERIFY(monitor->cmdTojiru->isEnabled());
    QVERIFY(monitor->TusinStop);
    // Stopped: no more polls, the lamps keep the last reply.
    const int stoppedAt = f.port.engine.commands().size();
    f.port.engine.setIoBytes(0x10, 0xC0, 0x26);
    QTest::qWait(500);
    QCOMPARE(f.port.engine.commands().size(), stoppedAt);
    QCOMPARE(lampPattern(*monitor), QByteArray("11111000"));

    QTest::mouseClick(monitor->cmdMonitor, Qt::LeftButton);
    QCOMPARE(monitor->cmdMonitor->text(), QStringLiteral("ﾓﾆﾀｰ停止"));
    QVERIFY(!monitor->cmdTojiru->isEnabled());
    QVERIFY(!monitor->TusinStop);
    QTRY_COMPARE(lampPattern(*monitor), QByteArray("00000011"));

    QTest::mouseClick(monitor->cmdMonitor, Qt::LeftButton);
    QCOMPARE(monitor->cmdMonitor->text(), QStringLiteral("モニター"));
    QTRY_VERIFY(!monitor->TusinTyu);
    QTest::mouseClick(monitor->cmdTojiru, Qt::LeftButton);
    QVERIFY(monitor->isHidden());
    QVERIFY(f.prompter.asked().isEmpty());
    QVERIFY(!f.port.isOpen());
}

void TestIoMonitor::failureStopsPolling_data() {
    QTest::addColumn<QByteArray>("checkReply");
    QTest::addColumn<QByteArray>("readReply"); // empty: no answer
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("alarmNo");
    const QByteArray ok("0CM1\r\n");
    QTest::newRow("link check answered wrongly")
        << QByteArray("0CM0\r\n") << QByteArray() << QStringList{kTimeout} << "";
    QTest::newRow("error reply") << ok << QByteArray("0%%04\r\n") << QStringList{kTimeout} << "04";
    QTest::newRow("22 characters")
        << ok << QByteArray("0RD20000000000080000\r\n") << QStringList{kTimeout} << "";
    QTest::newRow("wrong echo") << ok << QByteArray("0RD050000000000080000\r\n")
                                << QStringList{kTimeout} << "";
    QTest::newRow("bytes not hexadecimal")
        << ok << QByteArray("0RD20000000000008XX00\r\n") << QStringList{kTimeout} << "";
    QTest::newRow("no answer") << ok << QByteArray() << QStringList{kTimeout} << "";
}

void TestIoMonitor::failureStopsPolling() {
    QFETCH(QByteArray, checkReply);
    QFETCH(QByteArray, readReply);
    QFETCH(QStringList, messages);
    QFETCH(QString, alarmNo);
    WindowFixture<ReplyPort> f;
    MainWindow& w = f.open();
    f.port.answers.insert("0CM1", checkReply);
    if (!readReply.isEmpty())
        f.port.answers.insert("0RD20", readReply);
    const auto monitor = openMonitor(w);
    QTRY_VERIFY_WITH_TIMEOUT(monitor->TusinStop, 7000);

    verifyStoppedByFailure(*monitor);
    QCOMPARE(texts(f.prompter), messages);
    QCOMPARE(w.lblAlarmNo->text(), alarmNo);
    QCOMPARE(lampPattern(*monitor), QByteArray("00000000"));
    QVERIFY(!f.port.isOpen());
    const qsizetype sent = f.port.commands.size();
    QTest::qWait(450);
    QCOMPARE(f.port.commands.size(), sent);

    // Restarted and stopped again, the window can be closed by its button.
    f.port.answers = {{"0CM1", "0CM1\r\n"}, {"0RD20", "0RD200000000000080000\r\n"}};
    f.prompter.clearAsked();
    QTest::mouseClick(monitor->cmdMonitor, Qt::LeftButton);
    QCOMPARE(monitor->cmdMonitor->text(), QStringLiteral("ﾓﾆﾀｰ停止"));
    QTRY_COMPARE(lampPattern(*monitor), QByteArray("11111000"));
    QTest::mouseClick(monitor->cmdMonitor, Qt::LeftButton);
    QTRY_VERIFY(!monitor->TusinTyu);
    QVERIFY(monitor->cmdTojiru->isEnabled());
    QVERIFY(f.prompter.asked().isEmpty());
}

void TestIoMonitor::pollsNeverOverlap() {
    // Replies slower than the poll interval, and the polling stopped and
    // restarted while a poll waits: the ticks that fall during a poll are
    // passed over, and the polling goes on without a failure.
    EmulatorFixture f;
    MainWindow& w = f.open();
    f.port.engine.addFault(*sim::parseFault(QStringLiteral("answer,match=0RD20,delay=450")));
    const auto monitor = openMonitor(w);
    bool restarted = false;
    QTimer watcher;
    watcher.setInterval(5);
    connect(&watcher, &QTimer::timeout, &w, [&] {
        if (restarted || polls(f.port.engine) != 1 || !w.isWaitingForReply())
            return;
        restarted = true;
        QTest::mouseClick(monitor->cmdMonitor, Qt::LeftButton);
        QTest::mouseClick(monitor->cmdMonitor, Qt::LeftButton);
    });
    watcher.start();
    QTRY_VERIFY_WITH_TIMEOUT(polls(f.port.engine) >= 3, 5000);
    watcher.stop();
    QTRY_VERIFY(!monitor->TusinTyu);
    QVERIFY(restarted);
    QVERIFY(!monitor->TusinStop);
    QCOMPARE(monitor->cmdMonitor->text(), QStringLiteral("ﾓﾆﾀｰ停止"));
    QVERIFY(f.prompter.asked().isEmpty());
    const QList<QByteArray> commands = f.port.engine.commands();
    for (qsizetype i = 0; i < commands.size(); ++i)
        QCOMPARE(commands[i], QByteArray(i % 2 == 0 ? "0CM1" : "0RD20"));
    monitor->close();
    QTRY_VERIFY(monitor->isHidden());
}

void TestIoMonitor::closeWaitsForThePoll_data() {
    QTest::addColumn<bool>("escape"); // Escape, else the window frame
    QTest::newRow("frame") << false;
    QTest::newRow("Escape") << true;
}

void TestIoMonitor::closeWaitsForThePoll() {
    QFETCH(bool, escape);
    EmulatorFixture f;
    MainWindow& w = f.open();
    f.port.engine.setIoBytes(0x10, 0xC0, 0x26);
    f.port.engine.addFault(*sim::parseFault(QStringLiteral("answer,match=0RD20,delay=400")));
    const auto monitor = openMonitor(w);
    // The close comes while the first poll waits for its status reply.
    bool waited = false, stillOpen = false, pending = false;
    QTimer watcher;
    watcher.setInterval(5);
    connect(&watcher, &QTimer::timeout, &w, [&] {
        if (waited || polls(f.port.engine) != 1 || !w.isWaitingForReply())
            return;
        waited = true;
        if (escape)
            QTest::keyClick(monitor.get(), Qt::Key_Escape);
        else
            monitor->close();
        stillOpen = monitor->isVisible() && monitor->TusinTyu;
        pending = monitor->isClosePending();
    });
    watcher.start();
    // The poll finishes first, then the window goes; no poll follows.
    QTRY_VERIFY(waited);
    watcher.stop();
    QVERIFY(stillOpen);
    QVERIFY(pending);
    QTRY_VERIFY(monitor->isHidden());
    QVERIFY(!monitor->TusinTyu);
    QVERIFY(!w.isWaitingForReply());
    QCOMPARE(lampPattern(*monitor), QByteArray("00000011"));
    QVERIFY(!f.port.isOpen());
    QTest::qWait(450);
    QCOMPARE(polls(f.port.engine), 1);
    QVERIFY(f.prompter.asked().isEmpty());
}

void TestIoMonitor::openedFromTheMenu() {
    EmulatorFixture f;
    MainWindow& w = f.open();
    f.port.engine.setIoBytes(0x08, 0x00, 0x00);
    QString title;
    bool modal = false;
    QByteArray lit;
    QTimer::singleShot(0, &w, [&] {
        auto* monitor = qobject_cast<InputOutputWindow*>(QApplication::activeModalWidget());
        if (!monitor)
            return;
        title = monitor->windowTitle();
        modal = monitor->isModal();
        QTRY_VERIFY(polls(f.port.engine) >= 1 && !monitor->TusinTyu);
        lit = lampPattern(*monitor);
        monitor->close();
    });
    w.mnuShowInpOutp->trigger();
    QCOMPARE(title, QStringLiteral("Input/Output"));
    QVERIFY(modal);
    QCOMPARE(lit, QByteArray("11111000"));
    // Made afresh on each opening.
    QVERIFY(!w.findChild<InputOutputWindow*>());
    QVERIFY(!f.port.isOpen());
    // Move mode keeps the monitor out of reach.
    w.cmdModeChange_Click();
    QVERIFY(!w.mnuShowInpOutp->isEnabled());
}

void TestIoMonitor::pollsOverASerialDevice() {
    // The real serial port on a pseudo-terminal, the controller at 9600
    // baud: each poll opens the device, checks the link, reads the status
    // and closes it again.
    sim::Engine engine;
    engine.setPaced(true);
    engine.setIoBytes(0x10, 0xC0, 0x26);
    sim::PtyServer server(engine);
    QVERIFY(server.start());
    link::QtSerialPort port({{1, server.devicePath()}});
    EmulatorFixture f;
    MainWindow& w = f.open(port);
    const auto monitor = openMonitor(w);
    QTRY_VERIFY_WITH_TIMEOUT(polls(engine) >= 3, 5000);
    QTRY_VERIFY(!monitor->TusinTyu);
    QVERIFY(!monitor->TusinStop);
    QCOMPARE(lampPattern(*monitor), QByteArray("00000011"));
    QVERIFY(f.prompter.asked().isEmpty());
    QVERIFY(!port.isOpen());
    monitor->close();
    QVERIFY(monitor->isHidden());
}

QTEST_MAIN(TestIoMonitor)
#include "tst_iomonitor.moc"
