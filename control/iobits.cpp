/*
 * Turns the controller's status reply into lamp states and names each signal. ioBytesFromReply
 * pulls three hexadecimal bytes out of a 23-character reply, ioLamps maps them through ioBitTable
 * to lit or dark for each signal, and ioLampsFromReply chains the two. The caption and key arrays
 * are indexed by the enum's value, so their order must follow IoSignal.
 */
#include "control/iobits.h"

#include <QCoreApplication>

#include "common/hex.h"

namespace zz::control {

namespace {

// Two characters make one byte, the first being the high digit: "2F" gives 2 * 16 + 15 = 47. A
// wrong length, or a character for which hexDigit returns a negative value, gives nothing.
std::optional<quint8> hexByte(const QByteArray& two) {
    if (two.size() != 2)
        return std::nullopt;
    const int high = hexDigit(two[0]);
    const int low = hexDigit(two[1]);
    if (high < 0 || low < 0)
        return std::nullopt;
    return quint8(high * 16 + low);
}

} // namespace

const std::array<IoBit, kIoSignalCount>& ioBitTable() {
    static const std::array<IoBit, kIoSignalCount> table{{
        {IoSignal::Kyosei, 3, 0x04, false},
        {IoSignal::Unten, 3, 0x02, false},
        {IoSignal::WorkKen, 1, 0x10, false},
        {IoSignal::ManpaiKen, 3, 0x20, false},
        {IoSignal::Alarm, 1, 0x08, true},
        {IoSignal::Stop, 1, 0x20, true},
        {IoSignal::ToridasiOk, 2, 0x40, true},
        {IoSignal::Manpai, 2, 0x80, true},
    }};
    return table;
}

IoLamps ioLamps(quint8 byte1, quint8 byte2, quint8 byte3) {
    const quint8 bytes[3] = {byte1, byte2, byte3};
    IoLamps lamps{};
    for (const IoBit& bit : ioBitTable()) {
        // The table's byte is 1-based, hence the minus one. A lamp is lit when the bit's state
        // equals litWhenSet: for mask 0x04 in byte 3 with litWhenSet false, byte3 0x00 lights it
        // and 0x04 leaves it dark.
        const bool set = (bytes[bit.byte - 1] & bit.mask) != 0;
        lamps[size_t(bit.signal)] = set == bit.litWhenSet;
    }
    return lamps;
}

std::optional<IoBytes> ioBytesFromReply(const QByteArray& reply) {
    if (reply.size() != 23)
        return std::nullopt;
    // mid(15, 2) takes the 0-based characters 15 and 16. The three bytes lie back to back, ending
    // at index 20.
    const auto b1 = hexByte(reply.mid(15, 2));
    const auto b2 = hexByte(reply.mid(17, 2));
    const auto b3 = hexByte(reply.mid(19, 2));
    if (!b1 || !b2 || !b3)
        return std::nullopt;
    return IoBytes{*b1, *b2, *b3};
}

std::optional<IoLamps> ioLampsFromReply(const QByteArray& reply) {
    if (const auto bytes = ioBytesFromReply(reply))
        return ioLamps(*bytes);
    return std::nullopt;
}

const char* ioSignalCaption(IoSignal signal) {
    static const char* const captions[kIoSignalCount] = {
        QT_TRANSLATE_NOOP("IoSignal", "強制運転"),    QT_TRANSLATE_NOOP("IoSignal", "運転"),
        QT_TRANSLATE_NOOP("IoSignal", "先端ﾜｰｸ検出"), QT_TRANSLATE_NOOP("IoSignal", "満杯検出"),
        QT_TRANSLATE_NOOP("IoSignal", "ｱﾗｰﾑ"),        QT_TRANSLATE_NOOP("IoSignal", "停止中"),
        QT_TRANSLATE_NOOP("IoSignal", "取り出しOK"),  QT_TRANSLATE_NOOP("IoSignal", "満杯"),
    };
    // There is no range check, so this relies on signal being one of the eight enumerators, listed
    // in enum order.
    return captions[int(signal)];
}

QString ioSignalText(IoSignal signal) {
    // The same "IoSignal" context as the marked captions, so an untranslated caption comes back as
    // written.
    return QCoreApplication::translate("IoSignal", ioSignalCaption(signal));
}

const char* ioSignalKey(IoSignal signal) {
    static const char* const keys[kIoSignalCount] = {"forcedRun",  "run",   "frontPartSensor",
                                                     "fullSensor", "alarm", "stopped",
                                                     "pickUpOk",   "full"};
    return keys[int(signal)];
}

} // namespace zz::control
