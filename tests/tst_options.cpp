// The options dialog: the port field's keys, loading, "OK" and the buttons
// that change nothing, and what the main window does after it closes.

#include "link/portrouter.h"
#include "options/optionsdialog.h"
#include "support/children.h"
#include "support/fixture.h"
#include "support/windowaccess.h"
#include "widgets/updowncontrol.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

using namespace zz;
using namespace zz::test;

namespace {

// Exercises the options dialog both alone and through the main window. Each dialog test builds an
// OptionsDialog from an OptionsState and a MemorySettingsStore, drives its child widgets by object
// name through child<>, and reads back the widgets or result(), which has a value after OK and
// none after Cancel, Close or Escape. Main-window tests go through MainWindowFixture:
// whenOptionsOpen must be queued before the menu trigger, so that its callback runs while the
// dialog is up. kAdapter's fields are, in order, a stable path, the device node, description,
// manufacturer, serial, vendor id and product id; deviceChooser shows how they appear in the list.
const devices::SerialDevice kAdapter{QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"),
                                     QStringLiteral("/dev/ttyUSB0"),
                                     QStringLiteral("FT232R USB UART"),
                                     QStringLiteral("FTDI"),
                                     QStringLiteral("A10K"),
                                     0x0403,
                                     0x6001};
// A second device whose stable path equals its node and whose serial is empty;
// deviceListFollowsPlugging adds it to and removes it from the device source.
const devices::SerialDevice kProlific{QStringLiteral("/dev/ttyUSB1"),
                                      QStringLiteral("/dev/ttyUSB1"),
                                      QStringLiteral("USB-Serial Controller"),
                                      QStringLiteral("Prolific"),
                                      {},
                                      0x067b,
                                      0x2303};

// Runs `operate` on the options dialog once the main window has opened it.
void whenOptionsOpen(std::function<void(OptionsDialog&)> operate) {
    // A zero-delay timer fires only once an event loop runs, which is the dialog's own modal loop
    // after the trigger. The callback is captured by copy because whenOptionsOpen returns before
    // it fires.
    QTimer::singleShot(0, [operate] {
        auto* dialog = qobject_cast<OptionsDialog*>(QApplication::activeModalWidget());
        // If the modal widget is not an OptionsDialog, the callback only warns and returns,
        // leaving it to the caller's later checks to fail.
        if (!dialog) {
            qWarning("the options dialog is not open");
            return;
        }
        operate(*dialog);
    });
}

} // namespace

// Each private slot is a test case; a slot ending in _data supplies the rows for the slot of the
// same name, which runs once per row.
class TestOptions : public QObject {
    Q_OBJECT
private slots:
    void layout();
    void portKeys_data();
    void portKeys();
    void loading_data();
    void loading();
    void ok_data();
    void ok();
    void buttonsThatChangeNothing_data();
    void buttonsThatChangeNothing();
    void untickingDisplayClearsHome();
    void mainWindowAfterClosing_data();
    void mainWindowAfterClosing();
    void groupShownAgainAfterMoveMode();
    void closeStillResizes();
    void deviceChooser();
    void deviceListFollowsPlugging();
    void commandLineDeviceStands();
    void mainWindowKeepsDevices();
};

// A dialog opened with port 1 and both display options off: checks the labels, the three tabs, the
// disabled group and the up-down range.
void TestOptions::layout() {
    MemorySettingsStore settings;
    OptionsDialog d({1, false, false}, settings);
    QCOMPARE(d.windowTitle(), QStringLiteral("ｵﾌﾟｼｮﾝ"));
    QCOMPARE(child<QTabWidget>(d, "tabOptions")->count(), 3);
    QCOMPARE(child<QTabWidget>(d, "tabOptions")->tabText(0), QStringLiteral("通信"));
    QCOMPARE(child<QTabWidget>(d, "tabOptions")->tabText(1), QStringLiteral("表示"));
    QCOMPARE(child<QTabWidget>(d, "tabOptions")->tabText(2), QStringLiteral("ｅｔｃ"));
    QCOMPARE(child<QPushButton>(d, "cmdOK")->text(), QStringLiteral("OK"));
    QCOMPARE(child<QPushButton>(d, "cmdCancel")->text(), QStringLiteral("ｷｬﾝｾﾙ"));
    // The button named cmdApply carries the close label; buttonsThatChangeNothing shows that it
    // closes without a result.
    QCOMPARE(child<QPushButton>(d, "cmdApply")->text(), QStringLiteral("閉じる"));
    // The group title is nine U+3000 ideographic spaces, not an empty string.
    QCOMPARE(child<QGroupBox>(d, "framParaShow")->title(), QString(9, QChar(0x3000)));
    QVERIFY(!child<QGroupBox>(d, "framParaShow")->isEnabled());
    QVERIFY(!child<QCheckBox>(d, "chkHomeParaShow")->isEnabled());
    QCOMPARE(child<UpDownControl>(d, "UpDown1")->minimum(), 1);
    QCOMPARE(child<UpDownControl>(d, "UpDown1")->maximum(), 3);
}

