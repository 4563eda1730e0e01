// Move mode through the real main window against the emulated controller:
// home return, moves and repeated runs with Stop, alarm reset, and every
// failure with its message, buttons and port.

#include "support/children.h"
#include "support/emulatorfixture.h"
#include "support/fixture.h"
#include "support/replyport.h"
#include "support/simport.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace zz;
using namespace zz::test;

namespace {

// Time-out message of the alarm reset, which differs from the kTimeout that the other commands
// report.
const QString kResetTimeout = QStringLiteral(
    "通信タイムアウトエラー！（アラームリセット）\r\n以下の項目を確認してください。\r\n"
    "１．コントローラーの電源が入っていますか？\r\n"
    "２．通信ケーブルが接続されていますか？");
// Shown for a reply of the wrong length, garbage, or an echo of the wrong command.
const QString kBadLength = QStringLiteral("受信データ長が異常！");
// Shown when a move or a reset gets an error reply from the controller.
const QString kErrorOccurred = QStringLiteral("エラー発生！");
// The move's own report of a failed link check, which comes after the link check's own message, if
// it gave one.
const QString kLinkFailed = QStringLiteral("エラーが発生しました！");

// The texts of the messages shown; a prompt that is not a plain message
// (OK button, no icon) shows as "?" and its text.
QStringList texts(const ScriptedPrompter& prompter) {
    QStringList list;
    for (const Prompt& p : prompter.asked()) {
        // The "?" prefix makes any prompt with an icon or other buttons fail a comparison against
        // plain texts.
        const bool plain = p.icon == PromptIcon::None && p.buttons == PromptButtons::Ok;
        list.append(plain ? p.text : u'?' + p.text);
    }
    return list;
}

// The main window in move mode with quick moves.
MainWindow& openInMoveMode(EmulatorFixture& f, int moveMs = 20) {
    MainWindow& w = f.open();
    // The emulator's move time sets how long each move waits for its reply. The default of 20 ms
    // keeps runs short, while moves() uses 150 ms so the 5 ms watcher can catch a move in
    // progress.
    f.port.engine.setMoveTime(moveMs);
    w.cmdModeChange_Click();
    return w;
}

// The state every finished move-mode command must leave: all move controls and the View menu
// usable, and no reply pending.
void verifyIdle(MainWindow& w) {
    QVERIFY(child<QPushButton>(w, "cmdHome")->isEnabled());
    QVERIFY(child<QPushButton>(w, "cmdSelectMove")->isEnabled());
    QVERIFY(child<QPushButton>(w, "cmdModeChange")->isEnabled());
    QVERIFY(child<QGroupBox>(w, "framSelectPosi")->isEnabled());
    QVERIFY(child<QPushButton>(w, "cmdReset")->isEnabled());
    QVERIFY(child<QMenu>(w, "mnuView")->menuAction()->isEnabled());
    QVERIFY(!w.isWaitingForReply());
}

} // namespace

class TestMoveMode : public QObject {
    Q_OBJECT
private slots:
    void moves_data();
    void moves();
    void stopWhileIdleChangesNothing();
    void failures_data();
    void failures();
    void replyLength_data();
    void replyLength();
    void alarmReset_data();
    void alarmReset();
    void alarmDisplay_data();
    void alarmDisplay();
};

// Option 2 alternates moves to 2 and 1. The data show a repeating run ends only after a move to 1:
// Stop during the first move (to 2) still sends 0MP1, and Stop during the third (0MP2) adds one
// more 0MP1, giving five commands.
void TestMoveMode::moves_data() {
    QTest::addColumn<int>("option");
    QTest::addColumn<int>("stopDuringMove"); // Stop while this move (1st, 2nd ...) runs; 0: never
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<QString>("reached");
    QTest::newRow("position 1") << 0 << 0 << QList<QByteArray>{"0CM1", "0MP1"} << "1";
    QTest::newRow("position 2") << 1 << 0 << QList<QByteArray>{"0CM1", "0MP2"} << "2";
    QTest::newRow("position 1, Stop changes nothing")
        << 0 << 1 << QList<QByteArray>{"0CM1", "0MP1"} << "1";
    QTest::newRow("repeat, Stop during the first move")
        << 2 << 1 << QList<QByteArray>{"0CM1", "0MP2", "0MP1"} << "1";
    QTest::newRow("repeat, Stop on the way to 1")
        << 2 << 2 << QList<QByteArray>{"0CM1", "0MP2", "0MP1"} << "1";
    QTest::newRow("repeat, Stop during the third move")
        << 2 << 3 << QList<QByteArray>{"0CM1", "0MP2", "0MP1", "0MP2", "0MP1"} << "1";
}

