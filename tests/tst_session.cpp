// The session without a window: the framing of a reply as a function of the
// bytes and the time handed to it; one exchange on an in-memory line (how
// each wait ends, what it keeps and drops, a second one refused while it
// waits); each command's time-out, never early; every procedure against the
// emulated controller (in memory and over a pseudo-terminal), each failure at
// each step; several sessions at once.

#include "link/qtserialport.h"
#include "session/session.h"
#include "sim/ptyserver.h"
#include "support/emulatorfixture.h"
#include "support/exampleset.h"
#include "support/fakeserialport.h"
#include "support/ptycontroller.h"
#include "support/sessionaccess.h"
#include "support/simport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace zz;
using session::FailureKind;
using session::Session;
using session::SessionTestAccess;

// Lets FailureKind sit in QTest data columns, so readFailures_data and writeFailures_data can add
// it with addColumn and the test slots can read it back with QFETCH.
Q_DECLARE_METATYPE(zz::session::FailureKind)

namespace {

// The commands a whole read sends, in the order the emulator records them: the "0CM1" link check,
// then six block reads (02, 04, 00, 01, 03, 05). Failure tests compare against a prefix of this
// list. For example, a failure at "0RD00" after two good blocks expects the first four entries.
const QList<QByteArray> kReadCommands{"0CM1", "0RD02", "0RD04", "0RD00", "0RD01", "0RD03", "0RD05"};
// The commands a full write sends: the link check, then blocks 02, 04, 03, 05, 1F, 00 and 01, each
// with its payload. Without the group only the first six entries go out, so tests take
// first(blocks + 1): five blocks give six commands.
const QList<QByteArray> kWriteCommands{
    "0CM1",
    "0WD0228010200007805FF",
    "0WD0428010200012C05FF",
    "0WD0310020103FFFFFFFF",
    "0WD0510020103FFFFFFFF",
    "0WD1FFFFFFFFFFFFF55AA",
    "0WD00080190040032FF00",
    "0WD01140A1E05066464FF",
};

// An in-memory emulated controller with a session on it; time-outs shortened.
struct Rig {
    // Declared before the session, so the port is built first and destroyed last. The session
    // holds a reference to it for its whole life.
    sim::SimPort port;
    Session session{port};
    Rig() {
        // A short wait, so a row that leaves a command unanswered ends after about 300 ms and not
        // after the command's longer wait.
        session.setTimeoutMs(300);
        // A short emulated move, so home and move procedures end quickly.
        // secondExchangeWhileWaiting sets a longer one on purpose.
        port.engine.setMoveTime(20);
    }
    // Takes the emulator's fault syntax, such as "silent,match=0CM1" or "error=05,match=0RD00",
    // and adds the parsed fault to the engine.
    void fault(const char* text) {
        port.engine.addFault(*sim::parseFault(QString::fromLatin1(text)));
    }
};

// An in-memory line whose answer to each command is scripted: bytes already
// there when write() returns, then pieces 10 ms apart, then the device gone.
class ScriptedPort : public test::FakeSerialPort {
public:
    // Bytes put into the incoming buffer in the same call as write(), so they are already there
    // when the session starts its wait.
    QByteArray atOnce;
    // Each piece is delivered by its own timer, 10 ms after the one before it.
    QByteArrayList pieces;
    // When not empty, errorOccurred is emitted with this text 10 ms after the last piece, as if
    // the device had been unplugged.
    QString lostWith;
    // Makes write() report failure at once, recording nothing and starting no timers.
    bool failWrite = false;

    // Replays the script relative to the moment the command is written. With pieces {"0CM1\r",
    // "\n"} and lostWith set, the pieces arrive at 10 ms and 20 ms and the loss at 30 ms.
    qint64 write(const QByteArray& data) override {
        if (failWrite)
            return -1;
        FakeSerialPort::write(data);
        incoming += atOnce;
        int delay = 0;
        for (const QByteArray& piece : std::as_const(pieces))
            QTimer::singleShot(delay += 10, this, [this, piece] { receive(piece); });
        // A loss after no pieces still comes 10 ms after the write, because delay is still 0 here.
        if (!lostWith.isEmpty())
            QTimer::singleShot(delay + 10, this, [this] { emit errorOccurred(lostWith); });
        return data.size();
    }
    // Gives the text that the "write fails" row expects in reply.portError. With no write failure
    // it is empty, and the rows expect an empty portError from it.
    QString errorText() const override {
        return failWrite ? QStringLiteral("Input/output error") : QString();
    }
};

// The emulated controller, with the moment a given command went out.
class SendTimedPort : public sim::SimPort {
public:
    // Stores the frame with CR LF added, because the session writes each command framed that way.
    // "0MP2" is therefore matched as "0MP2\r\n".
    explicit SendTimedPort(QByteArray command)
        : command_(std::move(command) + "\r\n") {}
    qint64 write(const QByteArray& data) override {
        // Starts the clock only on the exact frame, so the time taken by earlier commands (the
        // link check, earlier blocks) is not counted in the silent command's wait.
        if (data == command_)
            sent.start();
        return SimPort::write(data);
    }
    // Invalid until the watched command has gone out. timeouts reads it only after the procedure
    // has ended with a time-out on that command.
    QElapsedTimer sent;

private:
    QByteArray command_;
};

} // namespace

// Each slot ending in _data fills the rows for the slot of the same name. QTest runs that slot
// once per row.
class TestSession : public QObject {
    Q_OBJECT
private slots:
    void framer_data();
    void framer();
    void exchange_data();
    void exchange();
    void timeouts_data();
    void timeouts();
    void read();
    void readFailures_data();
    void readFailures();
    void cannotOpen();
    void write_data();
    void write();
    void writeFailures_data();
    void writeFailures();
    void procedures_data();
    void procedures();
    void version_data();
    void version();
    void callbacksFromTheEventLoop_data();
    void callbacksFromTheEventLoop();
    void portNumber_data();
    void portNumber();
    void replyInThreePieces();
    void deviceLostDuringWait();
    void secondExchangeWhileWaiting();
    void lateReplyNotTakenForTheNext();
    void timeoutNeverEarly();
    void messages_data();
    void messages();
    void overPty();
    void deviceLostOverPty();
    void stopWrite_data();
    void stopWrite();
    void chooseBlocks_data();
    void chooseBlocks();
    void sessionsSideBySide();
};

// --- Framing ----------------------------------------------------------------------------

void TestSession::framer_data() {
    // Each piece is handed to the framer at the time with the same index in atMs, in milliseconds
    // after the start.
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QList<int>>("atMs");
    // When it is at least 0, expire() is called at this time, but only if no piece ended the reply
    // first.
    QTest::addColumn<int>("expireAtMs"); // -1: not asked
    QTest::addColumn<int>("outcome");    // -1: still waiting
    QTest::addColumn<QByteArray>("text");
    using O = link::Outcome;
    // A whole line ending in CR LF, delivered in one piece at 10 ms, completes the reply.
    QTest::newRow("whole") << QList<QByteArray>{"0CM1\r\n"} << QList<int>{10} << -1
                           << int(O::Complete) << QByteArray("0CM1\r\n");
    // Pieces at 1, 2 and 3 ms are joined. The reply ends only once the LF arrives.
    QTest::newRow("in pieces") << QList<QByteArray>{"0C", "M1\r", "\n"} << QList<int>{1, 2, 3} << -1
                               << int(O::Complete) << QByteArray("0CM1\r\n");
    // A CR with no LF is not an end. Expiring at 999 ms, 1 ms before the 1000 ms deadline, leaves
    // the framer still waiting.
    QTest::newRow("CR alone waits")
        << QList<QByteArray>{"0CM1\r"} << QList<int>{1} << 999 << -1 << QByteArray();
    // Expiring exactly at the 1000 ms deadline ends the wait, and the partial bytes received so
    // far are handed over.
    QTest::newRow("time-out") << QList<QByteArray>{"0CM"} << QList<int>{1} << 1000
                              << int(O::TimedOut) << QByteArray("0CM");
    // Bytes arriving exactly at the deadline are not taken. The reply is a time-out with empty
    // text, even though the bytes form a whole line.
    QTest::newRow("late bytes are a time-out") << QList<QByteArray>{"0CM1\r\n"} << QList<int>{1000}
                                               << -1 << int(O::TimedOut) << QByteArray();
    // The text is capped at 1024 bytes: 1000 'A' in the first piece, then only 24 of the 30 'B'
    // fit, and the reply ends as an overflow.
    QTest::newRow("overflow") << QList<QByteArray>{QByteArray(1000, 'A'), QByteArray(30, 'B')}
                              << QList<int>{1, 2} << -1 << int(O::Overflow)
                              << QByteArray(1000, 'A') + QByteArray(24, 'B');
}

