// kqctl as a user runs it: the real executable against emulated controllers,
// each on its own pseudo-terminal, its output, files and exit status.

#include "files/kqdfile.h"
#include "history/history.h"
#include "line/linefile.h"
#include "link/portlist.h"
#include "link/protocol.h"
#include "sim/engine.h"
#include "sim/ptyserver.h"
#include "support/exampleset.h"
#include "support/netservers.h"
#include "support/ptycontroller.h"
#include "support/smalldisk.h"
#include "transfer/writecheck.h"
#include "verify/comparison.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace zz;

namespace {

// An emulated controller on its own pseudo-terminal.
using Controller = test::PtyController;

// The outcome of one run of a program. status holds the exit code only when the process ended
// normally; a crash, a kill by a signal or an abnormal end gives -1, which differs from every
// status these tests expect (0 to 3, 130, 143). out and err are decoded as UTF-8, while outBytes
// keeps stdout undecoded so that a PDF or CSV written to stdout can be compared byte for byte.
struct Result {
    int status = -1;
    QString out;
    QString err;
    QByteArray outBytes; // stdout as it came
};

// How kqctl is started, beyond its arguments.
struct Launch {
    // When empty, run puts the settings under one fixed folder in the temporary directory, shared
    // by every run that names none, so a test never reads or changes the settings of the person
    // running it.
    QString configHome{};                         // its settings; never the user's own
    QString program = QStringLiteral(KQCTL_PATH); // kqctl unless told
    // The whole of it is written before stdin is closed, so a command that reads "-" gets exactly
    // these bytes and then end of input. Left empty, stdin is closed at once, which is how the
    // tests give "nothing on stdin".
    QByteArray input{};                           // its stdin
    QString workDir{};                            // where it runs
    QString outputFile{};                         // its stdout instead of a pipe
    QString errorFile{};                          // its stderr instead of a pipe
    // A null value removes the variable from kqctl's environment, while an empty but non-null
    // value sets it to the empty string. For example, progressOnTerminal passes a null TERM to run
    // kqctl with no TERM at all.
    QMap<QString, QString> environment{};         // set, or removed when null
    // When empty, run uses sharedDataHome, so the history entries of such runs pile up in one
    // database for the whole test program.
    QString dataHome{};                           // its history; never the user's own
};

// The history of kqctl runs that name no folder of their own, for this
// test program alone.
QString sharedDataHome() {
    // A function-local static is created on the first call and lives until the program exits, when
    // its folder and the history database inside it are removed. networkDevices reads the newest
    // entry from this database after its run.
    static QTemporaryDir dir;
    return dir.path();
}

// Builds kqctl's environment, redirects its streams as the Launch asks, starts it, feeds stdin,
// and waits for it to end. The Launch fields are independent: any left at their defaults keep the
// pipes, the shared folders and the test's own environment.
Result run(const QStringList& args, const Launch& launch) {
    QProcess p;
    // Starts from the test's own environment, so PATH and the locale are kept and only the
    // variables set below change.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // XDG_CONFIG_HOME is where kqctl looks for its settings file. Tests that write a settings file
    // pass their own folder here, so port numbers resolve from that file alone.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"),
               launch.configHome.isEmpty() ? QDir::tempPath() + QStringLiteral("/kqctl-cfg")
                                           : launch.configHome);
    // XDG_DATA_HOME holds the history database, which write and read update. A test that counts or
    // numbers history entries gives its own folder so that it starts from an empty history.
    env.insert(QStringLiteral("XDG_DATA_HOME"),
               launch.dataHome.isEmpty() ? sharedDataHome() : launch.dataHome);
    // The overrides come after the two XDG variables, so a test could replace even those. QMap
    // iterates in key order, but each key is set once, so the order has no effect.
    for (auto it = launch.environment.begin(); it != launch.environment.end(); ++it) {
        if (it.value().isNull())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    p.setProcessEnvironment(env);
    // A file path here, such as a pseudo-terminal's slave device, makes kqctl's stderr that file
    // instead of a pipe, and err then stays empty.
    if (!launch.errorFile.isEmpty())
        p.setStandardErrorFile(launch.errorFile);
    // The directory matters for relative paths and for "-": standardStreams runs in an empty
    // folder to prove that no file named "-" was created.
    p.setWorkingDirectory(launch.workDir);
    if (!launch.outputFile.isEmpty())
        p.setStandardOutputFile(launch.outputFile);
    // The program and arguments are passed as a list, so paths with spaces or with control
    // characters reach kqctl as single arguments without any shell quoting.
    p.start(launch.program, args);
    // The input is queued on the process's stdin. An empty QByteArray writes nothing.
    p.write(launch.input);
    // Closing the write channel right after the input gives kqctl end of file once it has read it,
    // so a command that reads "-" never waits for more.
    p.closeWriteChannel();
    // A run still going after 30 seconds only logs a warning here; the caller's checks on the
    // returned status and text decide the test.
    if (!p.waitForFinished(30000))
        qWarning("%s did not finish", qPrintable(launch.program));
    // stdout is read once and used both for the decoded text and the raw bytes of the Result.
    const QByteArray out = p.readAllStandardOutput();
    // A brace-initialised Result, in field order: status, out, err, outBytes.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(out),
            QString::fromUtf8(p.readAllStandardError()), out};
}

// Runs `program` (kqctl unless told) with its settings under `configHome`
// (never the user's own).
Result kqctl(const QStringList& args, const QString& configHome = {},
             const QString& program = QStringLiteral(KQCTL_PATH)) {
    // Designated initialisers leave every other Launch field at its default: no stdin, pipes for
    // both streams, the test's working directory and the shared history.
    return run(args, {.configHome = configHome, .program = program});
}

// The texts of a PDF that Qt's writer made, one a BT ... ET group, each
// glyph ("<0017> Tj") read back through the font's ToUnicode ranges.
QStringList pdfTexts(const QByteArray& pdf) {
    // Each PDF stream's body, inflated when its dictionary declares /FlateDecode. The first loop
    // collects them and the second builds the glyph map from the streams that hold a ToUnicode
    // CMap.
    QList<QByteArray> streams;
    // Each match of "stream\n" starts the search for the next 7 bytes further on, which is the
    // length of "stream\n".
    for (qsizetype at = pdf.indexOf("stream\n"); at >= 0; at = pdf.indexOf("stream\n", at + 7)) {
        // "endstream\n" also contains "stream\n". The three bytes before such a match are "end",
        // so it is skipped and only the openings of streams remain.
        if (pdf.mid(at - 3, 3) == "end")
            continue;
        // The body runs from just after "stream\n" to the next "endstream", so any end-of-line
        // bytes before "endstream" stay in the data.
        const qsizetype begin = at + 7;
        const QByteArray data = pdf.mid(begin, pdf.indexOf("endstream", begin) - begin);
        // Compressed when its object's dictionary says so; qUncompress
        // wants the length first: a hint, it grows as it must.
        const bool packed = pdf.lastIndexOf("/FlateDecode", at) > pdf.lastIndexOf(" obj", at);
        streams << (packed ? qUncompress(QByteArray("\x00\x10\x00\x00", 4) + data) : data);
    }
    // Maps a glyph code, as it appears in "<0017> Tj", to the text it stands for.
    QHash<uint, QString> glyphs;
    // Matches a bfrange entry: first code, last code, then either one destination "<XXXX>" or an
    // array of destinations "[<...> <...>]".
    static const QRegularExpression range(QStringLiteral(R"(<(\w+)> <(\w+)> (\[[^\]]*\]|<\w+>))"));
    static const QRegularExpression hex(QStringLiteral(R"(<(\w+)>)"));
    // Matches either a shown glyph with exactly four hex digits followed by Tj, or the ET that
    // ends a text object. The \b keeps ET from matching inside a longer word.
    static const QRegularExpression shown(QStringLiteral(R"(<(\w{4})> Tj|\bET\b)"));
    // Reads a hex string as one UTF-16 code unit, so "0041" gives "A".
    auto unicode = [](const QString& digits) { return QString(QChar(digits.toUInt(nullptr, 16))); };
    for (const QByteArray& stream : streams) {
        const QString text = QString::fromLatin1(stream);
        // Only streams holding a ToUnicode CMap feed the map; page content streams are scanned
        // later for shown text.
        if (!text.contains(QStringLiteral("beginbfrange")))
            continue;
        for (const auto& m : range.globalMatch(text)) {
            const uint first = m.captured(1).toUInt(nullptr, 16);
            const uint last = m.captured(2).toUInt(nullptr, 16);
            // An array gives one destination per code in order: "<0010> <0011> [<0041> <0042>]"
            // maps 0x10 to "A" and 0x11 to "B". The code counter starts at first and follows the
            // array's length, not last.
            if (m.captured(3).startsWith(u'[')) {
                uint g = first;
                for (const auto& u : hex.globalMatch(m.captured(3)))
                    glyphs[g++] = unicode(u.captured(1));
            } else {
                // A single destination starts a run: "<0010> <0012> <0041>" maps 0x10, 0x11 and
                // 0x12 to "A", "B" and "C". Only the destination's first four hex digits are read.
                const uint base = m.captured(3).mid(1, 4).toUInt(nullptr, 16);
                for (uint g = first; g <= last; ++g)
                    glyphs[g] = QString(QChar(base + g - first));
            }
        }
    }
    // Starts with one empty text, so glyphs shown before the first ET have somewhere to go.
    QStringList texts{QString()};
    for (const QByteArray& stream : streams) {
        // Every stream is scanned, including the CMap ones, which contain no "Tj" and normally no
        // standalone ET.
        for (const auto& m : shown.globalMatch(QString::fromLatin1(stream))) {
            // An empty capture means ET matched, so the current text is closed and a new empty one
            // opened. Otherwise the glyph is looked up; a code missing from the map adds an empty
            // string.
            if (m.captured(1).isEmpty())
                texts << QString();
            else
                texts.last() += glyphs.value(m.captured(1).toUInt(nullptr, 16));
        }
    }
    // Removes the empty texts left by leading, repeated or trailing ETs, so only drawn runs of
    // text are returned.
    texts.removeAll(QString());
    return texts;
}

// Replaces every placeholder, such as "{dev}", in every argument with its value, keys taken in
// QMap order. The list comes by value, so the caller's list with its placeholders is left as it
// was; exitStatuses relies on that to see "{dev}" in its arguments afterwards.
QStringList substituted(QStringList args, const QMap<QString, QString>& with) {
    for (QString& a : args) {
        for (auto it = with.begin(); it != with.end(); ++it)
            a.replace(it.key(), it.value());
    }
    return args;
}

} // namespace

// The QTest harness calls the private slots in declaration order, initTestCase first. Each slot
// ending in _data fills the table of rows for the slot of the same name, which then runs once per
// row. Every test slot builds its own emulated controllers, so commands recorded by one never show
// up in another.
class TestKqctl : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void commands_data();
    void commands();
    void readToFileAndBack();
    void writeThatSentNothing_data();
    void writeThatSentNothing();
    void writeGroup_data();
    void writeGroup();
    void writeThenVerify_data();
    void writeThenVerify();
    void twoControllersOneFile();
    void readIntoFolder_data();
    void readIntoFolder();
    void json();
    void severalControllers();
    void portNumbers();
    void sameDeviceTwice_data();
    void sameDeviceTwice();
    void networkDevices_data();
    void networkDevices();
    void unansweredServersAtOnce();
    void ports();
    void fileCommands_data();
    void fileCommands();
    void printNamesTheFile();
    void standardStreams_data();
    void standardStreams();
    void fullOutput_data();
    void fullOutput();
    void progressOnTerminal_data();
    void progressOnTerminal();
    void deviceLists_data();
    void deviceLists();
    void missingDevice_data();
    void missingDevice();
    void stopSignals_data();
    void stopSignals();
    void usageErrors_data();
    void usageErrors();
    void exitStatuses_data();
    void exitStatuses();
    void oneNamePerValue();
    void oneLabelPerField_data();
    void oneLabelPerField();
    void monitorCsv_data();
    void monitorCsv();
    void monitorCsvOntoFullDisk();
    void completion_data();
    void completion();
    void jsonFailures_data();
    void jsonFailures();
    void failuresOnStderr_data();
    void failuresOnStderr();
    void closedPipe_data();
    void closedPipe();
    void namedPhases_data();
    void namedPhases();
    void monitorCountsPolls();
    void showNamesTheFile_data();
    void showNamesTheFile();

private:
    // Lives as long as the test object, so files written here stay between slots;
    // readToFileAndBack and fileCommands reuse paths in it.
    QTemporaryDir dir_;
    // Path of the example parameter file, set by initTestCase and used as "{kqd}" by most rows.
    QString example_;
};

// Runs once before any test slot; every row that substitutes "{kqd}" depends on the file it
// writes.
void TestKqctl::initTestCase() {
    QVERIFY(dir_.isValid());
    example_ = dir_.filePath(QStringLiteral("example.kqd"));
    test::writeFile(example_, test::kExampleFile);
}

