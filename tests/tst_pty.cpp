// End to end over a real pseudo-terminal: the session and the main window on
// QSerialPort against the emulated controller, the device going away, a
// device that does not exist, a device another program holds against one
// the user may not use, the communication trace, and the stand-alone kq-sim.

#include "app/commandline.h"
#include "link/portrouter.h"
#include "link/qtserialport.h"
#include "link/tracingport.h"
#include "options/optionsdialog.h"
#include "session/session.h"
#include "sim/ptyserver.h"
#include "support/children.h"
#include "support/fixture.h"
#include "support/sessionaccess.h"
#include "support/windowaccess.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zz;
using session::SessionTestAccess;
using namespace zz::test;
using zz::sim::Fault;

Q_DECLARE_METATYPE(zz::link::OpenError)

namespace {

const QString kSwitched = QStringLiteral("通信モードに変更されました。");

QStringList promptTexts(const ScriptedPrompter& prompter) {
    QStringList texts;
    for (const Prompt& p : prompter.asked())
        texts << p.text;
    return texts;
}

// How opening `device` as port 1 ends for an ordinary user ("nobody"),
// tried in a child process that gives up root: opened, why not, the reason.
struct OpenAsUser {
    bool opened = false;
    link::OpenError error = link::OpenError::None;
    QString reason;
};

std::optional<OpenAsUser> openAsOrdinaryUser(const QString& device) {
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        ::close(fds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        link::QtSerialPort port({{1, device}});
        const bool opened = port.open(1);
        const QByteArray out = QByteArray::number(opened) + '\n' +
                               QByteArray::number(int(port.openError())) + '\n' +
                               port.errorText().toUtf8();
        const bool written = ::write(fds[1], out.constData(), size_t(out.size())) == out.size();
        ::_exit(written ? 0 : 4);
    }
    ::close(fds[1]);
    QByteArray in;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        in.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const QList<QByteArray> parts = in.split('\n');
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || parts.size() < 3)
        return std::nullopt;
    return OpenAsUser{parts[0] == "1", link::OpenError(parts[1].toInt()),
                      QString::fromUtf8(parts.mid(2).join('\n'))};
}

} // namespace

class TestPty : public QObject {
    Q_OBJECT
private slots:
    void fullReadOverPty_data();
    void fullReadOverPty();
    void deviceGoesAway();
    void tailOfAnEarlierReply_data();
    void tailOfAnEarlierReply();
    void floodWithoutLineEnd();
    void missingDevice();
    void deviceInUse();
    void busyAgainstNoPermission_data();
    void busyAgainstNoPermission();
    void trace();
    void standAloneEmulator();
    void deviceChosenInOptions();
};

void TestPty::fullReadOverPty_data() {
    QTest::addColumn<bool>("paced");
    QTest::newRow("fast") << false;
    QTest::newRow("9600 baud") << true;
}

void TestPty::fullReadOverPty() {
    QFETCH(bool, paced);
    sim::Engine engine;
    engine.setPaced(paced);
    engine.setBlock("02", "7803030001F4FFFF");
    sim::PtyServer server(engine);
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    link::QtSerialPort port({{1, server.devicePath()}});
    session::Session session(port);

    QElapsedTimer clock;
    clock.start();
    const session::ReadResult read = session.ReadCtBlocks();
    const qint64 elapsed = clock.elapsed();
    QVERIFY(read.ok());
    QCOMPARE(read.replies,
             (QList<QByteArray>{"0RD027803030001F4FFFF\r\n", "0RD0450020200012C0AFF\r\n",
                                "0RD00080064040032FF00\r\n", "0RD010A0A0A0A0A0101FF\r\n",
                                "0RD031401010AFFFFFFFF\r\n", "0RD051401010AFFFFFFFF\r\n"}));
    QCOMPARE(engine.received(),
             QByteArray("0CM1\r\n0RD02\r\n0RD04\r\n0RD00\r\n0RD01\r\n0RD03\r\n0RD05\r\n"));
    QVERIFY(!port.isOpen());
    // 192 bytes on the line at 9600 baud take 200 ms.
    if (paced)
        QVERIFY2(elapsed >= 195 && elapsed < 5000, qPrintable(QString::number(elapsed)));
}

