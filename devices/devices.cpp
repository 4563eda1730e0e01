/*
 * Reads device texts and turns them into forms that can be compared. parseDevice sorts a trimmed
 * text into a port number, a server address or a local device. deviceIdentity maps a port number
 * through deviceForPort, then reduces the device to a host and port or to a canonical path.
 * stableDevice and portMappings serve the history and the port listings.
 */
#include "devices/devices.h"

#include "devices/serialdevices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace zz::devices {

namespace {

Parsed refused(const QString& why) {
    return {std::nullopt, why};
}

} // namespace

Parsed parseDevice(const QString& text) {
    const QString given = text.trimmed();
    if (given.isEmpty())
        return refused(QCoreApplication::translate("Devices", "デバイスが空です。"));
    // The pattern is anchored at both ends, so only a whole signed integer is a port number: "01"
    // is taken as port 1, "-2" is refused, and "1.5" falls through to a local device.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    if (number.match(given).hasMatch()) {
        bool ok = false;
        const int portNo = given.toInt(&ok);
        // toInt fails on a number beyond the range of int, which is refused like 0 or 4.
        if (!ok || portNo < 1 || portNo > 3)
            return refused(
                QCoreApplication::translate("Devices", "ポート番号は1～3です：%1").arg(given));
        return {Device{Device::Kind::PortNumber, given, portNo, {}, {}, 0}, {}};
    }
    if (isNetworkDevice(given)) {
        const QUrl url(given);
        if (!url.isValid() || url.host().isEmpty() || url.port() < 1)
            return refused(malformedAddressText());
        return {Device{Device::Kind::Server, given, 0, url.scheme().toLower(), url.host().toLower(),
                       url.port()},
                {}};
    }
    return {Device{Device::Kind::Local, given, 0, {}, {}, 0}, {}};
}

QString malformedAddressText() {
    return QCoreApplication::translate(
        "Devices", "アドレスの形式が正しくありません（例：rfc2217://192.168.0.10:4001、"
                   "tcp://192.168.0.10:4001）。");
}

QString deviceForPort(int portNo) {
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(portNo);
#else
    // Device numbers start at 0, so port 1 is /dev/ttyS0.
    return QStringLiteral("/dev/ttyS%1").arg(portNo - 1);
#endif
}

QString deviceForPort(int portNo, const QMap<int, QString>& overrides) {
    if (overrides.contains(portNo))
        return overrides.value(portNo);
    return deviceForPort(portNo);
}

bool isNetworkDevice(const QString& device) {
    return device.startsWith(u"rfc2217://", Qt::CaseInsensitive) ||
           device.startsWith(u"tcp://", Qt::CaseInsensitive);
}

QString deviceIdentity(const QString& text, const QMap<int, QString>& stored) {
    const Parsed parsed = parseDevice(text);
    const QString given = text.trimmed();
    // Only an accepted port number is mapped; any other text, a refused number included, goes on
    // as given.
    const QString device = parsed.device && parsed.device->kind == Device::Kind::PortNumber
                               ? deviceForPort(parsed.device->portNo, stored).trimmed()
                               : given;
    if (isNetworkDevice(device)) {
        const Parsed server = parseDevice(device);
        if (!server.device)
            return device.toLower();
        return QStringLiteral("%1:%2").arg(server.device->host).arg(server.device->tcpPort);
    }
#ifdef Q_OS_WIN
    // On Windows, "\\.\com4" and "COM4" both give "COM4".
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
    // canonicalFilePath is empty for a path that does not exist, and the cleaned absolute path is
    // used then, so "/dev/pts//25" still gives "/dev/pts/25".
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
#endif
}

QString stableDevice(const QString& device) {
    if (isNetworkDevice(device.trimmed()))
        return device.trimmed().toLower();
    const QFileInfo info(device);
    // A missing path is kept as given; where a by-id link points to the device, that name is used
    // instead.
    const QString path = info.exists() ? info.canonicalFilePath() : device;
    const QString byId = stableDeviceName(path);
    return byId.isEmpty() ? path : byId;
}

QList<PortMapping> portMappings(const QMap<int, QString>& stored, const QMap<int, QString>& fixed) {
    QList<PortMapping> mappings;
    // There are always three entries, and for each port the command line beats settings, which
    // beat the default.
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

} // namespace zz::devices