void TestMoveMode::moves() {
    QFETCH(int, option);
    QFETCH(int, stopDuringMove);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(QString, reached);
    EmulatorFixture f;
    MainWindow& w = openInMoveMode(f, 150);
    child<QRadioButton>(w, QStringLiteral("optPosiNo_%1").arg(option))->click();

    // Stop is clicked while the chosen move waits for its reply; meanwhile
    // nothing else of the window can start.
    bool clicked = false;
    QTimer watcher;
    watcher.setInterval(5);
    connect(&watcher, &QTimer::timeout, &w, [&] {
        // Sent commands are the link check plus the moves so far. With stopDuringMove 2 the
        // watcher acts once three commands (0CM1, 0MP2, 0MP1) were sent, which means the second
        // move is waiting for its reply. The flag keeps Stop to a single click.
        if (clicked || f.port.engine.commands().size() != 1 + stopDuringMove)
            return;
        clicked = true;
        QVERIFY(w.isWaitingForReply());
        QVERIFY(child<QPushButton>(w, "cmdStop")->isEnabled());
        for (QWidget* locked : std::initializer_list<QWidget*>{
                 child<QPushButton>(w, "cmdHome"), child<QPushButton>(w, "cmdSelectMove"),
                 child<QPushButton>(w, "cmdModeChange"), child<QGroupBox>(w, "framSelectPosi"),
                 child<QPushButton>(w, "cmdReset")})
            QVERIFY(!locked->isEnabled());
        QVERIFY(!child<QMenu>(w, "mnuModeChnge")->menuAction()->isEnabled());
        QTest::mouseClick(child<QPushButton>(w, "cmdStop"), Qt::LeftButton);
    });
    if (stopDuringMove > 0)
        watcher.start();
    // The click returns only when the whole run has ended. The watcher fires during that wait, so
    // the window processes events while it waits for replies.
    QTest::mouseClick(child<QPushButton>(w, "cmdSelectMove"), Qt::LeftButton);
    watcher.stop();

    // Proves the watcher actually reached its point in the rows that stop, and stayed off in the
    // others.
    QCOMPARE(clicked, stopDuringMove > 0);
    QCOMPARE(f.port.engine.commands(), commands);
    QCOMPARE(child<QLabel>(w, "lblKanryoNo")->text(), reached);
    QCOMPARE(texts(f.prompter), QStringList());
    // A successful move-mode command closes the port it opened.
    QVERIFY(!f.port.isOpen());
    verifyIdle(w);
    QVERIFY(!child<QPushButton>(w, "cmdFileOpen")->isEnabled()); // still move mode
}

// Stop with no run in progress must not set the stopped flag or touch the port. Otherwise a later
// repeating run would end at its first check.
void TestMoveMode::stopWhileIdleChangesNothing() {
    EmulatorFixture f;
    MainWindow& w = openInMoveMode(f);
    child<QRadioButton>(w, QStringLiteral("optPosiNo_%1").arg(2))->click();
    QTest::mouseClick(child<QPushButton>(w, "cmdStop"), Qt::LeftButton);
    QVERIFY(!w.isMoveStopped());
    QVERIFY(f.port.engine.commands().isEmpty());
    QCOMPARE(f.port.openCount(), 0);
    // A repeating run started afterwards runs on until its own Stop.
    QTimer::singleShot(
        300, &w, [&] { QTest::mouseClick(child<QPushButton>(w, "cmdStop"), Qt::LeftButton); });
    QTest::mouseClick(child<QPushButton>(w, "cmdSelectMove"), Qt::LeftButton);
    // Over 300 ms with 20 ms moves, at least the link check and two moves (to 2 and back to 1) are
    // sent. The run still ends on a move to 1.
    QVERIFY(f.port.engine.commands().size() >= 5);
    QCOMPARE(f.port.engine.commands().last(), QByteArray("0MP1"));
    QCOMPARE(child<QLabel>(w, "lblKanryoNo")->text(), QStringLiteral("1"));
    verifyIdle(w);
}

