// The command protocol without a window: the reply rules of every command,
// the judging of replies, the controller's error codes, the messages about
// a port that cannot be opened, and the command line.

#include "app/commandline.h"
#include "common/settingsstore.h"
#include "link/protocol.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace zz;
using namespace zz::link;

// Registering these four enums with the meta-type system lets QTest::addColumn and QFETCH carry
// them as data-table columns; the column declarations below do not compile for an unregistered
// type.
Q_DECLARE_METATYPE(zz::link::Outcome)
Q_DECLARE_METATYPE(zz::link::Verdict)
Q_DECLARE_METATYPE(zz::link::OpenError)
Q_DECLARE_METATYPE(zz::link::FrontEnd)

class TestProtocol : public QObject {
    Q_OBJECT
private slots:
    void timeouts_data();
    void timeouts();
    void judging_data();
    void judging();
    void errorCodes_data();
    void errorCodes();
    void cannotOpen_data();
    void cannotOpen();
    void commandLine_data();
    void commandLine();
    void portDevicesFromSettings();

private:
    // The cannotOpen_data rows create their files in this directory. Because it is a member, the
    // files still exist when cannotOpen runs later for each row. They are removed only when the
    // test object is destroyed.
    QTemporaryDir dir_;
};

// Each row pairs a raw command with the time-out that replyRule must give for it. A -1 row expects
// no rule at all: block numbers outside those read or written, a write to the I/O block,
// lower-case or short write data, and a command that already carries its CR LF.
void TestProtocol::timeouts_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("timeoutMs"); // -1: not a command the program sends
    QTest::newRow("link check") << QByteArray("0CM1") << 5000;
    QTest::newRow("external start") << QByteArray("0CM0") << 5000;
    // Zero still means a rule exists, a known command with no reply to wait for. That is why the
    // check below keys on timeoutMs >= 0 and not on > 0.
    QTest::newRow("reset: no reply") << QByteArray("0CM3") << 0;
    for (const char* block : {"00", "01", "02", "03", "04", "05"})
        QTest::addRow("read %s", block) << QByteArray("0RD") + block << 5000;
    QTest::newRow("read I/O") << QByteArray("0RD20") << 5000;
    // Block 1F can be written but gets no rule for reading, while 20 can be read but not written.
    QTest::newRow("read marker: never sent") << QByteArray("0RD1F") << -1;
    QTest::newRow("read 06") << QByteArray("0RD06") << -1;
    // A write is "0WD", two block digits and sixteen upper-case hex digits. The "short" row below
    // has one digit fewer and gets no rule.
    QTest::newRow("write 02") << QByteArray("0WD0204010100000000FF") << 5000;
    QTest::newRow("write marker") << QByteArray("0WD1FFFFFFFFFFFFF55AA") << 5000;
    QTest::newRow("write 20") << QByteArray("0WD2004010100000000FF") << -1;
    QTest::newRow("write lower-case data") << QByteArray("0WD0204010100000000ff") << -1;
    QTest::newRow("write short") << QByteArray("0WD0204010100000000F") << -1;
    QTest::newRow("home") << QByteArray("0MP0") << 15000;
    QTest::newRow("move 1") << QByteArray("0MP1") << 15000;
    QTest::newRow("move 2") << QByteArray("0MP2") << 15000;
    QTest::newRow("move 3") << QByteArray("0MP3") << -1;
    QTest::newRow("alarm reset") << QByteArray("0%C") << 1000;
    QTest::newRow("version") << QByteArray("0RV") << 1000;
    QTest::newRow("with line end") << QByteArray("0CM1\r\n") << -1;
}

// The presence of a rule must match timeoutMs >= 0, and the time-out is compared only when a rule
// exists.
void TestProtocol::timeouts() {
    QFETCH(QByteArray, command);
    QFETCH(int, timeoutMs);
    const auto rule = replyRule(command);
    QCOMPARE(rule.has_value(), timeoutMs >= 0);
    if (rule)
        QCOMPARE(rule->timeoutMs, timeoutMs);
}

