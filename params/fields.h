#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>

namespace zz::params {

// Every value of the parameter set, named after the control that shows it.
enum class FieldId {
    ComboVel1,    // comboVEL1       high-speed speed
    ComboVel2,    // comboVEL2       low-speed speed
    Posi1Acc,     // lblPosi1Acc     high-speed acceleration
    Posi2Acc,     // lblPosi2Acc     low-speed acceleration
    Posi1Gensoku, // lblPosi1Gensoku high-speed deceleration
    Posi2Gensoku, // lblPosi2Gensoku low-speed deceleration
    Posi1Timer,   // txtPosi1Timer   high-speed stop time
    Posi2Timer,   // txtPosi2Timer   low-speed stop time
    Posi1,        // txtPosi1        position No.1
    Posi2,        // txtPosi2        position No.2
    SentanCount,  // txtSentanCount  leading-edge detection counter
    NoWorkCount,  // txtNoWorkCount  no-work counter
    RestartDelay, // txtRestartDelay restart delay after sensor stop
    LowKaijoCnt,  // txtLowKaijoCnt  low-speed release counter
    XXXCnt,       // txtXXXCnt       high-speed run counter
    Hensu1,       // txtHensu1       spare value SP1
    Hensu2,       // txtHensu2       spare value SP2
    HomeSokudo,   // txtHomeSokudo   home-return speed
    HomePosi,     // txtHomePosi     home-return pulses
    OffsetSokudo, // txtOffsetSokudo offset speed
    OffsetPosi,   // txtOffsetPosi   offset pulses
    RevDir,       // chkRevDir       reverse rotation (0 or 1)
};
inline constexpr std::size_t kFieldCount = 22;

enum class FieldKind {
    SpeedList,   // editable drop-down list holding "1" to "30"
    NumberLabel, // read-only number label stepped by an up-down button (1 to 3)
    Text,        // text field with entry rules
    SpareText,   // always-disabled text field (SP1, SP2)
    CheckBox,    // chkRevDir
};

// When the Enter key's alternative target applies.
enum class NextWhen {
    Always,           // always `next`
    ParametaShow,     // `next` while the parameter group is shown, else `nextOtherwise`
    HomeFrameEnabled, // `next` while framHomePara is enabled, else `nextOtherwise`
};

// A text of the table (a label, an accessible name, a hover text) in the
// application's language.
QString fieldText(const char* text);

struct FieldRule {
    FieldId id;
    const char* objectName;
    FieldKind kind;
    bool inGroup;      // belongs to the sensor / home-return group
    const char* label; // the caption a user reads beside the field
    // The field's one name: its control's accessible name and its label in
    // every message, listing and document of both front ends (the caption,
    // with its row, "高速－", where the caption alone is shared).
    const char* name;
    const char* hover;         // hover text of the field ("" for none)
    const char* labelHover;    // hover text of the label ("" for none)
    const char* startText;     // value of a fresh set
    int cap;                   // length cap for typing; 0 for no entry rules
    int maxAccepted;           // leaving the field accepts 0 .. maxAccepted
    const char* next;          // Enter moves the focus here ...
    const char* nextOtherwise; // ... or here, see nextWhen
    NextWhen nextWhen;

    QString objectNameQ() const { return QString::fromLatin1(objectName); }
};

const std::array<FieldRule, kFieldCount>& fieldTable();
const FieldRule& rule(FieldId id);
const FieldRule* findRule(QStringView objectName);
// The label of a field wherever a value is named (messages, details,
// listings, kqctl's text and JSON, the history), in the application's
// language: its `name`, marked "②" for the copy of a value that file lines 3
// and 5 (blocks "04" and "05") carry again.
QString fieldLabel(FieldId id, bool repeat = false);
// The label as a message lists it, followed by "、" (", " in English).
QString listedLabel(FieldId id, bool repeat = false);
// A message's list of labels made whole: in English the last ", " goes.
QString endOfList(QString labels);

// The name a field goes by outside the window (kqctl's JSON, the history):
// plain ASCII, named for what the value is, never changing with the
// window's controls.
const char* stableKey(FieldId id);

// Whether the user can type a value into `field`: never SP1 and SP2, the
// four home-return and offset fields only while `homeEditable` (the option
// that lets them be changed), every other field always. A field the user
// cannot fill never stands in the way of a write: left empty, the
// controller keeps its own value there.
bool userCanFill(FieldId field, bool homeEditable);

inline std::size_t index(FieldId id) {
    return static_cast<std::size_t>(id);
}

} // namespace zz::params
