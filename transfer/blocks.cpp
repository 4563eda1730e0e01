/*
 * Builds one constant slice table for each controller data block, and the build fails unless every
 * table exactly fills the 16 data characters. Encoding and decoding both read these tables.
 * encodeBlock turns field texts into upper-case hexadecimal through wireValue and fits, and
 * decodeReply turns a read reply into raw numbers and display texts. showDecoded and setOfBlocks
 * move decoded values into a parameter set and held values. leftToController and
 * withControllerValues replace unacceptable group fields with the controller's own values before a
 * write, and takeWrittenHeld updates held values once a write is confirmed. The command and echo
 * helpers frame the "0RD" and "0WD" exchanges.
 */
#include "transfer/blocks.h"
#include "transfer/writecheck.h"

#include "common/hex.h"

#include "common/numeric.h"

#include <array>

namespace zz::transfer {

namespace {

using params::FieldId;
using C = Conversion;

// Builds a field slice; its null filler pointer is what every loop in this file tests to tell a
// field from a filler.
constexpr Slice field(int position, int width, FieldId id, Conversion conversion = C::Unchanged,
                      Held held = Held::None, bool copy = false) {
    // The brace order must follow Slice's member order: position, width, conversion, field, held,
    // copy, filler.
    return {position, width, conversion, id, held, copy, nullptr};
}

// Counts characters at compile time so a filler's width follows its text, e.g. "FF" gives 2 and
// "FFFFFFFFFFFF55AA" gives 16.
constexpr int length(const char* text) {
    int n = 0;
    while (text[n] != '\0')
        ++n;
    return n;
}

constexpr Slice filler(int position, const char* text) {
    // Every loop here skips a slice whose filler is set before reading its field, so the field id
    // of a filler is never read.
    return {position, length(text), C::Filler, FieldId::ComboVel1, Held::None, false, text};
}

// Blocks "02" and "04": the high-speed run with position No.1 or No.2. Block
// "04" repeats the run values of block "02".
constexpr std::array<Slice, 6> highSpeedRun(FieldId position, bool copy) {
    // Only the run values take `copy`; the position is always shown, so block "04" still fills
    // Posi2 on reading. The widths are 2+2+2+6+2+2 = 16.
    return {{
        field(1, 2, FieldId::ComboVel1, C::Speed, Held::None, copy),
        field(3, 2, FieldId::Posi1Acc, C::Unchanged, Held::None, copy),
        field(5, 2, FieldId::Posi1Gensoku, C::Unchanged, Held::None, copy),
        field(7, 6, position),
        field(13, 2, FieldId::Posi1Timer, C::Unchanged, Held::None, copy),
        filler(15, "FF"),
    }};
}

// Blocks "03" and "05": the low-speed run; block "05" is a copy of block "03".
constexpr std::array<Slice, 5> lowSpeedRun(bool copy) {
    // The widths are 2+2+2+2+8 = 16.
    return {{
        field(1, 2, FieldId::ComboVel2, C::Speed, Held::None, copy),
        field(3, 2, FieldId::Posi2Acc, C::Unchanged, Held::None, copy),
        field(5, 2, FieldId::Posi2Gensoku, C::Unchanged, Held::None, copy),
        field(7, 2, FieldId::Posi2Timer, C::Unchanged, Held::None, copy),
        filler(9, "FFFFFFFF"),
    }};
}

// Block "02" carries Posi1 and block "04" carries Posi2; both carry the same run fields, and only
// "04" marks them as copies.
constexpr auto kBlock02 = highSpeedRun(FieldId::Posi1, false);
constexpr auto kBlock04 = highSpeedRun(FieldId::Posi2, true);
// All of block "05" is a copy, so showDecoded fills nothing from it.
constexpr auto kBlock03 = lowSpeedRun(false);
constexpr auto kBlock05 = lowSpeedRun(true);

// Block "00": home return, offset and direction.
constexpr std::array<Slice, 6> kBlock00{{
    field(1, 2, FieldId::HomeSokudo, C::Unchanged, Held::HomeVel),
    field(3, 4, FieldId::HomePosi, C::Unchanged, Held::HomePosi),
    field(7, 2, FieldId::OffsetSokudo, C::Unchanged, Held::OffsetVel),
    field(9, 4, FieldId::OffsetPosi, C::Unchanged, Held::OffsetPosi),
    filler(13, "FF"),
    field(15, 2, FieldId::RevDir, C::Direction, Held::RevOppoDir),
}};

// Block "01": the sensor values. The restart delay comes before the no-work counter.
constexpr std::array<Slice, 8> kBlock01{{
    field(1, 2, FieldId::SentanCount, C::Unchanged, Held::SentanCounter),
    field(3, 2, FieldId::RestartDelay, C::Unchanged, Held::RestartDelay),
    field(5, 2, FieldId::NoWorkCount, C::Unchanged, Held::NoWorkCounter),
    field(7, 2, FieldId::LowKaijoCnt, C::Unchanged, Held::LowKaijoCounter),
    field(9, 2, FieldId::XXXCnt, C::Unchanged, Held::XXXCounter),
    field(11, 2, FieldId::Hensu1, C::Unchanged, Held::ZeroD_Hensu1),
    field(13, 2, FieldId::Hensu2, C::Unchanged, Held::ZeroE_Hensu2),
    filler(15, "FF"),
}};

// Block "1F": the marker that ends the run blocks of a write.
constexpr std::array<Slice, 1> kBlock1F{{filler(1, "FFFFFFFFFFFF55AA")}};

// Every block's slices follow each other without gap or overlap and fill the
// 16 data characters; the widths are those the controller uses.
template <std::size_t N> constexpr bool coversData(const std::array<Slice, N>& slices) {
    // The position the next slice must start at; positions count from 1.
    int next = 1;
    for (const Slice& s : slices) {
        // The full-width exception lets the marker block be one 16-character filler; other fillers
        // pass through the ordinary widths.
        const bool widthOk = s.width == 2 || s.width == 4 || s.width == 6 || s.width == 8 ||
                             (s.filler != nullptr && s.width == kDataLength);
        if (s.position != next || !widthOk)
            return false;
        next += s.width;
    }
    // Block "01", for example, has seven 2-wide fields and a 2-wide filler, so next ends at 17,
    // which is kDataLength + 1.
    return next == kDataLength + 1;
}
// A table with a gap, an overlap or an odd width stops the build instead of producing a malformed
// block.
static_assert(coversData(kBlock02) && coversData(kBlock04) && coversData(kBlock03) &&
              coversData(kBlock05) && coversData(kBlock00) && coversData(kBlock01) &&
              coversData(kBlock1F));

// Only the marker "1F" is not readable, which is why decodeReply refuses it.
const std::array<BlockLayout, 7> kBlocks{{
    {"02", true, kBlock02},
    {"04", true, kBlock04},
    {"03", true, kBlock03},
    {"05", true, kBlock05},
    {"00", true, kBlock00},
    {"01", true, kBlock01},
    {"1F", false, kBlock1F},
}};

// 16 hexadecimal characters; what is sent must be upper case, what is read may be either.
bool isHexData(QByteArrayView data, bool upperCaseOnly) {
    // Exactly 16 characters, so a short or long data part never passes.
    if (data.size() != kDataLength)
        return false;
    for (char c : data) {
        // A negative hexDigit result rejects the character; once a character is known to be
        // hexadecimal, c >= 'a' can only be a lower-case a to f.
        if (hexDigit(c) < 0 || (upperCaseOnly && c >= 'a'))
            return false;
    }
    return true;
}

// Does no validation of its own; callers check the digits with isHexData first. At most 8 digits
// are read, so the result fits, e.g. "1D" gives 29.
qint64 hexValue(QByteArrayView digits) {
    qint64 value = 0;
    for (char c : digits)
        value = value * 16 + hexDigit(c);
    return value;
}

// The byte comes from hexValue and is never negative, so byte % 4 indexes 0 to 3; e.g. 41 gives 10
// and ".25", that is "10.25".
QString speedText(qint64 byte) {
    static const char* const kQuarters[] = {"", ".25", ".5", ".75"};
    return QString::number(byte / 4) + QLatin1StringView(kQuarters[byte % 4]);
}

// The sign and the fraction digits of the number at the start of `text`, read
// the way numericValue() reads it; trailing zeros of the fraction are dropped.
struct NumberShape {
    bool negative = false;
    QStringView fraction; // "" when the number has no fraction
};

// Skips blanks and tabs, takes one sign, then integer digits, then the digits after a dot; e.g. "
// -3.2500x" gives negative and fraction "25".
NumberShape numberShape(QStringView text) {
    NumberShape shape;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        shape.negative = text[i++] == u'-';
    while (i < n && text[i] >= u'0' && text[i] <= u'9')
        ++i;
    // No dot right after the integer digits means no fraction, so "12abc" counts as whole.
    if (i >= n || text[i] != u'.')
        return shape;
    const qsizetype start = ++i;
    while (i < n && text[i] >= u'0' && text[i] <= u'9')
        ++i;
    shape.fraction = text.sliced(start, i - start);
    // Dropping trailing zeros makes "10.50" match "5" and lets "3.0" count as whole.
    while (!shape.fraction.isEmpty() && shape.fraction.back() == u'0')
        shape.fraction.chop(1);
    return shape;
}

// Whether `value` can travel in slice `s`: the encoder never widens a slice.
bool fits(const Slice& s, const std::optional<qint64>& value) {
    // An empty optional, a negative value or one of more than `width` hexadecimal digits fails,
    // e.g. width 2 admits 0 to 255. Widths reach at most 16, so the shift stays inside qint64.
    return value && *value >= 0 && *value < (qint64(1) << (4 * s.width));
}

} // namespace

// kBlocks has static storage, so this span and every pointer findBlock returns stay valid for the
// whole run.
std::span<const BlockLayout> blockLayouts() {
    return kBlocks;
}

// Matches bytes exactly, so "1f" finds no block.
const BlockLayout* findBlock(QByteArrayView number) {
    for (const BlockLayout& b : kBlocks) {
        if (number == QByteArrayView(b.number))
            return &b;
    }
    return nullptr;
}

// decodeReadReplies expects one reply for each entry, in exactly this order.
QList<QByteArray> readOrder() {
    return {"02", "04", "00", "01", "03", "05"};
}

QList<QByteArray> writeOrder(bool groupInUse) {
    // The marker "1F" always follows the run blocks, and the group's blocks come after it.
    QList<QByteArray> order{"02", "04", "03", "05", "1F"};
    if (groupInUse)
        order << "00"
              << "01";
    return order;
}

// The first field slice carrying `id` wins. Both "02" and "04" give their speed field Speed, so it
// does not matter which comes first.
Conversion conversionOf(FieldId id) {
    for (const BlockLayout& b : kBlocks) {
        for (const Slice& s : b.slices) {
            if (s.filler == nullptr && s.field == id)
                return s.conversion;
        }
    }
    return C::Unchanged;
}

std::optional<qint64> wireValue(FieldId id, QStringView text) {
    const Conversion conversion = conversionOf(id);
    // Any text that is not numerically 1, including an empty one, gives 0, so the direction always
    // has a value.
    if (conversion == C::Direction)
        return numericValue(text) == 1 ? 1 : 0;
    if (text.isEmpty())
        return std::nullopt;
    const qint64 whole = numericValue(text);
    const NumberShape shape = numberShape(text);
    const QStringView fraction = shape.fraction;
    // Any other field takes only whole numbers: "2.5" gives nothing, "2.0" gives 2.
    if (conversion != C::Speed)
        return fraction.isEmpty() ? std::optional<qint64>(whole) : std::nullopt;

    // Only the quarter fractions are accepted; "10.1" gives nothing.
    int quarter = 0;
    if (fraction == u"25")
        quarter = 1;
    else if (fraction == u"5")
        quarter = 2;
    else if (fraction == u"75")
        quarter = 3;
    else if (!fraction.isEmpty())
        return std::nullopt;
    // Far beyond any slice: keep it far beyond without overflowing.
    constexpr qint64 kHuge = qint64(1) << 60;
    // Clamping keeps the multiplication by 4 below overflow, and fits then rejects the clamped
    // value.
    if (whole >= kHuge || whole <= -kHuge)
        return whole > 0 ? kHuge : -kHuge;
    // The magnitude of the integer part times four plus the quarter, with the sign taken from the
    // text; e.g. "-3.5" gives 3*4+2 = 14, then -14.
    const qint64 quarters = (whole < 0 ? -whole : whole) * 4 + quarter;
    return shape.negative ? -quarters : quarters;
}

// An unknown number returns empty data and no misfit. The marker "1F" has only a filler and always
// encodes to its constant.
EncodedBlock encodeBlock(QByteArrayView number, const params::ParameterSet& set) {
    EncodedBlock result;
    const BlockLayout* layout = findBlock(number);
    if (layout == nullptr)
        return result;
    QByteArray data;
    data.reserve(kDataLength);
    for (const Slice& s : layout->slices) {
        if (s.filler != nullptr) {
            data += s.filler;
            continue;
        }
        const std::optional<qint64> value = wireValue(s.field, set[s.field]);
        // Stops at the first field that does not fit and leaves data empty, so ok() is false and
        // misfit names that field.
        if (!fits(s, value)) {
            result.misfit = s.field;
            return result;
        }
        // fits guarantees no more than `width` digits, so padding only adds zeros; e.g. 41 at
        // width 2 gives "29", and 1000 at width 6 gives "0003E8".
        data += QByteArray::number(*value, 16).toUpper().rightJustified(s.width, '0');
    }
    result.data = data;
    return result;
}

// The returned pointer points into `values` and is valid only while that vector is unchanged.
const DecodedValue* DecodedBlock::find(FieldId id) const {
    for (const DecodedValue& v : values) {
        if (v.slice->field == id)
            return &v;
    }
    return nullptr;
}

// Reply layout: the five-character echo "0RD"+number, 16 data characters, then CR LF, 23 in all.
std::optional<DecodedBlock> decodeReply(QByteArrayView number, QByteArrayView reply) {
    const BlockLayout* layout = findBlock(number);
    if (layout == nullptr || !layout->readable)
        return std::nullopt;
    if (!isBlockEcho(readCommand(number), reply) || !reply.endsWith("\r\n"))
        return std::nullopt;
    // isBlockEcho has checked the length, so characters 5 to 20 are the data part.
    const QByteArrayView data = reply.sliced(5, kDataLength);
    if (!isHexData(data, false))
        return std::nullopt;

    DecodedBlock block;
    block.layout = layout;
    for (const Slice& s : layout->slices) {
        if (s.filler != nullptr)
            continue;
        // Slice positions count from 1 and views from 0.
        const qint64 raw = hexValue(data.sliced(s.position - 1, s.width));
        QString text;
        switch (s.conversion) {
        case C::Speed:
            text = speedText(raw);
            break;
        case C::Direction:
            // Only raw 1 reads as reverse; "02" reads as "0".
            text = raw == 1 ? QStringLiteral("1") : QStringLiteral("0");
            break;
        case C::Unchanged:
        // Fillers are skipped above; this case keeps the switch complete.
        case C::Filler:
            text = QString::number(raw);
            break;
        }
        // `&s` points into the static table, so the slice pointer outlives the decoded block.
        block.values.push_back({&s, raw, text});
    }
    return block;
}

// Held values are set even for slices that fill no field. A direction slice passes true or false,
// other slices the raw value.
std::vector<FieldId> showDecoded(const DecodedBlock& block, params::ParameterSet& set,
                                 params::HeldValues& held) {
    std::vector<FieldId> filled;
    for (const DecodedValue& v : block.values) {
        const Slice& s = *v.slice;
        if (s.held != Held::None)
            setHeldValue(held, s.held, s.conversion == C::Direction ? v.raw == 1 : v.raw);
        // Copies are skipped so that block "04" does not fill the run fields from its copies and
        // block "05" fills nothing.
        if (s.copy)
            continue;
        set[s.field] = v.text;
        filled.push_back(s.field);
    }
    return filled;
}

params::ParameterSet setOfBlocks(std::span<const DecodedBlock> blocks) {
    // groupInUse is set so the group's fields count; the held values filled along the way are
    // dropped.
    params::ParameterSet set = params::ParameterSet::fresh();
    set.groupInUse = true;
    params::HeldValues held;
    for (const DecodedBlock& b : blocks)
        showDecoded(b, set, held);
    return set;
}

std::vector<FieldId> leftToController(const params::ParameterSet& set) {
    std::vector<FieldId> left;
    // Outside the group nothing is sent from blocks "00" and "01", so nothing is left to the
    // controller.
    if (!set.groupInUse)
        return left;
    // Both numbers are in kBlocks, so neither pointer is null. The direction is skipped because
    // wireValue always gives it 0 or 1.
    for (const BlockLayout* layout : {findBlock("00"), findBlock("01")}) {
        for (const Slice& s : layout->slices) {
            if (s.filler == nullptr && s.conversion != C::Direction &&
                !inWriteRange(s.field, set[s.field]))
                left.push_back(s.field);
        }
    }
    return left;
}

params::ParameterSet withControllerValues(const params::ParameterSet& set,
                                          std::span<const DecodedBlock> blocks) {
    params::ParameterSet sent = set;
    for (const FieldId field : leftToController(set)) {
        for (const DecodedBlock& block : blocks) {
            // Only a non-copy value is taken, and the first block carrying the field wins; a field
            // that no block carries keeps its own text.
            if (const DecodedValue* v = block.find(field); v && !v->slice->copy) {
                sent[field] = v->text;
                break;
            }
        }
    }
    return sent;
}

// Held values are recomputed from the texts that were encoded, not read from the echo; only blocks
// "00" and "01" have held slices.
void takeWrittenHeld(QByteArrayView number, const params::ParameterSet& set,
                     params::HeldValues& held) {
    const BlockLayout* layout = findBlock(number);
    if (layout == nullptr)
        return;
    for (const Slice& s : layout->slices) {
        if (s.held == Held::None)
            continue;
        const std::optional<qint64> value = wireValue(s.field, set[s.field]);
        // A value that does not fit its slice could not have been sent, so its held value stays as
        // it was.
        if (fits(s, value))
            setHeldValue(held, s.held, *value);
    }
}

QByteArray readCommand(QByteArrayView number) {
    return "0RD" + number.toByteArray();
}

// Lower-case, short or non-hexadecimal data, or an unknown block, gives an empty command.
QByteArray writeCommand(QByteArrayView number, QByteArrayView data) {
    if (findBlock(number) == nullptr || !isHexData(data, true))
        return {};
    return "0WD" + number.toByteArray() + data.toByteArray();
}

bool isBlockEcho(QByteArrayView command, QByteArrayView reply) {
    // Only the five-character prefix is compared; the data part is left to the caller.
    return command.size() >= 5 && reply.size() == kBlockReplyLength &&
           reply.first(5) == command.first(5);
}

WriteEcho judgeWriteEcho(QByteArrayView command, QByteArrayView reply) {
    // The command must be exactly "0WD" + two-character block + 16 data characters, 21 in all.
    if (command.size() != 5 + kDataLength || !isBlockEcho(command, reply) ||
        !reply.endsWith("\r\n"))
        return WriteEcho::Malformed;
    const QByteArrayView data = reply.sliced(5, kDataLength);
    // A byte-for-byte comparison, so an echo with the same digits in lower case counts as
    // OtherData.
    if (data == command.sliced(5))
        return WriteEcho::Same;
    return isHexData(data, false) ? WriteEcho::OtherData : WriteEcho::Malformed;
}

} // namespace zz::transfer