void TestPty::deviceGoesAway() {
    QTemporaryDir dir;
    sim::Engine engine;
    sim::PtyServer server(engine);
    QVERIFY2(server.start(dir.filePath("ttyKQ")), qPrintable(server.errorText()));
    link::QtSerialPort port({{1, server.devicePath()}});
    session::Session session(port);
    QVERIFY(!session.OpenAndCheck());

    engine.addFault({.match = "0RD02", .kind = Fault::Kind::Drop, .times = 1});
    QElapsedTimer clock;
    clock.start();
    const link::Reply reply = SessionTestAccess::exchange(session, "0RD02");
    QVERIFY2(clock.elapsed() < 2500, "the wait ends when the device goes, not at the time-out");
    QCOMPARE(reply.outcome, link::Outcome::PortLost);
    QVERIFY(!reply.portError.isEmpty());
    QVERIFY(!port.isOpen());
    QVERIFY(!session.isWaiting());
    QTRY_COMPARE(server.drops(), 1);

    // The device is back (at the same path): the next procedure opens it.
    QVERIFY(!session.OpenAndCheck());
    QCOMPARE(SessionTestAccess::exchange(session, "0RD02").text,
             QByteArray("0RD025002020000640AFF\r\n"));
    session.PortClose();
}

// A program ended while the controller answered it: the rest of that reply
// is still on the line when the next program opens the port. It is nobody's
// answer; the next command gets its own.
void TestPty::tailOfAnEarlierReply_data() {
    QTest::addColumn<bool>("paced"); // at 9600 baud, in groups of 8 as from a UART
    QTest::addColumn<QString>("fault");
    QTest::newRow("a block at 9600 baud") << true << QString();
    QTest::newRow("a block in pieces 12 ms apart")
        << false << QStringLiteral("answer,match=0RD02,pieces=6,gap=12");
}

void TestPty::tailOfAnEarlierReply() {
    QFETCH(bool, paced);
    QFETCH(QString, fault);
    sim::Engine engine;
    engine.setPaced(paced);
    if (!fault.isEmpty())
        engine.addFault(*sim::parseFault(fault));
    sim::PtyServer server(engine);
    QVERIFY(server.start());
    // The earlier program: its command out, the first bytes of the reply in,
    // and gone. On a busy machine it may wake only after the whole reply came
    // (23 bytes take 24 ms at 9600 baud), which leaves no tail: it tries again.
    bool tailLeft = false;
    for (int attempt = 0; attempt < 5 && !tailLeft; ++attempt) {
        QSerialPort earlier(server.devicePath());
        QVERIFY(earlier.open(QIODevice::ReadWrite));
        earlier.write("0RD02\r\n");
        QVERIFY(earlier.waitForBytesWritten(1000));
        QVERIFY(earlier.waitForReadyRead(1000));
        tailLeft = !earlier.readAll().endsWith("\r\n");
    }
    QVERIFY2(tailLeft, "the earlier program left before the end of its reply");
    engine.clearFaults();
    link::QtSerialPort port({{1, server.devicePath()}});
    session::Session session(port);
    const session::ReadResult read = session.ReadCtBlocks();
    QVERIFY2(read.ok(), read.failure ? read.failure->reply.constData() : "");
    QCOMPARE(read.replies.first(), QByteArray("0RD025002020000640AFF\r\n"));
}

void TestPty::floodWithoutLineEnd() {
    sim::Engine engine;
    sim::PtyServer server(engine);
    QVERIFY(server.start());
    link::QtSerialPort port({{1, server.devicePath()}});
    MainWindowFixture f;
    MainWindow& w = f.open(port);
    engine.addFault({.match = "0CM1", .kind = Fault::Kind::Endless, .times = 1});

    QElapsedTimer clock;
    clock.start();
    child<QAction>(w, "mnuModeTrancefer")->trigger();
    QVERIFY2(clock.elapsed() < 2500, "an endless line ends the wait, not the time-out");
    QVERIFY(!port.isOpen());
    QVERIFY(child<QLabel>(w, "imgAlarmLed")->isVisibleTo(&w));
    QCOMPARE(promptTexts(f.prompter), QStringList{session::badLengthText()});

    // The next command finds a quiet line: nothing of the flood is taken
    // for its reply.
    f.prompter.clearAsked();
    child<QAction>(w, "mnuViewCtVersion")->trigger();
    QCOMPARE(promptTexts(f.prompter),
             QStringList{QStringLiteral("このコントローラーのバージョンは、1.0です。")});
}

