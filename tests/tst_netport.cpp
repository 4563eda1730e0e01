// Serial device servers on the network: the program in front of Debian's
// ser2net (a real, independent server), which serves the emulated
// controller on a pseudo-terminal. Telnet with Com Port Control
// (rfc2217://) and raw TCP (tcp://): every kind of controller command, the
// serial settings the server applied, the server going away during a read,
// a refused connection and an address that never answers. On servers of its
// own: opening that waits for nothing, and a broken server that floods
// option requests and reads nothing.

#include "link/networkport.h"
#include "link/portrouter.h"
#include "link/tracingport.h"
#include "session/session.h"
#include "sim/ptyserver.h"
#include "support/children.h"
#include "support/emulatorfixture.h"
#include "support/netservers.h"
#include "support/sessionaccess.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <netinet/in.h>

using namespace zz;
using session::SessionTestAccess;
using namespace zz::test;
using zz::sim::Fault;

namespace {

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

// The descriptors this process holds.
int openDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::NoDotAndDotDot | QDir::System | QDir::AllEntries)
                   .size());
}

// A broken server in a child process of its own (so that its descriptors
// and memory are not this process's): it accepts the Com Port Control
// option at once and then sends `flood` over and over, on every
// connection, and never reads a byte. It keeps every connection until the
// client goes.
class FloodingServer {
public:
    bool start(const QByteArray& flood) {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof addr;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), size) != 0 ||
            ::listen(listener, 16) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
            return false;
        port = ntohs(addr.sin_port);
        QByteArray block;
        while (block.size() < 64 * 1024)
            block += flood;
        pid_ = ::fork();
        if (pid_ == 0)
            serve(listener, block.constData(), size_t(block.size()));
        ::close(listener);
        return pid_ > 0;
    }
    ~FloodingServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    quint16 port = 0;

private:
    // In the child: system calls only.
    [[noreturn]] static void serve(int listener, const char* block, size_t size) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::alarm(120);
        pollfd fds[64] = {};
        nfds_t count = 1;
        fds[0] = {listener, POLLIN, 0};
        for (;;) {
            if (::poll(fds, count, -1) < 0)
                continue;
            if ((fds[0].revents & POLLIN) && count < 64) {
                const int c = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
                if (c >= 0) {
                    ::send(c, "\xFF\xFD\x2C", 3, MSG_NOSIGNAL);
                    fds[count++] = {c, POLLOUT, 0};
                }
            }
            for (nfds_t i = 1; i < count; ++i) {
                if (fds[i].revents & (POLLERR | POLLHUP)) {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                } else if (fds[i].revents & POLLOUT) {
                    ::send(fds[i].fd, block, size, MSG_NOSIGNAL);
                }
            }
        }
    }

    pid_t pid_ = -1;
};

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
    void closeRefusedWhileConnecting();
    void closeWhileConnecting();
    void startOpenWhileOpenWaits();
    void startOpen_data();
    void startOpen();
    void floodingServer_data();
    void floodingServer();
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
    QTest::mouseClick(child<QPushButton>(w, "cmdGetfromCt"), Qt::LeftButton);
    QCOMPARE(f.window.prompter.asked().size(), 1);
    QCOMPARE(f.engine.received(),
             QByteArray("0CM1\r\n0RD02\r\n0RD04\r\n0RD00\r\n0RD01\r\n0RD03\r\n0RD05\r\n"));
    QCOMPARE(w.fieldText(params::FieldId::Posi1), QStringLiteral("100"));
    QCOMPARE(w.fieldText(params::FieldId::Posi2), QStringLiteral("300"));
    QCOMPARE(child<QLabel>(w, "lblErrorComment")->text(), QStringLiteral("No Error"));
    QVERIFY(!traced.isOpen());

    // An I/O monitor poll.
    const auto reading = w.InputOutputPoll();
    QVERIFY(reading.ok());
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
    QCOMPARE(SessionTestAccess::exchange(s, "0WD0204010100012C05FF").text,
             QByteArray("0WD0204010100012C05FF\r\n"));
    QCOMPARE(SessionTestAccess::exchange(s, "0WD0003006404003200FF").text,
             QByteArray("0WD0003006404003200FF\r\n"));
    QCOMPARE(SessionTestAccess::exchange(s, "0RD02").text, QByteArray("0RD0204010100012C05FF\r\n"));
    QCOMPARE(SessionTestAccess::exchange(s, "0RD00").text, QByteArray("0RD0003006404003200FF\r\n"));
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(SessionTestAccess::exchange(s, "0MP1").text, QByteArray("0MP100012C\r\n"));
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
    const link::Reply reply = SessionTestAccess::exchange(s, "0RD02");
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
    changeOptions(w, [](OptionsState& o) { o.portNo = 2; });
    f.prompter.script({PromptAnswer::Ok});
    QElapsedTimer clock;
    clock.start();
    child<QAction>(w, "mnuModeTrancefer")->trigger();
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
    UnansweredListener unanswered;
    quint16 serverPort = 0;
    if (accepts) {
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        serverPort = silent.serverPort();
    } else {
        QVERIFY(unanswered.start());
        serverPort = unanswered.port;
    }
    const QString address = QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(serverPort);
    link::PortRouter port({}, {{1, address}});
    MainWindowFixture f;
    MainWindow& w = f.open(port);
    f.prompter.script({PromptAnswer::Ok});
    QElapsedTimer clock;
    clock.start();
    child<QAction>(w, "mnuModeTrancefer")->trigger();
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed >= 2900 && elapsed < 4500, qPrintable(QString::number(elapsed)));
    QVERIFY(!port.isOpen());
    QCOMPARE(f.prompter.asked().size(), 1);
    QCOMPARE(
        f.prompter.asked()[0].text,
        QStringLiteral("通信ポート1（%1）を開けませんでした。\r\n原因：%2").arg(address, reason));
}

