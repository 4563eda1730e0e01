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
    FieldId field; // the item's field, as the layout has it
    Rounding rounding;
    const char* label;
};
constexpr std::array<FileCheck, files::kValueCount> kFileChecks{{
    {FieldId::ComboVel1, R::None, QT_TRANSLATE_NOOP("Verify", "高速－速度、")},
    {FieldId::Posi1Acc, R::None, QT_TRANSLATE_NOOP("Verify", "高速－加速、")},
    {FieldId::Posi1Gensoku, R::None, QT_TRANSLATE_NOOP("Verify", "高速－減速、")},
    {FieldId::Posi1, R::None, QT_TRANSLATE_NOOP("Verify", "位置１、")},
    {FieldId::Posi1Timer, R::None, QT_TRANSLATE_NOOP("Verify", "高速－停止時間、")},
    {FieldId::ComboVel1, R::None, QT_TRANSLATE_NOOP("Verify", "高速－速度②、")},
    {FieldId::Posi1Acc, R::None, QT_TRANSLATE_NOOP("Verify", "高速－加速②、")},
    {FieldId::Posi1Gensoku, R::None, QT_TRANSLATE_NOOP("Verify", "高速－減速②、")},
    {FieldId::Posi1Timer, R::None, QT_TRANSLATE_NOOP("Verify", "高速－停止時間②、")},
    {FieldId::ComboVel2, R::None, QT_TRANSLATE_NOOP("Verify", "低速－速度、")},
    {FieldId::Posi2Acc, R::None, QT_TRANSLATE_NOOP("Verify", "低速－加速、")},
    {FieldId::Posi2Gensoku, R::None, QT_TRANSLATE_NOOP("Verify", "低速－減速、")},
    {FieldId::Posi2, R::None, QT_TRANSLATE_NOOP("Verify", "位置２、")},
    {FieldId::Posi2Timer, R::Int16, QT_TRANSLATE_NOOP("Verify", "低速－停止時間、")},
    {FieldId::ComboVel2, R::None, QT_TRANSLATE_NOOP("Verify", "低速－速度②、")},
    {FieldId::Posi2Acc, R::None, QT_TRANSLATE_NOOP("Verify", "低速－加速②、")},
    {FieldId::Posi2Gensoku, R::None, QT_TRANSLATE_NOOP("Verify", "低速－減速②、")},
    {FieldId::Posi2Timer, R::Int16, QT_TRANSLATE_NOOP("Verify", "低速－停止時間②、")},
    {FieldId::HomeSokudo, R::None, QT_TRANSLATE_NOOP("Verify", "原点復帰速度、")},
    {FieldId::HomePosi, R::None, QT_TRANSLATE_NOOP("Verify", "原点復帰ﾊﾟﾙｽ、")},
    {FieldId::OffsetSokudo, R::None, QT_TRANSLATE_NOOP("Verify", "ｵﾌｾｯﾄ移動速度、")},
    {FieldId::OffsetPosi, R::Int32, QT_TRANSLATE_NOOP("Verify", "ｵﾌｾｯﾄﾊﾟﾙｽ、")},
    {FieldId::SentanCount, R::None, QT_TRANSLATE_NOOP("Verify", "先端検出ｶｳﾝﾀｰ、")},
    {FieldId::NoWorkCount, R::None, QT_TRANSLATE_NOOP("Verify", "ﾜｰｸなし検出ｶｳﾝﾀｰ、")},
    {FieldId::RestartDelay, R::None, QT_TRANSLATE_NOOP("Verify", "ｾﾝｻｰ停止後再ｽﾀｰﾄﾃﾞｨﾚｲ、")},
    {FieldId::RevDir, R::None, QT_TRANSLATE_NOOP("Verify", "回転方向逆転、")},
    {FieldId::LowKaijoCnt, R::None, QT_TRANSLATE_NOOP("Verify", "低速解除ｶｳﾝﾀ、")},
    {FieldId::XXXCnt, R::None, QT_TRANSLATE_NOOP("Verify", "高速運転ｶｳﾝﾀ、")},
    {FieldId::Hensu1, R::None, QT_TRANSLATE_NOOP("Verify", "SP1、")},
    {FieldId::Hensu2, R::Int16, "SP2"},
}};

