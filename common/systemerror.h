#pragma once

#include <QString>

namespace zz {

// The words for an errno value, in Japanese whatever the system's locale:
// the usual ones told plainly, any other by its number and symbolic name.
QString errnoText(int error);

} // namespace zz
