// The printed listing, the print selection window and the print command.

#include "files/fileitems.h"
#include "print/listing.h"
#include "print/printselectwindow.h"
#include "support/children.h"
#include "support/exampleset.h"
#include "support/fixture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace zz;
using namespace zz::test;
using params::FieldId;
using print::PlacedText;

namespace {

// The text the file label shows while no file has been picked.
const QString kNoFileYet = QStringLiteral("ＫＱデータ(xxxx.kqd)");
// The message expected when OK is pressed with the file option chosen but no file picked.
const QString kBadFileName = QStringLiteral("ＫＱデータのファイル名が適切でありません。\r\n"
                                            "ファイル名を確認し、再度印刷して下さい。");

// The listing of kExampleFile's values for a line height of 300, from the first
// heading on.
std::vector<PlacedText> storedListingBody() {
    // Each entry is x, y and text. Values are padded with a space on each side, so "10" prints as
    // " 10 ". Speed values sit under their four headings at x 2500 to 5500, position values at
    // 2500 and sensor values at 4500.
    return {
        {1500, 1200, "=== 動作データ ======================================================"},
        {2500, 1600, "速度"},
        {3500, 1600, "加速"},
        {4500, 1600, "減速"},
        {5500, 1600, "停止時間"},
        {1500, 2000, "高速"},
        {2500, 2000, " 10 "},
        {3500, 2000, " 1 "},
        {4500, 2000, " 2 "},
        {5500, 2000, " 5 "},
        {1500, 2400, "低速"},
        {2500, 2400, " 4 "},
        {3500, 2400, " 2 "},
        {4500, 2400, " 1 "},
        {5500, 2400, " 3 "},
        {1500, 3000, "=== 位置データ ======================================================"},
        {1500, 3400, "位置No.1"},
        {2500, 3400, " 120 "},
        {1500, 3800, "位置No.2"},
        {2500, 3800, " 300 "},
        {1500, 4400, "=== センサ パラメーター ============================================="},
        {1500, 5100, "先端検出ｶｳﾝﾀ"},
        {4500, 5100, " 20 "},
        {1500, 5500, "ﾜｰｸなしｶｳﾝﾀ"},
        {4500, 5500, " 30 "},
        {1500, 5900, "ｾﾝｻｰ停止後再ｽﾀｰﾄﾃﾞｨﾚｰ"},
        {4500, 5900, " 10 "},
        {1500, 6300, "低速解除ｶｳﾝﾀ"},
        {4500, 6300, " 5 "},
        {1500, 6700, "高速運転ｶｳﾝﾀ"},
        {4500, 6700, " 6 "},
        {1500, 7100, "SP1"},
        {4500, 7100, " 100 "},
        {1500, 7500, "SP2"},
        {4500, 7500, " 100 "},
        {1500, 7900, "原点復帰速度"},
        {4500, 7900, " 8 "},
        {1500, 8300, "原点復帰ﾊﾟﾙｽ"},
        {4500, 8300, " 400 "},
        {1500, 8700, "ｵﾌｾｯﾄ速度"},
        {4500, 8700, " 4 "},
        {1500, 9100, "ｵﾌｾｯﾄﾊﾟﾙｽ"},
        {4500, 9100, " 50 "},
    };
}

// head is taken by value, so the caller's list is left untouched and the joined copy is returned.
std::vector<PlacedText> headed(std::vector<PlacedText> head, std::vector<PlacedText> body) {
    head.insert(head.end(), body.begin(), body.end());
    return head;
}

// Runs `act` on the print selection window as soon as it is shown.
void whenSelectionShows(std::function<void(print::PrintSelectWindow&)> act) {
    // A zero-delay single shot runs once the event loop turns, which here happens inside the
    // selection window's modal loop. The action must therefore be queued before the call that
    // opens that window.
    QTimer::singleShot(0, [act] {
        // Only the active modal widget is looked at; if it is not the selection window, the action
        // is skipped with a warning.
        auto* window = qobject_cast<print::PrintSelectWindow*>(QApplication::activeModalWidget());
        if (!window) {
            qWarning("no print selection window");
            return;
        }
        act(*window);
    });
}

} // namespace

