// kq-sim: the emulated feeder controller on a pseudo-terminal. Prints the
// device to open, then serves it until interrupted.

#include "common/language.h"
#include "sim/engine.h"
#include "sim/ptyserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>

using namespace zz::sim;

namespace {

// The hint printed after every usage error on stderr, in the language installed in main.
QString usage() {
    return QCoreApplication::translate("KqSim", "使い方: kq-sim [オプション]\n"
                                                "詳しくは 'kq-sim --help' を実行してください。");
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kq-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZZ_PROJECT_VERSION));

    // The texts in the system's language (common/language.h).
    zz::installLanguage(zz::systemLanguage());

    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "KqSim", "疑似端末上の模擬 KQ パーツフィーダコントローラ（9600 8N1）。\n"
                 "開くデバイスを表示し、中断されるまで応答します。\n\n"
                 "異常（--fault、繰り返し指定でき、最初に合うものが使われます）:\n"
                 "  KIND[=CODE][,match=COMMAND][,times=N][,delay=MS][,pieces=N][,gap=MS]\n"
                 "  KIND: answer, silent, error=CODE, wrong-echo, other-data=DATA, garbage,\n"
                 "        endless, drop, block（DATA: ブロックのエコーが運ぶ16文字のデータ）\n"
                 "  例: --fault error=04,match=0RD00  --fault answer,pieces=3,gap=20\n"
                 "       --fault silent,match=0CM1,times=1  --fault answer,delay=6000"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption link(
        QStringLiteral("link"),
        QCoreApplication::translate("KqSim",
                                    "デバイスへのシンボリックリンクを <path> に置きます。"),
        QStringLiteral("path"));
    const QCommandLineOption paced(
        QStringLiteral("paced"),
        QCoreApplication::translate("KqSim",
                                    "回線を9600ボーの速さにします（1バイト1.04ミリ秒）。"));
    const QCommandLineOption moveMs(
        QStringLiteral("move-ms"),
        QCoreApplication::translate("KqSim", "移動にかかる時間（既定は300）。"),
        QStringLiteral("ms"), QStringLiteral("300"));
    const QCommandLineOption version(QStringLiteral("ct-version"),
                                     QCoreApplication::translate("KqSim", "3文字のバージョン。"),
                                     QStringLiteral("text"), QStringLiteral("1.0"));
    const QCommandLineOption io(
        QStringLiteral("io"),
        QCoreApplication::translate("KqSim",
                                    "入出力の3バイト（16進数6桁）、またはステップ HEX*N,HEX*N,...\n"
                                    "（それぞれN回のステータス読み込みの間、くり返し）。"),
        QStringLiteral("hex"), QStringLiteral("204026"));
    const QCommandLineOption alarm(
        QStringLiteral("alarm"),
        QCoreApplication::translate("KqSim", "この2文字のコードのアラーム状態で始めます。"),
        QStringLiteral("code"));
    const QCommandLineOption fault(QStringLiteral("fault"),
                                   QCoreApplication::translate("KqSim", "異常な応答。"),
                                   QStringLiteral("what"));
    parser.addOptions({link, paced, moveMs, version, io, alarm, fault});
    // A wrong option: a short usage on stderr and status 2; --help and
    // --version print and end with 0.
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "kq-sim: %s\n%s\n", qPrintable(parser.errorText()),
                     qPrintable(usage()));
        return 2;
    }
    // addHelpOption also adds --help-all, which isSet("help") does not cover, so it is looked for
    // by name. showHelp and showVersion end the process.
    if (parser.isSet(QStringLiteral("help")) || parser.optionNames().contains(u"help-all"))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    // kq-sim takes options only; any leftover word is a usage error with status 2.
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "kq-sim: %s\n%s\n",
                     qPrintable(QCoreApplication::translate("KqSim", "余分な引数があります：%1")
                                    .arg(parser.positionalArguments().first())),
                     qPrintable(usage()));
        return 2;
    }

    Engine engine;
    engine.setPaced(parser.isSet(paced));
    // A value that is not a number reads as 0, QString::toInt's result on failure.
    engine.setMoveTime(parser.value(moveMs).toInt());
    const QByteArray versionText = parser.value(version).toLatin1();
    const auto ioSteps = parseIoSteps(parser.value(io));
    // The version must be exactly three Latin-1 bytes, and the --io text must parse as steps.
    if (versionText.size() != 3 || !ioSteps) {
        std::fprintf(stderr, "kq-sim: %s\n",
                     qPrintable(QCoreApplication::translate(
                         "KqSim", "--ct-version には3文字、--io には16進数6桁またはステップ "
                                  "HEX*N,HEX*N,... を指定してください")));
        return 2;
    }
    engine.setVersion(versionText);
    // The first step's bytes become the fixed I/O bytes. For "204026" that is 20 40 26 and the
    // step's count has no effect; with two or more steps, as in "204026*50,284026*5", the status
    // reads walk through the steps and start over after the last.
    const IoStep& first = ioSteps->first();
    engine.setIoBytes(first.byte1, first.byte2, first.byte3);
    if (ioSteps->size() > 1)
        engine.setIoSteps(*ioSteps, true);
    // The code is passed as given.
    if (parser.isSet(alarm))
        engine.setAlarm(parser.value(alarm).toLatin1());
    // The faults are added in their command-line order, and any one that does not parse ends the
    // program with status 2.
    for (const QString& what : parser.values(fault)) {
        const auto f = parseFault(what);
        if (!f) {
            std::fprintf(stderr, "kq-sim: %s\n",
                         qPrintable(QCoreApplication::translate(
                                        "KqSim", "--fault の指定が正しくありません：%1")
                                        .arg(what)));
            return 2;
        }
        engine.addFault(*f);
    }

    // Wait for the end in the main thread; the server has its own.
    sigset_t endSignals;
    // SIGINT and SIGTERM are blocked before PtyServer starts its thread. The thread inherits this
    // mask, so both signals stay pending for sigwait below instead of ending the process.
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    PtyServer server(engine);
    if (!server.start(parser.value(link))) {
        std::fprintf(stderr, "kq-sim: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    // stdout is fully buffered when it is not a terminal, so the flush hands the path at once to a
    // program waiting to read it.
    std::printf("%s\n", qPrintable(server.devicePath()));
    std::fflush(stdout);

    int received = 0;
    sigwait(&endSignals, &received);
    // Joins the serving thread, closes the terminal and removes the link.
    server.stop();
    return 0;
}
