#pragma once

#include <QtGlobal>

namespace zz::params {

// The controller-side values of the home-return, offset and sensor group.
// They keep their values while the parameter group is hidden: files and
// transfers carry them as they are then. 16-bit signed integers, except the
// two pulse counts, which are 32-bit.
struct HeldValues {
    qint16 HomeVel = 0;
    qint32 HomePosi = 0;
    qint16 OffsetVel = 0;
    qint32 OffsetPosi = 0;
    qint16 RevOppoDir = 0;
    qint16 SentanCounter = 0;
    qint16 RestartDelay = 0;
    qint16 NoWorkCounter = 0;
    qint16 LowKaijoCounter = 0;
    qint16 XXXCounter = 0;
    qint16 ZeroD_Hensu1 = 0;
    qint16 ZeroE_Hensu2 = 0;
    bool operator==(const HeldValues&) const = default;
};

// One member of HeldValues, in the members' order (None for no member).
enum class Held {
    None,
    HomeVel,
    HomePosi,
    OffsetVel,
    OffsetPosi,
    RevOppoDir,
    SentanCounter,
    RestartDelay,
    NoWorkCounter,
    LowKaijoCounter,
    XXXCounter,
    ZeroD_Hensu1,
    ZeroE_Hensu2,
};

// The integer width of member `which`: 32 for the two pulse counts, else 16.
int heldBits(Held which);
// The value of member `which` (0 for None).
qint64 heldValue(const HeldValues& held, Held which);
// Sets member `which` to `value`, which must fit its width (nothing for None).
void setHeldValue(HeldValues& held, Held which, qint64 value);

} // namespace zz::params
