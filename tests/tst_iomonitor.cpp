// The I/O monitor against the emulated controller: its lamps, its start
// and stop button, failures that stop the polling, polls that never
// overlap, and a close that waits for a running poll; its time line, the
// recording and the files kept around an alarm.

#include "common/systemerror.h"
#include "control/inputoutputwindow.h"
#include "control/iocsv.h"
#include "control/iotimelineview.h"
#include "link/qtserialport.h"
#include "sim/ptyserver.h"
#include "support/children.h"
#include "support/emulatorfixture.h"
#include "support/exampleset.h"
#include "support/fixture.h"
#include "support/replyport.h"
#include "support/simport.h"
#include "support/smalldisk.h"
#include "support/windowaccess.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>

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
std::unique_ptr<InputOutputWindow> openMonitor(MainWindow& w, Prompter& prompter,
                                               InputOutputWindow::Clock clock = {}) {
    auto monitor = std::make_unique<InputOutputWindow>([&w] { return w.InputOutputPoll(); },
                                                       prompter, &w, std::move(clock));
    monitor->show();
    return monitor;
}

int polls(const sim::Engine& engine) {
    return int(engine.commands().count("0RD20"));
}

// '1' lit, '0' dark, top to bottom.
// The dark picture of each lamp, which carries its state for assistive
// technology; indexed by IoSignal.
const char* const kWhiteLamps[] = {"imgKyoseiWhite",     "imgUntenWhite", "imgWorkKenWhite",
                                   "imgManpaiKenWhite",  "imgAlarmWhite", "imgStopWhite",
                                   "imgToridasiOkWhite", "imgManpai"};

QByteArray lampPattern(const InputOutputWindow& monitor) {
    QByteArray text;
    for (int i = 0; i < control::kIoSignalCount; ++i)
        text += monitor.isLit(IoSignal(i)) ? '1' : '0';
    return text;
}

// The first poll's time in the tests that set the clock: 2024-05-01
// 10:15:30.000 in Japan; a poll every 200 ms after it.
const QDateTime kFirstPoll(QDate(2024, 5, 1), QTime(10, 15, 30), Qt::OffsetFromUTC, 9 * 3600);

// A monitor whose polls the test makes itself, each at the time `now` holds.
std::unique_ptr<InputOutputWindow> monitorOnClock(MainWindow& w, Prompter& prompter,
                                                  const QDateTime& now) {
    auto monitor = openMonitor(w, prompter, [&now] { return now; });
    child<QTimer>(monitor, "timerInputOutput")->stop();
    return monitor;
}

// Starts recording into `path` as the user does: "記録", then the file picked.
void startRecording(InputOutputWindow& monitor, ScriptedPrompter& prompter, const QString& path) {
    prompter.files << FileChoice{path, QFileInfo(path).fileName()};
    QTest::mouseClick(child<QPushButton>(monitor, "cmdKiroku"), Qt::LeftButton);
}

// The signal's state the view drew at `x`: 1 high, 0 low, -1 no trace.
int drawnLevel(const QImage& image, const control::IoTimelineView& view, IoSignal signal, int x) {
    const QColor trace(31, 78, 154);
    auto traceNear = [&](int y) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (image.pixelColor(x, y + dy) == trace)
                return true;
        }
        return false;
    };
    const bool high = traceNear(view.highY(signal));
    const bool low = traceNear(view.lowY(signal));
    return high == low ? -1 : int(high);
}

void verifyStoppedByFailure(const InputOutputWindow& monitor) {
    QVERIFY(monitor.isPollingStopped());
    QVERIFY(!monitor.isPolling());
    QVERIFY(!child<QTimer>(monitor, "timerInputOutput")->isActive());
    QCOMPARE(child<QPushButton>(monitor, "cmdMonitor")->text(), QStringLiteral("モニター"));
    QVERIFY(child<QPushButton>(monitor, "cmdMonitor")->isEnabled());
    QVERIFY(!child<QPushButton>(monitor, "cmdTojiru")->isEnabled());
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
    void timeLine_data();
    void timeLine();
    void timeLineKeysAndWheel();
    void recordingNotWritten_data();
    void recordingNotWritten();
    void recordingOntoFullDisk();
    void recordAskedWhileAPollWaits();
};

