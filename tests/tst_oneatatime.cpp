// One command at a time: while a command waits for the controller's reply,
// every other button, menu item and shortcut of the main window is refused
// with a beep, and the waiting command ends exactly as it would have alone.

#include "control/inputoutputwindow.h"
#include "support/children.h"
#include "support/emulatorfixture.h"
#include "support/exampleset.h"
#include "support/fixture.h"
#include "support/simport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace zz;
using namespace zz::test;

namespace {

enum class Command {
    Read,
    Write,
    VerifyWithController,
    LinkCheck,
    Home,
    Move,
    AlarmReset,
    ExternalStart,
    Version,
    MonitorPoll,
};

struct Row {
    const char* name;
    Command command;
    QByteArray held; // the command whose reply the controller holds back
    QList<PromptAnswer> answers;
    bool moveMode = false;
};

const Row kRows[] = {
    {"read", Command::Read, "0RD00", {PromptAnswer::Yes}},
    {"write", Command::Write, "0WD00", {PromptAnswer::Ok, PromptAnswer::Cancel}},
    {"verification against the controller",
     Command::VerifyWithController,
     "0RD01",
     {PromptAnswer::Ok}},
    {"link check alone", Command::LinkCheck, "0CM1", {PromptAnswer::Ok}},
    {"home return", Command::Home, "0MP0", {}, true},
    {"move", Command::Move, "0MP1", {}, true},
    {"alarm reset", Command::AlarmReset, "0%C", {}, true},
    {"external start mode", Command::ExternalStart, "0CM0", {PromptAnswer::Ok}},
    {"version", Command::Version, "0RV", {PromptAnswer::Ok}},
    {"I/O monitor poll", Command::MonitorPoll, "0RD20", {}},
};

// What a command leaves behind.
struct Observed {
    QList<QByteArray> sent;
    QStringList prompts;
    params::ParameterSet set;
    bool changed = false;
    QString shownName;
    bool portOpen = false;
    QString arrived;
    QString alarm;
    bool operator==(const Observed&) const = default;
};

// Everything of the main window a user could reach for: each menu item
// (also through its shortcut) and each button but Stop, whose job is to act
// on a running move.
void reachForEverything(MainWindow& w) {
    for (QAction* a : w.findChildren<QAction*>()) {
        if (!a->objectName().startsWith(u"mnu") || a->menu())
            continue;
        if (!a->shortcut().isEmpty())
            QTest::keySequence(&w, a->shortcut());
        a->trigger();
    }
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
        if (b != child<QPushButton>(w, "cmdStop") && b->window() == &w && b->isVisible())
            QTest::mouseClick(b, Qt::LeftButton);
    }
}

