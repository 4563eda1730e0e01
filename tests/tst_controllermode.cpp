// The controller's mode and version through the main window's menus,
// against the emulated controller.

#include "app/commandline.h"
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

using namespace zz;
using namespace zz::test;

namespace {

// The texts of the messages shown; a prompt that is not a plain message
// (OK button, no icon) shows as "?" and its text.
QStringList texts(const ScriptedPrompter& prompter) {
    // A prompt with an icon or with buttons other than OK gets '?' in front, so an expected list
    // tells a question or warning from a plain message with the same text.
    QStringList list;
    for (const Prompt& p : prompter.asked()) {
        const bool plain = p.icon == PromptIcon::None && p.buttons == PromptButtons::Ok;
        list.append(plain ? p.text : u'?' + p.text);
    }
    return list;
}

// Pieces are separated by semicolons and empty pieces are skipped, so an empty string adds no
// fault; a piece that does not parse fails the test, and the failed QVERIFY2 returns from this
// helper only, so the caller goes on.
void addFaults(sim::Engine& engine, const QString& faults) {
    for (const QString& one : faults.split(u';', Qt::SkipEmptyParts)) {
        const auto fault = sim::parseFault(one);
        QVERIFY2(fault, qPrintable(one));
        engine.addFault(*fault);
    }
}

} // namespace

// Each slot opens a fresh main window over the emulated controller, drives it through actions and
// buttons found by object name, then checks the commands the emulator recorded, the prompts shown,
// whether the port was left open and the status labels.
class TestControllerMode : public QObject {
    Q_OBJECT
private slots:
    void modes_data();
    void modes();
    void version_data();
    void version();
    void versionInMoveMode();
    void externalStartEchoWithoutLineEnd();
    void simulatorOptions_data();
    void simulatorOptions();
};

// Communication mode sends only the link check 0CM1; external start sends 0CM1 then 0CM0 and stops
// after 0CM1 when the link check fails; an error reply shows no message but puts its number in the
// alarm label.
void TestControllerMode::modes_data() {
    QTest::addColumn<bool>("external");     // external start mode, else communication mode
    QTest::addColumn<bool>("fromExternal"); // the controller is in external start mode first
    QTest::addColumn<QString>("faults");
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QString>("alarmNo");
    const QString toComm = QStringLiteral("通信モードに変更されました。");
    const QString badLength = QStringLiteral("受信データ長が異常！");
    const QString toExternal = QStringLiteral("外部起動モードに変更されました。");
    QTest::newRow("communication, already in it")
        << false << false << "" << QList<QByteArray>{"0CM1"} << QStringList{toComm} << true << "";
    QTest::newRow("communication, from external start")
        << false << true << "" << QList<QByteArray>{"0CM1"} << QStringList{toComm} << true << "";
    QTest::newRow("communication, link check answered wrongly")
        << false << false << "wrong-echo,match=0CM1" << QList<QByteArray>{"0CM1"}
        << QStringList{badLength} << false << "";
    QTest::newRow("communication, error reply")
        << false << false << "error=01,match=0CM1" << QList<QByteArray>{"0CM1"} << QStringList{}
        << false << "01";
    // A successful switch to external start leaves the port open, as does an error reply to 0CM0,
    // while a time-out or wrong echo closes it.
    QTest::newRow("external start") << true << false << "" << QList<QByteArray>{"0CM1", "0CM0"}
                                    << QStringList{toExternal} << true << "";
    QTest::newRow("external start, link check fails")
        << true << false << "wrong-echo,match=0CM1" << QList<QByteArray>{"0CM1"}
        << QStringList{badLength} << false << "";
    QTest::newRow("external start, no answer")
        << true << false << "silent,match=0CM0" << QList<QByteArray>{"0CM1", "0CM0"}
        << QStringList{kTimeout} << false << "";
    QTest::newRow("external start, error reply")
        << true << false << "error=02,match=0CM0" << QList<QByteArray>{"0CM1", "0CM0"}
        << QStringList{} << true << "02";
    // Any other answer is reported: the mode may not have changed.
    QTest::newRow("external start, other reply")
        << true << false << "wrong-echo,match=0CM0" << QList<QByteArray>{"0CM1", "0CM0"}
        << QStringList{badLength} << false << "";
}

