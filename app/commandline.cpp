#include "app/commandline.h"

#include <QCommandLineParser>

#include <algorithm>

namespace zz {

namespace {

const QString kProgram = QStringLiteral("zozavado");

// The parser with every option declared; shared by parsing and --help.
struct Options {
    QCommandLineParser parser;
    QCommandLineOption simulate{
        QStringLiteral("simulate"),
        QStringLiteral("Serve port 1 with the emulated controller on a pseudo-terminal.")};
    QCommandLineOption simMoveMs{
        QStringLiteral("sim-move-ms"),
        QStringLiteral("How long the emulated controller's moves take, 0 to 60000 (default 800)."),
        QStringLiteral("ms")};
    QCommandLineOption simIo{
        QStringLiteral("sim-io"),
        QStringLiteral("The emulated controller's three I/O bytes, six hexadecimal digits."),
        QStringLiteral("hex")};
    QCommandLineOption trace{
        QStringLiteral("trace"),
        QStringLiteral("Write every byte sent and received on the serial link to <file>."),
        QStringLiteral("file")};
    QCommandLineOption portDevice{
        QStringLiteral("port-device"),
        QStringLiteral("Port number N (1 to 3) opens the device PATH (repeatable)."),
        QStringLiteral("N=PATH")};
    QCommandLineOption listPorts{
        QStringLiteral("list-ports"),
        QStringLiteral("Print the serial devices found and what port numbers 1 to 3 open.")};
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();

    Options() {
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.setApplicationDescription(
            QStringLiteral("DU VE-Zozavado: edits, keeps, transfers and verifies the parameter\n"
                           "set of a KQ parts-feeder controller over RS-232C."));
        parser.addOptions({simulate, simMoveMs, simIo, trace, portDevice, listPorts});
        parser.addPositionalArgument(QStringLiteral("file"),
                                     QStringLiteral("A parameter file (.kqd) to open."),
                                     QStringLiteral("[file.kqd]"));
        // Qt's own options, taken by QApplication: known here, not shown.
        for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin",
                                 "display", "style", "stylesheet", "session", "qwindowgeometry",
                                 "qwindowicon", "qwindowtitle", "dialogs", "fontengine"}) {
            QCommandLineOption qt(QString::fromLatin1(name), QString(), QStringLiteral("value"));
            qt.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(qt);
        }
        for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
            QCommandLineOption qt(QString::fromLatin1(name));
            qt.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(qt);
        }
    }
};

} // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine line;
    Options o;
    if (!o.parser.parse(arguments)) {
        line.error = o.parser.errorText();
        return line;
    }
    line.help =
        o.parser.isSet(o.help) || o.parser.optionNames().contains(QStringLiteral("help-all"));
    line.version = o.parser.isSet(o.version);
    if (line.help || line.version)
        return line;

    line.simulate = o.parser.isSet(o.simulate);
    line.listPorts = o.parser.isSet(o.listPorts);
    if (o.parser.isSet(o.simMoveMs)) {
        bool ok = false;
        line.simMoveMs = o.parser.value(o.simMoveMs).toInt(&ok);
        if (!ok || line.simMoveMs < 0 || line.simMoveMs > 60000) {
            line.error = QStringLiteral("--sim-move-ms takes milliseconds from 0 to 60000");
            return line;
        }
    }
    if (o.parser.isSet(o.simIo)) {
        const QString hex = o.parser.value(o.simIo);
        const bool ok = hex.size() == 6 && std::all_of(hex.begin(), hex.end(), [](QChar c) {
                            return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f');
                        });
        if (!ok) {
            line.error = QStringLiteral("--sim-io takes six hexadecimal digits");
            return line;
        }
        line.simIo = QByteArray::fromHex(hex.toLatin1());
    }
    if (o.parser.isSet(o.trace)) {
        line.traceFile = o.parser.value(o.trace);
        if (line.traceFile.isEmpty()) {
            line.error = QStringLiteral("--trace needs a file name");
            return line;
        }
    }
    for (const QString& mapping : o.parser.values(o.portDevice)) {
        bool ok = false;
        const int portNo = mapping.section(u'=', 0, 0).toInt(&ok);
        const QString device = mapping.section(u'=', 1);
        if (!ok || portNo < 1 || portNo > 3 || !mapping.contains(u'=') || device.isEmpty()) {
            line.error = QStringLiteral("--port-device takes N=PATH with N from 1 to 3");
            return line;
        }
        line.portDevices.insert(portNo, device);
    }
    const QStringList files = o.parser.positionalArguments();
    if (files.size() > 1) {
        line.error = QStringLiteral("only one file can be opened");
        return line;
    }
    if (!files.isEmpty())
        line.file = files.first();
    return line;
}

QString commandLineHelp() {
    Options o;
    // The usage line names the program, also before an application exists.
    QString text = o.parser.helpText();
    const qsizetype firstLineEnd = text.indexOf(u'\n');
    return QStringLiteral("Usage: %1 [options] [file.kqd]").arg(kProgram) + text.mid(firstLineEnd);
}

QString commandLineVersion() {
    return kProgram + u' ' + QStringLiteral(ZZ_PROJECT_VERSION);
}

QString commandLineUsage() {
    return QStringLiteral("Usage: %1 [--simulate [--sim-move-ms MS] [--sim-io HEX]] [--trace FILE]"
                          " [--port-device N=PATH]... [--list-ports] [file.kqd]\n"
                          "Try '%1 --help' for more information.")
        .arg(kProgram);
}

} // namespace zz