void TestIoMonitor::window() {
    EmulatorFixture f;
    MainWindow& w = f.open();
    const auto monitor = openMonitor(w, f.prompter);
    QCOMPARE(monitor->objectName(), QStringLiteral("frmInputOutput"));
    QCOMPARE(monitor->windowTitle(), QStringLiteral("Input/Output"));
    QVERIFY(monitor->isModal());
    // Top to bottom: the label's name and text, the red and the white picture's names.
    const char* const lamps[][4] = {
        {"lblKyosei", "強制運転", "imgKyoseiRed", "imgKyoseiWhite"},
        {"lblUnten", "運転", "imgUntenRed", "imgUntenWhite"},
        {"lblWorkKen", "先端ﾜｰｸ検出", "imgWorkKenRed", "imgWorkKenWhite"},
        {"lblManpaiKen", "満杯検出", "imgManpaiKenRed", "imgManpaiKenWhite"},
        {"lblAlarm", "ｱﾗｰﾑ", "imgAlarmRed", "imgAlarmWhite"},
        {"lblStop", "停止中", "imgStopRed", "imgStopWhite"},
        {"lblToridasiOk", "取り出しOK", "imgToridasiOkRed", "imgToridasiOkWhite"},
        {"lblManpai", "満杯", "imgManpaiRed", "imgManpai"}};
    int previousTop = -1;
    int gaps[control::kIoSignalCount] = {};
    for (int i = 0; i < control::kIoSignalCount; ++i) {
        const QLabel* label = child<QLabel>(monitor, lamps[i][0]);
        const QLabel* red = child<QLabel>(monitor, lamps[i][2]);
        const QLabel* white = child<QLabel>(monitor, lamps[i][3]);
        QCOMPARE(label->text(), QString::fromUtf8(lamps[i][1]));
        QCOMPARE(white->accessibleName(), label->text());
        QCOMPARE(white->accessibleDescription(), QStringLiteral("消灯"));
        QVERIFY(red->isHidden());
        QVERIFY(white->isVisible());
        // The red picture lies on the white one.
        QCOMPARE(red->mapTo(monitor.get(), QPoint()), white->mapTo(monitor.get(), QPoint()));
        const int top = label->mapTo(monitor.get(), QPoint()).y();
        if (i > 0)
            gaps[i] = top - previousTop;
        previousTop = top;
    }
    QVERIFY(gaps[4] > gaps[3] && gaps[4] > gaps[5]);
    QCOMPARE(child<QPushButton>(monitor, "cmdMonitor")->text(), QStringLiteral("モニター停止"));
    QCOMPARE(child<QPushButton>(monitor, "cmdTojiru")->text(), QStringLiteral("閉じる"));
    QVERIFY(!child<QPushButton>(monitor, "cmdTojiru")->isEnabled());
    QCOMPARE(child<QTimer>(monitor, "timerInputOutput")->interval(), 200);
    QVERIFY(child<QTimer>(monitor, "timerInputOutput")->isActive());
    QVERIFY(!monitor->isPollingStopped());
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
    const auto monitor = openMonitor(w, f.prompter);
    QTRY_COMPARE(polls(f.port.engine), 2);
    QTRY_VERIFY(!monitor->isPolling());
    QCOMPARE(lampPattern(*monitor), lit);
    for (int i = 0; i < control::kIoSignalCount; ++i)
        QCOMPARE(child<QLabel>(monitor, kWhiteLamps[i])->accessibleDescription(),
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
    QTRY_VERIFY(!monitor->isPolling());
    QCOMPARE(lampPattern(*monitor), QByteArray("00100110"));
    QCOMPARE(child<QLabel>(monitor, kWhiteLamps[int(IoSignal::Kyosei)])->accessibleDescription(),
             QStringLiteral("消灯"));
}

void TestIoMonitor::stopAndRestart() {
    EmulatorFixture f;
    MainWindow& w = f.open();
    f.port.engine.setIoBytes(0x08, 0x00, 0x00);
    const auto monitor = openMonitor(w, f.prompter);
    QTRY_VERIFY(polls(f.port.engine) >= 1 && !monitor->isPolling());

    QTest::mouseClick(child<QPushButton>(monitor, "cmdMonitor"), Qt::LeftButton);
    QCOMPARE(child<QPushButton>(monitor, "cmdMonitor")->text(), QStringLiteral("モニター"));
    QVERIFY(child<QPushButton>(monitor, "cmdTojiru")->isEnabled());
    QVERIFY(monitor->isPollingStopped());
    // Stopped: no more polls, the lamps keep the last reply.
    const int stoppedAt = f.port.engine.commands().size();
    f.port.engine.setIoBytes(0x10, 0xC0, 0x26);
    QTest::qWait(500);
    QCOMPARE(f.port.engine.commands().size(), stoppedAt);
    QCOMPARE(lampPattern(*monitor), QByteArray("11111000"));

    QTest::mouseClick(child<QPushButton>(monitor, "cmdMonitor"), Qt::LeftButton);
    QCOMPARE(child<QPushButton>(monitor, "cmdMonitor")->text(), QStringLiteral("ﾓﾆﾀｰ停止"));
    QVERIFY(!child<QPushButton>(monitor, "cmdTojiru")->isEnabled());
    QVERIFY(!monitor->isPollingStopped());
    QTRY_COMPARE(lampPattern(*monitor), QByteArray("00000011"));

    QTest::mouseClick(child<QPushButton>(monitor, "cmdMonitor"), Qt::LeftButton);
    QCOMPARE(child<QPushButton>(monitor, "cmdMonitor")->text(), QStringLiteral("モニター"));
    QTRY_VERIFY(!monitor->isPolling());
    QTest::mouseClick(child<QPushButton>(monitor, "cmdTojiru"), Qt::LeftButton);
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
    const auto monitor = openMonitor(w, f.prompter);
    QTRY_VERIFY_WITH_TIMEOUT(monitor->isPollingStopped(), 7000);

    verifyStoppedByFailure(*monitor);
    QCOMPARE(texts(f.prompter), messages);
    QCOMPARE(child<QLabel>(w, "lblAlarmNo")->text(), alarmNo);
    QCOMPARE(lampPattern(*monitor), QByteArray("00000000"));
    QVERIFY(!f.port.isOpen());
    const qsizetype sent = f.port.commands.size();
    QTest::qWait(450);
    QCOMPARE(f.port.commands.size(), sent);

    // Restarted and stopped again, the window can be closed by its button.
    f.port.answers = {{"0CM1", "0CM1\r\n"}, {"0RD20", "0RD200000000000080000\r\n"}};
    f.prompter.clearAsked();
    QTest::mouseClick(child<QPushButton>(monitor, "cmdMonitor"), Qt::LeftButton);
    QCOMPARE(child<QPushButton>(monitor, "cmdMonitor")->text(), QStringLiteral("ﾓﾆﾀｰ停止"));
    QTRY_COMPARE(lampPattern(*monitor), QByteArray("11111000"));
    QTest::mouseClick(child<QPushButton>(monitor, "cmdMonitor"), Qt::LeftButton);
    QTRY_VERIFY(!monitor->isPolling());
    QVERIFY(child<QPushButton>(monitor, "cmdTojiru")->isEnabled());
    QVERIFY(f.prompter.asked().isEmpty());
}

void TestIoMonitor::pollsNeverOverlap() {
    // Replies slower than the poll interval, and the polling stopped and
    // restarted while a poll waits: the ticks that fall during a poll are
    // passed over, and the polling goes on without a failure.
    EmulatorFixture f;
    MainWindow& w = f.open();
    f.port.engine.addFault(*sim::parseFault(QStringLiteral("answer,match=0RD20,delay=450")));
    const auto monitor = openMonitor(w, f.prompter);
    bool restarted = false;
    QTimer watcher;
    watcher.setInterval(5);
    connect(&watcher, &QTimer::timeout, &w, [&] {
        if (restarted || polls(f.port.engine) != 1 || !w.isWaitingForReply())
            return;
        restarted = true;
        QTest::mouseClick(child<QPushButton>(monitor, "cmdMonitor"), Qt::LeftButton);
        QTest::mouseClick(child<QPushButton>(monitor, "cmdMonitor"), Qt::LeftButton);
    });
    watcher.start();
    QTRY_VERIFY_WITH_TIMEOUT(polls(f.port.engine) >= 3, 5000);
    watcher.stop();
    QTRY_VERIFY(!monitor->isPolling());
    QVERIFY(restarted);
    QVERIFY(!monitor->isPollingStopped());
    QCOMPARE(child<QPushButton>(monitor, "cmdMonitor")->text(), QStringLiteral("ﾓﾆﾀｰ停止"));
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
    const auto monitor = openMonitor(w, f.prompter);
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
        stillOpen = monitor->isVisible() && monitor->isPolling();
        pending = control::InputOutputWindowTestAccess::isClosePending(*monitor);
    });
    watcher.start();
    // The poll finishes first, then the window goes; no poll follows.
    QTRY_VERIFY(waited);
    watcher.stop();
    QVERIFY(stillOpen);
    QVERIFY(pending);
    QTRY_VERIFY(monitor->isHidden());
    QVERIFY(!monitor->isPolling());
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
        QTRY_VERIFY(polls(f.port.engine) >= 1 && !monitor->isPolling());
        lit = lampPattern(*monitor);
        monitor->close();
    });
    child<QAction>(w, "mnuShowInpOutp")->trigger();
    QCOMPARE(title, QStringLiteral("Input/Output"));
    QVERIFY(modal);
    QCOMPARE(lit, QByteArray("11111000"));
    // Made afresh on each opening.
    QVERIFY(!w.findChild<InputOutputWindow*>());
    QVERIFY(!f.port.isOpen());
    // Move mode keeps the monitor out of reach.
    w.cmdModeChange_Click();
    QVERIFY(!child<QAction>(w, "mnuShowInpOutp")->isEnabled());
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
    const auto monitor = openMonitor(w, f.prompter);
    QTRY_VERIFY_WITH_TIMEOUT(polls(engine) >= 3, 5000);
    QTRY_VERIFY(!monitor->isPolling());
    QVERIFY(!monitor->isPollingStopped());
    QCOMPARE(lampPattern(*monitor), QByteArray("00000011"));
    QVERIFY(f.prompter.asked().isEmpty());
    QVERIFY(!port.isOpen());
    monitor->close();
    QVERIFY(monitor->isHidden());
}

