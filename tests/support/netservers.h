#pragma once

// Servers on this machine's loopback for the network ports: Debian's ser2net
// in front of a device, and a listening socket that never answers.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <vector>

namespace zz::test {

// A loopback port nobody listens on (at the moment of asking).
quint16 freeLoopbackPort();

// Whether ser2net is installed (scripts/setup-deps.sh installs it).
bool haveSer2net();

// ser2net in the foreground with a configuration written here: one
// connection on a free loopback port in front of `device`.
class Ser2net {
public:
    // `accepter`: "telnet(rfc2217),tcp", "telnet,tcp" or "tcp"; `serial`:
    // the line's settings, "9600n81".
    bool start(const QString& accepter, const QString& device, const QString& serial);
    void stop();
    ~Ser2net() { stop(); }

    quint16 port = 0;

private:
    QTemporaryDir dir_;
    QProcess process_;
};

// A loopback listening socket whose queue is full: a connection to it gets
// no answer at all (it neither succeeds nor is refused).
class UnansweredListener {
public:
    bool start();
    ~UnansweredListener();

    quint16 port = 0;

private:
    std::vector<int> fds_;
};

} // namespace zz::test