void start(MainWindow& w, Command command) {
    switch (command) {
    case Command::Read:
        child<QAction>(w, "mnuFileGetfromCt")->trigger();
        break;
    case Command::Write:
        QTest::mouseClick(child<QPushButton>(w, "cmdLoadtoCt"), Qt::LeftButton);
        break;
    case Command::VerifyWithController:
        child<QAction>(w, "mnuCtShogo")->trigger();
        break;
    case Command::LinkCheck:
        child<QAction>(w, "mnuModeTrancefer")->trigger();
        break;
    case Command::Home:
        QTest::mouseClick(child<QPushButton>(w, "cmdHome"), Qt::LeftButton);
        break;
    case Command::Move:
        child<QRadioButton>(w, QStringLiteral("optPosiNo_%1").arg(0))->setChecked(true);
        QTest::mouseClick(child<QPushButton>(w, "cmdSelectMove"), Qt::LeftButton);
        break;
    case Command::AlarmReset:
        QTest::mouseClick(child<QPushButton>(w, "cmdReset"), Qt::LeftButton);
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

struct Run {
    Observed observed;
    bool reachedWhileWaiting = false;
    int beeps = 0;
    int unexpected = 0;
};

Run run(const Row& row, bool interfere) {
    EmulatorFixture f;
    MainWindow& w = f.open();
    f.showGroup(true, true);
    storeExampleBlocks(f.port.engine);
    if (row.command == Command::AlarmReset)
        f.port.engine.setAlarm("01"); // something for the reset to clear
    showExampleSet(w);
    w.marks().clearAll();
    if (row.moveMode)
        QTest::mouseClick(child<QPushButton>(w, "cmdModeChange"), Qt::LeftButton);
    sim::Fault hold;
    hold.match = row.held;
    hold.delayMs = 300;
    hold.times = 1;
    f.port.engine.addFault(hold);
    f.prompter.answers = row.answers;

    Run result;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const QList<QByteArray> sent = f.port.engine.commands();
        if (!result.reachedWhileWaiting && w.isWaitingForReply() && !sent.isEmpty() &&
            sent.last().startsWith(row.held)) {
            result.reachedWhileWaiting = true;
            if (interfere)
                reachForEverything(w);
        }
        // The monitor is closed once its first poll has ended.
        auto* monitor = w.findChild<control::InputOutputWindow*>();
        if (monitor && result.reachedWhileWaiting && !monitor->isPolling())
            monitor->close();
        // A dialog that a refused command should never have opened must not
        // hang the test.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != monitor)
            modal->close();
    });
    probe.start();
    start(w, row.command);
    probe.stop();

    Observed& o = result.observed;
    o.sent = f.port.engine.commands();
    for (const Prompt& p : f.prompter.asked())
        o.prompts << p.text;
    o.set = w.parameterSet();
    o.changed = w.changedTest();
    o.shownName = child<QLabel>(w, "lblShowName")->text();
    o.portOpen = f.port.isOpen();
    o.arrived = child<QLabel>(w, "lblKanryoNo")->text();
    o.alarm = child<QLabel>(w, "lblErrorComment")->text();
    result.beeps = f.prompter.beeps;
    result.unexpected = f.prompter.unexpected;
    return result;
}

} // namespace

class TestOneAtATime : public QObject {
    Q_OBJECT
private slots:
    void nothingStartsInsideAWaitingCommand_data();
    void nothingStartsInsideAWaitingCommand();
    void secondCommandAfterTheFirstRuns();
};

void TestOneAtATime::nothingStartsInsideAWaitingCommand_data() {
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(std::size(kRows)); ++i)
        QTest::newRow(kRows[i].name) << i;
}

void TestOneAtATime::nothingStartsInsideAWaitingCommand() {
    QFETCH(int, row);
    const Run alone = run(kRows[row], false);
    QVERIFY(alone.reachedWhileWaiting);
    QCOMPARE(alone.beeps, 0);
    QCOMPARE(alone.unexpected, 0);

    const Run crowded = run(kRows[row], true);
    QVERIFY(crowded.reachedWhileWaiting);
    // Every attempt was refused with a beep: nothing extra went to the
    // controller, no dialog came up, and the command ended as it did alone.
    QVERIFY(crowded.beeps > 0);
    QCOMPARE(crowded.unexpected, 0);
    QCOMPARE(crowded.observed.sent, alone.observed.sent);
    QCOMPARE(crowded.observed.prompts, alone.observed.prompts);
    QVERIFY(crowded.observed == alone.observed);
}

void TestOneAtATime::secondCommandAfterTheFirstRuns() {
    // The refusal lasts only as long as the command: the next one runs.
    EmulatorFixture f;
    MainWindow& w = f.open();
    child<QAction>(w, "mnuModeTrancefer")->trigger();
    child<QAction>(w, "mnuViewCtVersion")->trigger();
    QCOMPARE(f.prompter.beeps, 0);
    QCOMPARE(f.prompter.asked().size(), 2);
    QCOMPARE(f.prompter.asked()[1].text,
             QStringLiteral("このコントローラーのバージョンは、1.0です。"));
}

QTEST_MAIN(TestOneAtATime)
#include "tst_oneatatime.moc"
