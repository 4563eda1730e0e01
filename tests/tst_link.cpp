// The main window's serial link against the in-memory port and the
// emulated controller: the link check and its outcomes, the status area's
// alarm display, the port number, a port that cannot be opened, replies in
// pieces, floods, a device lost during a wait, and a second exchange asked
// for while one waits.

#include "link/commandlink.h"
#include "sim/simport.h"
#include "support/emulatorfixture.h"
#include "support/fixture.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>

using namespace zz;
using namespace zz::test;
using zz::sim::Fault;
using zz::sim::SimPort;

Q_DECLARE_METATYPE(zz::sim::Fault::Kind)

namespace {

// What a command gives for a wrong reply, handed to the link check.
const QString kWrongReply = QStringLiteral("受信データ長が異常！");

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
    void replyInThreePieces();
    void deviceLostDuringWait();
    void secondExchangeWhileWaiting();
    void lateReplyNotTakenForTheNext();
    void timeoutNeverEarly();
};

void TestLink::portCheck_data() {
    QTest::addColumn<Fault::Kind>("kind");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QStringList>("prompts");
    QTest::addColumn<bool>("alarmLamp");
    QTest::addColumn<QString>("alarmNo");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<bool>("transferError");
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<bool>("endsEarly"); // well before the 5000 ms time-out

    QTest::newRow("good") << Fault::Kind::None << QByteArray() << QStringList() << false << ""
                          << "No Error" << false << true << true;
    // A wrong reply is reported with the message the calling command gives.
    QTest::newRow("0CM0") << Fault::Kind::WrongEcho << QByteArray() << QStringList{kWrongReply}
                          << true << ""
                          << "通信エラー" << true << false << true;
    QTest::newRow("silence") << Fault::Kind::Silent << QByteArray() << QStringList{kTimeout} << true
                             << ""
                             << "通信エラー" << true << false << false;
    QTest::newRow("error 03") << Fault::Kind::Error << QByteArray("03") << QStringList() << true
                              << "03"
                              << "通信データ長エラー" << true << false << true;
    QTest::newRow("error 0C") << Fault::Kind::Error << QByteArray("0C") << QStringList() << true
                              << "0C"
                              << "不明なエラー" << true << false << true;
    QTest::newRow("garbage") << Fault::Kind::Garbage << QByteArray() << QStringList{kWrongReply}
                             << true << ""
                             << "通信エラー" << true << false << true;
    QTest::newRow("flood without CR LF")
        << Fault::Kind::Endless << QByteArray() << QStringList{kWrongReply} << true << ""
        << "通信エラー" << true << false << true;
    // A line that goes away is a time-out, with the device's own words.
    QTest::newRow("line dropped") << Fault::Kind::Drop << QByteArray()
                                  << QStringList{kTimeout + "\r\n原因：Input/output error"} << true
                                  << ""
                                  << "通信エラー" << true << false << true;
}

void TestLink::portCheck() {
    QFETCH(Fault::Kind, kind);
    QFETCH(QByteArray, code);
    QFETCH(QStringList, prompts);
    QFETCH(bool, alarmLamp);
    QFETCH(QString, alarmNo);
    QFETCH(QString, comment);
    QFETCH(bool, transferError);
    QFETCH(bool, portOpen);
    QFETCH(bool, endsEarly);

    SimPort sim;
    MainWindowFixture f;
    MainWindow& w = f.open(sim);
    if (kind != Fault::Kind::None)
        sim.engine.addFault({.match = {}, .kind = kind, .code = code});
    // What was there before, to see what the check changes: the comment is
    // never left over beside a lamp that tells another state.
    w.lblErrorComment->setText(QStringLiteral("Comment"));
    w.imgAlarmLed->setVisible(!alarmLamp);

    w.PortOpen();
    QElapsedTimer clock;
    clock.start();
    w.PortCheck();
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(sim.engine.received(), QByteArray("0CM1\r\n"));
    QCOMPARE(promptTexts(f.prompter), prompts);
    QCOMPARE(w.imgAlarmLed->isVisibleTo(&w), alarmLamp);
    QCOMPARE(w.lblAlarmNo->text(), alarmNo);
    QCOMPARE(w.lblErrorComment->text(), comment);
    QCOMPARE(w.Trancefer_Error, transferError);
    QCOMPARE(sim.isOpen(), portOpen);
    QCOMPARE(w.imgPortGreen->isVisibleTo(&w), portOpen);
    QVERIFY(!w.isWaitingForReply());
    if (endsEarly)
        QVERIFY2(elapsed < 2500, qPrintable(QString::number(elapsed)));
    else
        QVERIFY2(elapsed >= 5000, qPrintable(QString::number(elapsed)));
}

