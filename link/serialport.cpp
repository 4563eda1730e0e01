#include "link/serialport.h"

namespace zz::link {

QString deviceForPort(int portNo) {
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(portNo);
#else
    return QStringLiteral("/dev/ttyS%1").arg(portNo - 1);
#endif
}

} // namespace zz::link
