#pragma once

#include "link/networkport.h"
#include "link/qtserialport.h"

namespace zz::link {

// The program's port: routes each open() by the device its port number
// maps to, a serial device (QtSerialPort) or a serial device server on the
// network (NetworkPort). Mappings fixed at start-up (the command line)
// stand over those the user sets later. A device a line agent holds is not
// opened: the open fails with HeldByAgent and the agent's words.
class PortRouter : public SerialPort {
    Q_OBJECT
public:
    explicit PortRouter(const QMap<int, QString>& stored = {}, QMap<int, QString> fixed = {},
                        QObject* parent = nullptr);

    bool open(int portNo) override;
    void startOpen(int portNo) override;
    bool isOpen() const override { return active_->isOpen(); }
    void close() override { active_->close(); }
    qint64 write(const QByteArray& data) override { return active_->write(data); }
    qint64 bytesAvailable() const override { return active_->bytesAvailable(); }
    QByteArray readAll() override { return active_->readAll(); }
    QString errorText() const override { return held_ ? *held_ : active_->errorText(); }
    QString deviceName(int portNo) const override {
        return devices::deviceForPort(portNo, devices_);
    }
    std::optional<QList<devices::SerialDevice>> presentDevices() const override {
        return serial_.presentDevices();
    }
    OpenError openError() const override {
        return held_ ? OpenError::HeldByAgent : active_->openError();
    }
    void setDeviceOverrides(const QMap<int, QString>& overrides) override;
    QMap<int, QString> fixedDevices() const override { return fixed_; }

private:
    // Picks the port class for the device port `portNo` maps to.
    void route(int portNo);
    // The agent's words when a line agent holds the device of `portNo`.
    std::optional<QString> heldByAgent(int portNo) const;

    QtSerialPort serial_;
    NetworkPort network_;
    SerialPort* active_;
    QMap<int, QString> fixed_;
    QMap<int, QString> devices_;
    // The last open was refused: a line agent holds the device.
    std::optional<QString> held_;
};

} // namespace zz::link
