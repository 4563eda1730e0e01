// The emulated controller's engine: its answers byte for byte, the blocks
// written and read back, modes, alarm, timing, and the misbehaviours it can
// be told to show.

#include "sim/engine.h"

#include <QTest>

using namespace zz::sim;

// Checks the emulated controller's engine from the outside by feeding it command bytes and
// comparing the chunks it returns. Each reply is a list of chunks, each with bytes, a due time in
// nanoseconds and flags for hang-up or an endless stream. The tests cover exact answers, stored
// blocks, mode and alarm state, byte pacing and injected faults, and how fault text is parsed.
// Every engine is built fresh per test, so no state carries between them. The metatype declaration
// lets Fault::Kind be a column type in the data-driven tests.
Q_DECLARE_METATYPE(zz::sim::Fault::Kind)

namespace {

// All timed checks measure their expected due times from this nanosecond instant.
constexpr qint64 kStart = 1'000'000'000;

// Concatenates the bytes of all chunks in order and drops their due times and flags, so a test can
// compare the whole reply regardless of how it was split.
QByteArray joined(const std::vector<Chunk>& chunks) {
    QByteArray all;
    for (const Chunk& c : chunks)
        all += c.bytes;
    return all;
}

// Sends one batch at the fixed start time and returns the joined reply; it is empty when the
// engine answers nothing or the line has no line end yet.
QByteArray ask(Engine& engine, const QByteArray& line) {
    return joined(engine.receive(line, kStart));
}

} // namespace

class TestSim : public QObject {
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void blocksWrittenAndReadBack();
    void modesAndReset();
    void alarm();
    void commandInPiecesAndRecord();
    void pacedAt9600();
    void moveTakesItsTime();
    void faults_data();
    void faults();
    void faultTimesAndMatch();
    void answerInPieces();
    void dropAndEndless();
    void blockedController();
    void parseFault_data();
    void parseFault();
};

// Every row starts on a fresh engine, so reads show the engine's initial block contents. Unknown
// commands and out-of-range blocks answer 01, wrong length 03, lower-case hex 02, and block 20
// accepts reads but refuses writes with 01. A batch holding two full lines is answered in order,
// and a line lacking its final newline gets no answer.
void TestSim::answers_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("0CM1") << QByteArray("0CM1\r\n") << QByteArray("0CM1\r\n");
    QTest::newRow("0CM0") << QByteArray("0CM0\r\n") << QByteArray("0CM0\r\n");
    QTest::newRow("0CM3: no answer") << QByteArray("0CM3\r\n") << QByteArray();
    QTest::newRow("0RD02") << QByteArray("0RD02\r\n") << QByteArray("0RD025002020000640AFF\r\n");
    QTest::newRow("0RD04") << QByteArray("0RD04\r\n") << QByteArray("0RD0450020200012C0AFF\r\n");
    QTest::newRow("0RD00") << QByteArray("0RD00\r\n") << QByteArray("0RD00080064040032FF00\r\n");
    QTest::newRow("0RD01") << QByteArray("0RD01\r\n") << QByteArray("0RD010A0A0A0A0A0101FF\r\n");
    QTest::newRow("0RD03") << QByteArray("0RD03\r\n") << QByteArray("0RD031401010AFFFFFFFF\r\n");
    QTest::newRow("0RD05") << QByteArray("0RD05\r\n") << QByteArray("0RD051401010AFFFFFFFF\r\n");
    QTest::newRow("0RD20") << QByteArray("0RD20\r\n") << QByteArray("0RD200000000000204026\r\n");
    QTest::newRow("0WD02") << QByteArray("0WD0204010100000000FF\r\n")
                           << QByteArray("0WD0204010100000000FF\r\n");
    QTest::newRow("0MP0") << QByteArray("0MP0\r\n") << QByteArray("0MP0000000\r\n");
    QTest::newRow("0MP1") << QByteArray("0MP1\r\n") << QByteArray("0MP1000064\r\n");
    QTest::newRow("0MP2") << QByteArray("0MP2\r\n") << QByteArray("0MP200012C\r\n");
    QTest::newRow("0%C") << QByteArray("0%C\r\n") << QByteArray("0%C00\r\n");
    QTest::newRow("0RV") << QByteArray("0RV\r\n") << QByteArray("0RV1.0\r\n");
    QTest::newRow("unknown command") << QByteArray("0XY\r\n") << QByteArray("0%%01\r\n");
    QTest::newRow("read of block 06") << QByteArray("0RD06\r\n") << QByteArray("0%%01\r\n");
    QTest::newRow("read too short") << QByteArray("0RD0\r\n") << QByteArray("0%%03\r\n");
    QTest::newRow("write too short")
        << QByteArray("0WD0204010100000000F\r\n") << QByteArray("0%%03\r\n");
    QTest::newRow("write lower-case")
        << QByteArray("0WD0204010100000000ff\r\n") << QByteArray("0%%02\r\n");
    QTest::newRow("write to 20") << QByteArray("0WD2004010100000000FF\r\n")
                                 << QByteArray("0%%01\r\n");
    QTest::newRow("two commands at once")
        << QByteArray("0CM1\r\n0RV\r\n") << QByteArray("0CM1\r\n0RV1.0\r\n");
    QTest::newRow("no line end yet") << QByteArray("0CM1\r") << QByteArray();
}

