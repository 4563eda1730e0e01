#include "params/heldvalues.h"

namespace zz::params {

int heldBits(Held which) {
    return which == Held::HomePosi || which == Held::OffsetPosi ? 32 : 16;
}

qint64 heldValue(const HeldValues& h, Held which) {
    switch (which) {
    case Held::None:
        return 0;
    case Held::HomeVel:
        return h.HomeVel;
    case Held::HomePosi:
        return h.HomePosi;
    case Held::OffsetVel:
        return h.OffsetVel;
    case Held::OffsetPosi:
        return h.OffsetPosi;
    case Held::RevOppoDir:
        return h.RevOppoDir;
    case Held::SentanCounter:
        return h.SentanCounter;
    case Held::RestartDelay:
        return h.RestartDelay;
    case Held::NoWorkCounter:
        return h.NoWorkCounter;
    case Held::LowKaijoCounter:
        return h.LowKaijoCounter;
    case Held::XXXCounter:
        return h.XXXCounter;
    case Held::ZeroD_Hensu1:
        return h.ZeroD_Hensu1;
    case Held::ZeroE_Hensu2:
        return h.ZeroE_Hensu2;
    }
    return 0;
}

void setHeldValue(HeldValues& h, Held which, qint64 value) {
    const auto v16 = static_cast<qint16>(value);
    switch (which) {
    case Held::None:
        break;
    case Held::HomeVel:
        h.HomeVel = v16;
        break;
    case Held::HomePosi:
        h.HomePosi = static_cast<qint32>(value);
        break;
    case Held::OffsetVel:
        h.OffsetVel = v16;
        break;
    case Held::OffsetPosi:
        h.OffsetPosi = static_cast<qint32>(value);
        break;
    case Held::RevOppoDir:
        h.RevOppoDir = v16;
        break;
    case Held::SentanCounter:
        h.SentanCounter = v16;
        break;
    case Held::RestartDelay:
        h.RestartDelay = v16;
        break;
    case Held::NoWorkCounter:
        h.NoWorkCounter = v16;
        break;
    case Held::LowKaijoCounter:
        h.LowKaijoCounter = v16;
        break;
    case Held::XXXCounter:
        h.XXXCounter = v16;
        break;
    case Held::ZeroD_Hensu1:
        h.ZeroD_Hensu1 = v16;
        break;
    case Held::ZeroE_Hensu2:
        h.ZeroE_Hensu2 = v16;
        break;
    }
}

} // namespace zz::params