// Sequences of status bytes from the emulator, a poll every 200 ms on the
// test's clock, recorded from the first poll: the edges and failures the
// time line keeps and draws, the recording byte for byte, and the file kept
// around an alarm's rise.
void TestIoMonitor::timeLine_data() {
    QTest::addColumn<QString>("steps"); // the emulator's I/O steps
    QTest::addColumn<int>("polls");
    QTest::addColumn<int>("failing"); // the poll answered "0%%04", -1: none
    QTest::addColumn<QStringList>("edges");
    QTest::addColumn<QList<qint64>>("failures");
    QTest::addColumn<QByteArray>("csv");        // the whole recording; empty: not checked
    QTest::addColumn<QString>("hover");         // over the latest poll
    QTest::addColumn<int>("alarmLines");        // the polls in the alarm's file; 0: none made
    QTest::addColumn<QByteArray>("alarmFirst"); // its first poll's line
    QTest::addColumn<QByteArray>("alarmLast");  // its last poll's line
    QTest::addColumn<QString>("status");        // the status line at the end
    const QByteArray header =
        "time,forcedRun,run,frontPartSensor,fullSensor,alarm,stopped,pickUpOk,full,"
        "byte1,byte2,byte3,failure\r\n";
    QTest::newRow("pick-up OK goes off and comes back")
        << "204026*2,200026*2,204026" << 5 << -1 << QStringList{"pickUpOk -2", "pickUpOk +4"}
        << QList<qint64>{}
        << header + "2024-05-01T10:15:30.000+09:00,0,0,1,0,0,1,1,0,20,40,26,\r\n"
                    "2024-05-01T10:15:30.200+09:00,0,0,1,0,0,1,1,0,20,40,26,\r\n"
                    "2024-05-01T10:15:30.400+09:00,0,0,1,0,0,1,0,0,20,00,26,\r\n"
                    "2024-05-01T10:15:30.600+09:00,0,0,1,0,0,1,0,0,20,00,26,\r\n"
                    "2024-05-01T10:15:30.800+09:00,0,0,1,0,0,1,1,0,20,40,26,\r\n"
        << "10:15:30.800  強制運転 0  運転 0  先端ﾜｰｸ検出 1  満杯検出 0  ｱﾗｰﾑ 0  停止中 1  "
           "取り出しOK 1  満杯 0"
        << 0 << QByteArray() << QByteArray() << "記録を開始しました：{csv}";
    QTest::newRow("every signal at once, the alarm with them")
        << "204026,18C000,204026" << 3 << -1 << QStringList{"forcedRun +1",
                                                            "forcedRun -2",
                                                            "run +1",
                                                            "run -2",
                                                            "frontPartSensor -1",
                                                            "frontPartSensor +2",
                                                            "fullSensor +1",
                                                            "fullSensor -2",
                                                            "alarm +1",
                                                            "alarm -2",
                                                            "stopped -1",
                                                            "stopped +2",
                                                            "full +1",
                                                            "full -2"}
        << QList<qint64>{}
        << header + "2024-05-01T10:15:30.000+09:00,0,0,1,0,0,1,1,0,20,40,26,\r\n"
                    "2024-05-01T10:15:30.200+09:00,1,1,0,1,1,0,1,1,18,C0,00,\r\n"
                    "2024-05-01T10:15:30.400+09:00,0,0,1,0,0,1,1,0,20,40,26,\r\n"
        << "10:15:30.400  強制運転 0  運転 0  先端ﾜｰｸ検出 1  満杯検出 0  ｱﾗｰﾑ 0  停止中 1  "
           "取り出しOK 1  満杯 0"
        << 3 << QByteArray("2024-05-01T10:15:30.000+09:00,0,0,1,0,0,1,1,0,20,40,26,\r\n")
        << QByteArray("2024-05-01T10:15:30.400+09:00,0,0,1,0,0,1,1,0,20,40,26,\r\n")
        << "アラームを検出しました。前後30秒を記録しています：{alarm}";
    QTest::newRow("a failed poll, and an edge across it")
        << "204026*2,200026" << 4 << 2 << QStringList{"pickUpOk -3"} << QList<qint64>{2}
        << header + "2024-05-01T10:15:30.000+09:00,0,0,1,0,0,1,1,0,20,40,26,\r\n"
                    "2024-05-01T10:15:30.200+09:00,0,0,1,0,0,1,1,0,20,40,26,\r\n"
                    "2024-05-01T10:15:30.400+09:00,,,,,,,,,,,,controller-error 04\r\n"
                    "2024-05-01T10:15:30.600+09:00,0,0,1,0,0,1,0,0,20,00,26,\r\n"
        << "10:15:30.600  強制運転 0  運転 0  先端ﾜｰｸ検出 1  満杯検出 0  ｱﾗｰﾑ 0  停止中 1  "
           "取り出しOK 0  満杯 0"
        << 0 << QByteArray() << QByteArray() << "記録を開始しました：{csv}";
    QTest::newRow("ending in a failed poll")
        << "204026" << 2 << 1 << QStringList{} << QList<qint64>{1}
        << header + "2024-05-01T10:15:30.000+09:00,0,0,1,0,0,1,1,0,20,40,26,\r\n"
                    "2024-05-01T10:15:30.200+09:00,,,,,,,,,,,,controller-error 04\r\n"
        << "10:15:30.200  通信エラー（controller-error 04）" << 0 << QByteArray() << QByteArray()
        << "記録を開始しました：{csv}";
    // The rise at 10:16:02.000: its file holds the polls from 10:16:02 back
    // to 10:15:32.000 and on to 10:16:32.000, and is complete once the next
    // poll comes.
    QTest::newRow("an alarm rises: the 30 seconds before and after")
        << "204026*160,284026*160" << 320 << -1 << QStringList{"alarm +160"} << QList<qint64>{}
        << QByteArray() << QString() << 301
        << QByteArray("2024-05-01T10:15:32.000+09:00,0,0,1,0,0,1,1,0,20,40,26,\r\n")
        << QByteArray("2024-05-01T10:16:32.000+09:00,0,0,1,0,1,1,1,0,28,40,26,\r\n")
        << "アラームの前後30秒を記録しました：{alarm}";
    QTest::newRow("an alarm standing from the start is no rise")
        << "284026*3" << 3 << -1 << QStringList{} << QList<qint64>{}
        << header + "2024-05-01T10:15:30.000+09:00,0,0,1,0,1,1,1,0,28,40,26,\r\n"
                    "2024-05-01T10:15:30.200+09:00,0,0,1,0,1,1,1,0,28,40,26,\r\n"
                    "2024-05-01T10:15:30.400+09:00,0,0,1,0,1,1,1,0,28,40,26,\r\n"
        << "10:15:30.400  強制運転 0  運転 0  先端ﾜｰｸ検出 1  満杯検出 0  ｱﾗｰﾑ 1  停止中 1  "
           "取り出しOK 1  満杯 0"
        << 0 << QByteArray() << QByteArray() << "記録を開始しました：{csv}";
}

