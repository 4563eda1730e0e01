// A fault at every exchange of every command: the real main window against
// the emulated controller, for each command that talks to the controller,
// each exchange of that command and each way the controller or the line can
// fail. The program never crashes or hangs, shows exactly the messages the
// command gives for that failure, sends nothing after the failing exchange
// (but what the command itself does to recover), leaves the port as the
// command leaves it, gives every command back, and a failed read changes
// nothing on the screen.
//
// kqctl, given the same fault at the link check or at a command's last
// exchange, says what the window says: its messages, then its status area's
// alarm, and nothing else but the device in front.
//
// The time-outs are scaled down (link::TimeoutScaleTestAccess) so that the table
// runs fast; tst_session proves them at full length, never early.

#include "control/inputoutputwindow.h"
#include "link/protocol.h"
#include "session/wording.h"
#include "sim/ptyserver.h"
#include "support/children.h"
#include "support/emulatorfixture.h"
#include "support/exampleset.h"
#include "support/fixture.h"
#include "support/sessionaccess.h"
#include "support/simport.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

using namespace zz;
using namespace zz::test;

namespace {

constexpr double kScale = 0.05;

enum class Command {
    Read,
    Write,
    WriteWithoutGroup,
    VerifyWithController,
    Home,
    Move,
    RepeatedRun,
    AlarmReset,
    CommunicationMode,
    ExternalStart,
    Version,
    MonitorPoll,
};

struct CommandRow {
    const char* name;
    Command command;
    QList<QByteArray> exchanges; // in the order the command makes them
    bool moveMode = false;
};

const QList<QByteArray> kReadExchanges{"0CM1",  "0RD02", "0RD04", "0RD00",
                                       "0RD01", "0RD03", "0RD05"};

const CommandRow kCommands[] = {
    {"read", Command::Read, kReadExchanges},
    {"write",
     Command::Write,
     {"0CM1", "0WD02", "0WD04", "0WD03", "0WD05", "0WD1F", "0WD00", "0WD01"}},
    {"write without group",
     Command::WriteWithoutGroup,
     {"0CM1", "0WD02", "0WD04", "0WD03", "0WD05", "0WD1F"}},
    {"verify", Command::VerifyWithController, kReadExchanges},
    {"home", Command::Home, {"0CM1", "0MP0"}, true},
    {"move 1", Command::Move, {"0CM1", "0MP1"}, true},
    {"repeated run", Command::RepeatedRun, {"0CM1", "0MP2", "0MP1"}, true},
    {"alarm reset", Command::AlarmReset, {"0%C", "0CM1"}, true},
    {"communication mode", Command::CommunicationMode, {"0CM1"}},
    {"external start", Command::ExternalStart, {"0CM1", "0CM0"}},
    {"version", Command::Version, {"0CM1", "0RV"}},
    {"monitor poll", Command::MonitorPoll, {"0CM1", "0RD20"}},
};

// How the program sees a fault.
enum class Class { Success, TimedOut, Malformed, ControllerError };

struct FaultRow {
    const char* name;
    const char* text; // as kq-sim takes it, without match and times
    Class seen;
    const char* reason = nullptr; // why the device went away
};

const FaultRow kFaults[] = {
    {"silence", "silent", Class::TimedOut},
    {"late", "answer,delay=LATE", Class::TimedOut},
    // Reported as a time-out, with why in the user's words.
    {"line dropped", "drop", Class::TimedOut,
     "デバイスから読み込めません。ケーブルとデバイスの接続を確認してください。"},
    {"in pieces", "answer,pieces=3,gap=10", Class::Success},
    {"wrong echo", "wrong-echo", Class::Malformed},
    {"garbage", "garbage", Class::Malformed},
    {"endless line", "endless", Class::Malformed},
    {"error 04", "error=04", Class::ControllerError},
    {"error 0C", "error=0C", Class::ControllerError},
};

const QString kAskRead = QStringLiteral("コントローラーからデータを読み込みますか？");
const QString kAskWrite = QStringLiteral("データをコントローラーに転送します。よろしいですか？");
// The example set reverses the direction: its write asks this first.
const QString kAskReverse = QStringLiteral(
    "通常の使用において、回転方向を反対方向に変更すると、パーツフィーダーが故障します。\r\n"
    "回転方向の設定は、通常の使用では変更しないで下さい。\r\n回転方向の設定を変更しますか？");
const QString kAskReset = QStringLiteral(
    "データの転送が完了しました。\r\nコントローラーをリセットします。よろしいですか？");
const QString kBadDataLength = QStringLiteral("受信データ長が異常です！");
const QString kBadLength = QStringLiteral("受信データ長が異常！");
const QString kErrorOccurredWrite = QStringLiteral("エラーが発生しました！");
const QString kErrorOccurred = QStringLiteral("エラー発生！");
const QString kResetTimeout = QStringLiteral(
    "通信タイムアウトエラー！（アラームリセット）\r\n以下の項目を確認してください。\r\n"
    "１．コントローラーの電源が入っていますか？\r\n"
    "２．通信ケーブルが接続されていますか？");

// What a row expects.
struct Expected {
    QStringList prompts;
    QList<QByteArray> sent;
    bool portOpen = false;
};

// What each command shows and sends when exchange `at` meets a fault the
// program sees as `seen`.
Expected expectedFor(const CommandRow& c, int at, Class seen) {
    Expected e;
    const QByteArray exchange = c.exchanges[at];
    const bool linkCheck = exchange == "0CM1";
    e.sent = c.exchanges.mid(0, at + 1);
    if (seen == Class::Success)
        e.sent = c.exchanges;

    // The command's own messages for its failures.
    auto linkCheckMessage = [&](const QString& wrongReply) -> QStringList {
        switch (seen) {
        case Class::TimedOut:
            return {session::timeoutText()};
        case Class::Malformed:
            return {wrongReply};
        default:
            return {};
        }
    };
    switch (c.command) {
    case Command::Read:
    case Command::VerifyWithController: {
        const QStringList asked =
            c.command == Command::Read ? QStringList{kAskRead} : QStringList{};
        if (seen == Class::Success) {
            e.prompts = c.command == Command::Read
                            ? asked
                            : QStringList{QStringLiteral("画面に表示中のデータとコントローラーの"
                                                         "データは一致しています。")};
            return e;
        }
        e.prompts = asked + linkCheckMessage(kBadDataLength);
        return e;
    }
    case Command::Write:
    case Command::WriteWithoutGroup: {
        const QStringList asked = c.command == Command::Write ? QStringList{kAskReverse, kAskWrite}
                                                              : QStringList{kAskWrite};
        if (seen == Class::Success) {
            e.prompts = asked + QStringList{kAskReset};
            return e;
        }
        e.prompts = asked + linkCheckMessage(kBadLength);
        if (!linkCheck && seen == Class::ControllerError)
            e.prompts << kErrorOccurredWrite;
        return e;
    }
    case Command::Home:
        e.prompts = seen == Class::Success ? QStringList{} : linkCheckMessage(kBadLength);
        return e;
    case Command::Move:
    case Command::RepeatedRun:
        if (seen == Class::Success)
            return e;
        if (linkCheck) {
            // The move did not start: one message says so, whatever failed
            // (a time-out has said so itself first).
            e.prompts =
                seen == Class::TimedOut ? QStringList{session::timeoutText()} : QStringList{};
            e.prompts << kErrorOccurredWrite;
        } else if (seen == Class::ControllerError) {
            e.prompts = {kErrorOccurred};
            e.portOpen = true; // for the alarm reset
        } else {
            e.prompts = linkCheckMessage(kBadLength);
            if (seen == Class::TimedOut)
                e.portOpen = true; // for the next command
        }
        return e;
    case Command::AlarmReset:
        if (exchange == "0%C") {
            if (seen == Class::TimedOut)
                e.prompts = {kResetTimeout};
            else if (seen == Class::ControllerError)
                e.prompts = {kErrorOccurred};
            else // a wrong reply is passed over: the link check follows
                e.sent = c.exchanges;
            return e;
        }
        e.prompts = seen == Class::Success ? QStringList{} : linkCheckMessage(kBadLength);
        return e;
    case Command::CommunicationMode:
        if (seen == Class::Success) {
            e.prompts = {QStringLiteral("通信モードに変更されました。")};
            e.portOpen = true;
            return e;
        }
        e.prompts = linkCheckMessage(kBadLength);
        return e;
    case Command::ExternalStart:
        if (seen == Class::Success) {
            e.prompts = {QStringLiteral("外部起動モードに変更されました。")};
            e.portOpen = true;
        } else if (linkCheck) {
            e.prompts = linkCheckMessage(kBadLength);
        } else if (seen == Class::TimedOut) {
            e.prompts = {session::timeoutText()};
        } else if (seen == Class::ControllerError) {
            e.portOpen = true; // the alarm is shown; a reset may follow
        } else {
            e.prompts = {kBadLength}; // the port closed
        }
        return e;
    case Command::Version:
        if (seen == Class::Success) {
            e.prompts = {QStringLiteral("このコントローラーのバージョンは、1.0です。")};
        } else if (linkCheck) {
            e.prompts = linkCheckMessage(kBadLength);
        } else if (seen == Class::TimedOut) {
            e.prompts = {QStringLiteral("コントローラーのバージョン情報がありません。")};
        } else if (seen == Class::ControllerError) {
            // The controller is in alarm: one reset, answered as usual.
            e.sent << "0%C";
            e.prompts = {QStringLiteral("コントローラのバージョン情報がありません。")};
        } else {
            // Any other answer: the controller is reset without a wait.
            e.sent << "0%C";
            e.prompts = {QStringLiteral("このコントローラのﾊﾞｰｼﾞｮﾝ情報がありませんでした。")};
        }
        return e;
    case Command::MonitorPoll:
        if (seen == Class::Success)
            return e;
        if (linkCheck)
            e.prompts = linkCheckMessage(session::timeoutText());
        else
            e.prompts = {session::timeoutText()};
        return e;
    }
    return e;
}

// The same command as kqctl runs it; empty where kqctl has none.
QStringList kqctlCommand(Command command, const QString& file) {
    switch (command) {
    case Command::Read:
        return {"read"};
    case Command::Write:
        return {"write", file, "--group"};
    case Command::WriteWithoutGroup:
        return {"write", file};
    case Command::VerifyWithController:
        return {"verify", file};
    case Command::Home:
        return {"home"};
    case Command::Move:
        return {"move", "1"};
    case Command::AlarmReset:
        return {"reset-alarm"};
    case Command::CommunicationMode:
        return {"mode", "comm"};
    case Command::ExternalStart:
        return {"mode", "external"};
    case Command::Version:
        return {"version"};
    case Command::MonitorPoll:
        return {"monitor", "--count", "1"};
    case Command::RepeatedRun:
        break;
    }
    return {};
}

// What kqctl prints for one controller: the device, then the lines.
QString kqctlSays(const QString& device, const QStringList& texts) {
    QStringList lines;
    for (const QString& text : texts)
        lines << text.split(QStringLiteral("\r\n"));
    return device + QStringLiteral(": ") + lines.join(QStringLiteral("\n  ")) + u'\n';
}

void start(MainWindow& w, Command command) {
    switch (command) {
    case Command::Read:
        child<QAction>(w, "mnuFileGetfromCt")->trigger();
        break;
    case Command::Write:
    case Command::WriteWithoutGroup:
        QTest::mouseClick(child<QPushButton>(w, "cmdLoadtoCt"), Qt::LeftButton);
        break;
    case Command::VerifyWithController:
        QTest::mouseClick(child<QPushButton>(w, "cmdShogoCt"), Qt::LeftButton);
        break;
    case Command::Home:
        QTest::mouseClick(child<QPushButton>(w, "cmdHome"), Qt::LeftButton);
        break;
    case Command::Move:
        child<QRadioButton>(w, QStringLiteral("optPosiNo_%1").arg(0))->setChecked(true);
        QTest::mouseClick(child<QPushButton>(w, "cmdSelectMove"), Qt::LeftButton);
        break;
    case Command::RepeatedRun:
        child<QRadioButton>(w, QStringLiteral("optPosiNo_%1").arg(2))->setChecked(true);
        QTest::mouseClick(child<QPushButton>(w, "cmdSelectMove"), Qt::LeftButton);
        break;
    case Command::AlarmReset:
        QTest::mouseClick(child<QPushButton>(w, "cmdReset"), Qt::LeftButton);
        break;
    case Command::CommunicationMode:
        child<QAction>(w, "mnuModeTrancefer")->trigger();
        break;
    case Command::ExternalStart:
        child<QAction>(w, "mnuModeGaibu")->trigger();
        break;
    case Command::Version:
        child<QAction>(w, "mnuViewCtVersion")->trigger();
        break;
    case Command::MonitorPoll:
        child<QAction>(w, "mnuShowInpOutp")->trigger();
        break;
    }
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { link::TimeoutScaleTestAccess::set(kScale); }
    void cleanupTestCase() { link::TimeoutScaleTestAccess::set(1.0); }
    void faultAtEveryExchange_data();
    void faultAtEveryExchange();
};

void TestFaults::faultAtEveryExchange_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("exchange");
    QTest::addColumn<int>("fault");
    QTest::addColumn<bool>("kqctlToo");
    for (int c = 0; c < int(std::size(kCommands)); ++c) {
        const qsizetype last = kCommands[c].exchanges.size() - 1;
        for (int x = 0; x <= last; ++x) {
            for (int f = 0; f < int(std::size(kFaults)); ++f) {
                const QByteArray fault(kFaults[f].text);
                // The link check (or the reset that comes first) and the
                // command's last exchange; a late answer is a silence, and a
                // line dropped words the device's own reason.
                const bool kqctlToo =
                    (x == 0 || x == last) && kFaults[f].seen != Class::Success &&
                    !fault.startsWith("answer") && fault != "drop" &&
                    // a flood that goes on into the link check after it
                    !(fault == "endless" && kCommands[c].command == Command::AlarmReset) &&
                    !kqctlCommand(kCommands[c].command, {}).isEmpty();
                QTest::addRow("%s, %s, %s", kCommands[c].name,
                              kCommands[c].exchanges[x].constData(), kFaults[f].name)
                    << c << x << f << kqctlToo;
            }
        }
    }
}

