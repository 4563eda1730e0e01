#pragma once

// What kqctl and its helper kqctl-pdf share in the words they print.

#include "common/systemerror.h"

#include <QString>

namespace zz::kqctl {

// `text` with each control character but the line end and the tab written
// out ("\x1b"), so that no name read from a file or a command line reaches
// the terminal raw.
QString escaped(const QString& text);
// The words for the system's failures (common/systemerror.h).
using zz::errnoText;
using zz::fileErrorText;
using zz::systemErrorText;
// kqctl's texts and Qt's own (its errors, the parser's "Options:") in the
// system's language (common/language.h).
void installSystemLanguage();

} // namespace zz::kqctl
