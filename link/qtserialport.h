/*
 * Declares the real serial port. QtSerialPort implements the SerialPort seam on a QSerialPort
 * child object and opens whichever device a port number maps to under the overrides. It keeps the
 * words and kind of the last failure for errorText() and openError().
 */
#pragma once

#include "link/serialport.h"

#include <QMap>

class QSerialPort;

namespace zz::link {

// The real serial port, on QSerialPort.
class QtSerialPort : public SerialPort {
    Q_OBJECT
public:
    explicit QtSerialPort(QMap<int, QString> deviceOverrides = {}, QObject* parent = nullptr);
    ~QtSerialPort() override;

    bool open(int portNo) override;
    bool isOpen() const override;
    void close() override;
    qint64 write(const QByteArray& data) override;
    qint64 bytesAvailable() const override;
    QByteArray readAll() override;
    QString errorText() const override { return errorText_; }
    QString deviceName(int portNo) const override {
        return devices::deviceForPort(portNo, overrides_);
    }
    std::optional<QList<devices::SerialDevice>> presentDevices() const override {
        return devices::serialDevices();
    }
    OpenError openError() const override { return openError_; }

    // Replaces the whole map. An open port keeps its device, because open() on an open port
    // returns at once.
    void setDeviceOverrides(const QMap<int, QString>& overrides) override {
        overrides_ = overrides;
    }

private:
    QSerialPort* port_;
    QMap<int, QString> overrides_;
    QString errorText_;
    OpenError openError_ = OpenError::None;
};

} // namespace zz::link