// One controller, every command: {dev} is its device, {kqd} the example file.
void TestKqctl::commands_data() {
    // Arguments with placeholders, filled in by commands through substituted.
    QTest::addColumn<QStringList>("args");
    // For example "alarm=0B;garbage,match=0%C" sets alarm 0B and then adds a fault that sends
    // garbage in answer to a command matching "0%C".
    QTest::addColumn<QString>("setup"); // example | alarm=CODE | a fault, joined by ";"
    // The exit status expected from kqctl.
    QTest::addColumn<int>("status");
    // Lines that begin the lines of stdout; with "2>", of stderr (a failure's).
    QTest::addColumn<QStringList>("lines");
    // Every command the emulator received, in order. Comparing the whole list shows both what
    // kqctl sent and that it sent nothing more.
    QTest::addColumn<QList<QByteArray>>("commands");
    // Shared by the silent rows; the text is the communication time-out message with the device
    // named first.
    const QString timeoutLine = QStringLiteral("2>{dev}: 通信タイムアウトエラー！");
    // A read is the link check "0CM1" followed by one read per block, in the order 02, 04, 00, 01,
    // 03, 05. The same six-block order recurs in the write, verify and snapshot rows.
    QTest::newRow("read") << QStringList{"read", "-d", "{dev}"} << QString() << 0
                          << QStringList{"{dev}: 読み込み完了", "  高速－速度：20",
                                         "  位置No.2：300", "  ｵﾌｾｯﾄﾊﾟﾙｽ：50"}
                          << QList<QByteArray>{"0CM1",  "0RD02", "0RD04", "0RD00",
                                               "0RD01", "0RD03", "0RD05"};
    // The silent controller answers nothing, so kqctl stops after its link check; --timeout 200
    // keeps the wait short.
    QTest::newRow("read, silent") << QStringList{"read", "-d", "{dev}", "--timeout", "200"}
                                  << "silent" << 1
                                  << QStringList{timeoutLine, "2>  以下の項目を確認してください。"}
                                  << QList<QByteArray>{"0CM1"};
    // The garbage answer to block 01 ends the read there, after the fifth command, and the message
    // on stderr reports an abnormal length of the received data.
    QTest::newRow("read, bad block")
        << QStringList{"read", "-d", "{dev}"} << "garbage,match=0RD01" << 1
        << QStringList{"2>{dev}: 受信データ長が異常です！"}
        << QList<QByteArray>{"0CM1", "0RD02", "0RD04", "0RD00", "0RD01"};
    // The controller's set is read into the history first, unless --no-snapshot.
    QTest::newRow("write and reset")
        << QStringList{"write", "-d", "{dev}", "{kqd}", "--group", "--reset"} << QString() << 0
        << QStringList{"{dev}: データの転送が完了しました。（7ブロック）",
                       "  コントローラーをリセットしました"}
        << QList<QByteArray>{"0CM1",
                             "0RD02",
                             "0RD04",
                             "0RD00",
                             "0RD01",
                             "0RD03",
                             "0RD05",
                             "0WD0228010200007805FF",
                             "0WD0428010200012C05FF",
                             "0WD0310020103FFFFFFFF",
                             "0WD0510020103FFFFFFFF",
                             "0WD1FFFFFFFFFFFFF55AA",
                             "0WD00080190040032FF00",
                             "0WD01140A1E05066464FF",
                             "0CM1",
                             "0CM3"};
    // Without --group only the five blocks 02, 04, 03, 05 and 1F are written, and --no-snapshot
    // removes the six reads that would come first.
    QTest::newRow("write without --group")
        << QStringList{"write", "-d", "{dev}", "{kqd}", "--no-snapshot"} << QString() << 0
        << QStringList{"{dev}: データの転送が完了しました。（5ブロック）"}
        << QList<QByteArray>{"0CM1",
                             "0WD0228010200007805FF",
                             "0WD0428010200012C05FF",
                             "0WD0310020103FFFFFFFF",
                             "0WD0510020103FFFFFFFF",
                             "0WD1FFFFFFFFFFFFF55AA"};
    // The controller answers block 1F with error 05, so the four blocks before it are reported as
    // confirmed out of seven, and nothing follows the failing command.
    QTest::newRow("write stops part-way")
        << QStringList{"write", "-d", "{dev}", "{kqd}", "--group", "--no-snapshot"}
        << "error=05,match=0WD1F" << 1
        << QStringList{"2>{dev}: エラーが発生しました！",
                       "2>  アラーム番号：05　EEPROM書き込みエラー",
                       "2>  確認されたブロック：02, 04, 03, 05（4/7）"}
        << QList<QByteArray>{"0CM1",
                             "0WD0228010200007805FF",
                             "0WD0428010200012C05FF",
                             "0WD0310020103FFFFFFFF",
                             "0WD0510020103FFFFFFFF",
                             "0WD1FFFFFFFFFFFFF55AA"};
    // Block "04" goes out as 28010200012C05FF; the controller echoes speed 11
    // and position 306.
    QTest::newRow("write, echo with other data")
        << QStringList{"write", "-d", "{dev}", "{kqd}", "--no-snapshot"}
        << "other-data=2C010200013205FF,match=0WD04" << 1
        << QStringList{"2>{dev}: 照合の結果、高速－速度②、位置No.2、の値がちがっています。",
                       "2>  ちがっている値（送信／コントローラー）",
                       "2>  高速－速度②：送信 10　／　コントローラー 11",
                       "2>  位置No.2：送信 300　／　コントローラー 306",
                       "2>  確認されたブロック：02（1/5）"}
        << QList<QByteArray>{"0CM1", "0WD0228010200007805FF", "0WD0428010200012C05FF"};
    // An echo with a non-hexadecimal character is reported like a reply of the wrong length; only
    // block 02, already echoed, counts as confirmed.
    QTest::newRow("write, echo not hexadecimal")
        << QStringList{"write", "-d", "{dev}", "{kqd}", "--no-snapshot"}
        << "other-data=28010200012C05FX,match=0WD04" << 1
        << QStringList{"2>{dev}: 受信データ長が異常！", "2>  確認されたブロック：02（1/5）"}
        << QList<QByteArray>{"0CM1", "0WD0228010200007805FF", "0WD0428010200012C05FF"};
    // The emulator is loaded with the example's blocks first, so the read-back matches the file
    // and the status is 0.
    QTest::newRow("verify, same") << QStringList{"verify", "-d", "{dev}", "{kqd}"} << "example" << 0
                                  << QStringList{"{dev}: example.kqd のデータとコントローラーの"
                                                 "データは一致しています。"}
                                  << QList<QByteArray>{"0CM1",  "0RD02", "0RD04", "0RD00",
                                                       "0RD01", "0RD03", "0RD05"};
    // With no setup the emulator holds its own set, which differs from the file. --group brings
    // the group's fields into the comparison, so the home-return pulse line can appear.
    QTest::newRow("verify, different")
        << QStringList{"verify", "-d", "{dev}", "{kqd}", "--group"} << QString() << 1
        << QStringList{"  位置No.1：ファイル=120　コントローラー=100",
                       "  原点復帰ﾊﾟﾙｽ：ファイル=400　コントローラー=100"}
        << QList<QByteArray>{"0CM1", "0RD02", "0RD04", "0RD00", "0RD01", "0RD03", "0RD05"};
    // "0RV" asks for the version, after the link check.
    QTest::newRow("version") << QStringList{"version", "-d", "{dev}"} << QString() << 0
                             << QStringList{"{dev}: このコントローラーのバージョンは、1.0です。"}
                             << QList<QByteArray>{"0CM1", "0RV"};
    // With alarm 03 set, the version request is followed by "0%C", and the command fails with
    // status 1 saying the controller has no version information.
    QTest::newRow("version in alarm")
        << QStringList{"version", "-d", "{dev}"} << "alarm=03" << 1
        << QStringList{"2>{dev}: コントローラのバージョン情報がありません。"}
        << QList<QByteArray>{"0CM1", "0RV", "0%C"};
    // Switching to communication mode needs only the link check.
    QTest::newRow("mode comm") << QStringList{"mode", "comm", "-d", "{dev}"} << QString() << 0
                               << QStringList{"{dev}: 通信モードに変更されました。"}
                               << QList<QByteArray>{"0CM1"};
    // Switching to external start mode sends "0CM0" after the link check.
    QTest::newRow("mode external") << QStringList{"mode", "external", "-d", "{dev}"} << QString()
                                   << 0 << QStringList{"{dev}: 外部起動モードに変更されました。"}
                                   << QList<QByteArray>{"0CM1", "0CM0"};
    // Homing sends "0MP0"; moves to positions 1 and 2 send "0MP1" and "0MP2".
    QTest::newRow("home") << QStringList{"home", "-d", "{dev}"} << QString() << 0
                          << QStringList{"{dev}: 原点復帰が完了しました。"}
                          << QList<QByteArray>{"0CM1", "0MP0"};
    QTest::newRow("move 2") << QStringList{"move", "2", "-d", "{dev}"} << QString() << 0
                            << QStringList{"{dev}: 位置2への移動が完了しました。"}
                            << QList<QByteArray>{"0CM1", "0MP2"};
    // Alarm 09 makes the move fail after "0MP1", and the alarm number with its text goes to
    // stderr.
    QTest::newRow("move in alarm")
        << QStringList{"move", "1", "-d", "{dev}"} << "alarm=09" << 1
        << QStringList{"2>{dev}: エラー発生！", "2>  アラーム番号：09　停止位置でセンサが作動"}
        << QList<QByteArray>{"0CM1", "0MP1"};
    // Unlike every other command, reset-alarm sends "0%C" before the link check "0CM1".
    QTest::newRow("reset-alarm") << QStringList{"reset-alarm", "-d", "{dev}"} << "alarm=0B" << 0
                                 << QStringList{"{dev}: アラームをリセットしました。"}
                                 << QList<QByteArray>{"0%C", "0CM1"};
    // Only "0%C00" confirms the reset; the link check still follows a wrong answer.
    QTest::newRow("reset-alarm, garbage")
        << QStringList{"reset-alarm", "-d", "{dev}"} << "alarm=0B;garbage,match=0%C" << 1
        << QStringList{"2>{dev}: アラームはリセットされませんでした。"}
        << QList<QByteArray>{"0%C", "0CM1"};
    // An error reply to "0%C" ends the command at once: no link check follows.
    QTest::newRow("reset-alarm, error reply")
        << QStringList{"reset-alarm", "-d", "{dev}"} << "alarm=0B;error=05,match=0%C" << 1
        << QStringList{"2>{dev}: エラー発生！", "2>  アラーム番号：05　EEPROM書き込みエラー"}
        << QList<QByteArray>{"0%C"};
    // Silence on "0%C" ends the command the same way, with a time-out message that names the alarm
    // reset.
    QTest::newRow("reset-alarm, silence")
        << QStringList{"reset-alarm", "-d", "{dev}"} << "alarm=0B;silent,match=0%C" << 1
        << QStringList{"2>{dev}: 通信タイムアウトエラー！（アラームリセット）",
                       "2>  以下の項目を確認してください。"}
        << QList<QByteArray>{"0%C"};
    // --count 1 makes exactly one "0RD20" poll. stdout holds one line of lamp states and then the
    // closing line with the poll count.
    QTest::newRow("monitor")
        << QStringList{"monitor", "-d", "{dev}", "--count", "1"} << QString() << 0
        << QStringList{"強制運転:消灯 運転:消灯 先端ﾜｰｸ検出:点灯 満杯検出:消灯 ｱﾗｰﾑ:消灯 "
                       "停止中:点灯 取り出しOK:点灯 満杯:消灯",
                       "{dev}: 監視を終了しました（ポーリング1回）"}
        << QList<QByteArray>{"0CM1", "0RD20"};
    // Options given before the command name are accepted just as after it.
    QTest::newRow("options before the command")
        << QStringList{"--timeout", "500", "version", "-d", "{dev}"} << QString() << 0
        << QStringList{"{dev}: このコントローラーのバージョンは、1.0です。"}
        << QList<QByteArray>{"0CM1", "0RV"};
    // Only the start of the JSON line is checked here; the next row checks it whole.
    QTest::newRow("--json before the command")
        << QStringList{"--json", "monitor", "-d", "{dev}", "--count", "1"} << QString() << 0
        << QStringList{"{\"device\":\"{dev}\",\"lamps\":{"} << QList<QByteArray>{"0CM1", "0RD20"};
    // The lamps object's keys are in alphabetical order, as QJsonDocument writes them. The final
    // document on its own line begins with "command".
    QTest::newRow("monitor, JSON lines")
        << QStringList{"monitor", "-d", "{dev}", "--count", "1", "--json"} << QString() << 0
        << QStringList{"{\"device\":\"{dev}\",\"lamps\":{\"alarm\":false,\"forcedRun\":false,"
                       "\"frontPartSensor\":true,\"full\":false,\"fullSensor\":false,"
                       "\"pickUpOk\":true,\"run\":false,\"stopped\":true},\"schema\":2}",
                       "{\"command\":\"monitor\""}
        << QList<QByteArray>{"0CM1", "0RD20"};
}

// Runs one row of commands_data against a fresh emulator and checks the status, every expected
// line on the right stream, and the exact list of commands the emulator received.
void TestKqctl::commands() {
    QFETCH(QStringList, args);
    QFETCH(QString, setup);
    QFETCH(int, status);
    QFETCH(QStringList, lines);
    QFETCH(QList<QByteArray>, commands);
    // A new controller for each row, so its command list holds only what this row's run sent.
    Controller c;
    // The setup parts apply in order. The fault text is dereferenced without a check, so each one
    // written in the table must parse.
    for (const QString& part : setup.split(u';', Qt::SkipEmptyParts)) {
        if (part == u"example")
            test::storeExampleBlocks(c.engine, false);
        else if (part.startsWith(u"alarm="))
            c.engine.setAlarm(part.mid(6).toLatin1());
        else
            c.engine.addFault(*sim::parseFault(part));
    }
    // QMap iterates by key, so "{dev}" is replaced before "{kqd}" in each argument.
    const QMap<QString, QString> with{{"{dev}", c.device()}, {"{kqd}", example_}};
    const Result r = kqctl(substituted(args, with));
    // The message shows both streams when the status is wrong.
    QVERIFY2(r.status == status, qPrintable(r.out + r.err));
    // Each expected line is substituted the same way as the arguments, so "{dev}" in a message
    // becomes the device path.
    for (QString line : substituted(lines, with)) {
        // A result on stdout, a failure on stderr, never the other.
        const bool onStderr = line.startsWith(QStringLiteral("2>"));
        if (onStderr)
            line = line.mid(2);
        const QString& stream = onStderr ? r.err : r.out;
        // Matching is by prefix on whole lines, so an expected line such as "  位置No.2：300" need
        // not be the whole line.
        const QStringList streamLines = stream.split(u'\n');
        const bool found = std::any_of(streamLines.begin(), streamLines.end(),
                                       [&](const QString& l) { return l.startsWith(line); });
        QVERIFY2(found, qPrintable(QStringLiteral("no line %1 in:\n%2").arg(line, stream)));
        // The other stream must not contain the line anywhere, which catches a failure printed to
        // both streams.
        QVERIFY2(!(onStderr ? r.out : r.err).contains(line), qPrintable(r.out + r.err));
    }
    // The whole list must match, so one extra or one missing command fails the row.
    QCOMPARE(c.engine.commands(), commands);
    // Not a terminal: plain lines, no escape codes.
    QVERIFY(!r.out.contains(u'\x1b') && !r.err.contains(u'\x1b'));
}

// A write that ended before its first block names no confirmed blocks: the
// controller holds what it held.
void TestKqctl::writeThatSentNothing_data() {
    // An empty device means the emulator's own.
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("status");
    // A device path that cannot be opened ends with status 3 before anything is sent.
    QTest::newRow("cannot open") << "/nonexistent/tty" << QString() << 3;
    // An error answer to the link check ends the write with status 1.
    QTest::newRow("link check fails") << QString() << "error=04,match=0CM1" << 1;
    // The snapshot reads blocks 02, 04, 00 and 01 before 03 fails, so nothing has been written
    // yet.
    QTest::newRow("the snapshot read fails") << QString() << "error=04,match=0RD03" << 1;
}

// Whatever stopped the write before its first block, the output mentions no confirmed blocks and
// no write command ("0WD") reached the emulator.
void TestKqctl::writeThatSentNothing() {
    QFETCH(QString, device);
    QFETCH(QString, fault);
    QFETCH(int, status);
    Controller c;
    // The example blocks let the snapshot read answer up to the fault.
    test::storeExampleBlocks(c.engine, false);
    if (!fault.isEmpty())
        c.engine.addFault(*sim::parseFault(fault));
    const Result r =
        kqctl({"write", "-d", device.isEmpty() ? c.device() : device, example_, "--group"});
    QCOMPARE(r.status, status);
    // The confirmed-blocks line is the one a failed write prints when part of the set has gone
    // out.
    QVERIFY2(!(r.out + r.err).contains(QStringLiteral("確認されたブロック")),
             qPrintable(r.out + r.err));
    const QList<QByteArray> sent = c.engine.commands();
    QVERIFY(std::none_of(sent.begin(), sent.end(),
                         [](const QByteArray& cmd) { return cmd.startsWith("0WD"); }));
}

// A set read into a file, the file shown and written to another controller.
void TestKqctl::readToFileAndBack() {
    // Reads one controller's set into a file, checks the file byte for byte, refuses to overwrite
    // it, writes it to a second controller and verifies it there, then overwrites it with --force.
    Controller a;
    test::storeExampleBlocks(a.engine, false);
    a.engine.setBlock("02", "28010200009605FF"); // position 1 at 150
    const QString file = dir_.filePath(QStringLiteral("line1.kqd"));
    Result r = kqctl({"read", "-d", a.device(), "-o", file});
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
    // The first line is the file's own name; the seven value lines follow with CRLF endings. The
    // 150 in the first value line comes from the changed block 02.
    QCOMPARE(test::readFile(file), QByteArray("line1.kqd\r\n"
                                              "10,1,2,150,5\r\n"
                                              "10,1,2,5\r\n"
                                              "4,2,1,300,3\r\n"
                                              "4,2,1,3\r\n"
                                              "8,400,4,50\r\n"
                                              "20,30,10,0\r\n"
                                              "5,6,100,100\r\n"));
    // An existing file is replaced only with --force.
    a.engine.setBlock("02", "28010200007805FF");
    // The set is back to 120, but without --force the read stops with status 2 and the file still
    // holds 150.
    r = kqctl({"read", "-d", a.device(), "-o", file});
    QCOMPARE(r.status, 2);
    QVERIFY(r.err.contains(QStringLiteral("--force")));
    QVERIFY(test::readFile(file).contains("10,1,2,150,5"));
    // Exactly one file matches "line1*", so the refused read left no temporary or renamed copy
    // beside it.
    QCOMPARE(QDir(dir_.path()).entryList({"line1*"}, QDir::Files).size(), 1);

    // A fresh controller holds its own set; the write with --group sends all seven blocks from the
    // file.
    Controller b;
    r = kqctl({"write", "-d", b.device(), file, "--group"});
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
    // The block holding 150 reached the second controller unchanged.
    QCOMPARE(b.engine.block("02"), QByteArray("28010200009605FF"));
    r = kqctl({"verify", "-d", b.device(), file});
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));

    // With --force the file is replaced and now holds the 120 restored on the first controller.
    r = kqctl({"read", "-d", a.device(), "-o", file, "--force"});
    QCOMPARE(r.status, 0);
    QVERIFY(test::readFile(file).contains("10,1,2,120,5"));
}

// Blocks "00" and "01" (the group, the direction with it) go out only with
// --group, after the window's checks of the group's fields; a reversed
// direction, which the window lets through only after its question, only
// with --yes.
void TestKqctl::writeGroup_data() {
    // Extra options after the file.
    QTest::addColumn<QStringList>("options");
    // Replaces "20,30,10,0" in the example; the last number is the direction, 1 for reversed.
    QTest::addColumn<QString>("line7"); // the file's sensor line, direction last
    // Replaces "8,400,4,50" in the example; its first value is the one the range check names.
    QTest::addColumn<QString>("line6"); // home return and offset
    // 2 means refused before anything was sent.
    QTest::addColumn<int>("status");
    // What block 00 must hold afterwards.
    QTest::addColumn<QByteArray>("block00");
    QTest::addColumn<QByteArray>("block01");
    // Text that must appear on stdout or stderr.
    QTest::addColumn<QString>("message");
    // The emulator's own blocks 00 and 01, still there whenever the group is not sent.
    const QByteArray factory00 = "080064040032FF00";
    const QByteArray factory01 = "0A0A0A0A0A0101FF";
    // The text kqctl prints instead of asking the window's question; the refusal has status 2.
    const QString question = QStringLiteral(
        "kqctl: "
        "通常の使用において、回転方向を反対方向に変更すると、パーツフィーダーが故障します。\n"
        "回転方向の設定は、通常の使用では変更しないで下さい。\n"
        "回転方向の設定を変更しますか？\n"
        "回転方向逆転のまま転送するときは --yes を付けてください。");
    // Without --group the group fields are not sent, so the emulator keeps its own blocks 00 and
    // 01 and the count is five blocks.
    QTest::newRow("without --group")
        << QStringList{} << "20,30,10,0"
        << "8,400,4,50" << 0 << factory00 << factory01 << "（5ブロック）";
    // With --group both group blocks are written and the count is seven blocks.
    QTest::newRow("with --group") << QStringList{"--group"} << "20,30,10,0"
                                  << "8,400,4,50" << 0 << QByteArray("080190040032FF00")
                                  << QByteArray("140A1E05066464FF") << "（7ブロック）";
    // A reversed direction needs no confirmation when the group is not sent.
    QTest::newRow("reversed without --group")
        << QStringList{} << "20,30,10,1"
        << "8,400,4,50" << 0 << factory00 << factory01 << "（5ブロック）";
    // Reversed with --group but without --yes: refused with status 2, nothing sent, and the
    // question printed.
    QTest::newRow("reversed, not confirmed")
        << QStringList{"--group"} << "20,30,10,1"
        << "8,400,4,50" << 2 << factory00 << factory01 << question;
    // With --yes the reversed direction goes out: block 00 differs from the "with --group" row
    // only in its last byte.
    QTest::newRow("reversed with --yes") << QStringList{"--group", "--yes"} << "20,30,10,1"
                                         << "8,400,4,50" << 0 << QByteArray("080190040032FF01")
                                         << QByteArray("140A1E05066464FF") << "（7ブロック）";
    // A group value out of range is refused only when the group would be sent, naming the
    // home-return speed field.
    QTest::newRow("group value out of range")
        << QStringList{"--group"} << "20,30,10,0"
        << "99,400,4,50" << 2 << factory00 << factory01
        << "kqctl: 原点復帰速度、の数値が有効範囲にありません。";
    // The same file without --group passes, since only the five blocks outside the group are
    // checked and sent.
    QTest::newRow("group value out of range, without --group")
        << QStringList{} << "20,30,10,0"
        << "99,400,4,50" << 0 << factory00 << factory01 << "（5ブロック）";
}

// Builds a variant of the example file from the row's two lines, writes it to a fresh controller,
// and checks the status, the message, the group blocks and whether any group write was sent.
void TestKqctl::writeGroup() {
    QFETCH(QStringList, options);
    QFETCH(QString, line7);
    QFETCH(QString, line6);
    QFETCH(int, status);
    QFETCH(QByteArray, block00);
    QFETCH(QByteArray, block01);
    QFETCH(QString, message);
    QByteArray bytes = test::kExampleFile;
    // Both replacements work on a copy of the example; each pattern occurs once in it.
    bytes.replace("20,30,10,0", line7.toLatin1()).replace("8,400,4,50", line6.toLatin1());
    const QString file = dir_.filePath(QStringLiteral("group.kqd"));
    test::writeFile(file, bytes);
    Controller c;
    const Result r = kqctl(QStringList{"write", "-d", c.device(), file} + options);
    QVERIFY2(r.status == status, qPrintable(r.out + r.err));
    QVERIFY2((r.out + r.err).contains(message), qPrintable(r.out + r.err));
    QCOMPARE(c.engine.block("00"), block00);
    QCOMPARE(c.engine.block("01"), block01);
    const QList<QByteArray> commands = c.engine.commands();
    // The group counts as sent when any command writes block 00 or 01.
    const bool groupSent = std::any_of(commands.begin(), commands.end(), [](const QByteArray& b) {
        return b.startsWith("0WD00") || b.startsWith("0WD01");
    });
    // The group goes out only with --group and only when the write succeeded.
    QCOMPARE(groupSent, options.contains(u"--group") && status == 0);
    // Every refusal happens before the link check: nothing at all is sent exactly when the status
    // is 2.
    QCOMPARE(commands.isEmpty(), status == 2);
}