// Each row gives judge a command, the transport Outcome and the raw reply bytes. The Outcome
// defaults to Complete, so most rows test only the text of the reply.
void TestProtocol::judging_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<Verdict>("verdict");
    const auto row = [](const char* name, const char* command, const QByteArray& reply,
                        Verdict verdict, Outcome outcome = Outcome::Complete) {
        QTest::newRow(name) << QByteArray(command) << outcome << reply << verdict;
    };
    // Single-letter aliases keep each row on one line.
    const auto G = Verdict::Good;
    const auto M = Verdict::Malformed;
    const auto E = Verdict::ControllerError;
    const auto T = Verdict::TimedOut;

    row("0CM1 good", "0CM1", "0CM1\r\n", G);
    // For the CM commands only the echoed command at the start is checked: trailing bytes such as
    // "xyz" still give Good.
    row("0CM1 good with more", "0CM1", "0CM1xyz\r\n", G);
    row("0CM1 wrong echo", "0CM1", "0CM0\r\n", M);
    row("0CM1 too short", "0CM1", "0CM\r\n", M);
    // The literal holds two percent signs, since no printf-style formatting applies. A reply of
    // "0%%" and a code is judged ControllerError whatever command was sent; row 138 shows the same
    // for a lower-case code.
    row("0CM1 error", "0CM1", "0%%03\r\n", E);
    row("0CM1 silence", "0CM1", "", T, Outcome::TimedOut);
    row("0CM0 good", "0CM0", "0CM0\r\n", G);
    row("0CM0 wrong echo", "0CM0", "0CM1\r\n", M);
    row("0CM0 error", "0CM0", "0%%01\r\n", E);

    // A read reply must be exactly 23 bytes with CR LF: "0RD", the same block number and sixteen
    // data characters. One byte fewer or more, another block, or a WD echo gives Malformed.
    row("read 02 good", "0RD02", "0RD027803030001F4FFFF\r\n", G);
    row("read 02 22 characters", "0RD02", "0RD027803030001F4FFF\r\n", M);
    row("read 02 24 characters", "0RD02", "0RD027803030001F4FFFFF\r\n", M);
    row("read 02 echo of 04", "0RD02", "0RD047803030001F4FFFF\r\n", M);
    row("read 02 echo of a write", "0RD02", "0WD027803030001F4FFFF\r\n", M);
    row("read 02 error", "0RD02", "0%%04\r\n", E);
    // With Outcome::TimedOut the verdict is TimedOut even when some bytes of the reply arrived.
    row("read 02 silence", "0RD02", "0RD02780", T, Outcome::TimedOut);
    row("read I/O good", "0RD20", "0RD200000000000084000\r\n", G);
    row("read I/O 22 characters", "0RD20", "0RD20000000000008400\r\n", M);

    // A write reply must echo "0WD" and the block and have the full length. Its data may differ
    // from what was sent, as the next row shows, but a short reply is Malformed.
    row("write 02 good", "0WD0204010100000000FF", "0WD0204010100000000FF\r\n", G);
    row("write 02 echo differs after the block", "0WD0204010100000000FF",
        "0WD02FFFFFFFFFFFFFFFF\r\n", G);
    row("write 03 echo of 05", "0WD031401010AFFFFFFFF", "0WD051401010AFFFFFFFF\r\n", M);
    row("write 02 short", "0WD0204010100000000FF", "0WD0204010100000000F\r\n", M);
    row("write 1F error", "0WD1FFFFFFFFFFFFF55AA", "0%%05\r\n", E);

    // A move reply echoes the command and six more characters, twelve bytes with CR LF. The rows
    // named 11 and 13 characters count the CR LF too.
    row("home good", "0MP0", "0MP0000000\r\n", G);
    row("home 11 characters", "0MP0", "0MP000000\r\n", M);
    row("home 13 characters", "0MP0", "0MP00000000\r\n", M);
    row("move 2 good", "0MP2", "0MP200012C\r\n", G);
    row("move 2 echo of 1", "0MP2", "0MP1000064\r\n", M);
    row("move 1 error", "0MP1", "0%%08\r\n", E);
    row("move silence", "0MP1", "", T, Outcome::TimedOut);

    // The alarm reset must answer "00" after its echo. The version reply, by contrast, accepts any
    // text after "0RV".
    row("alarm reset good", "0%C", "0%C00\r\n", G);
    row("alarm reset not 00", "0%C", "0%C01\r\n", M);
    row("alarm reset error", "0%C", "0%%0B\r\n", E);
    row("version good", "0RV", "0RV1.2\r\n", G);
    row("version wrong echo", "0RV", "0RW1.2\r\n", M);
    row("version error", "0RV", "0%%09\r\n", E);

    row("error with any code", "0RD00", "0%%0a\r\n", E);
    // A command with no reply rule makes any reply Malformed, even an exact echo.
    row("reply to a command not sent", "0XY", "0XY\r\n", M);
    row("no line end", "0CM1", "0CM1", M);
    // An overflow is Malformed even though its first bytes are a correct echo, so the Outcome
    // decides before the text is looked at.
    row("overflow that begins well", "0CM1", "0CM1" + QByteArray(1020, 'A'), M, Outcome::Overflow);
    // Transport failures map straight to verdicts regardless of the bytes: PortLost and NotOpen
    // give Failed, and Busy gives Refused.
    row("port lost", "0RD02", "0RD02", Verdict::Failed, Outcome::PortLost);
    row("port not open", "0RD02", "", Verdict::Failed, Outcome::NotOpen);
    row("refused", "0RD02", "", Verdict::Refused, Outcome::Busy);
}

