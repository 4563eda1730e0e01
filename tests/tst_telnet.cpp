// The Telnet layer of a serial device server (RFC 2217), fed with bytes:
// what the client sends first, what it answers, what reaches the reply
// judging, and what it notes for the trace.

#include "link/telnet.h"

#include <QTest>

using zz::link::TelnetClient;

namespace {

// A byte string written in the tables' notation: \xHH for every byte
// that is not printable.
QByteArray bytes(const char* text, qsizetype size) {
    // Passing the size keeps embedded zero bytes, which a plain const char* constructor would stop
    // at.
    return QByteArray(text, size);
}
// sizeof minus one drops the literal's terminating zero, so B works only on string literals, never
// on pointers.
#define B(s) bytes(s, sizeof(s) - 1)

// The server's acceptance of the option and the client's settings after it.
const QByteArray kDoComPort = B("\xFF\xFD\x2C");
// The client's expected reply to kDoComPort; splitAnywhere expects the same bytes.
const QByteArray kSettings = B("\xFF\xFA\x2C\x01\x00\x00\x25\x80\xFF\xF0"
                               "\xFF\xFA\x2C\x02\x08\xFF\xF0"
                               "\xFF\xFA\x2C\x03\x01\xFF\xF0"
                               "\xFF\xFA\x2C\x04\x01\xFF\xF0"
                               "\xFF\xFA\x2C\x05\x01\xFF\xF0"
                               "\xFF\xFA\x2C\x0A\x00\xFF\xF0"
                               "\xFF\xFA\x2C\x0B\x00\xFF\xF0");

} // namespace

class TestTelnet : public QObject {
    Q_OBJECT
private slots:
    void opening();
    void receive_data();
    void receive();
    void splitAnywhere();
    void escape_data();
    void escape();
    void settingsAnswered_data();
    void settingsAnswered();
};

// start() returns the client's opening offers and requests, and leaves the Com Port option in the
// Offered state.
void TestTelnet::opening() {
    TelnetClient client;
    QCOMPARE(client.start(), B("\xFF\xFB\x00\xFF\xFD\x00\xFF\xFB\x03\xFF\xFD\x03\xFF\xFB\x2C"));
    QCOMPARE(client.comPort(), TelnetClient::ComPort::Offered);
}