// verify compares the blocks the same write sends: a good write is
// verified good, with --group or without.
void TestKqctl::writeThenVerify_data() {
    // Options given to both write and verify.
    QTest::addColumn<QStringList>("options");
    // Whether the write changed block 00 to the file's group value.
    QTest::addColumn<bool>("groupSent");
    QTest::newRow("without --group") << QStringList{} << false;
    QTest::newRow("with --group") << QStringList{"--group"} << true;
}

void TestKqctl::writeThenVerify() {
    QFETCH(QStringList, options);
    QFETCH(bool, groupSent);
    const QString file = dir_.filePath(QStringLiteral("same.kqd"));
    // A copy of the example under its own name.
    test::writeFile(file, test::kExampleFile);
    // The controller's group values differ from the file's.
    Controller c;
    // The write runs with the snapshot, so the emulator also receives the six reads first.
    Result r = kqctl(QStringList{"write", "-d", c.device(), file} + options);
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
    // Block 00 holds the file's group value only when the write sent the group.
    QCOMPARE(c.engine.block("00") == "080190040032FF00", groupSent);
    // verify with the same options compares exactly what write sent, so a good write is verified
    // good.
    r = kqctl(QStringList{"verify", "-d", c.device(), file} + options);
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
    // The group's values are compared only where the write sent them.
    if (!groupSent) {
        // Asking for the group after a write without it compares the controller's own group values
        // with the file's, which differ, so the status is 1.
        r = kqctl({"verify", "-d", c.device(), file, "--group"});
        QCOMPARE(r.status, 1);
    }
}

// Two controllers whose files in the folder would have one name: refused
// before either is asked anything, and no file written.
void TestKqctl::twoControllersOneFile() {
    // Two controllers whose derived file names clash must be refused before either is contacted.
    Controller a;
    Controller b;
    QTemporaryDir devices;
    // Two link names differing only in "@" and "_". The expected message shows both giving the
    // same file name once the path is turned into a name.
    const QString at = devices.filePath(QStringLiteral("x@y"));
    const QString underscore = devices.filePath(QStringLiteral("x_y"));
    QVERIFY(QFile::link(a.device(), at));
    QVERIFY(QFile::link(b.device(), underscore));
    QTemporaryDir out;
    // Both devices are given by their link names; the read into the folder is refused with status
    // 2.
    const Result r = kqctl({"read", "-d", at, "-d", underscore, "-o", out.path()});
    QCOMPARE(r.status, 2);
    QString name = underscore;
    // The file name is the device path with each "/" replaced by "_", plus ".kqd"; the expected
    // message is built the same way from the underscore link.
    name.replace(u'/', u'_');
    QVERIFY2(r.err.contains(
                 QStringLiteral("コントローラー %1 と %2 の保存先が同じファイル %3 になります。")
                     .arg(at, underscore, out.filePath(name + QStringLiteral(".kqd")))),
             qPrintable(r.err));
    // Neither emulator received anything, and the folder holds no file.
    QVERIFY(a.engine.commands().isEmpty());
    QVERIFY(b.engine.commands().isEmpty());
    QVERIFY(QDir(out.path()).isEmpty());
}

// read -o into a folder, made when it is missing; one that cannot be made
// is refused before anything is sent, naming what is in the way.
void TestKqctl::readIntoFolder_data() {
    // How many of the two controllers are named with -d.
    QTest::addColumn<int>("controllers");
    // Relative to the row's fresh folder, so "." is that folder itself.
    QTest::addColumn<QString>("output"); // under a fresh folder
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // A missing folder is made, even two levels deep as in "line/backup".
    QTest::newRow("one controller, new folder") << 1 << "backup/" << 0 << "";
    QTest::newRow("one controller, existing folder") << 1 << "." << 0 << "";
    QTest::newRow("two controllers, new folders") << 2 << "line/backup" << 0 << "";
    // plain.txt is a file, so plain.txt/backup cannot be made. The message names both the folder
    // and the file in the way, with {top} filled in by readIntoFolder.
    QTest::newRow("a file in the way")
        << 2 << "plain.txt/backup" << 2
        << "保存先のフォルダー {top}/plain.txt/backup を用意できません。\n"
           "{top}/plain.txt はフォルダーではありません。";
}

// Runs read -o into a folder and checks, for each named controller, that its file exists and that
// it was contacted exactly when the command succeeded.
void TestKqctl::readIntoFolder() {
    QFETCH(int, controllers);
    QFETCH(QString, output);
    QFETCH(int, status);
    QFETCH(QString, message);
    QTemporaryDir top;
    // Written for every row, though only the last row's path runs through it.
    test::writeFile(top.filePath(QStringLiteral("plain.txt")), "not a folder");
    // Both controllers are always created; only the first "controllers" of them are named.
    Controller c[2];
    QStringList args{"read", "-o", top.filePath(output)};
    for (int i = 0; i < controllers; ++i)
        args << "-d" << c[i].device();
    const Result r = kqctl(args);
    QVERIFY2(r.status == status, qPrintable(r.out + r.err));
    for (int i = 0; i < controllers; ++i) {
        QString name = c[i].device();
        name.replace(u'/', u'_');
        // For a device path such as "/dev/pts/5" the file is "_dev_pts_5.kqd" inside the output
        // folder.
        const QString file = QDir(top.filePath(output)).filePath(name + QStringLiteral(".kqd"));
        QCOMPARE(QFileInfo::exists(file), status == 0);
        // On failure neither emulator received anything, since the folder is prepared before any
        // controller is asked.
        QCOMPARE(c[i].engine.commands().isEmpty(), status != 0);
    }
    // For successful rows the message is empty and contains("") is always true, so only the
    // failure row's text is checked.
    QVERIFY2(r.err.contains(QString(message).replace(QStringLiteral("{top}"), top.path())),
             qPrintable(r.err));
    // A folder that cannot be made is not a command-line mistake, so no hint to --help is printed.
    if (status != 0)
        QVERIFY(!r.err.contains(QStringLiteral("kqctl --help")));
}

// Checks the JSON document of a failed write, of a verify that finds differences, and of a read
// with its values, all on one controller.
void TestKqctl::json() {
    Controller c;
    // Error 04 in answer to the write of block 03. Without --no-snapshot the six reads come first,
    // then blocks 02 and 04 are written and confirmed.
    c.engine.addFault(*sim::parseFault(QStringLiteral("error=04,match=0WD03")));
    Result r = kqctl({"write", "-d", c.device(), example_, "--json"});
    QCOMPARE(r.status, 1);
    QJsonParseError error{};
    // The error object lets a parse failure be told apart from a document with missing fields.
    QJsonObject doc = QJsonDocument::fromJson(r.out.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(doc["command"].toString(), QStringLiteral("write"));
    QJsonObject one = doc["controllers"].toArray().at(0).toObject();
    QCOMPARE(one["device"].toString(), c.device());
    QCOMPARE(one["outcome"].toString(), QStringLiteral("failed"));
    QCOMPARE(one["error"].toObject()["kind"].toString(), QStringLiteral("controller-error"));
    QCOMPARE(one["error"].toObject()["code"].toString(), QStringLiteral("04"));
    // The error names the whole command that failed, block number and data included.
    QCOMPARE(one["error"].toObject()["command"].toString(),
             QStringLiteral("0WD0310020103FFFFFFFF"));
    // Confirmed blocks are listed in the order they were sent.
    QCOMPARE(one["confirmed"].toArray(), (QJsonArray{"02", "04"}));
    QCOMPARE(doc["summary"].toObject()["failed"].toInt(), 1);

    // With the faults cleared, the controller holds the example's blocks 02 and 04 and its own
    // blocks for the rest.
    c.engine.clearFaults();
    r = kqctl({"verify", "-d", c.device(), example_, "--json"});
    QCOMPARE(r.status, 1); // blocks 03 and on were never written
    doc = QJsonDocument::fromJson(r.out.toUtf8()).object();
    one = doc["controllers"].toArray().at(0).toObject();
    QCOMPARE(one["outcome"].toString(), QStringLiteral("differs"));
    // The first difference is the low speed: 4 in the file, 5 on the controller, with both its
    // stable key and its label.
    QCOMPARE(one["differences"].toArray().at(0).toObject(),
             (QJsonObject{{"key", "lowSpeed"},
                          {"label", QStringLiteral("低速－速度")},
                          {"file", 4},
                          {"controller", 5}}));

    // The read's document holds the values of the controller, now part example and part its own.
    r = kqctl({"read", "-d", c.device(), "--json"});
    QCOMPARE(r.status, 0);
    one = QJsonDocument::fromJson(r.out.toUtf8())["controllers"].toArray().at(0).toObject();
    QCOMPARE(one["outcome"].toString(), QStringLiteral("ok"));
    // By the values' own names, numbers as numbers, as the file saved from
    // them holds them.
    const QJsonObject values = one["values"].toObject();
    // position1 is 120 from the written block 02, while lowSpeed and lowSpeedRepeat are the
    // controller's own 5.
    QCOMPARE(values["position1"], QJsonValue(120));
    QCOMPARE(values["lowSpeed"], QJsonValue(5));
    QCOMPARE(values["lowSpeedRepeat"], QJsonValue(5));
    QCOMPARE(values["reverseDirection"], QJsonValue(0));
    // Thirty values in all; oneNamePerValue and oneLabelPerField expect the same count.
    QCOMPARE(values.size(), 30);
}

// Four controllers at once, one of them silent: the others succeed, the
// silent one is named, the status is 1.
void TestKqctl::severalControllers() {
    // Writes to four controllers at once with one silent, then verifies three, and checks the
    // streams, the summary and the JSON counts.
    Controller c[4];
    c[2].engine.addFault(*sim::parseFault(QStringLiteral("silent")));
    const QString list = dir_.filePath(QStringLiteral("line.txt"));
    // A device list given with "@": a line starting with "#" and an empty line are skipped, so it
    // names c[1] and c[2].
    test::writeFile(list, (c[1].device() + "\n# spare\n\n" + c[2].device() + "\n").toUtf8());
    // The devices in order are c[0], the two from the list, and c[3]. --timeout 300 bounds the
    // wait on the silent one.
    Result r = kqctl({"write", "-d", c[0].device(), "-d", "@" + list, "-d", c[3].device(), example_,
                      "--group", "--timeout", "300"});
    QCOMPARE(r.status, 1);
    // The three answering controllers each finished all seven blocks and hold the file's group
    // block 01.
    for (int i : {0, 1, 3}) {
        QVERIFY2(r.out.contains(c[i].device() +
                                QStringLiteral(": データの転送が完了しました。（7ブロック）")),
                 qPrintable(r.out));
        QCOMPARE(c[i].engine.block("01"), QByteArray("140A1E05066464FF"));
    }
    // The failed controller on stderr, the others and the summary on stdout.
    QVERIFY2(r.err.contains(c[2].device() + QStringLiteral(": 通信タイムアウトエラー！")),
             qPrintable(r.err));
    // The time-out appears on stderr only, never on stdout.
    QVERIFY2(!r.out.contains(QStringLiteral("通信タイムアウトエラー")), qPrintable(r.out));
    // The summary on stdout counts four controllers, three succeeding and one failing, and names
    // the failed device in parentheses.
    QVERIFY2(r.out.contains(QStringLiteral("4台中 成功3台、失敗1台（%1）").arg(c[2].device())),
             qPrintable(r.out));

    // The controllers array follows the order of the -d options, so the silent one comes third.
    r = kqctl({"verify", "-d", c[0].device(), "-d", c[1].device(), "-d", c[2].device(), example_,
               "--timeout", "300", "--json"});
    QCOMPARE(r.status, 1);
    const QJsonObject doc = QJsonDocument::fromJson(r.out.toUtf8()).object();
    const QJsonArray all = doc["controllers"].toArray();
    QCOMPARE(all.size(), 3);
    QCOMPARE(all[0].toObject()["outcome"].toString(), QStringLiteral("ok"));
    QCOMPARE(all[1].toObject()["outcome"].toString(), QStringLiteral("ok"));
    QCOMPARE(all[2].toObject()["device"].toString(), c[2].device());
    QCOMPARE(all[2].toObject()["error"].toObject()["kind"].toString(), QStringLiteral("timeout"));
    // The summary has separate counts for ok, differs and failed.
    QCOMPARE(doc["summary"].toObject(),
             (QJsonObject{{"total", 3}, {"ok", 2}, {"differs", 0}, {"failed", 1}}));
}

// A port number opens the device the settings store maps it to, as in the window.
void TestKqctl::portNumbers() {
    // Resolves a port number through a settings file written into a fresh config folder.
    Controller c;
    QTemporaryDir config;
    test::writeFile(config.filePath(QStringLiteral("DU VE-Zozavado.conf")),
                    ("[Settings]\nPortDevice2=" + c.device() + "\n").toUtf8());
    // The config folder is passed as XDG_CONFIG_HOME, so "-d 2" resolves to the emulator's device.
    Result r = kqctl({"version", "-d", "2"}, config.path());
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
    // The controller is named "2", as given on the command line, not by its device path.
    QCOMPARE(r.out, QStringLiteral("2: このコントローラーのバージョンは、1.0です。\n"));
}

// One device under two names is refused before anything is sent: {dev} is
// the emulator's device, {slashed} the same path with a doubled slash,
// {link} a symbolic link to it.
void TestKqctl::sameDeviceTwice_data() {
    // Each row gives one device twice under different names.
    QTest::addColumn<QStringList>("args");
    // A line written under [Settings], with placeholders; empty for rows that need no port
    // mapping.
    QTest::addColumn<QString>("settings"); // the [Settings] lines
    // The two names the refusal must quote, in the order given.
    QTest::addColumn<QStringList>("names");
    QTest::newRow("doubled slash")
        << QStringList{"write", "-d", "{dev}", "-d", "{slashed}", "{kqd}"} << QString()
        << QStringList{"{dev}", "{slashed}"};
    QTest::newRow("symbolic link") << QStringList{"read", "-d", "{link}", "-d", "{dev}"}
                                   << QString() << QStringList{"{link}", "{dev}"};
    // "1" and "01" are the same port number.
    QTest::newRow("port number with a leading zero")
        << QStringList{"version", "-d", "1", "-d", "01"} << "PortDevice1={dev}"
        << QStringList{"1", "01"};
    // The link and port 2 both lead to the emulator's device; port 2 is mapped to the path with
    // the doubled slash.
    QTest::newRow("port number and the link to its device")
        << QStringList{"verify", "-d", "{link}", "-d", "2", "{kqd}"} << "PortDevice2={slashed}"
        << QStringList{"{link}", "2"};
    // Scheme and host are compared without regard to case, so these two addresses are one device.
    QTest::newRow("server address, case of scheme and host")
        << QStringList{"read", "-d", "rfc2217://Feeder.local:4001", "-d",
                       "RFC2217://feeder.LOCAL:4001"}
        << QString() << QStringList{"rfc2217://Feeder.local:4001", "RFC2217://feeder.LOCAL:4001"};
    QTest::newRow("one server port by both schemes")
        << QStringList{"read", "-d", "rfc2217://Feeder.local:4001", "-d", "tcp://feeder.local:4001"}
        << QString() << QStringList{"rfc2217://Feeder.local:4001", "tcp://feeder.local:4001"};
    // A port number mapped to a server address clashes with another spelling of that address.
    QTest::newRow("port number mapped to a server address")
        << QStringList{"read", "-d", "3", "-d", "TCP://Feeder.local:4001"}
        << "PortDevice3=tcp://feeder.local:4001" << QStringList{"3", "TCP://Feeder.local:4001"};
}

// Runs the row's command with two names for one device and checks that it is refused before the
// controller is asked anything.
void TestKqctl::sameDeviceTwice() {
    QFETCH(QStringList, args);
    QFETCH(QString, settings);
    QFETCH(QStringList, names);
    Controller c;
    QString slashed = c.device();
    // Inserts a "/" before the last one, so "/dev/pts/5" becomes "/dev/pts//5", the same device
    // under another spelling.
    slashed.insert(slashed.lastIndexOf(u'/'), u'/');
    QTemporaryDir links;
    const QString link = links.filePath(QStringLiteral("feeder"));
    QVERIFY(QFile::link(c.device(), link));
    const QMap<QString, QString> with{
        {"{dev}", c.device()}, {"{slashed}", slashed}, {"{link}", link}, {"{kqd}", example_}};
    QTemporaryDir config;
    // The settings line is substituted like the arguments, so "PortDevice1={dev}" maps port 1 to
    // the emulator.
    test::writeFile(config.filePath(QStringLiteral("DU VE-Zozavado.conf")),
                    ("[Settings]\n" + substituted({settings}, with).first() + "\n").toUtf8());
    const Result r = kqctl(substituted(args, with), config.path());
    // Refused as a command-line error: status 2, nothing on stdout and no command received.
    QCOMPARE(r.status, 2);
    names = substituted(names, with);
    QVERIFY2(r.err.contains(QStringLiteral("kqctl: 同じデバイスが二度指定されています：%1 と %2")
                                .arg(names[0], names[1])),
             qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QVERIFY(c.engine.commands().isEmpty());
}

// Controllers behind serial device servers: Debian's ser2net in front of
// the emulator, by address (rfc2217:// or tcp://, {net}) and by a port
// number the settings map to one.
void TestKqctl::networkDevices_data() {
    // Passed to the server's start, which decides which protocols it accepts on its port.
    QTest::addColumn<QString>("accepter");
    QTest::addColumn<QString>("scheme");
    // "{net}" is the server's address, "{line}" a line file whose station uses that address.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<QByteArray>>("commands");
    // The commands seen by the emulator are the same as over a local device; the server passes
    // them through.
    const QList<QByteArray> read{"0CM1", "0RD02", "0RD04", "0RD00", "0RD01", "0RD03", "0RD05"};
    const QList<QByteArray> write{"0CM1",
                                  "0WD0228010200007805FF",
                                  "0WD0428010200012C05FF",
                                  "0WD0310020103FFFFFFFF",
                                  "0WD0510020103FFFFFFFF",
                                  "0WD1FFFFFFFFFFFFF55AA",
                                  "0WD00080190040032FF00",
                                  "0WD01140A1E05066464FF"};
    // One set of rows for each pairing of server protocol and address scheme.
    for (const auto& [accepter, scheme] :
         {std::pair{"telnet(rfc2217),tcp", "rfc2217"}, std::pair{"tcp", "tcp"}}) {
        // Adds a row named "scheme, name" and fills its first two columns; returning the row lets
        // each call stream the rest.
        const auto row = [&](const char* name) -> QTestData& {
            return QTest::newRow(qPrintable(
                       QStringLiteral("%1, %2").arg(QLatin1String(scheme), QLatin1String(name))))
                   << QString::fromLatin1(accepter) << QString::fromLatin1(scheme);
        };
        row("read") << QStringList{"read", "-d", "{net}"}
                    << QStringList{"{net}: 読み込み完了", "  位置No.2：300"} << read;
        row("write") << QStringList{"write", "-d", "{net}", "{kqd}", "--group", "--no-snapshot"}
                     << QStringList{"{net}: データの転送が完了しました。（7ブロック）"} << write;
        row("verify") << QStringList{"verify", "-d", "{net}", "{kqd}"}
                      << QStringList{"{net}: example.kqd のデータとコントローラーのデータは"
                                     "一致しています。"}
                      << read;
        row("monitor") << QStringList{"monitor", "-d", "{net}", "--count", "1"}
                       << QStringList{"強制運転:消灯 運転:消灯 先端ﾜｰｸ検出:点灯 満杯検出:消灯 "
                                      "ｱﾗｰﾑ:消灯 停止中:点灯 取り出しOK:点灯 満杯:消灯",
                                      "{net}: 監視を終了しました（ポーリング1回）"}
                       << QList<QByteArray>{"0CM1", "0RD20"};
        // Port 2 is mapped to the server's address in the settings written by networkDevices.
        row("port number") << QStringList{"read", "-d", "2"}
                           << QStringList{"2: 読み込み完了", "  位置No.2：300"} << read;
        // A line whose station is the server.
        row("line check") << QStringList{"line", "check", "{line}"}
                          << QStringList{"投入1: レシピ example.kqd と一致しています。"} << read;
    }
}

// Runs each command through a serial device server placed in front of the emulator and checks the
// output, the commands that arrived and the history entry the command left.
void TestKqctl::networkDevices() {
    if (!test::haveSer2net())
        QSKIP("ser2net is not installed (scripts/setup-deps.sh installs it)");
    QFETCH(QString, accepter);
    QFETCH(QString, scheme);
    QFETCH(QStringList, args);
    QFETCH(QStringList, lines);
    QFETCH(QList<QByteArray>, commands);
    Controller c;
    // Verify and line check compare against the example, so the emulator must hold it for the
    // status to be 0.
    if (args.first() == u"verify" || args.first() == u"line")
        test::storeExampleBlocks(c.engine, false);
    test::Ser2net server;
    // The server connects its port to the emulator's pseudo-terminal with the given serial
    // settings.
    QVERIFY(server.start(accepter, c.device(), QStringLiteral("9600n81")));
    // The server's actual port, so rows never depend on a fixed number.
    const QString net = QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(server.port);
    QTemporaryDir config;
    test::writeFile(config.filePath(QStringLiteral("DU VE-Zozavado.conf")),
                    ("[Settings]\nPortDevice2=" + net + "\n").toUtf8());
    const QString linePath = config.filePath(QStringLiteral("line.kqline"));
    // One station named "投入1", using the server address and the example file.
    QVERIFY(line::writeLineFile(linePath, {{{QStringLiteral("投入1"), net, example_}}}));
    const QMap<QString, QString> with{{"{net}", net}, {"{kqd}", example_}, {"{line}", linePath}};
    const Result r = kqctl(substituted(args, with), config.path());
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
    // Lines must match whole here, unlike the prefix match in commands.
    const QStringList outLines = r.out.split(u'\n');
    for (const QString& line : substituted(lines, with)) {
        QVERIFY2(outLines.contains(line),
                 qPrintable(QStringLiteral("no line %1 in:\n%2").arg(line, r.out)));
    }
    QCOMPARE(c.engine.commands(), commands);
    // The history names a server by its address, whichever way it was given.
    if (args.first() != u"monitor") {
        // The runs here use the shared data home, so the newest entry there is this run's.
        history::Store store(sharedDataHome() + QStringLiteral("/zozavado/history.sqlite"));
        history::Store::Filter newest;
        // Only the newest entry is wanted.
        newest.limit = 1;
        const auto entries = store.list(newest);
        QVERIFY(entries && entries->size() == 1);
        // The device is stored as the address string, also when the command named it by port
        // number.
        QCOMPARE(entries->front().device, net);
        // A line check is recorded as a verify operation.
        QCOMPARE(QString::fromLatin1(history::operationName(entries->front().operation)),
                 args.first() == u"line" ? QStringLiteral("verify") : args.first());
    }
}

// Sixteen addresses whose connections get no answer: the controllers
// connect at the same time, so the command ends after one connection
// time-out, not sixteen.
void TestKqctl::unansweredServersAtOnce() {
    // Sixteen listeners that accept connections and never answer, alternating between rfc2217 and
    // tcp addresses.
    std::vector<std::unique_ptr<test::UnansweredListener>> servers;
    QStringList args{"read"};
    QStringList addresses;
    for (int i = 0; i < 16; ++i) {
        servers.push_back(std::make_unique<test::UnansweredListener>());
        QVERIFY(servers.back()->start());
        addresses << QStringLiteral("%1://127.0.0.1:%2")
                         .arg(i % 2 ? QStringLiteral("tcp") : QStringLiteral("rfc2217"))
                         .arg(servers.back()->port);
        args << "-d" << addresses.last();
    }
    // Times the whole command, not each connection.
    QElapsedTimer clock;
    clock.start();
    const Result r = kqctl(args);
    const qint64 elapsed = clock.elapsed();
    // Status 3: none of the devices could be opened.
    QVERIFY2(r.status == 3, qPrintable(r.out + r.err));
    // The reason line names a 3-second connection limit. Connecting one after another would take
    // about 16 × 3 = 48 seconds, so staying under 6 seconds shows the attempts ran together.
    QVERIFY2(elapsed < 6000, qPrintable(QString::number(elapsed)));
    const QStringList lines = r.err.split(u'\n');
    for (const QString& address : addresses) {
        const QString first =
            QStringLiteral("%1: 通信ポート（%1）を開けませんでした。").arg(address);
        // The first line of each device's failure, followed by its reason on the next line.
        const qsizetype at = lines.indexOf(first);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("no line %1 in:\n%2").arg(first, r.err)));
        QCOMPARE(lines.value(at + 1), QStringLiteral("  原因：3 秒以内に接続できませんでした。"));
    }
}

