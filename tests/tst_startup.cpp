// The program as it starts: the main window's initial state, its menus,
// the port number from the settings store, the port lamp, the Japanese
// translation and the names assistive tools read.

#include "app/appsetup.h"
#include "support/fixture.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace zz;
using namespace zz::test;

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    // Runs once before every test function, so each test sees the application already set up for
    // Japanese; the captions, translations and accessible names checked below rely on it.
    void initTestCase() { setUpApplication(*qApp, Language::Japanese); }
    void initialState();
    void portNoFromSettings_data();
    void portNoFromSettings();
    void menus();
    void portLampFollowsPort();
    void japaneseTranslationLoaded();
    void accessibleNames_data();
    void accessibleNames();
    void valueLabelsAreReadForTheirText();
};

// Opens a fresh main window through the fixture and checks it before any user action: an untitled
// show, no marks, the compact layout, edit mode and a closed port.
void TestStartup::initialState() {
    MainWindowFixture f;
    MainWindow& w = f.open();
    QCOMPARE(w.windowTitle(), QStringLiteral("DU VE-Zozavado"));
    QCOMPARE(w.titleOfShowFile(), QStringLiteral("新規作成"));
    QCOMPARE(f.find<QLabel>("lblShowName")->text(), QStringLiteral("新規作成"));
    QCOMPARE(f.find<QLabel>("lblErrorComment")->text(), QStringLiteral("No Error"));
    // Both option flags start false, which matches the sensor and home-return frames being hidden
    // further down.
    QVERIFY(!w.options().parametaShow);
    QVERIFY(!w.options().homeParaShow);

    // A fresh set.
    for (const char* combo : {"comboVEL1", "comboVEL2"}) {
        auto* c = f.find<QComboBox>(combo);
        // Each speed list holds the thirty values 1 to 30 in order and starts on the first.
        QCOMPARE(c->count(), 30);
        QCOMPARE(c->itemText(0), QStringLiteral("1"));
        QCOMPARE(c->itemText(29), QStringLiteral("30"));
        QCOMPARE(c->currentText(), QStringLiteral("1"));
    }
    // The acceleration and deceleration labels start at 1, the same value the speed lists start
    // on.
    for (const char* label : {"lblPosi1Acc", "lblPosi2Acc", "lblPosi1Gensoku", "lblPosi2Gensoku"})
        QCOMPARE(f.find<QLabel>(label)->text(), QStringLiteral("1"));
    for (const char* field : {"txtPosi1Timer", "txtPosi2Timer", "txtPosi1", "txtPosi2"})
        QVERIFY(f.find<QLineEdit>(field)->text().isEmpty());
    // The reverse-direction box and the two SP fields start both unticked or empty and disabled.
    QVERIFY(!f.find<QCheckBox>("chkRevDir")->isChecked());
    QVERIFY(!f.find<QCheckBox>("chkRevDir")->isEnabled());
    QVERIFY(!f.find<QLineEdit>("txtHensu1")->isEnabled());
    QVERIFY(!f.find<QLineEdit>("txtHensu2")->isEnabled());
    // Filling the speed lists while the window opens must not count as a change, so changedTest()
    // and the marks both stay clear.
    QVERIFY2(!w.changedTest(), "loading the speed lists must not leave marks");
    QVERIFY(!w.marks().any());

    // Compact: the sensor and home-return frames hidden and taking no room.
    auto* sensor = f.find<QGroupBox>("framParameta");
    QVERIFY(sensor->isHidden());
    QVERIFY(!sensor->isEnabled());
    QVERIFY(f.find<QGroupBox>("framHomePara")->isHidden());
    // The window height is the compact height converted from twips, so it differs from screen to
    // screen.
    QCOMPARE(w.height(), w.twipsToPixels(MainWindow::kCompactHeightTwips));
    // Scaling the pixel height back to 96 dpi with integer division pins the compact height to 439
    // whatever the screen's DPI.
    QCOMPARE(w.twipsToPixels(MainWindow::kCompactHeightTwips) * 96 / w.logicalDpiY(), 439);

    // Edit mode, the move controls disabled, the option position 1 chosen.
    QVERIFY(w.isEditMode());
    // A bold font marks the current mode, so only the edit-mode label is bold.
    QVERIFY(f.find<QLabel>("lblEditMode")->font().bold());
    QVERIFY(!f.find<QLabel>("lblMoveMode")->font().bold());
    QVERIFY(!f.find<QLabel>("lblMoveMode")->isEnabled());
    // The name is passed as the failure message, so a failing run shows which control was enabled.
    for (const char* name : {"cmdHome", "cmdSelectMove", "cmdStop", "framSelectPosi", "frmMove"})
        QVERIFY2(!f.find(name)->isEnabled(), name);
    QVERIFY(f.find<QRadioButton>("optPosiNo_0")->isChecked());

    // The port stays closed until a controller command opens it.
    QVERIFY(!f.port.isOpen());
    QVERIFY(f.find("imgPortGreen")->isHidden());
    QVERIFY(f.find("imgAlarmLed")->isHidden());
    // Timer1 ticks every 100 ms from the start; the 150 ms waits in portLampFollowsPort are longer
    // than one tick.
    QCOMPARE(f.find<QTimer>("Timer1")->interval(), 100);
    QVERIFY(f.find<QTimer>("Timer1")->isActive());
    // An empty prompter shows that opening the window asked the user nothing.
    QVERIFY(f.prompter.asked().isEmpty());
}

