#pragma once

// The serial devices of this machine and how they are named to a person.

#include "devices/devices.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace zz::devices {

// A serial device of this machine, with what identifies it to a person.
struct SerialDevice {
    QString device;     // what is opened: the stable name where there is one
    QString systemPath; // /dev/ttyUSB0, COM4, ...
    QString description;
    QString manufacturer;
    QString serialNumber;
    int vendorId = -1; // USB vendor and product, -1 when not USB
    int productId = -1;

    bool operator==(const SerialDevice&) const = default;
};

// The serial devices present now, sorted by device. On Linux `device` is
// the stable /dev/serial/by-id/... name of a device that has one, so that an
// adapter moved to another USB socket keeps its port.
QList<SerialDevice> serialDevices();

// The /dev/serial/by-id/... link that points to `systemPath`, or empty.
QString stableDeviceName(const QString& systemPath, const QString& byIdDir = {});

// One line for a person: the device, then its system path when that
// differs, description, manufacturer, serial number and USB IDs.
QString describe(const SerialDevice& device);

// What --list-ports (and kqctl ports) prints: the devices, one a line, then the three port
// numbers with the device each maps to (and where the mapping comes from).
QStringList portListing(const QList<SerialDevice>& devices, const QMap<int, QString>& stored,
                        const QMap<int, QString>& fixed);

} // namespace zz::devices
