#include "link/serialport.h"

namespace zz::link {

QString deviceForPort(int portNo) {
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(portNo);
#else
    return QStringLiteral("/dev/ttyS%1").arg(portNo - 1);
#endif
}

bool isNetworkDevice(const QString& device) {
    return device.startsWith(u"rfc2217://", Qt::CaseInsensitive) ||
           device.startsWith(u"tcp://", Qt::CaseInsensitive);
}

} // namespace zz::link