void TestProtocol::judging() {
    QFETCH(QByteArray, command);
    QFETCH(Outcome, outcome);
    QFETCH(QByteArray, reply);
    QFETCH(Verdict, verdict);
    // The reply is built as outcome, bytes, and a third field left empty.
    QCOMPARE(judge(command, {outcome, reply, {}}), verdict);
}

// errorDigits returns the two characters after the error prefix exactly as sent, with case kept.
// errorComment knows codes 00 to 0B in upper case only, so "0a" and "0b" get no text although they
// name the same numbers. Bytes after the code are ignored.
void TestProtocol::errorCodes_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("comment"); // empty: a code the controller does not define
    QTest::newRow("00") << QByteArray("0%%00\r\n") << "00"
                        << "エラーなし";
    QTest::newRow("01") << QByteArray("0%%01\r\n") << "01"
                        << "通信コマンドエラー";
    QTest::newRow("02") << QByteArray("0%%02\r\n") << "02"
                        << "通信データの数値不適当";
    QTest::newRow("03") << QByteArray("0%%03\r\n") << "03"
                        << "通信データ長エラー";
    QTest::newRow("04") << QByteArray("0%%04\r\n") << "04"
                        << "EEPROM読み取りエラー";
    QTest::newRow("05") << QByteArray("0%%05\r\n") << "05"
                        << "EEPROM書き込みエラー";
    QTest::newRow("06") << QByteArray("0%%06\r\n") << "06"
                        << "速度指令データ不適当";
    QTest::newRow("07") << QByteArray("0%%07\r\n") << "07"
                        << "加速度指令データ不適当";
    QTest::newRow("08") << QByteArray("0%%08\r\n") << "08"
                        << "移動指令値が許容長さを越えている";
    QTest::newRow("09") << QByteArray("0%%09\r\n") << "09"
                        << "停止位置でセンサが作動";
    QTest::newRow("0A") << QByteArray("0%%0A\r\n") << "0A"
                        << "掃出パルス数不一致";
    QTest::newRow("0B") << QByteArray("0%%0B\r\n") << "0B"
                        << "センサ断線";
    QTest::newRow("0C unknown") << QByteArray("0%%0C\r\n") << "0C"
                                << "";
    QTest::newRow("0a is not 0A") << QByteArray("0%%0a\r\n") << "0a"
                                  << "";
    QTest::newRow("0b is not 0B") << QByteArray("0%%0b\r\n") << "0b"
                                  << "";
    QTest::newRow("code with more") << QByteArray("0%%03xyz\r\n") << "03"
                                    << "通信データ長エラー";
}

void TestProtocol::errorCodes() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, digits);
    QFETCH(QString, comment);
    QCOMPARE(errorDigits(reply), digits);
    const auto text = errorComment(reply);
    // The comment must be present exactly when the row expects a non-empty one.
    QCOMPARE(text.has_value(), !comment.isEmpty());
    if (text)
        QCOMPARE(*text, comment);
}

