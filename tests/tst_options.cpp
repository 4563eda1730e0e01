// The options dialog: the port field's keys, loading, "OK" and the buttons
// that change nothing, and what the main window does after it closes.

#include "options/optionsdialog.h"
#include "support/fixture.h"
#include "widgets/updowncontrol.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

using namespace zz;
using namespace zz::test;

namespace {

// Runs `operate` on the options dialog once the main window has opened it.
void whenOptionsOpen(std::function<void(OptionsDialog&)> operate) {
    QTimer::singleShot(0, [operate] {
        auto* dialog = qobject_cast<OptionsDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            qWarning("the options dialog is not open");
            return;
        }
        operate(*dialog);
    });
}

} // namespace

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
};

void TestOptions::layout() {
    MemorySettingsStore settings;
    OptionsDialog d({1, false, false}, settings);
    QCOMPARE(d.windowTitle(), QStringLiteral("ｵﾌﾟｼｮﾝ"));
    QCOMPARE(d.tabs->count(), 3);
    QCOMPARE(d.tabs->tabText(0), QStringLiteral("通信"));
    QCOMPARE(d.tabs->tabText(1), QStringLiteral("表示"));
    QCOMPARE(d.tabs->tabText(2), QStringLiteral("ｅｔｃ"));
    QCOMPARE(d.cmdOK->text(), QStringLiteral("OK"));
    QCOMPARE(d.cmdCancel->text(), QStringLiteral("ｷｬﾝｾﾙ"));
    QCOMPARE(d.cmdApply->text(), QStringLiteral("閉じる"));
    QCOMPARE(d.framParaShow->title(), QString(9, QChar(0x3000)));
    QVERIFY(!d.framParaShow->isEnabled());
    QVERIFY(!d.chkHomeParaShow->isEnabled());
    QCOMPARE(d.UpDown1->minimum(), 1);
    QCOMPARE(d.UpDown1->maximum(), 3);
}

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
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.txtPortNo->setFocus();
    d.txtPortNo->selectAll();
    typeKeys(&d, QStringLiteral("\b") + keys);
    QCOMPARE(d.txtPortNo->text(), expected);
    QVERIFY(d.isVisible());
}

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
    QCOMPARE(d.txtPortNo->text(), shownPort);
    QCOMPARE(d.chkParametaShow->isChecked(), parametaShow);
    QCOMPARE(d.chkHomeParaShow->isChecked(), parametaShow && homeParaShow);
    QCOMPARE(d.chkHomeParaShow->isEnabled(), parametaShow);
    QCOMPARE(d.framParaShow->isEnabled(), parametaShow);
}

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
    QTest::newRow("port 0 takes the stored one") << "0"
                                                 << "2" << false << false << 2 << false << true;
    QTest::newRow("empty takes the stored one") << ""
                                                << "" << false << false << 1 << false << true;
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
    d.txtPortNo->setText(port);
    if (display) {
        QTest::mouseClick(d.chkParametaShow, Qt::LeftButton);
        if (home)
            QTest::mouseClick(d.chkHomeParaShow, Qt::LeftButton);
    }
    QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    QCOMPARE(d.result(), (OptionsState{portNo, parametaShow, homeParaShow}));
    QCOMPARE(d.result() ? d.result()->portNo : -1, portNo);
}

void TestOptions::buttonsThatChangeNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("ｷｬﾝｾﾙ") << "cancel";
    QTest::newRow("閉じる") << "close";
    QTest::newRow("Escape") << "escape";
}

void TestOptions::buttonsThatChangeNothing() {
    QFETCH(QString, how);
    MemorySettingsStore settings;
    OptionsDialog d({2, false, false}, settings);
    d.show();
    QApplication::setActiveWindow(&d);
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.txtPortNo->setText(QStringLiteral("3"));
    d.chkParametaShow->setChecked(true);
    if (how == QLatin1String("cancel"))
        QTest::mouseClick(d.cmdCancel, Qt::LeftButton);
    else if (how == QLatin1String("close"))
        QTest::mouseClick(d.cmdApply, Qt::LeftButton);
    else
        QTest::keyClick(&d, Qt::Key_Escape);
    QVERIFY(!d.isVisible());
    QVERIFY(!d.result().has_value());
}