// kqctl ports prints what zozavado --list-ports prints: the serial devices
// of this machine, one a line, then the three port numbers with their
// devices and where each mapping comes from.
void TestKqctl::ports() {
    // Port 1 is chosen, port 2 is mapped to a network address, and port 3 is given an empty
    // mapping.
    QTemporaryDir config;
    test::writeFile(config.filePath(QStringLiteral("DU VE-Zozavado.conf")),
                    QByteArray("[Settings]\nPortNo=1\nPortDevice2=tcp://127.0.0.1:4001\n"
                               "PortDevice3=\n"));
    // stdout ends with a newline, so the split leaves an empty last element that is removed.
    Result r = kqctl({"ports"}, config.path());
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
    QVERIFY(r.out.endsWith(u'\n'));
    QStringList lines = r.out.split(u'\n');
    lines.removeLast();
    // The devices depend on the machine: one line each, named first.
    const QList<devices::SerialDevice> devices = devices::serialDevices();
    // One line per device, or a single placeholder line when there are none, then three port
    // lines. Two devices give 5 lines; none gives 4.
    QCOMPARE(lines.size(), std::max<qsizetype>(devices.size(), 1) + 3);
    for (qsizetype i = 0; i < devices.size(); ++i)
        QVERIFY2(lines[i].startsWith(devices[i].device), qPrintable(lines[i]));
    if (devices.isEmpty())
        QCOMPARE(lines.first(), QStringLiteral("(no serial devices found)"));
    // An empty mapping counts as absent: port 3 falls back to its default device.
    QCOMPARE(lines.mid(lines.size() - 3),
             (QStringList{"port 1: /dev/ttyS0 (default)", "port 2: tcp://127.0.0.1:4001 (settings)",
                          "port 3: /dev/ttyS2 (default)"}));
    QVERIFY(r.err.isEmpty());

    // The window program's port listing, given the same settings, prints exactly what kqctl ports
    // prints.
    const Result window = kqctl({"--list-ports"}, config.path(), QStringLiteral(ZOZAVADO_PATH));
    QCOMPARE(window.status, 0);
    QCOMPARE(r.out, window.out);

    // The JSON has the three port mappings under "ports" and the devices found under "found".
    r = kqctl({"ports", "--json"}, config.path());
    QCOMPARE(r.status, 0);
    QJsonParseError error{};
    const QJsonObject doc = QJsonDocument::fromJson(r.out.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(doc["ports"].toArray(),
             (QJsonArray{
                 QJsonObject{{"port", 1}, {"device", "/dev/ttyS0"}, {"from", "default"}},
                 QJsonObject{{"port", 2}, {"device", "tcp://127.0.0.1:4001"}, {"from", "settings"}},
                 QJsonObject{{"port", 3}, {"device", "/dev/ttyS2"}, {"from", "default"}}}));
    const QJsonArray found = doc["found"].toArray();
    QCOMPARE(found.size(), devices.size());
    for (qsizetype i = 0; i < devices.size(); ++i) {
        QCOMPARE(found[i].toObject()["device"].toString(), devices[i].device);
        QCOMPARE(found[i].toObject()["systemPath"].toString(), devices[i].systemPath);
    }

    // ports takes no argument; an extra one is a usage error with status 2.
    r = kqctl({"ports", "extra"}, config.path());
    QCOMPARE(r.status, 2);
    QVERIFY(r.err.contains(QStringLiteral("余分な引数があります：extra")));
}

// The commands on files alone.
void TestKqctl::fileCommands_data() {
    // The command line, with placeholders.
    QTest::addColumn<QStringList>("args");
    // The exit status expected.
    QTest::addColumn<int>("status");
    // Lines that must begin a line of stdout.
    QTest::addColumn<QStringList>("lines");
    // show names the file and lists its values, the direction and the last group value among them.
    QTest::newRow("show") << QStringList{"show", "{kqd}"} << 0
                          << QStringList{"ファイル名：example.kqd", "  位置No.1：120",
                                         "  回転方向逆転：0", "  SP2：100"};
    QTest::newRow("diff, same") << QStringList{"diff", "{kqd}", "{kqd}"} << 0
                                << QStringList{"照合の結果、example.kqd と example.kqd "
                                               "の値は一致しました。"};
    // diff exits 1 on a difference and names each file by its own name beside its value.
    QTest::newRow("diff, different") << QStringList{"diff", "{kqd}", "{other}"} << 1
                                     << QStringList{"照合の結果、位置No.2、の値がちがっています。",
                                                    "  位置No.2：example.kqd=300　other.kqd=310"};
    // "{pdf}" is a path unique to this row, so a repeat run finds no file left by another row.
    QTest::newRow("print") << QStringList{"print", "{kqd}", "-o", "{pdf}"} << 0
                           << QStringList{"印刷リストを {pdf} に出力しました。"};
    QTest::newRow("version") << QStringList{"--version"} << 0 << QStringList{"kqctl 1.0.0"};
    QTest::newRow("help") << QStringList{"--help"} << 0
                          << QStringList{"使い方: kqctl COMMAND [オプション]",
                                         "  monitor      -d DEV [--count N]"};
    // Help for one command begins with its own usage line and lists its options.
    QTest::newRow("command help") << QStringList{"write", "--help"} << 0
                                  << QStringList{
                                         "使い方: kqctl write -d DEV FILE.kqd [--group [--yes]] "
                                         "[--reset] [--no-snapshot] [--reason TEXT] [オプション]",
                                         "  --group ", "  --yes "};
}

// Runs the row's command on files alone, with no controller, and for print also checks the PDF and
// the refusal to overwrite it.
void TestKqctl::fileCommands() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QStringList, lines);
    const QString other = dir_.filePath(QStringLiteral("other.kqd"));
    QByteArray otherBytes = test::kExampleFile;
    // other.kqd differs from the example only in position No.2, 310 instead of 300.
    otherBytes.replace("4,2,1,300,3", "4,2,1,310,3");
    test::writeFile(other, otherBytes);
    // The data tag makes the name unique per row; only the print row uses it.
    const QString pdf =
        dir_.filePath(QStringLiteral("listing-%1.pdf").arg(QTest::currentDataTag()));
    const QMap<QString, QString> with{{"{kqd}", example_}, {"{other}", other}, {"{pdf}", pdf}};
    const Result r = kqctl(substituted(args, with));
    QVERIFY2(r.status == status, qPrintable(r.out + r.err));
    // Each expected line must begin stdout or follow a newline, so it matches at the start of some
    // line.
    for (const QString& line : substituted(lines, with))
        QVERIFY2(r.out.contains(u'\n' + line) || r.out.startsWith(line),
                 qPrintable(QStringLiteral("no line %1 in:\n%2").arg(line, r.out)));
    // The first print wrote a PDF; a second run without --force is refused with status 2 and one
    // with --force succeeds.
    if (args.first() == u"print") {
        QVERIFY(test::readFile(pdf).startsWith("%PDF-"));
        QVERIFY(test::readFile(pdf).size() > 1000);
        // Not replaced without --force.
        const Result again = kqctl(substituted(args, with));
        QCOMPARE(again.status, 2);
        QVERIFY(kqctl(substituted(args, with) << "--force").status == 0);
    }
}

// The listing names a file by its own name, as the window's does, not by
// the name stored in its first line.
void TestKqctl::printNamesTheFile() {
    // Checks that the PDF listing is headed by the file's own name.
    const QString file = dir_.filePath(QStringLiteral("picked.kqd"));
    // The example stores "kqdata1.kqd" in its first line, but this copy is called picked.kqd.
    test::writeFile(file, test::kExampleFile); // stored as kqdata1.kqd
    const QString pdf = dir_.filePath(QStringLiteral("picked.pdf"));
    // Writes the listing, a PDF, next to the file.
    const Result r = kqctl({"print", file, "-o", pdf});
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
    // A line may be drawn in several runs of text.
    const QString listing = pdfTexts(test::readFile(pdf)).join(QString());
    // "===" follows the name in the listing's heading.
    QVERIFY2(listing.contains(QStringLiteral("ファイル名：picked.kqd===")), qPrintable(listing));
    // The stored name appears nowhere in the listing.
    QVERIFY(!listing.contains(QStringLiteral("kqdata1")));
}

// "-" for stdin or stdout wherever a file is read or written; never a file named "-".
void TestKqctl::standardStreams_data() {
    // The command line, with placeholders.
    QTest::addColumn<QStringList>("args");
    // "none" gives an empty stdin.
    QTest::addColumn<QString>("input"); // the file on stdin: example, other or none
    QTest::addColumn<int>("status");
    // Checked at the start of stdout or after a newline.
    QTest::addColumn<QByteArray>("out"); // stdout begins so, or holds it
    // Text stderr must contain; empty checks nothing.
    QTest::addColumn<QString>("err");
    // The start of the example file as a read writes it: the stored name and the first three
    // lines, CRLF-terminated.
    const QByteArray read = "kqdata1.kqd\r\n10,1,2,120,5\r\n10,1,2,5\r\n4,2,1,300,3\r\n";
    // From stdin, show names the file by the name stored in it.
    QTest::newRow("show") << QStringList{"show", "-"} << "example" << 0
                          << QByteArray("ファイル名：kqdata1.kqd\n  高速－速度：10\n") << "";
    // The stdin side of the diff is named "標準入力" (standard input).
    QTest::newRow("diff") << QStringList{"diff", "{kqd}", "-"} << "other" << 1
                          << QByteArray("  位置No.2：example.kqd=300　標準入力=310") << "";
    // verify reads the file from stdin and names it the same way.
    QTest::newRow("verify") << QStringList{"verify", "-d", "{dev}", "-"} << "example" << 0
                            << QByteArray("{dev}: 標準入力 のデータとコントローラーのデータは"
                                          "一致しています。")
                            << "";
    // write takes the file from stdin and sends all seven blocks.
    QTest::newRow("write") << QStringList{"write", "-d", "{dev}", "-", "--group"} << "example" << 0
                           << QByteArray("{dev}: データの転送が完了しました。（7ブロック）") << "";
    // read -o - puts the file on stdout and its message on stderr.
    QTest::newRow("read") << QStringList{"read", "-d", "{dev}", "-o", "-"} << "none" << 0 << read
                          << "{dev}: 読み込み完了、標準出力に出力しました";
    // print reads the file from stdin and writes the PDF to stdout.
    QTest::newRow("print") << QStringList{"print", "-", "-o", "-"} << "example" << 0
                           << QByteArray("%PDF-") << "印刷リストを標準出力に出力しました。";
    // An empty stdin cannot be read as a parameter file.
    QTest::newRow("show, nothing on stdin")
        << QStringList{"show", "-"} << "none" << 2 << QByteArray()
        << "kqctl: 標準入力をパラメータファイルとして読み込めません。";
    // Only one of the two files may come from stdin.
    QTest::newRow("diff, both from stdin") << QStringList{"diff", "-", "-"} << "example" << 2
                                           << QByteArray() << "読めるのは一方のファイルだけです";
    // Only one controller can be read to stdout.
    QTest::newRow("read of two") << QStringList{"read", "-d", "{dev}", "-d", "{dev2}", "-o", "-"}
                                 << "none" << 2 << QByteArray() << "読み込めるのは一台だけです";
    // The file on stdout and the JSON document cannot share stdout.
    QTest::newRow("read, JSON too") << QStringList{"read", "-d", "{dev}", "-o", "-", "--json"}
                                    << "none" << 2 << QByteArray() << "同時に指定できません";
}

