// The pure part of operating the controller: the I/O bit table, the move
// commands, the version text and the I/O monitor's ring of polls.

#include "control/iobits.h"
#include "control/iohistory.h"
#include "control/replies.h"

#include <QTest>

using namespace zz::control;

namespace {

// The lamps in the monitor's order: forced run, run, leading work, full
// detection, alarm, stopped, pick-up OK, full; '1' lit, '0' dark.
QByteArray pattern(const IoLamps& lamps) {
    QByteArray text;
    for (bool lit : lamps)
        text += lit ? '1' : '0';
    return text;
}

} // namespace

class TestControlCore : public QObject {
    Q_OBJECT
private slots:
    void lampsFromReply_data();
    void lampsFromReply();
    void moveCommands();
    void versionText_data();
    void versionText();
    void historyIsBounded();
};

void TestControlCore::lampsFromReply_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("lamps"); // empty: refused
    // Bytes 1, 2 and 3 after ten unused characters.
    QTest::newRow("08 00 00") << QByteArray("0RD200000000000080000\r\n") << QByteArray("11111000");
    QTest::newRow("10 C0 26") << QByteArray("0RD20000000000010C026\r\n") << QByteArray("00000011");
    // Each signal on its own, from a quiet state.
    QTest::newRow("quiet: 00 00 26")
        << QByteArray("0RD200000000000000026\r\n") << QByteArray("00100000");
    QTest::newRow("forced run: 04 clear in byte 3")
        << QByteArray("0RD200000000000000022\r\n") << QByteArray("10100000");
    QTest::newRow("run: 02 clear in byte 3")
        << QByteArray("0RD200000000000000024\r\n") << QByteArray("01100000");
    QTest::newRow("full detection: 20 clear in byte 3")
        << QByteArray("0RD200000000000000006\r\n") << QByteArray("00110000");
    QTest::newRow("no leading work: 10 set in byte 1")
        << QByteArray("0RD200000000000100026\r\n") << QByteArray("00000000");
    QTest::newRow("stopped: 20 set in byte 1")
        << QByteArray("0RD200000000000200026\r\n") << QByteArray("00100100");
    QTest::newRow("pick-up OK: 40 set in byte 2")
        << QByteArray("0RD200000000000004026\r\n") << QByteArray("00100010");
    QTest::newRow("full: 80 set in byte 2")
        << QByteArray("0RD200000000000008026\r\n") << QByteArray("00100001");
    QTest::newRow("the other bits and characters mean nothing")
        << QByteArray("0RD20FFFFFFFFFFC73FD9\r\n") << QByteArray("11110000");
    QTest::newRow("lower-case digits")
        << QByteArray("0RD200000000000ff3fd9\r\n") << QByteArray("11011100");
    QTest::newRow("22 characters") << QByteArray("0RD20000000000080000\r\n") << QByteArray();
    QTest::newRow("24 characters") << QByteArray("0RD2000000000000080000\r\n") << QByteArray();
    QTest::newRow("byte 1 not hexadecimal")
        << QByteArray("0RD2000000000000G0000\r\n") << QByteArray();
    QTest::newRow("byte 3 with a space") << QByteArray("0RD2000000000000000 6\r\n") << QByteArray();
    QTest::newRow("byte 2 signed") << QByteArray("0RD20000000000000-126\r\n") << QByteArray();
}

void TestControlCore::lampsFromReply() {
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, lamps);
    const auto decoded = ioLampsFromReply(reply);
    if (lamps.isEmpty()) {
        QVERIFY(!decoded);
        return;
    }
    QVERIFY(decoded);
    QCOMPARE(pattern(*decoded), lamps);
}

void TestControlCore::moveCommands() {
    QCOMPARE(moveCommand(0), QByteArray("0MP0"));
    QCOMPARE(moveCommand(1), QByteArray("0MP1"));
    QCOMPARE(moveCommand(2), QByteArray("0MP2"));
}

void TestControlCore::versionText_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("version"); // null: no version
    QTest::newRow("three characters") << QByteArray("0RV1.2\r\n") << QStringLiteral("1.2");
    QTest::newRow("taken as they are") << QByteArray("0RV A%\r\n") << QStringLiteral(" A%");
    QTest::newRow("more after them") << QByteArray("0RVV21XY\r\n") << QStringLiteral("V21");
    QTest::newRow("two characters") << QByteArray("0RV12\r\n") << QString();
    QTest::newRow("nothing after the echo") << QByteArray("0RV\r\n") << QString();
    QTest::newRow("another echo") << QByteArray("0RW1.2\r\n") << QString();
}

void TestControlCore::versionText() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, version);
    const auto text = versionOf(reply);
    QCOMPARE(text.has_value(), !version.isNull());
    if (text)
        QCOMPARE(*text, version);
}

// An hour of polls at five a second and no more: the oldest go, the numbers
// and edges of those kept stay right, and the time line never runs back.
void TestControlCore::historyIsBounded() {
    IoHistory history;
    QCOMPARE(history.capacity(), 18000);
    const qint64 start = 1714526130000; // 2024-05-01 10:15:30 +09:00
    auto poll = [&](qint64 n, quint8 byte2) {
        IoPoll p;
        p.timeMs = start + 200 * n;
        p.bytes = IoBytes{0x20, byte2, 0x26};
        return p;
    };
    // Pick-up OK goes off at poll 5, which goes, and comes back at poll 18003.
    for (qint64 n = 0; n < 18010; ++n)
        history.append(poll(n, n >= 5 && n < 18003 ? 0x00 : 0x40));
    QCOMPARE(history.size(), 18000);
    QCOMPARE(history.appended(), qint64(18010));
    QCOMPARE(history.numberOf(0), qint64(10));
    QCOMPARE(history.at(0).timeMs, start + 2000);
    QCOMPARE(history.last().timeMs, start + 200 * 18009);
    QCOMPARE(history.edges(IoSignal::ToridasiOk), (std::vector<IoHistory::Edge>{{18003, true}}));
    QCOMPARE(history.indexAt(start + 200 * 18009 + 150), 17999);
    QCOMPARE(history.indexAt(start + 1999), -1);
    QCOMPARE(history.lowerBound(start + 2001), 1);

    // A clock set back: the poll is kept at the latest time.
    IoPoll late = poll(0, 0x40);
    late.failure = QStringLiteral("timeout");
    late.bytes.reset();
    history.append(late);
    QCOMPARE(history.size(), 18000);
    QCOMPARE(history.last().timeMs, start + 200 * 18009);
    QCOMPARE(history.failures(), std::vector<qint64>{18010});
}

QTEST_GUILESS_MAIN(TestControlCore)
#include "tst_controlcore.moc"