void TestPty::missingDevice() {
    QTemporaryDir dir;
    const QString device = dir.filePath("ttyNone");
    link::QtSerialPort port({{2, device}});
    MainWindowFixture f;
    MainWindow& w = f.open(port);
    MainWindowTestAccess::setPortNo(w, 2);
    child<QAction>(w, "mnuModeTrancefer")->trigger();
    QVERIFY(!port.isOpen());
    QCOMPARE(f.prompter.asked().size(), 1);
    // The message goes on with the serial devices this machine has (which
    // vary from machine to machine).
    const QString text = f.prompter.asked()[0].text;
    QVERIFY2(text.startsWith(
                 QStringLiteral(
                     "通信ポート2（%1）を開けませんでした。\r\n"
                     "デバイスが見つかりません。ケーブルと通信ポートの設定を確認してください。\r\n")
                     .arg(device)),
             qPrintable(text));
    QVERIFY2(text.endsWith(
                 QStringLiteral("\r\nこのコンピューターにはシリアルデバイスが見つかりません。")) ||
                 text.endsWith(
                     QStringLiteral("\r\nオプションの「通信」で通信ポートに割り当ててください。")),
             qPrintable(text));
    QCOMPARE(f.prompter.asked()[0].icon, PromptIcon::None);
    QCOMPARE(f.prompter.asked()[0].buttons, PromptButtons::Ok);
}

void TestPty::deviceInUse() {
    sim::Engine engine;
    sim::PtyServer server(engine);
    QVERIFY(server.start());
    link::QtSerialPort otherProgram({{1, server.devicePath()}});
    QVERIFY(otherProgram.open(1));

    link::QtSerialPort port({{1, server.devicePath()}});
    MainWindowFixture f;
    MainWindow& w = f.open(port);
    child<QAction>(w, "mnuModeTrancefer")->trigger();
    QVERIFY(!port.isOpen());
    QVERIFY(engine.received().isEmpty());
    QCOMPARE(f.prompter.asked().size(), 1);
    QCOMPARE(f.prompter.asked()[0].text, QStringLiteral("通信ポート1（%1）を開けませんでした。\r\n"
                                                        "デバイスは他のプログラムが使用中です。")
                                             .arg(server.devicePath()));
}

void TestPty::busyAgainstNoPermission_data() {
    QTest::addColumn<bool>("heldByOther");
    QTest::addColumn<int>("mode");
    QTest::addColumn<link::OpenError>("error");
    QTest::addColumn<QString>("message");
    // Another program has the device open (it took the lock and opened it
    // exclusively); this user may read and write it.
    QTest::newRow("busy") << true << 0666 << link::OpenError::Busy
                          << "通信ポート1（%1）を開けませんでした。\r\n"
                             "デバイスは他のプログラムが使用中です。";
    // Nobody else has it, but it belongs to a group this user is not in,
    // as a serial port of a user not yet in "dialout".
    QTest::newRow("no permission") << false << 0660 << link::OpenError::Permission
                                   << "通信ポート1（%1）を開けませんでした。\r\n"
                                      "デバイスを使用する権限がありません。\r\n"
                                      "このユーザーをデバイスを所有するグループ（dialout）に加えて"
                                      "から、ログインし直してください。";
}

// A device another program holds and one the user may not use are told
// apart on the real port, for a user without root's rights.
void TestPty::busyAgainstNoPermission() {
    QFETCH(bool, heldByOther);
    QFETCH(int, mode);
    QFETCH(link::OpenError, error);
    QFETCH(QString, message);
    if (::geteuid() != 0)
        QSKIP("needs root, to hand the device to another user and group");
    const group* dialout = ::getgrnam("dialout");
    if (!dialout)
        QSKIP("no group dialout on this system");

    sim::Engine engine;
    sim::PtyServer server(engine);
    QVERIFY(server.start());
    const QByteArray device = QFile::encodeName(server.devicePath());
    QCOMPARE(::chown(device.constData(), 0, dialout->gr_gid), 0);
    QCOMPARE(::chmod(device.constData(), mode_t(mode)), 0);
    link::QtSerialPort otherProgram({{1, server.devicePath()}});
    if (heldByOther)
        QVERIFY(otherProgram.open(1));

    const auto result = openAsOrdinaryUser(server.devicePath());
    QVERIFY(result);
    QVERIFY(!result->opened);
    QCOMPARE(result->error, error);
    QCOMPARE(link::msg::cannotOpen(1, server.devicePath(), result->error, result->reason),
             message.arg(server.devicePath()));
    // The other program keeps its device.
    QCOMPARE(otherProgram.isOpen(), heldByOther);
}

