/*
 * Default startOpen: opens at once, then reports through openFinished on the next event-loop turn.
 */
#include "link/serialport.h"

#include <QTimer>

namespace zz::link {

void SerialPort::startOpen(int portNo) {
    const bool ok = open(portNo);
    QTimer::singleShot(0, this, [this, ok] { emit openFinished(ok && isOpen()); });
}

} // namespace zz::link