class TestPrint : public QObject {
    Q_OBJECT
private slots:
    void init();
    // Restores the working directory saved in init, so a test that changes it leaves the next one
    // unaffected.
    void cleanup() { QDir::setCurrent(startDir_); }
    void listingOfShownSet();
    void negativeValueTakesTheLeadingSpace();
    void listingOfFile();
    void valuesOfShownSet_data();
    void valuesOfShownSet();
    void selectionStartsAfresh();
    void selectionRules_data();
    void selectionRules();
    void printCommand_data();
    void printCommand();
    void printerSetup();

private:
    QString startDir_;
    std::unique_ptr<QTemporaryDir> tmp_;
};

void TestPrint::init() {
    startDir_ = QDir::currentPath();
    // Each test gets a fresh temporary folder; assigning the new one destroys the previous test's
    // folder.
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
}

void TestPrint::listingOfShownSet() {
    const auto values = print::valuesOfShownSet(exampleSet(true, true));
    // The arguments are the values, the time text, an optional file name and the line height. The
    // title goes at (0, 0) and the time one line height lower, at (0, 300).
    const auto listing = print::layoutListing(values, "2026/12/12  9:05:00", std::nullopt, 300);
    QCOMPARE(listing, headed({{0, 0, "DU VE-Zozavado"}, {0, 300, "2026/12/12  9:05:00"}},
                             storedListingBody()));
}

void TestPrint::negativeValueTakesTheLeadingSpace() {
    auto values = print::valuesOfShownSet(exampleSet(true, true));
    // sensor[6] is SP2's value, the ninth text from the end of the listing, placed at (4500,
    // 7500). "-1" prints as "-1 ", not " -1 ".
    values.sensor[6] = QStringLiteral("-1");
    const auto listing = print::layoutListing(values, "now", std::nullopt, 300);
    QCOMPARE(listing[listing.size() - 9], (PlacedText{4500, 7500, "-1 "}));
}

void TestPrint::listingOfFile() {
    // The items must be present before they are dereferenced below.
    const auto items = files::readItems(kExampleFile);
    QVERIFY(items);
    // Given a file name, the listing adds a line for it at (1500, 900) ahead of the same body. The
    // file therefore holds the same values as the shown example set.
    const auto listing = print::layoutListing(print::valuesOfFile(*items), "now",
                                              QStringLiteral("kqdata1.kqd"), 300);
    QCOMPARE(
        listing,
        headed({{0, 0, "DU VE-Zozavado"}, {0, 300, "now"}, {1500, 900, "ファイル名：kqdata1.kqd"}},
               storedListingBody()));
}

void TestPrint::valuesOfShownSet_data() {
    QTest::addColumn<bool>("groupInUse");
    QTest::addColumn<QString>("field"); // emptied or changed
    QTest::addColumn<QString>("text");
    QTest::addColumn<print::ListingValues>("expected");

    // The fields in order are the high-speed row, the low-speed row, position 1, position 2 and
    // the eleven sensor values, all as printed text.
    print::ListingValues stored{{"10", "1", "2", "5"},
                                {"4", "2", "1", "3"},
                                "120",
                                "300",
                                {"20", "30", "10", "5", "6", "100", "100", "8", "400", "4", "50"}};
    QTest::newRow("group in use: its fields") << true << ""
                                              << "" << stored;
    // A hidden group's values are still the set's: never zeros.
    QTest::newRow("group hidden: its fields all the same") << false << ""
                                                           << "" << stored;
    // An empty stop-time field for position 2 prints as "0" in the last column of the low-speed
    // row.
    auto emptyStop = stored;
    emptyStop.lowSpeed[3] = "0";
    QTest::newRow("empty stop time prints 0") << true << "txtPosi2Timer"
                                              << "" << emptyStop;
    // "2.50" typed into position 1's stop time becomes "2.5" in the high-speed row: the trailing
    // zero goes but the fraction stays.
    auto fraction = stored;
    fraction.highSpeed[3] = "2.5";
    QTest::newRow("a fraction stays") << true << "txtPosi1Timer"
                                      << "2.50" << fraction;
}