void TestPty::trace() {
    QTemporaryDir dir;
    const QString traceFile = dir.filePath("trace.txt");
    sim::Engine engine;
    sim::PtyServer server(engine);
    QVERIFY(server.start());
    link::QtSerialPort serial({{1, server.devicePath()}});
    {
        link::TracingPort port(serial, traceFile);
        QVERIFY(port.isTracing());
        session::Session session(port);
        QVERIFY(!session.OpenAndCheck());
        QCOMPARE(SessionTestAccess::exchange(session, "0RV").text, QByteArray("0RV1.0\r\n"));
        session.PortClose();
    }
    QFile file(traceFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QByteArray> events;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // "seconds.micro EVENT text": a time stamp, then what happened.
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() < 2)
            continue;
        bool ok = false;
        parts[0].toDouble(&ok);
        QVERIFY2(ok, line.constData());
        if (parts[1] != "START")
            events << line.mid(parts[0].size() + 1);
    }
    // Bytes may arrive in several reads; put the received ones together.
    QByteArray received;
    QList<QByteArray> others;
    for (const QByteArray& e : events) {
        if (e.startsWith("RX "))
            received += e.mid(3);
        else
            others << e;
    }
    QCOMPARE(others, (QList<QByteArray>{"OPEN 1 " + server.devicePath().toUtf8(), "TX 0CM1\\r\\n",
                                        "TX 0RV\\r\\n", "CLOSE"}));
    QCOMPARE(received, QByteArray("0CM1\\r\\n0RV1.0\\r\\n"));
}

void TestPty::standAloneEmulator() {
    QProcess kqSim;
    kqSim.start(QStringLiteral(KQ_SIM_PATH), {"--fault", "error=04,match=0RD00,times=1",
                                              "--ct-version", "X9Z", "--io", "204026*2,18c000"});
    QVERIFY(kqSim.waitForStarted());
    QVERIFY(kqSim.waitForReadyRead(5000));
    const QString device = QString::fromLocal8Bit(kqSim.readLine()).trimmed();
    QVERIFY(device.startsWith(u'/'));

    link::QtSerialPort port({{1, device}});
    session::Session session(port);
    QVERIFY(!session.OpenAndCheck());
    QCOMPARE(SessionTestAccess::exchange(session, "0RD00").text, QByteArray("0%%04\r\n"));
    QCOMPARE(SessionTestAccess::exchange(session, "0RD00").text,
             QByteArray("0RD00080064040032FF00\r\n"));
    QCOMPARE(SessionTestAccess::exchange(session, "0RV").text, QByteArray("0RVX9Z\r\n"));
    // The I/O bytes in steps, over and over.
    QList<QByteArray> status;
    for (int i = 0; i < 4; ++i)
        status << SessionTestAccess::exchange(session, "0RD20").text;
    QCOMPARE(status, (QList<QByteArray>{"0RD200000000000204026\r\n", "0RD200000000000204026\r\n",
                                        "0RD20000000000018C000\r\n", "0RD200000000000204026\r\n"}));
    session.PortClose();

    kqSim.terminate();
    QVERIFY(kqSim.waitForFinished(5000));
    QCOMPARE(kqSim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(kqSim.exitCode(), 0);
}

void TestPty::deviceChosenInOptions() {
    // Port 1 opens a device the machine does not have until the user picks
    // the adapter (here the emulator's terminal, typed in) in the options
    // dialog; then the controller reads, and the choice is kept.
    QTemporaryDir dir;
    sim::Engine engine;
    sim::PtyServer server(engine);
    QVERIFY2(server.start(dir.filePath("ttyUSB-adapter")), qPrintable(server.errorText()));
    link::PortRouter port({{1, dir.filePath("ttyNone")}});
    MainWindowFixture f;
    MainWindow& w = f.open(port);
    child<QAction>(w, "mnuModeTrancefer")->trigger();
    QCOMPARE(f.prompter.asked().size(), 1);
    QVERIFY(f.prompter.asked()[0].text.startsWith(QStringLiteral("通信ポート1（")));
    QVERIFY(engine.received().isEmpty());

    QTimer::singleShot(0, [&server] {
        auto* d = qobject_cast<OptionsDialog*>(QApplication::activeModalWidget());
        QVERIFY(d);
        child<QComboBox>(d, "cboPortDevice")->setEditText(server.devicePath());
        QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
    });
    w.mnuViewOption_Click();
    QCOMPARE(storedPortDevices(f.settings), (QMap<int, QString>{{1, server.devicePath()}}));
    f.prompter.clearAsked();
    child<QAction>(w, "mnuModeTrancefer")->trigger();
    QCOMPARE(promptTexts(f.prompter), QStringList{kSwitched});
    QCOMPARE(engine.received(), QByteArray("0CM1\r\n"));
    QVERIFY(child<QLabel>(w, "lblJotai")
                ->toolTip()
                .endsWith(QStringLiteral("通信ポート1：") + server.devicePath()));
}

QTEST_MAIN(TestPty)
#include "tst_pty.moc"