void TestSim::answers() {
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, reply);
    Engine engine;
    QCOMPARE(ask(engine, line), reply);
}

// Each write must echo its own line exactly before the reads check that the blocks hold what was
// written. Block 1F is never read over the line and is checked through block() instead.
void TestSim::blocksWrittenAndReadBack() {
    Engine engine;
    const QList<QByteArray> lines{"0WD027803030001F4FFFF", "0WD047803030001F5FFFF",
                                  "0WD030402020AFFFFFFFF", "0WD050402020AFFFFFFFF",
                                  "0WD1FFFFFFFFFFFFF55AA", "0WD00100258100258FF01",
                                  "0WD01FFFEFDFCFBFAF9FF"};
    for (const QByteArray& line : lines)
        QCOMPARE(ask(engine, line + "\r\n"), line + "\r\n");
    QCOMPARE(ask(engine, "0RD02\r\n"), QByteArray("0RD027803030001F4FFFF\r\n"));
    QCOMPARE(ask(engine, "0RD04\r\n"), QByteArray("0RD047803030001F5FFFF\r\n"));
    QCOMPARE(ask(engine, "0RD03\r\n"), QByteArray("0RD030402020AFFFFFFFF\r\n"));
    QCOMPARE(ask(engine, "0RD05\r\n"), QByteArray("0RD050402020AFFFFFFFF\r\n"));
    QCOMPARE(ask(engine, "0RD00\r\n"), QByteArray("0RD00100258100258FF01\r\n"));
    QCOMPARE(ask(engine, "0RD01\r\n"), QByteArray("0RD01FFFEFDFCFBFAF9FF\r\n"));
    // block() returns only the stored data, without the command and block id that precede it in a
    // reply.
    QCOMPARE(engine.block("1F"), QByteArray("FFFFFFFFFFFF55AA"));
    // A move goes to the written position.
    QCOMPARE(ask(engine, "0MP2\r\n"), QByteArray("0MP20001F5\r\n"));
}

// CM0 and CM1 switch modes and echo. CM3 gives no reply and only raises the reset count.
void TestSim::modesAndReset() {
    Engine engine;
    QCOMPARE(engine.mode(), Engine::Mode::Communication);
    ask(engine, "0CM0\r\n");
    QCOMPARE(engine.mode(), Engine::Mode::ExternalStart);
    // In external start mode the controller takes no move from the line.
    QCOMPARE(ask(engine, "0MP1\r\n"), QByteArray("0%%01\r\n"));
    ask(engine, "0CM1\r\n");
    QCOMPARE(engine.mode(), Engine::Mode::Communication);
    QCOMPARE(engine.resets(), 0);
    QCOMPARE(ask(engine, "0CM3\r\n"), QByteArray());
    QCOMPARE(engine.resets(), 1);
}

