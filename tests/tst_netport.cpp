// Serial device servers on the network: the program in front of Debian's
// ser2net (a real, independent server), which serves the emulated
// controller on a pseudo-terminal. Telnet with Com Port Control
// (rfc2217://) and raw TCP (tcp://): every kind of controller command, the
// serial settings the server applied, the server going away during a read,
// a refused connection and an address that never answers.

#include "link/networkport.h"
#include "link/portrouter.h"
#include "link/tracingport.h"
#include "session/session.h"
#include "sim/ptyserver.h"
#include "support/emulatorfixture.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <netinet/in.h>

using namespace zz;
using namespace zz::test;
using zz::sim::Fault;

namespace {

quint16 freeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// ser2net in the foreground with a configuration written here: one
// connection on a free loopback port in front of `device`.
class Ser2net {
public:
    // `accepter`: "telnet(rfc2217),tcp", "telnet,tcp" or "tcp".
    bool start(const QString& accepter, const QString& device, const QString& serial) {
        port = freeLoopbackPort();
        const QString config = dir_.filePath(QStringLiteral("ser2net.yaml"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QStringLiteral("connection: &kq\n"
                                  "  accepter: %1,127.0.0.1,%2\n"
                                  "  connector: serialdev,%3,%4,local\n"
                                  "  options:\n"
                                  "    kickolduser: true\n")
                       .arg(accepter)
                       .arg(port)
                       .arg(device, serial)
                       .toUtf8());
        file.close();
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("ser2net"),
                       {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-u"),
                        QStringLiteral("-P"), dir_.filePath(QStringLiteral("pid")),
                        QStringLiteral("-c"), config});
        if (!process_.waitForStarted(5000))
            return false;
        // Listening once a connection is taken.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(200)) {
                probe.abort();
                return true;
            }
            QTest::qWait(50);
        }
        return false;
    }
    void stop() {
        process_.kill();
        process_.waitForFinished(3000);
    }
    QString output() { return QString::fromLocal8Bit(process_.readAll()); }
    ~Ser2net() { stop(); }

    quint16 port = 0;

private:
    QTemporaryDir dir_;
    QProcess process_;
};

bool haveSer2net() {
    return !QStandardPaths::findExecutable(QStringLiteral("ser2net")).isEmpty();
}

// The emulated controller on a pseudo-terminal, ser2net in front of it and
// the main window on a port mapped to the server.
struct NetFixture {
    sim::Engine engine;
    sim::PtyServer pty{engine};
    Ser2net ser2net;
    QTemporaryDir dir;
    std::unique_ptr<link::PortRouter> port;
    MainWindowFixture window;

    bool start(const QString& accepter, const QString& scheme,
               const QString& serial = QStringLiteral("9600n81")) {
        engine.setPaced(true);
        engine.setMoveTime(100);
        if (!pty.start(dir.filePath(QStringLiteral("ttyKQ"))) ||
            !ser2net.start(accepter, pty.devicePath(), serial))
            return false;
        port = std::make_unique<link::PortRouter>(
            QMap<int, QString>{},
            QMap<int, QString>{
                {1, QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(ser2net.port)}});
        return true;
    }
};

// The settings of the pseudo-terminal, as the emulator's side sees them.
struct LineSettings {
    speed_t speed;
    tcflag_t size;
    bool parity;
    bool twoStopBits;
    bool hardwareFlow;
};

LineSettings lineSettings(const QString& device) {
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    ::tcgetattr(fd, &t);
    ::close(fd);
    return {cfgetospeed(&t), t.c_cflag & CSIZE, (t.c_cflag & PARENB) != 0,
            (t.c_cflag & CSTOPB) != 0, (t.c_cflag & CRTSCTS) != 0};
}

} // namespace

class TestNetPort : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void controllerCommands_data();
    void controllerCommands();
    void serverStoppedDuringRead_data();
    void serverStoppedDuringRead();
    void refusedConnection_data();
    void refusedConnection();
    void neverAnswers_data();
    void neverAnswers();
    void closeWhileConnecting();
    void malformedAddress_data();
    void malformedAddress();
};

void TestNetPort::initTestCase() {
    if (!haveSer2net())
        QSKIP("ser2net is not installed (scripts/setup-deps.sh installs it)");
}

void TestNetPort::controllerCommands_data() {
    QTest::addColumn<QString>("accepter");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("serverSerial");
    QTest::addColumn<QString>("note");
    // The server starts its line at 19200 baud, 7 data bits, even parity,
    // 2 stop bits; the program's Com Port Control settings take it to 9600 8N1.
    QTest::newRow("rfc2217") << "telnet(rfc2217),tcp"
                             << "rfc2217"
                             << "19200e72"
                             << "the server set baud rate 9600";
    // Without the option the server's own settings (9600 8N1 here) stand.
    QTest::newRow("telnet refusing rfc2217") << "telnet,tcp"
                                             << "rfc2217"
                                             << "9600n81"
                                             << "its own serial settings stand";
    QTest::newRow("raw tcp") << "tcp"
                             << "tcp"
                             << "9600n81"
                             << "";
}

