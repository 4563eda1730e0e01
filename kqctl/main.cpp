// kqctl: every controller command from a terminal, for one feeder or a whole
// line at once. The application, its texts' language and the dispatch.

#include "kqctl/arguments.h"
#include "kqctl/kqctl.h"

#include "common/settingsstore.h"
#include "control/iobits.h"
#include "control/replies.h"
#include "files/kqdfile.h"
#include "link/protocol.h"
#include "session/session.h"
#include "transfer/writecheck.h"
#include "verify/comparison.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLocale>
#include <QProcess>
#include <QSaveFile>
#include <QSerialPortInfo>
#include <QSet>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace zz;
using session::Failure;
using session::FailureKind;
using session::Operation;
using namespace zz::kqctl;

namespace {

int run(const Options& o) {
    const QString& first = o.command;
    if (first == u"ports")
        return runPorts(o);
    if (first == u"show")
        return runShow(o);
    if (first == u"diff")
        return runDiff(o);
    if (first == u"print")
        return runPrint(o);
    if (first == u"history")
        return runHistory(o);
    if (first == u"line")
        return runLine(o);
    return runOnControllers(o);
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
        QString command = parsed.options.command;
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
        closeHistory();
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