void TestPrint::valuesOfShownSet() {
    QFETCH(bool, groupInUse);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(print::ListingValues, expected);
    params::ParameterSet set = exampleSet(groupInUse, true);
    if (!field.isEmpty())
        set[params::findRule(field)->id] = text;
    QCOMPARE(print::valuesOfShownSet(set), expected);
}

void TestPrint::selectionStartsAfresh() {
    ScriptedPrompter prompter;
    // Whatever selection is passed in, the window opens on the shown-set option with the file
    // label and browse button disabled, no cancel and no file name. Only FilePosiPrint keeps the
    // passed value until OK.
    print::PrintSelection kept{true, false, true, "/old/a.kqd", "a.kqd"};
    print::PrintSelectWindow w(prompter, kept);
    QCOMPARE(w.windowTitle(), QStringLiteral("印刷設定"));
    QVERIFY(child<QRadioButton>(w, QStringLiteral("optPrintPosi%1").arg(0))->isChecked());
    QCOMPARE(child<QLabel>(w, "lblPrintPosiName")->text(), kNoFileYet);
    QVERIFY(!child<QLabel>(w, "lblPrintPosiName")->isEnabled());
    QVERIFY(!child<QPushButton>(w, "cmdSelectPosiFile")->isEnabled());
    QVERIFY(!w.selection().PrintCancel);
    QVERIFY(w.selection().PrintPosiFileName.isEmpty());
    QVERIFY(w.selection().FilePosiPrint); // kept until "ＯＫ"
    // Clicking the file option enables the label and the browse button, and clicking back disables
    // them again.
    child<QRadioButton>(w, QStringLiteral("optPrintPosi%1").arg(1))->click();
    QVERIFY(child<QLabel>(w, "lblPrintPosiName")->isEnabled());
    QVERIFY(child<QPushButton>(w, "cmdSelectPosiFile")->isEnabled());
    child<QRadioButton>(w, QStringLiteral("optPrintPosi%1").arg(0))->click();
    QVERIFY(!child<QLabel>(w, "lblPrintPosiName")->isEnabled());
    QVERIFY(!child<QPushButton>(w, "cmdSelectPosiFile")->isEnabled());
    // A choice made otherwise than by a click (an assistive tool) counts too.
    child<QRadioButton>(w, QStringLiteral("optPrintPosi%1").arg(1))->setChecked(true);
    QVERIFY(child<QLabel>(w, "lblPrintPosiName")->isEnabled());
    QVERIFY(child<QPushButton>(w, "cmdSelectPosiFile")->isEnabled());
    child<QRadioButton>(w, QStringLiteral("optPrintPosi%1").arg(0))->setChecked(true);
    QVERIFY(!child<QPushButton>(w, "cmdSelectPosiFile")->isEnabled());
}

// Each row picks an option, may browse, then ends one way; the window starts with GridPosiPrint
// set. OK with the file option and no file picked keeps the window open, shows kBadFileName and
// clears both flags. Cancel, Escape and the frame's close button each close it with PrintCancel
// set and the flags as they were at opening.
void TestPrint::selectionRules_data() {
    QTest::addColumn<bool>("fileOption");
    QTest::addColumn<int>("browse");     // 0 none, 1 picks a file, 2 cancelled
    QTest::addColumn<QString>("finish"); // "ok", "cancel", "escape", "frame"
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<bool>("grid");
    QTest::addColumn<bool>("file");
    QTest::addColumn<QString>("message");
    QTest::newRow("shown set, OK") << false << 0 << "ok" << true << false << true << false << "";
    QTest::newRow("file, OK before browsing")
        << true << 0 << "ok" << false << false << false << false << kBadFileName;
    QTest::newRow("file, browse cancelled, OK")
        << true << 2 << "ok" << false << false << false << false << kBadFileName;
    QTest::newRow("file picked, OK") << true << 1 << "ok" << true << false << false << true << "";
    QTest::newRow("cancel keeps the last choice")
        << true << 1 << "cancel" << true << true << true << false << "";
    QTest::newRow("escape cancels")
        << false << 0 << "escape" << true << true << true << false << "";
    QTest::newRow("closing by the frame cancels")
        << false << 0 << "frame" << true << true << true << false << "";
}

