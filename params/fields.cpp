/*
 * Holds one constant rule row per parameter field and the lookups over it: by FieldId through
 * index(), by widget object name, and as the whole table. Display strings are marked with
 * QT_TRANSLATE_NOOP in the "Field" context and translated only when shown, through fieldText and
 * the label helpers. userCanFill says which fields the user may type into, and stableKey gives
 * each field a fixed English key independent of translations and widget names.
 */
#include "params/fields.h"

#include <QCoreApplication>

namespace zz::params {

namespace {

using K = FieldKind;
using W = NextWhen;

// These hover texts are shared by several rows. Marking them only records them for translation;
// fieldText translates them when shown.
constexpr const char* kSpeedHover = QT_TRANSLATE_NOOP("Field", "1～30の整数");
constexpr const char* kStepHover = QT_TRANSLATE_NOOP("Field", "1～3の3段階で選択");
constexpr const char* kByteHover = QT_TRANSLATE_NOOP("Field", "1～255の整数");

// One row a field: how it is shown, what typing it accepts, what leaving it
// accepts and where Enter goes.
const std::array<FieldRule, kFieldCount> kTable{{
    {FieldId::ComboVel1, "comboVEL1", K::SpeedList, false, QT_TRANSLATE_NOOP("Field", "速度"),
     QT_TRANSLATE_NOOP("Field", "高速－速度"), kSpeedHover, "", "1", 2, 30, "UpDown1", "",
     W::Always},
    {FieldId::ComboVel2, "comboVEL2", K::SpeedList, false, QT_TRANSLATE_NOOP("Field", "速度"),
     QT_TRANSLATE_NOOP("Field", "低速－速度"), kSpeedHover, "", "1", 2, 30, "UpDown2", "",
     W::Always},
    {FieldId::Posi1Acc, "lblPosi1Acc", K::NumberLabel, false, QT_TRANSLATE_NOOP("Field", "加速"),
     QT_TRANSLATE_NOOP("Field", "高速－加速"), kStepHover, "", "1", 0, 3, "", "", W::Always},
    {FieldId::Posi2Acc, "lblPosi2Acc", K::NumberLabel, false, QT_TRANSLATE_NOOP("Field", "加速"),
     QT_TRANSLATE_NOOP("Field", "低速－加速"), kStepHover, "", "1", 0, 3, "", "", W::Always},
    {FieldId::Posi1Gensoku, "lblPosi1Gensoku", K::NumberLabel, false,
     QT_TRANSLATE_NOOP("Field", "減速"), QT_TRANSLATE_NOOP("Field", "高速－減速"), kStepHover, "",
     "1", 0, 3, "", "", W::Always},
    {FieldId::Posi2Gensoku, "lblPosi2Gensoku", K::NumberLabel, false,
     QT_TRANSLATE_NOOP("Field", "減速"), QT_TRANSLATE_NOOP("Field", "低速－減速"), kStepHover, "",
     "1", 0, 3, "", "", W::Always},
    {FieldId::Posi1Timer, "txtPosi1Timer", K::Text, false, QT_TRANSLATE_NOOP("Field", "停止時間"),
     QT_TRANSLATE_NOOP("Field", "高速－停止時間"), QT_TRANSLATE_NOOP("Field", "0～255の整数"), "",
     "", 3, 255, "comboVEL2", "", W::Always},
    {FieldId::Posi2Timer, "txtPosi2Timer", K::Text, false, QT_TRANSLATE_NOOP("Field", "停止時間"),
     QT_TRANSLATE_NOOP("Field", "低速－停止時間"), QT_TRANSLATE_NOOP("Field", "0～255の整数"), "",
     "", 3, 255, "txtPosi1", "", W::Always},
    {FieldId::Posi1, "txtPosi1", K::Text, false, QT_TRANSLATE_NOOP("Field", "位置No.1"),
     QT_TRANSLATE_NOOP("Field", "位置No.1"), QT_TRANSLATE_NOOP("Field", "0～400の整数"), "", "", 3,
     400, "txtPosi2", "", W::Always},
    {FieldId::Posi2, "txtPosi2", K::Text, false, QT_TRANSLATE_NOOP("Field", "位置No.2"),
     QT_TRANSLATE_NOOP("Field", "位置No.2"), QT_TRANSLATE_NOOP("Field", "0～400の整数"), "", "", 3,
     400, "txtSentanCount", "comboVEL1", W::ParametaShow},
    {FieldId::SentanCount, "txtSentanCount", K::Text, true,
     QT_TRANSLATE_NOOP("Field", "先端検出ｶｳﾝﾀ"), QT_TRANSLATE_NOOP("Field", "先端検出ｶｳﾝﾀ"),
     kByteHover, QT_TRANSLATE_NOOP("Field", "先端でﾜｰｸを検出する回数を設定します。"), "", 3, 255,
     "txtNoWorkCount", "", W::Always},
    {FieldId::NoWorkCount, "txtNoWorkCount", K::Text, true,
     QT_TRANSLATE_NOOP("Field", "ﾜｰｸなしｶｳﾝﾀ"), QT_TRANSLATE_NOOP("Field", "ﾜｰｸなしｶｳﾝﾀ"),
     kByteHover, QT_TRANSLATE_NOOP("Field", "ﾜｰｸ不足を検出する回数を設定します。"), "", 3, 255,
     "txtRestartDelay", "", W::Always},
    {FieldId::RestartDelay, "txtRestartDelay", K::Text, true,
     QT_TRANSLATE_NOOP("Field", "ｾﾝｻｰ停止後再ｽﾀｰﾄﾃﾞｨﾚｰ"),
     QT_TRANSLATE_NOOP("Field", "ｾﾝｻｰ停止後再ｽﾀｰﾄﾃﾞｨﾚｰ"), kByteHover,
     QT_TRANSLATE_NOOP("Field",
                       "ｾﾝｻｰ停止後、ﾜｰｸ無しになってから再ｽﾀｰﾄするまでの遅延時間を設定します。"),
     "", 3, 255, "txtLowKaijoCnt", "", W::Always},
    {FieldId::LowKaijoCnt, "txtLowKaijoCnt", K::Text, true,
     QT_TRANSLATE_NOOP("Field", "低速解除ｶｳﾝﾀ"), QT_TRANSLATE_NOOP("Field", "低速解除ｶｳﾝﾀ"),
     kByteHover,
     QT_TRANSLATE_NOOP("Field", "ﾘｶﾊﾞｰ動作で高速に切り替えるじゃでの回数を設定します。"), "", 3,
     255, "txtXXXCnt", "", W::Always},
    {FieldId::XXXCnt, "txtXXXCnt", K::Text, true, QT_TRANSLATE_NOOP("Field", "高速運転ｶｳﾝﾀ"),
     QT_TRANSLATE_NOOP("Field", "高速運転ｶｳﾝﾀ"), kByteHover,
     QT_TRANSLATE_NOOP("Field", "ﾘｶﾊﾞｰ動作で高速で動作する回数を設定します。"), "", 3, 255,
     "txtHomeSokudo", "comboVEL1", W::HomeFrameEnabled},
    {FieldId::Hensu1, "txtHensu1", K::SpareText, true, "SP1", "SP1", "", "", "", 0, 0, "", "",
     W::Always},
    {FieldId::Hensu2, "txtHensu2", K::SpareText, true, "SP2", "SP2", "", "", "", 0, 0, "", "",
     W::Always},
    {FieldId::HomeSokudo, "txtHomeSokudo", K::Text, true,
     QT_TRANSLATE_NOOP("Field", "原点復帰速度"), QT_TRANSLATE_NOOP("Field", "原点復帰速度"),
     QT_TRANSLATE_NOOP("Field", "1～16の整数"), "", "", 2, 10, "txtHomePosi", "", W::Always},
    {FieldId::HomePosi, "txtHomePosi", K::Text, true, QT_TRANSLATE_NOOP("Field", "原点復帰ﾊﾟﾙｽ"),
     QT_TRANSLATE_NOOP("Field", "原点復帰ﾊﾟﾙｽ"), QT_TRANSLATE_NOOP("Field", "1～600の整数"), "", "",
     3, 600, "txtOffsetSokudo", "", W::Always},
    {FieldId::OffsetSokudo, "txtOffsetSokudo", K::Text, true,
     QT_TRANSLATE_NOOP("Field", "ｵﾌｾｯﾄ速度"), QT_TRANSLATE_NOOP("Field", "ｵﾌｾｯﾄ速度"),
     QT_TRANSLATE_NOOP("Field", "1～16の整数"), "", "", 2, 10, "txtOffsetPosi", "", W::Always},
    {FieldId::OffsetPosi, "txtOffsetPosi", K::Text, true, QT_TRANSLATE_NOOP("Field", "ｵﾌｾｯﾄﾊﾟﾙｽ"),
     QT_TRANSLATE_NOOP("Field", "ｵﾌｾｯﾄﾊﾟﾙｽ"), QT_TRANSLATE_NOOP("Field", "1～100の整数"), "", "", 3,
     100, "comboVEL1", "", W::Always},
    {FieldId::RevDir, "chkRevDir", K::CheckBox, true, QT_TRANSLATE_NOOP("Field", "回転方向逆転"),
     QT_TRANSLATE_NOOP("Field", "回転方向逆転"), "", "", "0", 0, 1, "", "", W::Always},
}};

} // namespace

QString fieldText(const char* text) {
    // The context must stay "Field" to match the marks in the table. Text with no translation,
    // such as "SP1", comes back as it is.
    return QCoreApplication::translate("Field", text);
}

QString fieldLabel(FieldId id, bool repeat) {
    const QString name = fieldText(rule(id).name);
    // The mark follows the name (not "%1②": arg() would read "%1②" as "%12").
    return repeat ? name + QCoreApplication::translate("Field", "②") : name;
}

QString listedLabel(FieldId id, bool repeat) {
    // The separator is translated too, so each language supplies its own list punctuation.
    return fieldLabel(id, repeat) + QCoreApplication::translate("Field", "、");
}

QString endOfList(QString labels) {
    // Only a trailing comma-and-space is removed; a list ending in any other separator is returned
    // unchanged.
    if (labels.endsWith(u", "))
        labels.chop(2);
    return labels;
}

const std::array<FieldRule, kFieldCount>& fieldTable() {
    return kTable;
}

const FieldRule& rule(FieldId id) {
    // The lookup is by position, so the rows must stay in the order index() gives each FieldId.
    return kTable[index(id)];
}

const FieldRule* findRule(QStringView objectName) {
    // A linear search in which the first row whose objectName matches wins. A name not in the
    // table, such as the options dialog's "txtPortNo", gives nullptr.
    for (const FieldRule& r : kTable) {
        if (objectName == QLatin1StringView(r.objectName))
            return &r;
    }
    return nullptr;
}

bool userCanFill(FieldId field, bool homeEditable) {
    // The two spare fields are never filled by the user. The four home-return fields are filled
    // only when home editing is allowed, and every other field always is.
    switch (field) {
    case FieldId::Hensu1:
    case FieldId::Hensu2:
        return false;
    case FieldId::HomeSokudo:
    case FieldId::HomePosi:
    case FieldId::OffsetSokudo:
    case FieldId::OffsetPosi:
        return homeEditable;
    default:
        return true;
    }
}

const char* stableKey(FieldId id) {
    // The keys do not depend on the translated labels or the widget names, so renaming either
    // leaves them valid.
    switch (id) {
    case FieldId::ComboVel1:
        return "highSpeed";
    case FieldId::ComboVel2:
        return "lowSpeed";
    case FieldId::Posi1Acc:
        return "highAcceleration";
    case FieldId::Posi2Acc:
        return "lowAcceleration";
    case FieldId::Posi1Gensoku:
        return "highDeceleration";
    case FieldId::Posi2Gensoku:
        return "lowDeceleration";
    case FieldId::Posi1Timer:
        return "highStopTime";
    case FieldId::Posi2Timer:
        return "lowStopTime";
    case FieldId::Posi1:
        return "position1";
    case FieldId::Posi2:
        return "position2";
    case FieldId::SentanCount:
        return "leadingEdgeCounter";
    case FieldId::NoWorkCount:
        return "noWorkCounter";
    case FieldId::RestartDelay:
        return "restartDelay";
    case FieldId::LowKaijoCnt:
        return "lowSpeedReleaseCounter";
    case FieldId::XXXCnt:
        return "highSpeedRunCounter";
    case FieldId::Hensu1:
        return "spare1";
    case FieldId::Hensu2:
        return "spare2";
    case FieldId::HomeSokudo:
        return "homeSpeed";
    case FieldId::HomePosi:
        return "homePulses";
    case FieldId::OffsetSokudo:
        return "offsetSpeed";
    case FieldId::OffsetPosi:
        return "offsetPulses";
    case FieldId::RevDir:
        return "reverseDirection";
    }
    // Reached only for a value that no case names; the result is then an empty key.
    return "";
}

} // namespace zz::params
