// Edit mode and move mode, and the locking of commands.

#include "support/children.h"
#include "support/fixture.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

using namespace zz;
using namespace zz::test;

namespace {

// Everything the mode switch may touch, control by control.
QMap<QString, QString> controlStates(const MainWindow& w) {
    QMap<QString, QString> states;
    for (QWidget* c : w.findChildren<QWidget*>()) {
        // Unnamed widgets cannot be keyed, and names starting with "qt_" belong to Qt's own
        // internal children, so both are left out of the snapshot.
        if (c->objectName().isEmpty() || c->objectName().startsWith(u"qt_"))
            continue;
        // Enabled, hidden, bold font, the "captionBold" property and the background role are
        // folded into one string per control, so two snapshots compare with a single string
        // equality per name. isHidden() is used rather than isVisible(), so the value does not
        // depend on whether the window itself is on screen.
        states.insert(c->objectName(),
                      QStringLiteral("enabled=%1 hidden=%2 bold=%3 caption=%4 role=%5")
                          .arg(c->isEnabled())
                          .arg(c->isHidden())
                          .arg(c->font().bold())
                          .arg(c->property("captionBold").toBool())
                          .arg(c->backgroundRole()));
    }
    // Actions keep only their enabled state. They share the map with widgets, so an action named
    // like a widget would replace that widget's entry.
    for (QAction* a : w.findChildren<QAction*>()) {
        if (!a->objectName().isEmpty())
            states.insert(a->objectName(), QStringLiteral("enabled=%1").arg(a->isEnabled()));
    }
    return states;
}

// Edit-mode controls that roundTrip requires to be disabled once the window is in move mode.
const char* const kEditWidgets[] = {
    "framPosiData",  "framPosi",      "framDousaPara",   "lblPosi1",        "lblPosi2",
    "lblVel",        "lblAcc",        "lblGensoku",      "lblTimer",        "lblPosiNo1",
    "lblPosiNo2",    "lblPulse1",     "lblPulse2",       "comboVEL1",       "comboVEL2",
    "lblPosi1Acc",   "lblPosi2Acc",   "lblPosi1Gensoku", "lblPosi2Gensoku", "UpDown1",
    "UpDown2",       "UpDownP1Gen",   "UpDownP2Gen",     "txtPosi1",        "txtPosi2",
    "txtPosi1Timer", "txtPosi2Timer", "cmdFileOpen",     "cmdSaveFile",     "cmdGetfromCt",
    "cmdLoadtoCt",   "cmdShogoCt",    "cmdShogoFile"};
const char* const kEditActions[] = {
    "mnuFileNew",      "mnuFileOpen",        "mnuFileGetfromCt", "mnuFileSave",  "mnuFileSaveAs",
    "mnuFileLoadtoCt", "mnuFileShogoAction", "mnuFilePageSetup", "mnuFilePrint", "mnuShowInpOutp"};
// Controls that roundTrip requires to be enabled in move mode.
const char* const kMoveWidgets[] = {"frmMove",      "framSelectPosi", "optPosiNo_0", "optPosiNo_1",
                                    "optPosiNo_2",  "cmdSelectMove",  "cmdStop",     "cmdHome",
                                    "lblKanryoiti", "lblKanryoNo"};
// Parameter-group controls, checked as disabled in move mode only in the rows where the group is
// shown.
const char* const kSensorWidgets[] = {"framParameta",    "lblSentanCount", "txtSentanCount",
                                      "lblNoWorkCount",  "txtNoWorkCount", "lblRestartDelay",
                                      "txtRestartDelay", "lblLowKaijoCnt", "txtLowKaijoCnt",
                                      "lblXXXCnt",       "txtXXXCnt"};
const char* const kHomeWidgets[] = {"framHomePara",    "lblHomeSokudo", "txtHomeSokudo",
                                    "lblHomePosi",     "txtHomePosi",   "lblOffsetSokudo",
                                    "txtOffsetSokudo", "lblOffsetPosi", "txtOffsetPosi"};

} // namespace

class TestModes : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void locking();
    void lockInMoveModeLeavesEditCommandsOut();
};

void TestModes::roundTrip_data() {
    QTest::addColumn<bool>("parametaShow");
    QTest::addColumn<bool>("homeParaShow");
    QTest::newRow("group hidden") << false << false;
    QTest::newRow("group hidden, home editable before") << false << true;
    QTest::newRow("group shown, home locked") << true << false;
    QTest::newRow("group shown, home editable") << true << true;
}