void TestNetPort::closeRefusedWhileConnecting() {
    // Closing the window while a command's port connects is refused as
    // during any command: the command goes on and reports its end.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    const QString address = QStringLiteral("rfc2217://127.0.0.1:%1").arg(silent.serverPort());
    link::PortRouter port({}, {{1, address}});
    MainWindowFixture f;
    MainWindow& w = f.open(port);
    f.prompter.script({PromptAnswer::Ok});
    bool connecting = false;
    QTimer::singleShot(300, &w, [&] {
        connecting = w.isCommandRunning();
        w.close();
    });
    child<QAction>(w, "mnuModeTrancefer")->trigger();
    QVERIFY(connecting);
    QVERIFY(w.isVisible());
    QCOMPARE(f.prompter.beeps, 1);
    QCOMPARE(f.prompter.asked().size(), 1);
    QCOMPARE(f.prompter.asked()[0].text,
             QStringLiteral("通信ポート1（%1）を開けませんでした。\r\n"
                            "原因：3 秒以内に Telnet（RFC 2217）の応答がありません。")
                 .arg(address));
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

void TestNetPort::startOpenWhileOpenWaits() {
    // A startOpen() meanwhile is refused on its own; the waiting open() goes
    // on until the close ends it.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    link::NetworkPort port(
        {{1, QStringLiteral("rfc2217://127.0.0.1:%1").arg(silent.serverPort())}});
    QSignalSpy told(&port, &link::SerialPort::openFinished);
    QTimer::singleShot(100, &port, [&port] { port.startOpen(1); });
    QTimer::singleShot(400, &port, [&port] { port.close(); });
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!port.open(1));
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed >= 350 && elapsed < 1500, qPrintable(QString::number(elapsed)));
    QCOMPARE(port.errorText(), QStringLiteral("接続の途中で閉じられました。"));
    QCOMPARE(told.count(), 1);
    QCOMPARE(told.at(0).at(0).toBool(), false);
}

void TestNetPort::startOpen_data() {
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("server"); // answering, refused, silent, unanswered, none
    QTest::addColumn<int>("ports");      // opened at once
    QTest::addColumn<int>("closeAfterMs");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("minMs");
    QTest::addColumn<int>("maxMs");
    const QString closed = QStringLiteral("接続の途中で閉じられました。");
    QTest::newRow("rfc2217, server accepts the option")
        << "rfc2217"
        << "answering" << 1 << -1 << true << QString() << 0 << 1000;
    QTest::newRow("raw tcp, server accepts the connection")
        << "tcp"
        << "answering" << 1 << -1 << true << QString() << 0 << 1000;
    QTest::newRow("connection refused")
        << "rfc2217"
        << "refused" << 1 << -1 << false << QStringLiteral("接続を拒否されました。") << 0 << 1000;
    QTest::newRow("malformed address")
        << "tcp"
        << "none" << 1 << -1 << false
        << QStringLiteral("アドレスの形式が正しくありません（例：rfc2217://192.168.0.10:4001、"
                          "tcp://192.168.0.10:4001）。")
        << 0 << 1000;
    QTest::newRow("rfc2217, closed while the server is silent")
        << "rfc2217"
        << "silent" << 1 << 200 << false << closed << 150 << 1000;
    QTest::newRow("raw tcp, closed while the connection is unanswered")
        << "tcp"
        << "unanswered" << 1 << 200 << false << closed << 150 << 1000;
    // Each port waits on its own: sixteen time out together, in one deadline.
    QTest::newRow("sixteen ports, connections unanswered")
        << "tcp"
        << "unanswered" << 16 << -1 << false << QStringLiteral("3 秒以内に接続できませんでした。")
        << 2900 << 4500;
}

