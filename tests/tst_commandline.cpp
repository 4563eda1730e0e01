// The command line as a user or the desktop meets it: a file to open, Qt's
// own options, --help and --version without a display, and a wrong option
// ending with a short usage and status 2 before any window.

#include "app/commandline.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace zz;

// parse checks parseCommandLine in this process. programs starts the real binaries with no display
// and a chosen language.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void programs_data();
    void programs();
};

void TestCommandLine::parse_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    // Exactly one of error, help and version is expected to be set, or none of them for "run".
    QTest::addColumn<QString>("what"); // "help", "version", "run" or "error"
    QTest::newRow("file") << QStringList{"a.kqd"} << "a.kqd"
                          << "run";
    QTest::newRow("file after options")
        << QStringList{"--simulate", "--port-device", "2=/dev/ttyUSB0", "/x/部品.kqd"}
        << "/x/部品.kqd"
        << "run";
    // "-platform" takes "offscreen" as its value, so only "b.kqd" may be taken as the file.
    QTest::newRow("Qt's options") << QStringList{"-platform", "offscreen", "-style=fusion", "b.kqd"}
                                  << "b.kqd"
                                  << "run";
    // A second file is an error, and no file is expected.
    QTest::newRow("two files") << QStringList{"a.kqd", "b.kqd"} << ""
                               << "error";
    QTest::newRow("--help") << QStringList{"--help"} << ""
                            << "help";
    // -h is reported even after other options.
    QTest::newRow("-h with others") << QStringList{"--simulate", "-h"} << ""
                                    << "help";
    QTest::newRow("--version") << QStringList{"--version"} << ""
                               << "version";
    QTest::newRow("-v") << QStringList{"-v"} << ""
                        << "version";
    QTest::newRow("unknown short") << QStringList{"-x"} << ""
                                   << "error";
}

void TestCommandLine::parse() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QFETCH(QString, what);
    // The program name comes first, in argv[0]'s place, ahead of the row's arguments.
    const CommandLine line = parseCommandLine(QStringList{"zozavado"} + arguments);
    QCOMPARE(!line.error.isEmpty(), what == u"error");
    QCOMPARE(line.help, what == u"help");
    QCOMPARE(line.version, what == u"version");
    // The file is compared only for rows expected to run.
    if (what == u"run")
        QCOMPARE(line.file, file);
}

void TestCommandLine::programs_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");  // a line the standard output starts with
    QTest::addColumn<QString>("err");  // a line the standard error holds
    QTest::addColumn<QString>("lang"); // the system's locale (LANG)
    const QString zozavado = QStringLiteral(ZOZAVADO_PATH);
    const QString kqSim = QStringLiteral(KQ_SIM_PATH);
    // Each row names its own binary, and the paths come from the build (ZOZAVADO_PATH,
    // KQ_SIM_PATH). ZZ_PROJECT_VERSION is joined to the literal at compile time.
    QTest::newRow("zozavado --help")
        << zozavado << QStringList{"--help"} << 0 << "Usage: zozavado [options] [file.kqd]"
        << ""
        << "en_US.UTF-8";
    QTest::newRow("zozavado --version")
        << zozavado << QStringList{"--version"} << 0 << "zozavado " ZZ_PROJECT_VERSION << ""
        << "en_US.UTF-8";
    // "--simulat" lacks a letter, so it is unknown and ends with status 2.
    QTest::newRow("zozavado unknown option") << zozavado << QStringList{"--simulat"} << 2 << ""
                                             << "Try 'zozavado --help' for more information."
                                             << "en_US.UTF-8";
    QTest::newRow("zozavado bad value")
        << zozavado << QStringList{"--sim-move-ms", "x"} << 2 << ""
        << "zozavado: --sim-move-ms takes a time in milliseconds, 0 to 60000"
        << "en_US.UTF-8";
    // kq-sim's usage shows the path it was started by, which is the full path here.
    QTest::newRow("kq-sim --help")
        << kqSim << QStringList{"--help"} << 0 << "Usage: " + kqSim + " [options]"
        << ""
        << "en_US.UTF-8";
    QTest::newRow("kq-sim --version")
        << kqSim << QStringList{"--version"} << 0 << "kq-sim " ZZ_PROJECT_VERSION << ""
        << "en_US.UTF-8";
    QTest::newRow("kq-sim unknown option") << kqSim << QStringList{"--pace"} << 2 << ""
                                           << "Try 'kq-sim --help' for more information."
                                           << "en_US.UTF-8";
    QTest::newRow("kq-sim stray argument") << kqSim << QStringList{"/dev/ttyS0"} << 2 << ""
                                           << "kq-sim: unexpected argument: /dev/ttyS0"
                                           << "en_US.UTF-8";
    // The same in Japanese, the language of any system that is not English.
    QTest::newRow("zozavado --help, Japanese")
        << zozavado << QStringList{"--help"} << 0 << "使い方: zozavado [オプション] [file.kqd]"
        << ""
        << "C.UTF-8";
    QTest::newRow("kq-sim --help, Japanese")
        << kqSim << QStringList{"--help"} << 0 << "使い方: " + kqSim + " [オプション]"
        << ""
        << "ja_JP.UTF-8";
    QTest::newRow("zozavado unknown option, Japanese")
        << zozavado << QStringList{"--simulat"} << 2 << ""
        << "詳しくは 'zozavado --help' を実行してください。"
        << "ja_JP.UTF-8";
    QTest::newRow("zozavado bad value, Japanese")
        << zozavado << QStringList{"--sim-move-ms", "x"} << 2 << ""
        << "zozavado: --sim-move-ms には 0～60000 のミリ秒を指定してください"
        << "C.UTF-8";
    QTest::newRow("kq-sim unknown option, Japanese")
        << kqSim << QStringList{"--pace"} << 2 << ""
        << "詳しくは 'kq-sim --help' を実行してください。"
        << "C.UTF-8";
    QTest::newRow("kq-sim stray argument, Japanese")
        << kqSim << QStringList{"/dev/ttyS0"} << 2 << ""
        << "kq-sim: 余分な引数があります：/dev/ttyS0"
        << "POSIX";
}

void TestCommandLine::programs() {
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QString, lang);
    // No display of any kind: a window (or a QApplication) would fail here.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    // The language of the system; settings of their own (no stored choice).
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LC_MESSAGES"));
    env.insert(QStringLiteral("LANG"), lang);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // An empty config directory means no stored language choice can override LANG.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    QVERIFY(p.waitForFinished(10000));
    const QString stdOut = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString stdErr = QString::fromLocal8Bit(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // The exit code is compared and standard error is shown when it differs.
    QVERIFY2(p.exitCode() == status, qPrintable(stdErr));
    QVERIFY2(out.isEmpty() || stdOut.startsWith(out), qPrintable(stdOut));
    // Success must leave standard error empty. Failure must print nothing on standard output, and
    // one whole line of standard error must equal err.
    if (status == 0)
        QVERIFY2(stdErr.isEmpty(), qPrintable(stdErr));
    else
        QVERIFY2(stdOut.isEmpty() && stdErr.split(u'\n').contains(err), qPrintable(stdErr));
    // Qt's own lines of the help follow the language too.
    if (!lang.startsWith(u"en"))
        QVERIFY2(!stdOut.contains(QStringLiteral("Displays")), qPrintable(stdOut));
}

// GUILESS: no QApplication is made, and these tests need none.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