constexpr std::array<FileRow, files::kValueCount> fileRows() {
    std::array<FileRow, files::kValueCount> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = {files::kKqdLayout[i], kFileChecks[i].rounding, kFileChecks[i].label};
    return rows;
}

constexpr bool checksFollowLayout() {
    for (std::size_t i = 0; i < kFileChecks.size(); ++i) {
        if (kFileChecks[i].field != files::kKqdLayout[i].field)
            return false;
    }
    return true;
}
static_assert(checksFollowLayout());

constexpr std::array<FileRow, files::kValueCount> kFileTable = fileRows();

const std::array<ControllerRow, 30> kControllerTable{{
    {"02", FieldId::ComboVel1, R::None, QT_TRANSLATE_NOOP("Verify", "高速－速度、")},
    {"02", FieldId::Posi1Acc, R::None, QT_TRANSLATE_NOOP("Verify", "高速－加速、")},
    {"02", FieldId::Posi1Gensoku, R::None, QT_TRANSLATE_NOOP("Verify", "高速－減速、")},
    {"04", FieldId::ComboVel1, R::None, QT_TRANSLATE_NOOP("Verify", "(高速－速度②)、")},
    {"04", FieldId::Posi1Acc, R::None, QT_TRANSLATE_NOOP("Verify", "(高速－加速②)、")},
    {"04", FieldId::Posi1Gensoku, R::None, QT_TRANSLATE_NOOP("Verify", "(高速－減速②)、")},
    {"02", FieldId::Posi1Timer, R::Int16, QT_TRANSLATE_NOOP("Verify", "高速－停止時間、")},
    {"04", FieldId::Posi1Timer, R::Int16, QT_TRANSLATE_NOOP("Verify", "(高速－停止時間)②、")},
    {"03", FieldId::ComboVel2, R::None, QT_TRANSLATE_NOOP("Verify", "低速－速度、")},
    {"03", FieldId::Posi2Acc, R::None, QT_TRANSLATE_NOOP("Verify", "低速－加速、")},
    {"03", FieldId::Posi2Gensoku, R::None, QT_TRANSLATE_NOOP("Verify", "低速－減速、")},
    {"05", FieldId::ComboVel2, R::None, QT_TRANSLATE_NOOP("Verify", "(低速－速度②)、")},
    {"05", FieldId::Posi2Acc, R::None, QT_TRANSLATE_NOOP("Verify", "(低速－加速②)、")},
    {"05", FieldId::Posi2Gensoku, R::None, QT_TRANSLATE_NOOP("Verify", "(低速－減速②)、")},
    {"02", FieldId::Posi1, R::None, QT_TRANSLATE_NOOP("Verify", "位置１、")},
    {"04", FieldId::Posi2, R::None, QT_TRANSLATE_NOOP("Verify", "位置２、")},
    {"03", FieldId::Posi2Timer, R::None, QT_TRANSLATE_NOOP("Verify", "低速－停止時間、")},
    {"05", FieldId::Posi2Timer, R::None, QT_TRANSLATE_NOOP("Verify", "(低速－停止時間②)、")},
    {"00", FieldId::HomeSokudo, R::None, QT_TRANSLATE_NOOP("Verify", "原点復帰速度、")},
    {"00", FieldId::HomePosi, R::None, QT_TRANSLATE_NOOP("Verify", "原点復帰ﾊﾟﾙｽ、")},
    {"00", FieldId::OffsetSokudo, R::None, QT_TRANSLATE_NOOP("Verify", "ｵﾌｾｯﾄ速度、")},
    {"00", FieldId::OffsetPosi, R::None, QT_TRANSLATE_NOOP("Verify", "ｵﾌｾｯﾄﾊﾟﾙｽ、")},
    {"01", FieldId::SentanCount, R::None, QT_TRANSLATE_NOOP("Verify", "先端検出ｶｳﾝﾀｰ、")},
    {"01", FieldId::NoWorkCount, R::None, QT_TRANSLATE_NOOP("Verify", "ﾜｰｸなしｶｳﾝﾀｰ、")},
    {"01", FieldId::RestartDelay, R::None, QT_TRANSLATE_NOOP("Verify", "ｾﾝｻｰ停止後再ｽﾀｰﾄﾃﾞｨﾚｰ、")},
    {"00", FieldId::RevDir, R::None, QT_TRANSLATE_NOOP("Verify", "回転方向逆転、")},
    {"01", FieldId::LowKaijoCnt, R::None, QT_TRANSLATE_NOOP("Verify", "低速解除ｶｳﾝﾀ、")},
    {"01", FieldId::XXXCnt, R::None, QT_TRANSLATE_NOOP("Verify", "高速運転ｶｳﾝﾀ、")},
    {"01", FieldId::Hensu1, R::None, QT_TRANSLATE_NOOP("Verify", "SP1、")},
    {"01", FieldId::Hensu2, R::Int16, "SP2"},
}};