void TestIoMonitor::timeLine() {
    QFETCH(QString, steps);
    QFETCH(int, polls);
    QFETCH(int, failing);
    QFETCH(QStringList, edges);
    QFETCH(QList<qint64>, failures);
    QFETCH(QByteArray, csv);
    QFETCH(QString, hover);
    QFETCH(int, alarmLines);
    QFETCH(QByteArray, alarmFirst);
    QFETCH(QByteArray, alarmLast);
    QFETCH(QString, status);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("line1.csv"));
    EmulatorFixture f;
    MainWindow& w = f.open();
    f.port.engine.setIoSteps(*sim::parseIoSteps(steps), false);
    QDateTime now = kFirstPoll;
    const auto monitor = monitorOnClock(w, f.prompter, now);
    startRecording(*monitor, f.prompter, path);
    QVERIFY(monitor->isRecording());
    for (int i = 0; i < polls; ++i) {
        now = kFirstPoll.addMSecs(200 * i);
        if (i == failing)
            f.port.engine.addFault(
                *sim::parseFault(QStringLiteral("error=04,match=0RD20,times=1")));
        if (monitor->isPollingStopped()) {
            // Started again after the failure.
            monitor->cmdMonitor_Click();
            child<QTimer>(monitor, "timerInputOutput")->stop();
        }
        monitor->timerInputOutput_Timer();
    }
    QCOMPARE(texts(f.prompter), failing >= 0 ? QStringList{kTimeout} : QStringList{});

    // The model: every poll, each edge at the first poll that shows it.
    const control::IoHistory& history = monitor->history();
    QCOMPARE(history.size(), polls);
    QStringList found;
    for (int i = 0; i < control::kIoSignalCount; ++i) {
        for (const auto& e : history.edges(IoSignal(i)))
            found << QStringLiteral("%1 %2%3")
                         .arg(QLatin1String(control::ioSignalKey(IoSignal(i))))
                         .arg(QChar(e.rising ? u'+' : u'-'))
                         .arg(e.number);
    }
    QCOMPARE(found, edges);
    const std::vector<qint64> failed = history.failures();
    QCOMPARE(QList<qint64>(failed.begin(), failed.end()), failures);

    // The drawing: each edge, looked at a poll apart on either side, from the
    // old state to the new one; a failed poll's mark leaves no trace.
    control::IoTimelineView& view = *child<control::IoTimelineView>(monitor, "timeLine");
    view.zoomBy(0.0, 0);
    QCOMPARE(view.spanMs(), control::IoTimelineView::kMinSpanMs);
    for (const QString& edge : edges) {
        const auto signal =
            IoSignal(QByteArrayList{"forcedRun", "run", "frontPartSensor", "fullSensor", "alarm",
                                    "stopped", "pickUpOk", "full"}
                         .indexOf(edge.section(u' ', 0, 0).toLatin1()));
        const qint64 number = edge.section(u' ', 1).mid(1).toLongLong();
        const qint64 at = history.at(int(number)).timeMs;
        view.setFollowing(false);
        view.scrollBy(at + 5000 - view.endMs());
        const QImage image = view.grab().toImage();
        int previous = int(number) - 1;
        while (!history.at(previous).ok())
            --previous;
        const int before =
            drawnLevel(image, view, signal, view.xOf(history.at(previous).timeMs) + 2);
        const int after = drawnLevel(image, view, signal, view.xOf(at) + 2);
        QVERIFY2(before == (edge[edge.indexOf(u' ') + 1] == u'+' ? 0 : 1) && after == 1 - before,
                 qPrintable(QStringLiteral("%1: %2 then %3").arg(edge).arg(before).arg(after)));
    }
    view.setFollowing(true);
    // The alarm's file is named with the time of the rise.
    QString alarmPath;
    for (const auto& e : history.edges(IoSignal::Alarm)) {
        if (e.rising && alarmPath.isEmpty())
            alarmPath = dir.filePath(QStringLiteral("line1-alarm-%1.csv")
                                         .arg(history.at(int(e.number))
                                                  .time()
                                                  .toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    }
    if (!hover.isEmpty())
        QCOMPARE(view.hoverText(view.xOf(history.last().timeMs) + 1), hover);

    // The recording, byte for byte, and the alarm's file beside it.
    const QByteArray recorded = test::readFile(path);
    if (!csv.isEmpty())
        QCOMPARE(recorded, csv);
    QCOMPARE(recorded.count("\r\n"), polls + 1);
    const QStringList made = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    QCOMPARE(made.size(), alarmLines > 0 ? 2 : 1);
    if (alarmLines > 0) {
        QCOMPARE(made.first(), QFileInfo(alarmPath).fileName());
        const QList<QByteArray> lines = test::readFile(alarmPath).split('\n');
        QCOMPARE(lines.size() - 2, alarmLines);
        QCOMPARE(lines.first() + '\n', recorded.left(recorded.indexOf('\n') + 1));
        QCOMPARE(lines[1] + '\n', alarmFirst);
        QCOMPARE(lines[lines.size() - 2] + '\n', alarmLast);
    }
    QCOMPARE(monitor->statusText(),
             QString(status)
                 .replace(QStringLiteral("{csv}"), QDir::toNativeSeparators(path))
                 .replace(QStringLiteral("{alarm}"), QDir::toNativeSeparators(alarmPath)));

    // "記録停止" ends it; the window goes on polling.
    QTest::mouseClick(child<QPushButton>(monitor, "cmdKiroku"), Qt::LeftButton);
    QCOMPARE(child<QPushButton>(monitor, "cmdKiroku")->text(), QStringLiteral("記録"));
    QCOMPARE(monitor->statusText(), QStringLiteral("記録を停止しました：%1（%2件）")
                                        .arg(QDir::toNativeSeparators(path))
                                        .arg(polls));
    monitor->timerInputOutput_Timer();
    QCOMPARE(test::readFile(path), recorded);
    QCOMPARE(history.size(), polls + 1);
}

// The lanes are paused, scrolled back and zoomed by keys and the wheel; the
// polls go on meanwhile.
void TestIoMonitor::timeLineKeysAndWheel() {
    EmulatorFixture f;
    MainWindow& w = f.open();
    QDateTime now = kFirstPoll;
    const auto monitor = monitorOnClock(w, f.prompter, now);
    control::IoTimelineView& view = *child<control::IoTimelineView>(monitor, "timeLine");
    auto pollFor = [&](int seconds) {
        for (int i = 0; i < seconds * 5; ++i) {
            now = now.addMSecs(200);
            monitor->timerInputOutput_Timer();
        }
    };
    pollFor(240);
    QCOMPARE(view.spanMs(), control::IoTimelineView::kDefaultSpanMs);
    QVERIFY(view.isFollowing());
    const qint64 latest = monitor->history().last().timeMs + 200;
    QCOMPARE(view.endMs(), latest);

    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Space);
    QVERIFY(!view.isFollowing());
    pollFor(2);
    QCOMPARE(view.endMs(), latest);
    QTest::keyClick(&view, Qt::Key_Left);
    QCOMPARE(view.endMs(), latest - view.spanMs() / 10);
    QTest::keyClick(&view, Qt::Key_Plus);
    QCOMPARE(view.spanMs(), control::IoTimelineView::kDefaultSpanMs / 2);
    QTest::keyClick(&view, Qt::Key_Home);
    QCOMPARE(view.endMs() - view.spanMs(), monitor->history().at(0).timeMs);
    QTest::keyClick(&view, Qt::Key_End);
    QVERIFY(view.isFollowing());
    QCOMPARE(view.endMs(), monitor->history().last().timeMs + 200);

    // The wheel zooms about the pointer; with Shift it scrolls back.
    const QPoint middle = view.plotRect().center();
    QWheelEvent zoomIn(middle, view.mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &zoomIn);
    QCOMPARE(view.spanMs(), qint64(control::IoTimelineView::kDefaultSpanMs / 2 / 1.25));
    QWheelEvent back(middle, view.mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                     Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &back);
    QVERIFY(!view.isFollowing());
    QVERIFY(view.endMs() < monitor->history().last().timeMs);
    QVERIFY(f.prompter.asked().isEmpty());
}