// Runs each command with "-" for a file or for the output in an empty working folder, then checks
// both streams and that the folder is still empty.
void TestKqctl::standardStreams() {
    QFETCH(QStringList, args);
    QFETCH(QString, input);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    QFETCH(QString, err);
    Controller c;
    // A second controller only for the row that names two.
    Controller other;
    test::storeExampleBlocks(c.engine, false);
    QByteArray otherFile = test::kExampleFile;
    otherFile.replace("4,2,1,300,3", "4,2,1,310,3");
    // "none" maps to an empty QByteArray, which run turns into a stdin closed at once.
    const QMap<QString, QByteArray> inputs{
        {"example", test::kExampleFile}, {"other", otherFile}, {"none", {}}};
    const QMap<QString, QString> with{
        {"{dev}", c.device()}, {"{dev2}", other.device()}, {"{kqd}", example_}};
    // An empty working folder: if "-" were taken as a file name, a file would appear here.
    QTemporaryDir here;
    const Result r =
        run(substituted(args, with), {.input = inputs.value(input), .workDir = here.path()});
    QVERIFY2(r.status == status, qPrintable(r.out + r.err));
    // replace works on the fetched copy, so the row's data stays unchanged.
    const QByteArray expected = out.replace("{dev}", c.device().toUtf8());
    // The first 300 bytes of stdout are enough to see what went wrong without flooding the log
    // with a PDF.
    QVERIFY2(r.outBytes.startsWith(expected) || r.outBytes.contains('\n' + expected),
             r.outBytes.left(300).constData());
    // A command line that is wrong leaves stdout empty, or with --json holds
    // the error as a document.
    if (status == 2 && !args.contains(QStringLiteral("--json")))
        QVERIFY(r.outBytes.isEmpty());
    // The --json row's stdout is parsed as a document whose status is 2.
    if (status == 2 && args.contains(QStringLiteral("--json")))
        QCOMPARE(QJsonDocument::fromJson(r.outBytes)["status"], QJsonValue(2));
    // The empty expected text of successful rows always matches.
    QVERIFY2(r.err.contains(QString(err).replace(QStringLiteral("{dev}"), c.device())),
             qPrintable(r.err));
    QVERIFY(QDir(here.path()).isEmpty());
}

// Output that cannot be written (a full disk) is a failure, said on stderr.
void TestKqctl::fullOutput_data() {
    // The command line, with placeholders.
    QTest::addColumn<QStringList>("args");
    // Text stderr must contain.
    QTest::addColumn<QString>("message");
    // The message printed when stdout cannot be written at all, giving the disk being full as the
    // cause.
    const QString whole = QStringLiteral("kqctl: 標準出力に書き込めませんでした。原因：ディスクの"
                                         "空き容量がありません。");
    // The JSON document cannot be written.
    QTest::newRow("read, JSON") << QStringList{"read", "-d", "{dev}", "--json"} << whole;
    // The read's file cannot be put on stdout; the message names the device and the cause.
    QTest::newRow("read to stdout")
        << QStringList{"read", "-d", "{dev}", "-o", "-"}
        << "{dev}: 標準出力に出力できませんでした。原因：ディスクの空き容量がありません。";
    // The watch says it, on stderr, once.
    QTest::newRow("monitor")
        << QStringList{"monitor", "-d", "{dev}", "--count", "5"}
        << "{dev}: 標準出力に書き込めないため、監視を終了しました（ポーリング1回）"
           "。原因：ディスクの空き容量がありません。";
    // CSV lines and JSON share the general message.
    QTest::newRow("monitor, CSV") << QStringList{"monitor", "-d", "{dev}", "--csv", "--count", "5"}
                                  << whole;
    QTest::newRow("show") << QStringList{"show", "{kqd}"} << whole;
    // print to stdout has its own message.
    QTest::newRow("print to stdout")
        << QStringList{"print", "{kqd}", "-o", "-"} << "kqctl: 標準出力に出力できません。";
    // Even the help text cannot be written.
    QTest::newRow("help") << QStringList{"--help"} << whole;
}

// Runs each command with stdout on /dev/full, where every write fails as if the disk were full,
// and expects status 1 with the row's message on stderr.
void TestKqctl::fullOutput() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    Controller c;
    const QMap<QString, QString> with{{"{dev}", c.device()}, {"{kqd}", example_}};
    // Only stdout goes to /dev/full; stderr stays a pipe so the message can be read.
    const Result r = run(substituted(args, with), {.outputFile = QStringLiteral("/dev/full")});
    QVERIFY2(r.status == 1, qPrintable(r.err));
    QVERIFY2(r.err.contains(substituted({message}, with).first()), qPrintable(r.err));
}

// The progress lines, redrawn with the cursor's escapes, only on a terminal
// that has them: not on a dumb one, nor where TERM says nothing.
void TestKqctl::progressOnTerminal_data() {
    // "xterm" has cursor escapes and "dumb" does not.
    QTest::addColumn<QString>("term"); // null: no TERM at all
    // Whether the pseudo-terminal must show escape sequences.
    QTest::addColumn<bool>("escapes");
    QTest::newRow("xterm") << "xterm" << true;
    QTest::newRow("dumb") << "dumb" << false;
    QTest::newRow("no TERM") << QString() << false;
}

// Runs a read with stderr on a pseudo-terminal and the row's TERM, then reads back everything
// drawn there.
void TestKqctl::progressOnTerminal() {
    QFETCH(QString, term);
    QFETCH(bool, escapes);
    // stderr on a pseudo-terminal of its own.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    // The guard closes the master on every way out, a failed QVERIFY included.
    const auto closeMaster = qScopeGuard([master] { ::close(master); });
    // Both calls are needed before the slave device can be opened by name.
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    // The slave's path becomes kqctl's stderr file.
    const QString terminal = QString::fromLocal8Bit(::ptsname(master));
    Controller c;
    // A null TERM removes the variable from kqctl's environment.
    const Result r =
        run({"read", "-d", c.device()}, {.errorFile = terminal, .environment = {{"TERM", term}}});
    // Only stdout is shown, since stderr went to the terminal.
    QVERIFY2(r.status == 0, qPrintable(r.out));
    QByteArray shown;
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // The master is made non-blocking just before, so the loop ends when nothing more is buffered
    // instead of waiting.
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, n);
    // Escape sequences are present exactly when TERM names a terminal that has them.
    QCOMPARE(shown.contains("\x1b["), escapes);
    // Without escapes nothing at all is written to stderr: a successful read prints its progress
    // only where it can redraw it.
    if (!escapes)
        QVERIFY(shown.isEmpty());
}

// @FILE lists within bounds: a plain file, 64 KiB and 64 controllers at
// most, refused at once otherwise. A device named with control characters
// is shown with them written out, and leaves no lock file behind.
void TestKqctl::deviceLists_data() {
    // "{list}" is the file the row writes; "{dir}" is the folder itself.
    QTest::addColumn<QString>("list"); // the list: a path, or {list} for the one the row writes
    // The list's content; empty means no file is written.
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    // /dev/zero never ends, and is refused as not a regular file before any of it is read.
    QTest::newRow("endless device")
        << "/dev/zero" << QByteArray() << 2
        << "kqctl: デバイスの一覧 /dev/zero は通常のファイルではありません。";
    QTest::newRow("a folder") << "{dir}" << QByteArray() << 2
                              << "kqctl: デバイスの一覧 {dir} は通常のファイルではありません。";
    // One byte over 64 KiB of comment characters, so only the size is wrong.
    QTest::newRow("too large") << "{list}" << QByteArray(64 * 1024 + 1, '#') << 2
                               << "kqctl: デバイスの一覧 {list} が大きすぎます（64 KiB まで）。";
    // 65 device lines, one more than the limit of 64 controllers.
    QByteArray many;
    for (int i = 0; i < 65; ++i)
        many += "/dev/kq-none-" + QByteArray::number(i) + '\n';
    QTest::newRow("too many")
        << "{list}" << many << 2
        << "kqctl: デバイスの一覧 {list} で、コントローラーが64台を超えました。";
    // The device path contains an escape sequence; the message shows it written out as "\x1b" and
    // the command succeeds.
    QTest::newRow("control characters")
        << "{list}" << QByteArray("{dir}/\x1b[2J\n") << 0
        << "{dir}/\\x1b[2J: このコントローラーのバージョンは、1.0です。";
}

// Runs version with a device list and checks the status, the message, that no raw escape reached
// either stream and that no lock file name holds one.
void TestKqctl::deviceLists() {
    QFETCH(QString, list);
    QFETCH(QByteArray, lines);
    QFETCH(int, status);
    QFETCH(QString, message);
    Controller c;
    QTemporaryDir dir;
    // The controller under a name that would clear the screen.
    QVERIFY(QFile::link(c.device(), dir.filePath(QStringLiteral("\x1b[2J"))));
    // "{list}" is line.txt inside the row's fresh folder.
    const QMap<QString, QString> with{{"{dir}", dir.path()},
                                      {"{list}", dir.filePath(QStringLiteral("line.txt"))}};
    // The list is written only when the row gives content, with "{dir}" filled in so its line
    // names the link.
    if (!lines.isEmpty())
        test::writeFile(with["{list}"], lines.replace("{dir}", dir.path().toUtf8()));
    // The "@" is joined before substitution, so "@{list}" becomes "@" followed by the path.
    const Result r = kqctl(substituted({"version", "-d", "@" + list}, with));
    QVERIFY2(r.status == status, qPrintable(r.out + r.err));
    QVERIFY2((r.out + r.err).contains(substituted({message}, with).first()),
             qPrintable(r.out + r.err));
    // A raw escape in either stream would act on the terminal of whoever reads it.
    QVERIFY(!r.out.contains(u'\x1b') && !r.err.contains(u'\x1b'));
    // The controller is reached only in the successful row.
    QCOMPARE(c.engine.commands().isEmpty(), status != 0);
    // The usual lock directories; no lock file there may have an escape in its name. The name is
    // percent-encoded in the failure text so it prints readably.
    for (const QString& locks : {QStringLiteral("/var/lock"), QStringLiteral("/run/lock")}) {
        for (const QString& name : QDir(locks).entryList(QDir::Files))
            QVERIFY2(!name.contains(u'\x1b'), name.toUtf8().toPercentEncoding().constData());
    }
}

// A device that is not there, named by its path or by a port number:
// the serial devices that are, as the window lists them, and in the JSON,
// on stderr with advice a kqctl user can follow (-d, kqctl ports), not the
// window's options.
void TestKqctl::missingDevice_data() {
    // A missing device path, or "2", which the settings map to that path.
    QTest::addColumn<QString>("dev");
    // How the message names the port: a port number adds its number after "通信ポート".
    QTest::addColumn<QString>("opened"); // the text's name of the port
    QTest::newRow("path") << "/dev/ttyKQ-none"
                          << "通信ポート（/dev/ttyKQ-none）";
    QTest::newRow("port number") << "2"
                                 << "通信ポート2（/dev/ttyKQ-none）";
}

// Opens a missing device by path and by port number, and checks the message, the list of present
// devices and the advice on stderr, then the same in the JSON.
void TestKqctl::missingDevice() {
    QFETCH(QString, dev);
    QFETCH(QString, opened);
    QTemporaryDir config;
    // Port 2 is mapped to a path that does not exist.
    test::writeFile(config.filePath(QStringLiteral("DU VE-Zozavado.conf")),
                    "[Settings]\nPortDevice2=/dev/ttyKQ-none\n");
    // The test and kqctl list the serial devices of the same machine, so their texts match.
    const QList<devices::SerialDevice> devices = devices::serialDevices();
    // The command-line front end makes the device text give advice for kqctl instead of the
    // window; the guard restores the window front end when the slot ends.
    link::setFrontEnd(link::FrontEnd::CommandLine);
    const auto windowAgain = qScopeGuard([] { link::setFrontEnd(link::FrontEnd::Window); });
    QString present = link::presentDevicesText(devices);
    // The text joins its lines with CRLF; on stderr each following line is indented by two spaces.
    present.replace(QStringLiteral("\r\n"), QStringLiteral("\n  "));
    Result r = kqctl({"version", "-d", dev}, config.path());
    // Status 3 with nothing on stdout.
    QCOMPARE(r.status, 3);
    QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
    // stderr begins with the name as given, then the port's name and "could not be opened".
    QVERIFY2(r.err.startsWith(dev + QStringLiteral(": ") + opened +
                              QStringLiteral("を開けませんでした。")),
             qPrintable(r.err));
    // The list of present devices follows on its own indented lines.
    QVERIFY2(r.err.contains(QStringLiteral("\n  ") + present + u'\n'), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("kqctl ports")), qPrintable(r.err));
    // No mention of options ("オプション"), which would be the window's advice.
    QVERIFY2(!r.err.contains(QStringLiteral("オプション")), qPrintable(r.err));

    r = kqctl({"version", "-d", dev, "--json"}, config.path());
    QCOMPARE(r.status, 3);
    // The error of the first controller in the document.
    const QJsonObject error =
        QJsonDocument::fromJson(r.out.toUtf8())["controllers"][0]["error"].toObject();
    // In the JSON the text keeps plain newlines without indentation and ends with the device list.
    QVERIFY(error["text"].toString().endsWith(
        link::presentDevicesText(devices).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))));
    // The device names in the order the library returns them.
    QJsonArray names;
    for (const devices::SerialDevice& d : devices)
        names.append(d.device);
    QCOMPARE(error["presentDevices"].toArray(), names);
}

// SIGINT or SIGTERM while a command runs: nothing more is sent, the
// exchange that waits ends, each controller says what was done, and the
// status is 128 + the signal; a second signal ends kqctl at once.
void TestKqctl::stopSignals_data() {
    // The command line, with placeholders.
    QTest::addColumn<QStringList>("args");
    // An emulator fault that delays the answer the signal is meant to interrupt.
    QTest::addColumn<QString>("fault");
    // The test waits until the emulator has received a command starting with these bytes.
    QTest::addColumn<QByteArray>("waitFor");     // the command sent before the signal
    QTest::addColumn<QList<int>>("signalsSent"); // the signals, 200 ms apart
    // 128 plus the signal: 130 for SIGINT, 143 for SIGTERM.
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("lines"); // on stdout; with "2>", on stderr
    QTest::addColumn<QList<QByteArray>>("commands");
    // The commands before the signal: link check, then blocks 02 and 04.
    const QList<QByteArray> twoBlocks{"0CM1", "0WD0228010200007805FF", "0WD0428010200012C05FF"};
    // The reply to block 04 is held for one second, so SIGINT arrives while kqctl waits for it.
    // Block 04 still counts as confirmed, and the --reset that would follow is never sent.
    QTest::newRow("write, SIGINT")
        << QStringList{"write", "-d", "{dev}", "{kqd}", "--reset", "--no-snapshot"}
        << "answer,match=0WD04,delay=1000" << QByteArray("0WD04") << QList<int>{SIGINT} << 130
        << QStringList{"2>{dev}: 中断しました。", "2>  確認されたブロック：02, 04（2/5）"}
        << twoBlocks;
    // SIGTERM is handled the same way, with status 143.
    QTest::newRow("write, SIGTERM")
        << QStringList{"write", "-d", "{dev}", "{kqd}", "--no-snapshot"}
        << "answer,match=0WD04,delay=1000" << QByteArray("0WD04") << QList<int>{SIGTERM} << 143
        << QStringList{"2>{dev}: 中断しました。", "2>  確認されたブロック：02, 04（2/5）"}
        << twoBlocks;
    // Both the reply delay and kqctl's time-out are 30 seconds. A second SIGINT 200 ms after the
    // first ends kqctl at once with status 130, without its closing lines.
    QTest::newRow("write, a second SIGINT")
        << QStringList{"write", "-d", "{dev}", "{kqd}", "--timeout", "30000", "--no-snapshot"}
        << "answer,match=0WD04,delay=30000" << QByteArray("0WD04") << QList<int>{SIGINT, SIGINT}
        << 130 << QStringList{} << twoBlocks;
    // A signal during the link check ends the move before "0MP2" is sent.
    QTest::newRow("move, SIGINT in the link check")
        << QStringList{"move", "2", "-d", "{dev}"} << "answer,match=0CM1,delay=1000"
        << QByteArray("0CM1") << QList<int>{SIGINT} << 130 << QStringList{"2>{dev}: 中断しました。"}
        << QList<QByteArray>{"0CM1"};
    // A monitor stopped by SIGINT prints its closing line on stdout with the one poll made.
    QTest::newRow("monitor, SIGINT")
        << QStringList{"monitor", "-d", "{dev}"} << QString() << QByteArray("0RD20")
        << QList<int>{SIGINT} << 130 << QStringList{"{dev}: 監視を終了しました（ポーリング1回）"}
        << QList<QByteArray>{"0CM1", "0RD20"};
}

// Starts kqctl directly, waits for the row's command to reach the emulator, sends the signals, and
// checks the status, the lines and that nothing more was sent.
void TestKqctl::stopSignals() {
    QFETCH(QStringList, args);
    QFETCH(QString, fault);
    QFETCH(QByteArray, waitFor);
    QFETCH(QList<int>, signalsSent);
    QFETCH(int, status);
    QFETCH(QStringList, lines);
    QFETCH(QList<QByteArray>, commands);
    Controller c;
    if (!fault.isEmpty())
        c.engine.addFault(*sim::parseFault(fault));
    const QMap<QString, QString> with{{"{dev}", c.device()}, {"{kqd}", example_}};
    // Its own QProcess, not run, since the signals must be sent while kqctl is still running.
    QProcess p;
    // The same environment run builds when no folders are named.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir::tempPath() + QStringLiteral("/kqctl-cfg"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), sharedDataHome());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KQCTL_PATH), substituted(args, with));
    // processId is valid only once the process has started.
    QVERIFY(p.waitForStarted());
    // Polls for up to 10 seconds until the emulator has received the command the signal should
    // interrupt.
    QTRY_VERIFY_WITH_TIMEOUT(test::sentAny(c.engine, waitFor), 10000);
    for (const int signal : signalsSent) {
        ::kill(pid_t(p.processId()), signal);
        QTest::qWait(200);
    }
    // A second signal does not wait for the delayed reply.
    QVERIFY(p.state() == QProcess::NotRunning || p.waitForFinished(5000));
    // A normal exit means kqctl handled the signal itself instead of being killed by it.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(p.exitCode() == status, qPrintable(out + err));
    // Lines must match whole lines of their stream.
    for (const QString& line : substituted(lines, with)) {
        const bool onStderr = line.startsWith(QStringLiteral("2>"));
        QVERIFY2((onStderr ? err : out).split(u'\n').contains(line.mid(onStderr ? 2 : 0)),
                 qPrintable(out + err));
    }
    // Nothing after the signal but, from a monitor, the poll that was due.
    const QList<QByteArray> got = c.engine.commands();
    // The received commands begin with the expected ones; anything after them may only be further
    // monitor polls.
    QCOMPARE(got.mid(0, commands.size()), commands);
    for (const QByteArray& more : got.mid(commands.size()))
        QCOMPARE(more, QByteArray("0RD20"));
}

