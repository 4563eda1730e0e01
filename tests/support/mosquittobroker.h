/*
 * Runs a real mosquitto broker for a test, with every file it needs in the folder `dir_`. The
 * calls go in order: setUp() picks the plain port and writes the password file, the ACL and
 * mosquitto.conf; setUpTls(), if wanted, makes the certificates and appends a second listener to
 * that conf; start() launches the broker and waits until each chosen port accepts connections.
 * publish() and connectArgs() then reach it as the agent, and kill(), also run by the destructor,
 * ends it. A port of 0 means its setup step has not run.
 */
#pragma once

// Debian's mosquitto on a free port of the loopback, its configuration in a
// folder of the test's: no anonymous clients; by default "agent" may read
// and write under kq/, "viewer" may only read there; a test may name its
// own users and ACL. mosquitto_pub publishes as the agent. With setUpTls()
// it also listens with TLS on a second port, its certificate for
// "localhost" and 127.0.0.1 signed by a certificate authority made for the
// test with the openssl command.

#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace zz::test {

class MosquittoBroker {
public:
    // Every listener binds this address and every client connects to it; the default users' names
    // and passwords go into the password file only through the one-argument constructor.
    static inline const QString kHost = QStringLiteral("127.0.0.1");
    static inline const QString kAgent = QStringLiteral("agent");
    static inline const QString kAgentPassword = QStringLiteral("agent-pw");
    static inline const QString kViewer = QStringLiteral("viewer");
    static inline const QString kViewerPassword = QStringLiteral("viewer-pw");

    struct User {
        QString name;
        QString password;
    };

    // The ACL text is written verbatim as mosquitto's acl_file.
    explicit MosquittoBroker(QString dir)
        : MosquittoBroker(std::move(dir), {{kAgent, kAgentPassword}, {kViewer, kViewerPassword}},
                          "user agent\ntopic readwrite kq/#\n\nuser viewer\ntopic read kq/#\n") {}
    // A test's own user list replaces both default users; users and ACL are used only by setUp().
    MosquittoBroker(QString dir, std::vector<User> users, QByteArray acl)
        : dir_(std::move(dir))
        , users_(std::move(users))
        , acl_(std::move(acl)) {}
    // The broker process is killed, but the files in `dir_` stay.
    ~MosquittoBroker() { kill(); }

    // Listening on port 0 lets the system pick a free port; the probe is closed so that mosquitto
    // can bind that port itself.
    bool setUp() {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return false;
        port_ = probe.serverPort();
        probe.close();
        const QString passwords = dir_ + QStringLiteral("/passwords");
        for (const User& u : users_) {
            QStringList args{QStringLiteral("-b")};
            // `-c` creates the password file, so it is given only while the file does not exist
            // yet; later users are added to it. `-b` takes the password from the command line.
            if (!QFile::exists(passwords))
                args << QStringLiteral("-c");
            args << passwords << u.name << u.password;
            if (QProcess::execute(QStringLiteral("mosquitto_passwd"), args) != 0)
                return false;
        }
        // The user line names the account running the test; persistence is off, so the broker
        // keeps no database file between runs.
        const passwd* me = ::getpwuid(::getuid());
        const QByteArray conf = "listener " + QByteArray::number(port_) +
                                " 127.0.0.1\nallow_anonymous false\npassword_file " +
                                passwords.toUtf8() + "\nacl_file " + dir_.toUtf8() +
                                "/acl\npersistence false\nuser " + QByteArray(me->pw_name) + "\n";
        // The ACL is written first; the conf is not written if that fails.
        return write(dir_ + QStringLiteral("/acl"), acl_) &&
               write(dir_ + QStringLiteral("/mosquitto.conf"), conf);
    }

