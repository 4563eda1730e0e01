/*
 * Builds the start set by copying each table entry's startText into its field.
 */
#include "params/parameterset.h"

namespace zz::params {

ParameterSet ParameterSet::fresh() {
    ParameterSet set;
    for (const FieldRule& r : fieldTable())
        set[r.id] = QString::fromUtf8(r.startText);
    return set;
}

} // namespace zz::params
