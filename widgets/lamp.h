#pragma once

#include <QColor>
#include <QPixmap>

namespace zz {

// A round indicator lamp, drawn rather than shipped as a picture.
QPixmap lampPixmap(const QColor& color, int diameter);

} // namespace zz