// The fault text is parsed by sim::parseFault, and "match" selects which command it hits. Home
// failures always close the port, while silence or an error on the move's 0MP1 leaves it open.
void TestMoveMode::failures_data() {
    QTest::addColumn<bool>("home");     // home return, else a move to position 1
    QTest::addColumn<QString>("fault"); // as kq-sim takes it
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QString>("alarmNo");
    QTest::addColumn<bool>("alarmLamp");
    const QString error09 = QStringLiteral("error=09,match=0MP");
    QTest::newRow("home: link check answered wrongly")
        << true << "wrong-echo,match=0CM1" << QStringList{kBadLength} << false << "" << true;
    QTest::newRow("home: silence")
        << true << "silent,match=0MP0" << QStringList{kTimeout} << false << "" << false;
    QTest::newRow("home: error reply") << true << error09 << QStringList{} << false << "09" << true;
    QTest::newRow("home: garbage")
        << true << "garbage,match=0MP0" << QStringList{kBadLength} << false << "" << false;
    QTest::newRow("home: wrong echo")
        << true << "wrong-echo,match=0MP0" << QStringList{kBadLength} << false << "" << false;
    // The move reports its failed link check itself, once.
    QTest::newRow("move: link check answered wrongly")
        << false << "wrong-echo,match=0CM1" << QStringList{kLinkFailed} << false << "" << true;
    QTest::newRow("move: link check silent")
        << false << "silent,match=0CM1" << QStringList{kTimeout, kLinkFailed} << false << ""
        << true;
    QTest::newRow("move: silence leaves the port open")
        << false << "silent,match=0MP1" << QStringList{kTimeout} << true << "" << false;
    QTest::newRow("move: error reply leaves the port open")
        << false << error09 << QStringList{kErrorOccurred} << true << "09" << true;
    QTest::newRow("move: garbage")
        << false << "garbage,match=0MP1" << QStringList{kBadLength} << false << "" << false;
    QTest::newRow("move: wrong echo")
        << false << "wrong-echo,match=0MP1" << QStringList{kBadLength} << false << "" << false;
}

void TestMoveMode::failures() {
    QFETCH(bool, home);
    QFETCH(QString, fault);
    QFETCH(QStringList, messages);
    QFETCH(bool, portOpen);
    QFETCH(QString, alarmNo);
    QFETCH(bool, alarmLamp);
    EmulatorFixture f;
    MainWindow& w = openInMoveMode(f);
    f.port.engine.addFault(*sim::parseFault(fault));
    QTest::mouseClick(home ? child<QPushButton>(w, "cmdHome")
                           : child<QPushButton>(w, "cmdSelectMove"),
                      Qt::LeftButton);

    QCOMPARE(texts(f.prompter), messages);
    QCOMPARE(f.port.isOpen(), portOpen);
    // The port lamp's lit state is read from its accessible description.
    QCOMPARE(child<QLabel>(w, "imgPortWhite")->accessibleDescription(),
             portOpen ? QStringLiteral("点灯") : QStringLiteral("消灯"));
    QCOMPARE(child<QLabel>(w, "lblAlarmNo")->text(), alarmNo);
    if (alarmNo == u"09")
        QCOMPARE(child<QLabel>(w, "lblErrorComment")->text(),
                 QStringLiteral("停止位置でセンサが作動"));
    QCOMPARE(!child<QLabel>(w, "imgAlarmLed")->isHidden(), alarmLamp);
    QCOMPARE(child<QLabel>(w, "imgAlarmGreen")->accessibleDescription(),
             alarmLamp ? QStringLiteral("点灯") : QStringLiteral("消灯"));
    QCOMPARE(child<QLabel>(w, "lblKanryoNo")->text(), QString());
    verifyIdle(w);

    // The next command starts afresh, from a port left open as well.
    f.port.engine.clearFaults();
    f.port.engine.setAlarm({});
    f.prompter.clearAsked();
    QTest::mouseClick(child<QPushButton>(w, "cmdHome"), Qt::LeftButton);
    QCOMPARE(child<QLabel>(w, "lblKanryoNo")->text(), QStringLiteral("原点"));
    QCOMPARE(texts(f.prompter), QStringList());
    QVERIFY(!f.port.isOpen());
}

