#pragma once

#include "link/serialport.h"

#include <QMap>

class QSerialPort;

namespace zz::link {

// The device a port number (1 to 3) stands for: COM1..COM3 on Windows,
// /dev/ttyS0../dev/ttyS2 elsewhere, unless `overrides` names another device.
QString deviceForPort(int portNo, const QMap<int, QString>& overrides = {});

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

private:
    QSerialPort* port_;
    QMap<int, QString> overrides_;
    QString errorText_;
};

} // namespace zz::link