// The number a screen text stands for under `rounding`, or nothing when the
// rounded value does not fit.
std::optional<ScreenValue> screenValue(const QString& text, Rounding rounding) {
    const DecimalNumber n = leadingDecimal(text);
    if (rounding == R::None)
        return ScreenValue{n.value, n.text};
    const auto rounded = roundHalfEven(n.value, rounding == R::Int16 ? 16 : 32);
    if (!rounded)
        return std::nullopt;
    return ScreenValue{double(*rounded), QString::number(*rounded)};
}

FieldId fieldOf(const FileRow& row) {
    return row.item.field;
}
FieldId fieldOf(const ControllerRow& row) {
    return row.field;
}

template <typename Row>
TakenScreen takeScreen(std::span<const Row> table, const params::ParameterSet& set) {
    TakenScreen taken;
    taken.screen.groupInUse = set.groupInUse;
    for (const Row& row : table) {
        if (!inUse(fieldOf(row), set.groupInUse))
            continue;
        auto& slot = taken.screen.values[params::index(fieldOf(row))];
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

bool anyEmpty(const params::ParameterSet& set, std::initializer_list<FieldId> fields) {
    for (FieldId id : fields) {
        if (inUse(id, set.groupInUse) && set[id].isEmpty())
            return true;
    }
    return false;
}

constexpr std::initializer_list<FieldId> kGroupFields{
    FieldId::HomeSokudo,  FieldId::HomePosi,    FieldId::OffsetSokudo, FieldId::OffsetPosi,
    FieldId::SentanCount, FieldId::NoWorkCount, FieldId::RestartDelay, FieldId::LowKaijoCnt,
    FieldId::XXXCnt,      FieldId::Hensu1,      FieldId::Hensu2};

const transfer::DecodedBlock* findBlock(std::span<const transfer::DecodedBlock> blocks,
                                        const char* number) {
    for (const transfer::DecodedBlock& b : blocks) {
        if (b.layout && qstrcmp(b.layout->number, number) == 0)
            return &b;
    }
    return nullptr;
}

QString withoutComma(const QString& label) {
    if (label.endsWith(u", "))
        return label.chopped(2);
    return label.endsWith(u'、') ? label.chopped(1) : label;
}

} // namespace

std::span<const FileRow> fileTable() {
    return kFileTable;
}

std::span<const ControllerRow> controllerTable() {
    return kControllerTable;
}

bool repeats(const ControllerRow& row) {
    return qstrcmp(row.block, "05") == 0 ||
           (qstrcmp(row.block, "04") == 0 && row.field != FieldId::Posi2);
}

QString itemLabel(FieldId field, bool repeat) {
    for (const FileRow& row : fileTable()) {
        if (row.item.field == field && row.item.repeat == repeat)
            return withoutComma(QCoreApplication::translate("Verify", row.label));
    }
    return params::fieldText(params::rule(field).accessibleName);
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

bool incompleteForFile(const params::ParameterSet& set) {
    return anyEmpty(set,
                    {FieldId::ComboVel1, FieldId::ComboVel2, FieldId::Posi1Acc, FieldId::Posi2Acc,
                     FieldId::Posi1, FieldId::Posi2, FieldId::Posi1Timer, FieldId::Posi2Timer}) ||
           anyEmpty(set, kGroupFields);
}

bool incompleteForController(const params::ParameterSet& set) {
    return incompleteForFile(set) || anyEmpty(set, {FieldId::Posi1Gensoku, FieldId::Posi2Gensoku});
}

std::vector<Difference> compareWithFile(const Screen& screen, const files::FileItems& items) {
    std::vector<Difference> differences;
    for (const FileRow& row : fileTable()) {
        const auto& mine = screen.values[params::index(row.item.field)];
        if (!inUse(row.item.field, screen.groupInUse) || !mine)
            continue;
        const files::FileValue& stored = items.at(row.item);
        if (stored.number != mine->number) {
            differences.push_back({QCoreApplication::translate("Verify", row.label), mine->text,
                                   leadingDecimal(stored.text).text, row.item.field,
                                   row.item.repeat});
        }
    }
    return differences;
}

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
        const double number = speed ? held->raw / 4.0 : double(held->raw);
        if (number != mine->number) {
            differences.push_back({QCoreApplication::translate("Verify", row.label), mine->text,
                                   speed ? held->text : QString::number(held->raw), row.field,
                                   repeats(row)});
        }
    }
    return differences;
}