// Wrong command lines, and files that cannot be used: status 2, nothing
// sent; the hint to --help only for the command line.
void TestKqctl::usageErrors_data() {
    // The command line, with placeholders.
    QTest::addColumn<QStringList>("args");
    // Text stderr must contain.
    QTest::addColumn<QString>("message");
    // Whether stderr must point to "kqctl --help".
    QTest::addColumn<bool>("hint");
    // Command-line mistakes carry the hint; problems with files or lists do not.
    QTest::newRow("no command") << QStringList{} << "コマンドを指定してください。" << true;
    QTest::newRow("unknown command") << QStringList{"frob"} << "不明なコマンドです：frob" << true;
    // A mistyped command gets a suggestion on the next line.
    QTest::newRow("mistyped command") << QStringList{"raed", "-d", "{dev}"}
                                      << "不明なコマンドです：raed\nもしかして：read" << true;
    QTest::newRow("unknown option")
        << QStringList{"read", "-d", "1", "--frob"} << "不明なオプションです：--frob\n"
        << true;
    QTest::newRow("unknown short option")
        << QStringList{"read", "-d", "1", "-x"} << "不明なオプションです：-x\n"
        << true;
    QTest::newRow("unknown option before the command")
        << QStringList{"--frob", "read", "-d", "1"} << "不明なオプションです：--frob\n"
        << true;
    // A command that needs a controller but has no -d.
    QTest::newRow("no device") << QStringList{"read"} << "コントローラーを -d DEV で指定して"
                               << true;
    // Port numbers run from 1 to 3.
    QTest::newRow("port number 4")
        << QStringList{"read", "-d", "4"} << "ポート番号は1～3です：4" << true;
    QTest::newRow("port number 0")
        << QStringList{"home", "-d", "{dev}", "-d", "0"} << "ポート番号は1～3です：0" << true;
    // A bad port number inside a list is reported against the list file, without the --help hint.
    QTest::newRow("port number in a list")
        << QStringList{"read", "-d", "@{ports}"}
        << "デバイスの一覧 {ports} の誤りです。ポート番号は1～3です：5" << false;
    QTest::newRow("missing file") << QStringList{"show", "{dir}/none.kqd"}
                                  << "ファイルが見つかりません：{dir}/none.kqd" << false;
    // bad.kqd begins with control bytes, so it cannot be read as a parameter file.
    QTest::newRow("not a parameter file")
        << QStringList{"write", "-d", "{dev}", "{bad}"}
        << "パラメータファイルとして読み込めません：{bad}" << false;
    // The first value is set to 99, and the message gives the field with its allowed range 1 to
    // 30.
    QTest::newRow("value out of range")
        << QStringList{"write", "-d", "{dev}", "{range}"}
        << "の数値が有効範囲にありません。\n数値を確認し、再度実行してください。\n"
           "  ファイル：{range}\n  高速－速度：99（1～30）\n"
        << false;
    // A blank field in the file is named as "空欄" (blank).
    QTest::newRow("empty value") << QStringList{"write", "-d", "{dev}", "{empty}"}
                                 << "データが入力されていないところがあります。\n"
                                    "データをすべて入力してから再度実行してください。\n"
                                    "  ファイル：{empty}\n  高速－減速：空欄\n"
                                 << false;
    // verify refuses the same file, naming the file and the blank field.
    QTest::newRow("empty value to verify") << QStringList{"verify", "-d", "{dev}", "{empty}"}
                                           << "  ファイル：{empty}\n  高速－減速：空欄\n"
                                           << false;
    QTest::newRow("bad move target")
        << QStringList{"move", "3", "-d", "{dev}"} << "移動先は 1 または 2 です：3" << true;
    QTest::newRow("bad mode") << QStringList{"mode", "fast", "-d", "{dev}"}
                              << "モードは comm または external です：fast" << true;
    QTest::newRow("print without -o") << QStringList{"print", "{kqd}"} << "-o で指定して" << true;
    QTest::newRow("device list missing")
        << QStringList{"read", "-d", "@{dir}/none.txt"}
        << "デバイスの一覧 {dir}/none.txt を読み込めません" << false;
    // 65536 is one past the highest port.
    QTest::newRow("agent --metrics beyond the ports")
        << QStringList{"agent", "{dir}/line.kqline", "--metrics", "127.0.0.1:65536"}
        << "--metrics には [アドレス:]ポート（0～65535）を指定してください：127.0.0.1:65536"
        << true;
    // An IPv6 address without brackets cannot be told apart from its port.
    QTest::newRow("agent --metrics IPv6 without brackets")
        << QStringList{"agent", "{dir}/line.kqline", "--metrics", "::1:9464"}
        << "--metrics には [アドレス:]ポート（0～65535）を指定してください：::1:9464" << true;
    // --changes applies to CSV output only.
    QTest::newRow("monitor --changes without --csv")
        << QStringList{"monitor", "-d", "{dev}", "--changes"}
        << "--changes は --csv と一緒に指定してください。" << true;
    // An existing file is not replaced by the CSV without --force.
    QTest::newRow("monitor --csv into a file that is there")
        << QStringList{"monitor", "-d", "{dev}", "--csv", "-o", "{kqd}"}
        << "ファイル {kqd} はすでにあります。置き換えるときは --force を付けてください。" << false;
}

// Writes the broken files the rows name, runs the command, and checks status 2, the message, the
// hint, an empty stdout and that nothing reached the controller.
void TestKqctl::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QFETCH(bool, hint);
    Controller c;
    const QString bad = dir_.filePath(QStringLiteral("bad.kqd"));
    // Fifteen bytes, the first three of them control bytes.
    test::writeFile(bad, QByteArray("\x00\x01\x02 not a file", 15));
    const QString range = dir_.filePath(QStringLiteral("range.kqd"));
    QByteArray bytes = test::kExampleFile;
    // replace changes bytes in place, so it is reset to the example before the next variant.
    test::writeFile(range, bytes.replace("10,1,2,120,5", "99,1,2,120,5"));
    const QString empty = dir_.filePath(QStringLiteral("empty.kqd"));
    bytes = test::kExampleFile;
    test::writeFile(empty, bytes.replace("10,1,2,120,5", "10,1,,120,5"));
    const QString ports = dir_.filePath(QStringLiteral("ports.txt"));
    // A list with one good device and port number 5, out of range.
    test::writeFile(ports, (c.device() + "\n5\n").toUtf8());
    const QMap<QString, QString> with{
        {"{dev}", c.device()}, {"{dir}", dir_.path()}, {"{kqd}", example_}, {"{bad}", bad},
        {"{range}", range},    {"{empty}", empty},     {"{ports}", ports}};
    const Result r = kqctl(substituted(args, with));
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.contains(substituted({message}, with).first()), qPrintable(r.err + r.out));
    // The hint appears exactly for the rows that expect it.
    QCOMPARE(r.err.contains(QStringLiteral("kqctl --help")), hint);
    QVERIFY(r.out.isEmpty());
    // Nothing reached the controller.
    QVERIFY(c.engine.commands().isEmpty());
}

// Every command on a good device, on a device that cannot be opened, with
// a wrong argument, and on a good device beside one that cannot be opened:
// 0, 3, 2 (nothing sent) and the worse of the two, each controller's own
// status in the JSON.
void TestKqctl::exitStatuses_data() {
    // The command line with placeholders; "--json" is added by exitStatuses.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    // One status per controller, in the order given with -d; empty for a usage error.
    QTest::addColumn<QList<int>>("statuses"); // each controller's, in the JSON
    // One command, a good command line for it and a wrong one.
    struct Command {
        const char* name;
        QStringList args;  // with a good device
        // A command line that is wrong for the command, used with a good device.
        QStringList wrong; // a wrong command line
    };
    // Nine controller commands, four rows each: 36 rows in all.
    const Command commands[] = {
        {"read", {"read"}, {"read", "extra"}},
        {"write", {"write", "{kqd}"}, {"write"}},
        {"verify", {"verify", "{kqd}"}, {"verify", "{kqd}", "{kqd}"}},
        {"version", {"version"}, {"version", "--count", "1"}},
        {"mode", {"mode", "comm"}, {"mode", "fast"}},
        {"home", {"home"}, {"home", "--frob"}},
        {"move", {"move", "1"}, {"move", "3"}},
        {"reset-alarm", {"reset-alarm"}, {"reset-alarm", "extra"}},
        {"monitor", {"monitor", "--count", "1"}, {"monitor", "--count", "0"}},
    };
    // A device path in the shared folder that does not exist.
    const QStringList good{"-d", "{dev}"};
    const QStringList missing{"-d", "{dir}/no-such-device"};
    // For each command: good device 0; missing device 3; wrong arguments 2 with no controller
    // status; both devices, where the overall status is 3 and the two controllers report 0 and 3.
    for (const Command& c : commands) {
        QTest::addRow("%s, good device", c.name) << c.args + good << 0 << QList<int>{0};
        QTest::addRow("%s, missing device", c.name) << c.args + missing << 3 << QList<int>{3};
        QTest::addRow("%s, wrong arguments", c.name) << c.wrong + good << 2 << QList<int>{};
        QTest::addRow("%s, good and missing", c.name)
            << c.args + good + missing << 3 << QList<int>{0, 3};
    }
}

// Runs each row with --json and checks the overall status, which controller was asked, and each
// controller's own status in the document.
void TestKqctl::exitStatuses() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QList<int>, statuses);
    Controller c;
    test::storeExampleBlocks(c.engine, false);
    const QMap<QString, QString> with{
        {"{dev}", c.device()}, {"{dir}", dir_.path()}, {"{kqd}", example_}};
    // Every row runs with --json, so every outcome leaves a document to check.
    const Result r = kqctl(substituted(args, with) << "--json");
    QVERIFY2(r.status == status, qPrintable(r.out + r.err));
    // Only the good device is asked anything, and not when the command line is wrong.
    QCOMPARE(c.engine.commands().isEmpty(), status == 2 || !args.contains(QStringLiteral("{dev}")));
    // monitor prints its lamps a line each, then the document on one line.
    QJsonParseError error{};
    // args still holds the unsubstituted "{dev}", which the check above it relies on. A monitor
    // prints its lamps first, so only its last line is the document.
    const QString text = args.first() == u"monitor" ? r.out.trimmed().split(u'\n').last() : r.out;
    const QJsonObject doc = QJsonDocument::fromJson(text.toUtf8(), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // The document repeats the exit status, the schema version and the command's name.
    QCOMPARE(doc["status"].toInt(), status);
    QCOMPARE(doc["schema"], QJsonValue(2));
    QCOMPARE(doc["command"].toString(), args.first());
    // A usage error has no controllers: its error kind is "usage" and the first line of its text
    // also appears on stderr.
    if (status == 2) {
        // The command line's fault, told as a document too.
        QCOMPARE(doc["error"].toObject()["kind"].toString(), QStringLiteral("usage"));
        QVERIFY(r.err.contains(doc["error"].toObject()["text"].toString().split(u'\n').first()));
        return;
    }
    QList<int> got;
    // toInt(-1) makes a missing status show up as -1 instead of 0.
    for (const QJsonValue& one : doc["controllers"].toArray()) {
        got << one.toObject()["status"].toInt(-1);
        // The missing device reports "could not be opened" and "device not found" as the first two
        // lines of its text.
        if (one.toObject()["status"] == 3)
            QVERIFY(one.toObject()["error"].toObject()["text"].toString().startsWith(
                QStringLiteral("通信ポート（%1/no-such-device）を開けませんでした。\n"
                               "デバイスが見つかりません。")
                    .arg(dir_.path())));
    }
    QCOMPARE(got, statuses);
}

// A value goes by one label and one key in show, diff and verify, and show
// lists every value the other two may report (the copies of lines 3 and 5).
void TestKqctl::oneNamePerValue() {
    // Three values differ between the example and names.kqd, and each must go by the same key and
    // label in show, diff and verify, in text and in JSON.
    Controller c;
    test::storeExampleBlocks(c.engine, false);
    const QString other = dir_.filePath(QStringLiteral("names.kqd"));
    QByteArray otherBytes = test::kExampleFile;
    otherBytes.replace("4,2,1,300,3\r\n4,2,1,3", "5,2,1,300,3\r\n5,2,1,3");
    // The second value of that line changes from 30 to 31.
    otherBytes.replace("20,30,10,0", "20,31,10,0");
    test::writeFile(other, otherBytes);
    // A value's stable key, its label, and its value in each file.
    struct Name {
        const char* key;
        QString label;
        int example;
        int other;
    };
    // The order in which diff and verify report the three differences.
    const Name names[] = {{"lowSpeed", QStringLiteral("低速－速度"), 4, 5},
                          {"lowSpeedRepeat", QStringLiteral("低速－速度②"), 4, 5},
                          {"noWorkCounter", QStringLiteral("ﾜｰｸなしｶｳﾝﾀ"), 30, 31}};

    const Result show = kqctl({"show", other});
    const Result showJson = kqctl({"show", other, "--json"});
    const QJsonDocument shown = QJsonDocument::fromJson(showJson.outBytes);
    QCOMPARE(shown["schema"], QJsonValue(2));
    QCOMPARE(shown["status"], QJsonValue(0));
    const QJsonObject values = shown["values"].toObject();
    // show's JSON holds all 30 values, the copies included.
    QCOMPARE(values.size(), 30);
    // diff and verify with --group, so the changed group field is compared as well.
    const Result diff = kqctl({"diff", example_, other, "--group"});
    const Result diffJson = kqctl({"diff", example_, other, "--group", "--json"});
    const Result verify = kqctl({"verify", "-d", c.device(), other, "--group"});
    const Result verifyJson = kqctl({"verify", "-d", c.device(), other, "--group", "--json"});
    QCOMPARE(diff.status, 1);
    // Both find differences.
    QCOMPARE(verify.status, 1);
    const QJsonArray diffs = QJsonDocument::fromJson(diffJson.outBytes)["differences"].toArray();
    const QJsonArray verifies = QJsonDocument::fromJson(verifyJson.outBytes)["controllers"]
                                    .toArray()
                                    .at(0)
                                    .toObject()["differences"]
                                    .toArray();
    QCOMPARE(diffs.size(), 3);
    QCOMPARE(verifies.size(), 3);
    // For each value: the line in show, its key in show's JSON, the diff line and entry with "a"
    // and "b", and the verify line and entry with "file" and "controller".
    for (qsizetype i = 0; i < 3; ++i) {
        const Name& n = names[i];
        QVERIFY2(show.out.contains(QStringLiteral("\n  %1：%2\n").arg(n.label).arg(n.other)),
                 qPrintable(show.out));
        QCOMPARE(values[n.key], QJsonValue(n.other));
        QVERIFY2(diff.out.contains(QStringLiteral("\n  %1：example.kqd=%2　names.kqd=%3")
                                       .arg(n.label)
                                       .arg(n.example)
                                       .arg(n.other)),
                 qPrintable(diff.out));
        QCOMPARE(
            diffs[i].toObject(),
            (QJsonObject{{"key", n.key}, {"label", n.label}, {"a", n.example}, {"b", n.other}}));
        QVERIFY2(verify.out.contains(QStringLiteral("\n  %1：ファイル=%2　コントローラー=%3")
                                         .arg(n.label)
                                         .arg(n.other)
                                         .arg(n.example)),
                 qPrintable(verify.out));
        QCOMPARE(
            verifies[i].toObject(),
            (QJsonObject{
                {"key", n.key}, {"label", n.label}, {"file", n.other}, {"controller", n.example}}));
    }
}

// Each field goes by its field table's name wherever a value is named: the
// write's range check, both verifications' messages and details as the
// window shows them, kqctl's diff, verify and line check, and the history's
// diff; the copy in file lines 3 and 5 (blocks "04" and "05") marked "②".
// The name ends with the caption the window shows beside the field.
void TestKqctl::oneLabelPerField_data() {
    // Each place that names values becomes one row.
    QTest::addColumn<QString>("where");
    for (const char* where : {"write check", "file verification", "controller verification", "diff",
                              "verify", "line check", "history diff"})
        QTest::newRow(where) << QString::fromLatin1(where);
}

