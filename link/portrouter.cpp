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
    active_ = isNetworkDevice(deviceName(portNo)) ? static_cast<SerialPort*>(&network_)
                                                  : static_cast<SerialPort*>(&serial_);
    return active_->open(portNo);
}

} // namespace zz::link
