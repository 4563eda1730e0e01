// CommandLink on its own, on an in-memory port: the frame it sends, the
// time-out each command waits, how each wait ends (reply, time-out,
// overflow, lost device, failed write), the bytes it drops and keeps, and
// the command sent without a reply.

#include "link/commandlink.h"
#include "support/fakeserialport.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

using namespace zz;
using zz::link::CommandLink;
using zz::link::Outcome;
using zz::test::FakeSerialPort;

namespace {

// Answers in write() itself, before the link starts waiting, as a fast
// device whose bytes are already there.
class AnsweringPort : public FakeSerialPort {
public:
    // Appended to the incoming bytes on every write; while it is left empty the port answers
    // nothing, and the test feeds bytes by timer instead.
    QByteArray answer;
    // Records the frame through the base class as the plain fake port does, then queues the answer
    // in incoming so the link finds it already there when its wait starts, not through a later
    // receive().
    qint64 write(const QByteArray& data) override {
        FakeSerialPort::write(data);
        incoming += answer;
        return data.size();
    }
};

// A device whose write fails.
class FailingWritePort : public FakeSerialPort {
public:
    // Fails every write, so the link must report PortLost with errorText() and never start its
    // timer.
    qint64 write(const QByteArray&) override { return -1; }
    QString errorText() const override { return QStringLiteral("Input/output error"); }
};

// The timer is declared before the link, so it is built before the link is given a reference to it
// and destroyed after the link.
struct Link {
    QTimer timer;
    CommandLink link;
    explicit Link(link::SerialPort& port)
        : link(port, timer) {
        // As the window's: a time-out is never early.
        timer.setSingleShot(true);
        // The timeout test requires at least 400 ms to pass; a coarse timer may fire a few percent
        // before its interval.
        timer.setTimerType(Qt::PreciseTimer);
    }
};

} // namespace

// Each slot builds its own port and Link, so nothing carries between rows; replies are scheduled
// beforehand with single-shot timers that fire while exchange() is waiting, and exchange() returns
// only when that wait ends.
class TestCommandLink : public QObject {
    Q_OBJECT
private slots:
    void ownTimeout_data();
    void ownTimeout();
    void replyInPieces_data();
    void replyInPieces();
    void boundedReply_data();
    void boundedReply();
    void earlierBytesDropped();
    void timeout();
    void deviceLost();
    void writeFails();
    void notOpen();
    void secondExchangeRefused();
    void sendWithoutReply();
};

// Moves wait 15000 ms, alarm reset and version 1000 ms, and every other command 5000 ms, an
// unknown one included.
void TestCommandLink::ownTimeout_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("timeoutMs");
    QTest::newRow("link check") << QByteArray("0CM1") << 5000;
    QTest::newRow("block read") << QByteArray("0RD02") << 5000;
    QTest::newRow("status read") << QByteArray("0RD20") << 5000;
    QTest::newRow("block write") << QByteArray("0WD025002020000640AFF") << 5000;
    QTest::newRow("move") << QByteArray("0MP1") << 15000;
    QTest::newRow("alarm reset") << QByteArray("0%C") << 1000;
    QTest::newRow("version") << QByteArray("0RV") << 1000;
    QTest::newRow("not a command") << QByteArray("0XX") << 5000;
}

// The timer runs with the command's own time-out while the link waits.
void TestCommandLink::ownTimeout() {
    QFETCH(QByteArray, command);
    QFETCH(int, timeoutMs);
    FakeSerialPort port;
    port.open(1);
    Link l(port);
    int interval = -1;
    bool active = false;
    // A zero-delay shot runs once exchange() is waiting: it samples the timer mid-wait, then ends
    // the wait with a line ending in CR LF.
    QTimer::singleShot(0, &port, [&] {
        interval = l.timer.interval();
        active = l.timer.isActive();
        // The reply need not echo the command: any text ending in CR LF completes the exchange.
        port.receive("x\r\n");
    });
    const link::Reply reply = l.link.exchange(command);
    // The frame is the command with CR LF appended.
    QCOMPARE(port.written, command + "\r\n");
    QCOMPARE(reply.outcome, Outcome::Complete);
    QCOMPARE(interval, timeoutMs);
    QVERIFY(active);
    // The timer is stopped when the reply completes, not left to fire later.
    QVERIFY(!l.timer.isActive());
}

