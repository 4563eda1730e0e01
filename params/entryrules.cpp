/*
 * Judges typed characters for numeric fields and the port-number field, and checks on leaving a
 * field that its value lies between 0 and the rule's maxAccepted.
 */
#include "params/entryrules.h"

#include "common/numeric.h"

namespace zz::params {

KeyVerdict judgeKey(int charCode, qsizetype length, int cap) {
    if (charCode == kEnterCode)
        return KeyVerdict::MoveNext;
    // For example, with cap 3 and three characters held, '5' is dropped while Backspace still gets
    // through.
    if (length >= cap)
        return charCode == kBackspaceCode ? KeyVerdict::Accept : KeyVerdict::Drop;
    if (charCode < '0' && charCode != kBackspaceCode && charCode != kTabCode)
        return KeyVerdict::Drop;
    if (charCode > '9')
        return KeyVerdict::Drop;
    return KeyVerdict::Accept;
}

KeyVerdict judgePortKey(int charCode, qsizetype length) {
    if (charCode == kEnterCode)
        return KeyVerdict::Drop;
    // Enter is dropped above, not turned into MoveNext, so it never leaves the port field.
    if (length >= 1)
        return charCode == kBackspaceCode ? KeyVerdict::Accept : KeyVerdict::Drop;
    if (charCode == kBackspaceCode || charCode == kTabCode)
        return KeyVerdict::Accept;
    return (charCode >= '0' && charCode <= '3') ? KeyVerdict::Accept : KeyVerdict::Drop;
}

bool acceptedOnLeaving(const FieldRule& rule, QStringView text) {
    const qint64 value = numericValue(text);
    return value >= 0 && value <= rule.maxAccepted;
}

} // namespace zz::params