void TestNetPort::controllerCommands() {
    QFETCH(QString, accepter);
    QFETCH(QString, scheme);
    QFETCH(QString, serverSerial);
    QFETCH(QString, note);
    NetFixture f;
    QVERIFY(f.start(accepter, scheme, serverSerial));
    const QString traceFile = f.dir.filePath(QStringLiteral("trace.txt"));
    link::TracingPort traced(*f.port, traceFile);
    MainWindow& w = f.window.open(traced);

    // A full read, as the user starts it.
    f.window.prompter.script({PromptAnswer::Yes});
    QTest::mouseClick(w.cmdGetfromCt, Qt::LeftButton);
    QCOMPARE(f.window.prompter.asked().size(), 1);
    QCOMPARE(f.engine.received(),
             QByteArray("0CM1\r\n0RD02\r\n0RD04\r\n0RD00\r\n0RD01\r\n0RD03\r\n0RD05\r\n"));
    QCOMPARE(w.fieldText(params::FieldId::Posi1), QStringLiteral("100"));
    QCOMPARE(w.fieldText(params::FieldId::Posi2), QStringLiteral("300"));
    QCOMPARE(w.lblErrorComment->text(), QStringLiteral("No Error"));
    QVERIFY(!traced.isOpen());

    // An I/O monitor poll.
    const auto lamps = w.InputOutputPoll();
    QVERIFY(lamps.has_value());
    QVERIFY(f.window.prompter.asked().size() == 1);
    QVERIFY(!traced.isOpen());
    // One session on a port at a time.
    f.window.window.reset();
    f.window.session.reset();

    // The line as the server set it up, seen from the emulator's side (the
    // link check's round trip has passed the settings).
    session::Session s(traced);
    QVERIFY(!s.OpenAndCheck());
    const LineSettings line = lineSettings(f.pty.devicePath());
    QCOMPARE(line.speed, speed_t(B9600));
    QCOMPARE(line.size, tcflag_t(CS8));
    QVERIFY(!line.parity);
    QVERIFY(!line.twoStopBits);
    QVERIFY(!line.hardwareFlow);

    // A write with its echoes, the verification read and a move.
    QCOMPARE(s.Exchange("0WD0204010100012C05FF").text, QByteArray("0WD0204010100012C05FF\r\n"));
    QCOMPARE(s.Exchange("0WD0003006404003200FF").text, QByteArray("0WD0003006404003200FF\r\n"));
    QCOMPARE(s.Exchange("0RD02").text, QByteArray("0RD0204010100012C05FF\r\n"));
    QCOMPARE(s.Exchange("0RD00").text, QByteArray("0RD0003006404003200FF\r\n"));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(s.Exchange("0MP1").text, QByteArray("0MP100012C\r\n"));
    QVERIFY2(clock.elapsed() >= 100, "the move's reply comes when it ends");
    s.PortClose();
    QVERIFY(!traced.isOpen());

    QFile trace(traceFile);
    QVERIFY(trace.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(trace.readAll());
    if (!note.isEmpty())
        QVERIFY2(text.contains(QStringLiteral("NOTE RFC 2217: ")) && text.contains(note),
                 qPrintable(text.left(2000)));
    // Telnet's own bytes never reach the replies.
    QVERIFY2(!text.contains(QStringLiteral("RX \\xFF")), qPrintable(text.left(2000)));
}

void TestNetPort::serverStoppedDuringRead_data() {
    QTest::addColumn<QString>("accepter");
    QTest::addColumn<QString>("scheme");
    QTest::newRow("rfc2217") << "telnet(rfc2217),tcp"
                             << "rfc2217";
    QTest::newRow("raw tcp") << "tcp"
                             << "tcp";
}

void TestNetPort::serverStoppedDuringRead() {
    QFETCH(QString, accepter);
    QFETCH(QString, scheme);
    NetFixture f;
    QVERIFY(f.start(accepter, scheme));
    session::Session s(*f.port);
    QVERIFY(!s.OpenAndCheck());

    f.engine.addFault({.match = "0RD02", .delayMs = 4000});
    QTimer::singleShot(300, [&f] { f.ser2net.stop(); });
    QElapsedTimer clock;
    clock.start();
    const link::Reply reply = s.Exchange("0RD02");
    QVERIFY2(clock.elapsed() < 2000, "the wait ends when the server goes, not at the time-out");
    QCOMPARE(reply.outcome, link::Outcome::PortLost);
    QVERIFY(!f.port->isOpen());
    QVERIFY(!s.isWaiting());
}

void TestNetPort::refusedConnection_data() {
    QTest::addColumn<QString>("scheme");
    QTest::newRow("rfc2217") << "rfc2217";
    QTest::newRow("raw tcp") << "tcp";
}

void TestNetPort::refusedConnection() {
    QFETCH(QString, scheme);
    const QString address = QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(freeLoopbackPort());
    link::PortRouter port({}, {{2, address}});
    MainWindowFixture f;
    MainWindow& w = f.open(port);
    w.PortNo = 2;
    f.prompter.script({PromptAnswer::Ok});
    QElapsedTimer clock;
    clock.start();
    w.mnuModeTrancefer->trigger();
    QVERIFY(clock.elapsed() < 2000);
    QVERIFY(!port.isOpen());
    QCOMPARE(f.prompter.asked().size(), 1);
    QCOMPARE(f.prompter.asked()[0].text, QStringLiteral("通信ポート2（%1）を開けませんでした。\r\n"
                                                        "原因：接続を拒否されました。")
                                             .arg(address));
}

void TestNetPort::neverAnswers_data() {
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<bool>("accepts");
    QTest::addColumn<QString>("reason");
    // A listening socket that takes the connection and says nothing: no
    // answer to the Telnet negotiation.
    QTest::newRow("rfc2217, silent server")
        << "rfc2217" << true << QStringLiteral("3 秒以内に Telnet（RFC 2217）の応答がありません。");
    // A listening socket whose queue is full: the connection itself gets
    // no answer.
    QTest::newRow("raw tcp, connection unanswered")
        << "tcp" << false << QStringLiteral("3 秒以内に接続できませんでした。");
    QTest::newRow("rfc2217, connection unanswered")
        << "rfc2217" << false << QStringLiteral("3 秒以内に接続できませんでした。");
}

void TestNetPort::neverAnswers() {
    QFETCH(QString, scheme);
    QFETCH(bool, accepts);
    QFETCH(QString, reason);
    QTcpServer silent;
    quint16 serverPort = 0;
    std::vector<int> fds;
    const auto closeAll = qScopeGuard([&] {
        for (int fd : fds)
            ::close(fd);
    });
    if (accepts) {
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        serverPort = silent.serverPort();
    } else {
        // Backlog 0 holds one connection; the ones after it are left
        // without an answer while the first two wait unaccepted.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        fds.push_back(listener);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        QCOMPARE(::listen(listener, 0), 0);
        socklen_t size = sizeof addr;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &size);
        serverPort = ntohs(addr.sin_port);
        for (int i = 0; i < 2; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            fds.push_back(filler);
            ::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        }
        QTest::qWait(100);
    }
    const QString address = QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(serverPort);
    link::PortRouter port({}, {{1, address}});
    MainWindowFixture f;
    MainWindow& w = f.open(port);
    f.prompter.script({PromptAnswer::Ok});
    QElapsedTimer clock;
    clock.start();
    w.mnuModeTrancefer->trigger();
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed >= 2900 && elapsed < 4500, qPrintable(QString::number(elapsed)));
    QVERIFY(!port.isOpen());
    QCOMPARE(f.prompter.asked().size(), 1);
    QCOMPARE(
        f.prompter.asked()[0].text,
        QStringLiteral("通信ポート1（%1）を開けませんでした。\r\n原因：%2").arg(address, reason));
}

