#include "link/serialport.h"

#include <QTimer>

namespace zz::link {

QString deviceForPort(int portNo) {
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(portNo);
#else
    return QStringLiteral("/dev/ttyS%1").arg(portNo - 1);
#endif
}

void SerialPort::startOpen(int portNo) {
    const bool ok = open(portNo);
    QTimer::singleShot(0, this, [this, ok] { emit openFinished(ok && isOpen()); });
}

bool isNetworkDevice(const QString& device) {
    return device.startsWith(u"rfc2217://", Qt::CaseInsensitive) ||
           device.startsWith(u"tcp://", Qt::CaseInsensitive);
}

} // namespace zz::link