// Each row types a backspace to clear the selected field, then the keys. "23" gives "2" because
// the field holds one digit, "a3" drops the letter, "4" is refused though "0" is accepted, and
// "\r2" shows Enter neither closes the dialog nor enters a character.
void TestOptions::portKeys_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");
    QTest::newRow("4 refused") << "4"
                               << "";
    QTest::newRow("0 accepted") << "0"
                                << "0";
    QTest::newRow("one digit only") << "23"
                                    << "2";
    QTest::newRow("letters refused") << "a3"
                                     << "3";
    QTest::newRow("backspace with a digit") << "2\b1"
                                            << "1";
    QTest::newRow("enter never entered") << "\r2"
                                         << "2";
}

void TestOptions::portKeys() {
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    MemorySettingsStore settings;
    OptionsDialog d({1, false, false}, settings);
    d.show();
    QApplication::setActiveWindow(&d);
    // Key events reach the focused field only once the dialog is the active window.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    child<QLineEdit>(d, "txtPortNo")->setFocus();
    child<QLineEdit>(d, "txtPortNo")->selectAll();
    typeKeys(&d, QStringLiteral("\b") + keys);
    QCOMPARE(child<QLineEdit>(d, "txtPortNo")->text(), expected);
    // None of the keys, Enter included, may close the dialog.
    QVERIFY(d.isVisible());
}

// portNo is the port passed in the state and stored is the settings value under Settings/PortNo. A
// port outside 1 to 3, such as 7, shows the stored "3"; port 0 with nothing stored shows "1".
void TestOptions::loading_data() {
    QTest::addColumn<int>("portNo");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("parametaShow");
    QTest::addColumn<bool>("homeParaShow");
    QTest::addColumn<QString>("shownPort");
    QTest::newRow("port 2") << 2 << "" << false << false << "2";
    QTest::newRow("port out of range, stored 3") << 7 << "3" << false << false << "3";
    QTest::newRow("port out of range, nothing stored") << 0 << "" << false << false << "1";
    QTest::newRow("group shown, home editable") << 1 << "" << true << true << "1";
    QTest::newRow("group shown, home locked") << 1 << "" << true << false << "1";
    QTest::newRow("group hidden, home editable") << 1 << "" << false << true << "1";
}

void TestOptions::loading() {
    QFETCH(int, portNo);
    QFETCH(QString, stored);
    QFETCH(bool, parametaShow);
    QFETCH(bool, homeParaShow);
    QFETCH(QString, shownPort);
    MemorySettingsStore settings;
    if (!stored.isEmpty())
        settings.setValue(QStringLiteral("Settings"), QStringLiteral("PortNo"), stored);
    OptionsDialog d({portNo, parametaShow, homeParaShow}, settings);
    QCOMPARE(child<QLineEdit>(d, "txtPortNo")->text(), shownPort);
    QCOMPARE(child<QCheckBox>(d, "chkParametaShow")->isChecked(), parametaShow);
    // The home box shows ticked only when both flags are set; with the group hidden it shows
    // unticked even when homeParaShow is true.
    QCOMPARE(child<QCheckBox>(d, "chkHomeParaShow")->isChecked(), parametaShow && homeParaShow);
    QCOMPARE(child<QCheckBox>(d, "chkHomeParaShow")->isEnabled(), parametaShow);
    QCOMPARE(child<QGroupBox>(d, "framParaShow")->isEnabled(), parametaShow);
}

