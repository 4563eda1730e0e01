#include "link/networkport.h"

#include "link/qtserialport.h"

#include "common/systemerror.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QScopedValueRollback>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace zz::link {

namespace {

// A socket's failure in the user's words (common/systemerror.h).
QString wordsOf(const QTcpSocket& socket) {
    switch (socket.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return errnoText(ECONNREFUSED);
    case QAbstractSocket::SocketTimeoutError:
        return errnoText(ETIMEDOUT);
    case QAbstractSocket::NetworkError:
        return errnoText(ENETUNREACH);
    case QAbstractSocket::SocketAccessError:
        return errnoText(EACCES);
    case QAbstractSocket::SocketResourceError:
        return errnoText(ENOMEM);
    default:
        break;
    }
    if (const int error = errnoOfText(socket.errorString()); error != 0)
        return errnoText(error);
    return QCoreApplication::translate("NetworkPort", "ネットワークの通信でエラーが発生しました。");
}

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
    , devices_(std::move(devices)) {
    deadline_.setSingleShot(true);
    deadline_.setTimerType(Qt::PreciseTimer);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        const int seconds = kConnectTimeoutMs / 1000;
        failOpen(step_ == Step::Negotiating
                     ? QCoreApplication::translate(
                           "NetworkPort", "%n 秒以内に Telnet（RFC 2217）の応答がありません。",
                           nullptr, seconds)
                     : QCoreApplication::translate(
                           "NetworkPort", "%n 秒以内に接続できませんでした。", nullptr, seconds));
    });
}

NetworkPort::~NetworkPort() {
    // An open under way ends unreported: nobody is left to tell.
    deadline_.stop();
    if (step_ != Step::Idle) {
        step_ = Step::Idle;
        dropSocket();
    }
    close();
}

QString NetworkPort::deviceName(int portNo) const {
    return devices::deviceForPort(portNo, devices_);
}

bool NetworkPort::open(int portNo) {
    if (isOpen())
        return true;
    if (step_ != Step::Idle) {
        // Asked again from a handler that ran while the first open waits.
        refuseBusy();
        return false;
    }
    std::optional<bool> result;
    QEventLoop loop;
    waiter_ = [&](bool ok) {
        result = ok;
        loop.quit();
    };
    begin(deviceName(portNo));
    if (!result)
        loop.exec();
    return *result;
}

void NetworkPort::startOpen(int portNo) {
    const QScopedValueRollback starting(starting_, true);
    if (isOpen())
        return report(true);
    if (step_ != Step::Idle) {
        // The open under way (perhaps an open() waiting for it) goes on.
        refuseBusy();
        QTimer::singleShot(0, this, [this] { emit openFinished(false); });
        return;
    }
    begin(deviceName(portNo));
}

void NetworkPort::refuseBusy() {
    openError_ = OpenError::Busy;
    errorText_ = QCoreApplication::translate("NetworkPort", "接続の途中です。");
}

void NetworkPort::report(bool ok, bool posted) {
    if (waiter_)
        return std::exchange(waiter_, nullptr)(ok);
    if (posted || starting_) {
        QTimer::singleShot(0, this, [this, ok] { emit openFinished(ok && isOpen()); });
        return;
    }
    emit openFinished(ok);
}

void NetworkPort::begin(const QString& device) {
    close();
    errorText_.clear();
    openError_ = OpenError::None;
    received_.clear();

    const devices::Parsed parsed = devices::parseDevice(device);
    if (!parsed.device || parsed.device->kind != devices::Device::Kind::Server) {
        failOpen(devices::malformedAddressText());
        return;
    }
    const devices::Device& server = *parsed.device;
    telnet_ = server.scheme == u"rfc2217";
    client_ = TelnetClient();

    socket_ = new QTcpSocket(this);
    socket_->setReadBufferSize(kBufferLimit);
    connect(socket_, &QTcpSocket::connected, this, &NetworkPort::onConnected);
    connect(socket_, &QTcpSocket::errorOccurred, this, &NetworkPort::onSocketError);
    connect(socket_, &QTcpSocket::readyRead, this, &NetworkPort::onReadyRead);
    connect(socket_, &QTcpSocket::disconnected, this, &NetworkPort::onLost);
    step_ = Step::Connecting;
    deadline_.start(kConnectTimeoutMs);
    socket_->connectToHost(server.host, quint16(server.tcpPort));
}

void NetworkPort::onConnected() {
    if (step_ != Step::Connecting || !socket_)
        return;
    // Commands go out at once, not gathered with the next write.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    acknowledgeAtOnce(*socket_);
    if (!telnet_)
        return opened();
    step_ = Step::Negotiating;
    send(client_.start());
}