void TestOptions::untickingDisplayClearsHome() {
    MemorySettingsStore settings;
    OptionsDialog d({1, true, true}, settings);
    QVERIFY(d.chkHomeParaShow->isChecked());
    QTest::mouseClick(d.chkParametaShow, Qt::LeftButton);
    QVERIFY(!d.chkHomeParaShow->isChecked());
    QVERIFY(!d.chkHomeParaShow->isEnabled());
    QVERIFY(!d.framParaShow->isEnabled());
}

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
    if (moveMode)
        w.cmdModeChange_Click();
    whenOptionsOpen([&](OptionsDialog& d) {
        d.txtPortNo->setText(QStringLiteral("2"));
        if (display)
            d.chkParametaShow->setChecked(true);
        if (home)
            d.chkHomeParaShow->setChecked(true);
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    });
    f.find<QAction>("mnuViewOption")->trigger();

    QCOMPARE(w.PortNo, 2);
    QCOMPARE(w.ParametaShow, display);
    QCOMPARE(w.framParameta->isHidden(), !display);
    QCOMPARE(w.framHomePara->isHidden(), !display);
    const int twips = display ? MainWindow::kTallHeightTwips : MainWindow::kCompactHeightTwips;
    QCOMPARE(w.height(), w.twipsToPixels(twips));
    if (!display) {
        QVERIFY(!w.framParameta->isEnabled());
        return;
    }
    QCOMPARE(w.HomeParaShow, home);
    // Move mode keeps the set out of reach until the window is back in edit mode.
    QCOMPARE(w.framParameta->isEnabled(), !moveMode);
    const QColor background = home ? QColor(255, 255, 255) : QColor(224, 224, 224);
    for (QLineEdit* field : {w.txtHomeSokudo, w.txtHomePosi, w.txtOffsetSokudo, w.txtOffsetPosi}) {
        QCOMPARE(field->isEnabled(), home && !moveMode);
        QCOMPARE(field->palette().color(QPalette::Base), background);
    }
    if (moveMode) {
        w.cmdModeChange_Click();
        QVERIFY(w.framParameta->isEnabled());
        QVERIFY(w.txtSentanCount->isEnabled());
        QCOMPARE(w.txtHomeSokudo->isEnabled(), home);
    }
}

void TestOptions::groupShownAgainAfterMoveMode() {
    // Shown, hidden in move mode, shown again back in edit mode: the
    // group's fields are usable; the home-return fields follow their option.
    MainWindowFixture f;
    MainWindow& w = f.open();
    auto choose = [&](bool display) {
        whenOptionsOpen([display](OptionsDialog& d) {
            d.chkParametaShow->setChecked(display);
            if (display)
                d.chkHomeParaShow->setChecked(false);
            QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        });
        f.find<QAction>("mnuViewOption")->trigger();
    };
    choose(true);
    w.cmdModeChange_Click();
    choose(false);
    w.cmdModeChange_Click();
    choose(true);
    QVERIFY(w.isEditMode());
    for (QLineEdit* field :
         {w.txtSentanCount, w.txtNoWorkCount, w.txtRestartDelay, w.txtLowKaijoCnt, w.txtXXXCnt})
        QVERIFY2(field->isEnabled(), qPrintable(field->objectName()));
    QVERIFY(!w.txtHomeSokudo->isEnabled());
}

void TestOptions::closeStillResizes() {
    MainWindowFixture f;
    MainWindow& w = f.open();
    w.ParametaShow = true; // set, but the window not yet laid out for it
    QCOMPARE(w.height(), w.twipsToPixels(MainWindow::kCompactHeightTwips));
    whenOptionsOpen([](OptionsDialog& d) { QTest::mouseClick(d.cmdApply, Qt::LeftButton); });
    f.find<QAction>("mnuViewOption")->trigger();
    QCOMPARE(w.height(), w.twipsToPixels(MainWindow::kTallHeightTwips));
    QVERIFY(!w.framParameta->isHidden());
    QCOMPARE(w.PortNo, 1);
}

QTEST_MAIN(TestOptions)
#include "tst_options.moc"