// Columns: the text put in the port field, the stored port, which boxes to click, then the
// expected OptionsState.
void TestOptions::ok_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("display");
    QTest::addColumn<bool>("home");
    QTest::addColumn<int>("portNo");
    QTest::addColumn<bool>("parametaShow");
    QTest::addColumn<bool>("homeParaShow");
    // The dialog starts from port 1, group hidden, home editable.
    QTest::newRow("port 3") << "3"
                            << "2" << false << false << 3 << false << true;
    // Port "0" and an empty field both fall back to the stored port, or to 1 when nothing is
    // stored. With display off, homeParaShow comes back true, the value the dialog started from,
    // even though its box is shown unticked.
    QTest::newRow("port 0 takes the stored one") << "0"
                                                 << "2" << false << false << 2 << false << true;
    QTest::newRow("empty takes the stored one") << ""
                                                << "" << false << false << 1 << false << true;
    // The home box starts unticked, because the group starts hidden, so ticking only display gives
    // homeParaShow false.
    QTest::newRow("display on, home off") << "1"
                                          << "" << true << false << 1 << true << false;
    QTest::newRow("display on, home on") << "2"
                                         << "" << true << true << 2 << true << true;
}

void TestOptions::ok() {
    QFETCH(QString, port);
    QFETCH(QString, stored);
    QFETCH(bool, display);
    QFETCH(bool, home);
    QFETCH(int, portNo);
    QFETCH(bool, parametaShow);
    QFETCH(bool, homeParaShow);
    MemorySettingsStore settings;
    if (!stored.isEmpty())
        settings.setValue(QStringLiteral("Settings"), QStringLiteral("PortNo"), stored);
    OptionsDialog d({1, false, true}, settings);
    // setText skips the key filter, so "0" and "" reach OK unchanged.
    child<QLineEdit>(d, "txtPortNo")->setText(port);
    if (display) {
        // Display is clicked first because the home box is disabled until display is ticked, and a
        // click on a disabled box does nothing.
        QTest::mouseClick(child<QCheckBox>(d, "chkParametaShow"), Qt::LeftButton);
        if (home)
            QTest::mouseClick(child<QCheckBox>(d, "chkHomeParaShow"), Qt::LeftButton);
    }
    QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
    QCOMPARE(d.result(), (OptionsState{portNo, parametaShow, homeParaShow}));
    // Reads portNo through the optional, using -1 when there is no result.
    QCOMPARE(d.result() ? d.result()->portNo : -1, portNo);
}

void TestOptions::buttonsThatChangeNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("ｷｬﾝｾﾙ") << "cancel";
    QTest::newRow("閉じる") << "close";
    QTest::newRow("Escape") << "escape";
}

// The dialog starts from port 2 with the group hidden; port 3 and the ticked display box must be
// thrown away by each of the three ways out.
void TestOptions::buttonsThatChangeNothing() {
    QFETCH(QString, how);
    MemorySettingsStore settings;
    OptionsDialog d({2, false, false}, settings);
    d.show();
    QApplication::setActiveWindow(&d);
    QVERIFY(QTest::qWaitForWindowActive(&d));
    child<QLineEdit>(d, "txtPortNo")->setText(QStringLiteral("3"));
    child<QCheckBox>(d, "chkParametaShow")->setChecked(true);
    if (how == QLatin1String("cancel"))
        QTest::mouseClick(child<QPushButton>(d, "cmdCancel"), Qt::LeftButton);
    else if (how == QLatin1String("close"))
        QTest::mouseClick(child<QPushButton>(d, "cmdApply"), Qt::LeftButton);
    else
        QTest::keyClick(&d, Qt::Key_Escape);
    QVERIFY(!d.isVisible());
    QVERIFY(!d.result().has_value());
}