void NetworkPort::onSocketError(QAbstractSocket::SocketError error) {
    if (step_ == Step::Idle)
        return onLost();
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return failOpen(QCoreApplication::translate("NetworkPort", "接続を拒否されました。"));
    case QAbstractSocket::HostNotFoundError:
        return failOpen(QCoreApplication::translate("NetworkPort", "ホストが見つかりません。"));
    case QAbstractSocket::RemoteHostClosedError:
        return failOpen(QCoreApplication::translate("NetworkPort", "サーバーが接続を閉じました。"));
    default:
        return failOpen(socket_ ? wordsOf(*socket_) : QString());
    }
}

void NetworkPort::opened() {
    step_ = Step::Idle;
    deadline_.stop();
    open_ = true;
    errorText_.clear();
    openError_ = OpenError::None;
    // Whatever the server passed on before now belongs to no command.
    received_.clear();
    if (!telnet_)
        socket_->readAll();
    report(true);
}

void NetworkPort::failOpen(const QString& reason, bool posted) {
    step_ = Step::Idle;
    deadline_.stop();
    open_ = false;
    received_.clear();
    dropSocket();
    openError_ = OpenError::Other;
    errorText_ = reason;
    report(false, posted);
}

void NetworkPort::dropSocket() {
    if (!socket_)
        return;
    QTcpSocket* socket = socket_;
    socket_ = nullptr;
    socket->disconnect(this);
    socket->abort();
    // It may be inside one of its own signals.
    socket->deleteLater();
}

bool NetworkPort::send(const QByteArray& bytes) {
    if (!socket_)
        return false;
    const qint64 written = socket_->write(bytes);
    socket_->flush();
    if (socket_->bytesToWrite() > kUnsentLimit) {
        serverNotReading();
        return false;
    }
    return written == bytes.size();
}

void NetworkPort::serverNotReading() {
    const QString reason =
        QCoreApplication::translate("NetworkPort", "サーバーが送信データを受け取りません。");
    if (step_ != Step::Idle)
        return failOpen(reason);
    if (!open_ || !errorText_.isEmpty())
        return;
    // The connection goes at once; the port stays "open" until closed, as
    // a serial device that went away does. Told from the event loop: this
    // may be inside write().
    errorText_ = reason;
    socket_->disconnect(this);
    socket_->abort();
    QTimer::singleShot(0, this, [this] {
        if (open_ && !errorText_.isEmpty())
            emit errorOccurred(errorText_);
    });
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
    if (!out.toServer.isEmpty() && !send(out.toServer))
        return;
    for (const QString& text : out.notes)
        emit note(text);
    if (step_ == Step::Negotiating && client_.comPort() != TelnetClient::ComPort::Offered)
        return opened();
    if (!out.data.isEmpty()) {
        received_ += out.data;
        if (open_)
            emit readyRead();
    }
}

void NetworkPort::onLost() {
    if (step_ != Step::Idle) {
        if (socket_ && socket_->state() == QAbstractSocket::UnconnectedState)
            failOpen(QCoreApplication::translate("NetworkPort", "サーバーが接続を閉じました。"));
        return;
    }
    if (!open_ || !socket_)
        return;
    // Reported once; the port stays "open" until closed, as a serial device
    // that went away does.
    if (!errorText_.isEmpty())
        return;
    errorText_ = socket_->error() == QAbstractSocket::RemoteHostClosedError ||
                         socket_->state() != QAbstractSocket::ConnectedState
                     ? QCoreApplication::translate("NetworkPort", "サーバーが接続を閉じました。")
                     : wordsOf(*socket_);
    emit errorOccurred(errorText_);
}

bool NetworkPort::isOpen() const {
    return open_ && socket_;
}

void NetworkPort::close() {
    if (step_ != Step::Idle) {
        // The open under way ends here; its end is told from the event loop.
        failOpen(QCoreApplication::translate("NetworkPort", "接続の途中で閉じられました。"), true);
        return;
    }
    open_ = false;
    received_.clear();
    if (!socket_)
        return;
    QTcpSocket* socket = socket_;
    socket_ = nullptr;
    socket->disconnect(this);
    // The bytes already written still go out and the connection closes on
    // its own after them, unless the server takes nothing: then whatever
    // it left unread would hold the socket for ever.
    socket->flush();
    if (socket->bytesToWrite() > 0)
        socket->abort();
    else
        socket->disconnectFromHost();
    // A close may come from a slot of the socket's own readyRead (a session
    // whose procedure ends on the reply): the socket goes once that returned.
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
    } else {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kCloseGraceMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
    }
    errorText_.clear();
}

qint64 NetworkPort::write(const QByteArray& data) {
    if (!isOpen() || !errorText_.isEmpty())
        return -1;
    if (!send(telnet_ ? TelnetClient::escape(data) : data))
        return -1;
    return data.size();
}

qint64 NetworkPort::bytesAvailable() const {
    if (!socket_)
        return 0;
    return telnet_ ? received_.size() : socket_->bytesAvailable();
}

qint64 NetworkPort::heldBytes() const {
    qint64 held = received_.size();
    if (socket_)
        held += socket_->bytesAvailable() + socket_->bytesToWrite();
    return held;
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
