// kqctl's command line, read into what to do:
// - every argument list gives exactly one of the help, the version, a usage
//   error with its message, or the options of a known command;
// - the numbers of --count and --timeout are within what the commands take,
//   and each option is set only for the commands that have it (the
//   monitor's --changes and -o only with --csv, which excludes --json);
// - the positional arguments are arguments as they were given;
// - reading the same arguments again gives the same result.
//
// Input: the arguments after the program's name in UTF-8, separated by NUL
// bytes (an empty input is no argument at all).

#include "fuzzcheck.h"
#include "kqctl/arguments.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

using namespace zz::kqctl;

namespace {

const QStringList kKnown{"ports",   "read", "write", "verify", "show",        "diff",   "print",
                         "version", "mode", "home",  "move",   "reset-alarm", "monitor"};

const QStringList kOwnOptions{"line", "history", "restore"};

bool same(const Options& a, const Options& b) {
    return a.command == b.command && a.positional == b.positional && a.devices == b.devices &&
           a.output == b.output && a.json == b.json && a.force == b.force && a.reset == b.reset &&
           a.simulate == b.simulate && a.groupInUse == b.groupInUse && a.yes == b.yes &&
           a.count == b.count && a.timeoutMs == b.timeoutMs && a.csv == b.csv &&
           a.changes == b.changes;
}

bool same(const ParsedArguments& a, const ParsedArguments& b) {
    return a.kind == b.kind && a.text == b.text && same(a.options, b.options);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Qt's help text names the program from the application's arguments.
    static int argc = 1;
    static char name[] = "kqctl";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096)
        return 0;
    QStringList args;
    if (size > 0) {
        const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
        for (const QByteArray& arg : input.split('\0'))
            args << QString::fromUtf8(arg);
    }

    const ParsedArguments parsed = parseArguments(args);
    using Kind = ParsedArguments::Kind;
    const Options& o = parsed.options;
    switch (parsed.kind) {
    case Kind::Help:
        FUZZ_CHECK(parsed.text.startsWith(QStringLiteral("使い方: kqctl ")));
        break;
    case Kind::Version:
        FUZZ_CHECK(parsed.text.startsWith(QStringLiteral("kqctl ")));
        FUZZ_CHECK(!parsed.text.contains(u'\n'));
        break;
    case Kind::UsageError:
        FUZZ_CHECK(!parsed.text.trimmed().isEmpty());
        break;
    case Kind::Run:
        FUZZ_CHECK(parsed.text.isEmpty());
        // Options may come before the command.
        FUZZ_CHECK((kKnown.contains(o.command) || kOwnOptions.contains(o.command)) &&
                   args.contains(o.command));
        // The line, the history and restore read their options by rules of
        // their own, which the checks below do not describe.
        if (kOwnOptions.contains(o.command))
            break;
        for (const QString& p : o.positional)
            FUZZ_CHECK(args.contains(p));
        {
            const bool onFiles = QStringList{"show", "diff", "print", "ports"}.contains(o.command);
            FUZZ_CHECK(!onFiles || (o.devices.isEmpty() && !o.simulate && o.timeoutMs == 0));
            FUZZ_CHECK(o.timeoutMs == 0 || (o.timeoutMs >= 1 && o.timeoutMs <= 60000));
            FUZZ_CHECK(o.count >= 0 && (o.command == u"monitor" || o.count == 0));
            FUZZ_CHECK(!o.reset || o.command == u"write");
            FUZZ_CHECK(!o.yes || o.command == u"write");
            FUZZ_CHECK((o.output.isEmpty() && !o.force) || o.command == u"read" ||
                       o.command == u"print" || o.csv);
            // The monitor's CSV: --changes and -o only with it, never with --json.
            FUZZ_CHECK(!o.csv || (o.command == u"monitor" && !o.json));
            FUZZ_CHECK(!o.changes || o.csv);
            const bool onSets = QStringList{"write", "verify", "show", "diff"}.contains(o.command);
            FUZZ_CHECK(o.groupInUse || onSets);
        }
        break;
    }
    if (parsed.kind != Kind::Run)
        FUZZ_CHECK(same(o, Options{}) && !parsed.text.isEmpty());
    FUZZ_CHECK(same(parseArguments(args), parsed));
    return 0;
}