// A null string stands for a settings store with no PortNo entry; both that row and the
// non-numeric one expect port 1.
void TestStartup::portNoFromSettings_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("portNo");
    QTest::newRow("first start") << QString() << 1;
    QTest::newRow("stored 3") << QStringLiteral("3") << 3;
    QTest::newRow("not a number") << QStringLiteral("COM2") << 1;
}

void TestStartup::portNoFromSettings() {
    QFETCH(QString, stored);
    QFETCH(int, portNo);
    MainWindowFixture f;
    // QString() is null, unlike an empty string, so the first-start row writes nothing at all to
    // the store.
    if (!stored.isNull())
        f.settings.setValue(QStringLiteral("Settings"), QStringLiteral("PortNo"), stored);
    // The value is written before open(), because the test expects the window to take the port
    // number from the store as it opens.
    QCOMPARE(f.open().portNo(), portNo);
}

void TestStartup::menus() {
    MainWindowFixture f;
    MainWindow& w = f.open();
    // A row with an empty name stands for a separator; its caption and shortcut are not checked.
    struct Item {
        const char* name;
        const char* caption;
        QKeySequence shortcut;
    };
    const QList<Item> file = {
        {"mnuFileNew", "全消去＆新規作成(&N)", QKeySequence(QStringLiteral("Ctrl+N"))},
        {"mnuFileOpen", "開く(&O)", QKeySequence(QStringLiteral("Ctrl+O"))},
        {"mnuFileGetfromCt", "ｺﾝﾄﾛｰﾗから読込み(&R)", {}},
        {"", "", {}},
        {"mnuFileSave", "上書き保存(&S)", QKeySequence(QStringLiteral("Ctrl+S"))},
        {"mnuFileSaveAs", "名前を付けて保存(&A)", {}},
        {"mnuFileLoadtoCt", "ｺﾝﾄﾛｰﾗへ書込み(&L)", {}},
        {"", "", {}},
        {"mnuFileShogoAction", "データ照合", {}},
        {"", "", {}},
        {"mnuFilePageSetup", "プリンター設定(&U)", {}},
        {"mnuFilePrint", "印刷(&P)", QKeySequence(QStringLiteral("Ctrl+P"))},
        {"mnuFileExit", "終了(&X)", {}},
    };
    // Exactly three top-level menus, compared by position.
    const QList<QAction*> top = w.menuBar()->actions();
    QCOMPARE(top.size(), 3);
    QCOMPARE(top[0]->text(), QStringLiteral("ファイル(&F)"));
    QCOMPARE(top[1]->text(), QStringLiteral("表示(&V)"));
    QCOMPARE(top[2]->text(), QStringLiteral("ｺﾝﾄﾛｰﾗﾓｰﾄﾞ変更(&M)"));
    const QList<QAction*> fileActions = top[0]->menu()->actions();
    QCOMPARE(fileActions.size(), file.size());
    // Actions are matched by index, so adding, removing or reordering an entry breaks every later
    // row.
    for (int i = 0; i < file.size(); ++i) {
        // Tests the first character, so an empty name string selects the separator branch.
        if (!*file[i].name) {
            QVERIFY(fileActions[i]->isSeparator());
            continue;
        }
        QCOMPARE(fileActions[i]->objectName(), QString::fromLatin1(file[i].name));
        QCOMPARE(fileActions[i]->text(), QString::fromUtf8(file[i].caption));
        QCOMPARE(fileActions[i]->shortcut(), file[i].shortcut);
    }
    // Entry 8 is mnuFileShogoAction, the one file-menu entry that carries a submenu, which must
    // hold two items.
    const QList<QAction*> shogo = fileActions[8]->menu()->actions();
    QCOMPARE(shogo.size(), 2);
    QCOMPARE(shogo[0]->text(), QStringLiteral("ｺﾝﾄﾛｰﾗと照合"));
    QCOMPARE(shogo[1]->text(), QStringLiteral("保存ﾃﾞｰﾀと照合"));

    // The view and mode menus are compared as whole ordered lists of captions.
    QStringList view;
    for (QAction* a : top[1]->menu()->actions())
        view << a->text();
    QCOMPARE(view,
             (QStringList{QStringLiteral("オプション(&O)"), QStringLiteral("ｺﾝﾄﾛｰﾗのﾊﾞｰｼﾞｮﾝ(&V)"),
                          QStringLiteral("I/Oモニター(&I)"), QStringLiteral("履歴(&H)"),
                          QStringLiteral("ライン(&L)")}));
    QStringList mode;
    for (QAction* a : top[2]->menu()->actions())
        mode << a->text();
    QCOMPARE(mode,
             (QStringList{QStringLiteral("通信モード(&T)"), QStringLiteral("外部起動モード(&G)")}));
}

