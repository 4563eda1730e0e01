#pragma once

#include "link/serialport.h"

#include <QMap>

class QSerialPort;

namespace zz::link {

// The device a port number (1 to 3) stands for: deviceForPort() unless
// `overrides` names another device for it.
QString deviceForPort(int portNo, const QMap<int, QString>& overrides);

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
    QString deviceName(int portNo) const override { return deviceForPort(portNo, overrides_); }
    std::optional<QList<SerialDevice>> presentDevices() const override { return serialDevices(); }
    OpenError openError() const override { return openError_; }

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
