#include "link/portlist.h"

#include "link/protocol.h"

#include "link/qtserialport.h"
#include "link/serialport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QUrl>

#include <algorithm>

namespace zz::link {

QString stableDeviceName(const QString& systemPath, const QString& byIdDir) {
#ifdef Q_OS_LINUX
    const QDir dir(byIdDir.isEmpty() ? QStringLiteral("/dev/serial/by-id") : byIdDir);
    const QString target = QFileInfo(systemPath).canonicalFilePath();
    if (target.isEmpty())
        return {};
    const QFileInfoList links = dir.entryInfoList(QDir::System | QDir::Files, QDir::Name);
    for (const QFileInfo& link : links)
        if (link.isSymLink() && link.canonicalFilePath() == target)
            return link.absoluteFilePath();
#else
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
    std::sort(devices.begin(), devices.end(),
              [](const SerialDevice& a, const SerialDevice& b) { return a.device < b.device; });
    return devices;
}

QString describe(const SerialDevice& device) {
    QStringList parts{device.device};
    if (device.systemPath != device.device)
        parts << QStringLiteral("(%1)").arg(device.systemPath);
    QStringList about;
    for (const QString& text : {device.description, device.manufacturer})
        if (!text.isEmpty() && !about.contains(text))
            about << text;
    if (!device.serialNumber.isEmpty())
        about << QStringLiteral("S/N %1").arg(device.serialNumber);
    if (device.vendorId >= 0 && device.productId >= 0)
        about << QStringLiteral("USB %1:%2")
                     .arg(device.vendorId, 4, 16, QChar(u'0'))
                     .arg(device.productId, 4, 16, QChar(u'0'));
    if (!about.isEmpty())
        parts << QStringLiteral("- ") + about.join(QStringLiteral(", "));
    return parts.join(u' ');
}

QString presentDevicesText(const QList<SerialDevice>& devices) {
    if (devices.isEmpty())
        return QCoreApplication::translate(
            "PortList", "このコンピューターにはシリアルデバイスが見つかりません。");
    QStringList lines{
        QCoreApplication::translate("PortList", "このコンピューターにあるシリアルデバイス：")};
    for (const SerialDevice& d : devices)
        lines << QCoreApplication::translate("PortList", "　%1").arg(describe(d));
    lines << (frontEnd() == FrontEnd::CommandLine
                  ? QCoreApplication::translate("PortList", "このどれかを -d で指定してください。")
                  : QCoreApplication::translate(
                        "PortList", "オプションの「通信」で通信ポートに割り当ててください。"));
    return lines.join(QStringLiteral("\r\n"));
}

QString deviceIdentity(const QString& text, const QMap<int, QString>& stored) {
    const QString given = text.trimmed();
    bool number = false;
    const int portNo = given.toInt(&number);
    const QString device =
        number && portNo >= 1 && portNo <= 3 ? deviceForPort(portNo, stored).trimmed() : given;
    if (isNetworkDevice(device)) {
        const QUrl url(device);
        if (!url.isValid() || url.host().isEmpty())
            return device.toLower();
        return QStringLiteral("%1://%2:%3")
            .arg(url.scheme().toLower(), url.host().toLower())
            .arg(url.port());
    }
#ifdef Q_OS_WIN
    QString name = device.toUpper();
    if (name.startsWith(QStringLiteral("\\\\.\\")))
        name = name.mid(4);
    return name;
#else
    // As the serial port opens a name: one that is no path is under /dev.
    QString path = device;
    if (!path.startsWith(u'/') && !path.startsWith(QStringLiteral("./")) &&
        !path.startsWith(QStringLiteral("../")))
        path = QStringLiteral("/dev/") + path;
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
#endif
}

QList<PortMapping> portMappings(const QMap<int, QString>& stored, const QMap<int, QString>& fixed) {
    QList<PortMapping> mappings;
    for (int portNo = 1; portNo <= 3; ++portNo) {
        if (fixed.contains(portNo))
            mappings.append({portNo, fixed.value(portNo), QStringLiteral("--port-device")});
        else if (stored.contains(portNo))
            mappings.append({portNo, stored.value(portNo), QStringLiteral("settings")});
        else
            mappings.append({portNo, deviceForPort(portNo), QStringLiteral("default")});
    }
    return mappings;
}

QStringList portListing(const QList<SerialDevice>& devices, const QMap<int, QString>& stored,
                        const QMap<int, QString>& fixed) {
    QStringList lines;
    for (const SerialDevice& d : devices)
        lines << describe(d);
    if (devices.isEmpty())
        lines << QStringLiteral("(no serial devices found)");
    for (const PortMapping& m : portMappings(stored, fixed))
        lines << QStringLiteral("port %1: %2 (%3)").arg(m.portNo).arg(m.device, m.from);
    return lines;
}

} // namespace zz::link