// Every expected message is two or more lines joined by CR LF. The first line names the port
// number and device. The rest depends on the OpenError, and only Other quotes the reason text.
// NotFound advice differs between the window and kqctl.
void TestProtocol::cannotOpen_data() {
    QTest::addColumn<FrontEnd>("frontEnd");
    QTest::addColumn<int>("portNo");
    QTest::addColumn<QString>("device");
    QTest::addColumn<OpenError>("error");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing")
        << FrontEnd::Window << 1 << "/dev/ttyS0" << OpenError::NotFound
        << "No such file or directory"
        << "通信ポート1（/dev/ttyS0）を開けませんでした。\r\n"
           "デバイスが見つかりません。ケーブルと通信ポートの設定を確認してください。";
    QTest::newRow("busy") << FrontEnd::Window << 2 << "COM2" << OpenError::Busy
                          << "Device or resource busy"
                          << "通信ポート2（COM2）を開けませんでした。\r\n"
                             "デバイスは他のプログラムが使用中です。";
    QTest::newRow("other") << FrontEnd::Window << 3 << "/dev/ttyUSB0" << OpenError::Other
                           << "Input/output error"
                           << "通信ポート3（/dev/ttyUSB0）を開けませんでした。\r\n"
                              "原因：Input/output error";
#ifdef Q_OS_UNIX
    // The group named is the device's; one that cannot be looked at gets
    // the usual one as an example.
    QTest::newRow("no permission, device gone")
        << FrontEnd::Window << 1 << "/nonexistent/ttyS0" << OpenError::Permission
        << "Permission denied"
        << "通信ポート1（/nonexistent/ttyS0）を開けませんでした。\r\n"
           "デバイスを使用する権限がありません。\r\n"
           "このユーザーをデバイスを所有するグループ（dialout など）に加えてから、"
           "ログインし直してください。";
    // Joining root's group, or a group the device gives no access, would
    // not help: the administrator must grant it.
    const QString adminAdvice = QStringLiteral(
        "どのグループにもこのデバイスを使う権限がありません。管理者にアクセス権を設定してもらって"
        "ください（udev の規則でグループ dialout などに読み書きを許可し、そのグループにこの"
        "ユーザーを加える）。");
    // /dev/null belongs to group root, so the expected advice is the administrator text and not
    // the advice to join the group.
    QTest::newRow("no permission, group root")
        << FrontEnd::Window << 1 << "/dev/null" << OpenError::Permission << "Permission denied"
        << "通信ポート1（/dev/null）を開けませんでした。\r\n"
           "デバイスを使用する権限がありません。\r\n" +
               adminAdvice;
    // A device of a group of its own: worth joining while the group may read
    // and write it, not when only its owner may.
    if (const group* g = ::getgrnam("dialout")) {
        // For each mode a file is created in dir_, handed to group dialout and given that mode. It
        // is then used as the device of a Permission row.
        for (const auto& [name, mode] : {std::pair{"owner-only", 0600}, std::pair{"group", 0660}}) {
            const QString path = dir_.filePath(QString::fromLatin1(name));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            const QByteArray encoded = QFile::encodeName(path);
            // A uid of -1 leaves the owner unchanged in chown. When either call fails, the row is
            // not added, so how many permission rows exist depends on the user and the machine.
            if (::chown(encoded.constData(), uid_t(-1), g->gr_gid) != 0 ||
                ::chmod(encoded.constData(), mode_t(mode)) != 0)
                continue; // a user who may not hand a file to that group
            // With mode 0600 the group gets no access, so the expected advice is the administrator
            // text. With 0660 the message tells the user to join dialout.
            QTest::addRow("no permission, %s", name)
                << FrontEnd::Window << 1 << path << OpenError::Permission << "Permission denied"
                << QStringLiteral("通信ポート1（%1）を開けませんでした。\r\n"
                                  "デバイスを使用する権限がありません。\r\n")
                           .arg(path) +
                       (mode == 0600 ? adminAdvice
                                     : QStringLiteral("このユーザーをデバイスを所有するグループ"
                                                      "（dialout）に加えてから、ログインし直して"
                                                      "ください。"));
        }
    }
#endif
    // kqctl's user names the device with -d; the window's assigns it in the options.
    QTest::newRow("missing, kqctl")
        << FrontEnd::CommandLine << 1 << "/dev/ttyS0" << OpenError::NotFound
        << "No such file or directory"
        << "通信ポート1（/dev/ttyS0）を開けませんでした。\r\n"
           "デバイスが見つかりません。ケーブルと -d で指定したデバイスを確認してください"
           "（kqctl ports で通信ポートの一覧を表示します）。";
}

