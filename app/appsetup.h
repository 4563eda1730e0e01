#pragma once

class QApplication;

namespace zz {

// Japanese throughout: Qt's own Japanese translation (standard buttons and
// dialogs), the Japanese locale and a CJK font, so that no caption shows
// boxes.
void setUpJapanese(QApplication& app);

} // namespace zz