void TestPrint::selectionRules() {
    QFETCH(bool, fileOption);
    QFETCH(int, browse);
    QFETCH(QString, finish);
    QFETCH(bool, closed);
    QFETCH(bool, cancelled);
    QFETCH(bool, grid);
    QFETCH(bool, file);
    QFETCH(QString, message);

    ScriptedPrompter prompter;
    print::PrintSelectWindow w(prompter, {false, true, false, {}, {}});
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QString path = tmp_->filePath(QStringLiteral("picked.kqd"));
    if (fileOption)
        child<QRadioButton>(w, QStringLiteral("optPrintPosi%1").arg(1))->click();
    if (browse > 0) {
        // The prompter hands out queued file choices in order. A nullopt entry answers the file
        // dialog as cancelled, after which the label keeps kNoFileYet.
        prompter.files.append(browse == 1 ? std::optional(FileChoice{path, "picked.kqd"})
                                          : std::nullopt);
        QTest::mouseClick(child<QPushButton>(w, "cmdSelectPosiFile"), Qt::LeftButton);
        QCOMPARE(prompter.fileRequests.size(), 1);
        // The browse request must use this two-part filter and require the file to exist.
        QCOMPARE(prompter.fileRequests[0].filter,
                 QStringLiteral("ＫＱデータファイル(*.kqd)|*.kqd|すべてのファイル(*.*)|*.*"));
        QVERIFY(prompter.fileRequests[0].fileMustExist);
        QCOMPARE(child<QLabel>(w, "lblPrintPosiName")->text(),
                 browse == 1 ? "picked.kqd" : kNoFileYet);
    }
    // The one expected message is answered with OK. Any prompt beyond the script counts in
    // prompter.unexpected, which must stay 0.
    if (!message.isEmpty())
        prompter.script({PromptAnswer::Ok});
    if (finish == "ok")
        QTest::mouseClick(child<QPushButton>(w, "cmdPrintSet"), Qt::LeftButton);
    else if (finish == "cancel")
        QTest::mouseClick(child<QPushButton>(w, "cmdPrintCancel"), Qt::LeftButton);
    else if (finish == "escape")
        QTest::keyClick(&w, Qt::Key_Escape);
    else
        w.close();

    QCOMPARE(prompter.unexpected, 0);
    QCOMPARE(prompter.asked().size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty())
        QCOMPARE(prompter.asked()[0].text, message);
    QCOMPARE(w.isVisible(), !closed);
    const print::PrintSelection& s = w.selection();
    QCOMPARE(s.PrintCancel, cancelled);
    QCOMPARE(s.GridPosiPrint, grid);
    QCOMPARE(s.FilePosiPrint, file);
    // A picked file's path is kept even when the window is then cancelled.
    QCOMPARE(s.PrintPosiFileName, browse == 1 ? path : QString());
    if (browse == 1)
        QCOMPARE(s.PrintFileTitle, QStringLiteral("picked.kqd"));
}

// The choices are the shown set, a file, a file cut short, a printer whose output folder does not
// exist, and a cancelled selection. printerChosen false answers the printer dialog as cancelled.
// The messages hold %1 for the temporary folder.
void TestPrint::printCommand_data() {
    QTest::addColumn<QString>("choice"); // "shown", "file", "missing file", "cancel"
    QTest::addColumn<bool>("printerChosen");
    QTest::addColumn<bool>("printed");
    QTest::addColumn<QString>("message");
    QTest::newRow("shown set") << "shown" << true << true << "";
    QTest::newRow("file set") << "file" << true << true << "";
    QTest::newRow("unreadable file")
        << "missing file" << true << false
        << QStringLiteral("ファイルを読み込めませんでした。\r\n%1/set.kqd\r\n"
                          "ＫＱデータファイルの項目が足りません。");
    QTest::newRow("printer fails")
        << "broken printer" << true << false
        << QStringLiteral("印刷できませんでした。\r\n%1/gone/listing.pdf\r\n"
                          "プリンターの状態を確認してください。");
    QTest::newRow("printer dialog cancelled") << "shown" << false << false << "";
    QTest::newRow("selection cancelled") << "cancel" << false << false << "";
}