// Starting from both options on, one click on display must untick and disable the home box and
// disable the group.
void TestOptions::untickingDisplayClearsHome() {
    MemorySettingsStore settings;
    OptionsDialog d({1, true, true}, settings);
    QVERIFY(child<QCheckBox>(d, "chkHomeParaShow")->isChecked());
    QTest::mouseClick(child<QCheckBox>(d, "chkParametaShow"), Qt::LeftButton);
    QVERIFY(!child<QCheckBox>(d, "chkHomeParaShow")->isChecked());
    QVERIFY(!child<QCheckBox>(d, "chkHomeParaShow")->isEnabled());
    QVERIFY(!child<QGroupBox>(d, "framParaShow")->isEnabled());
}

// Move mode is tried only with display and home on, the case where both the mode and the option
// decide whether the home fields are usable.
void TestOptions::mainWindowAfterClosing_data() {
    QTest::addColumn<bool>("display");
    QTest::addColumn<bool>("home");
    QTest::addColumn<bool>("moveMode");
    QTest::newRow("display on, home off") << true << false << false;
    QTest::newRow("display on, home on") << true << true << false;
    QTest::newRow("display on, home on, in move mode") << true << true << true;
    QTest::newRow("display off") << false << false << false;
}

void TestOptions::mainWindowAfterClosing() {
    QFETCH(bool, display);
    QFETCH(bool, home);
    QFETCH(bool, moveMode);
    MainWindowFixture f;
    MainWindow& w = f.open();
    // Enters move mode before the dialog opens; the second click further down returns the window
    // to edit mode.
    if (moveMode)
        w.cmdModeChange_Click();
    whenOptionsOpen([&](OptionsDialog& d) {
        child<QLineEdit>(d, "txtPortNo")->setText(QStringLiteral("2"));
        if (display)
            child<QCheckBox>(d, "chkParametaShow")->setChecked(true);
        if (home)
            child<QCheckBox>(d, "chkHomeParaShow")->setChecked(true);
        QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
    });
    // The trigger returns once the dialog has closed, so the checks below see the applied options.
    f.find<QAction>("mnuViewOption")->trigger();

    QCOMPARE(w.portNo(), 2);
    QCOMPARE(w.options().parametaShow, display);
    QCOMPARE(child<QGroupBox>(w, "framParameta")->isHidden(), !display);
    QCOMPARE(child<QGroupBox>(w, "framHomePara")->isHidden(), !display);
    // Tall height when the group is shown and compact height otherwise, both converted by
    // twipsToPixels.
    const int twips = display ? MainWindow::kTallHeightTwips : MainWindow::kCompactHeightTwips;
    QCOMPARE(w.height(), w.twipsToPixels(twips));
    // With display off the group is hidden and disabled, and the home option is not checked.
    if (!display) {
        QVERIFY(!child<QGroupBox>(w, "framParameta")->isEnabled());
        return;
    }
    QCOMPARE(w.options().homeParaShow, home);
    // Move mode keeps the set out of reach until the window is back in edit mode.
    QCOMPARE(child<QGroupBox>(w, "framParameta")->isEnabled(), !moveMode);
    // The background follows only the home option: in move mode with home on, the fields are
    // disabled but stay white.
    const QColor background = home ? QColor(255, 255, 255) : QColor(224, 224, 224);
    for (QLineEdit* field :
         {child<QLineEdit>(w, "txtHomeSokudo"), child<QLineEdit>(w, "txtHomePosi"),
          child<QLineEdit>(w, "txtOffsetSokudo"), child<QLineEdit>(w, "txtOffsetPosi")}) {
        QCOMPARE(field->isEnabled(), home && !moveMode);
        QCOMPARE(field->palette().color(QPalette::Base), background);
    }
    // Leaving move mode enables the group and its count field again, while the home fields follow
    // the home option.
    if (moveMode) {
        w.cmdModeChange_Click();
        QVERIFY(child<QGroupBox>(w, "framParameta")->isEnabled());
        QVERIFY(child<QLineEdit>(w, "txtSentanCount")->isEnabled());
        QCOMPARE(child<QLineEdit>(w, "txtHomeSokudo")->isEnabled(), home);
    }
}

