// kqctl: every controller command from a terminal, for one feeder or a whole
// line at once. The application, its texts' language and the dispatch.

#include "kqctl/arguments.h"
#include "kqctl/kqctl.h"

#include "link/protocol.h"

#include <QCoreApplication>

#include <algorithm>
#include <csignal>

using namespace zz;
using namespace zz::kqctl;

namespace {

// The handler of each family of commands.
struct Handler {
    Family family;
    int (*run)(const Options&);
};

const Handler kHandlers[] = {
    {Family::Ports, runPorts},     {Family::Transfers, runTransfers}, {Family::Control, runControl},
    {Family::Monitor, runMonitor}, {Family::Files, runFiles},         {Family::History, runHistory},
    {Family::Line, runLine},       {Family::Agent, runAgent},
};

// The command run by its family's handler, after what it needs: its one
// parameter file (checked here unless its controllers come first, as the
// runner checks them), and the history closed after it.
int run(const Options& o) {
    const CommandInfo& info = commandInfo(o.command);
    int status = 0;
    if (const auto refused = refuseWithoutReason(o))
        return *refused;
    setWho(o);
    if ((info.needs & NeedsParameterFile) && !(info.needs & NeedsControllers) &&
        !oneParameterFile(o, &status))
        return status;
    const Handler& handler = *std::ranges::find(kHandlers, info.family, &Handler::family);
    status = handler.run(o);
    if (info.needs & NeedsHistory)
        closeHistory();
    return status;
}

} // namespace

int main(int argc, char* argv[]) {
    // A reader that went away (`kqctl monitor ... | head -1`) is output that
    // cannot be written: the write fails with EPIPE, the work ends cleanly
    // and the status is 1, instead of the signal ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kqctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZZ_VERSION));
    installSystemLanguage();
    // Its messages advise -d and kqctl ports, not the window's options.
    link::setFrontEnd(link::FrontEnd::CommandLine);

    const QStringList args = QCoreApplication::arguments().mid(1);
    const ParsedArguments parsed = parseArguments(args);
    // --json anywhere before "--": even a command line that is wrong is
    // answered with a document, naming the command when there is one.
    const qsizetype end =
        args.contains(QStringLiteral("--")) ? args.indexOf(QStringLiteral("--")) : args.size();
    if (args.mid(0, end).contains(QStringLiteral("--json"))) {
        QString command = parsed.options.name;
        for (qsizetype i = 0; command.isEmpty() && i < end; ++i) {
            if (!args[i].startsWith(u'-'))
                command = args[i];
        }
        jsonErrors(command);
    }
    int status = 0;
    switch (parsed.kind) {
    case ParsedArguments::Kind::Help:
    case ParsedArguments::Kind::Version:
        out(parsed.text);
        break;
    case ParsedArguments::Kind::UsageError:
        return usageError(parsed.text);
    case ParsedArguments::Kind::Run:
        status = run(parsed.options);
        break;
    }
    // What could not be written is a failure too (a full disk, a closed
    // pipe); said once, unless the command already said it.
    const bool toldBefore = stdoutLost();
    QString why;
    if (!flushStdout(&why) && !toldBefore)
        err(QCoreApplication::translate("Kqctl", "kqctl: 標準出力に書き込めませんでした。原因：%1")
                .arg(why));
    if (stdoutLost())
        status = std::max(status, kFailed);
    return status;
}
