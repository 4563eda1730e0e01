// kq-sim: the emulated feeder controller on a pseudo-terminal. Prints the
// device to open, then serves it until interrupted.

#include "sim/engine.h"
#include "sim/ptyserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>

using namespace zz::sim;

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kq-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZZ_PROJECT_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The emulated KQ feeder controller on a pseudo-terminal (9600 8N1).\n"
        "Prints the device to open, then serves it until interrupted.\n\n"
        "Faults (--fault, repeatable, first match wins):\n"
        "  KIND[=CODE][,match=COMMAND][,times=N][,delay=MS][,pieces=N][,gap=MS]\n"
        "  KIND: answer, silent, error=CODE, wrong-echo, other-data=DATA, garbage,\n"
        "        endless, drop, block (DATA: the 16 data characters a block's echo carries)\n"
        "  e.g. --fault error=04,match=0RD00  --fault answer,pieces=3,gap=20\n"
        "       --fault silent,match=0CM1,times=1  --fault answer,delay=6000"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption link(QStringLiteral("link"),
                                  QStringLiteral("Keep a symbolic link at <path> to the device."),
                                  QStringLiteral("path"));
    const QCommandLineOption paced(QStringLiteral("paced"),
                                   QStringLiteral("Pace the line at 9600 baud (1.04 ms a byte)."));
    const QCommandLineOption moveMs(QStringLiteral("move-ms"),
                                    QStringLiteral("How long a move takes (default 300)."),
                                    QStringLiteral("ms"), QStringLiteral("300"));
    const QCommandLineOption version(QStringLiteral("ct-version"),
                                     QStringLiteral("The three-character version text."),
                                     QStringLiteral("text"), QStringLiteral("1.0"));
    const QCommandLineOption io(
        QStringLiteral("io"),
        QStringLiteral("The three I/O bytes, six hexadecimal digits; or steps HEX*N,HEX*N,...\n"
                       "(each for N status reads, over and over)."),
        QStringLiteral("hex"), QStringLiteral("204026"));
    const QCommandLineOption alarm(QStringLiteral("alarm"),
                                   QStringLiteral("Start in alarm with this two-character code."),
                                   QStringLiteral("code"));
    const QCommandLineOption fault(QStringLiteral("fault"), QStringLiteral("A misbehaviour."),
                                   QStringLiteral("what"));
    parser.addOptions({link, paced, moveMs, version, io, alarm, fault});
    // A wrong option: a short usage on stderr and status 2; --help and
    // --version print and end with 0.
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr,
                     "kq-sim: %s\nUsage: kq-sim [options]\n"
                     "Try 'kq-sim --help' for more information.\n",
                     qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.optionNames().contains(u"help-all"))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr,
                     "kq-sim: unexpected argument: %s\nUsage: kq-sim [options]\n"
                     "Try 'kq-sim --help' for more information.\n",
                     qPrintable(parser.positionalArguments().first()));
        return 2;
    }

    Engine engine;
    engine.setPaced(parser.isSet(paced));
    engine.setMoveTime(parser.value(moveMs).toInt());
    const QByteArray versionText = parser.value(version).toLatin1();
    const auto ioSteps = parseIoSteps(parser.value(io));
    if (versionText.size() != 3 || !ioSteps) {
        std::fprintf(stderr, "kq-sim: --ct-version takes 3 characters, --io 6 hex digits "
                             "or steps HEX*N,HEX*N,...\n");
        return 2;
    }
    engine.setVersion(versionText);
    const IoStep& first = ioSteps->first();
    engine.setIoBytes(first.byte1, first.byte2, first.byte3);
    if (ioSteps->size() > 1)
        engine.setIoSteps(*ioSteps, true);
    if (parser.isSet(alarm))
        engine.setAlarm(parser.value(alarm).toLatin1());
    for (const QString& what : parser.values(fault)) {
        const auto f = parseFault(what);
        if (!f) {
            std::fprintf(stderr, "kq-sim: bad --fault %s\n", qPrintable(what));
            return 2;
        }
        engine.addFault(*f);
    }

    // Wait for the end in the main thread; the server has its own.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    PtyServer server(engine);
    if (!server.start(parser.value(link))) {
        std::fprintf(stderr, "kq-sim: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    std::printf("%s\n", qPrintable(server.devicePath()));
    std::fflush(stdout);

    int received = 0;
    sigwait(&endSignals, &received);
    server.stop();
    return 0;
}