void TestNetPort::startOpen() {
    QFETCH(QString, scheme);
    QFETCH(QString, server);
    QFETCH(int, ports);
    QFETCH(int, closeAfterMs);
    QFETCH(bool, ok);
    QFETCH(QString, reason);
    QFETCH(int, minMs);
    QFETCH(int, maxMs);
    QTcpServer listening;
    UnansweredListener unanswered;
    QString address = QStringLiteral("%1://127.0.0.1").arg(scheme);
    if (server == u"answering" || server == u"silent") {
        QVERIFY(listening.listen(QHostAddress::LocalHost, 0));
        if (server == u"answering") {
            connect(&listening, &QTcpServer::newConnection, &listening, [&listening] {
                while (QTcpSocket* s = listening.nextPendingConnection())
                    s->write("\xFF\xFD\x2C");
            });
        }
        address += QStringLiteral(":%1").arg(listening.serverPort());
    } else if (server == u"unanswered") {
        QVERIFY(unanswered.start());
        address += QStringLiteral(":%1").arg(unanswered.port);
    } else if (server == u"refused") {
        address += QStringLiteral(":%1").arg(freeLoopbackPort());
    }

    std::vector<std::unique_ptr<link::NetworkPort>> all;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < ports; ++i) {
        all.push_back(std::make_unique<link::NetworkPort>(QMap<int, QString>{{1, address}}));
        spies.push_back(
            std::make_unique<QSignalSpy>(all.back().get(), &link::SerialPort::openFinished));
        all.back()->startOpen(1);
        // Never told before startOpen returns.
        QCOMPARE(spies.back()->count(), 0);
    }
    QVERIFY2(clock.elapsed() < 200, "startOpen waits for nothing");
    if (closeAfterMs >= 0) {
        QTimer::singleShot(closeAfterMs, this, [&all] {
            for (auto& p : all)
                p->close();
        });
    }
    const auto allTold = [&] {
        return std::all_of(spies.begin(), spies.end(), [](auto& s) { return s->count() > 0; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(allTold(), 6000);
    const qint64 elapsed = clock.elapsed();
    QVERIFY2(elapsed >= minMs && elapsed < maxMs, qPrintable(QString::number(elapsed)));
    QTest::qWait(50);
    for (int i = 0; i < ports; ++i) {
        QCOMPARE(spies[i]->count(), 1);
        QCOMPARE(spies[i]->at(0).at(0).toBool(), ok);
        QCOMPARE(all[i]->isOpen(), ok);
        QCOMPARE(all[i]->errorText(), reason);
    }
}

void TestNetPort::floodingServer_data() {
    QTest::addColumn<QByteArray>("flood");
    QTest::addColumn<QString>("reason");
    // Requests repeated: answered once each, the port works on.
    QTest::newRow("requests repeated")
        << QByteArray::fromHex("fffb01 fffd18 fffc05 fffe18") << QString();
    // Binary transmission offered and withdrawn by turns: every request
    // changes the option, and each answer waits for a server that reads
    // nothing.
    QTest::newRow("requests changing the option by turns")
        << QByteArray::fromHex("fffc00 fffb00")
        << QStringLiteral("サーバーが送信データを受け取りません。");
}

void TestNetPort::floodingServer() {
    QFETCH(QByteArray, flood);
    QFETCH(QString, reason);
    FloodingServer server;
    QVERIFY(server.start(flood));
    link::NetworkPort port({{1, QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.port)}});
    // The connections of earlier rows are given back first (a closed one may
    // take its grace time).
    QTest::qWait(link::NetworkPort::kCloseGraceMs + 200);
    const int descriptors = openDescriptors();
    // What the port holds is watched all through the flood: it stays within
    // its own bounds however long the server goes on.
    qint64 held = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { held = std::max(held, port.heldBytes()); });
    watch.start(0);
    for (int cycle = 0; cycle < 5; ++cycle) {
        QSignalSpy finished(&port, &link::SerialPort::openFinished);
        QSignalSpy failed(&port, &link::SerialPort::errorOccurred);
        port.startOpen(1);
        QVERIFY(finished.wait(5000));
        const bool opened = finished.at(0).at(0).toBool();
        if (opened) {
            port.write("0CM1\r\n");
            // A server that works on is watched for a while; one that takes
            // nothing is found out once the system's buffers are full.
            if (reason.isEmpty())
                QTest::qWait(300);
            else
                QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), 10000);
        }
        const QString said = !opened            ? port.errorText()
                             : failed.isEmpty() ? QString()
                                                : failed.last().at(0).toString();
        QCOMPARE(said, reason);
        port.close();
        QCOMPARE(port.heldBytes(), 0);
        // The connection's descriptor is given back at every close, within
        // the grace a closing connection has: never more open than before
        // (the runtime may hold a descriptor of its own for a while).
        QTRY_VERIFY_WITH_TIMEOUT(openDescriptors() <= descriptors,
                                 link::NetworkPort::kCloseGraceMs + 500);
    }
    const qint64 bound =
        2 * link::NetworkPort::kBufferLimit + link::NetworkPort::kUnsentLimit + 1024;
    QVERIFY2(held <= bound,
             qPrintable(QStringLiteral("%1 bytes held, at most %2").arg(held).arg(bound)));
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