void TestSession::framer() {
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QList<int>, atMs);
    QFETCH(int, expireAtMs);
    QFETCH(int, outcome);
    QFETCH(QByteArray, text);
    // The framer's clock is in nanoseconds, so one millisecond is 1,000,000. t0 is an arbitrary
    // start 5 s into that clock.
    constexpr qint64 ms = 1'000'000;
    const qint64 t0 = 5'000 * ms;
    link::ReplyFramer framer;
    // A 1000 ms wait that starts at t0. Every time in the table is an offset from t0.
    framer.start(1000, t0);
    std::optional<link::Reply> reply;
    // Stops feeding pieces at the first reply, so pieces that come after it are never delivered.
    for (qsizetype i = 0; i < pieces.size() && !reply; ++i)
        reply = framer.receive(pieces[i], t0 + atMs[i] * ms);
    // Expiry applies only to rows that ask for it (expireAtMs ≥ 0) and only while no reply has
    // been made yet.
    if (!reply && expireAtMs >= 0)
        reply = framer.expire(t0 + expireAtMs * ms);
    if (outcome < 0) {
        QVERIFY(!reply);
        QVERIFY(framer.waiting());
        return;
    }
    QVERIFY(reply);
    QCOMPARE(int(reply->outcome), outcome);
    QCOMPARE(reply->text, text);
    QVERIFY(!framer.waiting());
    // Once a reply is out the framer is idle: even a whole line given later, here stamped at t0,
    // produces nothing.
    QVERIFY(!framer.receive("more\r\n", t0)); // nothing after the end
}

// --- One exchange -----------------------------------------------------------------------

void TestSession::exchange_data() {
    // Written into the port's buffer before the session exists, as bytes left over from an earlier
    // exchange.
    QTest::addColumn<QByteArray>("earlier"); // unread bytes from before the exchange
    QTest::addColumn<QByteArray>("atOnce");
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QString>("lostWith");
    // "closed" skips open(). "write fails" makes the first write() return -1.
    QTest::addColumn<QString>("port"); // "open", "closed", "write fails"
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("portError");
    using O = link::Outcome;
    const QByteArray none;
    // 1022 bytes plus CR LF make exactly 1024 bytes, the longest reply that still completes.
    const QByteArray fill1022(1022, 'A');
    QTest::newRow("CR and LF apart")
        << none << none << QByteArrayList{"0CM1\r", "\n"} << QString() << "open" << 3000
        << int(O::Complete) << QByteArray("0CM1\r\n") << QString();
    QTest::newRow("byte by byte") << none << none << QByteArrayList{"0", "C", "M", "1", "\r", "\n"}
                                  << QString() << "open" << 3000 << int(O::Complete)
                                  << QByteArray("0CM1\r\n") << QString();
    QTest::newRow("there when the wait starts")
        << none << QByteArray("0CM1\r\n") << QByteArrayList{} << QString() << "open" << 3000
        << int(O::Complete) << QByteArray("0CM1\r\n") << QString();
    QTest::newRow("1024 with CR LF")
        << none << none << QByteArrayList{fill1022 + "\r\n"} << QString() << "open" << 3000
        << int(O::Complete) << fill1022 + "\r\n"
        << QString();
    // One more byte makes 1025. The reply keeps the first 1024 bytes, which end at the CR, and
    // reports an overflow.
    QTest::newRow("1025 with CR LF")
        << none << none << QByteArrayList{fill1022 + "A\r\n"} << QString() << "open" << 3000
        << int(O::Overflow) << fill1022 + "A\r" << QString();
    // Even 64 KiB that is already there when the wait starts yields only the first 1024 bytes.
    QTest::newRow("64 KiB flood, there at once")
        << none << QByteArray(65536, 'F') << QByteArrayList{} << QString() << "open" << 3000
        << int(O::Overflow) << QByteArray(1024, 'F') << QString();
    // A stale line in the buffer before the command is not taken as the answer. Only the line that
    // arrives after the write counts.
    QTest::newRow("earlier bytes dropped")
        << QByteArray("0RV1.0\r\n") << none << QByteArrayList{"0CM1\r\n"} << QString() << "open"
        << 3000 << int(O::Complete) << QByteArray("0CM1\r\n") << QString();
    // What came before the time-out is handed over.
    QTest::newRow("time-out") << none << none << QByteArrayList{"0CM"} << QString() << "open" << 400
                              << int(O::TimedOut) << QByteArray("0CM") << QString();
    // The partial line and the port's error text both reach the reply when the device goes away
    // during the wait.
    QTest::newRow("device lost") << none << none << QByteArrayList{"0RD02780"}
                                 << QStringLiteral("Resource unavailable") << "open" << 3000
                                 << int(O::PortLost) << QByteArray("0RD02780")
                                 << QStringLiteral("Resource unavailable");
    // A failed write counts as a lost port. Nothing is written, and portError comes from
    // errorText().
    QTest::newRow("write fails") << none << none << QByteArrayList{} << QString() << "write fails"
                                 << 3000 << int(O::PortLost) << QByteArray()
                                 << QStringLiteral("Input/output error");
    // With the port closed, nothing is written and the stale bytes are not returned either.
    QTest::newRow("port not open")
        << QByteArray("0CM1\r\n") << none << QByteArrayList{} << QString() << "closed" << 3000
        << int(O::NotOpen) << QByteArray() << QString();
}

// The session's one exchange on its own: the frame it sends, how the wait
// ends and when, what the reply keeps; the callback comes once.
void TestSession::exchange() {
    QFETCH(QByteArray, earlier);
    QFETCH(QByteArray, atOnce);
    QFETCH(QByteArrayList, pieces);
    QFETCH(QString, lostWith);
    QFETCH(QString, port);
    QFETCH(int, timeoutMs);
    QFETCH(int, outcome);
    QFETCH(QByteArray, text);
    QFETCH(QString, portError);
    ScriptedPort line;
    line.atOnce = atOnce;
    line.pieces = pieces;
    line.lostWith = lostWith;
    // Set before the session exists, so the very first write fails.
    line.failWrite = port == u"write fails";
    if (port != u"closed")
        line.open(1);
    // Placed after open(), so these bytes are in the buffer as unread input when the exchange
    // begins.
    line.incoming = earlier;
    Session s(line);
    int calls = 0;
    link::Reply reply;
    qint64 elapsed = 0;
    QElapsedTimer clock;
    clock.start();
    // The callback form of the exchange. The test then waits in the event loop for it, as a caller
    // would.
    SessionTestAccess::exchange(s, "0CM1", timeoutMs, [&](link::Reply r) {
        ++calls;
        elapsed = clock.elapsed();
        reply = std::move(r);
    });
    // Allows the row's own wait plus 2 s, so a time-out row can reach its deadline before this
    // check gives up.
    QVERIFY(QTest::qWaitFor([&] { return calls > 0; }, timeoutMs + 2000));
    QCOMPARE(int(reply.outcome), outcome);
    QCOMPARE(reply.text, text);
    QCOMPARE(reply.portError, portError);
    // Only an open port records the frame. A failing write returns before recording, and a closed
    // port is never written to.
    QCOMPARE(line.written, port == u"open" ? QByteArray("0CM1\r\n") : QByteArray());
    QVERIFY(!s.isWaiting());
    // A time-out is never early; any other end comes when the bytes say.
    if (outcome == int(link::Outcome::TimedOut))
        QVERIFY2(elapsed >= timeoutMs, qPrintable(QString::number(elapsed)));
    else
        QVERIFY2(elapsed < timeoutMs, qPrintable(QString::number(elapsed)));
    // A device that went away is closed.
    QCOMPARE(line.isOpen(), port == u"open" && lostWith.isEmpty());
    // Waits past any piece or loss still scheduled, so that a second call of the callback would be
    // caught.
    QTest::qWait(50);
    QCOMPARE(calls, 1);
}

// --- Time-outs --------------------------------------------------------------------------

