/*
 * Reads, writes and sizes the HeldValues members through one switch that maps each Held tag to its
 * member. The width, the read and the write therefore always agree on which member a tag means.
 * heldBits only asks a default HeldValues for the member's size. heldValue widens the member to
 * qint64, and setHeldValue converts the value back to the member's own type. None reaches no
 * member, so each caller's starting value is what it returns.
 */
#include "params/heldvalues.h"

#include <type_traits>

namespace zz::params {

namespace {

// Calls `f` with member `which` of `held` (a qint16 or a qint32); nothing for
// None. The one place that names every member.
template <typename Values, typename F> void withMember(Values& held, Held which, F&& f) {
    switch (which) {
    case Held::None:
        return;
    case Held::HomeVel:
        return f(held.HomeVel);
    case Held::HomePosi:
        return f(held.HomePosi);
    case Held::OffsetVel:
        return f(held.OffsetVel);
    case Held::OffsetPosi:
        return f(held.OffsetPosi);
    case Held::RevOppoDir:
        return f(held.RevOppoDir);
    case Held::SentanCounter:
        return f(held.SentanCounter);
    case Held::RestartDelay:
        return f(held.RestartDelay);
    case Held::NoWorkCounter:
        return f(held.NoWorkCounter);
    case Held::LowKaijoCounter:
        return f(held.LowKaijoCounter);
    case Held::XXXCounter:
        return f(held.XXXCounter);
    case Held::ZeroD_Hensu1:
        return f(held.ZeroD_Hensu1);
    case Held::ZeroE_Hensu2:
        return f(held.ZeroE_Hensu2);
    }
}

} // namespace

int heldBits(Held which) {
    // 16 is what None gets, since the lambda never runs for it; for HomePosi, a qint32, it becomes
    // 4 × 8 = 32.
    int bits = 16;
    const HeldValues held;
    withMember(held, which, [&](const auto& member) { bits = int(sizeof(member) * 8); });
    return bits;
}

qint64 heldValue(const HeldValues& held, Held which) {
    qint64 value = 0;
    withMember(held, which, [&](const auto& member) { value = member; });
    return value;
}

void setHeldValue(HeldValues& held, Held which, qint64 value) {
    withMember(held, which, [&](auto& member) {
        // The value is converted to the member's own width (qint16 or qint32), which is why the
        // header requires it to fit.
        member = static_cast<std::remove_reference_t<decltype(member)>>(value);
    });
}

} // namespace zz::params
