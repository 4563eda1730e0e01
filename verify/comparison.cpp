/*
 * Compares the screen's parameter set either with a stored file's items or with the controller's
 * data blocks, and builds the messages that report the result. takeScreen first turns each field
 * text into a number, applying the rounding of that field's first table row, and reports a field
 * whose rounded value does not fit. compareWithFile and compareWithController then walk their
 * tables and collect a Difference for each value that does not match. decodeReadReplies decodes
 * read replies in readOrder, and compareEcho decodes a write command and its echo as if both were
 * read replies and compares their raw values.
 */
#include "verify/comparison.h"

#include <QCoreApplication>

#include "common/numeric.h"

#include <QStringList>

#include <array>

namespace zz::verify {

namespace {

using params::FieldId;
using R = Rounding;

// How each file item is compared, in file order.
struct FileCheck {
    // Must equal the layout item at the same index, which checksFollowLayout enforces.
    FieldId field; // the item's field, as the layout has it
    Rounding rounding;
};
// Repeated items name their field again; takeScreen uses only the first row for a field, so the
// rounding on a later repeat does not change the screen value.
constexpr std::array<FileCheck, files::kValueCount> kFileChecks{{
    {FieldId::ComboVel1, R::None},    {FieldId::Posi1Acc, R::None},
    {FieldId::Posi1Gensoku, R::None}, {FieldId::Posi1, R::None},
    {FieldId::Posi1Timer, R::None},   {FieldId::ComboVel1, R::None},
    {FieldId::Posi1Acc, R::None},     {FieldId::Posi1Gensoku, R::None},
    {FieldId::Posi1Timer, R::None},   {FieldId::ComboVel2, R::None},
    {FieldId::Posi2Acc, R::None},     {FieldId::Posi2Gensoku, R::None},
    {FieldId::Posi2, R::None},        {FieldId::Posi2Timer, R::Int16},
    {FieldId::ComboVel2, R::None},    {FieldId::Posi2Acc, R::None},
    {FieldId::Posi2Gensoku, R::None}, {FieldId::Posi2Timer, R::Int16},
    {FieldId::HomeSokudo, R::None},   {FieldId::HomePosi, R::None},
    {FieldId::OffsetSokudo, R::None}, {FieldId::OffsetPosi, R::Int32},
    {FieldId::SentanCount, R::None},  {FieldId::NoWorkCount, R::None},
    {FieldId::RestartDelay, R::None}, {FieldId::RevDir, R::None},
    {FieldId::LowKaijoCnt, R::None},  {FieldId::XXXCnt, R::None},
    {FieldId::Hensu1, R::None},       {FieldId::Hensu2, R::Int16},
}};

// Pairs each layout item with the rounding at the same index.
constexpr std::array<FileRow, files::kValueCount> fileRows() {
    std::array<FileRow, files::kValueCount> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = {files::kKqdLayout[i], kFileChecks[i].rounding};
    return rows;
}

// A reordered check table fails the build, so no item is ever compared under another item's
// rounding.
constexpr bool checksFollowLayout() {
    for (std::size_t i = 0; i < kFileChecks.size(); ++i) {
        if (kFileChecks[i].field != files::kKqdLayout[i].field)
            return false;
    }
    return true;
}
static_assert(checksFollowLayout());

constexpr std::array<FileRow, files::kValueCount> kFileTable = fileRows();

// The row order fixes the order of differences and which row gives a field its rounding; e.g.
// Posi1Timer is first met at "02" with Int16, and Posi2Timer at "03" with None.
const std::array<ControllerRow, 30> kControllerTable{{
    {"02", FieldId::ComboVel1, R::None},    {"02", FieldId::Posi1Acc, R::None},
    {"02", FieldId::Posi1Gensoku, R::None}, {"04", FieldId::ComboVel1, R::None},
    {"04", FieldId::Posi1Acc, R::None},     {"04", FieldId::Posi1Gensoku, R::None},
    {"02", FieldId::Posi1Timer, R::Int16},  {"04", FieldId::Posi1Timer, R::Int16},
    {"03", FieldId::ComboVel2, R::None},    {"03", FieldId::Posi2Acc, R::None},
    {"03", FieldId::Posi2Gensoku, R::None}, {"05", FieldId::ComboVel2, R::None},
    {"05", FieldId::Posi2Acc, R::None},     {"05", FieldId::Posi2Gensoku, R::None},
    {"02", FieldId::Posi1, R::None},        {"04", FieldId::Posi2, R::None},
    {"03", FieldId::Posi2Timer, R::None},   {"05", FieldId::Posi2Timer, R::None},
    {"00", FieldId::HomeSokudo, R::None},   {"00", FieldId::HomePosi, R::None},
    {"00", FieldId::OffsetSokudo, R::None}, {"00", FieldId::OffsetPosi, R::None},
    {"01", FieldId::SentanCount, R::None},  {"01", FieldId::NoWorkCount, R::None},
    {"01", FieldId::RestartDelay, R::None}, {"00", FieldId::RevDir, R::None},
    {"01", FieldId::LowKaijoCnt, R::None},  {"01", FieldId::XXXCnt, R::None},
    {"01", FieldId::Hensu1, R::None},       {"01", FieldId::Hensu2, R::Int16},
}};

// The number a screen text stands for under `rounding`, or nothing when the
// rounded value does not fit.
std::optional<ScreenValue> screenValue(const QString& text, Rounding rounding) {
    // With None, the number and text are taken as leadingDecimal reads them.
    const DecimalNumber n = leadingDecimal(text);
    if (rounding == R::None)
        return ScreenValue{n.value, n.text};
    // roundHalfEven gets width 16 or 32 from the rounding; an empty result means the value does
    // not fit.
    const auto rounded = roundHalfEven(n.value, rounding == R::Int16 ? 16 : 32);
    if (!rounded)
        return std::nullopt;
    // The text becomes the rounded integer, so a difference shows the value that was compared.
    return ScreenValue{double(*rounded), QString::number(*rounded)};
}

// These overloads let takeScreen read the field from either row type.
FieldId fieldOf(const FileRow& row) {
    return row.item.field;
}
FieldId fieldOf(const ControllerRow& row) {
    return row.field;
}

// Fields outside the group are skipped while the group is not in use. The first row for a field
// fills its slot, and the first failure returns at once with later slots left empty.
template <typename Row>
TakenScreen takeScreen(std::span<const Row> table, const params::ParameterSet& set) {
    TakenScreen taken;
    taken.screen.groupInUse = set.groupInUse;
    for (const Row& row : table) {
        if (!inUse(fieldOf(row), set.groupInUse))
            continue;
        auto& slot = taken.screen.values[params::index(fieldOf(row))];
        // A field already taken from an earlier row is not taken again.
        if (slot)
            continue;
        slot = screenValue(set[fieldOf(row)], row.rounding);
        if (!slot) {
            taken.outOfRange = fieldOf(row);
            return taken;
        }
    }
    return taken;
}

// Only fields in use count, so outside the group the group's fields may be empty.
bool anyEmpty(const params::ParameterSet& set, std::initializer_list<FieldId> fields) {
    for (FieldId id : fields) {
        if (inUse(id, set.groupInUse) && set[id].isEmpty())
            return true;
    }
    return false;
}

// The direction is not listed, so an empty direction never makes a set incomplete.
constexpr std::initializer_list<FieldId> kGroupFields{
    FieldId::HomeSokudo,  FieldId::HomePosi,    FieldId::OffsetSokudo, FieldId::OffsetPosi,
    FieldId::SentanCount, FieldId::NoWorkCount, FieldId::RestartDelay, FieldId::LowKaijoCnt,
    FieldId::XXXCnt,      FieldId::Hensu1,      FieldId::Hensu2};

// Blocks without a layout are passed over; the block number is matched as a C string.
const transfer::DecodedBlock* findBlock(std::span<const transfer::DecodedBlock> blocks,
                                        const char* number) {
    for (const transfer::DecodedBlock& b : blocks) {
        if (b.layout && qstrcmp(b.layout->number, number) == 0)
            return &b;
    }
    return nullptr;
}

} // namespace

std::span<const FileRow> fileTable() {
    return kFileTable;
}

std::span<const ControllerRow> controllerTable() {
    return kControllerTable;
}

// All of block "05" and block "04" apart from Posi2 repeat values; this matches the copy flags of
// the slice tables.
bool repeats(const ControllerRow& row) {
    return qstrcmp(row.block, "05") == 0 ||
           (qstrcmp(row.block, "04") == 0 && row.field != FieldId::Posi2);
}

// Hensu2 takes fieldLabel and every other field takes listedLabel; differenceMessage joins these
// labels as they are.
QString differenceLabel(FieldId field, bool repeat) {
    return field == FieldId::Hensu2 ? params::fieldLabel(field, repeat)
                                    : params::listedLabel(field, repeat);
}

bool inUse(FieldId field, bool groupInUse) {
    return groupInUse || !params::rule(field).inGroup;
}

TakenScreen takeScreenForFile(const params::ParameterSet& set) {
    return takeScreen(fileTable(), set);
}

TakenScreen takeScreenForController(const params::ParameterSet& set) {
    return takeScreen(controllerTable(), set);
}

// The deceleration fields are not required for a file comparison.
bool incompleteForFile(const params::ParameterSet& set) {
    return anyEmpty(set,
                    {FieldId::ComboVel1, FieldId::ComboVel2, FieldId::Posi1Acc, FieldId::Posi2Acc,
                     FieldId::Posi1, FieldId::Posi2, FieldId::Posi1Timer, FieldId::Posi2Timer}) ||
           anyEmpty(set, kGroupFields);
}

// A controller comparison also requires both deceleration fields.
bool incompleteForController(const params::ParameterSet& set) {
    return incompleteForFile(set) || anyEmpty(set, {FieldId::Posi1Gensoku, FieldId::Posi2Gensoku});
}

// A field with no slot, because it is outside the group or was never taken, is passed over. Each
// file item, repeats included, is compared with its field's single screen number.
std::vector<Difference> compareWithFile(const Screen& screen, const files::FileItems& items) {
    std::vector<Difference> differences;
    for (const FileRow& row : fileTable()) {
        const auto& mine = screen.values[params::index(row.item.field)];
        if (!inUse(row.item.field, screen.groupInUse) || !mine)
            continue;
        const files::FileValue& stored = items.at(row.item);
        // Numbers are compared exactly; the stored side is shown as leadingDecimal reads its text.
        if (stored.number != mine->number) {
            differences.push_back({differenceLabel(row.item.field, row.item.repeat), mine->text,
                                   leadingDecimal(stored.text).text, row.item.field,
                                   row.item.repeat});
        }
    }
    return differences;
}

SetComparison compareSets(const params::ParameterSet& set, const files::FileItems& items) {
    const TakenScreen taken = takeScreenForFile(set);
    // A field that does not fit stops the comparison and no differences are returned.
    if (taken.outOfRange)
        return {taken.outOfRange, {}};
    return {std::nullopt, compareWithFile(taken.screen, items)};
}

// Any wrong count or reply that fails to decode voids the whole read, so no comparison runs on
// partial data.
std::optional<std::vector<transfer::DecodedBlock>>
decodeReadReplies(std::span<const QByteArray> replies) {
    const QList<QByteArray> order = transfer::readOrder();
    if (qsizetype(replies.size()) != order.size())
        return std::nullopt;
    std::vector<transfer::DecodedBlock> blocks;
    for (qsizetype i = 0; i < order.size(); ++i) {
        auto decoded = transfer::decodeReply(order[i], replies[i]);
        if (!decoded)
            return std::nullopt;
        blocks.push_back(std::move(*decoded));
    }
    return blocks;
}

// A block or value missing from `blocks` gives nothing at all rather than a partial list.
std::optional<std::vector<Difference>>
compareWithController(const Screen& screen, std::span<const transfer::DecodedBlock> blocks) {
    std::vector<Difference> differences;
    for (const ControllerRow& row : controllerTable()) {
        const auto& mine = screen.values[params::index(row.field)];
        if (!inUse(row.field, screen.groupInUse) || !mine)
            continue;
        const transfer::DecodedBlock* block = findBlock(blocks, row.block);
        const transfer::DecodedValue* held = block ? block->find(row.field) : nullptr;
        if (!held)
            return std::nullopt;
        // Speeds travel as four times their value; every other value, the
        // direction included, is compared as the controller holds it.
        const bool speed = held->slice->conversion == transfer::Conversion::Speed;
        // E.g. raw 41 gives 10.25, which is compared with the screen's 10.25; the direction is
        // compared by its raw value, so raw 2 differs from a screen 0.
        const double number = speed ? held->raw / 4.0 : double(held->raw);
        if (number != mine->number) {
            differences.push_back({differenceLabel(row.field, repeats(row)), mine->text,
                                   speed ? held->text : QString::number(held->raw), row.field,
                                   repeats(row)});
        }
    }
    return differences;
}

std::optional<std::vector<Difference>> compareEcho(QByteArrayView command, QByteArrayView echo) {
    // The command must be a full 21-character write; the echo needs at least as many characters.
    if (command.size() != 5 + transfer::kDataLength || echo.size() < 5 + transfer::kDataLength)
        return std::nullopt;
    // Characters 3 and 4 of "0WD" + block are the block number.
    const QByteArray number = command.sliced(3, 2).toByteArray();
    // Both data parts read as the block's read reply would carry them.
    auto decode = [&number](QByteArrayView data) {
        // Wrapping each data part as a 23-character read reply makes decodeReply check it; the
        // marker "1F" and unknown blocks give nothing.
        return transfer::decodeReply(number, "0RD" + number + data.toByteArray() + "\r\n");
    };
    const auto sent = decode(command.sliced(5, transfer::kDataLength));
    const auto echoed = decode(echo.sliced(5, transfer::kDataLength));
    if (!sent || !echoed)
        return std::nullopt;
    auto text = [](const transfer::DecodedValue& v) {
        return v.slice->conversion == transfer::Conversion::Speed ? v.text : QString::number(v.raw);
    };
    std::vector<Difference> differences;
    for (const ControllerRow& row : controllerTable()) {
        // Only the rows of this command's block are compared.
        if (number != row.block)
            continue;
        const transfer::DecodedValue* mine = sent->find(row.field);
        const transfer::DecodedValue* theirs = echoed->find(row.field);
        // Raw values are compared, so a direction echoed as 2 differs from a sent 0 even though
        // both read as "0".
        if (mine && theirs && mine->raw != theirs->raw)
            differences.push_back({differenceLabel(row.field, repeats(row)), text(*mine),
                                   text(*theirs), row.field, repeats(row)});
    }
    return differences;
}

QString incompleteMessage() {
    return QCoreApplication::translate(
        "Verify", "データが入力されていない箇所があります。\r\n"
                  "データをすべて入力するか、ファイルからデータを読み込んでから実行して下さい。");
}

// The field is named by fieldLabel in the message.
QString outOfRangeMessage(FieldId field) {
    return QCoreApplication::translate("Verify", "「%1」の値が照合できる範囲を超えています。\r\n"
                                                 "値を確認してから実行して下さい。")
        .arg(params::fieldLabel(field));
}

// Labels are joined in difference order, and endOfList is applied once to the whole string.
QString differenceMessage(const std::vector<Difference>& differences) {
    QString labels;
    for (const Difference& d : differences)
        labels += d.label;
    return QCoreApplication::translate("Verify", "照合の結果、%1の値がちがっています。")
        .arg(params::endOfList(labels));
}

QString fileMatchMessage(const QString& storedName) {
    return QCoreApplication::translate("Verify",
                                       "画面に表示中のデータと %1 のデータは一致しています。")
        .arg(storedName);
}

QString controllerMatchMessage() {
    return QCoreApplication::translate(
        "Verify", "画面に表示中のデータとコントローラーのデータは一致しています。");
}

namespace {

// A heading names both sides, then one line per difference labels the field with fieldLabel and
// its repeat flag; lines are joined with CR LF and none follows the last.
QString details(const std::vector<Difference>& differences, const QString& mine,
                const QString& other) {
    QStringList lines;
    lines << QCoreApplication::translate("Verify", "ちがっている値（%1／%2）").arg(mine, other);
    for (const Difference& d : differences) {
        lines << QCoreApplication::translate("Verify", "%1：%2 %3　／　%4 %5")
                     .arg(params::fieldLabel(d.field, d.repeat), mine, d.screen, other, d.other);
    }
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

// The screen is always the first side; the second is the file or the controller.
QString differenceDetails(const std::vector<Difference>& differences, OtherSide side) {
    return details(differences, QCoreApplication::translate("Verify", "画面"),
                   side == OtherSide::File
                       ? QCoreApplication::translate("Verify", "ファイル")
                       : QCoreApplication::translate("Verify", "コントローラー"));
}

// Names the data that was sent and the controller's echo of it.
QString echoDetails(const std::vector<Difference>& differences) {
    return details(differences, QCoreApplication::translate("Verify", "送信"),
                   QCoreApplication::translate("Verify", "コントローラー"));
}

} // namespace zz::verify