void TestProtocol::cannotOpen() {
    QFETCH(FrontEnd, frontEnd);
    QFETCH(int, portNo);
    QFETCH(QString, device);
    QFETCH(OpenError, error);
    QFETCH(QString, reason);
    QFETCH(QString, message);
    setFrontEnd(frontEnd);
    // setFrontEnd changes state that later rows and tests share. The guard restores Window when
    // the function leaves, including the early return of a failed QCOMPARE.
    const auto windowAgain = qScopeGuard([] { setFrontEnd(FrontEnd::Window); });
    QCOMPARE(msg::cannotOpen(portNo, device, error, reason), message);
}

// The devices column flattens portDevices into "N=PATH" pairs joined by semicolons, in key order.
// An empty string means no entries.
void TestProtocol::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("simulate");
    QTest::addColumn<QString>("trace");
    QTest::addColumn<QString>("devices"); // "N=PATH;..."
    QTest::addColumn<bool>("valid");
    QTest::newRow("nothing") << QStringList{} << false << ""
                             << "" << true;
    QTest::newRow("simulate") << QStringList{"--simulate"} << true << ""
                              << "" << true;
    QTest::newRow("trace") << QStringList{"--trace", "/tmp/t.log"} << false << "/tmp/t.log"
                           << "" << true;
    QTest::newRow("trace=") << QStringList{"--trace=t.log", "--simulate"} << true << "t.log"
                            << "" << true;
    QTest::newRow("devices") << QStringList{"--port-device", "1=/dev/ttyUSB0",
                                            "--port-device=3=/dev/ttyACM0"}
                             << false << ""
                             << "1=/dev/ttyUSB0;3=/dev/ttyACM0" << true;
    // Repeating a port keeps the last path given for it.
    QTest::newRow("later wins") << QStringList{"--port-device", "1=/dev/a", "--port-device",
                                               "1=/dev/b"}
                                << false << ""
                                << "1=/dev/b" << true;
    // The rows accept ports 1 and 3 and reject 0 and 4.
    QTest::newRow("port 4") << QStringList{"--port-device", "4=/dev/x"} << false << ""
                            << "" << false;
    QTest::newRow("port 0") << QStringList{"--port-device", "0=/dev/x"} << false << ""
                            << "" << false;
    QTest::newRow("no path") << QStringList{"--port-device", "1="} << false << ""
                             << "" << false;
    QTest::newRow("no number") << QStringList{"--port-device", "/dev/x"} << false << ""
                               << "" << false;
    QTest::newRow("missing value") << QStringList{"--port-device"} << false << ""
                                   << "" << false;
    QTest::newRow("trace without file") << QStringList{"--trace"} << false << ""
                                        << "" << false;
    // A prefix of a known option is treated as unknown and makes the line invalid.
    QTest::newRow("unknown") << QStringList{"--simulat"} << false << ""
                             << "" << false;
}

void TestProtocol::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, simulate);
    QFETCH(QString, trace);
    QFETCH(QString, devices);
    QFETCH(bool, valid);
    // A program name goes first, as in argv, so the options sit where the parser expects them.
    const CommandLine line = parseCommandLine(QStringList{"zozavado"} + arguments);
    // A line is valid exactly when error is empty. For invalid rows the other fields are not
    // checked.
    QCOMPARE(line.error.isEmpty(), valid);
    if (!valid)
        return;
    QCOMPARE(line.simulate, simulate);
    QCOMPARE(line.traceFile, trace);
    QStringList pairs;
    // QMap iterates in ascending key order, which makes the joined string comparable to the row.
    for (auto it = line.portDevices.begin(); it != line.portDevices.end(); ++it)
        pairs << QString::number(it.key()) + u'=' + it.value();
    QCOMPARE(pairs.join(u';'), devices);
}

// storedPortDevices reads the PortDeviceN keys under "Settings". PortDevice4 is dropped and port
// 2, never set, is absent, which leaves two entries.
void TestProtocol::portDevicesFromSettings() {
    MemorySettingsStore store;
    store.setValue("Settings", "PortDevice1", "/dev/ttyUSB0");
    store.setValue("Settings", "PortDevice3", "/dev/ttyACM1");
    store.setValue("Settings", "PortDevice4", "/dev/ignored");
    const auto devices = storedPortDevices(store);
    QCOMPARE(devices.size(), 2);
    QCOMPARE(devices.value(1), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(devices.value(3), QStringLiteral("/dev/ttyACM1"));
}

// No QApplication is built, since none of these tests opens a window or runs an event loop.
QTEST_APPLESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