void TestNetPort::closeWhileConnecting() {
    // A handler that runs while the connection is awaited (a window closing,
    // another poll) may ask to open or close: a second open is refused, a
    // close ends the wait at once.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    link::NetworkPort port(
        {{1, QStringLiteral("rfc2217://127.0.0.1:%1").arg(silent.serverPort())}});
    bool secondOpen = true;
    QTimer::singleShot(200, &port, [&] {
        secondOpen = port.open(1);
        port.close();
    });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!port.open(1));
    QVERIFY(clock.elapsed() < 1500);
    QVERIFY(!secondOpen);
    QVERIFY(!port.isOpen());
    QCOMPARE(port.errorText(), QStringLiteral("接続の途中で閉じられました。"));
}

void TestNetPort::malformedAddress_data() {
    QTest::addColumn<QString>("device");
    QTest::newRow("no port") << "rfc2217://127.0.0.1";
    QTest::newRow("no host") << "tcp://:4001";
    QTest::newRow("port not a number") << "tcp://127.0.0.1:telnet";
}

void TestNetPort::malformedAddress() {
    QFETCH(QString, device);
    link::PortRouter port({}, {{1, device}});
    QVERIFY(!port.open(1));
    QVERIFY(!port.isOpen());
    QCOMPARE(port.errorText(),
             QStringLiteral("アドレスの形式が正しくありません（例：rfc2217://192.168.0.10:4001、"
                            "tcp://192.168.0.10:4001）。"));
}

QTEST_MAIN(TestNetPort)
#include "tst_netport.moc"