void TestControllerMode::modes() {
    QFETCH(bool, external);
    QFETCH(bool, fromExternal);
    QFETCH(QString, faults);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(QStringList, messages);
    QFETCH(bool, portOpen);
    QFETCH(QString, alarmNo);
    EmulatorFixture f;
    MainWindow& w = f.open();
    // To start from external start mode the test switches there through the menu, then closes the
    // port and clears the prompts and recorded commands, so only the command under test is
    // checked.
    if (fromExternal) {
        child<QAction>(w, "mnuModeGaibu")->trigger();
        QCOMPARE(f.port.engine.mode(), sim::Engine::Mode::ExternalStart);
        f.port.close();
        f.prompter.clearAsked();
        f.port.engine.clearRecord();
    }
    // Faults are added after the setup switch, so they cannot hit it.
    addFaults(f.port.engine, faults);
    (external ? child<QAction>(w, "mnuModeGaibu") : child<QAction>(w, "mnuModeTrancefer"))
        ->trigger();

    QCOMPARE(f.port.engine.commands(), commands);
    QCOMPARE(texts(f.prompter), messages);
    QCOMPARE(f.port.isOpen(), portOpen);
    QCOMPARE(child<QLabel>(w, "lblAlarmNo")->text(), alarmNo);
    // Only a success message, one holding the text shared by toComm and toExternal, leads to
    // checking the emulator's mode and the hidden alarm lamp; failed rows leave the mode
    // unchecked.
    if (messages.size() == 1 && messages[0].contains(u"変更されました")) {
        QCOMPARE(f.port.engine.mode(),
                 external ? sim::Engine::Mode::ExternalStart : sim::Engine::Mode::Communication);
        QVERIFY(child<QLabel>(w, "imgAlarmLed")->isHidden());
    }
    // Neither command locks the window for longer than its wait.
    QVERIFY(child<QPushButton>(w, "cmdGetfromCt")->isEnabled());
    QVERIFY(child<QAction>(w, "mnuFileNew")->isEnabled());
    QVERIFY(child<QMenu>(w, "mnuModeChnge")->menuAction()->isEnabled());
    QVERIFY(child<QPushButton>(w, "cmdReset")->isEnabled());
}

// A clean query sends 0CM1 then 0RV; a standing alarm, a wrong echo to 0RV or a version under
// three characters also brings alarm reset 0%C, while a failed link check stops after 0CM1.
void TestControllerMode::version_data() {
    QTest::addColumn<QString>("faults");
    QTest::addColumn<QByteArray>("alarm"); // the controller's alarm code; empty: none
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<QStringList>("messages");
    const QList<QByteArray> checkAndQuery{"0CM1", "0RV"};
    const QList<QByteArray> withReset{"0CM1", "0RV", "0%C"};
    const QString noInfo = QStringLiteral("コントローラのバージョン情報がありません。");
    const QString resetFailed =
        QStringLiteral("コントローラのバージョン情報の収得に失敗しました。\r\n"
                       "リセットボタンを押してアラームが解除できないときは、"
                       "一度電源を切ってから再投入してください。");
    const QString otherError =
        QStringLiteral("エラーが発生しました。\r\n"
                       "リセットボタンを押し、アラームを解除してください。\r\n"
                       "リセット後アラームランプが消えないときは、"
                       "電源を一度切ってから再度電源を投入してください。");
    QTest::newRow("version") << "" << QByteArray() << QByteArray("X9Z") << checkAndQuery
                             << QStringList{
                                    QStringLiteral("このコントローラーのバージョンは、X9Zです。")};
    QTest::newRow("no answer") << "silent,match=0RV" << QByteArray() << QByteArray("1.0")
                               << checkAndQuery
                               << QStringList{QStringLiteral(
                                      "コントローラーのバージョン情報がありません。")};
    QTest::newRow("in alarm, reset")
        << "" << QByteArray("0B") << QByteArray("1.0") << withReset << QStringList{noInfo};
    QTest::newRow("in alarm, reset answered with an error")
        << "error=05,match=0%C" << QByteArray("0B") << QByteArray("1.0") << withReset
        << QStringList{resetFailed};
    QTest::newRow("in alarm, reset answered otherwise")
        << "garbage,match=0%C" << QByteArray("0B") << QByteArray("1.0") << withReset
        << QStringList{otherError};
    QTest::newRow("in alarm, reset not answered")
        << "silent,match=0%C" << QByteArray("0B") << QByteArray("1.0") << withReset
        << QStringList{otherError};
    const QStringList none{QStringLiteral("このコントローラのﾊﾞｰｼﾞｮﾝ情報がありませんでした。")};
    QTest::newRow("other reply") << "wrong-echo,match=0RV" << QByteArray() << QByteArray("1.0")
                                 << withReset << none;
    // "12" has only two characters, so no version is read from it and the window goes on to the
    // reset.
    QTest::newRow("too short a version")
        << "" << QByteArray() << QByteArray("12") << withReset << none;
    QTest::newRow("link check answered wrongly")
        << "wrong-echo,match=0CM1" << QByteArray() << QByteArray("1.0") << QList<QByteArray>{"0CM1"}
        << QStringList{QStringLiteral("受信データ長が異常！")};
}

