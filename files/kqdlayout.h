#pragma once

#include "params/fields.h"
#include "params/heldvalues.h"

#include <array>
#include <cstddef>

// The layout of the value lines 2 to 8 of a ".kqd" parameter file (the
// comment at the top of files/kqdfile.h shows a whole file): one row a value
// item, in file order. Loading, saving, the listing, the verification against
// a file and kqctl all read this table.
namespace zz::files {

struct KqdItem {
    int line;              // file line, 2 to 8
    int position;          // the item's place in its line, from 1
    params::FieldId field; // the field it is loaded into, saved from and compared with
    params::Held held;     // lines 6 to 8: the held value saved into it; None before
    bool repeat;           // lines 3 and 5: line 2 or 4 again without the position;
                           // saved and compared, never loaded
    bool direction;        // chkRevDir: loads as "1" when the item is the number 1, else "0"

    // Lines 6 to 8, the held values, are the parameter group's.
    constexpr bool inGroup() const { return held != params::Held::None; }
};

// The 30 values of lines 2 to 8.
inline constexpr int kValueCount = 30;

namespace detail {

using params::FieldId;
using params::Held;

constexpr KqdItem item(int line, int position, FieldId field, Held held = Held::None,
                       bool direction = false) {
    return {line, position, field, held, false, direction};
}

// Lines 2 and 3, or 4 and 5: a run with its position, then the run again
// without the position.
constexpr std::array<KqdItem, 9> runLines(int line, FieldId speed, FieldId acceleration,
                                          FieldId deceleration, FieldId position,
                                          FieldId stopTime) {
    std::array<KqdItem, 9> items{{
        item(line, 1, speed),
        item(line, 2, acceleration),
        item(line, 3, deceleration),
        item(line, 4, position),
        item(line, 5, stopTime),
        item(line + 1, 1, speed),
        item(line + 1, 2, acceleration),
        item(line + 1, 3, deceleration),
        item(line + 1, 4, stopTime),
    }};
    for (std::size_t i = 5; i < items.size(); ++i)
        items[i].repeat = true;
    return items;
}

// Lines 6 to 8: the held values.
inline constexpr std::array<KqdItem, 12> kHeldLines{{
    item(6, 1, FieldId::HomeSokudo, Held::HomeVel),
    item(6, 2, FieldId::HomePosi, Held::HomePosi),
    item(6, 3, FieldId::OffsetSokudo, Held::OffsetVel),
    item(6, 4, FieldId::OffsetPosi, Held::OffsetPosi),
    item(7, 1, FieldId::SentanCount, Held::SentanCounter),
    item(7, 2, FieldId::NoWorkCount, Held::NoWorkCounter),
    item(7, 3, FieldId::RestartDelay, Held::RestartDelay),
    item(7, 4, FieldId::RevDir, Held::RevOppoDir, true),
    item(8, 1, FieldId::LowKaijoCnt, Held::LowKaijoCounter),
    item(8, 2, FieldId::XXXCnt, Held::XXXCounter),
    item(8, 3, FieldId::Hensu1, Held::ZeroD_Hensu1),
    item(8, 4, FieldId::Hensu2, Held::ZeroE_Hensu2),
}};

constexpr std::array<KqdItem, kValueCount> joinLines() {
    const auto high = runLines(2, FieldId::ComboVel1, FieldId::Posi1Acc, FieldId::Posi1Gensoku,
                               FieldId::Posi1, FieldId::Posi1Timer);
    const auto low = runLines(4, FieldId::ComboVel2, FieldId::Posi2Acc, FieldId::Posi2Gensoku,
                              FieldId::Posi2, FieldId::Posi2Timer);
    std::array<KqdItem, kValueCount> all{};
    std::size_t n = 0;
    for (const KqdItem& i : high)
        all[n++] = i;
    for (const KqdItem& i : low)
        all[n++] = i;
    for (const KqdItem& i : kHeldLines)
        all[n++] = i;
    return all;
}

} // namespace detail

inline constexpr std::array<KqdItem, kValueCount> kKqdLayout = detail::joinLines();

// The index in kKqdLayout (and in FileItems::values) of item `position` of
// line `line`, or -1 when the file has no such item.
constexpr int kqdIndex(int line, int position) {
    for (std::size_t i = 0; i < kKqdLayout.size(); ++i) {
        if (kKqdLayout[i].line == line && kKqdLayout[i].position == position)
            return int(i);
    }
    return -1;
}

// The item `field` is loaded from (never a repeat): every field has one.
constexpr const KqdItem& kqdItemOf(params::FieldId field) {
    for (const KqdItem& i : kKqdLayout) {
        if (i.field == field && !i.repeat)
            return i;
    }
    return kKqdLayout.front(); // not reached: checked below
}

// The item held value `which` is saved into, or nullptr for Held::None.
constexpr const KqdItem* kqdItemHolding(params::Held which) {
    for (const KqdItem& i : kKqdLayout) {
        if (i.held == which && which != params::Held::None)
            return &i;
    }
    return nullptr;
}

namespace detail {

// Lines follow each other from 2 to 8, each item numbered on from 1.
constexpr bool itemsInFileOrder() {
    int line = 2;
    int position = 0;
    for (const KqdItem& i : kKqdLayout) {
        if (i.line == line + 1) {
            line = i.line;
            position = 0;
        }
        if (i.line != line || i.position != ++position)
            return false;
    }
    return line == 8;
}

// Every field is loaded from exactly one item, every held value saved into
// exactly one, and exactly one item is the direction, RevOppoDir's.
constexpr bool eachOnce() {
    for (std::size_t f = 0; f < params::kFieldCount; ++f) {
        int loaded = 0;
        for (const KqdItem& i : kKqdLayout)
            loaded += !i.repeat && i.field == FieldId(f);
        if (loaded != 1)
            return false;
    }
    for (int h = int(Held::HomeVel); h <= int(Held::ZeroE_Hensu2); ++h) {
        int saved = 0;
        for (const KqdItem& i : kKqdLayout)
            saved += i.held == Held(h);
        if (saved != 1)
            return false;
    }
    int directions = 0;
    for (const KqdItem& i : kKqdLayout) {
        if (i.direction && (i.held != Held::RevOppoDir || i.field != FieldId::RevDir))
            return false;
        directions += i.direction;
        if (i.inGroup() != (i.line >= 6))
            return false;
    }
    return directions == 1;
}

static_assert(itemsInFileOrder() && eachOnce());

} // namespace detail

} // namespace zz::files
