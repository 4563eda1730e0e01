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

    // Whether unsaved changes exist: a save writes every value of the set,
    // the group's too whether it is shown or not, so any mark counts.
    bool changedTest() const { return any(); }

private:
    std::bitset<kFieldCount> marks_;
};

} // namespace zz::params
