#include "link/qtserialport.h"

#include <QSerialPort>

namespace zz::link {

QString deviceForPort(int portNo, const QMap<int, QString>& overrides) {
    if (overrides.contains(portNo))
        return overrides.value(portNo);
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(portNo);
#else
    return QStringLiteral("/dev/ttyS%1").arg(portNo - 1);
#endif
}

QtSerialPort::QtSerialPort(QMap<int, QString> deviceOverrides, QObject* parent)
    : SerialPort(parent)
    , port_(new QSerialPort(this))
    , overrides_(std::move(deviceOverrides)) {
    connect(port_, &QSerialPort::readyRead, this, &SerialPort::readyRead);
    connect(port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::NoError || !port_->isOpen())
            return;
        errorText_ = port_->errorString();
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
    port_->setPortName(deviceForPort(portNo, overrides_));
    if (!port_->open(QIODevice::ReadWrite)) {
        errorText_ = port_->errorString();
        return false;
    }
    const bool configured =
        port_->setBaudRate(QSerialPort::Baud9600) && port_->setDataBits(QSerialPort::Data8) &&
        port_->setParity(QSerialPort::NoParity) && port_->setStopBits(QSerialPort::OneStop) &&
        port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        errorText_ = port_->errorString();
        port_->close();
        return false;
    }
    return true;
}

bool QtSerialPort::isOpen() const {
    return port_->isOpen();
}

void QtSerialPort::close() {
    if (port_->isOpen())
        port_->close();
}

qint64 QtSerialPort::write(const QByteArray& data) {
    return port_->write(data);
}

qint64 QtSerialPort::bytesAvailable() const {
    return port_->bytesAvailable();
}

QByteArray QtSerialPort::readAll() {
    return port_->readAll();
}

} // namespace zz::link