void TestCommandLink::replyInPieces_data() {
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("CR and LF apart") << QByteArrayList{"0CM1\r", "\n"} << QByteArray("0CM1\r\n");
    QTest::newRow("byte by byte") << QByteArrayList{"0", "C", "M", "1", "\r", "\n"}
                                  << QByteArray("0CM1\r\n");
}

void TestCommandLink::replyInPieces() {
    QFETCH(QByteArrayList, pieces);
    QFETCH(QByteArray, text);
    FakeSerialPort port;
    port.open(1);
    Link l(port);
    // The delay is raised before each shot is scheduled, so the pieces land at 20, 30, 40 ms and
    // so on; each lambda holds its own copy of its piece.
    int delay = 10;
    for (const QByteArray& piece : pieces)
        QTimer::singleShot(delay += 10, &port, [&port, piece] { port.receive(piece); });
    const link::Reply reply = l.link.exchange("0CM1");
    QCOMPARE(reply.outcome, Outcome::Complete);
    // The text is the whole line joined from the pieces, CR LF included; a CR on its own does not
    // end it.
    QCOMPARE(reply.text, text);
    QVERIFY(!l.link.isWaiting());
}

void TestCommandLink::boundedReply_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("answerInWrite"); // already there when the wait starts
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("kept");
    // 1022 fill bytes plus CR LF make exactly 1024, the most a reply keeps; one more fill byte
    // makes 1025, which overflows, keeping 1023 A's and the CR but losing the LF.
    const QByteArray fill1022(1022, 'A');
    QTest::newRow("1024 with CR LF") << fill1022 + "\r\n"
                                     << false << int(Outcome::Complete) << 1024;
    QTest::newRow("1024 with CR LF, at once") << fill1022 + "\r\n"
                                              << true << int(Outcome::Complete) << 1024;
    QTest::newRow("1025 with CR LF") << fill1022 + "A\r\n"
                                     << false << int(Outcome::Overflow) << 1024;
    QTest::newRow("64 KiB flood, at once")
        << QByteArray(65536, 'F') << true << int(Outcome::Overflow) << 1024;
}

void TestCommandLink::boundedReply() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, answerInWrite);
    QFETCH(int, outcome);
    QFETCH(int, kept);
    AnsweringPort port;
    port.open(1);
    // With answerInWrite the bytes are already waiting when the wait starts, so the link must read
    // what is there rather than wait for a new arrival; otherwise they arrive 10 ms into the wait.
    if (answerInWrite)
        port.answer = bytes;
    else
        QTimer::singleShot(10, &port, [&] { port.receive(bytes); });
    Link l(port);
    QElapsedTimer clock;
    clock.start();
    const link::Reply reply = l.link.exchange("0CM1");
    QCOMPARE(int(reply.outcome), outcome);
    QCOMPARE(reply.text, bytes.left(kept));
    // 2500 ms is half the 5000 ms time-out of the link check, so completion and overflow must both
    // end the wait themselves.
    QVERIFY2(clock.elapsed() < 2500, "ends at once, not at the time-out");
    QVERIFY(!l.timer.isActive());
}

// Bytes already in the port are dropped before the command is written, so an earlier command's
// late reply is never taken for this one.
void TestCommandLink::earlierBytesDropped() {
    FakeSerialPort port;
    port.open(1);
    port.incoming = "0RV1.0\r\n"; // a late reply to an earlier command
    Link l(port);
    QTimer::singleShot(10, &port, [&] { port.receive("0CM1\r\n"); });
    const link::Reply reply = l.link.exchange("0CM1");
    QCOMPARE(reply.text, QByteArray("0CM1\r\n"));
}

void TestCommandLink::timeout() {
    FakeSerialPort port;
    port.open(1);
    Link l(port);
    QTimer::singleShot(50, &port, [&] { port.receive("0CM"); });
    QElapsedTimer clock;
    clock.start();
    // An explicit 400 ms replaces the command's own 5000 ms.
    const link::Reply reply = l.link.exchange("0CM1", 400);
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(reply.outcome, Outcome::TimedOut);
    QCOMPARE(reply.text, QByteArray("0CM")); // what came is handed over
    // At least 400 ms, so the wait never ends early; under 2000 ms, so it is the given time-out
    // and not the command's own that ends it.
    QVERIFY2(elapsed >= 400 && elapsed < 2000, qPrintable(QString::number(elapsed)));
    QVERIFY(!l.link.isWaiting());
    // Bytes that come after the wait are not the next reply.
    port.receive("1\r\n");
    // The leftover "1\r\n" is still in the port when the next exchange starts and is dropped with
    // the rest, so the version query gets only its own reply.
    QTimer::singleShot(10, &port, [&] { port.receive("0RV1.0\r\n"); });
    QCOMPARE(l.link.exchange("0RV").text, QByteArray("0RV1.0\r\n"));
}

