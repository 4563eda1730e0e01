#pragma once

#include <QString>

namespace zz {

// The caption of the main window, the title of every message box and the
// application name under which the per-user settings are kept.
inline QString appTitle() {
    return QStringLiteral("DU VE-Zozavado");
}

} // namespace zz