void TestSession::timeouts_data() {
    QTest::addColumn<QString>("procedure");
    // The fault added in timeouts makes the emulator ignore only this command. Commands before it
    // are answered as usual.
    QTest::addColumn<QByteArray>("silent"); // the command nothing answers
    QTest::addColumn<int>("timeoutMs");     // its own time-out
    QTest::addColumn<double>("scale");
    // Commands with a 1000 ms wait are checked at full length, with scale 1.0.
    QTest::newRow("alarm reset, full length") << "alarm" << QByteArray("0%C") << 1000 << 1.0;
    QTest::newRow("version, full length") << "version" << QByteArray("0RV") << 1000 << 1.0;
    // Waits of 5000 and 15000 ms are checked at scale 0.1, so each row stays short. scaledTimeout
    // gives the value that is then expected.
    QTest::newRow("link check") << "read" << QByteArray("0CM1") << 5000 << 0.1;
    QTest::newRow("block") << "read" << QByteArray("0RD04") << 5000 << 0.1;
    QTest::newRow("move") << "move" << QByteArray("0MP2") << 15000 << 0.1;
}

// Each procedure waits for a silent controller as long as the command's own
// time-out says, never less: checked at full length, and at a tenth where it
// is long.
void TestSession::timeouts() {
    QFETCH(QString, procedure);
    QFETCH(QByteArray, silent);
    QFETCH(int, timeoutMs);
    QFETCH(double, scale);
    // The scale is a global setting. The guard below puts it back to 1.0 even when a QVERIFY
    // returns early, so later tests see normal waits.
    link::TimeoutScaleTestAccess::set(scale);
    const auto restore = qScopeGuard([] { link::TimeoutScaleTestAccess::set(1.0); });
    // Times the silent command from the moment its frame is written, not from the start of the
    // procedure.
    SendTimedPort port(silent);
    port.engine.addFault(
        *sim::parseFault(QStringLiteral("silent,match=%1").arg(QLatin1String(silent))));
    Session s(port);
    std::optional<session::Failure> failure;
    bool done = false;
    qint64 elapsed = 0;
    // Shared by all four procedures. The read and version procedures pass on only the failure part
    // of their results.
    const session::Done finish = [&](std::optional<session::Failure> f) {
        elapsed = port.sent.elapsed();
        failure = std::move(f);
        done = true;
    };
    if (procedure == u"alarm")
        s.AlarmReset(finish);
    else if (procedure == u"move")
        s.Move(2, false, finish);
    else if (procedure == u"read")
        s.ReadCtBlocks([&](session::ReadResult r) { finish(r.failure); });
    else
        s.Version([&](session::VersionResult r) { finish(r.failure); });
    // The wait the session should use for this command at the row's scale. For example, at scale
    // 1.0 the alarm reset expects 1000 ms.
    const int expected = link::scaledTimeout(timeoutMs);
    // Allows twice the expected wait plus 2 s, so a late time-out shows up as a failure below
    // rather than as a hang here.
    QVERIFY(QTest::qWaitFor([&] { return done; }, expected * 2 + 2000));
    QVERIFY(failure);
    QCOMPARE(failure->kind, FailureKind::TimedOut);
    QCOMPARE(failure->command, silent);
    // Never early, and at most half again plus 200 ms late. For 1000 ms the accepted range is 1000
    // to 1699 ms.
    QVERIFY2(elapsed >= expected && elapsed < expected * 3 / 2 + 200,
             qPrintable(QStringLiteral("%1 ms for %2").arg(elapsed).arg(expected)));
}

// --- Read -------------------------------------------------------------------------------

void TestSession::read() {
    Rig r;
    // progress reports (done, total) pairs. linkChecked fires once the "0CM1" check has passed.
    QSignalSpy progress(&r.session, &Session::progress);
    QSignalSpy checked(&r.session, &Session::linkChecked);
    // The form without a callback returns only when the read has ended, so everything below sees
    // the final state.
    const session::ReadResult result = r.session.ReadCtBlocks();
    QCOMPARE(checked.size(), 1);
    QVERIFY(result.ok());
    // Replies are kept whole, CR LF included, in the order the blocks were read (02, 04, 00, 01,
    // 03, 05), not in block-number order.
    QCOMPARE(result.replies,
             (QList<QByteArray>{"0RD025002020000640AFF\r\n", "0RD0450020200012C0AFF\r\n",
                                "0RD00080064040032FF00\r\n", "0RD010A0A0A0A0A0101FF\r\n",
                                "0RD031401010AFFFFFFFF\r\n", "0RD051401010AFFFFFFFF\r\n"}));
    // One decoded block per reply, in the same order. The first is block 02, whose ComboVel1 field
    // reads "20".
    QCOMPARE(result.blocks.size(), size_t(6));
    QCOMPARE(result.blocks[0].find(params::FieldId::ComboVel1)->text, QStringLiteral("20"));
    QCOMPARE(r.port.engine.commands(), kReadCommands);
    // A report before the first block (0 of 6) and one after each block (6 of 6 at the end), seven
    // in all.
    QCOMPARE(progress.size(), 7);
    QCOMPARE(progress.first(), (QList<QVariant>{0, 6}));
    QCOMPARE(progress.last(), (QList<QVariant>{6, 6}));
    // A read closes the port when it ends and leaves the session free for the next procedure.
    QVERIFY(!r.port.isOpen());
    QVERIFY(!r.session.isBusy());
}

void TestSession::readFailures_data() {
    // A fault in the emulator's syntax. A value starting "block00=" instead replaces the stored
    // data of block 00.
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<FailureKind>("kind");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");
    // How many block replies were kept before the failure.
    QTest::addColumn<int>("blocksRead");
    QTest::newRow("link check silent") << QByteArray("silent,match=0CM1") << FailureKind::TimedOut
                                       << QByteArray("0CM1") << QByteArray() << 0;
    // The controller answers the link check with an error line. The expected reply is checked as a
    // prefix of the stored reply.
    QTest::newRow("link check error")
        << QByteArray("error=05,match=0CM1") << FailureKind::ControllerError << QByteArray("0CM1")
        << QByteArray("0%%05\r\n") << 0;
    QTest::newRow("first block silent") << QByteArray("silent,match=0RD02") << FailureKind::TimedOut
                                        << QByteArray("0RD02") << QByteArray() << 0;
    QTest::newRow("controller error")
        << QByteArray("error=04,match=0RD00") << FailureKind::ControllerError << QByteArray("0RD00")
        << QByteArray("0%%04\r\n") << 2;
    // Failures in block 01, 03 and 04 are malformed replies, ending the read with 3, 4 and 1
    // blocks kept, because block 04 is the second read and block 01 the fourth.
    QTest::newRow("wrong echo") << QByteArray("wrong-echo,match=0RD01") << FailureKind::Malformed
                                << QByteArray("0RD01") << QByteArray() << 3;
    QTest::newRow("garbage") << QByteArray("garbage,match=0RD03") << FailureKind::Malformed
                             << QByteArray("0RD03") << QByteArray() << 4;
    QTest::newRow("endless line") << QByteArray("endless,match=0RD04") << FailureKind::Malformed
                                  << QByteArray("0RD04") << QByteArray() << 1;
    // A stored block whose data holds a non-hex character. Its reply passes on the wire, but the
    // failure shows the raw line.
    QTest::newRow("data part not hexadecimal")
        << QByteArray("block00=080064040032FG00") << FailureKind::Malformed << QByteArray("0RD00")
        << QByteArray("0RD00080064040032FG00\r\n") << 2;
    // The emulator drops the line at the last block, after five good blocks, so the failure is a
    // lost port.
    QTest::newRow("line dropped") << QByteArray("drop,match=0RD05") << FailureKind::PortLost
                                  << QByteArray("0RD05") << QByteArray() << 5;
    QTest::newRow("last block silent") << QByteArray("silent,match=0RD05") << FailureKind::TimedOut
                                       << QByteArray("0RD05") << QByteArray() << 5;
}

void TestSession::readFailures() {
    QFETCH(QByteArray, fault);
    QFETCH(FailureKind, kind);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    QFETCH(int, blocksRead);
    Rig r;
    // Eight characters of "block00=" are skipped, so the rest is the block's new data.
    if (fault.startsWith("block00="))
        r.port.engine.setBlock("00", fault.mid(8));
    else
        r.fault(fault.constData());
    const session::ReadResult result = r.session.ReadCtBlocks();
    QVERIFY(result.failure);
    QCOMPARE(result.failure->kind, kind);
    QCOMPARE(result.failure->command, command);
    // Rows with an empty reply don't check the reply text.
    if (!reply.isEmpty())
        QVERIFY2(result.failure->reply.startsWith(reply), result.failure->reply.constData());
    QCOMPARE(result.replies.size(), blocksRead);
    // Nothing is sent after the failing command, and the port is closed.
    QCOMPARE(r.port.engine.commands(), kReadCommands.first(blocksRead + 2 - (command == "0CM1")));
    QVERIFY(!r.port.isOpen());
    // The session takes the next procedure.
    r.port.engine.clearFaults();
    r.port.engine.setBlock("00", "080064040032FF00");
    QVERIFY(r.session.ReadCtBlocks().ok());
}