void TestTelnet::receive_data() {
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("toServer");
    QTest::addColumn<int>("comPort");
    QTest::addColumn<QString>("note");

    // The states are stored as int in the data table and compared with int(client.comPort()).
    const int offered = int(TelnetClient::ComPort::Offered);
    const int accepted = int(TelnetClient::ComPort::Accepted);
    const int refused = int(TelnetClient::ComPort::Refused);
    // Bytes without 0xFF pass straight to data; nothing is sent back and nothing is noted.
    QTest::newRow("plain reply") << B("0CM1\r\n") << B("0CM1\r\n") << QByteArray() << offered << "";
    QTest::newRow("doubled 0xFF is one data byte")
        << B("0RD\xFF\xFF\x01\r\n") << B("0RD\xFF\x01\r\n") << QByteArray() << offered << "";
    // Acceptance makes the client send kSettings, switch to Accepted and note it.
    QTest::newRow("server accepts Com Port Control")
        << kDoComPort << QByteArray() << kSettings << accepted << "accepts Com Port Control";
    QTest::newRow("server refuses Com Port Control")
        << B("\xFF\xFE\x2C") << QByteArray() << QByteArray() << refused
        << "its own serial settings stand";
    // Answers to the offers made in start() get no reply; replying to them again would start an
    // endless exchange of the same commands.
    QTest::newRow("answers to our own offers are not answered again")
        << B("\xFF\xFD\x00\xFF\xFB\x00\xFF\xFD\x03\xFF\xFB\x03") << QByteArray() << QByteArray()
        << offered << "";
    QTest::newRow("echo and unknown options refused")
        << B("\xFF\xFB\x01\xFF\xFD\x18\xFF\xFB\x05") << QByteArray()
        << B("\xFF\xFE\x01\xFF\xFC\x18\xFF\xFE\x05") << offered << "";
    // A request repeated changes nothing: only the first is answered.
    QTest::newRow("echo offered three times: refused once")
        << B("\xFF\xFB\x01\xFF\xFB\x01\xFF\xFB\x01") << QByteArray() << B("\xFF\xFE\x01") << offered
        << "";
    QTest::newRow("terminal type asked for three times: refused once")
        << B("\xFF\xFD\x18\xFF\xFD\x18\xFF\xFD\x18") << QByteArray() << B("\xFF\xFC\x18") << offered
        << "";
    // Data split by commands still joins into one reply, and each option is answered once however
    // often it is asked for.
    QTest::newRow("requests repeated amid data and refusals")
        << B("\xFF\xFB\x05\xFF\xFD\x18"
             "0C\xFF\xFE\x18\xFF\xFB\x05\xFF\xFD\x18\xFF\xFC\x05"
             "M1\r\n\xFF\xFB\x05\xFF\xFD\x18")
        << B("0CM1\r\n") << B("\xFF\xFE\x05\xFF\xFC\x18") << offered << "";
    QTest::newRow("refusals are not answered")
        << B("\xFF\xFC\x01\xFF\xFE\x18") << QByteArray() << QByteArray() << offered << "";
    QTest::newRow("server stops binary: agreed")
        << B("\xFF\xFC\x00") << QByteArray() << B("\xFF\xFE\x00") << offered << "";
    // A lone command and an option request inside a reply drop out, and the reply's pieces join
    // up.
    QTest::newRow("commands amid data drop out")
        << B("0R\xFF\xF1V\xFF\xFB\x01"
             "1.0\r\n")
        << B("0RV1.0\r\n") << B("\xFF\xFE\x01") << offered << "";
    // A subnegotiation between data bytes is removed whole.
    QTest::newRow("modem state notice amid data") << B("0C\xFF\xFA\x2C\x6B\x30\xFF\xF0M1\r\n")
                                                  << B("0CM1\r\n") << QByteArray() << offered << "";
    // CR LF inside a subnegotiation belongs to it and must not reach data, where it could end a
    // reply.
    QTest::newRow("CR LF inside a subnegotiation is not data")
        << B("\xFF\xFA\x2C\x6B\r\n\xFF\xF0") << QByteArray() << QByteArray() << offered << "";
}

// Each row starts from a new client after start(), so comPort begins as Offered.
void TestTelnet::receive() {
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, toServer);
    QFETCH(int, comPort);
    QFETCH(QString, note);
    TelnetClient client;
    client.start();
    const TelnetClient::Output out = client.receive(in);
    QCOMPARE(out.data, data);
    QCOMPARE(out.toServer, toServer);
    QCOMPARE(int(client.comPort()), comPort);
    // An empty note column requires no notes at all; otherwise the expected text must appear
    // somewhere in the notes joined with '|'.
    if (note.isEmpty())
        QVERIFY2(out.notes.isEmpty(), qPrintable(out.notes.join(u'|')));
    else
        QVERIFY2(out.notes.join(u'|').contains(note), qPrintable(out.notes.join(u'|')));
}

// The parser must keep its state across receive() calls, so a command or doubled 0xFF cut between
// calls gives the same result.
void TestTelnet::splitAnywhere() {
    // The same stream cut into single bytes gives the same result.
    const QByteArray stream = B("\xFF\xFB\x03\xFF\xFD\x2C"
                                "0RD\xFF\xFF\xFF\xFA\x2C\x65\x00\x00\x25\x80\xFF\xF0"
                                "12\r\n");
    TelnetClient whole;
    whole.start();
    const TelnetClient::Output all = whole.receive(stream);
    TelnetClient pieces;
    pieces.start();
    QByteArray data, toServer;
    // One byte per call, which cuts every command, the doubled 0xFF and the subnegotiation.
    for (char c : stream) {
        const TelnetClient::Output out = pieces.receive(QByteArray(1, c));
        data += out.data;
        toServer += out.toServer;
    }
    // Expected data is "0RD", one 0xFF from the doubled pair and "12\r\n"; the literals are split
    // so that \xFF does not take the next character as another hex digit.
    QCOMPARE(data, B("0RD\xFF"
                     "12\r\n"));
    QCOMPARE(all.data, data);
    // The acceptance inside the stream makes the client send its settings, even when it arrives
    // one byte at a time.
    QCOMPARE(toServer, kSettings);
    QCOMPARE(all.toServer, toServer);
}

