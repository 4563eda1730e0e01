// kqctl: every controller command from a terminal, for one feeder or a whole
// line at once. The application, its texts' language and the dispatch.

#include "kqctl/arguments.h"
#include "kqctl/kqctl.h"

#include "common/settingsstore.h"
#include "control/iobits.h"
#include "control/replies.h"
#include "files/kqdfile.h"
#include "link/qtserialport.h"
#include "session/session.h"
#include "sim/engine.h"
#include "sim/ptyserver.h"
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

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace zz;
using session::Failure;
using session::FailureKind;
using session::Operation;
using namespace zz::kqctl;

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kqctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZZ_VERSION));
    // Qt's own texts (the parser's errors, "Options:") in Japanese too.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);

    const ParsedArguments parsed = parseArguments(QCoreApplication::arguments().mid(1));
    switch (parsed.kind) {
    case ParsedArguments::Kind::Help:
    case ParsedArguments::Kind::Version:
        out(parsed.text);
        return 0;
    case ParsedArguments::Kind::UsageError:
        return usageError(parsed.text);
    case ParsedArguments::Kind::Run:
        break;
    }

    const Options& o = parsed.options;
    const QString& first = o.command;
    int status = 0;
    if (first == u"ports")
        status = runPorts(o);
    else if (first == u"show")
        status = runShow(o);
    else if (first == u"diff")
        status = runDiff(o);
    else if (first == u"print")
        status = runPrint(o);
    else
        status = runOnControllers(o);
    std::fflush(stdout);
    return status;
}