void TestSession::cannotOpen() {
    Rig r;
    // Every open of the emulated port now fails with this reason and text.
    r.port.failOpenWith(link::OpenError::Busy, QStringLiteral("Device or resource busy"));
    // Port 2, so the failure can be checked for the number and device it tried.
    QVERIFY(r.session.setPortNo(2));
    const session::ReadResult result = r.session.ReadCtBlocks();
    QVERIFY(result.failure);
    QCOMPARE(result.failure->kind, FailureKind::CannotOpen);
    QCOMPARE(result.failure->portNo, 2);
    QCOMPARE(result.failure->device, r.port.deviceName(2));
    QCOMPARE(result.failure->openError, link::OpenError::Busy);
    // The failure happened before any command: no command is named and the emulator saw nothing.
    QVERIFY(result.failure->command.isEmpty());
    QVERIFY(r.port.engine.commands().isEmpty());
    // The read's wording for an open failure gives one message, which includes the port number and
    // the device name.
    QCOMPARE(session::wordFailure(*result.failure, session::Operation::Read).messages,
             QStringList() << QStringLiteral("通信ポート2（%1）を開けませんでした。\r\n"
                                             "デバイスは他のプログラムが使用中です。")
                                  .arg(r.port.deviceName(2)));
}

// --- Write ------------------------------------------------------------------------------

void TestSession::write_data() {
    QTest::addColumn<bool>("groupInUse");
    QTest::newRow("with the group") << true;
    QTest::newRow("without the group") << false;
}

void TestSession::write() {
    QFETCH(bool, groupInUse);
    Rig r;
    QSignalSpy progress(&r.session, &Session::progress);
    // The example parameter set, with or without the group, encoded and written block by block.
    const session::WriteResult result = r.session.WriteCtBlocks(test::exampleSet(groupInUse));
    QVERIFY(result.ok());
    // The write order. Blocks 00 and 01 follow marker block 1F and are sent only when the group is
    // in use.
    const QList<QByteArray> blocks =
        groupInUse ? QList<QByteArray>{"02", "04", "03", "05", "1F", "00", "01"}
                   : QList<QByteArray>{"02", "04", "03", "05", "1F"};
    QCOMPARE(result.blocks, blocks);
    // Every block that went out was confirmed by its echo.
    QCOMPARE(result.confirmed, blocks);
    QCOMPARE(r.port.engine.commands(), kWriteCommands.first(blocks.size() + 1));
    // The emulator keeps the data written to block 02, the same payload as in kWriteCommands.
    QCOMPARE(r.port.engine.block("02"), QByteArray("28010200007805FF"));
    // One progress report before the first block and one after each block.
    QCOMPARE(progress.size(), blocks.size() + 1);
    QVERIFY(!r.port.isOpen());
}

void TestSession::writeFailures_data() {
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<FailureKind>("kind");
    // The blocks confirmed before the write stopped, in write order.
    QTest::addColumn<QList<QByteArray>>("confirmed");
    QTest::newRow("link check") << QByteArray("silent,match=0CM1") << FailureKind::TimedOut
                                << QList<QByteArray>{};
    QTest::newRow("first block") << QByteArray("error=02,match=0WD02")
                                 << FailureKind::ControllerError << QList<QByteArray>{};
    // An error at the marker block 1F leaves the four blocks before it confirmed.
    QTest::newRow("marker block") << QByteArray("error=05,match=0WD1F")
                                  << FailureKind::ControllerError
                                  << QList<QByteArray>{"02", "04", "03", "05"};
    QTest::newRow("group block silent") << QByteArray("silent,match=0WD00") << FailureKind::TimedOut
                                        << QList<QByteArray>{"02", "04", "03", "05", "1F"};
    // A wrong echo at block 03 leaves 02 and 04 confirmed.
    QTest::newRow("wrong echo") << QByteArray("wrong-echo,match=0WD03") << FailureKind::Malformed
                                << QList<QByteArray>{"02", "04"};
    // Block "03" goes out as 10020103FFFFFFFF.
    QTest::newRow("echo with other data")
        << QByteArray("other-data=14020103FFFFFFFF,match=0WD03") << FailureKind::EchoDiffers
        << QList<QByteArray>{"02", "04"};
    // An echo with a non-hex character is malformed, not a differing echo.
    QTest::newRow("echo with data not hexadecimal")
        << QByteArray("other-data=100201G3FFFFFFFF,match=0WD03") << FailureKind::Malformed
        << QList<QByteArray>{"02", "04"};
    // A difference only in a filler position is not taken as differing data: the row expects
    // Malformed instead.
    QTest::newRow("echo differing in a filler only")
        << QByteArray("other-data=10020103FFFFFF00,match=0WD03") << FailureKind::Malformed
        << QList<QByteArray>{"02", "04"};
    // A drop at the last block leaves the six blocks before it confirmed.
    QTest::newRow("line dropped") << QByteArray("drop,match=0WD01") << FailureKind::PortLost
                                  << QList<QByteArray>{"02", "04", "03", "05", "1F", "00"};
}

void TestSession::writeFailures() {
    QFETCH(QByteArray, fault);
    QFETCH(FailureKind, kind);
    QFETCH(QList<QByteArray>, confirmed);
    Rig r;
    r.fault(fault.constData());
    // Always with the group, so every row can reach blocks 00 and 01.
    const session::WriteResult result = r.session.WriteCtBlocks(test::exampleSet(true));
    QVERIFY(result.failure);
    QCOMPARE(result.failure->kind, kind);
    QCOMPARE(result.confirmed, confirmed);
    // The write stops at the failing block.
    const qsizetype sent = result.failure->inLinkCheck() ? 1 : confirmed.size() + 2;
    QCOMPARE(r.port.engine.commands(), kWriteCommands.first(sent));
    QVERIFY(!r.port.isOpen());
}

// --- The other procedures ----------------------------------------------------------------

void TestSession::procedures_data() {
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<QByteArray>("alarm");
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QList<QByteArray>>("commands");
    // Failure kinds are stored as ints so that -1 can mean success.
    QTest::addColumn<int>("failure"); // -1: none, else a FailureKind
    // Whether the port stays open after the procedure. Moves and mode changes keep it open, resets
    // and home close it, and some failures change this.
    QTest::addColumn<bool>("openAfter");
    const int none = -1;
    const int ctError = int(FailureKind::ControllerError);
    const int timedOut = int(FailureKind::TimedOut);
    const int malformed = int(FailureKind::Malformed);
    // A controller reset is the link check followed by "0CM3".
    QTest::newRow("reset") << "reset" << QByteArray() << QByteArray()
                           << QList<QByteArray>{"0CM1", "0CM3"} << none << false;
    QTest::newRow("reset, link check fails")
        << "reset" << QByteArray() << QByteArray("silent,match=0CM1") << QList<QByteArray>{"0CM1"}
        << timedOut << false;
    QTest::newRow("home") << "home" << QByteArray() << QByteArray()
                          << QList<QByteArray>{"0CM1", "0MP0"} << none << false;
    // An alarm stored in the emulator makes the home command fail with a controller error, and the
    // port still closes.
    QTest::newRow("home in alarm") << "home" << QByteArray("09") << QByteArray()
                                   << QList<QByteArray>{"0CM1", "0MP0"} << ctError << false;
    QTest::newRow("move") << "move2" << QByteArray() << QByteArray()
                          << QList<QByteArray>{"0CM1", "0MP2"} << none << true;
    // With the check turned off, the move is sent alone, with no link check before it.
    QTest::newRow("move without check") << "move1nocheck" << QByteArray() << QByteArray()
                                        << QList<QByteArray>{"0MP1"} << none << true;
    QTest::newRow("move in alarm keeps the port")
        << "move1" << QByteArray("08") << QByteArray() << QList<QByteArray>{"0CM1", "0MP1"}
        << ctError << true;
    QTest::newRow("move silent keeps the port")
        << "move1" << QByteArray() << QByteArray("silent,match=0MP1")
        << QList<QByteArray>{"0CM1", "0MP1"} << timedOut << true;
    // A malformed answer to a move closes the port, while an error or a time-out keeps it open.
    QTest::newRow("move malformed closes")
        << "move1" << QByteArray() << QByteArray("garbage,match=0MP1")
        << QList<QByteArray>{"0CM1", "0MP1"} << malformed << false;
    // The alarm reset sends "0%C" first and then the link check, and closes the port afterwards.
    QTest::newRow("alarm reset") << "alarm" << QByteArray("0B") << QByteArray()
                                 << QList<QByteArray>{"0%C", "0CM1"} << none << false;
    // The link check still runs, yet the reset counts as not done.
    QTest::newRow("alarm reset, malformed answer")
        << "alarm" << QByteArray("0B") << QByteArray("garbage,match=0%C")
        << QList<QByteArray>{"0%C", "0CM1"} << malformed << false;
    QTest::newRow("alarm reset, other answer")
        << "alarm" << QByteArray() << QByteArray("wrong-echo,match=0%C")
        << QList<QByteArray>{"0%C", "0CM1"} << malformed << false;
    // With no answer to "0%C", the link check is not sent.
    QTest::newRow("alarm reset silent") << "alarm" << QByteArray() << QByteArray("silent,match=0%C")
                                        << QList<QByteArray>{"0%C"} << timedOut << false;
    QTest::newRow("communication mode")
        << "comm" << QByteArray() << QByteArray() << QList<QByteArray>{"0CM1"} << none << true;
    QTest::newRow("external mode") << "external" << QByteArray() << QByteArray()
                                   << QList<QByteArray>{"0CM1", "0CM0"} << none << true;
    // An error to "0CM0" keeps the port open, but a time-out on it closes the port.
    QTest::newRow("external mode error keeps the port")
        << "external" << QByteArray() << QByteArray("error=01,match=0CM0")
        << QList<QByteArray>{"0CM1", "0CM0"} << ctError << true;
    QTest::newRow("external mode silent")
        << "external" << QByteArray() << QByteArray("silent,match=0CM0")
        << QList<QByteArray>{"0CM1", "0CM0"} << timedOut << false;
    // The I/O poll reads "0RD20" after the link check, and the port is closed afterwards.
    QTest::newRow("I/O poll") << "io" << QByteArray() << QByteArray()
                              << QList<QByteArray>{"0CM1", "0RD20"} << none << false;
    QTest::newRow("I/O poll, bytes not hexadecimal")
        << "io" << QByteArray() << QByteArray("garbage,match=0RD20")
        << QList<QByteArray>{"0CM1", "0RD20"} << malformed << false;
}

