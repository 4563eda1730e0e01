#pragma once

#include "devices/serialdevices.h"

#include <QList>
#include <QString>

namespace zz::link {

// The serial devices present, for the message about a port whose device
// is missing (worded for the front end: kqctl's -d, the window's options).
QString presentDevicesText(const QList<devices::SerialDevice>& devices);

} // namespace zz::link
