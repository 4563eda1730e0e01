#include "link/qtserialport.h"

#include "common/systemerror.h"

#include <QFile>
#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace zz::link {

namespace {

OpenError openErrorOf(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::NoError:
        return OpenError::None;
    case QSerialPort::DeviceNotFoundError:
        return OpenError::NotFound;
    case QSerialPort::PermissionError:
        return OpenError::Permission;
    case QSerialPort::OpenError:
        return OpenError::Busy;
    default:
        return OpenError::Other;
    }
}

// Asks the driver to pass received bytes on at once rather than hold them
// back (USB serial adapters wait up to 16 ms by default). Drivers that do
// not know the flag, and pseudo-terminals, are left as they are.
void askForLowLatency([[maybe_unused]] qintptr handle) {
#ifdef Q_OS_LINUX
    serial_struct serial{};
    if (::ioctl(int(handle), TIOCGSERIAL, &serial) != 0 || (serial.flags & ASYNC_LOW_LATENCY))
        return;
    serial.flags |= ASYNC_LOW_LATENCY;
    ::ioctl(int(handle), TIOCSSERIAL, &serial);
#endif
}

// The port's failure in the user's words (common/systemerror.h).
QString wordsOf(const QSerialPort& port) {
    PortError kind = PortError::Unknown;
    switch (port.error()) {
    case QSerialPort::NoError:
        kind = PortError::None;
        break;
    case QSerialPort::DeviceNotFoundError:
        kind = PortError::DeviceNotFound;
        break;
    case QSerialPort::PermissionError:
        kind = PortError::Permission;
        break;
    case QSerialPort::OpenError:
        kind = PortError::Open;
        break;
    case QSerialPort::WriteError:
        kind = PortError::Write;
        break;
    case QSerialPort::ReadError:
        kind = PortError::Read;
        break;
    case QSerialPort::ResourceError:
        kind = PortError::Resource;
        break;
    case QSerialPort::UnsupportedOperationError:
        kind = PortError::Unsupported;
        break;
    case QSerialPort::TimeoutError:
        kind = PortError::Timeout;
        break;
    case QSerialPort::NotOpenError:
        kind = PortError::NotOpen;
        break;
    case QSerialPort::UnknownError:
        break;
    }
    return portErrorText(kind, port.errorString());
}

} // namespace

QtSerialPort::QtSerialPort(QMap<int, QString> deviceOverrides, QObject* parent)
    : SerialPort(parent)
    , port_(new QSerialPort(this))
    , overrides_(std::move(deviceOverrides)) {
    // A peer that floods the line cannot grow memory: beyond this the
    // bytes wait in the device.
    port_->setReadBufferSize(64 * 1024);
    connect(port_, &QSerialPort::readyRead, this, &SerialPort::readyRead);
    connect(port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::NoError || !port_->isOpen())
            return;
        errorText_ = wordsOf(*port_);
        emit errorOccurred(errorText_);
    });
}

QtSerialPort::~QtSerialPort() {
    close();
}

bool QtSerialPort::open(int portNo) {
    if (port_->isOpen())
        return true;
    errorText_.clear();
    openError_ = OpenError::None;
    port_->setPortName(devices::deviceForPort(portNo, overrides_));
    // Settings made before opening are applied by the open itself, in one go.
    port_->setBaudRate(QSerialPort::Baud9600);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!port_->open(QIODevice::ReadWrite)) {
        errorText_ = wordsOf(*port_);
        openError_ = openErrorOf(port_->error());
        port_->clearError();
#ifdef Q_OS_UNIX
        // QSerialPort says "permission" also for a device that another
        // program holds (locked or opened exclusively); one that this user
        // may read and write is busy.
        if (openError_ == OpenError::Permission &&
            ::access(QFile::encodeName(deviceName(portNo)).constData(), R_OK | W_OK) == 0)
            openError_ = OpenError::Busy;
#endif
        return false;
    }
    askForLowLatency(port_->handle());
    // Whatever waited in the device before the port was opened belongs to
    // no command of ours.
    port_->clear();
    return true;
}

bool QtSerialPort::isOpen() const {
    return port_->isOpen();
}

void QtSerialPort::close() {
    if (port_->isOpen())
        port_->close();
    port_->clearError();
}

qint64 QtSerialPort::write(const QByteArray& data) {
    // Hand the bytes to the device at once: a command sent without waiting
    // for a reply is followed straight away by close().
#ifdef Q_OS_UNIX
    // A command fits the driver's buffer: written straight to the device,
    // it costs no write notifier, which would wake the event loop twice for
    // each command (and, with many ports open, each wake-up polls them all).
    // Whatever the device does not take at once goes through QSerialPort.
    qint64 direct = 0;
    if (port_->isOpen() && port_->bytesToWrite() == 0) {
        const ssize_t n = ::write(port_->handle(), data.constData(), size_t(data.size()));
        if (n > 0)
            direct = n;
    }
    if (direct == data.size())
        return direct;
    const qint64 rest = port_->write(data.mid(direct));
    port_->flush();
    return rest < 0 ? (direct > 0 ? direct : rest) : direct + rest;
#else
    const qint64 written = port_->write(data);
    port_->flush();
    return written;
#endif
}

qint64 QtSerialPort::bytesAvailable() const {
    return port_->bytesAvailable();
}

QByteArray QtSerialPort::readAll() {
    return port_->readAll();
}

} // namespace zz::link
