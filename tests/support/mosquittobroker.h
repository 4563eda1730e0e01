#pragma once

// Debian's mosquitto on a free port of the loopback, its configuration in a
// folder of the test's: no anonymous clients; "agent" may read and write
// under kq/, "viewer" may only read there. mosquitto_pub publishes as the
// agent.

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

#include <pwd.h>
#include <unistd.h>

namespace zz::test {

class MosquittoBroker {
public:
    static inline const QString kHost = QStringLiteral("127.0.0.1");
    static inline const QString kAgent = QStringLiteral("agent");
    static inline const QString kAgentPassword = QStringLiteral("agent-pw");
    static inline const QString kViewer = QStringLiteral("viewer");
    static inline const QString kViewerPassword = QStringLiteral("viewer-pw");

    explicit MosquittoBroker(QString dir)
        : dir_(std::move(dir)) {}
    ~MosquittoBroker() { kill(); }

    bool setUp() {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return false;
        port_ = probe.serverPort();
        probe.close();
        const QString passwords = dir_ + QStringLiteral("/passwords");
        const std::pair<QString, QString> users[] = {{kAgent, kAgentPassword},
                                                     {kViewer, kViewerPassword}};
        for (const auto& [user, password] : users) {
            QStringList args{QStringLiteral("-b")};
            if (!QFile::exists(passwords))
                args << QStringLiteral("-c");
            args << passwords << user << password;
            if (QProcess::execute(QStringLiteral("mosquitto_passwd"), args) != 0)
                return false;
        }
        const passwd* me = ::getpwuid(::getuid());
        const QByteArray conf = "listener " + QByteArray::number(port_) +
                                " 127.0.0.1\nallow_anonymous false\npassword_file " +
                                passwords.toUtf8() + "\nacl_file " + dir_.toUtf8() +
                                "/acl\npersistence false\nuser " + QByteArray(me->pw_name) + "\n";
        return write(dir_ + QStringLiteral("/acl"),
                     "user agent\ntopic readwrite kq/#\n\nuser viewer\ntopic read kq/#\n") &&
               write(dir_ + QStringLiteral("/mosquitto.conf"), conf);
    }

    // Started, and taking connections.
    bool start() {
        proc_ = std::make_unique<QProcess>();
        proc_->setProcessChannelMode(QProcess::MergedChannels);
        proc_->start(QStringLiteral("mosquitto"),
                     {QStringLiteral("-c"), dir_ + QStringLiteral("/mosquitto.conf")});
        if (!proc_->waitForStarted())
            return false;
        return QTest::qWaitFor(
            [&] {
                QTcpSocket s;
                s.connectToHost(kHost, quint16(port_));
                return s.waitForConnected(100);
            },
            5000);
    }

    // Gone at once, as a crash takes it.
    void kill() {
        if (proc_ && proc_->state() != QProcess::NotRunning) {
            proc_->kill();
            proc_->waitForFinished();
        }
    }

    int port() const { return port_; }
    QString url() const { return QStringLiteral("mqtt://%1:%2").arg(kHost).arg(port_); }

    // `payload` on `topic` as the agent, QoS 1; true once the broker has it.
    bool publish(const QString& topic, const QByteArray& payload, bool retain) const {
        QStringList args = connectArgs() + QStringList{QStringLiteral("-q"), QStringLiteral("1"),
                                                       QStringLiteral("-t"), topic};
        if (retain)
            args << QStringLiteral("-r");
        if (payload.isEmpty())
            args << QStringLiteral("-n");
        else
            args << QStringLiteral("-m") << QString::fromUtf8(payload);
        return QProcess::execute(QStringLiteral("mosquitto_pub"), args) == 0;
    }

    // How mosquitto_pub and mosquitto_sub reach the broker as the agent.
    QStringList connectArgs() const {
        return {QStringLiteral("-h"), kHost,  QStringLiteral("-p"), QString::number(port_),
                QStringLiteral("-u"), kAgent, QStringLiteral("-P"), kAgentPassword};
    }

private:
    static bool write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

    QString dir_;
    int port_ = 0;
    std::unique_ptr<QProcess> proc_;
};

} // namespace zz::test