void TestSession::procedures() {
    QFETCH(QString, procedure);
    QFETCH(QByteArray, alarm);
    QFETCH(QByteArray, fault);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(int, failure);
    QFETCH(bool, openAfter);
    Rig r;
    // The bytes returned for the I/O poll. The third byte, 0x22, has bit 0x04 clear, which the
    // poll branch below relies on.
    r.port.engine.setIoBytes(0x20, 0x40, 0x22);
    if (!alarm.isEmpty())
        r.port.engine.setAlarm(alarm);
    if (!fault.isEmpty())
        r.fault(fault.constData());
    QSignalSpy cleared(&r.session, &Session::alarmCleared);
    std::optional<session::Failure> f;
    if (procedure == u"reset") {
        f = r.session.ResetController();
    } else if (procedure == u"home") {
        f = r.session.HomeReturn();
    } else if (procedure.startsWith(u"move")) {
        // The digit after "move" is the position: "move1nocheck" moves to 1 without the link
        // check, and "move2" moves to 2 with it.
        f = r.session.Move(procedure.mid(4, 1).toInt(), !procedure.endsWith(u"nocheck"));
    } else if (procedure == u"alarm") {
        f = r.session.AlarmReset();
    } else if (procedure == u"comm") {
        f = r.session.ModeCommunication();
    } else if (procedure == u"external") {
        f = r.session.ModeExternal();
    } else if (procedure == u"io") {
        const session::IoPollResult poll = r.session.IoPoll();
        f = poll.failure;
        if (!f) // forced run (bit 04 of byte 3 clear) lit
            QVERIFY(poll.lamps[size_t(control::IoSignal::Kyosei)]);
    }
    QCOMPARE(f ? int(f->kind) : -1, failure);
    // Retries for a while, so commands the emulator records after the call has returned are still
    // counted.
    QTRY_COMPARE(r.port.engine.commands(), commands);
    QCOMPARE(r.port.isOpen(), openAfter);
    // A successful reset must reach the emulator's reset counter exactly once.
    if (procedure == u"reset" && !f)
        QTRY_COMPARE(r.port.engine.resets(), 1);
    if (procedure == u"alarm" && !f)
        QCOMPARE(r.port.engine.alarm(), QByteArray());
    // Only a good answer to the alarm reset clears the window's alarm display;
    // a wrong one passed over leaves it.
    QCOMPARE(cleared.count(), procedure == u"alarm" && fault.isEmpty() ? 1 : 0);
    // A successful change to external mode leaves the emulated controller in external start.
    if (procedure == u"external" && !f)
        QCOMPARE(r.port.engine.mode(), sim::Engine::Mode::ExternalStart);
}

void TestSession::version_data() {
    // An alarm stored before the call changes which path the version procedure takes.
    QTest::addColumn<QByteArray>("alarm");
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    using K = session::VersionResult::Kind;
    // The result's kind and its message to the user are both checked. The messages differ in their
    // exact spelling from kind to kind.
    QTest::newRow("known") << QByteArray() << QByteArray() << int(K::Known)
                           << QStringLiteral("このコントローラーのバージョンは、2.1です。");
    QTest::newRow("no answer") << QByteArray() << QByteArray("silent,match=0RV") << int(K::NoAnswer)
                               << QStringLiteral("コントローラーのバージョン情報がありません。");
    QTest::newRow("alarm, reset answers")
        << QByteArray("03") << QByteArray() << int(K::AlarmReset)
        << QStringLiteral("コントローラのバージョン情報がありません。");
    // When "0%C" gets an error, the alarm stays and the result says so.
    QTest::newRow("alarm stays") << QByteArray("03") << QByteArray("error=05,match=0%C")
                                 << int(K::AlarmStays)
                                 << QStringLiteral(
                                        "コントローラのバージョン情報の収得に失敗しました。\r\n"
                                        "リセットボタンを押してアラームが解除できないときは、"
                                        "一度電源を切ってから再投入してください。");
    QTest::newRow("no version in the answer")
        << QByteArray() << QByteArray("garbage,match=0RV") << int(K::Unknown)
        << QStringLiteral("このコントローラのﾊﾞｰｼﾞｮﾝ情報がありませんでした。");
}

void TestSession::version() {
    QFETCH(QByteArray, alarm);
    QFETCH(QByteArray, fault);
    QFETCH(int, kind);
    QFETCH(QString, message);
    Rig r;
    // The version the emulator reports when it is asked.
    r.port.engine.setVersion("2.1");
    if (!alarm.isEmpty())
        r.port.engine.setAlarm(alarm);
    if (!fault.isEmpty())
        r.fault(fault.constData());
    const session::VersionResult result = r.session.Version();
    QCOMPARE(int(result.kind), kind);
    QCOMPARE(result.message(), message);
    // The port is closed after the version procedure in every row.
    QVERIFY(!r.port.isOpen());
}

void TestSession::callbacksFromTheEventLoop_data() {
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<int>("kind"); // -1: succeeds
    // Each row ends in a different way: success, refused while busy, no device, or a parameter set
    // that cannot be encoded.
    QTest::newRow("a read") << "read" << -1;
    QTest::newRow("refused while busy") << "busy" << int(FailureKind::Busy);
    QTest::newRow("cannot open") << "no device" << int(FailureKind::CannotOpen);
    QTest::newRow("cannot encode") << "empty set" << int(FailureKind::CannotEncode);
}

