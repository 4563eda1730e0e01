#pragma once

#include <QStringView>
#include <QtGlobal>

namespace zz {

// The numeric value of a field's text: the decimal number at its start
// (leading blanks skipped, an optional sign, then digits). An empty or
// non-numeric text gives 0. Values too large for 64 bits saturate, so a
// hostile text can never overflow.
qint64 numericValue(QStringView text);

} // namespace zz
