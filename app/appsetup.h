#pragma once

#include "common/language.h"

class QApplication;

namespace zz {

// The window's texts in `language` (Qt's own Japanese translation of its
// standard buttons and dialogs in Japanese), its locale, and a CJK font in
// either language, so that no caption or name from a file shows boxes.
void setUpApplication(QApplication& app, Language language);

} // namespace zz
