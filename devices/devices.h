#pragma once

// Device naming: every text that names a controller's device (kqctl's -d
// and device lists, a line file's station, the history's device filter, the
// user's port mapping) is read by parseDevice(), so that one text means one
// thing everywhere.

#include <QMap>
#include <QString>

#include <optional>

namespace zz::devices {

// What a device text names.
struct Device {
    enum class Kind {
        PortNumber, // 1 to 3, mapped to a device by the user's settings
        Server,     // a serial device server: "rfc2217://HOST:PORT", "tcp://HOST:PORT"
        Local,      // a local serial device: a path, a bare name under /dev, COM4
    };
    Kind kind = Kind::Local;
    QString text;    // as given, without blanks at its ends
    int portNo = 0;  // PortNumber
    QString scheme;  // Server: "rfc2217" or "tcp", lower case
    QString host;    // Server: lower case
    int tcpPort = 0; // Server: 1 to 65535

    bool operator==(const Device&) const = default;
};

// A device text read, or why it names no device.
struct Parsed {
    std::optional<Device> device;
    QString refusal; // when there is no device: a sentence for the user

    bool operator==(const Parsed&) const = default;
};

// Reads a device text. A whole number is a port number and never a path:
// 1 to 3 ("01" as well) is taken, any other number refused ("ポート番号は
// 1～3です：4"). A text beginning "rfc2217://" or "tcp://" (any case) is a
// serial device server and must give a host and a port. Anything else that
// is not empty is a local device.
Parsed parseDevice(const QString& text);
// Why a serial device server's address is refused: "アドレスの形式が正しく
// ありません（例：…）。"
QString malformedAddressText();

// The device a port number (1 to 3) stands for by default: COM1..COM3 on
// Windows, /dev/ttyS0../dev/ttyS2 elsewhere.
QString deviceForPort(int portNo);
// The device port `portNo` stands for: `overrides` (the user's mapping, a
// mapping fixed on the command line) where it has one, else the default.
QString deviceForPort(int portNo, const QMap<int, QString>& overrides);

// Whether `device` names a serial device server on the network
// ("rfc2217://HOST:PORT" or "tcp://HOST:PORT") rather than a local device.
bool isNetworkDevice(const QString& device);

// What `text` names, the same for every spelling of one device, so that
// two names can be told to be one device: a port number stands for the
// device `stored` maps it to, or the default; a local device for its
// canonical path (a symbolic link such as a /dev/serial/by-id/... name for
// its target, "/dev/pts//25" for "/dev/pts/25", a bare name for the one
// under /dev, as the serial port opens it); a serial device server for its
// host (lower case) and port, whichever of the two schemes reaches it: one
// server port is one line to one controller.
QString deviceIdentity(const QString& text, const QMap<int, QString>& stored);

// The name the history gives a device: a serial device server's address in
// lower case, a serial device by its /dev/serial/by-id/ name where it has
// one, else its canonical path.
QString stableDevice(const QString& device);

// The device a port number opens and where that comes from: "--port-device"
// (`fixed`, the command line) wins over "settings" (`stored`), which wins
// over the platform's "default".
struct PortMapping {
    int portNo = 0;
    QString device;
    QString from;

    bool operator==(const PortMapping&) const = default;
};

// Port numbers 1 to 3 with their devices.
QList<PortMapping> portMappings(const QMap<int, QString>& stored, const QMap<int, QString>& fixed);

} // namespace zz::devices