void TestOptions::groupShownAgainAfterMoveMode() {
    // Shown, hidden in move mode, shown again back in edit mode: the
    // group's fields are usable; the home-return fields follow their option.
    MainWindowFixture f;
    MainWindow& w = f.open();
    // choose queues the dialog step and then opens the dialog; when showing the group it unticks
    // home, so that the home fields must stay disabled.
    auto choose = [&](bool display) {
        whenOptionsOpen([display](OptionsDialog& d) {
            child<QCheckBox>(d, "chkParametaShow")->setChecked(display);
            if (display)
                child<QCheckBox>(d, "chkHomeParaShow")->setChecked(false);
            QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
        });
        f.find<QAction>("mnuViewOption")->trigger();
    };
    // Show, enter move mode, hide while in move mode, back to edit mode, show again.
    choose(true);
    w.cmdModeChange_Click();
    choose(false);
    w.cmdModeChange_Click();
    choose(true);
    QVERIFY(w.isEditMode());
    // Each field's object name goes in the failure message, so a failure names the field that
    // stayed disabled.
    for (QLineEdit* field :
         {child<QLineEdit>(w, "txtSentanCount"), child<QLineEdit>(w, "txtNoWorkCount"),
          child<QLineEdit>(w, "txtRestartDelay"), child<QLineEdit>(w, "txtLowKaijoCnt"),
          child<QLineEdit>(w, "txtXXXCnt")})
        QVERIFY2(field->isEnabled(), qPrintable(field->objectName()));
    QVERIFY(!child<QLineEdit>(w, "txtHomeSokudo")->isEnabled());
}

// setParametaShow changes the option without laying out the window again, so the height is still
// compact. Closing the dialog with the button that gives no result must still apply that layout
// and leave port 1 as it was.
void TestOptions::closeStillResizes() {
    MainWindowFixture f;
    MainWindow& w = f.open();
    MainWindowTestAccess::setParametaShow(w, true); // set, but the window not yet laid out for it
    QCOMPARE(w.height(), w.twipsToPixels(MainWindow::kCompactHeightTwips));
    whenOptionsOpen([](OptionsDialog& d) {
        QTest::mouseClick(child<QPushButton>(d, "cmdApply"), Qt::LeftButton);
    });
    f.find<QAction>("mnuViewOption")->trigger();
    QCOMPARE(w.height(), w.twipsToPixels(MainWindow::kTallHeightTwips));
    QVERIFY(!child<QGroupBox>(w, "framParameta")->isHidden());
    QCOMPARE(w.portNo(), 1);
}