void TestControllerMode::version() {
    QFETCH(QString, faults);
    QFETCH(QByteArray, alarm);
    QFETCH(QByteArray, version);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(QStringList, messages);
    EmulatorFixture f;
    MainWindow& w = f.open();
    f.port.engine.setAlarm(alarm);
    f.port.engine.setVersion(version);
    addFaults(f.port.engine, faults);
    // While the query runs the buttons and menus are locked.
    bool lockedWhileAsking = true;
    // Runs as each prompt is shown, while the query is still under way, so it samples the lock
    // state at that moment; every row shows exactly one prompt.
    f.prompter.onPrompt = [&] {
        lockedWhileAsking = !child<QPushButton>(w, "cmdGetfromCt")->isEnabled() &&
                            !child<QAction>(w, "mnuFileNew")->isEnabled();
    };
    child<QAction>(w, "mnuViewCtVersion")->trigger();

    QCOMPARE(f.port.engine.commands(), commands);
    QCOMPARE(texts(f.prompter), messages);
    QVERIFY(lockedWhileAsking);
    // The status area shows an alarm met on the way only while it stands: a
    // reset the controller did not confirm leaves it showing.
    const bool alarmStays = !alarm.isEmpty() && faults.contains(u"0%C");
    QCOMPARE(child<QLabel>(w, "lblAlarmNo")->text(),
             alarmStays ? QString::fromLatin1(alarm) : QString());
    // Only the wrong link-check echo puts a fault on 0CM1; it shows the second comment text and
    // lights the lamp with no alarm standing.
    const bool linkFailed = faults.contains(u"0CM1");
    QCOMPARE(child<QLabel>(w, "lblErrorComment")->text(), alarmStays ? QStringLiteral("センサ断線")
                                                          : linkFailed
                                                              ? QStringLiteral("通信エラー")
                                                              : QStringLiteral("No Error"));
    QCOMPARE(!child<QLabel>(w, "imgAlarmLed")->isHidden(), alarmStays || linkFailed);
    // Every row ends with the port closed and every command usable again.
    QVERIFY(!f.port.isOpen());
    QVERIFY(child<QPushButton>(w, "cmdGetfromCt")->isEnabled());
    QVERIFY(child<QPushButton>(w, "cmdModeChange")->isEnabled());
    QVERIFY(child<QAction>(w, "mnuFileNew")->isEnabled());
    QVERIFY(child<QAction>(w, "mnuViewCtVersion")->isEnabled());
    // Three recorded commands means 0%C was sent; the emulator's alarm is then cleared unless a
    // fault hit the reset.
    if (commands.size() == 3) // the reset reached the controller
        QVERIFY(f.port.engine.alarm().isEmpty() || faults.contains(u"0%C"));
}

