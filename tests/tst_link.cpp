// The main window's side of the serial link against the emulated
// controller: the link check's outcomes as the window shows them (messages,
// the port lamp, the status area's alarm display), the port number it
// opens, and a port that cannot be opened. Each goes through a command the
// user starts: the switch to communication mode, which is the link check
// alone. What one exchange does (replies in pieces, a device lost during a
// wait, a second exchange while one waits, late replies, time-outs) is the
// session's, tested in tst_session.

#include "support/children.h"
#include "support/emulatorfixture.h"
#include "support/fixture.h"
#include "support/simport.h"
#include "support/windowaccess.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

using namespace zz;
using namespace zz::test;
using zz::sim::Fault;
using zz::sim::SimPort;

Q_DECLARE_METATYPE(zz::sim::Fault::Kind)

namespace {

// What the communication mode says of a wrong reply to the link check, and
// of a good one.
const QString kWrongReply = QStringLiteral("受信データ長が異常！");
const QString kSwitched = QStringLiteral("通信モードに変更されました。");

QStringList promptTexts(const ScriptedPrompter& prompter) {
    QStringList texts;
    for (const Prompt& p : prompter.asked()) {
        texts << p.text;
        // Every message of the link is information: OK, no icon.
        if (p.icon != PromptIcon::None || p.buttons != PromptButtons::Ok)
            texts << QStringLiteral("(not OK without icon)");
    }
    return texts;
}

} // namespace

class TestLink : public QObject {
    Q_OBJECT
private slots:
    void portCheck_data();
    void portCheck();
    void errorCheck_data();
    void errorCheck();
    void portNoReloaded_data();
    void portNoReloaded();
    void portOpenWhileOpen();
    void portCannotBeOpened();
};

void TestLink::portCheck_data() {
    QTest::addColumn<Fault::Kind>("kind");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QStringList>("prompts");
    QTest::addColumn<bool>("alarmLamp");
    QTest::addColumn<QString>("alarmNo");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<bool>("endsEarly"); // well before the 5000 ms time-out

    QTest::newRow("good") << Fault::Kind::None << QByteArray() << QStringList{kSwitched} << false
                          << ""
                          << "No Error" << true << true;
    // A wrong reply is reported with the message the calling command gives.
    QTest::newRow("0CM0") << Fault::Kind::WrongEcho << QByteArray() << QStringList{kWrongReply}
                          << true << ""
                          << "通信エラー" << false << true;
    QTest::newRow("silence") << Fault::Kind::Silent << QByteArray() << QStringList{kTimeout} << true
                             << ""
                             << "通信エラー" << false << false;
    QTest::newRow("error 03") << Fault::Kind::Error << QByteArray("03") << QStringList() << true
                              << "03"
                              << "通信データ長エラー" << false << true;
    QTest::newRow("error 0C") << Fault::Kind::Error << QByteArray("0C") << QStringList() << true
                              << "0C"
                              << "不明なエラー" << false << true;
    QTest::newRow("garbage") << Fault::Kind::Garbage << QByteArray() << QStringList{kWrongReply}
                             << true << ""
                             << "通信エラー" << false << true;
    QTest::newRow("flood without CR LF")
        << Fault::Kind::Endless << QByteArray() << QStringList{kWrongReply} << true << ""
        << "通信エラー" << false << true;
    // A line that goes away is a time-out, with why in the user's words.
    QTest::newRow("line dropped") << Fault::Kind::Drop << QByteArray()
                                  << QStringList{kTimeout +
                                                 "\r\n原因：デバイスから読み込めません。ケーブルと"
                                                 "デバイスの接続を確認してください。"}
                                  << true << ""
                                  << "通信エラー" << false << true;
}

void TestLink::portCheck() {
    QFETCH(Fault::Kind, kind);
    QFETCH(QByteArray, code);
    QFETCH(QStringList, prompts);
    QFETCH(bool, alarmLamp);
    QFETCH(QString, alarmNo);
    QFETCH(QString, comment);
    QFETCH(bool, portOpen);
    QFETCH(bool, endsEarly);

    EmulatorFixture f;
    MainWindow& w = f.open();
    SimPort& sim = f.port;
    if (kind != Fault::Kind::None)
        sim.engine.addFault({.match = {}, .kind = kind, .code = code});
    // What was there before, to see what the check changes: the comment is
    // never left over beside a lamp that tells another state.
    child<QLabel>(w, "lblErrorComment")->setText(QStringLiteral("Comment"));
    child<QLabel>(w, "imgAlarmLed")->setVisible(!alarmLamp);

    QElapsedTimer clock;
    clock.start();
    child<QAction>(w, "mnuModeTrancefer")->trigger();
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(sim.engine.received(), QByteArray("0CM1\r\n"));
    QCOMPARE(promptTexts(f.prompter), prompts);
    QCOMPARE(child<QLabel>(w, "imgAlarmLed")->isVisibleTo(&w), alarmLamp);
    QCOMPARE(child<QLabel>(w, "lblAlarmNo")->text(), alarmNo);
    QCOMPARE(child<QLabel>(w, "lblErrorComment")->text(), comment);
    QCOMPARE(sim.isOpen(), portOpen);
    QCOMPARE(child<QLabel>(w, "imgPortGreen")->isVisibleTo(&w), portOpen);
    QVERIFY(!w.isWaitingForReply());
    if (endsEarly)
        QVERIFY2(elapsed < 2500, qPrintable(QString::number(elapsed)));
    else
        QVERIFY2(elapsed >= 5000, qPrintable(QString::number(elapsed)));
}

