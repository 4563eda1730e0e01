#pragma once

#include "params/fields.h"
#include "params/parameterset.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zz::transfer {

// The checks a write runs before it contacts the controller: every field is
// filled, then every field is in the range the controller takes.
enum class WriteCheckOutcome {
    Pass,          // every field filled and in range
    EmptyField,    // a field is empty
    AllOutOfRange, // every field that can fail the range check failed it
    OutOfRange,    // some fields are out of range, named in the message
};

struct WriteCheck {
    WriteCheckOutcome outcome = WriteCheckOutcome::Pass;
    QString message;                      // the text to show; empty on Pass
    std::vector<params::FieldId> failing; // the fields empty or out of range, in check order
};

// Checks `set` for a write. The ten run and position fields always take part;
// the home-return, offset, direction and sensor fields only while
// `set.groupInUse`. A write is never refused for a field the user cannot
// fill (params::userCanFill with `homeEditable`): left empty, it takes no
// part, and the controller keeps its own value there. The value of a field
// is its wireValue(): a speed counts in quarter steps and must lie in 1 to
// 30, a value the controller cannot take exactly (a fraction) is out of range.
WriteCheck checkForWrite(const params::ParameterSet& set, bool homeEditable = true);

// The write's checks that `set` fails, as the lines that say so: the
// check's message, then each field at fault with its value and range
// ("  高速－速度：99（1～30）"). `source` (a line naming where the set came
// from) follows the message when given. Empty when the set passes.
QStringList writeCheckLines(const params::ParameterSet& set, const QString& source = {});

// The range the write's check takes for `field`, both bounds inclusive, in
// the units the field shows, and the field's label in the check's messages
// ("高速－速度"); nothing for a field the check passes over.
struct WriteRange {
    qint64 lower = 0;
    qint64 upper = 0;
    QString label;
};
std::optional<WriteRange> writeRange(params::FieldId field);

// The question the user answers before the rotation direction may be
// changed from normal: reversing it in normal use breaks the parts feeder.
QString reverseDirectionQuestion();
// Whether a write of `set` sends the reversed rotation direction (block
// "00", while the group is in use).
bool writesReversedDirection(const params::ParameterSet& set);

// Whether `text` is a value a write accepts for `field` (not empty, within
// the field's range); true for a field the write does not range-check.
bool inWriteRange(params::FieldId field, const QString& text);

} // namespace zz::transfer