// A recording that cannot be written is said once, with the file and the
// reason; the recording stops, the monitor goes on.
void TestIoMonitor::recordingNotWritten_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("fillsUp"); // the file may hold the header and two lines, no more
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("lines"); // what the file holds after; -1: it was not made
    QTest::newRow("no such folder") << "missing/line1.csv" << false
                                    << "ファイル {file} "
                                       "に記録できません。\r\n原因：ファイルまたはフォルダーが見つ"
                                       "かりません。名前と場所を確認してください。"
                                    << "" << -1;
    QTest::newRow("the disk fills up")
        << "full.csv" << true << ""
        << "ファイル {file} "
           "に書き込めないため、記録を停止しました（2件を記録）。原因：ファイルが大きすぎます。"
        << 3;
}

void TestIoMonitor::recordingNotWritten() {
    QFETCH(QString, file);
    QFETCH(bool, fillsUp);
    QFETCH(QString, message);
    QFETCH(QString, status);
    QFETCH(int, lines);
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    message.replace(QStringLiteral("{file}"), QDir::toNativeSeparators(path));
    status.replace(QStringLiteral("{file}"), QDir::toNativeSeparators(path));
    EmulatorFixture f;
    MainWindow& w = f.open();
    QDateTime now = kFirstPoll;
    const auto monitor = monitorOnClock(w, f.prompter, now);
    monitor->timerInputOutput_Timer();
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    // Room for the header and two lines.
    limit.rlim_cur = rlim_t(control::ioCsvHeader().size()) + 2 * 57;
    if (fillsUp)
        setrlimit(RLIMIT_FSIZE, &limit);
    startRecording(*monitor, f.prompter, path);
    for (int i = 1; i <= 4; ++i) {
        now = kFirstPoll.addMSecs(200 * i);
        monitor->timerInputOutput_Timer();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!monitor->isRecording());
    QCOMPARE(child<QPushButton>(monitor, "cmdKiroku")->text(), QStringLiteral("記録"));
    QCOMPARE(texts(f.prompter), message.isEmpty() ? QStringList{} : QStringList{message});
    if (!status.isEmpty())
        QCOMPARE(monitor->statusText(), status);
    // The lines written before stay.
    QCOMPARE(QFile::exists(path), lines >= 0);
    if (lines >= 0)
        QCOMPARE(test::readFile(path).count("\r\n"), qsizetype(lines));
    // The monitor polled on: every poll is on the time line.
    QCOMPARE(monitor->history().size(), 5);
    QVERIFY(!monitor->isPollingStopped());
}