void TestLink::errorCheck_data() {
    QTest::addColumn<QString>("messageError");
    QTest::addColumn<QString>("alarmNo");
    QTest::addColumn<QString>("comment");
    QTest::newRow("03") << "0%%03\r\n"
                        << "03"
                        << "通信データ長エラー";
    QTest::newRow("0A") << "0%%0A\r\n"
                        << "0A"
                        << "掃出パルス数不一致";
    QTest::newRow("0B") << "0%%0B\r\n"
                        << "0B"
                        << "センサ断線";
    // A code the table does not list never leaves an earlier comment.
    QTest::newRow("0C is not known") << "0%%0C\r\n"
                                     << "0C"
                                     << "不明なエラー";
    QTest::newRow("0a is not known") << "0%%0a\r\n"
                                     << "0a"
                                     << "不明なエラー";
}

void TestLink::errorCheck() {
    QFETCH(QString, messageError);
    QFETCH(QString, alarmNo);
    QFETCH(QString, comment);
    MainWindowFixture f;
    MainWindow& w = f.open();
    w.lblErrorComment->setText(QStringLiteral("Before"));
    w.MessageError = messageError;
    w.ErrorCheck();
    QCOMPARE(w.lblAlarmNo->text(), alarmNo);
    QVERIFY(w.imgAlarmLed->isVisibleTo(&w));
    QCOMPARE(w.lblErrorComment->text(), comment);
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
    QFETCH(int, portNo);
    QFETCH(QString, stored);
    QFETCH(int, opened);
    MainWindowFixture f;
    MainWindow& w = f.open();
    if (!stored.isEmpty())
        f.settings.setValue("Settings", "PortNo", stored);
    w.PortNo = portNo;
    w.PortOpen();
    QVERIFY(f.port.isOpen());
    QCOMPARE(f.port.openedPort, opened);
    QCOMPARE(w.PortNo, opened);
}

void TestLink::portOpenWhileOpen() {
    MainWindowFixture f;
    MainWindow& w = f.open();
    w.PortNo = 2;
    w.PortOpen();
    w.PortNo = 3;
    w.PortOpen();
    QVERIFY(f.port.isOpen());
    QCOMPARE(f.port.openedPort, 2);
    QVERIFY(!w.Trancefer_Error);
}

void TestLink::portCannotBeOpened() {
    SimPort sim;
    MainWindowFixture f;
    MainWindow& w = f.open(sim);
    sim.failOpenWith(link::OpenError::NotFound, QStringLiteral("No such file or directory"));

    w.PortOpen();
    w.PortCheck();
    QCOMPARE(
        promptTexts(f.prompter),
        QStringList{"通信ポート1（sim:1）を開けませんでした。\r\n"
                    "デバイスが見つかりません。ケーブルと通信ポートの設定を確認してください。"});
    QVERIFY(w.Trancefer_Error);
    QVERIFY(!sim.isOpen());
    QVERIFY(sim.engine.received().isEmpty());

    // Once the device is there, the next command opens it.
    sim.failOpenWith(link::OpenError::None);
    f.prompter.clearAsked();
    w.PortOpen();
    w.PortCheck();
    QVERIFY(!w.Trancefer_Error);
    QVERIFY(sim.isOpen());
    QVERIFY(f.prompter.asked().isEmpty());
}

void TestLink::replyInThreePieces() {
    MainWindowFixture f;
    MainWindow& w = f.open();
    w.PortOpen();
    bool waitingBeforeLast = false;
    QTimer::singleShot(50, [&] { f.port.receive("0RD0"); });
    QTimer::singleShot(100, [&] { f.port.receive("27803030001F4FFFF"); });
    QTimer::singleShot(150, [&] {
        waitingBeforeLast = w.isWaitingForReply();
        f.port.receive("\r\n");
    });
    const link::Reply reply = w.Exchange("0RD02");
    QCOMPARE(f.port.written, QByteArray("0RD02\r\n"));
    QVERIFY(waitingBeforeLast);
    QCOMPARE(reply.outcome, link::Outcome::Complete);
    QCOMPARE(reply.text, QByteArray("0RD027803030001F4FFFF\r\n"));
    QCOMPARE(link::judge("0RD02", reply), link::Verdict::Good);
    QVERIFY(!w.TranceferTimeout);
    QVERIFY(!w.isWaitingForReply());
    QVERIFY(!w.isWaitingForReply());
}

