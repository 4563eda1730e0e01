/*
 * Turns the argument list into a CommandLine value and builds the help, version and usage texts.
 * Each function makes its own Options, so parsing and help see the same declared options,
 * including hidden ones for Qt's own arguments. Help and version end parsing before any other
 * option is checked. Parsing returns at the first invalid value with error set, the other fields
 * keeping what was read before it.
 */
#include "app/commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>

namespace zz {

namespace {

// The program name used in the usage and version texts in place of the executable's name.
const QString kProgram = QStringLiteral("zozavado");

// The parser with every option declared; shared by parsing and --help.
struct Options {
    QCommandLineParser parser;
    QCommandLineOption simulate{
        QStringLiteral("simulate"),
        QCoreApplication::translate("CommandLine",
                                    "通信ポート1で、疑似端末上の模擬コントローラーを使います。")};
    QCommandLineOption simMoveMs{
        QStringLiteral("sim-move-ms"),
        QCoreApplication::translate(
            "CommandLine", "模擬コントローラーの移動にかかる時間（0～60000、既定は800）。"),
        QStringLiteral("ms")};
    QCommandLineOption simIo{
        QStringLiteral("sim-io"),
        QCoreApplication::translate("CommandLine",
                                    "模擬コントローラーの入出力の3バイト（16進数6桁）。"),
        QStringLiteral("hex")};
    QCommandLineOption trace{
        QStringLiteral("trace"),
        QCoreApplication::translate(
            "CommandLine", "シリアル回線で送受信したすべてのバイトを <file> に書き出します。"),
        QStringLiteral("file")};
    QCommandLineOption portDevice{
        QStringLiteral("port-device"),
        QCoreApplication::translate(
            "CommandLine",
            "通信ポート番号 N（1～3）でデバイス PATH を開きます（繰り返し指定できます）。"),
        QStringLiteral("N=PATH")};
    QCommandLineOption listPorts{
        QStringLiteral("list-ports"),
        QCoreApplication::translate(
            "CommandLine",
            "見つかったシリアルデバイスと、通信ポート1～3で開くデバイスを表示します。")};
    // These are declared after parser, so parser is constructed before their initializers call it;
    // moving them above parser would use it unconstructed.
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();