void TestControllerMode::versionInMoveMode() {
    // The query gives each command back the state it had: the file
    // commands stay out of reach in move mode, the move commands usable.
    EmulatorFixture f;
    MainWindow& w = f.open();
    // The first click enters move mode; the second, at the end, leaves it, after which the file
    // commands are usable again.
    w.cmdModeChange_Click();
    child<QAction>(w, "mnuViewCtVersion")->trigger();
    QCOMPARE(texts(f.prompter),
             QStringList{QStringLiteral("このコントローラーのバージョンは、1.0です。")});
    for (QAction* a : {child<QAction>(w, "mnuFileNew"), child<QAction>(w, "mnuFileOpen"),
                       child<QAction>(w, "mnuFileGetfromCt"), child<QAction>(w, "mnuFileSave"),
                       child<QAction>(w, "mnuFileSaveAs"), child<QAction>(w, "mnuFileLoadtoCt"),
                       child<QAction>(w, "mnuFilePrint")})
        QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
    QVERIFY(!child<QGroupBox>(w, "framPosiData")->isEnabled());
    QVERIFY(!child<QPushButton>(w, "cmdGetfromCt")->isEnabled());
    QVERIFY(child<QPushButton>(w, "cmdSelectMove")->isEnabled());
    QVERIFY(child<QPushButton>(w, "cmdHome")->isEnabled());
    w.cmdModeChange_Click();
    QVERIFY(child<QPushButton>(w, "cmdGetfromCt")->isEnabled());
    QVERIFY(child<QAction>(w, "mnuFileNew")->isEnabled());
}

void TestControllerMode::externalStartEchoWithoutLineEnd() {
    // An echo that never ends with CR LF is no answer: the time-out stands.
    WindowFixture<ReplyPort> f;
    MainWindow& w = f.open();
    // 0CM1 gets a proper answer and 0CM0 its echo without CR LF, so the wait for 0CM0 runs to its
    // time-out, the user sees kTimeout and the port is closed.
    f.port.answers = {{"0CM1", "0CM1\r\n"}, {"0CM0", "0CM0"}};
    child<QAction>(w, "mnuModeGaibu")->trigger();
    QCOMPARE(f.port.commands, (QList<QByteArray>{"0CM1", "0CM0"}));
    QCOMPARE(texts(f.prompter), QStringList{kTimeout});
    QVERIFY(!f.port.isOpen());
}

void TestControllerMode::simulatorOptions_data() {
    // How long the emulated controller's moves take and its I/O bytes, for
    // trying these commands with --simulate.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("moveMs"); // -1: refused
    QTest::addColumn<QByteArray>("io");
    // With no options, moves take 800 ms and no I/O bytes are set.
    QTest::newRow("defaults") << QStringList{"--simulate"} << 800 << QByteArray();
    // Options are accepted both as a separate argument and after '='; --sim-io takes six
    // hexadecimal digits in either case as three bytes.
    QTest::newRow("both") << QStringList{"--simulate", "--sim-move-ms", "3000", "--sim-io=08c026"}
                          << 3000 << QByteArray::fromHex("08C026");
    // --sim-move-ms parses without --simulate; 0 and 3000 are accepted, -1 and 60001 refused.
    QTest::newRow("instant moves") << QStringList{"--sim-move-ms=0"} << 0 << QByteArray();
    QTest::newRow("negative") << QStringList{"--sim-move-ms", "-1"} << -1 << QByteArray();
    QTest::newRow("over a minute") << QStringList{"--sim-move-ms", "60001"} << -1 << QByteArray();
    QTest::newRow("not a number") << QStringList{"--sim-move-ms", "1s"} << -1 << QByteArray();
    QTest::newRow("five digits") << QStringList{"--sim-io", "08C02"} << -1 << QByteArray();
    QTest::newRow("not hexadecimal") << QStringList{"--sim-io", "08C0G6"} << -1 << QByteArray();
    QTest::newRow("missing value") << QStringList{"--sim-io"} << -1 << QByteArray();
}

void TestControllerMode::simulatorOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(int, moveMs);
    QFETCH(QByteArray, io);
    // The program name goes first as in argv; a non-empty error marks a refused line, and only
    // accepted lines are checked further.
    const CommandLine line = parseCommandLine(QStringList{"zozavado"} + arguments);
    QCOMPARE(line.error.isEmpty(), moveMs >= 0);
    if (moveMs < 0)
        return;
    QCOMPARE(line.simMoveMs, moveMs);
    QCOMPARE(line.simIo, io);
}

// A full application object is needed because the tests build widgets.
QTEST_MAIN(TestControllerMode)
#include "tst_controllermode.moc"
