#pragma once

#include <QString>

namespace zz {

// The caption of the main window, the title of every message box and the
// application name under which the per-user settings are kept.
inline QString appTitle() {
    return QStringLiteral("DU VE-Zozavado");
}

// The program's AppStream component id. Its desktop entry is installed as
// <id>.desktop (packaging/), and the windows name that entry as theirs, so
// that the desktop shows them with its name and icon.
inline QString desktopId() {
    return QStringLiteral("com.example.zozavado");
}

} // namespace zz
