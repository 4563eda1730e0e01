#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace zz {

// The numeric value of a field's text: the decimal number at its start
// (leading blanks skipped, an optional sign, then digits). An empty or
// non-numeric text gives 0. Values too large for 64 bits saturate, so a
// hostile text can never overflow.
qint64 numericValue(QStringView text);

// The decimal number at the start of a text, fraction included: leading
// blanks, an optional sign, digits, optionally "." and more digits ("12.5",
// ".5", "5."). No exponent, no thousands separators, "." whatever the locale.
struct DecimalNumber {
    // Plain decimal text of the number: no sign for zero or positive values,
    // no leading zeros, no trailing zeros of the fraction and no lone "."
    // ("007" -> "7", "-2.50" -> "-2.5", "-0" -> "0"). "0" without a number.
    // Exact: a number of any length keeps all of its digits.
    QString text;
    // Its value as a double (nearest); +-infinity beyond a double's range.
    double value = 0;
    // Characters of the text taken by the number, leading blanks included;
    // 0 when the text does not start with a number.
    qsizetype length = 0;
};
DecimalNumber leadingDecimal(QStringView text);

// `value` rounded to a signed integer of `bits` bits (16, 32 or 64), halves
// to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2); nothing when the
// result does not fit or the value is not finite.
std::optional<qint64> roundHalfEven(double value, int bits);

} // namespace zz
