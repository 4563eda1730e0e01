#pragma once

#include "params/fields.h"

#include <QStringView>

namespace zz::params {

// Character codes the entry rules speak of.
inline constexpr int kEnterCode = 13;
inline constexpr int kBackspaceCode = 8;
inline constexpr int kTabCode = 9;

enum class KeyVerdict {
    Accept,   // the key reaches the field
    Drop,     // the key is discarded
    MoveNext, // Enter: discarded, the focus moves to the next field
};

// What a typed character does to a field that holds `length` characters and
// takes at most `cap`: Enter moves on; at the cap only Backspace gets through;
// otherwise only the digits, Backspace and Tab.
KeyVerdict judgeKey(int charCode, qsizetype length, int cap);

// The port-number field of the options dialog: one character at most, and of
// the rest only "0" to "3", Backspace and Tab. Enter is never entered.
KeyVerdict judgePortKey(int charCode, qsizetype length);

// Whether leaving a field with this text keeps it: its numeric value (empty
// reads as 0) lies within 0 .. the field's upper bound.
bool acceptedOnLeaving(const FieldRule& rule, QStringView text);

} // namespace zz::params