// The accepted reply is exactly 12 bytes: the 4-byte echo, 6 more bytes, then CR LF. So 11 or 13
// bytes fail, and so does an echo of 0MP1 to a 0MP2 command.
void TestMoveMode::replyLength_data() {
    QTest::addColumn<int>("option"); // -1: home return
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("reached"); // empty: "受信データ長が異常！"
    QTest::newRow("home, 12 characters") << -1 << QByteArray("0MP0ABCDEF\r\n") << "原点";
    QTest::newRow("home, 11 characters") << -1 << QByteArray("0MP0ABCDE\r\n") << "";
    QTest::newRow("home, 13 characters") << -1 << QByteArray("0MP0ABCDEFG\r\n") << "";
    QTest::newRow("position 2, 12 characters") << 1 << QByteArray("0MP2000000\r\n") << "2";
    QTest::newRow("position 2 answered for 1") << 1 << QByteArray("0MP1000000\r\n") << "";
}

void TestMoveMode::replyLength() {
    QFETCH(int, option);
    QFETCH(QByteArray, reply);
    QFETCH(QString, reached);
    // ReplyPort answers each command with a fixed byte string instead of the emulator, so the
    // reply's exact length can be set.
    WindowFixture<ReplyPort> f;
    MainWindow& w = f.open();
    w.cmdModeChange_Click();
    // The same reply serves 0MP0 and 0MP2, so one column covers both home rows and position 2
    // rows.
    f.port.answers = {{"0CM1", "0CM1\r\n"}, {"0MP0", reply}, {"0MP2", reply}};
    if (option >= 0)
        child<QRadioButton>(w, QStringLiteral("optPosiNo_%1").arg(option))->click();
    QTest::mouseClick(option < 0 ? child<QPushButton>(w, "cmdHome")
                                 : child<QPushButton>(w, "cmdSelectMove"),
                      Qt::LeftButton);

    // Exactly the link check and one move are sent: a bad-length reply is not retried.
    QCOMPARE(f.port.commands.size(), 2);
    QCOMPARE(child<QLabel>(w, "lblKanryoNo")->text(), reached);
    QCOMPARE(texts(f.prompter), reached.isEmpty() ? QStringList{kBadLength} : QStringList{});
    QVERIFY(!f.port.isOpen());
    verifyIdle(w);
}

// The link check after the reset (0CM1) follows a confirmed or unconfirmed reset. It does not
// follow an error reply or silence, so those rows list only 0%C.
void TestMoveMode::alarmReset_data() {
    QTest::addColumn<QString>("fault"); // empty: none
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("alarmNo");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<bool>("alarmLamp");
    const QString sensor = QStringLiteral("停止位置でセンサが作動");
    QTest::newRow("reset") << "" << QList<QByteArray>{"0%C", "0CM1"} << QStringList{} << ""
                           << "No Error" << false;
    // A reset the controller did not confirm leaves the alarm showing; the
    // link check that follows still runs.
    QTest::newRow("other reply") << "wrong-echo,match=0%C" << QList<QByteArray>{"0%C", "0CM1"}
                                 << QStringList{} << "09" << sensor << true;
    QTest::newRow("garbage") << "garbage,match=0%C" << QList<QByteArray>{"0%C", "0CM1"}
                             << QStringList{} << "09" << sensor << true;
    QTest::newRow("error reply") << "error=05,match=0%C" << QList<QByteArray>{"0%C"}
                                 << QStringList{kErrorOccurred} << "05"
                                 << QStringLiteral("EEPROM書き込みエラー") << true;
    QTest::newRow("silence") << "silent,match=0%C" << QList<QByteArray>{"0%C"}
                             << QStringList{kResetTimeout} << "09" << sensor << true;
}