// "記録" clicked while a poll waits for its reply: the file dialog comes
// once that poll has ended, so that it never holds a poll up.
void TestIoMonitor::recordAskedWhileAPollWaits() {
    QTemporaryDir dir;
    EmulatorFixture f;
    MainWindow& w = f.open();
    f.port.engine.addFault(*sim::parseFault(QStringLiteral("answer,match=0RD20,delay=300")));
    const auto monitor = openMonitor(w, f.prompter);
    bool pollWaited = true;
    f.prompter.onPrompt = [&] { pollWaited = monitor->isPolling() || w.isWaitingForReply(); };
    f.prompter.files << FileChoice{dir.filePath(QStringLiteral("line1.csv")),
                                   QStringLiteral("line1.csv")};
    // The click comes while the first poll waits for its status reply.
    bool clicked = false;
    bool askedAtOnce = true;
    QTimer watcher;
    watcher.setInterval(5);
    connect(&watcher, &QTimer::timeout, &w, [&] {
        if (clicked || polls(f.port.engine) != 1 || !w.isWaitingForReply())
            return;
        clicked = true;
        QTest::mouseClick(child<QPushButton>(monitor, "cmdKiroku"), Qt::LeftButton);
        askedAtOnce = !f.prompter.fileRequests.isEmpty();
    });
    watcher.start();
    QTRY_VERIFY(monitor->isRecording());
    watcher.stop();
    QVERIFY(clicked);
    QVERIFY(!askedAtOnce);
    QVERIFY(!pollWaited);
    QCOMPARE(f.prompter.fileRequests.size(), 1);
    QCOMPARE(f.prompter.fileRequests.first().title, QStringLiteral("記録するファイル"));
    // The polls go on into the file.
    QTRY_VERIFY_WITH_TIMEOUT(
        test::readFile(dir.filePath(QStringLiteral("line1.csv"))).count('\n') >= 3, 5000);
    monitor->close();
    QTRY_VERIFY(monitor->isHidden());
    QVERIFY(!monitor->isRecording());
}