void TestLink::deviceLostDuringWait() {
    SimPort sim;
    MainWindowFixture f;
    MainWindow& w = f.open(sim);
    w.PortOpen();
    w.PortCheck();
    QVERIFY(!w.Trancefer_Error);

    sim.engine.addFault({.match = "0RD02", .kind = Fault::Kind::Drop, .times = 1});
    QElapsedTimer clock;
    clock.start();
    const link::Reply reply = w.Exchange("0RD02");
    QVERIFY2(clock.elapsed() < 2500, "the wait ends when the device goes, not at the time-out");
    QCOMPARE(reply.outcome, link::Outcome::PortLost);
    QVERIFY(!reply.portError.isEmpty());
    QVERIFY(w.TranceferTimeout);
    QVERIFY(w.Trancefer_Error);
    QVERIFY(!sim.isOpen());
    QVERIFY(!w.isWaitingForReply());

    // The next command opens the port again.
    w.PortOpen();
    w.PortCheck();
    QVERIFY(!w.Trancefer_Error);
    QCOMPARE(sim.openCount(), 2);
    QCOMPARE(link::judge("0RD02", w.Exchange("0RD02")), link::Verdict::Good);
}

void TestLink::secondExchangeWhileWaiting() {
    SimPort sim;
    sim.engine.setMoveTime(300);
    MainWindowFixture f;
    MainWindow& w = f.open(sim);
    w.PortOpen();

    link::Reply inner{link::Outcome::Complete, "x", {}};
    bool waiting = false;
    QTimer::singleShot(50, [&] {
        waiting = w.isWaitingForReply();
        inner = w.Exchange("0RV");
        // Neither the inner command's failure paths may disturb the wait.
        w.PortClose();
        w.PortCheck();
    });
    const link::Reply outer = w.Exchange("0MP1");
    QVERIFY(waiting);
    QCOMPARE(inner.outcome, link::Outcome::Busy);
    QVERIFY(inner.text.isEmpty());
    QCOMPARE(outer.outcome, link::Outcome::Complete);
    QCOMPARE(outer.text, QByteArray("0MP1000064\r\n"));
    QCOMPARE(sim.engine.received(), QByteArray("0MP1\r\n"));
    QVERIFY(sim.isOpen());
    QVERIFY(!w.TranceferTimeout);
    QVERIFY(!w.isWaitingForReply());
}

void TestLink::lateReplyNotTakenForTheNext() {
    SimPort sim;
    MainWindowFixture f;
    MainWindow& w = f.open(sim);
    w.PortOpen();
    sim.engine.addFault({.match = "0RV", .delayMs = 1300, .times = 1});
    QCOMPARE(w.Exchange("0RV").outcome, link::Outcome::TimedOut);
    QVERIFY(w.TranceferTimeout);
    QTest::qWait(700); // the late reply arrives while nothing waits
    const link::Reply next = w.Exchange("0CM1");
    QCOMPARE(next.text, QByteArray("0CM1\r\n"));
    QVERIFY(!w.TranceferTimeout);
}

void TestLink::timeoutNeverEarly() {
    SimPort sim;
    MainWindowFixture f;
    MainWindow& w = f.open(sim);
    w.PortOpen();
    sim.engine.addFault({.match = {}, .kind = Fault::Kind::Silent});
    QElapsedTimer clock;
    clock.start();
    const link::Reply reply = w.Exchange("0%C");
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(reply.outcome, link::Outcome::TimedOut);
    QVERIFY(w.TranceferTimeout);
    QVERIFY2(elapsed >= 1000 && elapsed < 4000, qPrintable(QString::number(elapsed)));
    // The port stays as it was: what a time-out means is the caller's to say.
    QVERIFY(sim.isOpen());
}

QTEST_MAIN(TestLink)
#include "tst_link.moc"
