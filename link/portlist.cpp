/*
 * Builds the message listing this machine's serial devices, one indented line each through
 * devices::describe. It ends with a hint worded for the command line or the window, as frontEnd()
 * decides. Lines are joined with CR LF, and an empty list gives a single line.
 */
#include "link/portlist.h"

#include "link/protocol.h"

#include <QCoreApplication>

namespace zz::link {

QString presentDevicesText(const QList<devices::SerialDevice>& devices) {
    if (devices.isEmpty())
        return QCoreApplication::translate(
            "PortList", "このコンピューターにはシリアルデバイスが見つかりません。");
    QStringList lines{
        QCoreApplication::translate("PortList", "このコンピューターにあるシリアルデバイス：")};
    for (const devices::SerialDevice& d : devices)
        lines << QCoreApplication::translate("PortList", "　%1").arg(devices::describe(d));
    lines << (frontEnd() == FrontEnd::CommandLine
                  ? QCoreApplication::translate("PortList", "このどれかを -d で指定してください。")
                  : QCoreApplication::translate(
                        "PortList", "オプションの「通信」で通信ポートに割り当ててください。"));
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace zz::link
