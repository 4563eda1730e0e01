/*
 * Forwards the SerialPort interface to one of two owned ports, a QtSerialPort or a NetworkPort.
 * The choice is made on each open, by whether the device a port number maps to is a network
 * device. Signals from both inner ports are relayed only while their sender is active_, so a port
 * left behind by rerouting cannot speak for the router. Before opening, the router checks whether
 * a line agent holds the device; if so, it refuses the open, and held_ keeps the agent's words for
 * errorText() and openError().
 */
#include "link/portrouter.h"

#include "devices/agentlock.h"
#include "devices/devices.h"

#include <QTimer>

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
        // note is relayed from both inner ports, active or not.
        connect(inner, &SerialPort::note, this, &SerialPort::note);
    }
    setDeviceOverrides(stored);
}

void PortRouter::setDeviceOverrides(const QMap<int, QString>& overrides) {
    devices_ = overrides;
    // QMap::insert with a whole map overwrites shared keys, so fixed entries win. For example,
    // stored {1:"a"} with fixed {1:"b"} gives 1 → "b".
    devices_.insert(fixed_);
    serial_.setDeviceOverrides(devices_);
    network_.setDeviceOverrides(devices_);
}

bool PortRouter::open(int portNo) {
    // An open port is neither rerouted nor rechecked for an agent, and held_ keeps its earlier
    // value.
    if (active_->isOpen())
        return true;
    route(portNo);
    held_ = heldByAgent(portNo);
    return !held_ && active_->open(portNo);
}

void PortRouter::startOpen(int portNo) {
    // On a port already open, the call goes straight to active_, which reports the end itself.
    if (!active_->isOpen()) {
        route(portNo);
        held_ = heldByAgent(portNo);
        if (held_) {
            // As every open reports: from the event loop, after startOpen.
            QTimer::singleShot(0, this, [this] { emit openFinished(false); });
            return;
        }
    }
    active_->startOpen(portNo);
}

std::optional<QString> PortRouter::heldByAgent(int portNo) const {
    // Yields the agent's words only when a hold is found; otherwise it gives nullopt and the open
    // may go ahead.
    const QString device = deviceName(portNo);
    const auto hold = devices::agentHolding(devices::deviceIdentity(device, {}));
    if (!hold)
        return std::nullopt;
    return devices::agentHoldsText(device, *hold);
}

void PortRouter::route(int portNo) {
    // Called only while active_ is closed, so switching never strands an open connection.
    active_ = devices::isNetworkDevice(deviceName(portNo)) ? static_cast<SerialPort*>(&network_)
                                                           : static_cast<SerialPort*>(&serial_);
}

} // namespace zz::link
