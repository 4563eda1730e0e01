/*
 * Reads the number at the start of a field's text, as a saturating integer or as an exact decimal
 * text with its double value, and rounds doubles into fixed-width integers. Both parsers begin
 * with skipBlanksAndSign, which passes spaces and tabs and then one sign, so " -12" and "\t+7"
 * start alike. numericValue folds digits straight into a 64-bit integer. leadingDecimal first
 * builds a normalised decimal text and then converts only that text with std::from_chars, so its
 * value never depends on the locale.
 */
#include "common/numeric.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace zz {

namespace {

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Skips the blanks at the start of `text` and an optional sign; returns
// where the digits may begin.
qsizetype skipBlanksAndSign(QStringView text, bool& negative) {
    // Only spaces and tabs count as blanks; a newline or another space character ends the skip and
    // yields no number.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    return i;
}

} // namespace

qint64 numericValue(QStringView text) {
    bool negative = false;
    qsizetype i = skipBlanksAndSign(text, negative);
    const qsizetype n = text.size();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (; i < n && isDigit(text[i]); ++i) {
        const int digit = text[i].unicode() - u'0';
        // Stops before value * 10 + digit can pass kMax: 922337203685477580 followed by 7 gives
        // kMax exactly, while followed by 8 it would overflow, so the value becomes kMax and the
        // remaining digits are ignored.
        if (value > (kMax - digit) / 10) {
            value = kMax;
            break;
        }
        value = value * 10 + digit;
    }
    // A negative saturated value is -kMax, which is always representable, so the negation cannot
    // overflow.
    return negative ? -value : value;
}

DecimalNumber leadingDecimal(QStringView text) {
    DecimalNumber result;
    result.text = QStringLiteral("0");
    bool negative = false;
    qsizetype i = skipBlanksAndSign(text, negative);
    const qsizetype n = text.size();
    const qsizetype intStart = i;
    while (i < n && isDigit(text[i]))
        ++i;
    QStringView intDigits = text.sliced(intStart, i - intStart);
    QStringView fracDigits;
    // A "." is taken only with a digit on at least one side: "5." takes it (length 2) and ".5"
    // takes it, but a lone "." or "-." is no number.
    if (i < n && text[i] == u'.') {
        const qsizetype fracStart = i + 1;
        qsizetype j = fracStart;
        while (j < n && isDigit(text[j]))
            ++j;
        if (!intDigits.isEmpty() || j > fracStart) {
            fracDigits = text.sliced(fracStart, j - fracStart);
            i = j;
        }
    }
    if (intDigits.isEmpty() && fracDigits.isEmpty())
        return result;
    // The length counts the blanks and sign as well, so " -1.5x" gives 5.
    result.length = i;

    // Tracing "-007.50": integer digits "7", fraction "5", text "-7.5"; "-0.0" keeps no digits and
    // so drops its sign, giving "0".
    while (!intDigits.isEmpty() && intDigits.front() == u'0')
        intDigits = intDigits.sliced(1);
    while (!fracDigits.isEmpty() && fracDigits.back() == u'0')
        fracDigits.chop(1);
    QString plain;
    if (negative && (!intDigits.isEmpty() || !fracDigits.isEmpty()))
        plain += u'-';
    plain += intDigits.isEmpty() ? QStringView(u"0") : intDigits;
    if (!fracDigits.isEmpty()) {
        plain += u'.';
        plain += fracDigits;
    }
    result.text = plain;

    // Only ASCII digits, sign and "." remain: a locale-independent parse.
    const std::string ascii = plain.toStdString();
    double value = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    Q_UNUSED(end);
    // from_chars fails on magnitude alone here; an integer part means overflow, no integer part
    // means underflow.
    if (ec == std::errc::result_out_of_range) {
        // Too large with an integer part, too small without one.
        value = intDigits.isEmpty() ? 0.0 : std::numeric_limits<double>::infinity();
        if (negative)
            value = -value;
    }
    result.value = value;
    return result;
}

// Rounds by taking the floor and looking at the remainder: -2.5 has floor -3 and remainder 0.5,
// and -3 is odd, so the result is -2.
std::optional<qint64> roundHalfEven(double value, int bits) {
    if (!std::isfinite(value) || bits < 2 || bits > 64)
        return std::nullopt;
    double rounded = std::floor(value);
    const double rest = value - rounded;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(rounded, 2.0) != 0.0))
        rounded += 1.0;
    // Both bounds are powers of two, so exact as doubles.
    const double limit = std::ldexp(1.0, bits - 1);
    // With 16 bits the limit is 32768, so -32768 to 32767 pass and 32768 gives nothing.
    if (rounded < -limit || rounded >= limit)
        return std::nullopt;
    return static_cast<qint64>(rounded);
}

} // namespace zz