// An error signal from the port ends the wait at once as PortLost, carrying the port's error text
// and the partial bytes read before it.
void TestCommandLink::deviceLost() {
    FakeSerialPort port;
    port.open(1);
    Link l(port);
    QTimer::singleShot(10, &port, [&] { port.receive("0RD02780"); });
    // Fires 20 ms in, after the partial reply delivered at 10 ms, so the reply must keep those
    // bytes.
    QTimer::singleShot(20,
                       [&] { emit port.errorOccurred(QStringLiteral("Resource unavailable")); });
    QElapsedTimer clock;
    clock.start();
    const link::Reply reply = l.link.exchange("0RD02");
    QCOMPARE(reply.outcome, Outcome::PortLost);
    QCOMPARE(reply.portError, QStringLiteral("Resource unavailable"));
    QCOMPARE(reply.text, QByteArray("0RD02780"));
    // Far below the 5000 ms block-read time-out, so the error and not the timer ended the wait.
    QVERIFY(clock.elapsed() < 2500);
    QVERIFY(!l.timer.isActive());
}

void TestCommandLink::writeFails() {
    FailingWritePort port;
    port.open(1);
    Link l(port);
    QElapsedTimer clock;
    clock.start();
    const link::Reply reply = l.link.exchange("0CM1");
    QCOMPARE(reply.outcome, Outcome::PortLost);
    QCOMPARE(reply.portError, QStringLiteral("Input/output error"));
    QVERIFY2(clock.elapsed() < 1000, "no wait for a reply to a command that was not sent");
    QVERIFY(!l.timer.isActive());
    QVERIFY(!l.link.isWaiting());
    // send() reports failure on this port as well.
    QVERIFY(!l.link.send("0CM3"));
}

void TestCommandLink::notOpen() {
    FakeSerialPort port;
    port.incoming = "0CM1\r\n";
    Link l(port);
    // On a port never opened the exchange answers NotOpen without writing, and its text stays
    // empty even though bytes are waiting.
    const link::Reply reply = l.link.exchange("0CM1");
    QCOMPARE(reply.outcome, Outcome::NotOpen);
    QVERIFY(reply.text.isEmpty());
    QVERIFY(!l.link.send("0CM3"));
    QVERIFY(port.written.isEmpty());
    QVERIFY(!l.timer.isActive());
}

void TestCommandLink::secondExchangeRefused() {
    FakeSerialPort port;
    port.open(1);
    Link l(port);
    // Starts as Complete with text, so the checks prove that the nested exchange overwrote it with
    // Busy and an empty text; sent starts true for the same reason.
    link::Reply inner{Outcome::Complete, "x", {}};
    bool sent = true;
    QTimer::singleShot(10, &port, [&] {
        inner = l.link.exchange("0RV");
        sent = l.link.send("0CM3");
        // The waiting exchange's timer is left alone.
        QVERIFY(l.timer.isActive());
        port.receive("0MP1000064\r\n");
    });
    const link::Reply outer = l.link.exchange("0MP1");
    QCOMPARE(inner.outcome, Outcome::Busy);
    QVERIFY(inner.text.isEmpty());
    QVERIFY(!sent);
    QCOMPARE(outer.outcome, Outcome::Complete);
    QCOMPARE(outer.text, QByteArray("0MP1000064\r\n"));
    // Only the outer frame reaches the port: the refused exchange and send wrote nothing.
    QCOMPARE(port.written, QByteArray("0MP1\r\n"));
}

void TestCommandLink::sendWithoutReply() {
    FakeSerialPort port;
    port.open(1);
    port.incoming = "0CM1\r\n";
    Link l(port);
    // send() drops what is waiting, writes the frame and returns at once, without starting the
    // timer or waiting.
    QVERIFY(l.link.send("0CM3"));
    QCOMPARE(port.written, QByteArray("0CM3\r\n"));
    QVERIFY(port.incoming.isEmpty()); // what waited was dropped before sending
    QVERIFY(!l.timer.isActive());
    QVERIFY(!l.link.isWaiting());
}

// A core application is enough here: the link needs only the event loop and timers.
QTEST_GUILESS_MAIN(TestCommandLink)
#include "tst_commandlink.moc"