// The green lamp shows only while the port is open, and the white lamp's description reads 点灯 or
// 消灯 to match.
void TestStartup::portLampFollowsPort() {
    MainWindowFixture f;
    f.open();
    QWidget* green = f.find("imgPortGreen");
    QLabel* white = f.find<QLabel>("imgPortWhite");
    QVERIFY(green->isHidden());
    f.port.open(1);
    // QTRY polls until the condition holds or 150 ms pass, so the lamp may follow the port after a
    // delay.
    QTRY_VERIFY_WITH_TIMEOUT(!green->isHidden(), 150);
    QCOMPARE(white->accessibleDescription(), QStringLiteral("点灯"));
    f.port.close();
    QTRY_VERIFY_WITH_TIMEOUT(green->isHidden(), 150);
    QCOMPARE(white->accessibleDescription(), QStringLiteral("消灯"));
}

void TestStartup::japaneseTranslationLoaded() {
    // Standard buttons read in Japanese: Qt's own translation is installed.
    QVERIFY(QCoreApplication::translate("QPlatformTheme", "&Yes").startsWith(u"はい"));
    QVERIFY(QCoreApplication::translate("QPlatformTheme", "&No").startsWith(u"いいえ"));
    QVERIFY(QCoreApplication::translate("QPlatformTheme", "Cancel").startsWith(u"キャンセル"));
    QVERIFY(QApplication::font().families().contains(QStringLiteral("Noto Sans CJK JP")));
}

void TestStartup::accessibleNames_data() {
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("name");
    // Each pair gives the widget's object name and the accessible name it must carry; the object
    // name also serves as the row tag.
    const std::pair<const char*, const char*> rows[] = {
        {"comboVEL1", "高速－速度"},
        {"comboVEL2", "低速－速度"},
        {"UpDown1", "高速－加速"},
        {"UpDown2", "低速－加速"},
        {"UpDownP1Gen", "高速－減速"},
        {"UpDownP2Gen", "低速－減速"},
        {"txtPosi1Timer", "高速－停止時間"},
        {"txtPosi2Timer", "低速－停止時間"},
        {"txtPosi1", "位置No.1"},
        {"txtPosi2", "位置No.2"},
        {"txtSentanCount", "先端検出ｶｳﾝﾀ"},
        {"txtNoWorkCount", "ﾜｰｸなしｶｳﾝﾀ"},
        {"txtRestartDelay", "ｾﾝｻｰ停止後再ｽﾀｰﾄﾃﾞｨﾚｰ"},
        {"txtLowKaijoCnt", "低速解除ｶｳﾝﾀ"},
        {"txtXXXCnt", "高速運転ｶｳﾝﾀ"},
        {"txtHensu1", "SP1"},
        {"txtHensu2", "SP2"},
        {"txtHomeSokudo", "原点復帰速度"},
        {"txtHomePosi", "原点復帰ﾊﾟﾙｽ"},
        {"txtOffsetSokudo", "ｵﾌｾｯﾄ速度"},
        {"txtOffsetPosi", "ｵﾌｾｯﾄﾊﾟﾙｽ"},
        {"chkRevDir", "回転方向逆転"},
        {"cmdModeChange", "モード切替"},
        {"cmdGetfromCt", "コントローラ読み込み"},
    };
    for (const auto& [widget, name] : rows)
        QTest::newRow(widget) << QString::fromLatin1(widget) << QString::fromUtf8(name);
}

void TestStartup::accessibleNames() {
    QFETCH(QString, widget);
    QFETCH(QString, name);
    MainWindowFixture f;
    MainWindow& w = f.open();
    // findChild searches the whole widget tree by object name.
    auto* target = w.findChild<QWidget*>(widget);
    QVERIFY(target);
    // An editable list reports its current text as its own name, so the
    // name is carried by its line edit as well.
    if (auto* combo = qobject_cast<QComboBox*>(target)) {
        QCOMPARE(combo->accessibleName(), name);
        target = combo->lineEdit();
    }
    // The name is read through the accessibility interface, which is what assistive tools query,
    // not only the widget property.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(target);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), name);
}

// Labels that show a value have no accessible name, so tools read their text, and the field they
// belong to is given in the description.
void TestStartup::valueLabelsAreReadForTheirText() {
    MainWindowFixture f;
    f.open();
    for (const char* name :
         {"lblPosi1Acc", "lblShowName", "lblKanryoNo", "lblAlarmNo", "lblErrorComment"}) {
        auto* label = f.find<QLabel>(name);
        QVERIFY2(label->accessibleName().isEmpty(), name);
        QVERIFY2(!label->accessibleDescription().isEmpty(), name);
    }
    // lblPosi1Acc is described with the same words UpDown1 uses as its name.
    QCOMPARE(f.find("lblPosi1Acc")->accessibleDescription(), QStringLiteral("高速－加速"));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(f.find("lblShowName"));
    // With no accessible name set, the interface reports the label's text, here the untitled
    // show's name.
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("新規作成"));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