// While an alarm is set, MP and RV answer with the alarm code in place of their usual reply. CM
// and RD still answer normally, and block 20 reads differently from its alarm-free value. %C
// clears the alarm, after which block 20 reads as before.
void TestSim::alarm() {
    Engine engine;
    engine.setAlarm("09");
    QCOMPARE(ask(engine, "0MP1\r\n"), QByteArray("0%%09\r\n"));
    QCOMPARE(ask(engine, "0RV\r\n"), QByteArray("0%%09\r\n"));
    QCOMPARE(ask(engine, "0CM1\r\n"), QByteArray("0CM1\r\n"));
    QCOMPARE(ask(engine, "0RD02\r\n"), QByteArray("0RD025002020000640AFF\r\n"));
    QCOMPARE(ask(engine, "0RD20\r\n"), QByteArray("0RD200000000000284026\r\n"));
    QCOMPARE(ask(engine, "0%C\r\n"), QByteArray("0%C00\r\n"));
    QVERIFY(engine.alarm().isEmpty());
    QCOMPARE(ask(engine, "0RD20\r\n"), QByteArray("0RD200000000000204026\r\n"));
    // The version string set here replaces the one RV returns by default.
    engine.setVersion("A12");
    QCOMPARE(ask(engine, "0RV\r\n"), QByteArray("0RVA12\r\n"));
}

// Bytes are buffered across calls until a line end arrives, so the first two fragments yield
// nothing. received() logs every raw byte including the unfinished "0CM". commands() lists only
// complete commands, without their line end.
void TestSim::commandInPiecesAndRecord() {
    Engine engine;
    QVERIFY(engine.receive("0R", kStart).empty());
    QVERIFY(engine.receive("D0", kStart).empty());
    QCOMPARE(joined(engine.receive("2\r\n0CM", kStart)), QByteArray("0RD025002020000640AFF\r\n"));
    QCOMPARE(engine.received(), QByteArray("0RD02\r\n0CM"));
    QCOMPARE(engine.commands(), QList<QByteArray>{"0RD02"});
    engine.clearRecord();
    QVERIFY(engine.received().isEmpty());
}

// At 9600 baud with 10 bits per byte, one byte takes 1/960 s, about 1,041,666 ns. With a one-byte
// FIFO, each of the 23 reply bytes is its own chunk. The first is due after the 7 command bytes
// plus itself (8 byte times), and the last after 7 + 23 = 30. The tolerances allow for rounding of
// the per-byte time.
void TestSim::pacedAt9600() {
    Engine engine;
    engine.setPaced(true);
    engine.setFifoBytes(1);
    auto chunks = engine.receive("0RD02\r\n", kStart);
    QCOMPARE(chunks.size(), size_t(23));
    QCOMPARE(joined(chunks), QByteArray("0RD025002020000640AFF\r\n"));
    // The command's 7 bytes arrive, then the reply's 23 follow, 10 bits each.
    const qint64 byteNs = 1'041'666;
    QVERIFY(qAbs(chunks.front().dueNs - (kStart + 8 * byteNs)) < 10);
    QVERIFY(qAbs(chunks.back().dueNs - (kStart + 30 * byteNs)) < 50);

    // From a FIFO of 8: 8 + 8 + 7 bytes, each group once its last byte is in.
    Engine fifo;
    fifo.setPaced(true);
    const auto groups = fifo.receive("0RD02\r\n", kStart);
    QCOMPARE(groups.size(), size_t(3));
    QCOMPARE(groups[0].bytes, QByteArray("0RD02500"));
    // Groups end after 7 + 8 = 15, 7 + 16 = 23 and 7 + 23 = 30 byte times.
    QVERIFY(qAbs(groups[0].dueNs - (kStart + 15 * byteNs)) < 20);
    QVERIFY(qAbs(groups[1].dueNs - (kStart + 23 * byteNs)) < 30);
    QVERIFY(qAbs(groups[2].dueNs - (kStart + 30 * byteNs)) < 50);
    // chunks now holds the FIFO engine's groups. Their last is due at the same 30-byte mark as the
    // first engine's own reply.
    chunks = groups;
    // A second command while the line is still busy answers after it.
    const auto next = engine.receive("0CM1\r\n", kStart);
    QVERIFY(next.front().dueNs > chunks.back().dueNs);
}

// A 250 ms move delays the single MP reply by exactly 250,000,000 ns, unpaced.
void TestSim::moveTakesItsTime() {
    Engine engine;
    engine.setMoveTime(250);
    const auto chunks = engine.receive("0MP1\r\n", kStart);
    QCOMPARE(chunks.size(), size_t(1));
    QCOMPARE(chunks.front().dueNs, kStart + 250'000'000);
}

