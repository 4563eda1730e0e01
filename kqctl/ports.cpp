// kqctl ports: the serial devices found and the port numbers' devices.

#include "kqctl/kqctl.h"

#include "common/settingsstore.h"
#include "devices/devices.h"
#include "devices/serialdevices.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

namespace zz::kqctl {

// The listing of zozavado --list-ports (kqctl takes no --port-device: the
// settings store and the platform's defaults map the port numbers).
int runPorts(const Options& o) {
    // Extra arguments are refused as a usage error before any device is looked up or the settings
    // store is opened.
    if (!o.positional.isEmpty())
        return usageError(QCoreApplication::translate("Kqctl", "余分な引数があります：%1")
                              .arg(o.positional.join(u' ')));
    const QList<devices::SerialDevice> devices = devices::serialDevices();
    // The port numbers stored in the user's settings; the same map feeds both portListing and
    // portMappings, so the plain listing and the JSON name the same devices for each port.
    const QMap<int, QString> stored = storedPortDevices(*makeUserSettingsStore());
    if (!o.json) {
        for (const QString& line : devices::portListing(devices, stored, {}))
            out(line);
        return 0;
    }
    QJsonArray found;
    for (const devices::SerialDevice& d : devices) {
        QJsonObject device{{QStringLiteral("device"), d.device},
                           {QStringLiteral("systemPath"), d.systemPath},
                           {QStringLiteral("description"), d.description},
                           {QStringLiteral("manufacturer"), d.manufacturer},
                           {QStringLiteral("serialNumber"), d.serialNumber}};
        // The USB identifiers are added only when both are known (neither negative), each as four
        // zero-padded lowercase hex digits: a vendorId of 0x403 becomes "0403".
        if (d.vendorId >= 0 && d.productId >= 0) {
            device.insert(QStringLiteral("usbVendor"),
                          QStringLiteral("%1").arg(d.vendorId, 4, 16, QChar(u'0')));
            device.insert(QStringLiteral("usbProduct"),
                          QStringLiteral("%1").arg(d.productId, 4, 16, QChar(u'0')));
        }
        found.append(device);
    }
    QJsonArray ports;
    for (const devices::PortMapping& m : devices::portMappings(stored, {}))
        ports.append(QJsonObject{{QStringLiteral("port"), m.portNo},
                                 {QStringLiteral("device"), m.device},
                                 {QStringLiteral("from"), m.from}});
    // The document itself carries status 0; if it cannot be printed the exit status is kFailed
    // instead.
    return printJson({{QStringLiteral("command"), o.name},
                      {QStringLiteral("status"), 0},
                      {QStringLiteral("found"), found},
                      {QStringLiteral("ports"), ports}})
               ? 0
               : kFailed;
}

} // namespace zz::kqctl
