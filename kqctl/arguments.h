#pragma once

// kqctl's command line read into what to do, without running anything: the
// help or version text to print, a usage error, or the options of a command.

#include "kqctl/options.h"

#include <QString>
#include <QStringList>

namespace zz::kqctl {

struct ParsedArguments {
    enum class Kind {
        Help,       // print `text`, exit 0
        Version,    // print `text`, exit 0
        UsageError, // report `text` as a usage error, exit kUsage
        Run,        // run `options`
    };
    Kind kind = Kind::UsageError;
    QString text;
    Options options;
};

// Reads the arguments after the program's name. Qt's own texts (the
// parser's errors, "Options:") come in the language of the installed
// translators.
ParsedArguments parseArguments(const QStringList& args);

} // namespace zz::kqctl
