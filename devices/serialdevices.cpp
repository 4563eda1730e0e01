/*
 * Enumerates the machine's serial ports with QSerialPortInfo and formats them for people.
 * serialDevices names each port by the by-id link that stableDeviceName finds, else by its system
 * path, and sorts them. describe and portListing turn devices and the port mappings into lines.
 */
#include "devices/serialdevices.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

namespace zz::devices {

QString stableDeviceName(const QString& systemPath, const QString& byIdDir) {
#ifdef Q_OS_LINUX
    const QDir dir(byIdDir.isEmpty() ? QStringLiteral("/dev/serial/by-id") : byIdDir);
    const QString target = QFileInfo(systemPath).canonicalFilePath();
    // A path that does not resolve matches no link.
    if (target.isEmpty())
        return {};
    // System is asked for because the links lead to device nodes; the listing is by name, so when
    // several links reach one device, the first name wins.
    const QFileInfoList links = dir.entryInfoList(QDir::System | QDir::Files, QDir::Name);
    for (const QFileInfo& link : links)
        if (link.isSymLink() && link.canonicalFilePath() == target)
            return link.absoluteFilePath();
#else
    // Outside Linux the result is always empty, so serialDevices keeps the system path.
    Q_UNUSED(systemPath);
    Q_UNUSED(byIdDir);
#endif
    return {};
}

QList<SerialDevice> serialDevices() {
    QList<SerialDevice> devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialDevice d;
        d.systemPath = info.systemLocation();
        d.device = stableDeviceName(d.systemPath);
        if (d.device.isEmpty())
            d.device = d.systemPath;
        d.description = info.description();
        d.manufacturer = info.manufacturer();
        d.serialNumber = info.serialNumber();
        if (info.hasVendorIdentifier())
            d.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            d.productId = info.productIdentifier();
        devices << d;
    }
    // Sorting by the name that is opened means the list does not follow the order the system
    // reports.
    std::sort(devices.begin(), devices.end(),
              [](const SerialDevice& a, const SerialDevice& b) { return a.device < b.device; });
    return devices;
}

QString describe(const SerialDevice& device) {
    QStringList parts{device.device};
    if (device.systemPath != device.device)
        parts << QStringLiteral("(%1)").arg(device.systemPath);
    QStringList about;
    // A description equal to the manufacturer is shown once.
    for (const QString& text : {device.description, device.manufacturer})
        if (!text.isEmpty() && !about.contains(text))
            about << text;
    if (!device.serialNumber.isEmpty())
        about << QStringLiteral("S/N %1").arg(device.serialNumber);
    // Both IDs are needed, each as four zero-padded hex digits: vendor 0x403 and product 0x6001
    // give "USB 0403:6001".
    if (device.vendorId >= 0 && device.productId >= 0)
        about << QStringLiteral("USB %1:%2")
                     .arg(device.vendorId, 4, 16, QChar(u'0'))
                     .arg(device.productId, 4, 16, QChar(u'0'));
    if (!about.isEmpty())
        parts << QStringLiteral("- ") + about.join(QStringLiteral(", "));
    return parts.join(u' ');
}

QStringList portListing(const QList<SerialDevice>& devices, const QMap<int, QString>& stored,
                        const QMap<int, QString>& fixed) {
    QStringList lines;
    for (const SerialDevice& d : devices)
        lines << describe(d);
    // The three port lines follow even when no device is found, for example "port 1: /dev/ttyS0
    // (default)".
    if (devices.isEmpty())
        lines << QStringLiteral("(no serial devices found)");
    for (const PortMapping& m : portMappings(stored, fixed))
        lines << QStringLiteral("port %1: %2 (%3)").arg(m.portNo).arg(m.device, m.from);
    return lines;
}

} // namespace zz::devices