QTEST_MAIN(TestIoMonitor)
// A recording onto a disk that fills up ends on a whole line: what did not
// fit whole is taken back, and the status line says how many were kept.
void TestIoMonitor::recordingOntoFullDisk() {
    test::SmallDisk disk;
    if (!disk.mounted())
        QSKIP(
            qPrintable(QStringLiteral("a small tmpfs cannot be mounted here: %1").arg(disk.why())));
    const QString path = disk.filePath(QStringLiteral("line1.csv"));
    EmulatorFixture f;
    MainWindow& w = f.open();
    QDateTime now = kFirstPoll;
    const auto monitor = monitorOnClock(w, f.prompter, now);
    monitor->timerInputOutput_Timer();
    startRecording(*monitor, f.prompter, path);
    QVERIFY(monitor->isRecording());
    for (int i = 1; i <= 500 && monitor->isRecording(); ++i) {
        now = kFirstPoll.addMSecs(200 * i);
        monitor->timerInputOutput_Timer();
    }
    QVERIFY(!monitor->isRecording());
    const QByteArray bytes = test::readFile(path);
    QVERIFY2(bytes.endsWith("\r\n"), bytes.right(40).constData());
    QList<QByteArray> rows = bytes.split('\n');
    rows.removeLast();
    for (const QByteArray& row : std::as_const(rows))
        QCOMPARE(row.count(','), 12);
    QCOMPARE(
        monitor->statusText(),
        QStringLiteral("ファイル %1 に書き込めないため、記録を停止しました（%2件を記録）。原因：%3")
            .arg(QDir::toNativeSeparators(path))
            .arg(rows.size() - 1)
            .arg(errnoText(ENOSPC)));
}

#include "tst_iomonitor.moc"