void TestMoveMode::alarmReset() {
    QFETCH(QString, fault);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(QStringList, messages);
    QFETCH(QString, alarmNo);
    QFETCH(QString, comment);
    QFETCH(bool, alarmLamp);
    EmulatorFixture f;
    MainWindow& w = f.open();
    // A move ended in an alarm and left the port open.
    w.cmdModeChange_Click();
    // Alarm 09 makes the move get an error reply. The window then reports kErrorOccurred and
    // leaves the port open, which is the state the reset starts from.
    f.port.engine.setAlarm("09");
    QTest::mouseClick(child<QPushButton>(w, "cmdSelectMove"), Qt::LeftButton);
    QCOMPARE(texts(f.prompter), QStringList{kErrorOccurred});
    QCOMPARE(child<QLabel>(w, "imgAlarmGreen")->accessibleDescription(), QStringLiteral("点灯"));
    QVERIFY(f.port.isOpen());
    f.prompter.clearAsked();
    // Clears the emulator's record so that the commands compared below are only those of the
    // reset.
    f.port.engine.clearRecord();
    if (!fault.isEmpty())
        f.port.engine.addFault(*sim::parseFault(fault));

    QTest::mouseClick(child<QPushButton>(w, "cmdReset"), Qt::LeftButton);
    QCOMPARE(f.port.engine.commands(), commands);
    QCOMPARE(texts(f.prompter), messages);
    QCOMPARE(child<QLabel>(w, "lblAlarmNo")->text(), alarmNo);
    QCOMPARE(child<QLabel>(w, "lblErrorComment")->text(), comment);
    QCOMPARE(!child<QLabel>(w, "imgAlarmLed")->isHidden(), alarmLamp);
    QCOMPARE(child<QLabel>(w, "imgAlarmGreen")->accessibleDescription(),
             alarmLamp ? QStringLiteral("点灯") : QStringLiteral("消灯"));
    // Every row ends with the port closed, though the failed move had left it open.
    QVERIFY(!f.port.isOpen());
    verifyIdle(w);
}

// Two home returns run in turn, and the display must show the outcome of the second only. For
// example, a wrong link check after error 04 clears the number and shows a communication error
// with the lamp on.
void TestMoveMode::alarmDisplay_data() {
    QTest::addColumn<QStringList>("faults"); // of two home returns in turn; empty: none
    QTest::addColumn<QString>("alarmNo");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<bool>("alarmLamp");
    const QString unknown = QStringLiteral("不明なエラー");
    QTest::newRow("good check, then 0C")
        << QStringList{"", "error=0C,match=0MP0"} << "0C" << unknown << true;
    QTest::newRow("04, then a good check and move") << QStringList{"error=04,match=0MP0", ""} << ""
                                                    << "No Error" << false;
    QTest::newRow("04, then 0C") << QStringList{"error=04,match=0MP0", "error=0C,match=0MP0"}
                                 << "0C" << unknown << true;
    QTest::newRow("0C, then 04") << QStringList{"error=0C,match=0MP0", "error=04,match=0MP0"}
                                 << "04" << QStringLiteral("EEPROM読み取りエラー") << true;
    QTest::newRow("04, then a wrong link check")
        << QStringList{"error=04,match=0MP0", "wrong-echo,match=0CM1"} << ""
        << QStringLiteral("通信エラー") << true;
}

// The lamp, the number and the comment always describe one state together.
void TestMoveMode::alarmDisplay() {
    QFETCH(QStringList, faults);
    QFETCH(QString, alarmNo);
    QFETCH(QString, comment);
    QFETCH(bool, alarmLamp);
    EmulatorFixture f;
    MainWindow& w = openInMoveMode(f);
    for (const QString& fault : faults) {
        // Faults are cleared each round so that a fault hits only its own home return.
        f.port.engine.clearFaults();
        if (!fault.isEmpty())
            f.port.engine.addFault(*sim::parseFault(fault));
        QTest::mouseClick(child<QPushButton>(w, "cmdHome"), Qt::LeftButton);
        // Closes the port if a failure left it open, so the next home return starts from a closed
        // port.
        if (f.port.isOpen())
            f.port.close();
    }
    f.prompter.asked(); // the messages are the failures' own (see failures)
    QCOMPARE(child<QLabel>(w, "lblAlarmNo")->text(), alarmNo);
    QCOMPARE(child<QLabel>(w, "lblErrorComment")->text(), comment);
    QCOMPARE(!child<QLabel>(w, "imgAlarmLed")->isHidden(), alarmLamp);
}

QTEST_MAIN(TestMoveMode)
#include "tst_movemode.moc"
