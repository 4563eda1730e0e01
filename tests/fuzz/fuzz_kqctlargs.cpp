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

bool same(const ParsedArguments& a, const ParsedArguments& b) {
    return a.kind == b.kind && a.text == b.text && a.options == b.options;
}

// The controllers' options of a command on controllers; none for the others.
const ControllerOptions* controllersOf(const Options& o) {
    if (const auto* t = std::get_if<TransferOptions>(&o.family))
        return &t->controllers;
    if (const auto* c = std::get_if<ControlOptions>(&o.family))
        return &c->controllers;
    if (const auto* m = std::get_if<MonitorOptions>(&o.family))
        return &m->controllers;
    return nullptr;
}

bool unset(const OutputOptions& output) {
    return output.output.isEmpty() && !output.force;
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
        FUZZ_CHECK((kKnown.contains(o.name) || kOwnOptions.contains(o.name)) &&
                   args.contains(o.name));
        FUZZ_CHECK(findCommand(o.name) && findCommand(o.name)->command == o.command);
        // The line, the history and restore read their options by rules of
        // their own, which the checks below do not describe.
        if (kOwnOptions.contains(o.name))
            break;
        for (const QString& p : o.positional)
            FUZZ_CHECK(args.contains(p));
        {
            const bool onFiles = QStringList{"show", "diff", "print", "ports"}.contains(o.name);
            const ControllerOptions* controllers = controllersOf(o);
            FUZZ_CHECK(onFiles == (controllers == nullptr));
            FUZZ_CHECK(!controllers || controllers->timeoutMs == 0 ||
                       (controllers->timeoutMs >= 1 && controllers->timeoutMs <= 60000));
            const auto* monitor = std::get_if<MonitorOptions>(&o.family);
            FUZZ_CHECK((monitor != nullptr) == (o.name == u"monitor"));
            // The monitor's CSV: --changes and -o only with it, never with --json.
            if (monitor) {
                FUZZ_CHECK(monitor->count >= 0);
                FUZZ_CHECK(!monitor->csv || !o.json);
                FUZZ_CHECK(!monitor->changes || monitor->csv);
                FUZZ_CHECK(unset(monitor->output) || monitor->csv);
            }
            if (const auto* t = std::get_if<TransferOptions>(&o.family)) {
                FUZZ_CHECK(!t->reset || o.name == u"write");
                FUZZ_CHECK(!t->yes || o.name == u"write");
                FUZZ_CHECK(unset(t->output) || o.name == u"read");
                FUZZ_CHECK(t->groupInUse || o.name == u"write" || o.name == u"verify");
            }
            if (const auto* f = std::get_if<FileOptions>(&o.family)) {
                FUZZ_CHECK(unset(f->output) || o.name == u"print");
                FUZZ_CHECK(f->groupInUse || o.name == u"show" || o.name == u"diff");
            }
        }
        break;
    }
    if (parsed.kind != Kind::Run)
        FUZZ_CHECK(o == Options{} && !parsed.text.isEmpty());
    FUZZ_CHECK(same(parseArguments(args), parsed));
    return 0;
}
