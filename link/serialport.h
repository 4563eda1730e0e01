#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace zz::link {

// Why a port could not be opened.
enum class OpenError { None, NotFound, Busy, Permission, Other };

// The device a port number (1 to 3) stands for by default: COM1..COM3 on
// Windows, /dev/ttyS0../dev/ttyS2 elsewhere.
QString deviceForPort(int portNo);

// The serial-port seam: the only way the program reaches the controller's
// line. The real one wraps QSerialPort; tests and the emulator use others.
class SerialPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens port number `portNo` (1 to 3) at 9600 baud, no parity, 8 data
    // bits, 1 stop bit, no handshaking. On failure returns false and
    // errorText() says why.
    virtual bool open(int portNo) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    virtual qint64 write(const QByteArray& data) = 0;
    virtual qint64 bytesAvailable() const = 0;
    virtual QByteArray readAll() = 0;
    virtual QString errorText() const = 0;

    // The device port number `portNo` is mapped to (for messages).
    virtual QString deviceName(int portNo) const { return deviceForPort(portNo); }
    // Why the last open() failed.
    virtual OpenError openError() const { return OpenError::Other; }

signals:
    void readyRead();
    // The device failed or went away while open.
    void errorOccurred(const QString& message);
};

} // namespace zz::link