void TestFaults::faultAtEveryExchange() {
    QFETCH(int, command);
    QFETCH(int, exchange);
    QFETCH(int, fault);
    QFETCH(bool, kqctlToo);
    const CommandRow& c = kCommands[command];
    const FaultRow& fr = kFaults[fault];
    const QByteArray failing = c.exchanges[exchange];
    Expected expected = expectedFor(c, exchange, fr.seen);
    if (fr.reason) {
        for (QString& p : expected.prompts)
            if (p == session::timeoutText() || p == kResetTimeout)
                p += QStringLiteral("\r\n原因：") + QString::fromUtf8(fr.reason);
    }
    // A dropped line is a device gone: its port is closed whatever the command.
    if (QByteArray(fr.text) == "drop")
        expected.portOpen = false;

    EmulatorFixture f;
    MainWindow& w = f.open();
    sim::Engine& engine = f.port.engine;
    const bool group = c.command != Command::WriteWithoutGroup;
    f.showGroup(group, true);
    storeExampleBlocks(engine);
    engine.setMoveTime(20);
    showExampleSet(w, true);
    if (c.command == Command::Read || c.command == Command::VerifyWithController)
        w.marks().clearAll(); // so that the read asks its plain question
    if (c.moveMode)
        QTest::mouseClick(child<QPushButton>(w, "cmdModeChange"), Qt::LeftButton);
    const params::ParameterSet setBefore = w.parameterSet();
    const params::HeldValues heldBefore = w.held();
    const bool changedBefore = w.changedTest();

    // The longest time-out of the failing exchange, scaled.
    const int timeoutMs = link::scaledTimeout(failing.startsWith("0MP")              ? 15000
                                              : failing == "0%C" || failing == "0RV" ? 1000
                                                                                     : 5000);
    QString faultText = QString::fromLatin1(fr.text);
    faultText.replace(QStringLiteral("LATE"), QString::number(timeoutMs + 150));
    auto parsed = sim::parseFault(faultText + QStringLiteral(",times=1"));
    QVERIFY(parsed);
    parsed->match = failing;
    engine.addFault(*parsed);

    if (c.command == Command::Read)
        f.prompter.script({PromptAnswer::Yes});
    if (c.command == Command::Write)
        f.prompter.script({PromptAnswer::Yes});
    if (c.command == Command::Write || c.command == Command::WriteWithoutGroup)
        f.prompter.script({PromptAnswer::Ok, PromptAnswer::Cancel});

    // A repeated run is stopped during its first move; the monitor is
    // closed once its first poll has ended.
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (c.command == Command::RepeatedRun && engine.commands().contains("0MP2") &&
            child<QPushButton>(w, "cmdStop")->isEnabled())
            QTest::mouseClick(child<QPushButton>(w, "cmdStop"), Qt::LeftButton);
        if (auto* monitor = w.findChild<control::InputOutputWindow*>()) {
            if (!monitor->isPolling() &&
                (monitor->isPollingStopped() || engine.commands().contains("0RD20")))
                monitor->close();
        }
    });
    probe.start();
    QElapsedTimer clock;
    clock.start();
    start(w, c.command);
    const qint64 elapsed = clock.elapsed();
    probe.stop();
    // A late reply still on its way changes nothing when it comes.
    if (faultText.startsWith(u"answer,delay"))
        QTest::qWait(300);

    QList<QByteArray> sent; // the commands, without the data they carry
    for (const QByteArray& line : engine.commands())
        sent << line.left(5);

    QStringList shown;
    for (const Prompt& p : f.prompter.asked())
        shown << p.text;
    QCOMPARE(shown, expected.prompts);
    QCOMPARE(sent, expected.sent);
    QCOMPARE(f.port.isOpen(), expected.portOpen);
    QVERIFY2(elapsed < 2 * timeoutMs + 1000, qPrintable(QString::number(elapsed)));
    // Every command is usable again.
    QVERIFY(!w.isCommandRunning());
    if (c.moveMode) {
        QVERIFY(child<QPushButton>(w, "cmdHome")->isEnabled());
        QVERIFY(child<QPushButton>(w, "cmdSelectMove")->isEnabled());
        QVERIFY(child<QPushButton>(w, "cmdModeChange")->isEnabled());
    } else {
        for (QAction* a : w.commandMenuItems())
            QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
        QVERIFY(child<QPushButton>(w, "cmdGetfromCt")->isEnabled());
    }
    QVERIFY(!w.findChild<QWidget*>(QStringLiteral("frmTrance")));
    // The status area tells one state: a dark lamp beside "No Error" and no
    // number, or a lit lamp beside a comment that is not "No Error".
    if (child<QLabel>(w, "imgAlarmLed")->isHidden()) {
        QCOMPARE(child<QLabel>(w, "lblErrorComment")->text(), QStringLiteral("No Error"));
        QCOMPARE(child<QLabel>(w, "lblAlarmNo")->text(), QString());
    } else {
        QVERIFY(child<QLabel>(w, "lblErrorComment")->text() != QStringLiteral("No Error"));
        QVERIFY(!child<QLabel>(w, "lblErrorComment")->text().isEmpty());
    }
    // A read that failed, and any verification, leave the set as it was.
    const bool readFailed = c.command == Command::Read && fr.seen != Class::Success;
    if (readFailed || c.command == Command::VerifyWithController) {
        QCOMPARE(w.parameterSet(), setBefore);
        QCOMPARE(w.held(), heldBefore);
        QCOMPARE(w.changedTest(), changedBefore);
        QCOMPARE(child<QLabel>(w, "lblShowName")->text(), QStringLiteral("新規作成"));
    }
    if (!kqctlToo)
        return;

    // The same fault for kqctl, on an emulated controller of its own.
    QStringList said; // what the window said of the failure, questions aside
    for (const QString& text : shown) {
        if (text != kAskRead && text != kAskReverse && text != kAskWrite && text != kAskReset)
            said << text;
    }
    if (!child<QLabel>(w, "imgAlarmLed")->isHidden() &&
        !child<QLabel>(w, "lblAlarmNo")->text().isEmpty()) {
        said << QStringLiteral("アラーム番号：%1　%2")
                    .arg(child<QLabel>(w, "lblAlarmNo")->text(),
                         child<QLabel>(w, "lblErrorComment")->text());
    }
    // Without a lamp to leave lit, kqctl says the alarm stayed.
    if (c.command == Command::AlarmReset && failing == "0%C" && fr.seen == Class::Malformed)
        said << QStringLiteral("アラームはリセットされませんでした。");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("example.kqd"));
    writeFile(file, kExampleFile);
    sim::Engine controller;
    controller.setMoveTime(20);
    storeExampleBlocks(controller);
    sim::PtyServer server(controller);
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    auto forKqctl = sim::parseFault(QString::fromLatin1(fr.text) + QStringLiteral(",times=1"));
    forKqctl->match = failing;
    controller.addFault(*forKqctl);
    QStringList args = kqctlCommand(c.command, file);
    args << QStringLiteral("-d") << server.devicePath();
    if (fr.seen == Class::TimedOut)
        // Long enough for every exchange before the silent one on a busy machine.
        args << QStringLiteral("--timeout") << QString::number(std::max(timeoutMs, 600));
    QProcess kqctl;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path());
    kqctl.setProcessEnvironment(env);
    kqctl.start(QStringLiteral(KQCTL_PATH), args);
    QVERIFY(kqctl.waitForFinished(30000));
    QString out = QString::fromUtf8(kqctl.readAllStandardOutput() + kqctl.readAllStandardError());
    // After the words of a failed write, which blocks the controller confirmed.
    static const QRegularExpression confirmed(QStringLiteral("  確認されたブロック：[^\\n]*\\n"));
    const bool writing = c.command == Command::Write || c.command == Command::WriteWithoutGroup;
    QCOMPARE(out.count(confirmed), writing && failing != "0CM1" ? 1 : 0);
    out.remove(confirmed);
    QCOMPARE(out, kqctlSays(server.devicePath(), said));
    QCOMPARE(kqctl.exitCode(), 1);
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
