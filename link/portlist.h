#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace zz::link {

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

// The serial devices present now (QSerialPortInfo), sorted by device. On
// Linux `device` is the stable /dev/serial/by-id/... name of a device that
// has one, so that an adapter moved to another USB socket keeps its port.
QList<SerialDevice> serialDevices();

// The /dev/serial/by-id/... link that points to `systemPath`, or empty.
QString stableDeviceName(const QString& systemPath, const QString& byIdDir = {});

// One line for a person: the device, then its system path when that
// differs, description, manufacturer, serial number and USB IDs.
QString describe(const SerialDevice& device);

// The serial devices present, for the message about a port whose device
// is missing.
QString presentDevicesText(const QList<SerialDevice>& devices);

// The device a port number opens and where that comes from: "--port-device"
// (`fixed`, the command line) wins over "settings" (`stored`), which wins
// over the platform's "default".
struct PortMapping {
    int portNo = 0;
    QString device;
    QString from;

    bool operator==(const PortMapping&) const = default;
};

// What `text` names, the same for every spelling of one device, so that
// two names can be told to be one device: a port number (1 to 3, "01" as
// well) stands for the device `stored` maps it to, or the default; a local
// device for its canonical path (a symbolic link such as a
// /dev/serial/by-id/... name for its target, "/dev/pts//25" for
// "/dev/pts/25", a bare name for the one under /dev, as the serial port
// opens it); a serial device server for its address with the scheme and
// host in lower case.
QString deviceIdentity(const QString& text, const QMap<int, QString>& stored);

// Port numbers 1 to 3 with their devices.
QList<PortMapping> portMappings(const QMap<int, QString>& stored, const QMap<int, QString>& fixed);

// What --list-ports (and kqctl ports) prints: the devices, one a line, then the three port
// numbers with the device each maps to (and where the mapping comes from).
QStringList portListing(const QList<SerialDevice>& devices, const QMap<int, QString>& stored,
                        const QMap<int, QString>& fixed);

} // namespace zz::link
