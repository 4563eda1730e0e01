/*
 * Sets the label text, emitting valueChanged only when the text differs.
 */
#include "widgets/valuelabel.h"

namespace zz {

void ValueLabel::setValue(const QString& value) {
    if (value == text())
        return;
    setText(value);
    emit valueChanged(value);
}

} // namespace zz