// The fourth state member stores port 3's device and the fifth, here empty, holds command-line
// devices. Item 0 is the current port's default device, port n giving /dev/ttyS(n-1), and each
// further item reads "stable path (node) - description, manufacturer, S/N serial, USB
// vendor:product" with four hex digits per id.
void TestOptions::deviceChooser() {
    MemorySettingsStore settings;
    OptionsDialog d({1, false, false, {{3, QStringLiteral("/dev/ttyACM0")}}, {}}, settings);
    d.setDeviceSource([] { return QList<devices::SerialDevice>{kAdapter, kProlific}; });
    // The default device, then every device of the machine as a person
    // knows it.
    QCOMPARE(child<QComboBox>(d, "cboPortDevice")->count(), 3);
    QCOMPARE(child<QComboBox>(d, "cboPortDevice")->itemText(0),
             QStringLiteral("/dev/ttyS0（既定）"));
    QCOMPARE(child<QComboBox>(d, "cboPortDevice")->itemText(1),
             QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R-if00-port0 (/dev/ttyUSB0) - "
                            "FT232R USB UART, FTDI, S/N A10K, USB 0403:6001"));
    // The edit text is the bare default path, without the suffix that item 0 shows.
    QCOMPARE(child<QComboBox>(d, "cboPortDevice")->currentText(), QStringLiteral("/dev/ttyS0"));
    QVERIFY(child<QComboBox>(d, "cboPortDevice")->isEnabled());

    // Port 1: the adapter picked from the list (its stable name is kept).
    child<QComboBox>(d, "cboPortDevice")->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which is only sent for user picks, so it is emitted
    // by hand to run the dialog's pick handler; the edit text becomes the stable path, not the
    // node.
    emit child<QComboBox>(d, "cboPortDevice")->activated(1);
    QCOMPARE(child<QComboBox>(d, "cboPortDevice")->currentText(),
             QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"));
    // Port 2: a serial device server typed in.
    child<QLineEdit>(d, "txtPortNo")->setText(QStringLiteral("2"));
    QCOMPARE(child<QComboBox>(d, "cboPortDevice")->currentText(), QStringLiteral("/dev/ttyS1"));
    QCOMPARE(child<QComboBox>(d, "cboPortDevice")->itemText(0),
             QStringLiteral("/dev/ttyS1（既定）"));
    // Typed with surrounding spaces; the result holds it trimmed.
    child<QComboBox>(d, "cboPortDevice")
        ->setEditText(QStringLiteral(" rfc2217://192.168.0.10:4001 "));
    // Port 3 shows its stored device, and goes back to the default.
    child<QLineEdit>(d, "txtPortNo")->setText(QStringLiteral("3"));
    QCOMPARE(child<QComboBox>(d, "cboPortDevice")->currentText(), QStringLiteral("/dev/ttyACM0"));
    // Picking item 0 for port 3 returns it to the default, which removes port 3 from portDevices
    // in the result.
    child<QComboBox>(d, "cboPortDevice")->setCurrentIndex(0);
    emit child<QComboBox>(d, "cboPortDevice")->activated(0);
    QCOMPARE(child<QComboBox>(d, "cboPortDevice")->currentText(), QStringLiteral("/dev/ttyS2"));
    // Back on port 1, the pick made earlier is still there, so choices are kept per port while the
    // dialog is open.
    child<QLineEdit>(d, "txtPortNo")->setText(QStringLiteral("1"));
    QCOMPARE(child<QComboBox>(d, "cboPortDevice")->currentText(),
             QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"));
    QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
    QVERIFY(d.result());
    QCOMPARE(d.result()->portNo, 1);
    QCOMPARE(
        d.result()->portDevices,
        (QMap<int, QString>{{1, QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R-if00-port0")},
                            {2, QStringLiteral("rfc2217://192.168.0.10:4001")}}));
}

// The source reads present by reference, so each change to present is what the dialog's next poll
// sees.
void TestOptions::deviceListFollowsPlugging() {
    MemorySettingsStore settings;
    OptionsDialog d({1, false, false}, settings);
    QList<devices::SerialDevice> present{kAdapter};
    d.setDeviceSource([&present] { return present; });
    d.show();
    // Two items: the default device and kAdapter.
    QCOMPARE(child<QComboBox>(d, "cboPortDevice")->count(), 2);
    child<QComboBox>(d, "cboPortDevice")->setEditText(QStringLiteral("/dev/ttyUSB7"));
    // The device timer runs while the dialog is shown; each QTRY_COMPARE_WITH_TIMEOUT waits up to
    // 3000 ms for a poll to rebuild the list.
    QVERIFY(child<QTimer>(d, "timerDevices")->isActive());
    present.append(kProlific); // plugged in
    QTRY_COMPARE_WITH_TIMEOUT(child<QComboBox>(d, "cboPortDevice")->count(), 3, 3000);
    QCOMPARE(child<QComboBox>(d, "cboPortDevice")->itemData(2).toString(),
             QStringLiteral("/dev/ttyUSB1"));
    present.removeFirst(); // pulled out
    QTRY_COMPARE_WITH_TIMEOUT(child<QComboBox>(d, "cboPortDevice")->count(), 2, 3000);
    // After kAdapter is removed, the remaining device moves up to index 1.
    QCOMPARE(child<QComboBox>(d, "cboPortDevice")->itemData(1).toString(),
             QStringLiteral("/dev/ttyUSB1"));
    // What the user typed stays.
    QCOMPARE(child<QComboBox>(d, "cboPortDevice")->currentText(), QStringLiteral("/dev/ttyUSB7"));
}

// Port 2 has both a stored device and a command-line device; the combo shows the command-line one,
// is disabled, and the label names the two command-line options.
void TestOptions::commandLineDeviceStands() {
    MemorySettingsStore settings;
    OptionsDialog d({2,
                     false,
                     false,
                     {{2, QStringLiteral("/dev/ttyUSB0")}},
                     {{2, QStringLiteral("tcp://127.0.0.1:4001")}}},
                    settings);
    QCOMPARE(child<QComboBox>(d, "cboPortDevice")->currentText(),
             QStringLiteral("tcp://127.0.0.1:4001"));
    QVERIFY(!child<QComboBox>(d, "cboPortDevice")->isEnabled());
    QCOMPARE(child<QLabel>(d, "lblDeviceComment")->text(),
             QStringLiteral("通信ポート2のデバイスは、起動時のコマンドライン"
                            "（--port-device または --simulate）で指定されているため"
                            "変更できません。"));
    child<QLineEdit>(d, "txtPortNo")->setText(QStringLiteral("1"));
    // Port 1 has no command-line device, so the combo is enabled again.
    QVERIFY(child<QComboBox>(d, "cboPortDevice")->isEnabled());
    QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
    // The stored choice for port 2 is kept as it was.
    QCOMPARE(d.result()->portDevices, (QMap<int, QString>{{2, QStringLiteral("/dev/ttyUSB0")}}));
}

// The router gets stored devices and command-line devices; the settings store port 3's device
// under PortDevice3 to match.
void TestOptions::mainWindowKeepsDevices() {
    // The port outlives the window, as in the program.
    link::PortRouter port({{3, QStringLiteral("/dev/ttyACM0")}},
                          {{2, QStringLiteral("/dev/ttyUSB9")}});
    MainWindowFixture f;
    f.settings.setValue(kSettingsSection, QStringLiteral("PortDevice3"),
                        QStringLiteral("/dev/ttyACM0"));
    MainWindow& w = f.open(port);
    // The tooltip's last line names the current port's device: port 1 with no stored device gives
    // /dev/ttyS0.
    QVERIFY(child<QLabel>(w, "lblJotai")
                ->toolTip()
                .endsWith(QStringLiteral("\n通信ポート1：/dev/ttyS0")));
    whenOptionsOpen([](OptionsDialog& d) {
        child<QComboBox>(d, "cboPortDevice")->setEditText(QStringLiteral("tcp://127.0.0.1:4001"));
        QTest::mouseClick(child<QPushButton>(d, "cmdOK"), Qt::LeftButton);
    });
    // Called directly instead of through the menu action; the queued step types a device for port
    // 1, the current port.
    w.mnuViewOption_Click();
    QCOMPARE(f.settings.value(kSettingsSection, QStringLiteral("PortDevice1"), {}),
             QStringLiteral("tcp://127.0.0.1:4001"));
    QCOMPARE(f.settings.value(kSettingsSection, QStringLiteral("PortDevice3"), {}),
             QStringLiteral("/dev/ttyACM0"));
    // Port 2's command-line device is never written to the settings.
    QVERIFY(!f.settings.contains(kSettingsSection, QStringLiteral("PortDevice2")));
    // The router reports port 1's new device, port 2's command-line device and port 3's stored
    // device.
    QCOMPARE(port.deviceName(1), QStringLiteral("tcp://127.0.0.1:4001"));
    QCOMPARE(port.deviceName(2), QStringLiteral("/dev/ttyUSB9"));
    QCOMPARE(port.deviceName(3), QStringLiteral("/dev/ttyACM0"));
    QCOMPARE(child<QLabel>(w, "lblJotai")->toolTip(),
             QStringLiteral("緑ランプ：通信ポートOPEN 　赤ランプ：通信ポートCLOSE\n"
                            "通信ポート1：tcp://127.0.0.1:4001"));
    // QTRY_VERIFY polls because the tooltip may update after changeOptions returns; on port 2 it
    // shows the command-line device.
    changeOptions(w, [](OptionsState& o) { o.portNo = 2; });
    QTRY_VERIFY(child<QLabel>(w, "lblJotai")
                    ->toolTip()
                    .endsWith(QStringLiteral("\n通信ポート2：/dev/ttyUSB9")));
}

// QTEST_MAIN creates the QApplication that the widget tests need.
QTEST_MAIN(TestOptions)
#include "tst_options.moc"
