#include "transfer/writecheck.h"

#include "transfer/blocks.h"

#include <QCoreApplication>
#include <array>

namespace zz::transfer {

namespace {

using params::FieldId;

struct RangeRule {
    FieldId field;
    qint64 lower; // both bounds inclusive, in the units the field shows
    qint64 upper;
    bool groupOnly;
};

// In the order the checks run, which is also the order of the labels in the
// message.
const std::array<RangeRule, 22> kRangeRules{{
    {FieldId::ComboVel1, 1, 30, false},    {FieldId::ComboVel2, 1, 30, false},
    {FieldId::Posi1Acc, 1, 3, false},      {FieldId::Posi2Acc, 1, 3, false},
    {FieldId::Posi1Gensoku, 1, 3, false},  {FieldId::Posi2Gensoku, 1, 3, false},
    {FieldId::Posi1, 0, 16777215, false},  {FieldId::Posi2, 0, 16777215, false},
    {FieldId::Posi1Timer, 0, 255, false},  {FieldId::Posi2Timer, 0, 255, false},
    {FieldId::HomeSokudo, 1, 16, true},    {FieldId::HomePosi, 1, 600, true},
    {FieldId::OffsetSokudo, 1, 16, true},  {FieldId::OffsetPosi, 1, 600, true},
    {FieldId::SentanCount, 1, 255, true},  {FieldId::NoWorkCount, 1, 255, true},
    {FieldId::RestartDelay, 1, 255, true}, {FieldId::RevDir, 0, 1, true},
    {FieldId::LowKaijoCnt, 1, 255, true},  {FieldId::XXXCnt, 1, 255, true},
    {FieldId::Hensu1, 1, 255, true},       {FieldId::Hensu2, 1, 255, true},
}};

// Whether field `r` of `set` is checked: a field of the group only while the
// group is in use, and only where the user can fill it. A field the user
// cannot fill never refuses a write: empty or out of its range, the write
// leaves it to the controller, which keeps its own value there.
bool takesPart(const RangeRule& r, const params::ParameterSet& set, bool homeEditable) {
    if (r.groupOnly && !set.groupInUse)
        return false;
    return params::userCanFill(r.field, homeEditable);
}

bool inRange(const RangeRule& r, const QString& text) {
    const qint64 scale = conversionOf(r.field) == Conversion::Speed ? 4 : 1;
    const std::optional<qint64> value = wireValue(r.field, text);
    return value && *value >= r.lower * scale && *value <= r.upper * scale;
}

} // namespace

bool inWriteRange(params::FieldId field, const QString& text) {
    for (const RangeRule& r : kRangeRules) {
        if (r.field == field)
            return !text.isEmpty() && inRange(r, text);
    }
    return true;
}

WriteCheck checkForWrite(const params::ParameterSet& set, bool homeEditable) {
    WriteCheck check;
    // Every field must hold a value; the direction always does.
    for (const RangeRule& r : kRangeRules) {
        if (r.field != FieldId::RevDir && takesPart(r, set, homeEditable) && set[r.field].isEmpty())
            check.failing.push_back(r.field);
    }
    if (!check.failing.empty()) {
        check.outcome = WriteCheckOutcome::EmptyField;
        check.message = QCoreApplication::translate(
            "WriteCheck", "データが入力されていないところがあります。\r\n"
                          "データをすべて入力してから再度実行してください。");
        return check;
    }

    QString labels;
    int canFail = 0; // the direction is 1 or 0 and so always in range
    for (const RangeRule& r : kRangeRules) {
        if (!takesPart(r, set, homeEditable))
            continue;
        if (r.field != FieldId::RevDir)
            ++canFail;
        if (!inRange(r, set[r.field])) {
            check.failing.push_back(r.field);
            labels += params::listedLabel(r.field);
        }
    }
    if (check.failing.empty())
        return check;
    if (static_cast<int>(check.failing.size()) == canFail) {
        check.outcome = WriteCheckOutcome::AllOutOfRange;
        check.message = QCoreApplication::translate(
            "WriteCheck", "数値が入力されていません。\r\n"
                          "数値を入力後にコントローラーへ書き込みを行ってください。");
        return check;
    }
    check.outcome = WriteCheckOutcome::OutOfRange;
    labels = params::endOfList(labels);
    check.message =
        QCoreApplication::translate("WriteCheck", "%1の数値が有効範囲にありません。\r\n"
                                                  "数値を確認し、再度実行してください。")
            .arg(labels);
    return check;
}

QStringList writeCheckLines(const params::ParameterSet& set, const QString& source) {
    const transfer::WriteCheck check = transfer::checkForWrite(set);
    if (check.outcome == transfer::WriteCheckOutcome::Pass)
        return {};
    QStringList text{check.message};
    if (!source.isEmpty())
        text << source;
    for (const params::FieldId field : check.failing) {
        const auto range = transfer::writeRange(field);
        if (!range)
            continue;
        text << (set[field].isEmpty()
                     ? QCoreApplication::translate("WriteCheck", "  %1：空欄").arg(range->label)
                     : QCoreApplication::translate("WriteCheck", "  %1：%2（%3～%4）")
                           .arg(range->label, set[field])
                           .arg(range->lower)
                           .arg(range->upper));
    }
    return text;
}

std::optional<WriteRange> writeRange(params::FieldId field) {
    for (const RangeRule& r : kRangeRules) {
        if (r.field == field)
            return WriteRange{r.lower, r.upper, params::fieldLabel(field)};
    }
    return std::nullopt;
}

QString reverseDirectionQuestion() {
    return QCoreApplication::translate("WriteCheck",
                                       "通常の使用において、回転方向を反対方向に変更すると、"
                                       "パーツフィーダーが故障します。\r\n"
                                       "回転方向の設定は、通常の使用では変更しないで下さい。\r\n"
                                       "回転方向の設定を変更しますか？");
}

bool writesReversedDirection(const params::ParameterSet& set) {
    return set.groupInUse && wireValue(FieldId::RevDir, set[FieldId::RevDir]) == 1;
}

} // namespace zz::transfer