void TestPrint::printCommand() {
    QFETCH(QString, choice);
    QFETCH(bool, printerChosen);
    QFETCH(bool, printed);
    QFETCH(QString, message);
    MainWindowFixture f;
    MainWindow& w = f.open();
    const QString kqd = tmp_->filePath(QStringLiteral("set.kqd"));
    QFile out(kqd);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // Writing only the first 20 bytes of the example file makes reading it fail for too few items.
    out.write(choice == "missing file" ? kExampleFile.left(20) : kExampleFile);
    out.close();
    const QString pdf = tmp_->filePath(QStringLiteral("listing.pdf"));
    if (choice == "broken printer") // it can never write its output
        f.prompter.printers.append(tmp_->filePath(QStringLiteral("gone/listing.pdf")));
    else if (choice != "cancel")
        f.prompter.printers.append(printerChosen ? std::optional(pdf) : std::nullopt);
    if (!message.isEmpty())
        f.prompter.script({PromptAnswer::Ok});
    if (choice.contains("file"))
        f.prompter.files.append(FileChoice{kqd, "set.kqd"});
    bool buttonsLocked = false;
    // Checked while the selection window is open: both main-window buttons must be disabled then,
    // and enabled again once the command has ended.
    whenSelectionShows([&](print::PrintSelectWindow& select) {
        buttonsLocked = !child<QPushButton>(w, "cmdShogoFile")->isEnabled() &&
                        !child<QPushButton>(w, "cmdModeChange")->isEnabled();
        if (choice == "cancel") {
            QTest::mouseClick(child<QPushButton>(select, "cmdPrintCancel"), Qt::LeftButton);
            return;
        }
        if (choice.contains("file")) {
            child<QRadioButton>(select, QStringLiteral("optPrintPosi%1").arg(1))->click();
            QTest::mouseClick(child<QPushButton>(select, "cmdSelectPosiFile"), Qt::LeftButton);
        }
        QTest::mouseClick(child<QPushButton>(select, "cmdPrintSet"), Qt::LeftButton);
    });

    // The action queued above runs while this command shows the selection window.
    f.find<QAction>("mnuFilePrint")->trigger();

    QVERIFY(buttonsLocked);
    QCOMPARE(f.prompter.unexpected, 0);
    if (message.isEmpty()) {
        QVERIFY(f.prompter.asked().isEmpty());
    } else {
        QCOMPARE(f.prompter.asked().size(), 1);
        // %1 stands for the test's folder.
        QCOMPARE(f.prompter.asked()[0].text, message.arg(QDir::toNativeSeparators(tmp_->path())));
    }
    // Every choice except a cancelled selection asks for a printer exactly once, the
    // unreadable-file row included.
    QCOMPARE(f.prompter.printRequests,
             choice == "cancel" ? QList<PrintDialogRequest>{} : QList<PrintDialogRequest>{{}});
    // The PDF exists only after a successful print, and it must then start with "%PDF-".
    QCOMPARE(QFile::exists(pdf), printed);
    if (printed) {
        QFile result(pdf);
        QVERIFY(result.open(QIODevice::ReadOnly));
        QVERIFY(result.read(5) == "%PDF-");
    }
    QCOMPARE(w.printSelection().PrintCancel, choice == "cancel");
    QVERIFY(child<QPushButton>(w, "cmdShogoFile")->isEnabled());
    QVERIFY(child<QPushButton>(w, "cmdModeChange")->isEnabled());
}

// The page setup action must ask for the printer setup once and ask nothing else.
void TestPrint::printerSetup() {
    MainWindowFixture f;
    f.open();
    f.find<QAction>("mnuFilePageSetup")->trigger();
    QCOMPARE(f.prompter.printerSetups, 1);
    QCOMPARE(f.prompter.unexpected, 0);
}

QTEST_MAIN(TestPrint)
#include "tst_print.moc"