void TestLink::errorCheck_data() {
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QString>("comment");
    QTest::newRow("03") << QByteArray("03") << "通信データ長エラー";
    QTest::newRow("0A") << QByteArray("0A") << "掃出パルス数不一致";
    QTest::newRow("0B") << QByteArray("0B") << "センサ断線";
    // A code the table does not list never leaves an earlier comment.
    QTest::newRow("0C is not known") << QByteArray("0C") << "不明なエラー";
    QTest::newRow("0a is not known") << QByteArray("0a") << "不明なエラー";
}

void TestLink::errorCheck() {
    // A controller error to the link check shows its code and the
    // controller's text for it in the status area, and no message.
    QFETCH(QByteArray, code);
    QFETCH(QString, comment);
    EmulatorFixture f;
    MainWindow& w = f.open();
    f.port.engine.addFault({.match = "0CM1", .kind = Fault::Kind::Error, .code = code});
    child<QLabel>(w, "lblErrorComment")->setText(QStringLiteral("Before"));
    child<QAction>(w, "mnuModeTrancefer")->trigger();
    QCOMPARE(child<QLabel>(w, "lblAlarmNo")->text(), QString::fromLatin1(code));
    QVERIFY(child<QLabel>(w, "imgAlarmLed")->isVisibleTo(&w));
    QCOMPARE(child<QLabel>(w, "lblErrorComment")->text(), comment);
    QVERIFY(f.prompter.asked().isEmpty());
}

void TestLink::portNoReloaded_data() {
    QTest::addColumn<int>("portNo");
    QTest::addColumn<QString>("stored"); // empty: no setting
    QTest::addColumn<int>("opened");
    QTest::newRow("0, no setting") << 0 << "" << 1;
    QTest::newRow("4, no setting") << 4 << "" << 1;
    QTest::newRow("0, stored 3") << 0 << "3" << 3;
    QTest::newRow("4, stored 2") << 4 << "2" << 2;
    QTest::newRow("-1, stored 9") << -1 << "9" << 1;
    QTest::newRow("2 stays") << 2 << "3" << 2;
}

void TestLink::portNoReloaded() {
    // A port number outside 1 to 3 is reloaded from the settings store when
    // a command opens the port; one stored out of range opens port 1.
    QFETCH(int, portNo);
    QFETCH(QString, stored);
    QFETCH(int, opened);
    EmulatorFixture f;
    MainWindow& w = f.open();
    if (!stored.isEmpty())
        f.settings.setValue("Settings", "PortNo", stored);
    MainWindowTestAccess::setPortNo(w, portNo);
    child<QAction>(w, "mnuModeTrancefer")->trigger();
    QVERIFY(f.port.isOpen());
    QCOMPARE(f.port.openedPort(), opened);
    QCOMPARE(w.portNo(), opened);
    QCOMPARE(promptTexts(f.prompter), QStringList{kSwitched});
}

void TestLink::portOpenWhileOpen() {
    // A port left open (communication mode keeps it) stays the one used,
    // though another number was chosen meanwhile.
    EmulatorFixture f;
    MainWindow& w = f.open();
    changeOptions(w, [](OptionsState& o) { o.portNo = 2; });
    child<QAction>(w, "mnuModeTrancefer")->trigger();
    changeOptions(w, [](OptionsState& o) { o.portNo = 3; });
    child<QAction>(w, "mnuModeTrancefer")->trigger();
    QVERIFY(f.port.isOpen());
    QCOMPARE(f.port.openedPort(), 2);
    QCOMPARE(f.port.openCount(), 1);
    QCOMPARE(promptTexts(f.prompter), (QStringList{kSwitched, kSwitched}));
}

void TestLink::portCannotBeOpened() {
    EmulatorFixture f;
    MainWindow& w = f.open();
    SimPort& sim = f.port;
    sim.failOpenWith(link::OpenError::NotFound, QStringLiteral("No such file or directory"));

    child<QAction>(w, "mnuModeTrancefer")->trigger();
    QCOMPARE(
        promptTexts(f.prompter),
        QStringList{"通信ポート1（sim:1）を開けませんでした。\r\n"
                    "デバイスが見つかりません。ケーブルと通信ポートの設定を確認してください。"});
    QVERIFY(!sim.isOpen());
    QVERIFY(!child<QLabel>(w, "imgPortGreen")->isVisibleTo(&w));
    QVERIFY(sim.engine.received().isEmpty());

    // Once the device is there, the next command opens it.
    sim.failOpenWith(link::OpenError::None);
    f.prompter.clearAsked();
    child<QAction>(w, "mnuModeTrancefer")->trigger();
    QVERIFY(sim.isOpen());
    QVERIFY(child<QLabel>(w, "imgPortGreen")->isVisibleTo(&w));
    QCOMPARE(promptTexts(f.prompter), QStringList{kSwitched});
}

QTEST_MAIN(TestLink)
#include "tst_link.moc"