void TestSession::callbacksFromTheEventLoop() {
    // However the procedure ends, its callback comes from the event loop,
    // never before the call returns: a caller may set up after the call.
    QFETCH(QString, procedure);
    QFETCH(int, kind);
    Rig r;
    std::optional<session::ReadResult> first;
    // A read already running makes the session busy, so the HomeReturn started below is refused.
    if (procedure == u"busy")
        r.session.ReadCtBlocks([&](session::ReadResult result) { first = std::move(result); });
    // Opening fails as if the device were absent, so HomeReturn ends with CannotOpen before it
    // sends anything.
    if (procedure == u"no device")
        r.port.failOpenWith(link::OpenError::NotFound, QStringLiteral("No such file or directory"));
    bool answered = false;
    std::optional<session::Failure> failure;
    if (procedure == u"empty set") {
        // A fresh parameter set cannot be encoded. The write ends before the port is touched.
        r.session.WriteCtBlocks(params::ParameterSet::fresh(), [&](session::WriteResult result) {
            failure = result.failure;
            answered = true;
        });
    } else if (procedure == u"read") {
        r.session.ReadCtBlocks([&](session::ReadResult result) {
            failure = result.failure;
            answered = true;
        });
    } else {
        r.session.HomeReturn([&](std::optional<session::Failure> f) {
            failure = f;
            answered = true;
        });
    }
    // Checked right after the call returns: the callback must not have run yet, even for a refusal
    // made at once.
    QVERIFY(!answered);
    QTRY_VERIFY(answered);
    QCOMPARE(failure ? int(failure->kind) : -1, kind);
    // The refused call must not disturb the running read, which still sends every read command and
    // succeeds.
    if (procedure == u"busy") {
        // Nothing was sent for the refused one; the first goes on.
        QTRY_VERIFY(first);
        QVERIFY(first->ok());
        QCOMPARE(r.port.engine.commands(), kReadCommands);
    }
    // Once both have ended, the session takes new work again.
    QVERIFY(!r.session.isBusy());
}

void TestSession::portNumber_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("taken");
    // 1 and 3 are accepted, while 0, 4 and -2 are refused.
    QTest::newRow("0") << 0 << false;
    QTest::newRow("1") << 1 << true;
    QTest::newRow("3") << 3 << true;
    QTest::newRow("4") << 4 << false;
    QTest::newRow("-2") << -2 << false;
}

void TestSession::portNumber() {
    QFETCH(int, number);
    QFETCH(bool, taken);
    Rig r;
    // The number starts at 2, so a refused number visibly leaves it at 2.
    QVERIFY(r.session.setPortNo(2));
    QCOMPARE(r.session.setPortNo(number), taken);
    QCOMPARE(r.session.portNo(), taken ? number : 2);
    // The number the port opens.
    r.port.failOpenWith(link::OpenError::NotFound);
    const auto failure = r.session.PortOpen();
    QVERIFY(failure);
    QCOMPARE(failure->portNo, taken ? number : 2);
}

// --- One exchange -------------------------------------------------------------------------

void TestSession::replyInThreePieces() {
    test::FakeSerialPort port;
    Session s(port);
    // PortOpen returns no failure on success, so "!" here means the port opened.
    QVERIFY(!s.PortOpen());
    bool waitingBeforeLast = false;
    // Three pieces arrive 50 ms apart while the synchronous exchange below runs the event loop.
    // The third timer first notes that the session is still waiting.
    QTimer::singleShot(50, [&] { port.receive("0RD0"); });
    QTimer::singleShot(100, [&] { port.receive("27803030001F4FFFF"); });
    QTimer::singleShot(150, [&] {
        waitingBeforeLast = s.isWaiting();
        port.receive("\r\n");
    });
    // Returns only after the CR LF from the third timer has arrived.
    const link::Reply reply = SessionTestAccess::exchange(s, "0RD02");
    QCOMPARE(port.written, QByteArray("0RD02\r\n"));
    QVERIFY(waitingBeforeLast);
    QCOMPARE(reply.outcome, link::Outcome::Complete);
    QCOMPARE(reply.text, QByteArray("0RD027803030001F4FFFF\r\n"));
    // The joined reply passes judge for the command that asked for it.
    QCOMPARE(link::judge("0RD02", reply), link::Verdict::Good);
    QVERIFY(!s.isWaiting());
}

void TestSession::deviceLostDuringWait() {
    sim::SimPort port;
    Session s(port);
    // Opens the port and passes the link check before the fault is added, so the drop hits only
    // "0RD02".
    QVERIFY(!s.OpenAndCheck());
    // Drops the line once, so the exchange on the reopened port gets an answer.
    port.engine.addFault({.match = "0RD02", .kind = sim::Fault::Kind::Drop, .times = 1});
    QSignalSpy failed(&s, &Session::portFailed);
    QElapsedTimer clock;
    clock.start();
    const link::Reply reply = SessionTestAccess::exchange(s, "0RD02");
    // The loss ends the wait at once. The bound only has to lie below the exchange's own time-out.
    QVERIFY2(clock.elapsed() < 2500, "the wait ends when the device goes, not at the time-out");
    QCOMPARE(reply.outcome, link::Outcome::PortLost);
    QVERIFY(!reply.portError.isEmpty());
    // The lost device is reported once through portFailed, and the port is closed.
    QCOMPARE(failed.count(), 1);
    QVERIFY(!port.isOpen());
    QVERIFY(!s.isWaiting());

    // The next procedure opens the port again.
    QVERIFY(!s.OpenAndCheck());
    // The second OpenAndCheck had to open the port again, because the loss closed it.
    QCOMPARE(port.openCount(), 2);
    QCOMPARE(link::judge("0RD02", SessionTestAccess::exchange(s, "0RD02")), link::Verdict::Good);
}

void TestSession::secondExchangeWhileWaiting() {
    sim::SimPort port;
    // A move answered only after a longer delay, so the outer exchange is still waiting when the
    // timer fires at 50 ms.
    port.engine.setMoveTime(300);
    Session s(port);
    QVERIFY(!s.PortOpen());
    // Starts as a complete reply with text, so the checks below prove the refused exchange
    // replaced it.
    link::Reply inner{link::Outcome::Complete, "x", {}};
    std::optional<session::Failure> check;
    bool waiting = false;
    QTimer::singleShot(50, [&] {
        waiting = s.isWaiting();
        // A second exchange, a close and a link check, all made from inside the first one's wait.
        inner = SessionTestAccess::exchange(s, "0RV");
        // Neither may disturb the wait: no close, no link check.
        s.PortClose();
        check = s.PortCheck();
    });
    const link::Reply outer = SessionTestAccess::exchange(s, "0MP1");
    QVERIFY(waiting);
    // The nested exchange is refused with Busy and no text, and the link check fails with Busy.
    QCOMPARE(inner.outcome, link::Outcome::Busy);
    QVERIFY(inner.text.isEmpty());
    QVERIFY(check);
    QCOMPARE(check->kind, FailureKind::Busy);
    QCOMPARE(outer.outcome, link::Outcome::Complete);
    QCOMPARE(outer.text, QByteArray("0MP1000064\r\n"));
    // Only the move reached the emulator: the refused "0RV" was never written.
    QCOMPARE(port.engine.received(), QByteArray("0MP1\r\n"));
    // The PortClose made during the wait did not close the port.
    QVERIFY(port.isOpen());
    QVERIFY(!s.isWaiting());
}

void TestSession::lateReplyNotTakenForTheNext() {
    sim::SimPort port;
    Session s(port);
    QVERIFY(!s.PortOpen());
    // Answers "0RV" once, 1300 ms late, which is after the exchange has given up.
    port.engine.addFault({.match = "0RV", .delayMs = 1300, .times = 1});
    // "0RV" waits 1000 ms in timeouts_data, so this ends as a time-out about 300 ms before the
    // answer comes.
    QCOMPARE(SessionTestAccess::exchange(s, "0RV").outcome, link::Outcome::TimedOut);
    // After about 1700 ms in all, the late answer is sitting unread on the line.
    QTest::qWait(700); // the late reply arrives while nothing waits
    // The stale "0RV" answer must be dropped, not taken as the reply to "0CM1".
    const link::Reply next = SessionTestAccess::exchange(s, "0CM1");
    QCOMPARE(next.outcome, link::Outcome::Complete);
    QCOMPARE(next.text, QByteArray("0CM1\r\n"));
}

void TestSession::timeoutNeverEarly() {
    sim::SimPort port;
    Session s(port);
    QVERIFY(!s.PortOpen());
    // An empty match makes the emulator ignore every command.
    port.engine.addFault({.match = {}, .kind = sim::Fault::Kind::Silent});
    QElapsedTimer clock;
    clock.start();
    const link::Reply reply = SessionTestAccess::exchange(s, "0%C");
    const qint64 elapsed = clock.elapsed();
    QCOMPARE(reply.outcome, link::Outcome::TimedOut);
    // "0%C" waits 1000 ms in timeouts_data. The upper bound leaves room for a slow machine.
    QVERIFY2(elapsed >= 1000 && elapsed < 4000, qPrintable(QString::number(elapsed)));
    // The port stays as it was: what a time-out means is the procedure's to say.
    QVERIFY(port.isOpen());
}

// --- Messages ---------------------------------------------------------------------------