void TestTelnet::escape_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("command") << B("0CM1\r\n") << B("0CM1\r\n");
    // Every 0xFF is doubled: one byte in "\xFF" "A" "\xFF\xFF" becomes two, so four 0xFF bytes
    // come out as eight.
    QTest::newRow("0xFF doubled") << B("\xFF"
                                       "A\xFF\xFF")
                                  << B("\xFF\xFF"
                                       "A\xFF\xFF\xFF\xFF");
    // Only 0xFF is escaped; other bytes at or above 0x80 go out as they are.
    QTest::newRow("other high bytes as they are") << B("\xFE\xF0\x80") << B("\xFE\xF0\x80");
}

void TestTelnet::escape() {
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, wire);
    QCOMPARE(TelnetClient::escape(data), wire);
}

// The rows show that a later answer for a setting replaces an earlier one, and that
// settingsConfirmed() needs every setting answered as asked, not one answered many times.
void TestTelnet::settingsAnswered_data() {
    QTest::addColumn<QByteArray>("answers");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("note");
    const QByteArray agreed = B("\xFF\xFA\x2C\x65\x00\x00\x25\x80\xFF\xF0"
                                "\xFF\xFA\x2C\x66\x08\xFF\xF0"
                                "\xFF\xFA\x2C\x67\x01\xFF\xF0"
                                "\xFF\xFA\x2C\x68\x01\xFF\xF0"
                                "\xFF\xFA\x2C\x69\x01\xFF\xF0");
    QTest::newRow("all as asked") << agreed << true
                                  << "the server set baud rate 9600|RFC 2217: the server set "
                                     "data bits 8|RFC 2217: the server set parity none|RFC 2217: "
                                     "the server set stop bits 1|RFC 2217: the server set flow "
                                     "control none";
    QTest::newRow("baud rate kept at 19200")
        << B("\xFF\xFA\x2C\x65\x00\x00\x4B\x00\xFF\xF0") << false
        << "the server answered baud rate 19200 (asked for 9600); its own setting stands";
    QTest::newRow("parity kept even")
        << B("\xFF\xFA\x2C\x67\x03\xFF\xF0") << false
        << "the server answered parity even (asked for none); its own setting stands";
    // A value longer than four bytes is reported whole, in hex.
    QTest::newRow("baud rate answered in more than four bytes")
        << B("\xFF\xFA\x2C\x65\x01\x02\x03\x04\x05\x06\x07\x08\x09\xFF\xF0") << false
        << "the server answered baud rate 0x010203040506070809 (asked for 9600)";
    // left(10) is the first subnegotiation in agreed, the baud rate answer alone.
    const QByteArray baudAgreed = agreed.left(10);
    QTest::newRow("one setting confirmed five times")
        << baudAgreed + baudAgreed + baudAgreed + baudAgreed + baudAgreed << false
        << "the server set baud rate 9600";
    QTest::newRow("all as asked, then parity kept even")
        << agreed + B("\xFF\xFA\x2C\x67\x03\xFF\xF0") << false << "the server answered parity even";
    QTest::newRow("parity kept even, then set as asked")
        << B("\xFF\xFA\x2C\x67\x03\xFF\xF0") + agreed << true << "the server set parity none";
}

// kDoComPort is fed first so the client has accepted the option before the answers arrive; the
// output from that call is not checked.
void TestTelnet::settingsAnswered() {
    QFETCH(QByteArray, answers);
    QFETCH(bool, confirmed);
    QFETCH(QString, note);
    TelnetClient client;
    client.start();
    client.receive(kDoComPort);
    const TelnetClient::Output out = client.receive(answers);
    QVERIFY(out.data.isEmpty());
    QCOMPARE(client.settingsConfirmed(), confirmed);
    QVERIFY2(out.notes.join(u'|').contains(note), qPrintable(out.notes.join(u'|')));
}

QTEST_GUILESS_MAIN(TestTelnet)
#include "tst_telnet.moc"