// Every row uses the same fault with an empty match and code "0a", so it hits the first command.
// Error shows the code verbatim, keeping its lower case. WrongEcho changes the block, mode or
// position named in the echo but keeps the data of the one asked for. Garbage replaces the reply
// with noise that still ends in a line end.
void TestSim::faults_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<Fault::Kind>("kind");
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("silent") << QByteArray("0CM1\r\n") << Fault::Kind::Silent << QByteArray();
    QTest::newRow("error") << QByteArray("0RD00\r\n") << Fault::Kind::Error
                           << QByteArray("0%%0a\r\n");
    QTest::newRow("wrong block on read") << QByteArray("0RD02\r\n") << Fault::Kind::WrongEcho
                                         << QByteArray("0RD055002020000640AFF\r\n");
    QTest::newRow("wrong block on write")
        << QByteArray("0WD05FFFFFFFFFFFFFFFF\r\n") << Fault::Kind::WrongEcho
        << QByteArray("0WD04FFFFFFFFFFFFFFFF\r\n");
    QTest::newRow("wrong mode") << QByteArray("0CM1\r\n") << Fault::Kind::WrongEcho
                                << QByteArray("0CM0\r\n");
    QTest::newRow("wrong position")
        << QByteArray("0MP2\r\n") << Fault::Kind::WrongEcho << QByteArray("0MP100012C\r\n");
    QTest::newRow("garbage") << QByteArray("0RV\r\n") << Fault::Kind::Garbage
                             << QByteArray("\x15?~KQ\xff\xfe#\r\n", 10);
}

void TestSim::faults() {
    QFETCH(QByteArray, line);
    QFETCH(Fault::Kind, kind);
    QFETCH(QByteArray, reply);
    Engine engine;
    engine.addFault({.match = {}, .kind = kind, .code = "0a"});
    QCOMPARE(ask(engine, line), reply);
}

// A match is tested as a prefix of the command, so 0RD02 passes untouched. times=1 lets the fault
// fire once, and the next 0RD00 answers normally. A fault with no match catches any command until
// clearFaults() removes every fault.
void TestSim::faultTimesAndMatch() {
    Engine engine;
    engine.addFault({.match = "0RD00", .kind = Fault::Kind::Error, .code = "04", .times = 1});
    QCOMPARE(ask(engine, "0RD02\r\n"), QByteArray("0RD025002020000640AFF\r\n"));
    QCOMPARE(ask(engine, "0RD00\r\n"), QByteArray("0%%04\r\n"));
    QCOMPARE(ask(engine, "0RD00\r\n"), QByteArray("0RD00080064040032FF00\r\n"));
    engine.addFault({.match = {}, .kind = Fault::Kind::Silent});
    QCOMPARE(ask(engine, "0CM1\r\n"), QByteArray());
    engine.clearFaults();
    QCOMPARE(ask(engine, "0CM1\r\n"), QByteArray("0CM1\r\n"));
}

// Kind None leaves the reply intact and only reshapes its timing. The first piece comes after
// delayMs, and each later one after a further pieceGapMs: 100, 120 and 140 ms.
void TestSim::answerInPieces() {
    Engine engine;
    engine.addFault(
        {.match = {}, .kind = Fault::Kind::None, .delayMs = 100, .pieces = 3, .pieceGapMs = 20});
    const auto chunks = engine.receive("0RD02\r\n", kStart);
    QCOMPARE(chunks.size(), size_t(3));
    QCOMPARE(joined(chunks), QByteArray("0RD025002020000640AFF\r\n"));
    QCOMPARE(chunks[0].dueNs, kStart + 100'000'000);
    QCOMPARE(chunks[1].dueNs, kStart + 120'000'000);
    QCOMPARE(chunks[2].dueNs, kStart + 140'000'000);
}

// Drop sends only the first 11 of the 23 reply bytes and marks the last chunk to hang up the line.
// Endless yields one chunk flagged as endless whose bytes never contain a line end.
void TestSim::dropAndEndless() {
    Engine engine;
    engine.addFault({.match = "0RD", .kind = Fault::Kind::Drop, .times = 1});
    auto chunks = engine.receive("0RD02\r\n", kStart);
    QCOMPARE(joined(chunks), QByteArray("0RD02500202")); // 11 of 23
    QVERIFY(chunks.back().hangUp);
    engine.addFault({.match = {}, .kind = Fault::Kind::Endless, .times = 1});
    chunks = engine.receive("0CM1\r\n", kStart);
    QCOMPARE(chunks.size(), size_t(1));
    QVERIFY(chunks.front().endless);
    QVERIFY(!joined(chunks).contains("\r\n"));
}