std::optional<std::vector<Difference>> compareEcho(QByteArrayView command, QByteArrayView echo) {
    if (command.size() != 5 + transfer::kDataLength || echo.size() < 5 + transfer::kDataLength)
        return std::nullopt;
    const QByteArray number = command.sliced(3, 2).toByteArray();
    // Both data parts read as the block's read reply would carry them.
    auto decode = [&number](QByteArrayView data) {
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
        if (number != row.block)
            continue;
        const transfer::DecodedValue* mine = sent->find(row.field);
        const transfer::DecodedValue* theirs = echoed->find(row.field);
        if (mine && theirs && mine->raw != theirs->raw)
            differences.push_back({QCoreApplication::translate("Verify", row.label), text(*mine),
                                   text(*theirs), row.field, repeats(row)});
    }
    return differences;
}

QString incompleteMessage() {
    return QCoreApplication::translate(
        "Verify", "データが入力されていない箇所があります。\r\n"
                  "データをすべて入力するか、ファイルからデータを読み込んでから実行して下さい。");
}

QString outOfRangeMessage(FieldId field) {
    return QCoreApplication::translate("Verify", "「%1」の値が照合できる範囲を超えています。\r\n"
                                                 "値を確認してから実行して下さい。")
        .arg(params::fieldText(params::rule(field).accessibleName));
}

QString differenceMessage(const std::vector<Difference>& differences) {
    QString labels;
    for (const Difference& d : differences)
        labels += d.label;
    // An English label ends with ", " where a Japanese one ends with "、".
    if (labels.endsWith(u", "))
        labels.chop(2);
    return QCoreApplication::translate("Verify", "照合の結果、%1の値がちがっています。")
        .arg(labels);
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

QString details(const std::vector<Difference>& differences, const QString& mine,
                const QString& other) {
    QStringList lines;
    lines << QCoreApplication::translate("Verify", "ちがっている値（%1／%2）").arg(mine, other);
    for (const Difference& d : differences) {
        lines << QCoreApplication::translate("Verify", "%1：%2 %3　／　%4 %5")
                     .arg(withoutComma(d.label), mine, d.screen, other, d.other);
    }
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

QString differenceDetails(const std::vector<Difference>& differences, OtherSide side) {
    return details(differences, QCoreApplication::translate("Verify", "画面"),
                   side == OtherSide::File
                       ? QCoreApplication::translate("Verify", "ファイル")
                       : QCoreApplication::translate("Verify", "コントローラー"));
}

QString echoDetails(const std::vector<Difference>& differences) {
    return details(differences, QCoreApplication::translate("Verify", "送信"),
                   QCoreApplication::translate("Verify", "コントローラー"));
}

} // namespace zz::verify