void TestSession::messages_data() {
    // Each row builds a failure by hand and checks the wording only, with no port or emulator
    // involved.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("operation");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("alarm"); // the status area's state, in words
    using K = FailureKind;
    using O = session::Operation;
    // Two spellings of the length message. Which one appears depends on the operation, not on the
    // failure.
    const QString badLength = QStringLiteral("受信データ長が異常！");
    const QString badDataLength = QStringLiteral("受信データ長が異常です！");
    QTest::newRow("read time-out") << int(K::TimedOut) << QByteArray("0RD02") << QByteArray()
                                   << int(O::Read) << QStringList{test::kTimeout} << QString();
    QTest::newRow("bad data block")
        << int(K::Malformed) << QByteArray("0RD02") << QByteArray("0RD02XX\r\n") << int(O::Read)
        << QStringList{badDataLength} << QString();
    // The same bad link-check answer gets the second spelling before a read and the first before a
    // write.
    QTest::newRow("bad link check before a read")
        << int(K::Malformed) << QByteArray("0CM1") << QByteArray("0CM0\r\n") << int(O::Read)
        << QStringList{badDataLength} << QString();
    QTest::newRow("bad link check before a write")
        << int(K::Malformed) << QByteArray("0CM1") << QByteArray("0CM0\r\n") << int(O::Write)
        << QStringList{badLength} << QString();
    // After edits, the read uses a message of its own. A move gets the general error message.
    QTest::newRow("bad link check before a read after edits")
        << int(K::Malformed) << QByteArray("0CM1") << QByteArray("0CM0\r\n")
        << int(O::ReadAfterEdits) << QStringList{QStringLiteral("通信エラー！(データの読み込み）")}
        << QString();
    QTest::newRow("bad link check before a move")
        << int(K::Malformed) << QByteArray("0CM1") << QByteArray("0CM0\r\n") << int(O::Move)
        << QStringList{QStringLiteral("エラーが発生しました！")} << QString();
    QTest::newRow("bad write answer")
        << int(K::Malformed) << QByteArray("0WD02") << QByteArray("0WD\r\n") << int(O::Write)
        << QStringList{badLength} << QString();
    // A controller error also fills the status area with the alarm code and its description.
    QTest::newRow("write error") << int(K::ControllerError) << QByteArray("0WD1F")
                                 << QByteArray("0%%05\r\n") << int(O::Write)
                                 << QStringList{QStringLiteral("エラーが発生しました！")}
                                 << QStringLiteral("アラーム番号：05　EEPROM書き込みエラー");
    QTest::newRow("move error") << int(K::ControllerError) << QByteArray("0MP1")
                                << QByteArray("0%%09\r\n") << int(O::Move)
                                << QStringList{QStringLiteral("エラー発生！")}
                                << QStringLiteral("アラーム番号：09　停止位置でセンサが作動");
    // A code the wording does not know gives no message, only the status text for an unknown
    // error.
    QTest::newRow("unknown code") << int(K::ControllerError) << QByteArray("0RD00")
                                  << QByteArray("0%%7Z\r\n") << int(O::Read) << QStringList()
                                  << QStringLiteral("アラーム番号：7Z　不明なエラー");
    QTest::newRow("error to the link check")
        << int(K::ControllerError) << QByteArray("0CM1") << QByteArray("0%%03\r\n") << int(O::Move)
        << QStringList{QStringLiteral("エラーが発生しました！")}
        << QStringLiteral("アラーム番号：03　通信データ長エラー");
    // An error to the poll is worded with the time-out message, while the status area still shows
    // the alarm.
    QTest::newRow("error to a poll")
        << int(K::ControllerError) << QByteArray("0RD20") << QByteArray("0%%03\r\n")
        << int(O::IoPoll) << QStringList{test::kTimeout}
        << QStringLiteral("アラーム番号：03　通信データ長エラー");
    // The alarm-reset time-out has a message of several lines.
    QTest::newRow("alarm reset time-out")
        << int(K::TimedOut) << QByteArray("0%C") << QByteArray() << int(O::AlarmReset)
        << QStringList{QStringLiteral("通信タイムアウトエラー！（アラームリセット）\r\n"
                                      "以下の項目を確認してください。\r\n"
                                      "１．コントローラーの電源が入っていますか？\r\n"
                                      "２．通信ケーブルが接続されていますか？")}
        << QString();
    // An alarm reset whose answer is not confirmed gives no message, only a status text.
    QTest::newRow("alarm reset not confirmed")
        << int(K::Malformed) << QByteArray("0%C") << QByteArray("0%C1\r\n") << int(O::AlarmReset)
        << QStringList() << QStringLiteral("アラームはリセットされませんでした。");
}

void TestSession::messages() {
    QFETCH(int, kind);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    QFETCH(int, operation);
    QFETCH(QStringList, messages);
    QFETCH(QString, alarm);
    // Only kind, command and reply are set, and the other fields keep their defaults.
    const session::Failure f{.kind = FailureKind(kind), .command = command, .reply = reply};
    const session::Wording w = session::wordFailure(f, session::Operation(operation));
    QCOMPARE(w.messages, messages);
    // The status text comes from the failure and the wording's alarm part.
    QCOMPARE(session::alarmDisplayText(f, w.alarm), alarm);
}

// --- Over a pseudo-terminal ----------------------------------------------------------------

void TestSession::overPty() {
    sim::Engine engine;
    // Paced, so the emulator answers with its own timing over the real terminal.
    engine.setPaced(true);
    sim::PtyServer server(engine);
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    // The only port number known is 3, mapped to the pseudo-terminal's device path.
    link::QtSerialPort port({{3, server.devicePath()}});
    // The session starts on port 3, so it opens the one mapped device.
    Session s(port, 3);
    // A write and then a read on the same session and controller. The read must see the data just
    // written.
    const session::WriteResult written = s.WriteCtBlocks(test::exampleSet(true));
    QVERIFY(written.ok());
    const session::ReadResult read = s.ReadCtBlocks();
    QVERIFY(read.ok());
    // Block 02 is the first reply and block 01 the fourth, both with the payloads that were
    // written.
    QCOMPARE(read.replies[0], QByteArray("0RD0228010200007805FF\r\n"));
    QCOMPARE(read.replies[3], QByteArray("0RD01140A1E05066464FF\r\n"));
    QVERIFY(!port.isOpen());
}

void TestSession::deviceLostOverPty() {
    sim::Engine engine;
    // The emulator drops the line at "0RD00", the third block read.
    engine.addFault(*sim::parseFault(QStringLiteral("drop,match=0RD00")));
    sim::PtyServer server(engine);
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    link::QtSerialPort port({{1, server.devicePath()}});
    Session s(port);
    QElapsedTimer clock;
    clock.start();
    const session::ReadResult read = s.ReadCtBlocks();
    QVERIFY(read.failure);
    QCOMPARE(read.failure->kind, FailureKind::PortLost);
    QCOMPARE(read.failure->command, QByteArray("0RD00"));
    // The two blocks read before the drop (02 and 04) are kept.
    QCOMPARE(read.replies.size(), 2);
    // Ends at once, not after the time-out.
    QVERIFY(clock.elapsed() < 3000);
    QVERIFY(!port.isOpen());
}

// stop() while a write's exchange waits, on the emulator over a
// pseudo-terminal: that exchange ends by its reply, nothing more goes out,
// and the result names the blocks that went out. Stopped while its last
// block waits, the write ends as it would.
void TestSession::stopWrite_data() {
    QTest::addColumn<bool>("snapshot");
    // A delayed answer to this command gives stop() time to arrive while the session waits for it.
    QTest::addColumn<QByteArray>("waiting"); // the command stop() comes during
    // With a snapshot, the write reads the blocks first. That is why stopping at "0RD04" leaves
    // three commands and at "0RD05" seven (the whole read), with no block sent.
    QTest::addColumn<int>("commands");       // the commands the controller got
    QTest::addColumn<QList<QByteArray>>("sent");
    QTest::addColumn<bool>("stopped");
    const QList<QByteArray> all{"02", "04", "03", "05", "1F", "00", "01"};
    QTest::newRow("link check") << false << QByteArray("0CM1") << 1 << QList<QByteArray>{} << true;
    QTest::newRow("snapshot, before the first block")
        << true << QByteArray("0RD04") << 3 << QList<QByteArray>{} << true;
    QTest::newRow("snapshot's last block")
        << true << QByteArray("0RD05") << 7 << QList<QByteArray>{} << true;
    QTest::newRow("first block") << false << QByteArray("0WD02") << 2 << QList<QByteArray>{"02"}
                                 << true;
    // Stopping while "0WD03" waits still lists 03 among the sent blocks, because it had already
    // gone out.
    QTest::newRow("mid-write") << false << QByteArray("0WD03") << 4
                               << QList<QByteArray>{"02", "04", "03"} << true;
    // Stopped while its last block waits, the write ends with every block sent and no failure,
    // eight commands in all.
    QTest::newRow("last block") << false << QByteArray("0WD01") << 8 << all << false;
}