// Once a Block fault matches, the controller stays mute for that command and for every later one.
// received() still records all incoming bytes.
void TestSim::blockedController() {
    Engine engine;
    engine.addFault({.match = "0WD03", .kind = Fault::Kind::Block});
    QCOMPARE(ask(engine, "0WD031401010AFFFFFFFF\r\n"), QByteArray());
    QCOMPARE(ask(engine, "0CM1\r\n"), QByteArray());
    QCOMPARE(engine.received(), QByteArray("0WD031401010AFFFFFFFF\r\n0CM1\r\n"));
}

// Valid texts start with a kind name, then comma-separated key=value options. Defaults are code
// 01, times -1, delay 0 and one piece. A code is allowed only after a kind such as error and must
// be two characters. Negative delays or gaps, zero pieces, times below -1 and unknown keys are
// rejected. Invalid rows carry zeros that are never compared.
void TestSim::parseFault_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<Fault::Kind>("kind");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("match");
    QTest::addColumn<int>("times");
    QTest::addColumn<int>("delay");
    QTest::addColumn<int>("pieces");
    QTest::newRow("silent") << "silent" << true << Fault::Kind::Silent << QByteArray("01")
                            << QByteArray() << -1 << 0 << 1;
    QTest::newRow("error on a block")
        << "error=04,match=0RD00,times=1" << true << Fault::Kind::Error << QByteArray("04")
        << QByteArray("0RD00") << 1 << 0 << 1;
    QTest::newRow("late in pieces") << "answer,delay=6000,pieces=3" << true << Fault::Kind::None
                                    << QByteArray("01") << QByteArray() << -1 << 6000 << 3;
    QTest::newRow("wrong echo") << "wrong-echo,match=0WD03" << true << Fault::Kind::WrongEcho
                                << QByteArray("01") << QByteArray("0WD03") << -1 << 0 << 1;
    QTest::newRow("unknown kind") << "loud" << false << Fault::Kind::None << QByteArray()
                                  << QByteArray() << 0 << 0 << 0;
    QTest::newRow("code on silent")
        << "silent=03" << false << Fault::Kind::None << QByteArray() << QByteArray() << 0 << 0 << 0;
    QTest::newRow("three-digit code")
        << "error=003" << false << Fault::Kind::None << QByteArray() << QByteArray() << 0 << 0 << 0;
    QTest::newRow("bad number") << "answer,delay=x" << false << Fault::Kind::None << QByteArray()
                                << QByteArray() << 0 << 0 << 0;
    QTest::newRow("negative delay") << "answer,delay=-1" << false << Fault::Kind::None
                                    << QByteArray() << QByteArray() << 0 << 0 << 0;
    QTest::newRow("negative gap") << "answer,pieces=3,gap=-20" << false << Fault::Kind::None
                                  << QByteArray() << QByteArray() << 0 << 0 << 0;
    QTest::newRow("no pieces") << "answer,pieces=0" << false << Fault::Kind::None << QByteArray()
                               << QByteArray() << 0 << 0 << 0;
    QTest::newRow("count below all") << "silent,times=-2" << false << Fault::Kind::None
                                     << QByteArray() << QByteArray() << 0 << 0 << 0;
    QTest::newRow("unknown key") << "answer,speed=1" << false << Fault::Kind::None << QByteArray()
                                 << QByteArray() << 0 << 0 << 0;
}

// For a rejected text only the absence of a value is checked. The remaining columns are compared
// just when parsing succeeds.
void TestSim::parseFault() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const auto fault = zz::sim::parseFault(text);
    QCOMPARE(fault.has_value(), valid);
    if (!fault)
        return;
    QTEST(fault->kind, "kind");
    QTEST(fault->code, "code");
    QTEST(fault->match, "match");
    QTEST(fault->times, "times");
    QTEST(fault->delayMs, "delay");
    QTEST(fault->pieces, "pieces");
}

QTEST_APPLESS_MAIN(TestSim)
#include "tst_sim.moc"
