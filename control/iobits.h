#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace zz::control {

// The eight signals of the I/O monitor, top to bottom: forced run, run,
// leading-work detection and full detection, then alarm, stopped, pick-up OK
// and full.
enum class IoSignal { Kyosei, Unten, WorkKen, ManpaiKen, Alarm, Stop, ToridasiOk, Manpai };
inline constexpr int kIoSignalCount = 8;

// Where a signal stands in the status read's reply: byte 1 to 3, its bit,
// and whether the lamp is lit on a set bit or on a clear one.
struct IoBit {
    IoSignal signal;
    int byte;
    quint8 mask;
    bool litWhenSet;
};
const std::array<IoBit, kIoSignalCount>& ioBitTable();

// The caption the I/O monitor shows beside a signal's lamp ("強制運転", ...).
const char* ioSignalCaption(IoSignal signal);
// The caption in the application's language.
QString ioSignalText(IoSignal signal);

// The signal's stable ASCII name, for scripts and files, named for what the
// signal is: "forcedRun" (the forced run input), "run" (running),
// "frontPartSensor" (the sensor that finds a part at the front end),
// "fullSensor" (the sensor that finds the track full), "alarm", "stopped",
// "pickUpOk" (a part may be taken) and "full" (the full output): kqctl's
// JSON and the monitor's CSV.
const char* ioSignalKey(IoSignal signal);

// Lit or dark, one entry a signal, indexed by IoSignal.
using IoLamps = std::array<bool, kIoSignalCount>;

IoLamps ioLamps(quint8 byte1, quint8 byte2, quint8 byte3);

// Bytes 1 to 3 of the status read's reply, as they stand in it.
using IoBytes = std::array<quint8, 3>;
inline IoLamps ioLamps(const IoBytes& bytes) {
    return ioLamps(bytes[0], bytes[1], bytes[2]);
}

// Bytes 1 to 3 of a good reply to "0RD20" (23 characters, the bytes at
// characters 16 to 21); nothing when a byte is not two hexadecimal digits.
std::optional<IoBytes> ioBytesFromReply(const QByteArray& reply);

// The lamps from a good reply to "0RD20" (23 characters, bytes 1 to 3 at
// characters 16 to 21); nothing when a byte is not two hexadecimal digits.
std::optional<IoLamps> ioLampsFromReply(const QByteArray& reply);

} // namespace zz::control