    // After setUp(): a second listener, with TLS, on a free port of the
    // loopback. The certificate authority that signed the broker's
    // certificate is caFile(); otherCaFile() is one that did not.
    bool setUpTls() {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return false;
        tlsPort_ = probe.serverPort();
        probe.close();
        const QString ext = dir_ + QStringLiteral("/server.ext");
        if (!write(ext, "subjectAltName = DNS:localhost, IP:127.0.0.1\n"
                        "basicConstraints = CA:FALSE\n"
                        "extendedKeyUsage = serverAuth\n"))
            return false;
        const auto file = [&](const char* name) { return dir_ + u'/' + QLatin1String(name); };
        // A P-256 key, left unencrypted by -noenc so mosquitto reads it without a passphrase.
        const QStringList newKey{
            QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-noenc")};
        const QStringList days{QStringLiteral("-days"), QStringLiteral("2")};
        // The order matters: a self-signed test CA, a second unrelated CA for otherCaFile(), the
        // server key with a request for CN localhost, then the first CA signs that request with
        // the extension file. The last step needs the files made by the first and third.
        const QList<QStringList> steps{
            QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + newKey + days +
                QStringList{QStringLiteral("-subj"), QStringLiteral("/CN=Test plant CA"),
                            QStringLiteral("-keyout"), file("ca.key"), QStringLiteral("-out"),
                            file("ca.crt")},
            QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + newKey + days +
                QStringList{QStringLiteral("-subj"), QStringLiteral("/CN=Another CA"),
                            QStringLiteral("-keyout"), file("other-ca.key"), QStringLiteral("-out"),
                            file("other-ca.crt")},
            QStringList{QStringLiteral("req")} + newKey +
                QStringList{QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                            QStringLiteral("-keyout"), file("server.key"), QStringLiteral("-out"),
                            file("server.csr")},
            QStringList{QStringLiteral("x509"), QStringLiteral("-req")} + days +
                QStringList{QStringLiteral("-in"), file("server.csr"), QStringLiteral("-CA"),
                            file("ca.crt"), QStringLiteral("-CAkey"), file("ca.key"),
                            QStringLiteral("-CAcreateserial"), QStringLiteral("-extfile"), ext,
                            QStringLiteral("-out"), file("server.crt")},
        };
        // Each step may take up to 30 seconds; the first failure stops the rest, and its merged
        // output goes into the warning.
        for (const QStringList& args : steps) {
            QProcess openssl;
            openssl.setProcessChannelMode(QProcess::MergedChannels);
            openssl.start(QStringLiteral("openssl"), args);
            if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
                openssl.exitCode() != 0) {
                qWarning("openssl %s: %s", qPrintable(args.first()), openssl.readAll().constData());
                return false;
            }
        }
        // Appending keeps setUp()'s listener and adds this one, so setUp() must have written the
        // conf first; certfile and keyfile apply to the listener just named.
        QFile conf(dir_ + QStringLiteral("/mosquitto.conf"));
        return conf.open(QIODevice::Append) &&
               conf.write("listener " + QByteArray::number(tlsPort_) + " 127.0.0.1\ncertfile " +
                          file("server.crt").toUtf8() + "\nkeyfile " + file("server.key").toUtf8() +
                          "\n") > 0;
    }

    // Started, and taking connections.
    bool start() {
        // A fresh process on every call; assigning it destroys any earlier QProcess.
        proc_ = std::make_unique<QProcess>();
        proc_->setProcessChannelMode(QProcess::MergedChannels);
        proc_->start(QStringLiteral("mosquitto"),
                     {QStringLiteral("-c"), dir_ + QStringLiteral("/mosquitto.conf")});
        // Started only means the program ran; the broker is ready when its ports accept
        // connections.
        if (!proc_->waitForStarted())
            return false;
        // Polls for up to 5 seconds, giving each port 100 ms per try. A port still 0 is skipped,
        // so without setUpTls() only the plain listener is checked.
        return QTest::qWaitFor(
            [&] {
                for (const int port : {port_, tlsPort_}) {
                    if (port == 0)
                        continue;
                    QTcpSocket s;
                    s.connectToHost(kHost, quint16(port));
                    if (!s.waitForConnected(100))
                        return false;
                }
                return true;
            },
            5000);
    }

    // Gone at once, as a crash takes it.
    void kill() {
        // On Unix QProcess::kill() sends SIGKILL, so the broker gets no chance to close its
        // connections.
        if (proc_ && proc_->state() != QProcess::NotRunning) {
            proc_->kill();
            proc_->waitForFinished();
        }
    }

    // url() uses the address; tlsUrl() uses "localhost" so that the certificate's DNS name is what
    // the client checks.
    int port() const { return port_; }
    QString url() const { return QStringLiteral("mqtt://%1:%2").arg(kHost).arg(port_); }
    // The TLS listener, by the name its certificate is for.
    int tlsPort() const { return tlsPort_; }
    QString tlsUrl() const { return QStringLiteral("mqtts://localhost:%1").arg(tlsPort_); }
    QString caFile() const { return dir_ + QStringLiteral("/ca.crt"); }
    QString otherCaFile() const { return dir_ + QStringLiteral("/other-ca.crt"); }

    // `payload` on `topic` as the agent, QoS 1; true once the broker has it.
    bool publish(const QString& topic, const QByteArray& payload, bool retain) const {
        QStringList args = connectArgs() + QStringList{QStringLiteral("-q"), QStringLiteral("1"),
                                                       QStringLiteral("-t"), topic};
        if (retain)
            args << QStringLiteral("-r");
        // `-n` sends a zero-length message, since `-m` needs text; when retained, such a message
        // clears the topic's retained message.
        if (payload.isEmpty())
            args << QStringLiteral("-n");
        else
            args << QStringLiteral("-m") << QString::fromUtf8(payload);
        return QProcess::execute(QStringLiteral("mosquitto_pub"), args) == 0;
    }

    // How mosquitto_pub and mosquitto_sub reach the broker as the agent.
    QStringList connectArgs() const {
        // The plain listener only, with the agent's password on the command line.
        return {QStringLiteral("-h"), kHost,  QStringLiteral("-p"), QString::number(port_),
                QStringLiteral("-u"), kAgent, QStringLiteral("-P"), kAgentPassword};
    }

private:
    static bool write(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        // Truncate replaces a file from an earlier setup; true only when every byte was written.
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }

    QString dir_;
    std::vector<User> users_;
    QByteArray acl_;
    int port_ = 0;
    // Stays 0 until setUpTls(), which makes start() skip it.
    int tlsPort_ = 0;
    // Null until start().
    std::unique_ptr<QProcess> proc_;
};

} // namespace zz::test
