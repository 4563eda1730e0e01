#pragma once

#include "link/serialport.h"
#include "link/telnet.h"

#include <QAbstractSocket>
#include <QPointer>
#include <QTimer>

#include <functional>

class QTcpSocket;

namespace zz::link {

// A serial device server on the network, behind the serial-port seam. A
// port number maps to "rfc2217://HOST:PORT" (Telnet with Com Port Control:
// the server's serial port is set to 9600 8N1 without flow control) or to
// "tcp://HOST:PORT" (the raw bytes of the line). startOpen() connects, and
// for RFC 2217 waits for the server's answer to the option, all within
// kConnectTimeoutMs, on the socket's signals; openFinished tells the end. A
// connection the server closes while open is reported like a device pulled
// out, and so is a server that stops taking what is sent to it.
class NetworkPort : public SerialPort {
    Q_OBJECT
public:
    explicit NetworkPort(QMap<int, QString> devices = {}, QObject* parent = nullptr);
    ~NetworkPort() override;

    // startOpen(), waited for in a local event loop (for callers that read
    // as steps); it emits no openFinished.
    bool open(int portNo) override;
    void startOpen(int portNo) override;
    bool isOpen() const override;
    void close() override;
    qint64 write(const QByteArray& data) override;
    qint64 bytesAvailable() const override;
    QByteArray readAll() override;
    QString errorText() const override { return errorText_; }
    QString deviceName(int portNo) const override;
    OpenError openError() const override { return openError_; }
    void setDeviceOverrides(const QMap<int, QString>& devices) override { devices_ = devices; }
    // The bytes the port holds now, received and waiting to go out: what a
    // flooding or silent server can make it keep.
    qint64 heldBytes() const;

    static constexpr int kConnectTimeoutMs = 3000;
    // Received bytes kept at most; a flooding peer waits in the socket.
    static constexpr qint64 kBufferLimit = 64 * 1024;
    // Bytes waiting to go to the server at most. The system's own buffers
    // are full by then: the server takes nothing, and counts as broken.
    static constexpr qint64 kUnsentLimit = 16 * 1024;
    // How long a closed connection may take to see its last bytes out
    // before it is cut.
    static constexpr int kCloseGraceMs = 1000;

private:
    enum class Step { Idle, Connecting, Negotiating };

    void begin(const QString& device);
    void refuseBusy();
    void onConnected();
    void onSocketError(QAbstractSocket::SocketError error);
    void onReadyRead();
    void onLost();
    void opened();
    void failOpen(const QString& reason, bool posted = false);
    // The end of an open: to open()'s wait, or as openFinished.
    void report(bool ok, bool posted = false);
    // Writes to the server; false when the server takes nothing any more
    // (the port has then failed).
    bool send(const QByteArray& bytes);
    void serverNotReading();
    void dropSocket();

    QMap<int, QString> devices_;
    QPointer<QTcpSocket> socket_;
    bool telnet_ = false;
    bool open_ = false;
    Step step_ = Step::Idle;
    QTimer deadline_;
    // Inside startOpen(): an end met there is reported from the event loop.
    bool starting_ = false;
    // open() waits for the end here.
    std::function<void(bool)> waiter_;
    TelnetClient client_;
    QByteArray received_;
    QString errorText_;
    OpenError openError_ = OpenError::None;
};

} // namespace zz::link
