#pragma once

#include <QString>

namespace zz {

// "Version 1.00" for version 1.0 revision 0: major, ".", minor, then the
// revision written directly after the minor number.
QString versionText();
QString versionText(int major, int minor, int revision);

} // namespace zz
