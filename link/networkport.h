#pragma once

#include "link/serialport.h"
#include "link/telnet.h"

#include <QPointer>

class QTcpSocket;

namespace zz::link {

// A serial device server on the network, behind the serial-port seam. A
// port number maps to "rfc2217://HOST:PORT" (Telnet with Com Port Control:
// the server's serial port is set to 9600 8N1 without flow control) or to
// "tcp://HOST:PORT" (the raw bytes of the line). Opening connects, and for
// RFC 2217 waits for the server's answer to the option, within
// kConnectTimeoutMs; the wait runs in a local event loop. A connection the
// server closes while open is reported like a device pulled out.
class NetworkPort : public SerialPort {
    Q_OBJECT
public:
    explicit NetworkPort(QMap<int, QString> devices = {}, QObject* parent = nullptr);
    ~NetworkPort() override;

    bool open(int portNo) override;
    bool isOpen() const override;
    void close() override;
    qint64 write(const QByteArray& data) override;
    qint64 bytesAvailable() const override;
    QByteArray readAll() override;
    QString errorText() const override { return errorText_; }
    QString deviceName(int portNo) const override;
    OpenError openError() const override { return openError_; }
    void setDeviceOverrides(const QMap<int, QString>& devices) override { devices_ = devices; }

    // Opens `device` ("rfc2217://..." or "tcp://...") directly.
    bool openDevice(const QString& device);

    static constexpr int kConnectTimeoutMs = 3000;
    // Received bytes kept at most; a flooding peer waits in the socket.
    static constexpr qint64 kBufferLimit = 64 * 1024;

signals:
    // close() while open() waits.
    void abandonOpening();

private:
    void fail(OpenError error, const QString& reason);
    void onReadyRead();
    void onLost();

    QMap<int, QString> devices_;
    QPointer<QTcpSocket> socket_;
    bool telnet_ = false;
    bool open_ = false;
    // An open() waits for the server; a close() meanwhile ends that wait.
    bool opening_ = false;
    TelnetClient client_;
    QByteArray received_;
    QString errorText_;
    OpenError openError_ = OpenError::None;
};

} // namespace zz::link
