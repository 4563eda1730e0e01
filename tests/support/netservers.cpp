/*
 * Starts loopback servers for the tests: ser2net as a child process, reading a YAML configuration
 * written into its own temporary folder, and a raw listening socket whose queue is filled so that
 * later connections get no answer. Ser2net::start takes a port from freeLoopbackPort, writes it
 * into the configuration, launches ser2net, then connects to that port until one attempt succeeds,
 * so true means ser2net is already listening. UnansweredListener records every descriptor it opens
 * in fds_ as soon as it exists, and its destructor closes them all, after a failed start as well.
 */
#include "support/netservers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zz::test {

// Listening on port 0 lets the system pick an unused port; the probe closes when it goes out of
// scope, so the port is free again but not reserved, and another process may take it before the
// caller binds it. If listening fails, serverPort() gives 0.
quint16 freeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool haveSer2net() {
    return !QStandardPaths::findExecutable(QStringLiteral("ser2net")).isEmpty();
}

bool Ser2net::start(const QString& accepter, const QString& device, const QString& serial) {
    // The port is chosen first because the accepter line embeds it; it stays set even when start
    // then fails.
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
    // Closed, and so flushed, before ser2net starts and reads the file.
    file.close();
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // The pid file and the configuration both live in dir_, so each instance's files go away with
    // its temporary folder.
    process_.start(QStringLiteral("ser2net"),
                   {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-u"),
                    QStringLiteral("-P"), dir_.filePath(QStringLiteral("pid")),
                    QStringLiteral("-c"), config});
    // Started only means the program launched, not that it listens yet; the loop below waits for
    // that.
    if (!process_.waitForStarted(5000))
        return false;
    // Listening once a connection is taken.
    QElapsedTimer clock;
    clock.start();
    // Up to 5 s of attempts: a refused connection returns quickly and is followed by 50 ms of
    // event processing, so many tries fit; one that hangs costs at most 200 ms.
    while (clock.elapsed() < 5000) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200)) {
            // The probe is dropped at once so that it does not keep ser2net's connection busy for
            // the test.
            probe.abort();
            return true;
        }
        QTest::qWait(50);
    }
    return false;
}

// The destructor calls this too, so it also runs after a start that failed or was never made;
// waiting is capped at 3 s.
void Ser2net::stop() {
    process_.kill();
    process_.waitForFinished(3000);
}

bool UnansweredListener::start() {
    // Backlog 0 holds one connection; the ones after it are left without
    // an answer while the first two wait unaccepted.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0)
        return false;
    // Recorded before anything else can fail, so the destructor closes it even when bind or listen
    // returns an error.
    fds_.push_back(listener);
    // Zeroed address, so the port is 0 and the kernel picks one at bind.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 0) != 0)
        return false;
    // getsockname reads back the chosen port into addr, which then also serves as the fillers'
    // connect target.
    socklen_t size = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &size);
    port = ntohs(addr.sin_port);
    for (int i = 0; i < 2; ++i) {
        // Non-blocking, so connect returns at once instead of waiting for a handshake the full
        // queue may never complete.
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        fds_.push_back(filler);
        ::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    // Gives the two filler handshakes time to land in the queue before a test connects.
    QTest::qWait(100);
    return true;
}

// Closes the listener and both fillers, whichever of them were created.
UnansweredListener::~UnansweredListener() {
    for (int fd : fds_)
        ::close(fd);
}

} // namespace zz::test