// Switches to move mode and checks it control by control, then switches back and requires every
// entry of the first snapshot to come back unchanged.
void TestModes::roundTrip() {
    QFETCH(bool, parametaShow);
    QFETCH(bool, homeParaShow);
    MainWindowFixture f;
    MainWindow& w = f.open();
    // The snapshot is taken after this, so the return from move mode must restore this earlier
    // state, not a default one.
    if (homeParaShow && !parametaShow)
        f.showGroup(true, true); // editable once, then hidden again
    f.showGroup(parametaShow, homeParaShow);
    const auto before = controlStates(w);
    // A name that no widget carries is looked up as an action.
    auto enabled = [&](const char* name) {
        if (QWidget* c = w.findChild<QWidget*>(QString::fromLatin1(name)))
            return c->isEnabled();
        return w.findChild<QAction*>(QString::fromLatin1(name))->isEnabled();
    };

    QTest::mouseClick(child<QPushButton>(w, "cmdModeChange"), Qt::LeftButton);
    QVERIFY(!w.isEditMode());
    QVERIFY(!child<QLabel>(w, "lblEditMode")->isEnabled());
    QVERIFY(!child<QLabel>(w, "lblEditMode")->font().bold());
    QVERIFY(child<QLabel>(w, "lblMoveMode")->isEnabled());
    QVERIFY(child<QLabel>(w, "lblMoveMode")->font().bold());
    // The move label must take the role the edit label does not have: Button when the edit label
    // has Base, otherwise Base. This holds whichever role the window gives the inactive label.
    QCOMPARE(child<QLabel>(w, "lblMoveMode")->backgroundRole(),
             child<QLabel>(w, "lblEditMode")->backgroundRole() == QPalette::Base ? QPalette::Button
                                                                                 : QPalette::Base);
    QVERIFY(child<QGroupBox>(w, "frmMove")->property("captionBold").toBool());
    QVERIFY(!child<QGroupBox>(w, "framPosiData")->property("captionBold").toBool());
    for (const char* name : kEditWidgets)
        QVERIFY2(!enabled(name), name);
    for (const char* name : kEditActions)
        QVERIFY2(!enabled(name), name);
    for (const char* name : kMoveWidgets)
        QVERIFY2(enabled(name), name);
    for (const char* name : {"mnuFileExit", "mnuViewOption", "mnuViewCtVersion", "mnuModeTrancefer",
                             "mnuModeGaibu", "cmdReset", "cmdModeChange"})
        QVERIFY2(enabled(name), name);
    if (parametaShow) {
        for (const char* name : kSensorWidgets)
            QVERIFY2(!enabled(name), name);
        for (const char* name : kHomeWidgets)
            QVERIFY2(!enabled(name), name);
    }
    // Switching modes neither prompts nor opens the port, so no controller traffic is involved.
    QVERIFY(f.prompter.asked().isEmpty());
    QVERIFY(!f.port.isOpen());

    QTest::mouseClick(child<QPushButton>(w, "cmdModeChange"), Qt::LeftButton);
    QVERIFY(w.isEditMode());
    const auto after = controlStates(w);
    // Only the keys of the first snapshot are checked. A control present only after the round trip
    // would not fail the test.
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(after.value(it.key()), it.value());
}

void TestModes::locking() {
    MainWindowFixture f;
    MainWindow& w = f.open();
    const char* const buttons[] = {"cmdFileOpen", "cmdSaveFile",  "cmdLoadtoCt",  "cmdGetfromCt",
                                   "cmdShogoCt",  "cmdShogoFile", "cmdModeChange"};
    const char* const items[] = {"mnuFileNew",       "mnuFileOpen",   "mnuFileGetfromCt",
                                 "mnuFileSave",      "mnuFileSaveAs", "mnuFileLoadtoCt",
                                 "mnuFilePageSetup", "mnuFilePrint"};
    {
        // While the lock lives, the file buttons, the mode button and the listed file menu items
        // are disabled. Its destruction at the end of the block must enable them again.
        const MainWindow::CommandLock lock(w);
        for (const char* name : buttons)
            QVERIFY2(!f.find(name)->isEnabled(), name);
        for (const char* name : items)
            QVERIFY2(!f.find<QAction>(name)->isEnabled(), name);
        // The rest stays usable.
        QVERIFY(f.find<QAction>("mnuFileExit")->isEnabled());
        QVERIFY(f.find<QAction>("mnuViewOption")->isEnabled());
        QVERIFY(f.find<QAction>("mnuShowInpOutp")->isEnabled());
        // The lock reaches commands only: data fields such as the position text stay editable.
        QVERIFY(child<QLineEdit>(w, "txtPosi1")->isEnabled());
    }
    for (const char* name : buttons)
        QVERIFY2(f.find(name)->isEnabled(), name);
    for (const char* name : items)
        QVERIFY2(f.find<QAction>(name)->isEnabled(), name);
}

void TestModes::lockInMoveModeLeavesEditCommandsOut() {
    // A command run in move mode gives each control back the state it had:
    // the file commands stay out of reach.
    MainWindowFixture f;
    MainWindow& w = f.open();
    w.cmdModeChange_Click();
    const auto before = controlStates(w);
    // Each scope's lock is made and destroyed at once inside an empty block. The snapshot must
    // then equal the move-mode one, so the lock restores each control's previous state rather than
    // enabling everything.
    for (auto scope :
         {MainWindow::CommandLock::Scope::Buttons, MainWindow::CommandLock::Scope::Commands,
          MainWindow::CommandLock::Scope::Wait}) {
        { const MainWindow::CommandLock lock(w, scope); }
        const auto after = controlStates(w);
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
    }
    QVERIFY(!f.find<QAction>("mnuFileSave")->isEnabled());
    QVERIFY(!f.find<QAction>("mnuFileOpen")->isEnabled());
    QVERIFY(child<QPushButton>(w, "cmdModeChange")->isEnabled());
    // Back in edit mode, every command is usable again.
    w.cmdModeChange_Click();
    // commandButtons() and commandMenuItems() are the window's own lists, so this check follows
    // whatever the window counts as commands.
    for (QPushButton* b : w.commandButtons())
        QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
    for (QAction* a : w.commandMenuItems())
        QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
}

QTEST_MAIN(TestModes)
#include "tst_modes.moc"
