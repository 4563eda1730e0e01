#pragma once

#include "link/serialport.h"

#include <QMap>
#include <QString>

#include <memory>

namespace zz::link {

// The port of a front end (the window, kqctl, the benchmarks), the one place
// a port is built: port numbers map to devices by `stored` (the user's
// choice) and `fixed` (fixed at start-up, standing over it); each open goes
// to a serial device of this machine or to a serial device server on the
// network, by the device its number maps to (PortRouter). With a
// `traceFile` every byte and event is written there (TracingPort).
std::unique_ptr<SerialPort> makePort(const QMap<int, QString>& stored,
                                     const QMap<int, QString>& fixed = {},
                                     const QString& traceFile = {});

} // namespace zz::link