    Options() {
        // Lets a single dash start a long option, so -simulate equals --simulate and Qt's
        // arguments such as -platform parse.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.setApplicationDescription(QCoreApplication::translate(
            "CommandLine", "DU VE-Zozavado: KQ パーツフィーダコントローラのパラメーターを\n"
                           "RS-232C で編集・保存・転送・照合します。"));
        parser.addOptions({simulate, simMoveMs, simIo, trace, portDevice, listPorts});
        parser.addPositionalArgument(
            QStringLiteral("file"),
            QCoreApplication::translate("CommandLine", "開くパラメーターファイル（.kqd）。"),
            QStringLiteral("[file.kqd]"));
        // Qt's own options, taken by QApplication: known here, not shown.
        for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin",
                                 "display", "style", "stylesheet", "session", "qwindowgeometry",
                                 "qwindowicon", "qwindowtitle", "dialogs", "fontengine"}) {
            // Each Qt option that takes a value is declared but hidden, so parse() does not reject
            // it as unknown and its value is not taken as the file argument.
            QCommandLineOption qt(QString::fromLatin1(name), QString(), QStringLiteral("value"));
            qt.setFlags(QCommandLineOption::HiddenFromHelp);
            parser.addOption(qt);
        }
        // These Qt options take no value.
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
    // parse() rather than process(): it neither prints nor exits, and returns false on an unknown
    // option or a missing value, whose text goes to error.
    if (!o.parser.parse(arguments)) {
        line.error = o.parser.errorText();
        return line;
    }
    // --help-all, which Qt's parser adds beside --help, is matched by name since no option object
    // here stands for it.
    line.help =
        o.parser.isSet(o.help) || o.parser.optionNames().contains(QStringLiteral("help-all"));
    line.version = o.parser.isSet(o.version);
    // Help and version return before the value checks, so a bad value elsewhere does not hide
    // them.
    if (line.help || line.version)
        return line;

    line.simulate = o.parser.isSet(o.simulate);
    line.listPorts = o.parser.isSet(o.listPorts);
    if (o.parser.isSet(o.simMoveMs)) {
        bool ok = false;
        line.simMoveMs = o.parser.value(o.simMoveMs).toInt(&ok);
        // A non-number and a value outside 0 to 60000 give the same error; the default 800 stays
        // only when the option is absent.
        if (!ok || line.simMoveMs < 0 || line.simMoveMs > 60000) {
            line.error = QCoreApplication::translate(
                "CommandLine", "--sim-move-ms には 0～60000 のミリ秒を指定してください");
            return line;
        }
    }
    if (o.parser.isSet(o.simIo)) {
        const QString hex = o.parser.value(o.simIo);
        // Exactly six characters, each a digit or a letter a to f in either case.
        const bool ok = hex.size() == 6 && std::all_of(hex.begin(), hex.end(), [](QChar c) {
                            return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f');
                        });
        if (!ok) {
            line.error = QCoreApplication::translate("CommandLine",
                                                     "--sim-io には16進数6桁を指定してください");
            return line;
        }
        // Two digits make one byte: "0A1bff" becomes the three bytes 0x0A, 0x1B, 0xFF.
        line.simIo = QByteArray::fromHex(hex.toLatin1());
    }
    if (o.parser.isSet(o.trace)) {
        line.traceFile = o.parser.value(o.trace);
        // A given but empty value, as in --trace=, is refused rather than read as no trace.
        if (line.traceFile.isEmpty()) {
            line.error = QCoreApplication::translate("CommandLine",
                                                     "--trace にはファイル名を指定してください");
            return line;
        }
    }
    for (const QString& mapping : o.parser.values(o.portDevice)) {
        bool ok = false;
        // For "2=/dev/ttyS1" portNo is 2 and device "/dev/ttyS1"; everything after the first '='
        // is the device, so "2=a=b" gives "a=b".
        const int portNo = mapping.section(u'=', 0, 0).toInt(&ok);
        const QString device = mapping.section(u'=', 1);
        if (!ok || portNo < 1 || portNo > 3 || !mapping.contains(u'=') || device.isEmpty()) {
            line.error = QCoreApplication::translate(
                "CommandLine", "--port-device には N=PATH（N は1～3）を指定してください");
            return line;
        }
        // A repeated N keeps the last PATH given for it, since QMap::insert replaces the earlier
        // value.
        line.portDevices.insert(portNo, device);
    }
    const QStringList files = o.parser.positionalArguments();
    // Zero or one positional file is accepted; two or more is an error.
    if (files.size() > 1) {
        line.error = QCoreApplication::translate("CommandLine", "開けるファイルは一つだけです");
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
    // helpText begins with a usage line built from the application's name; everything from its
    // first newline on is kept and that line is replaced.
    const qsizetype firstLineEnd = text.indexOf(u'\n');
    return QCoreApplication::translate("CommandLine", "使い方: %1 [オプション] [file.kqd]")
               .arg(kProgram) +
           text.mid(firstLineEnd);
}

QString commandLineVersion() {
    // ZZ_PROJECT_VERSION has to be a string literal macro supplied by the build, as QStringLiteral
    // needs a literal.
    return kProgram + u' ' + QStringLiteral(ZZ_PROJECT_VERSION);
}

// A short fixed usage text that needs no parser, shown after an error.
QString commandLineUsage() {
    return QCoreApplication::translate(
               "CommandLine",
               "使い方: %1 [--simulate [--sim-move-ms MS] [--sim-io HEX]] [--trace FILE]"
               " [--port-device N=PATH]... [--list-ports] [file.kqd]\n"
               "詳しくは '%1 --help' を実行してください。")
        .arg(kProgram);
}

} // namespace zz
