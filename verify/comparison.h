#pragma once

#include "files/fileitems.h"
#include "params/fields.h"
#include "params/parameterset.h"
#include "transfer/blocks.h"

#include <QString>

#include <array>
#include <optional>
#include <span>
#include <vector>

// Verification: the shown parameter set compared, value by value, with a
// parameter file or with the blocks read from the controller. Each
// comparison is a table, one row a check, in the order the labels are
// reported; rows of the parameter group take part only while it is in use.
namespace zz::verify {

// How a screen value is turned into the number that is compared.
enum class Rounding {
    None,  // the leading decimal number of the text, fraction kept
    Int16, // rounded to a 16-bit signed integer, halves to the even neighbour
    Int32, // rounded to a 32-bit signed integer, halves to the even neighbour
};

// A check against the file: the value of file item `item`.
struct FileRow {
    files::KqdItem item;
    Rounding rounding;
};

// A check against the controller: the value block `block` carries for `field`
// (block "04" carries the high-speed run values again, block "05" all of
// block "03").
struct ControllerRow {
    const char* block;
    params::FieldId field;
    Rounding rounding;
};

std::span<const FileRow> fileTable();
std::span<const ControllerRow> controllerTable();
// Whether a controller row checks the copy of a value that block "04" or
// "05" carries again (position No.2 is block "04"'s own).
bool repeats(const ControllerRow& row);
// The label a differing value adds to the message: the field's label and its
// "、"; SP2, the last of every verification, stands without one.
QString differenceLabel(params::FieldId field, bool repeat);

// Whether a row takes part: group rows only while the group is in use.
bool inUse(params::FieldId field, bool groupInUse);

// The screen side of one verification, taken once before the other side is
// read: for every field a row of the table uses, the number compared and its
// text for the details.
struct ScreenValue {
    double number = 0;
    QString text;
};
struct Screen {
    std::array<std::optional<ScreenValue>, params::kFieldCount> values;
    bool groupInUse = false;
};

// The screen values, or the first field (in table order) whose value lies
// beyond its integer conversion and so cannot be compared.
struct TakenScreen {
    Screen screen;
    std::optional<params::FieldId> outOfRange;
};
TakenScreen takeScreenForFile(const params::ParameterSet& set);
TakenScreen takeScreenForController(const params::ParameterSet& set);

// Whether a field the verification needs is empty (the group's fields only
// while it is in use). Against the controller the two decelerations count too.
bool incompleteForFile(const params::ParameterSet& set);
bool incompleteForController(const params::ParameterSet& set);

// One differing value: the row's label (with its trailing "、") and both
// sides as plain decimal numbers.
struct Difference {
    QString label;
    QString screen;
    QString other;
    // The value it is: its field, and whether it is the copy that file
    // lines 3 and 5 (blocks "04" and "05") carry again.
    params::FieldId field;
    bool repeat;
    bool operator==(const Difference&) const = default;
};

// The differences in table order; none when everything matches.
std::vector<Difference> compareWithFile(const Screen& screen, const files::FileItems& items);
// Two sets compared as a verification against a file compares them: `set`
// as the screen side (its values taken as takeScreenForFile takes them),
// `items` as the file. A value of `set` beyond its integer conversion
// refuses the comparison: nothing is compared then.
struct SetComparison {
    std::optional<params::FieldId> outOfRange; // the first such value, in table order
    std::vector<Difference> differences;       // in table order; none when they match
};
SetComparison compareSets(const params::ParameterSet& set, const files::FileItems& items);

// The replies of a read of the controller's blocks, in read order ("02",
// "04", "00", "01", "03", "05"), decoded; nothing when there are not six or
// one does not decode.
std::optional<std::vector<transfer::DecodedBlock>>
decodeReadReplies(std::span<const QByteArray> replies);
// Nothing when a block the table reads is missing from `blocks`.
std::optional<std::vector<Difference>>
compareWithController(const Screen& screen, std::span<const transfer::DecodedBlock> blocks);

// The values the controller's echo of a block write carries otherwise than
// the write command sent them ("0WD" + block + data), with the labels of the
// comparison against the controller and both values (`screen` as sent,
// `other` as echoed); nothing when either data part does not decode as the
// block (the marker block carries no value).
std::optional<std::vector<Difference>> compareEcho(QByteArrayView command, QByteArrayView echo);

// --- Messages --------------------------------------------------------------

QString incompleteMessage();
QString outOfRangeMessage(params::FieldId field);
// "照合の結果、" + the labels + "の値がちがっています。"
QString differenceMessage(const std::vector<Difference>& differences);
QString fileMatchMessage(const QString& storedName);
QString controllerMatchMessage();

enum class OtherSide { File, Controller };
// One line a differing value: its label and the two values side by side.
QString differenceDetails(const std::vector<Difference>& differences, OtherSide side);
// The same for a write's echo: each value as sent and as the controller answered it.
QString echoDetails(const std::vector<Difference>& differences);

} // namespace zz::verify