// Gathers the key and label of every value each place names and checks each label against its
// field in the field table, with "②" added for a copy.
void TestKqctl::oneLabelPerField() {
    QFETCH(QString, where);
    // Every value of the file other than the example's, each in its range.
    const QByteArray otherBytes = "kqdata1.kqd\r\n12,2,3,121,6\r\n11,3,1,7\r\n5,3,2,301,4\r\n"
                                  "6,1,3,5\r\n9,401,5,51\r\n21,31,11,1\r\n6,7,101,101\r\n";
    // labels.kqd holds the set in which every value differs from the example.
    const QString other = dir_.filePath(QStringLiteral("labels.kqd"));
    test::writeFile(other, otherBytes);
    // groupInUse is set before the file's items are applied, so the group's fields are taken from
    // the file too.
    params::ParameterSet otherSet = params::ParameterSet::fresh();
    otherSet.groupInUse = true;
    otherSet = files::applyItems(*files::readItems(otherBytes), otherSet).set;
    const params::ParameterSet example = test::exampleSet(true, false);

    // What the place named: each value's key and its label, in its order.
    QList<std::pair<QString, QString>> named;
    // A copy's key is its field's key followed by "Repeat".
    auto key = [](params::FieldId field, bool repeat) {
        return QString::fromLatin1(params::stableKey(field)) +
               (repeat ? QStringLiteral("Repeat") : QString());
    };
    // Takes key and label from each entry of a JSON differences array.
    auto fromDifferences = [&](const QJsonArray& differences) {
        for (const QJsonValue& d : differences)
            named.push_back({d["key"].toString(), d["label"].toString()});
    };
    // Uses the window's own message and details for the differences; the message must contain each
    // label as stored and the details a line beginning with the label.
    auto fromWindow = [&](const std::vector<verify::Difference>& differences,
                          verify::OtherSide side) {
        const QString message = verify::differenceMessage(differences);
        const QString details = verify::differenceDetails(differences, side);
        for (const verify::Difference& d : differences) {
            QString label = d.label;
            if (label.endsWith(u'、'))
                label.chop(1);
            QVERIFY2(message.contains(d.label), qPrintable(message));
            QVERIFY2(details.contains(QStringLiteral("\r\n%1：").arg(label)), qPrintable(details));
            named.push_back({key(d.field, d.repeat), label});
        }
    };
    // The controller holds the example set.
    Controller c;
    test::storeExampleBlocks(c.engine, false);
    if (where == u"write check") {
        // Each field alone out of its range.
        for (const params::FieldRule& r : params::fieldTable()) {
            // Every field has a write range whose label is recorded, also for the fields skipped
            // below.
            const auto range = transfer::writeRange(r.id);
            QVERIFY(range);
            named.push_back({key(r.id, false), range->label});
            // The direction is 0 or 1 whatever is typed, so always in range.
            if (!params::userCanFill(r.id, true) || r.id == params::FieldId::RevDir)
                continue;
            // The example with one field set to one above its upper bound: with an upper bound of
            // 30 the field becomes "31".
            params::ParameterSet set = example;
            set[r.id] = QString::number(range->upper + 1);
            const transfer::WriteCheck check = transfer::checkForWrite(set);
            // Only that field fails, and the message begins with its label followed by "、".
            QVERIFY2(check.failing == std::vector<params::FieldId>{r.id}, r.objectName);
            QVERIFY2(check.message.startsWith(range->label + u'、'), qPrintable(check.message));
        }
    } else if (where == u"file verification") {
        // The window's file verification: the other set on screen against the example file.
        const verify::Screen screen = verify::takeScreenForFile(otherSet).screen;
        fromWindow(verify::compareWithFile(screen, *files::readItems(test::kExampleFile)),
                   verify::OtherSide::File);
    } else if (where == u"controller verification") {
        // The replies are built as the controller would send them, "0RD" followed by the block
        // number, the data and CRLF, in read order.
        std::vector<transfer::DecodedBlock> blocks;
        for (const QByteArray& n : transfer::readOrder())
            blocks.push_back(*transfer::decodeReply(n, "0RD" + n + c.engine.block(n) + "\r\n"));
        const verify::Screen screen = verify::takeScreenForController(otherSet).screen;
        fromWindow(*verify::compareWithController(screen, blocks), verify::OtherSide::Controller);
    } else if (where == u"diff") {
        // diff of the example against the other file.
        const Result r = kqctl({"diff", example_, other, "--group", "--json"});
        fromDifferences(QJsonDocument::fromJson(r.outBytes)["differences"].toArray());
    } else if (where == u"verify") {
        // verify of the other file against the controller holding the example.
        const Result r = kqctl({"verify", "-d", c.device(), other, "--group", "--json"});
        fromDifferences(
            QJsonDocument::fromJson(r.outBytes)["controllers"][0]["differences"].toArray());
    } else if (where == u"line check") {
        QTemporaryDir home;
        const QString path = home.filePath(QStringLiteral("line.kqline"));
        // One station whose device is the controller and whose recipe is the other file.
        QVERIFY(line::writeLineFile(path, {{{QStringLiteral("S1"), c.device(), other}}}));
        const Result r = kqctl({"line", "check", path, "--group", "--json"}, home.path());
        fromDifferences(
            QJsonDocument::fromJson(r.outBytes)["controllers"][0]["differences"].toArray());
    } else {
        // Two reads of one controller, the other set between them.
        QTemporaryDir data;
        // A history of its own, so the two reads are the only entries there.
        const Launch launch{.dataHome = data.path()};
        QCOMPARE(run({"read", "-d", c.device()}, launch).status, 0);
        // Between the reads, the controller's blocks become the other set.
        for (const QByteArray& n : transfer::readOrder())
            c.engine.setBlock(n, transfer::encodeBlock(n, otherSet).data);
        QCOMPARE(run({"read", "-d", c.device()}, launch).status, 0);
        // The two reads made in this fresh history are compared.
        const Result r = run({"history", "diff", "1", "2", "--json"}, launch);
        fromDifferences(QJsonDocument::fromJson(r.outBytes)["differences"].toArray());
    }

    // Every value named, each by its field's name.
    const qsizetype values = where == u"write check" ? qsizetype(params::kFieldCount) : 30;
    // The write check names each field once; the other places name 30 values, copies included.
    QCOMPARE(named.size(), values);
    for (const auto& [valueKey, label] : named) {
        const bool repeat = valueKey.endsWith(u"Repeat");
        // Removes the six characters of "Repeat" to find the field's key.
        const QString fieldKey = repeat ? valueKey.chopped(6) : valueKey;
        const auto rule =
            std::find_if(params::fieldTable().begin(), params::fieldTable().end(),
                         [&](const params::FieldRule& r) {
                             return fieldKey == QLatin1String(params::stableKey(r.id));
                         });
        QVERIFY2(rule != params::fieldTable().end(), qPrintable(valueKey));
        const QString name = QString::fromUtf8(rule->name);
        // A field's full name ends with the caption the window shows beside it.
        QVERIFY2(name.endsWith(QString::fromUtf8(rule->label)), qPrintable(name));
        QCOMPARE(label, repeat ? name + u'②' : name);
    }
}

// With --json every failure is a document on stdout, whatever ended the
// command: a file that is not there, a command line that is wrong, a
// listing that could not be written. Its words are kqctl's own, in Japanese.
void TestKqctl::jsonFailures_data() {
    // The command line, with placeholders; "--json" is put in front by jsonFailures.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    // The error kind in the document.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text"); // the error's text begins so
    // A missing file is a "data" error with status 2.
    QTest::newRow("show, missing file") << QStringList{"show", "{dir}/none.kqd"} << 2 << "data"
                                        << "ファイルが見つかりません";
    QTest::newRow("diff, missing file")
        << QStringList{"diff", "{kqd}", "{dir}/none.kqd"} << 2 << "data"
        << "ファイルが見つかりません";
    QTest::newRow("write, missing file")
        << QStringList{"write", "-d", "{dev}", "{dir}/none.kqd"} << 2 << "data"
        << "ファイルが見つかりません";
    QTest::newRow("print, missing file")
        << QStringList{"print", "{dir}/none.kqd", "-o", "{dir}/x.pdf"} << 2 << "data"
        << "ファイルが見つかりません";
    // A folder that cannot be written is a "failed" error with status 1; its text continues after
    // "原因：" (cause).
    QTest::newRow("print, folder missing")
        << QStringList{"print", "{kqd}", "-o", "{dir}/no-folder/x.pdf"} << 1 << "failed"
        << "ファイル {dir}/no-folder/x.pdf に書き込めません。原因：";
    QTest::newRow("unknown command") << QStringList{"raed", "-d", "{dev}"} << 2 << "usage"
                                     << "不明なコマンドです：raed";
    QTest::newRow("port out of range") << QStringList{"read", "-d", "7"} << 2 << "usage"
                                       << "ポート番号は1～3です：7";
    // The --json in front of the command clashes with --csv.
    QTest::newRow("monitor, CSV and JSON")
        << QStringList{"monitor", "-d", "{dev}", "--csv"} << 2 << "usage"
        << "--csv と --json は同時に指定できません。";
}

// Runs the row with --json and checks the document, its error kind and text, that the cause is not
// in English, and that stderr carries the same words.
void TestKqctl::jsonFailures() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    Controller c;
    const QMap<QString, QString> with{
        {"{dev}", c.device()}, {"{dir}", dir_.path()}, {"{kqd}", example_}};
    // --json before the command, as a global option.
    const Result r = kqctl(QStringList{"--json"} + substituted(args, with));
    QCOMPARE(r.status, status);
    QJsonParseError error{};
    const QJsonObject doc = QJsonDocument::fromJson(r.outBytes, &error).object();
    // The raw stdout is shown when it does not parse.
    QVERIFY2(error.error == QJsonParseError::NoError, r.outBytes.constData());
    QCOMPARE(doc["schema"], QJsonValue(2));
    QCOMPARE(doc["command"].toString(), args.first());
    QCOMPARE(doc["status"], QJsonValue(status));
    const QJsonObject e = doc["error"].toObject();
    QCOMPARE(e["kind"].toString(), kind);
    const QString said = e["text"].toString();
    // The text begins with the expected words, with placeholders filled in.
    QVERIFY2(said.startsWith(substituted({text}, with).first()), qPrintable(said));
    // The reason is told in Japanese, as every other message is.
    static const QRegularExpression english(QStringLiteral("\\b[A-Za-z]{4,} [a-z]{2,}"));
    // Only the part after "原因：" is checked, where the text of a system error would appear. The
    // pattern finds a word of four or more Latin letters followed by a lower-case word, such as
    // "such file".
    QVERIFY2(!said.section(QStringLiteral("原因："), 1).contains(english), qPrintable(said));
    // The same words on stderr for people.
    QVERIFY2(r.err.contains(said.split(u'\n').first()), qPrintable(r.err));
    // None of these failures reaches the controller.
    QVERIFY(c.engine.commands().isEmpty());
}

// Every command, failing: stdout carries no word of the failure, stderr
// carries it; with --json stdout is the document, whole. {missing} is a
// device that is not there, {none} a file that is not there.
void TestKqctl::failuresOnStderr_data() {
    // The command line, with placeholders.
    QTest::addColumn<QStringList>("args");
    // Applied to the emulator before the runs.
    QTest::addColumn<QString>("fault"); // the emulator's
    QTest::addColumn<int>("status");
    // Words that must be on stderr and never on stdout.
    QTest::addColumn<QString>("words");  // the failure's, on stderr only
    // Lines that must still be on stdout; empty means stdout stays empty.
    QTest::addColumn<QString>("result"); // what still goes to stdout
    const QString cannotOpen = QStringLiteral("を開けませんでした");
    const QString notFound = QStringLiteral("ファイルが見つかりません");
    const QStringList missing{"-d", "{missing}"};
    // Each controller command given a missing device. restore fails first on history entry 1,
    // which the fresh history lacks, so it gives status 2 and names the history ("履歴").
    for (const QStringList& command :
         {QStringList{"read"}, QStringList{"write", "{kqd}"}, QStringList{"verify", "{kqd}"},
          QStringList{"version"}, QStringList{"mode", "comm"}, QStringList{"home"},
          QStringList{"move", "1"}, QStringList{"reset-alarm"}, QStringList{"monitor"},
          QStringList{"restore", "1"}}) {
        QTest::addRow("%s, missing device", qPrintable(command.first()))
            << command + missing << QString() << (command.first() == u"restore" ? 2 : 3)
            << (command.first() == u"restore" ? QStringLiteral("履歴") : cannotOpen) << QString();
    }
    QTest::newRow("write, missing file")
        << QStringList{"write", "-d", "{dev}", "{none}"} << QString() << 2 << notFound << QString();
    QTest::newRow("read, controller error")
        << QStringList{"read", "-d", "{dev}"} << "error=04,match=0RD03" << 1 << "アラーム番号：04"
        << QString();
    QTest::newRow("move, controller error")
        << QStringList{"move", "2", "-d", "{dev}"} << "error=09,match=0MP2" << 1 << "エラー発生！"
        << QString();
    // The row expects the time-out message on stderr after the error answer to the poll.
    QTest::newRow("monitor, controller error")
        << QStringList{"monitor", "-d", "{dev}"} << "error=04,match=0RD20" << 1
        << "通信タイムアウトエラー！" << QString();
    // The good controller's result and the summary stay on stdout; the missing device's failure
    // goes to stderr.
    QTest::newRow("one of two fails")
        << QStringList{"version", "-d", "{dev}", "-d", "{missing}"} << QString() << 3 << cannotOpen
        << "{dev}: このコントローラーのバージョンは、1.0です。\n2台中 成功1台、失敗1台";
    QTest::newRow("show, missing file")
        << QStringList{"show", "{none}"} << QString() << 2 << notFound << QString();
    QTest::newRow("diff, missing file")
        << QStringList{"diff", "{kqd}", "{none}"} << QString() << 2 << notFound << QString();
    QTest::newRow("print, missing file") << QStringList{"print", "{none}", "-o", "{dir}/x.pdf"}
                                         << QString() << 2 << notFound << QString();
    QTest::newRow("print, unwritable folder")
        << QStringList{"print", "{kqd}", "-o", "{dir}/no-folder/x.pdf"} << QString() << 1
        << "に書き込めません" << QString();
    QTest::newRow("ports, extra argument")
        << QStringList{"ports", "extra"} << QString() << 2 << "余分な引数があります" << QString();
    // An entry number that the fresh history does not hold.
    QTest::newRow("history, missing entry")
        << QStringList{"history", "show", "987654"} << QString() << 2 << "987654" << QString();
    QTest::newRow("line, missing file") << QStringList{"line", "show", "{dir}/none.kqline"}
                                        << QString() << 2 << "none.kqline" << QString();
    // The line file's station names a device that is not there.
    QTest::newRow("line check, missing device")
        << QStringList{"line", "check", "{line}"} << QString() << 3 << cannotOpen << QString();
}

// Runs each failing command twice, plain and with --json, with a history of its own, and checks
// where the failure's words go.
void TestKqctl::failuresOnStderr() {
    QFETCH(QStringList, args);
    QFETCH(QString, fault);
    QFETCH(int, status);
    QFETCH(QString, words);
    QFETCH(QString, result);
    Controller c;
    test::storeExampleBlocks(c.engine, false);
    if (!fault.isEmpty())
        c.engine.addFault(*sim::parseFault(fault));
    QTemporaryDir here;
    const QString missing = here.filePath(QStringLiteral("no-such-device"));
    const QString linePath = here.filePath(QStringLiteral("line.kqline"));
    // One station with the missing device and the example recipe.
    QVERIFY(line::writeLineFile(linePath, {{{QStringLiteral("投入1"), missing, example_}}}));
    const QMap<QString, QString> with{
        {"{dev}", c.device()},  {"{missing}", missing},
        {"{kqd}", example_},    {"{none}", here.filePath(QStringLiteral("none.kqd"))},
        {"{dir}", here.path()}, {"{line}", linePath}};
    const QStringList given = substituted(args, with);
    // The monitor would watch on: its failure ends it, a missing device too.
    Result r = run(given, {.dataHome = here.path()});
    // The plain run first.
    QVERIFY2(r.status == status, qPrintable(r.out + r.err));
    QVERIFY2(r.err.contains(words), qPrintable(r.err));
    QVERIFY2(!r.out.contains(words), qPrintable(r.out));
    // Each line of the result must appear on stdout.
    for (const QString& line : substituted({result}, with).first().split(u'\n', Qt::SkipEmptyParts))
        QVERIFY2(r.out.contains(line), qPrintable(r.out));
    if (result.isEmpty())
        QVERIFY2(r.out.isEmpty(), qPrintable(r.out));

    // The same command with --json, still with its own history.
    r = run(given + QStringList{"--json"}, {.dataHome = here.path()});
    QVERIFY2(r.status == status, qPrintable(r.out + r.err));
    // The monitor's document is its last line.
    const QByteArray document =
        args.first() == u"monitor" ? r.outBytes.trimmed().split('\n').last() : r.outBytes;
    // The monitor's document is its last line.
    QJsonParseError error{};
    const QJsonObject doc = QJsonDocument::fromJson(document, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, r.outBytes.constData());
    QCOMPARE(doc["status"], QJsonValue(status));
    // The document itself carries the failure's words.
    QVERIFY2(QString::fromUtf8(document).contains(words), document.constData());
    // For people, the same words on stderr.
    QVERIFY2(r.err.contains(words), qPrintable(r.err));
}

// A reader that goes away (`| head -1`): kqctl learns it from the failed
// write, or before a write from the pipe itself, ends with status 1 and
// one line on stderr, not by SIGPIPE, and closes the port.
void TestKqctl::closedPipe_data() {
    // Each row monitors until the pipe closes.
    QTest::addColumn<QStringList>("args");
    QTest::newRow("lamps") << QStringList{"monitor", "-d", "{dev}"};
    QTest::newRow("CSV") << QStringList{"monitor", "-d", "{dev}", "--csv"};
    QTest::newRow("JSON") << QStringList{"monitor", "-d", "{dev}", "--json"};
    // Two controllers writing CSV lines to one stdout.
    QTest::newRow("two controllers")
        << QStringList{"monitor", "-d", "{dev}", "-d", "{dev2}", "--csv"};
}

// Pipes kqctl's stdout into "head -n 1" and checks that once head has gone kqctl exits with status
// 1 and one line on stderr, and releases its port.
void TestKqctl::closedPipe() {
    QFETCH(QStringList, args);
    Controller c;
    Controller other;
    // Lamps that change at every poll: a line each time.
    for (Controller* each : {&c, &other})
        each->engine.setIoSteps(*sim::parseIoSteps(QStringLiteral("204026,200026")), true);
    // head reads kqctl's stdout through a pipe QProcess sets up between them.
    QProcess kq;
    QProcess head;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir::tempPath() + QStringLiteral("/kqctl-cfg"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), sharedDataHome());
    kq.setProcessEnvironment(env);
    kq.setStandardOutputProcess(&head);
    // head starts first, so the pipe has a reader from the beginning.
    head.start(QStringLiteral("head"), {"-n", "1"});
    kq.start(QStringLiteral(KQCTL_PATH),
             substituted(args, {{"{dev}", c.device()}, {"{dev2}", other.device()}}));
    QVERIFY(head.waitForFinished(10000));
    // head printed one line and exited, closing the reading end.
    QCOMPARE(head.readAllStandardOutput().count('\n'), 1);
    // Without its reader kqctl must still end, within 10 seconds.
    QVERIFY2(kq.waitForFinished(10000), "kqctl went on after its reader left");
    const QString err = QString::fromUtf8(kq.readAllStandardError());
    // A normal exit: kqctl was not ended by SIGPIPE.
    QCOMPARE(kq.exitStatus(), QProcess::NormalExit); // not ended by SIGPIPE
    QVERIFY2(kq.exitCode() == 1, qPrintable(err));
    // One line only, not a message per controller or per poll.
    QCOMPARE(err.count(u'\n'), 1);
    QVERIFY2(err.contains(QStringLiteral("標準出力に書き込めないため、監視を終了しました")),
             qPrintable(err));
    // The port was closed: the emulator takes another program's poll.
    QCOMPARE(kqctl({"monitor", "-d", c.device(), "--count", "1"}).status, 0);
}

