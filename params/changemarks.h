#pragma once

#include "params/fields.h"

#include <bitset>

namespace zz::params {

// One change mark per field: set while the field's value has changed since
// the set was last loaded, saved or transferred.
class ChangeMarks {
public:
    void set(FieldId id) { marks_.set(index(id)); }
    void clear(FieldId id) { marks_.reset(index(id)); }
    void clearAll() { marks_.reset(); }
    bool isSet(FieldId id) const { return marks_.test(index(id)); }
    bool any() const { return marks_.any(); }
    bool operator==(const ChangeMarks&) const = default;

    // Whether unsaved changes exist: any mark of the run and position fields,
    // or, while the parameter group is in use, of the home-return, offset and
    // sensor fields and the rotation direction. The low-speed release and
    // high-speed run counters and SP1/SP2 never count.
    bool changedTest(bool groupInUse) const;

private:
    std::bitset<kFieldCount> marks_;
};

} // namespace zz::params
