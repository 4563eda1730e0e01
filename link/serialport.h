#pragma once

#include "devices/serialdevices.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

namespace zz::link {

// Why a port could not be opened. HeldByAgent: a line agent holds the
// device (devices::agentHolding()); nothing was opened.
enum class OpenError { None, NotFound, Busy, Permission, Other, HeldByAgent };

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
    // Starts opening port `portNo` without blocking the thread: openFinished
    // follows from the event loop, never before startOpen returns. A port
    // that opens at once (a local serial device) opens here and reports on
    // the next turn of the event loop; a serial device server on the network
    // reports when it has connected or failed, within one deadline. A close()
    // meanwhile ends the open: openFinished(false) follows.
    virtual void startOpen(int portNo);
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    virtual qint64 write(const QByteArray& data) = 0;
    virtual qint64 bytesAvailable() const = 0;
    virtual QByteArray readAll() = 0;
    virtual QString errorText() const = 0;

    // The device port number `portNo` is mapped to (for messages).
    virtual QString deviceName(int portNo) const { return devices::deviceForPort(portNo); }
    // Why the last open() failed.
    virtual OpenError openError() const { return OpenError::Other; }

    // Maps port numbers to devices (the user's choice, kept in the settings);
    // takes effect the next time a port opens. A mapping fixed when the
    // program started (the command line) stands over it.
    virtual void setDeviceOverrides(const QMap<int, QString>& overrides) { Q_UNUSED(overrides); }
    // The mappings fixed when the program started, which the user's choice
    // does not change.
    virtual QMap<int, QString> fixedDevices() const { return {}; }
    // The serial devices of this machine, for the message about a missing
    // one; nothing from a port that has no such devices.
    virtual std::optional<QList<devices::SerialDevice>> presentDevices() const {
        return std::nullopt;
    }

signals:
    // The end of startOpen: `ok` with the port open; otherwise errorText()
    // and openError() say why.
    void openFinished(bool ok);
    void readyRead();
    // The device failed or went away while open.
    void errorOccurred(const QString& message);
    // Something worth a line in the communication trace (the negotiation
    // with a serial device server, for one).
    void note(const QString& text);
};

} // namespace zz::link
