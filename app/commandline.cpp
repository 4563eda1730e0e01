#include "app/commandline.h"

#include "common/settingsstore.h"

#include <algorithm>
#include <optional>

namespace zz {

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine line;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        const auto value = [&](const QString& option) -> std::optional<QString> {
            if (arg.startsWith(option + u'='))
                return arg.mid(option.size() + 1);
            if (arg == option && i + 1 < arguments.size())
                return arguments[++i];
            return std::nullopt;
        };
        if (arg == u"--simulate") {
            line.simulate = true;
        } else if (arg == u"--list-ports") {
            line.listPorts = true;
        } else if (arg.startsWith(u"--sim-move-ms")) {
            const auto ms = value(QStringLiteral("--sim-move-ms"));
            bool ok = false;
            line.simMoveMs = ms ? ms->toInt(&ok) : 0;
            if (!ok || line.simMoveMs < 0 || line.simMoveMs > 60000) {
                line.error = QStringLiteral("--sim-move-ms takes milliseconds from 0 to 60000");
                return line;
            }
        } else if (arg.startsWith(u"--sim-io")) {
            const auto hex = value(QStringLiteral("--sim-io"));
            const bool ok =
                hex && hex->size() == 6 && std::all_of(hex->begin(), hex->end(), [](QChar c) {
                    return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f');
                });
            if (!ok) {
                line.error = QStringLiteral("--sim-io takes six hexadecimal digits");
                return line;
            }
            line.simIo = QByteArray::fromHex(hex->toLatin1());
        } else if (arg.startsWith(u"--trace")) {
            const auto file = value(QStringLiteral("--trace"));
            if (!file || file->isEmpty()) {
                line.error = QStringLiteral("--trace needs a file name");
                return line;
            }
            line.traceFile = *file;
        } else if (arg.startsWith(u"--port-device")) {
            const auto mapping = value(QStringLiteral("--port-device"));
            bool ok = false;
            const int portNo = mapping ? mapping->section(u'=', 0, 0).toInt(&ok) : 0;
            const QString device = mapping ? mapping->section(u'=', 1) : QString();
            if (!ok || portNo < 1 || portNo > 3 || !mapping->contains(u'=') || device.isEmpty()) {
                line.error = QStringLiteral("--port-device takes N=PATH with N from 1 to 3");
                return line;
            }
            line.portDevices.insert(portNo, device);
        } else {
            line.error = QStringLiteral("unknown argument: %1").arg(arg);
            return line;
        }
    }
    return line;
}

QMap<int, QString> storedPortDevices(const SettingsStore& settings) {
    QMap<int, QString> devices;
    for (int portNo = 1; portNo <= 3; ++portNo) {
        const QString device =
            settings.value(kSettingsSection, QStringLiteral("PortDevice%1").arg(portNo), {});
        if (!device.isEmpty())
            devices.insert(portNo, device);
    }
    return devices;
}

} // namespace zz
