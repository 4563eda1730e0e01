/*
 * Tells whether any marked field counts as a change: fields tested Always count in every case, and
 * GroupOnly fields count only when the group is in use.
 */
#include "params/changemarks.h"

namespace zz::params {

bool ChangeMarks::changedTest(bool groupInUse) const {
    for (const FieldRule& r : fieldTable()) {
        if (!isSet(r.id))
            continue;
        if (r.changeTest == ChangeTestRole::Always)
            return true;
        if (r.changeTest == ChangeTestRole::GroupOnly && groupInUse)
            return true;
    }
    return false;
}

} // namespace zz::params