// The terminal's progress names the phase of a write (its snapshot read,
// then its blocks), and the JSON names the last one each controller reached.
void TestKqctl::namedPhases_data() {
    // The command line, with placeholders.
    QTest::addColumn<QStringList>("args");
    // An extra fault for the row, or empty.
    QTest::addColumn<QString>("fault");
    // Progress texts that must appear in this order.
    QTest::addColumn<QStringList>("shown"); // in the progress, in this order
    // The last phase the JSON reports for the controller.
    QTest::addColumn<QString>("phase");     // the JSON's
    // The controller holds the example set first; otherwise its own, which
    // differs from the example in every block.
    QTest::addColumn<bool>("example");
    // A write with its snapshot shows the six-block read and then the seven-block transfer.
    QTest::newRow("write") << QStringList{"write", "-d", "{dev}", "{kqd}", "--group"} << QString()
                           << QStringList{"転送前の保存：ブロック 6/6", "転送：ブロック 7/7"}
                           << "write" << true;
    // The snapshot fails on block 03, the fourth read, so the progress stops at 4/6 and the phase
    // is "snapshot".
    QTest::newRow("write, the snapshot fails")
        << QStringList{"write", "-d", "{dev}", "{kqd}", "--group"} << "error=04,match=0RD03"
        << QStringList{"転送前の保存：ブロック 4/6"} << "snapshot" << true;
    // A read shows one phase, six blocks.
    QTest::newRow("read") << QStringList{"read", "-d", "{dev}"} << QString()
                          << QStringList{"読み込み：ブロック 6/6"} << "read" << true;
    // The recipe's last block fails: its rollback, then the rollback's
    // read-back. A controller that differs in every block is sent all seven.
    QTest::newRow("line apply, rolled back")
        << QStringList{"line", "apply", "{line}", "--group"} << "error=04,match=0WD01,times=1"
        << QStringList{"転送前の保存：ブロック 6/6", "転送：ブロック 6/7",
                       "ロールバック：ブロック 7/7", "読み戻し：ブロック 6/6"}
        << "readBack" << false;
}

// Runs the command once with stderr on a pseudo-terminal to collect the progress, then again with
// --json from the same starting state to read the phase.
void TestKqctl::namedPhases() {
    QFETCH(QStringList, args);
    QFETCH(QString, fault);
    QFETCH(QStringList, shown);
    QFETCH(QString, phase);
    QFETCH(bool, example);
    Controller c;
    // Captured before any change, so hold can give the emulator back its own set.
    QMap<QByteArray, QByteArray> own; // the emulator's own set
    for (const QByteArray b : {"00", "01", "02", "03", "04", "05"})
        own.insert(b, c.engine.block(b));
    // Puts the emulator into the row's starting state; called before each of the two runs so both
    // begin alike.
    const auto hold = [&] {
        if (example)
            test::storeExampleBlocks(c.engine, false);
        for (auto it = own.cbegin(); !example && it != own.cend(); ++it)
            c.engine.setBlock(it.key(), it.value());
    };
    hold();
    // Every answer a little late, so that each step of the progress is drawn.
    const auto setFaults = [&] {
        // Cleared first, because a fault with a count such as "times=1" was used up in the first
        // run.
        c.engine.clearFaults();
        if (!fault.isEmpty())
            c.engine.addFault(*sim::parseFault(fault));
        // A 120 ms delay on every answer gives the progress time to draw each step.
        c.engine.addFault(*sim::parseFault(QStringLiteral("answer,delay=120")));
    };
    setFaults();
    QTemporaryDir here;
    const QString linePath = here.filePath(QStringLiteral("line.kqline"));
    QVERIFY(line::writeLineFile(linePath, {{{QStringLiteral("投入1"), c.device(), example_}}}));
    const QStringList given =
        substituted(args, {{"{dev}", c.device()}, {"{kqd}", example_}, {"{line}", linePath}});
    // stderr on a pseudo-terminal of its own, where the progress is drawn.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // The progress is drawn only on a terminal, so stderr goes to a pseudo-terminal.
    QVERIFY(master >= 0);
    const auto closeMaster = qScopeGuard([master] { ::close(master); });
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // The master is already non-blocking, so the drain loops below never block.
    const QString terminal = QString::fromLocal8Bit(::ptsname(master));
    QByteArray drawn;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir::tempPath() + QStringLiteral("/kqctl-cfg"));
    // A history of its own, since the snapshot and rollback store entries there.
    env.insert(QStringLiteral("XDG_DATA_HOME"), here.path());
    // A terminal that has cursor escapes, so the progress is drawn.
    env.insert(QStringLiteral("TERM"), QStringLiteral("xterm"));
    p.setProcessEnvironment(env);
    p.setStandardErrorFile(terminal);
    p.start(QStringLiteral(KQCTL_PATH), given);
    // The terminal is read while kqctl draws: its buffer is small.
    char buffer[4096];
    // A pseudo-terminal holds little; if it were not drained during the run, kqctl's writes to
    // stderr would block and the run would stall.
    while (!p.waitForFinished(50)) {
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            drawn.append(buffer, n);
    }
    // One last drain after kqctl has ended.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        drawn.append(buffer, n);
    const QString text = QString::fromUtf8(drawn);
    qsizetype at = 0;
    // Each text must appear at or after the previous one, so their order is checked.
    for (const QString& s : shown) {
        const qsizetype found = text.indexOf(s, at);
        QVERIFY2(found >= 0,
                 qPrintable(QStringLiteral("no %1 after %2 in:\n%3").arg(s).arg(at).arg(text)));
        at = found;
    }
    // The same start for the JSON run: the set restored and the faults set again.
    hold();
    setFaults();
    const Result r = run(given + QStringList{"--json"}, {.dataHome = here.path()});
    const QJsonObject doc = QJsonDocument::fromJson(r.outBytes).object();
    // The phase of the first controller in the document.
    QCOMPARE(doc["controllers"][0]["phase"].toString(), phase);
}

// --count counts polls, changed or not, and the closing line says how many.
void TestKqctl::monitorCountsPolls() {
    Controller c; // lamps that never change
    QElapsedTimer took;
    took.start();
    // Three polls of lamps that stay the same.
    const Result r = kqctl({"monitor", "-d", c.device(), "--count", "3"});
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
    // The unchanged lamps are printed once, then the closing line: two lines for three polls.
    QCOMPARE(r.out.count(u'\n'), 2); // the lamps once, then the closing line
    QVERIFY2(r.out.endsWith(c.device() + QStringLiteral(": 監視を終了しました（ポーリング3回）\n")),
             qPrintable(r.out));
    // --count counts polls: three "0RD20" commands, changed or not.
    QCOMPARE(c.engine.commands().count("0RD20"), 3);
}

// show names a file by its own name, as the window and print do; from
// stdin by the name stored in it. The JSON keeps the stored name as "name".
void TestKqctl::showNamesTheFile_data() {
    // A relative name, found in the working folder.
    QTest::addColumn<QString>("file"); // "-": stdin
    QTest::addColumn<QString>("shown");
    // A file is named by its own name.
    QTest::newRow("a file") << "picked.kqd"
                            << "ファイル名：picked.kqd";
    // From stdin, the name stored in the file's first line.
    QTest::newRow("stdin") << "-"
                           << "ファイル名：kqdata1.kqd";
}

// Runs show on a file and on stdin, checks the first line of its text, then the stored name in the
// JSON.
void TestKqctl::showNamesTheFile() {
    QFETCH(QString, file);
    QFETCH(QString, shown);
    QTemporaryDir here;
    // The example under another name, in the working folder used below.
    test::writeFile(here.filePath(QStringLiteral("picked.kqd")), test::kExampleFile);
    // The input is always given; the file row leaves stdin unread.
    Result r = run({"show", file}, {.input = test::kExampleFile, .workDir = here.path()});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QCOMPARE(r.out.section(u'\n', 0, 0), shown);
    r = run({"show", file, "--json"}, {.input = test::kExampleFile, .workDir = here.path()});
    // In both rows the JSON's "name" is the stored name.
    QCOMPARE(QJsonDocument::fromJson(r.outBytes)["name"].toString(), QStringLiteral("kqdata1.kqd"));
}

// monitor --csv: a line a poll (--changes: a change), the time of each
// poll in ISO 8601 with milliseconds, on stdout (the messages on stderr) or
// into a file (the messages on stdout), with a device column for several.
void TestKqctl::monitorCsv_data() {
    // The command line, with placeholders.
    QTest::addColumn<QStringList>("args");
    // The lamp data each poll of an emulator returns, in turn; "*2" repeats a step.
    QTest::addColumn<QString>("steps"); // the emulators' I/O steps
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("status");
    // With placeholders for the device column.
    QTest::addColumn<QByteArray>("csv"); // each time as T; the lines in any order after the header
    // Must begin stdout, or stderr when the CSV goes to stdout.
    QTest::addColumn<QString>("messages");
    // Time, the eight lamps, the three raw bytes and the failure column: 13 fields.
    const QByteArray header =
        "time,forcedRun,run,frontPartSensor,fullSensor,alarm,stopped,pickUpOk,full,"
        "byte1,byte2,byte3,failure\r\n";
    // Three polls, three lines.
    QTest::newRow("every poll") << QStringList{"monitor", "-d", "{dev}", "--csv", "--count", "3"}
                                << "204026,200026"
                                << "" << 0
                                << header + "T,0,0,1,0,0,1,0,0,20,00,26,\r\n"
                                            "T,0,0,1,0,0,1,0,0,20,00,26,\r\n"
                                            "T,0,0,1,0,0,1,1,0,20,40,26,\r\n"
                                << "{dev}: 監視を終了しました（ポーリング3回）\n";
    // --count counts polls, a line written or not.
    QTest::newRow("changes only") << QStringList{"monitor",   "-d",      "{dev}", "--csv",
                                                 "--changes", "--count", "5"}
                                  << "204026*2,200026*2,18C000"
                                  << "" << 0
                                  << header + "T,0,0,1,0,0,1,0,0,20,00,26,\r\n"
                                              "T,0,0,1,0,0,1,1,0,20,40,26,\r\n"
                                              "T,1,1,0,1,1,0,1,1,18,C0,00,\r\n"
                                  << "{dev}: 監視を終了しました（ポーリング5回）\n";
    // A failed poll leaves every value field empty and puts the error kind and code in the failure
    // column; status 1.
    QTest::newRow("a failed poll")
        << QStringList{"monitor", "-d", "{dev}", "--csv"} << "204026"
        << "error=04,match=0RD20" << 1 << header + "T,,,,,,,,,,,,controller-error 04\r\n"
        << "{dev}: 通信タイムアウトエラー！\n";
    // With several controllers a device column follows the time. The CSV goes to a file, so the
    // messages and the summary go to stdout.
    QTest::newRow("two controllers into a file")
        << QStringList{"monitor", "-d",      "{dev}", "-d", "{dev2}",
                       "--csv",   "--count", "2",     "-o", "{csv}"}
        << "204026,200026"
        << "" << 0
        << QByteArray("time,device,forcedRun,run,frontPartSensor,fullSensor,alarm,stopped,pickUpOk,"
                      "full,"
                      "byte1,byte2,"
                      "byte3,failure\r\n"
                      "T,{dev2},0,0,1,0,0,1,0,0,20,00,26,\r\n"
                      "T,{dev2},0,0,1,0,0,1,1,0,20,40,26,\r\n"
                      "T,{dev},0,0,1,0,0,1,0,0,20,00,26,\r\n"
                      "T,{dev},0,0,1,0,0,1,1,0,20,40,26,\r\n")
        << "{dev}: 監視を終了しました（ポーリング2回）\n{dev2}: "
           "監視を終了しました（ポーリング2回）\n"
           "2台中 成功2台\n";
}

// Runs monitor --csv, replaces each line's timestamp with T after checking its format, and
// compares the lines in any order after the header.
void TestKqctl::monitorCsv() {
    QFETCH(QStringList, args);
    QFETCH(QString, steps);
    QFETCH(QString, fault);
    QFETCH(int, status);
    QFETCH(QByteArray, csv);
    QFETCH(QString, messages);
    Controller c;
    Controller other;
    for (Controller* each : {&c, &other}) {
        // Both emulators get the same steps and faults; the second matters only in the
        // two-controller row.
        each->engine.setIoSteps(*sim::parseIoSteps(steps), false);
        if (!fault.isEmpty())
            each->engine.addFault(*sim::parseFault(fault));
    }
    QTemporaryDir here;
    // Used only by the row with -o.
    const QString file = here.filePath(QStringLiteral("line1.csv"));
    const QMap<QString, QString> with{
        {"{dev}", c.device()}, {"{dev2}", other.device()}, {"{csv}", file}};
    const Result r = kqctl(substituted(args, with));
    QVERIFY2(r.status == status, qPrintable(r.out + r.err));
    const bool toFile = args.contains(QStringLiteral("-o"));
    // The CSV comes from the file or from stdout.
    QByteArray got = toFile ? test::readFile(file) : r.outBytes;
    // Each time as it is written, then T.
    static const QRegularExpression time(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d,"));
    // The last element, after the final newline, must be empty.
    QList<QByteArray> lines = got.split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto m = time.match(QString::fromLatin1(lines[i]));
        QVERIFY2(m.hasMatch(), lines[i].constData());
        lines[i] = "T," + lines[i].mid(m.capturedLength());
    }
    // The expected CSV with the devices filled in, split the same way.
    QList<QByteArray> expected =
        substituted({QString::fromUtf8(csv)}, with).first().toUtf8().split('\n');
    expected.removeLast();
    // Polls of two controllers interleave, so only the set of lines after the header is compared.
    // Both sides keep their "\r" at the end of each line.
    std::sort(lines.begin() + 1, lines.end());
    std::sort(expected.begin() + 1, expected.end());
    QCOMPARE(lines, expected);
    // The messages go to stdout when the CSV goes to a file, otherwise to stderr.
    const QString said = toFile ? r.out : r.err;
    QVERIFY2(said.startsWith(substituted({messages}, with).first()), qPrintable(said));
    if (toFile)
        QVERIFY(r.err.isEmpty());
}

// The shell's completion, as the package installs it, offers what kqctl
// takes: its commands, and for each command the options its --help lists.
void TestKqctl::completion_data() {
    // The words after "kqctl"; the last is the one being completed.
    QTest::addColumn<QStringList>("words"); // the last is the word completed
    QTest::addColumn<QStringList>("offered");
    // The commands are taken from kqctl's own help: lines with two spaces, a lower-case name and a
    // space.
    const Result help = kqctl({"--help"});
    QStringList commands;
    static const QRegularExpression commandLine(QStringLiteral("^  ([a-z-]+) "));
    for (const QString& line : help.out.split(u'\n')) {
        if (const auto m = commandLine.match(line); m.hasMatch())
            commands << m.captured(1);
    }
    // Seventeen commands; a change in the help's layout would show up here.
    QCOMPARE(commands.size(), 17);
    QTest::newRow("commands") << QStringList{""} << commands;
    QTest::newRow("a command begun") << QStringList{"wr"} << QStringList{"write"};
    // An option before the command still completes the command.
    QTest::newRow("after an option")
        << QStringList{"--json", "ver"} << QStringList{"verify", "version"};
    // Option lines: two spaces, an optional short option with ", ", then the long option.
    static const QRegularExpression optionLine(QStringLiteral("^  (?:-[a-z], )?(--[a-z-]+)"));
    for (const QString& command : commands) {
        QStringList options;
        // Runs kqctl once per command while the rows are being built.
        for (const QString& line : kqctl({command, "--help"}).out.split(u'\n')) {
            const auto m = optionLine.match(line);
            if (m.hasMatch())
                options << m.captured(1);
        }
        QTest::addRow("options of %s", qPrintable(command))
            << QStringList{command, "--"} << options;
    }
    // A move goes to 1 or 2.
    QTest::newRow("move") << QStringList{"move", ""} << QStringList{"1", "2"};
    // The mode's value follows even after -d and its device.
    QTest::newRow("mode") << QStringList{"mode", "-d", "1", ""} << QStringList{"comm", "external"};
}

// Runs the packaged bash completion for the row's words and compares what it offers with the row's
// list, both sorted.
void TestKqctl::completion() {
    QFETCH(QStringList, words);
    QFETCH(QStringList, offered);
    QProcess bash;
    // A known folder, so any file names the script offers come from there.
    bash.setWorkingDirectory(dir_.path());
    // Each word in single quotes, so an empty word stays one element.
    QStringList quoted{QStringLiteral("kqctl")};
    for (const QString& w : words)
        quoted << u'\'' + w + u'\'';
    // COMP_WORDS begins with "kqctl", so the index of the last word is words.size(): for {"wr"}
    // the array is (kqctl 'wr') and COMP_CWORD is 1. _kqctl fills COMPREPLY, which is printed one
    // entry per line.
    bash.start(QStringLiteral("bash"),
               {QStringLiteral("-c"),
                QStringLiteral("source '%1/completion/kqctl' && COMP_WORDS=(%2) && "
                               "COMP_CWORD=%3 && _kqctl && printf '%s\\n' \"${COMPREPLY[@]}\"")
                    .arg(QStringLiteral(ZZ_PACKAGING_DIR), quoted.join(u' '))
                    .arg(words.size())});
    QVERIFY(bash.waitForFinished(10000));
    QCOMPARE(bash.exitCode(), 0);
    QStringList got =
        QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    got.sort();
    offered.sort();
    QCOMPARE(got, offered);
}

// Supplies main: without a GUI, it creates the test object and runs all its slots.
QTEST_GUILESS_MAIN(TestKqctl)
// monitor --csv -o onto a disk that fills up: the file ends on a whole
// line, and kqctl says how many it kept.
void TestKqctl::monitorCsvOntoFullDisk() {
    // A small tmpfs that fills quickly; the test is skipped where it cannot be mounted, giving the
    // reason.
    test::SmallDisk disk;
    if (!disk.mounted())
        QSKIP(
            qPrintable(QStringLiteral("a small tmpfs cannot be mounted here: %1").arg(disk.why())));
    // The CSV file on the small disk.
    const QString file = disk.filePath(QStringLiteral("line1.csv"));
    // Eight controllers fill the page in a few polls each.
    Controller c[8];
    // A count far larger than the disk can hold, so the disk fills before the count ends.
    QStringList args{"monitor", "--csv", "--count", "100000", "-o", file};
    for (const Controller& each : c)
        args << "-d" << each.device();
    const Result r = kqctl(args);
    // Status 1 when the file can no longer be written.
    QVERIFY2(r.status == 1, qPrintable(r.out + r.err));
    const QByteArray bytes = test::readFile(file);
    // The file ends on CRLF: no partial line is left at the end.
    QVERIFY2(bytes.endsWith("\r\n"), bytes.right(40).constData());
    QList<QByteArray> rows = bytes.split('\n');
    rows.removeLast();
    // With several controllers every row, the header included, has 14 fields, so 13 commas.
    for (const QByteArray& row : std::as_const(rows))
        QCOMPARE(row.count(','), 13);
    // The message names the file and says monitoring ended because it could not be written.
    const QString said =
        QStringLiteral("ファイル %1 に書き込めないため、監視を終了しました（").arg(file);
    // What went wrong is told on stderr.
    QVERIFY2(r.err.contains(said), qPrintable(r.err));
    // The count excludes the header: with 12 rows in the file, it reports 11.
    QVERIFY2(r.err.contains(QStringLiteral("記録は%1件）").arg(rows.size() - 1)),
             qPrintable(r.err));
}

#include "tst_kqctl.moc"
