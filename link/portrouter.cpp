#include "link/portrouter.h"

namespace zz::link {

PortRouter::PortRouter(const QMap<int, QString>& stored, QMap<int, QString> fixed, QObject* parent)
    : SerialPort(parent)
    , active_(&serial_)
    , fixed_(std::move(fixed)) {
    for (SerialPort* inner :
         {static_cast<SerialPort*>(&serial_), static_cast<SerialPort*>(&network_)}) {
        connect(inner, &SerialPort::readyRead, this, [this, inner] {
            if (inner == active_)
                emit readyRead();
        });
        connect(inner, &SerialPort::errorOccurred, this, [this, inner](const QString& message) {
            if (inner == active_)
                emit errorOccurred(message);
        });
        connect(inner, &SerialPort::openFinished, this, [this, inner](bool ok) {
            if (inner == active_)
                emit openFinished(ok);
        });
        connect(inner, &SerialPort::note, this, &SerialPort::note);
    }
    setDeviceOverrides(stored);
}

void PortRouter::setDeviceOverrides(const QMap<int, QString>& overrides) {
    devices_ = overrides;
    devices_.insert(fixed_);
    serial_.setDeviceOverrides(devices_);
    network_.setDeviceOverrides(devices_);
}

bool PortRouter::open(int portNo) {
    if (active_->isOpen())
        return true;
    route(portNo);
    return active_->open(portNo);
}

void PortRouter::startOpen(int portNo) {
    if (!active_->isOpen())
        route(portNo);
    active_->startOpen(portNo);
}

void PortRouter::route(int portNo) {
    active_ = devices::isNetworkDevice(deviceName(portNo)) ? static_cast<SerialPort*>(&network_)
                                                           : static_cast<SerialPort*>(&serial_);
}

} // namespace zz::link