void TestSession::stopWrite() {
    QFETCH(bool, snapshot);
    QFETCH(QByteArray, waiting);
    QFETCH(int, commands);
    QFETCH(QList<QByteArray>, sent);
    QFETCH(bool, stopped);
    test::PtyController c;
    // Stores the example blocks in the emulated controller, so the snapshot read has data to
    // return.
    test::storeExampleBlocks(c.engine, false);
    // Only the watched command is answered late, by 300 ms.
    c.engine.addFault(*sim::parseFault(
        QStringLiteral("answer,match=%1,delay=300").arg(QString::fromLatin1(waiting))));
    link::QtSerialPort port({{1, c.device()}});
    Session s(port);
    // stop() once the controller has the command and waits to answer it.
    QTimer watch;
    // Polls the emulator every 5 ms and calls stop() once its last command is the watched one,
    // with the session still waiting.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QList<QByteArray> got = c.engine.commands();
        if (!got.isEmpty() && got.last().startsWith(waiting)) {
            watch.stop();
            QVERIFY(s.isWaiting());
            s.stop();
        }
    });
    watch.start(5);
    std::optional<session::WriteResult> result;
    QEventLoop loop;
    // The third argument turns on reading a snapshot before writing.
    s.WriteCtBlocks(
        test::exampleSet(true),
        [&](session::WriteResult r) {
            result = std::move(r);
            loop.quit();
        },
        snapshot);
    // Runs until the write's callback quits the loop. The callback is the only way this test
    // learns the result.
    loop.exec();
    QVERIFY(result);
    QCOMPARE(result->failure.has_value(), stopped);
    if (stopped)
        QCOMPARE(result->failure->kind, FailureKind::Stopped);
    QCOMPARE(result->sent, sent);
    // The exchange that waited ended by its reply.
    QCOMPARE(result->confirmed, sent);
    QVERIFY(!port.isOpen());
    // Nothing went out after it, then or later.
    QTest::qWait(100);
    // The command count after the extra 100 ms proves that nothing went out after stop().
    QCOMPARE(c.engine.commands().size(), commands);
    // The last command the controller got is the one that was waiting.
    QVERIFY(c.engine.commands().last().startsWith(waiting));
    // The next procedure runs as usual.
    QVERIFY(s.ReadCtBlocks().ok());
}

// A write that chooses its blocks from the snapshot, on the emulator over a
// pseudo-terminal: only the chosen go out, in the write's order; a choice of
// none ends the write after the read, without a failure and without a
// snapshot kept.
void TestSession::chooseBlocks_data() {
    QTest::addColumn<bool>("groupInUse");
    QTest::addColumn<QList<QByteArray>>("choice");
    // The block id sits at characters 3 and 4 of each command, so these also give the expected
    // sent list.
    QTest::addColumn<QList<QByteArray>>("writes"); // the write commands the controller got
    QTest::addColumn<bool>("kept");                // the snapshot was handed over
    // Named as 1F then 02, but sent in the write's order, 02 first.
    QTest::newRow("two, named out of order")
        << true << QList<QByteArray>{"1F", "02"}
        << QList<QByteArray>{"0WD0228010200007805FF", "0WD1FFFFFFFFFFFFF55AA"} << true;
    // Blocks 00 and 01 come after the marker 1F, so 01 goes out last.
    QTest::newRow("the group's after the marker")
        << true << QList<QByteArray>{"01", "1F", "03"}
        << QList<QByteArray>{"0WD0310020103FFFFFFFF", "0WD1FFFFFFFFFFFFF55AA",
                             "0WD01140A1E05066464FF"}
        << true;
    // Without the group, a choice of 00 is ignored and only 05 and 1F go out.
    QTest::newRow("the group's without the group")
        << false << QList<QByteArray>{"00", "05", "1F"}
        << QList<QByteArray>{"0WD0510020103FFFFFFFF", "0WD1FFFFFFFFFFFFF55AA"} << true;
    // Choosing nothing, or only blocks the write does not know, sends no write command and hands
    // over no snapshot.
    QTest::newRow("none") << true << QList<QByteArray>{} << QList<QByteArray>{} << false;
    QTest::newRow("only blocks the write does not know")
        << true << QList<QByteArray>{"20", "07"} << QList<QByteArray>{} << false;
}

void TestSession::chooseBlocks() {
    QFETCH(bool, groupInUse);
    QFETCH(QList<QByteArray>, choice);
    QFETCH(QList<QByteArray>, writes);
    QFETCH(bool, kept);
    test::PtyController c;
    c.engine.setBlock("02", "28010200007905FF"); // position No.1 at 121
    link::QtSerialPort port({{1, c.device()}});
    Session s(port);
    QList<QByteArray> seen; // the read the choice was made from
    bool taken = false;
    // The choice is made from the snapshot read. snapshotTaken tells whether that read was handed
    // over.
    const session::WriteResult result = s.WriteCtBlocks(
        test::exampleSet(groupInUse),
        session::WriteOptions{.snapshot = true,
                              .snapshotTaken = [&](const session::ReadResult&) { taken = true; },
                              .chooseBlocks =
                                  [&](const session::ReadResult& read) {
                                      seen = read.replies;
                                      return choice;
                                  }});
    QVERIFY(result.ok());
    // The choice saw the controller's data before the write: block 02 as altered above.
    QCOMPARE(seen.value(0), QByteArray("0RD0228010200007905FF\r\n"));
    QCOMPARE(taken, kept);
    QList<QByteArray> blocks;
    for (const QByteArray& w : writes)
        blocks << w.mid(3, 2);
    QCOMPARE(result.sent, blocks);
    QCOMPARE(result.confirmed, blocks);
    // One link check serves both the read and the writes, so no "0CM1" comes between them.
    QCOMPARE(c.engine.commands(), kReadCommands + writes);
    // Block 02 holds the written data only when it was chosen. Otherwise it keeps the altered
    // value.
    QCOMPARE(c.engine.block("02"), blocks.contains("02") ? QByteArray("28010200007805FF")
                                                         : QByteArray("28010200007905FF"));
    QVERIFY(!port.isOpen());
}

// Sessions on their own ports run side by side: four paced reads take about
// as long as one.
void TestSession::sessionsSideBySide() {
    constexpr int kCount = 4;
    // Each session has its own emulated port. Paced engines answer with realistic timing.
    std::vector<std::unique_ptr<sim::SimPort>> ports;
    std::vector<std::unique_ptr<Session>> sessions;
    for (int i = 0; i < kCount; ++i) {
        ports.push_back(std::make_unique<sim::SimPort>());
        ports.back()->engine.setPaced(true);
        sessions.push_back(std::make_unique<Session>(*ports.back()));
    }
    QElapsedTimer clock;
    clock.start();
    // One read on its own gives the time the four together are measured against.
    QVERIFY(sessions[0]->ReadCtBlocks().ok());
    const qint64 one = clock.elapsed();

    // Session 2's port ignores every command, and its short wait makes it fail soon.
    ports[2]->engine.addFault(*sim::parseFault(QStringLiteral("silent")));
    sessions[2]->setTimeoutMs(200);
    int finished = 0;
    std::vector<std::optional<session::ReadResult>> results(kCount);
    QEventLoop loop;
    // Quits after 10 s even if a callback never comes, so the check on finished fails instead of
    // the test hanging.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    clock.restart();
    for (int i = 0; i < kCount; ++i)
        sessions[i]->ReadCtBlocks([&, i](session::ReadResult r) {
            results[i] = std::move(r);
            if (++finished == kCount)
                loop.quit();
        });
    loop.exec();
    QCOMPARE(finished, kCount);
    const qint64 all = clock.elapsed();
    for (int i = 0; i < kCount; ++i)
        QCOMPARE(results[i]->ok(), i != 2);
    // Four reads at once must finish in under 1.5 times one read. Run one after another, they
    // would take about four times as long.
    QVERIFY2(all < one * 3 / 2,
             qPrintable(QStringLiteral("one %1 ms, four %2 ms").arg(one).arg(all)));
}

QTEST_MAIN(TestSession)
#include "tst_session.moc"
