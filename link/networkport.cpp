#include "link/networkport.h"

#include "link/qtserialport.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace zz::link {

namespace {

// Acknowledges what arrived at once. A server that holds back small
// segments until the last is acknowledged (Nagle) would otherwise pass a
// reply's second piece on only when the delayed acknowledgement goes out,
// up to 40 ms later. Linux drops the quick mode on its own, so it is asked
// for after every read.
void acknowledgeAtOnce([[maybe_unused]] QTcpSocket& socket) {
#ifdef Q_OS_LINUX
    const int on = 1;
    ::setsockopt(int(socket.socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#endif
}

} // namespace

NetworkPort::NetworkPort(QMap<int, QString> devices, QObject* parent)
    : SerialPort(parent)
    , devices_(std::move(devices)) {}

NetworkPort::~NetworkPort() {
    close();
}

QString NetworkPort::deviceName(int portNo) const {
    return deviceForPort(portNo, devices_);
}

bool NetworkPort::open(int portNo) {
    return openDevice(deviceName(portNo));
}

void NetworkPort::fail(OpenError error, const QString& reason) {
    openError_ = error;
    errorText_ = reason;
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
    }
}

bool NetworkPort::openDevice(const QString& device) {
    if (isOpen())
        return true;
    if (opening_) {
        // Asked again from a handler that ran while the first one waits.
        openError_ = OpenError::Busy;
        errorText_ = QStringLiteral("接続の途中です。");
        return false;
    }
    close();
    errorText_.clear();
    openError_ = OpenError::None;
    received_.clear();

    const QUrl url(device.trimmed());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"rfc2217" && scheme != u"tcp") || url.host().isEmpty() ||
        url.port() < 1) {
        fail(OpenError::Other,
             QStringLiteral("アドレスの形式が正しくありません（例：rfc2217://192.168.0.10:4001、"
                            "tcp://192.168.0.10:4001）。"));
        return false;
    }
    telnet_ = scheme == u"rfc2217";
    client_ = TelnetClient();

    socket_ = new QTcpSocket(this);
    socket_->setReadBufferSize(kBufferLimit);
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    enum class Waiting { Connect, Negotiation, Done, Failed, TimedOut } step = Waiting::Connect;
    QString reason;
    bool connected = false;
    const auto end = [&](Waiting how) {
        step = how;
        loop.quit();
    };
    connect(&deadline, &QTimer::timeout, &loop, [&] { end(Waiting::TimedOut); });
    connect(socket_, &QTcpSocket::connected, &loop, [&] {
        // Commands go out at once, not gathered with the next write.
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        acknowledgeAtOnce(*socket_);
        if (!telnet_) {
            end(Waiting::Done);
            return;
        }
        step = Waiting::Negotiation;
        connected = true;
        socket_->write(client_.start());
        socket_->flush();
    });
    connect(socket_, &QTcpSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
        switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            reason = QStringLiteral("接続を拒否されました。");
            break;
        case QAbstractSocket::HostNotFoundError:
            reason = QStringLiteral("ホストが見つかりません。");
            break;
        case QAbstractSocket::RemoteHostClosedError:
            reason = QStringLiteral("サーバーが接続を閉じました。");
            break;
        default:
            reason = socket_->errorString();
            break;
        }
        end(Waiting::Failed);
    });
    connect(socket_, &QTcpSocket::readyRead, this, &NetworkPort::onReadyRead);
    connect(socket_, &QTcpSocket::readyRead, &loop, [&] {
        if (step == Waiting::Negotiation && client_.comPort() != TelnetClient::ComPort::Offered)
            end(Waiting::Done);
    });

    deadline.start(kConnectTimeoutMs);
    socket_->connectToHost(url.host(), quint16(url.port()));
    if (step != Waiting::Failed && step != Waiting::Done) {
        opening_ = true;
        const QMetaObject::Connection abandon =
            connect(this, &NetworkPort::abandonOpening, &loop, [&] {
                reason = QStringLiteral("接続の途中で閉じられました。");
                end(Waiting::Failed);
            });
        loop.exec();
        disconnect(abandon);
        opening_ = false;
    }
    deadline.stop();

    switch (step) {
    case Waiting::Done:
        break;
    case Waiting::Failed:
        fail(OpenError::Other, reason);
        return false;
    case Waiting::TimedOut:
    case Waiting::Connect:
    case Waiting::Negotiation:
        fail(OpenError::Other,
             connected ? QStringLiteral("%1 秒以内に Telnet（RFC 2217）の応答がありません。")
                             .arg(kConnectTimeoutMs / 1000)
                       : QStringLiteral("%1 秒以内に接続できませんでした。")
                             .arg(kConnectTimeoutMs / 1000));
        return false;
    }
    socket_->disconnect(&loop);
    connect(socket_, &QTcpSocket::disconnected, this, &NetworkPort::onLost);
    connect(socket_, &QTcpSocket::errorOccurred, this, &NetworkPort::onLost);
    open_ = true;
    // Whatever the server passed on before now belongs to no command.
    received_.clear();
    if (!telnet_)
        socket_->readAll();
    return true;
}

void NetworkPort::onReadyRead() {
    if (!socket_)
        return;
    acknowledgeAtOnce(*socket_);
    if (!telnet_) {
        if (open_)
            emit readyRead();
        return;
    }
    const qint64 room = kBufferLimit - received_.size();
    if (room <= 0)
        return;
    const TelnetClient::Output out = client_.receive(socket_->read(room));
    if (!out.toServer.isEmpty()) {
        socket_->write(out.toServer);
        socket_->flush();
    }
    for (const QString& text : out.notes)
        emit note(text);
    if (!out.data.isEmpty()) {
        received_ += out.data;
        if (open_)
            emit readyRead();
    }
}

void NetworkPort::onLost() {
    if (!open_ || !socket_)
        return;
    // Reported once; the port stays "open" until closed, as a serial device
    // that went away does.
    if (!errorText_.isEmpty())
        return;
    errorText_ = socket_->error() == QAbstractSocket::RemoteHostClosedError ||
                         socket_->state() != QAbstractSocket::ConnectedState
                     ? QStringLiteral("サーバーが接続を閉じました。")
                     : socket_->errorString();
    emit errorOccurred(errorText_);
}

bool NetworkPort::isOpen() const {
    return open_ && socket_;
}

void NetworkPort::close() {
    if (opening_) {
        emit abandonOpening();
        return;
    }
    open_ = false;
    received_.clear();
    if (!socket_)
        return;
    QTcpSocket* socket = socket_;
    socket_ = nullptr;
    socket->disconnect(this);
    // The bytes already written still go out; the connection closes on its
    // own, after them.
    socket->flush();
    socket->disconnectFromHost();
    // A close may come from a slot of the socket's own readyRead (a session
    // whose procedure ends on the reply): the socket goes once that returned.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
    else
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    errorText_.clear();
}

qint64 NetworkPort::write(const QByteArray& data) {
    if (!isOpen() || !errorText_.isEmpty())
        return -1;
    const qint64 written = socket_->write(telnet_ ? TelnetClient::escape(data) : data);
    socket_->flush();
    return written < 0 ? written : data.size();
}

qint64 NetworkPort::bytesAvailable() const {
    if (!socket_)
        return 0;
    return telnet_ ? received_.size() : socket_->bytesAvailable();
}

QByteArray NetworkPort::readAll() {
    if (!socket_)
        return {};
    if (!telnet_)
        return socket_->readAll();
    QByteArray data = std::exchange(received_, {});
    // Bytes held back while the buffer was full.
    if (socket_->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &NetworkPort::onReadyRead);
    return data;
}

} // namespace zz::link
