// New, Open, Save and Save As through the real main window, and closing it.

#include "support/children.h"
#include "support/exampleset.h"
#include "support/fixture.h"
#include "support/windowaccess.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

using namespace zz;
using namespace zz::test;
using params::FieldId;

namespace {

// What a fresh set saved with the group hidden right after start looks like.
QByteArray freshFile(const QByteArray& name) {
    // Builds the exact bytes expected on disk: the given name line, then seven CRLF-terminated
    // lines of comma-separated values. Tests compare whole files against it, so any change to a
    // default value or to the line ending breaks them.
    return name + "\r\n1,1,1,0,0\r\n1,1,1,0\r\n1,1,1,0,0\r\n1,1,1,0\r\n"
                  "0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n";
}

FileChoice choice(const QString& path) {
    return {path, QFileInfo(path).fileName()};
}

// Compared verbatim with the question asked by both New and Open when the set has unsaved edits,
// which is offered with Yes/No/Cancel.
const QString kUnsavedOnNew = QStringLiteral("データが変更されています。ファイルに保存しますか？");
// The question asked on closing with unsaved edits; the close test expects it with Yes/No/Cancel
// buttons.
const QString kUnsavedOnClose =
    QStringLiteral("データが変更されています。終了前にファイルに保存しますか？");
// Asked on closing an unchanged set; the close test expects it with OK/Cancel buttons instead of
// Yes/No/Cancel.
const QString kExit = QStringLiteral("DU VE-Zozavado を終了します。");

} // namespace

// Each test builds its own MainWindowFixture, so no window state carries over. Only the temporary
// folder and the working directory are handled around each run by init and cleanup.
class TestFileCommands : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this before every test function and every data row. It gives each run a new
    // empty temporary folder; the previous one is removed when tmp_ is replaced.
    void init();
    // Opening a file makes its folder current (openFile checks QDir::current), so the start folder
    // is restored after each run.
    void cleanup() { QDir::setCurrent(startDir_); }
    void newSet_data();
    void newSet();
    void newAfterNewAsksAgain();
    void openFile();
    void openCancelledOrBroken_data();
    void openCancelledOrBroken();
    void openAsksToSaveFirst_data();
    void openAsksToSaveFirst();
    void shownNameFollowsTheOpenedFile_data();
    void shownNameFollowsTheOpenedFile();
    void openFileNamedAtStart();
    void openFileNamedBroken_data();
    void openFileNamedBroken();
    void saveNewSetAsksForAName();
    void saveWritesTheSetsOwnFile();
    void saveAsProposesDefaultName();
    void failedWriteIsReported();
    void close_data();
    void close();
    void portNoSurvivesRestart();

private:
    // Working directory saved by init and restored by cleanup.
    QString startDir_;
    std::unique_ptr<QTemporaryDir> tmp_;
};

// Stores the working directory first so cleanup can undo the folder change that opening a file
// makes.
void TestFileCommands::init() {
    startDir_ = QDir::currentPath();
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
}

// The rows pair an edit and an answer with whether New finally replaced the set. "cleared" false
// means the set kept its values.
void TestFileCommands::newSet_data() {
    QTest::addColumn<QString>("edit"); // field edited before New, "" for none
    QTest::addColumn<bool>("groupShown");
    QTest::addColumn<int>("answer");           // -1: no question expected
    QTest::addColumn<bool>("saveDialogPicks"); // Yes: the save dialog picks a file
    QTest::addColumn<bool>("cleared");
    // No typed edit means no question; New clears the set at once.
    QTest::newRow("unchanged") << "" << false << -1 << false << true;
    // An edit to the counter alone still counts as unsaved, so New asks.
    QTest::newRow("only the release counter, No")
        << "txtLowKaijoCnt" << true << int(PromptAnswer::No) << false << true;
    QTest::newRow("only the run counter, Cancel")
        << "txtXXXCnt" << true << int(PromptAnswer::Cancel) << false << false;
    QTest::newRow("changed, Cancel")
        << "txtPosi1" << false << int(PromptAnswer::Cancel) << false << false;
    QTest::newRow("changed, No") << "txtPosi1" << false << int(PromptAnswer::No) << false << true;
    QTest::newRow("changed, Yes, saved")
        << "txtPosi1" << false << int(PromptAnswer::Yes) << true << true;
    // Yes opens the save dialog. Cancelling it writes nothing and abandons New, so the old values
    // stay.
    QTest::newRow("changed, Yes, save cancelled keeps the set")
        << "txtPosi1" << false << int(PromptAnswer::Yes) << false << false;
    QTest::newRow("sensor changed, group shown, No")
        << "txtSentanCount" << true << int(PromptAnswer::No) << false << true;
}

// Puts non-default values into two fields, then types one edit through the keyboard when the row
// names a field. After that it triggers New and checks the question, the field values, the shown
// name and the saved file.
void TestFileCommands::newSet() {
    QFETCH(QString, edit);
    QFETCH(bool, groupShown);
    QFETCH(int, answer);
    QFETCH(bool, saveDialogPicks);
    QFETCH(bool, cleared);
    MainWindowFixture f;
    MainWindow& w = f.open();
    f.showGroup(groupShown, true);
    w.setFieldText(FieldId::ComboVel1, QStringLiteral("12"));
    w.setFieldText(FieldId::LowKaijoCnt, QStringLiteral("7"));
    // Values put in by setFieldText would otherwise count as unsaved edits. Clearing the marks
    // leaves only the typed edit, if any, to make New ask.
    w.marks().clearAll();
    if (!edit.isEmpty()) {
        // The edit goes through focus and a key press, the same path a user's typing takes.
        focusByClick(w.findChild<QWidget*>(edit));
        typeKeys(&w, QStringLiteral("5"));
    }
    const QString target = tmp_->filePath(QStringLiteral("saved.kqd"));
    // An answer is scripted only when a question is expected; the check that prompter.unexpected
    // stays 0 catches any other prompt.
    if (answer >= 0)
        f.prompter.script({static_cast<PromptAnswer>(answer)});
    // After Yes the save dialog appears. std::nullopt stands for a cancelled dialog; the chosen
    // path is written only when it picks a file.
    if (answer == int(PromptAnswer::Yes))
        f.prompter.files.append(saveDialogPicks ? std::optional(choice(target)) : std::nullopt);

    f.find<QAction>("mnuFileNew")->trigger();

    if (answer < 0) {
        QVERIFY(f.prompter.asked().isEmpty());
    } else {
        QCOMPARE(f.prompter.asked().size(), 1);
        QCOMPARE(f.prompter.asked()[0],
                 (Prompt{kUnsavedOnNew, PromptIcon::Question, PromptButtons::YesNoCancel}));
    }
    QCOMPARE(f.prompter.unexpected, 0);
    // A cleared set shows "1" in ComboVel1. Otherwise the "12" put in before New is kept.
    QCOMPARE(w.fieldText(FieldId::ComboVel1), cleared ? QStringLiteral("1") : QStringLiteral("12"));
    // New empties LowKaijoCnt only when the group is shown. In the "unchanged" row (cleared, group
    // hidden) the field still reads "7".
    QCOMPARE(w.fieldText(FieldId::LowKaijoCnt),
             cleared && groupShown ? QString() : QStringLiteral("7"));
    if (cleared)
        QCOMPARE(child<QLabel>(w, "lblShowName")->text(), QStringLiteral("新規作成"));
    // Only the "changed, Yes, saved" row picks a file, so only there must saved.kqd exist.
    QCOMPARE(QFile::exists(target), saveDialogPicks);
    QVERIFY(child<QPushButton>(w, "cmdFileOpen")->isEnabled());
}

// New itself leaves a change behind, so a second New in a row must ask once, even though the first
// asked nothing.
void TestFileCommands::newAfterNewAsksAgain() {
    MainWindowFixture f;
    MainWindow& w = f.open();
    w.setFieldText(FieldId::Posi1, QStringLiteral("100"));
    w.marks().clearAll();
    f.find<QAction>("mnuFileNew")->trigger(); // empties txtPosi1, which marks it
    QVERIFY(f.prompter.asked().isEmpty());
    f.prompter.script({PromptAnswer::No});
    f.find<QAction>("mnuFileNew")->trigger();
    QCOMPARE(f.prompter.asked().size(), 1);
}

// Opens the example set from a file named renamed.kqd, through the button rather than the menu,
// and checks the dialog request, the loaded values and the state after loading.
void TestFileCommands::openFile() {
    const QString path = tmp_->filePath(QStringLiteral("renamed.kqd"));
    writeFile(path, kExampleFile);
    MainWindowFixture f;
    MainWindow& w = f.open();
    f.showGroup(true, true);
    f.prompter.files.append(choice(path));
    QTest::mouseClick(child<QPushButton>(w, "cmdFileOpen"), Qt::LeftButton);

    // Exactly one file dialog is requested, and every field of that request is checked.
    QCOMPARE(f.prompter.fileRequests.size(), 1);
    const FileDialogRequest& r = f.prompter.fileRequests[0];
    QCOMPARE(r.kind, FileDialogRequest::Kind::Open);
    QCOMPARE(r.title, QStringLiteral("ＫＱデータファイルを開く"));
    // The filter is written as description|pattern pairs separated by "|".
    QCOMPARE(r.filter, QStringLiteral("ＫＱデータファイル(*.kqd)|*.kqd|すべてのファイル(*.*)|*.*"));
    QCOMPARE(r.initialName, QString());
    QCOMPARE(r.defaultExtension, QStringLiteral("kqd"));
    QVERIFY(r.fileMustExist);

    // These values come from kExampleFile. A change to that example data must be mirrored here.
    QCOMPARE(w.fieldText(FieldId::ComboVel1), QStringLiteral("10"));
    QCOMPARE(w.fieldText(FieldId::Posi1Gensoku), QStringLiteral("2"));
    QCOMPARE(w.fieldText(FieldId::Posi1), QStringLiteral("120"));
    QCOMPARE(w.fieldText(FieldId::Posi2), QStringLiteral("300"));
    QCOMPARE(w.fieldText(FieldId::Posi2Timer), QStringLiteral("3"));
    QCOMPARE(w.fieldText(FieldId::HomePosi), QStringLiteral("400"));
    QCOMPARE(w.fieldText(FieldId::NoWorkCount), QStringLiteral("30"));
    QCOMPARE(w.fieldText(FieldId::RevDir), QStringLiteral("0"));
    QCOMPARE(w.fieldText(FieldId::Hensu2), QStringLiteral("100"));
    // The shown name is the file's own: the one Save writes.
    QCOMPARE(child<QLabel>(w, "lblShowName")->text(), QFileInfo(path).completeBaseName());
    // A freshly loaded set has no marks and reports no change, so New or Close right after would
    // not ask.
    QVERIFY(!w.marks().any());
    QVERIFY(!w.changedTest());
    // Opening makes the folder of the picked file current; cleanup restores the start folder
    // afterwards.
    QCOMPARE(QDir::current(), QDir(tmp_->path()));
    QVERIFY(child<QPushButton>(w, "cmdFileOpen")->isEnabled());
    QVERIFY(f.find<QAction>("mnuFileOpen")->isEnabled());
}

void TestFileCommands::openCancelledOrBroken_data() {
    // Each row is a file to open. The checks expect the one message, the unchanged set and usable
    // commands.
    QTest::addColumn<QByteArray>("contents"); // empty: the dialog is cancelled
    QTest::addColumn<QString>("reason");      // what the message gives as the reason
    QTest::newRow("cancelled") << QByteArray() << QString();
    // Unlike freshFile's layout, the last value line here has three values instead of four.
    QTest::newRow("30 items") << QByteArray("a.kqd\r\n1,1,1,1,1\r\n1,1,1,1\r\n1,1,1,1,1\r\n"
                                            "1,1,1,1\r\n1,1,1,1\r\n1,1,1,1\r\n1,1,1\r\n")
                              << QStringLiteral("項目が足りません");
    // 5 bytes repeated 1000 times gives 5000 bytes of non-text data. An empty reason only requires
    // that the third message line is not empty.
    QTest::newRow("binary") << QByteArray("\x00\xff\x81,\"", 5).repeated(1000)
                            << QStringLiteral("");
    // "-" writes no file, so the picked path does not exist when Open reads it.
    QTest::newRow("missing") << QByteArray("-") << QStringLiteral("");
}

void TestFileCommands::openCancelledOrBroken() {
    // A file that cannot be read or holds no parameter set is named in one
    // message with the reason; the set stays. A cancelled dialog says nothing.
    QFETCH(QByteArray, contents);
    QFETCH(QString, reason);
    MainWindowFixture f;
    MainWindow& w = f.open();
    w.setFieldText(FieldId::Posi1, QStringLiteral("77"));
    w.marks().clearAll();
    const QString path = tmp_->filePath(QStringLiteral("broken.kqd"));
    // Removed first so the "-" row really finds no file at that path.
    QFile::remove(path);
    if (contents.isEmpty()) {
        f.prompter.files.append(std::nullopt);
    } else {
        if (contents != "-")
            writeFile(path, contents);
        f.prompter.files.append(choice(path));
        // The single error message is answered with OK. The dialog-cancelled row scripts nothing,
        // since no message may appear there.
        f.prompter.script({PromptAnswer::Ok});
    }
    f.find<QAction>("mnuFileOpen")->trigger();
    QCOMPARE(w.fieldText(FieldId::Posi1), QStringLiteral("77"));
    // A failed open leaves the new-set label and no own file path, so a later Save would still ask
    // for a name.
    QCOMPARE(child<QLabel>(w, "lblShowName")->text(), QStringLiteral("新規作成"));
    QCOMPARE(MainWindowTestAccess::ownFilePath(w), QString());
    QCOMPARE(f.prompter.unexpected, 0);
    if (contents.isEmpty()) {
        QVERIFY(f.prompter.asked().isEmpty());
    } else {
        QCOMPARE(f.prompter.asked().size(), 1);
        // The message has three CRLF-separated lines: a fixed heading, the path in native
        // separators, and the reason.
        const QStringList lines = f.prompter.asked()[0].text.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("ファイルを読み込めませんでした。"));
        QCOMPARE(lines[1], QDir::toNativeSeparators(path));
        QVERIFY2(!lines[2].isEmpty() && lines[2].contains(reason), qPrintable(lines[2]));
    }
    // After the failure the window's commands must still be enabled.
    QVERIFY(child<QPushButton>(w, "cmdFileOpen")->isEnabled());
    QVERIFY(child<QPushButton>(w, "cmdModeChange")->isEnabled());
    QVERIFY(f.find<QAction>("mnuFileSave")->isEnabled());
}

// Open must first settle unsaved edits the way New does; "opened" says whether the example set
// finally replaced them.
void TestFileCommands::openAsksToSaveFirst_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("savePicks"); // after Yes: the save dialog picks a file
    QTest::addColumn<bool>("opened");
    QTest::newRow("Cancel") << int(PromptAnswer::Cancel) << false << false;
    QTest::newRow("No") << int(PromptAnswer::No) << false << true;
    QTest::newRow("Yes, saved") << int(PromptAnswer::Yes) << true << true;
    // Yes with a cancelled save dialog abandons Open, as it abandons New.
    QTest::newRow("Yes, save cancelled") << int(PromptAnswer::Yes) << false << false;
}

void TestFileCommands::openAsksToSaveFirst() {
    // Opening replaces the set as New does: unsaved edits are asked about,
    // and kept unless the user lets them go or they were saved.
    QFETCH(int, answer);
    QFETCH(bool, savePicks);
    QFETCH(bool, opened);
    const QString path = tmp_->filePath(QStringLiteral("other.kqd"));
    writeFile(path, kExampleFile);
    const QString saved = tmp_->filePath(QStringLiteral("edits.kqd"));
    QFile::remove(saved);
    MainWindowFixture f;
    MainWindow& w = f.open();
    // The typed "77" makes the set unsaved, so Open must ask before replacing it.
    focusByClick(child<QLineEdit>(w, "txtPosi1"));
    typeKeys(&w, QStringLiteral("77"));
    f.prompter.script({static_cast<PromptAnswer>(answer)});
    if (answer == int(PromptAnswer::Yes))
        f.prompter.files.append(savePicks ? std::optional(choice(saved)) : std::nullopt);
    // The open dialog comes after any save dialog, so its file is queued second, and only in rows
    // where Open goes on.
    if (answer != int(PromptAnswer::Cancel) && opened)
        f.prompter.files.append(choice(path));

    QTest::mouseClick(child<QPushButton>(w, "cmdFileOpen"), Qt::LeftButton);

    QCOMPARE(f.prompter.asked().size(), 1);
    QCOMPARE(f.prompter.asked()[0],
             (Prompt{kUnsavedOnNew, PromptIcon::Question, PromptButtons::YesNoCancel}));
    QCOMPARE(f.prompter.unexpected, 0);
    // "120" is Posi1 in kExampleFile; "77" means the typed edit survived.
    QCOMPARE(w.fieldText(FieldId::Posi1), opened ? QStringLiteral("120") : QStringLiteral("77"));
    QCOMPARE(w.changedTest(), !opened);
    QCOMPARE(QFile::exists(saved), savePicks);
    // The saved file holds the typed value as one comma-separated item.
    if (savePicks)
        QVERIFY(readFile(saved).contains(",77,"));
}

// Whatever name is stored inside the file, the label shows the name of the file that was opened.
void TestFileCommands::shownNameFollowsTheOpenedFile_data() {
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<QString>("shown");
    QTest::newRow("stored name of another file") << "kqdata1.kqd"
                                                 << "line5";
    QTest::newRow("stored name too short") << "ab"
                                           << "line5";
    QTest::newRow("no stored name") << ""
                                    << "line5";
}

// Opens two files in a row to show that the label and the own path follow the second file, not the
// first.
void TestFileCommands::shownNameFollowsTheOpenedFile() {
    // The window never names another file than the one Save writes.
    QFETCH(QString, storedName);
    QFETCH(QString, shown);
    const QString first = tmp_->filePath(QStringLiteral("first.kqd"));
    writeFile(first, kExampleFile);
    const QString second = tmp_->filePath(QStringLiteral("line5.kqd"));
    QByteArray bytes = kExampleFile;
    // The stored name line is swapped for the row's value. The empty row leaves an empty first
    // line.
    bytes.replace("kqdata1.kqd", storedName.toLatin1());
    writeFile(second, bytes);
    MainWindowFixture f;
    MainWindow& w = f.open();
    // openParameterFile reports success as true; a false result would fail here before any label
    // check.
    QVERIFY(w.openParameterFile(first));
    QCOMPARE(child<QLabel>(w, "lblShowName")->text(), QStringLiteral("first"));
    QVERIFY(w.openParameterFile(second));
    QCOMPARE(child<QLabel>(w, "lblShowName")->text(), shown);
    // The own path is the file just opened, so Save would write line5.kqd.
    QCOMPARE(MainWindowTestAccess::ownFilePath(w), second);
}

// Loads a file by name alone, then edits and saves it, to show that the file then belongs to the
// set.
void TestFileCommands::openFileNamedAtStart() {
    // A file named on the command line (a double-click in the file manager)
    // loads as Open loads the file picked in its dialog, without the dialog.
    const QString path = tmp_->filePath(QStringLiteral("renamed.kqd"));
    writeFile(path, kExampleFile);
    MainWindowFixture f;
    MainWindow& w = f.open();
    // Called directly with the path: no file dialog is requested and no question is asked.
    w.openFileNamed(path);

    QVERIFY(f.prompter.fileRequests.isEmpty());
    QVERIFY(f.prompter.asked().isEmpty());
    QCOMPARE(w.fieldText(FieldId::Posi1), QStringLiteral("120"));
    QCOMPARE(w.fieldText(FieldId::Posi2), QStringLiteral("300"));
    QCOMPARE(child<QLabel>(w, "lblShowName")->text(), QStringLiteral("renamed"));
    QVERIFY(!w.changedTest());
    QCOMPARE(MainWindowTestAccess::ownFilePath(w), path);
    QCOMPARE(QDir::current(), QDir(tmp_->path()));
    QVERIFY(child<QPushButton>(w, "cmdFileOpen")->isEnabled());
    QVERIFY(f.find<QAction>("mnuFileSave")->isEnabled());

    // Save then writes that file, without a dialog.
    w.setFieldText(FieldId::Posi1, QStringLiteral("200"));
    QVERIFY(w.cmdSaveFile_Click());
    QVERIFY(f.prompter.fileRequests.isEmpty());
    // The saved first line is the file's own name, "renamed.kqd", not the name stored inside the
    // example. The typed 200 replaces 120 as the fourth value of the next line.
    QVERIFY(readFile(path).startsWith("renamed.kqd\r\n10,1,2,200,5\r\n"));
}

// The rows cover a file that is absent and one whose last value line is short.
void TestFileCommands::openFileNamedBroken_data() {
    QTest::addColumn<QByteArray>("contents"); // empty: there is no such file
    QTest::newRow("missing") << QByteArray();
    QTest::newRow("30 items") << QByteArray("a.kqd\r\n1,1,1,1,1\r\n1,1,1,1\r\n1,1,1,1,1\r\n"
                                            "1,1,1,1\r\n1,1,1,1\r\n1,1,1,1\r\n1,1,1\r\n");
}

// A file named at start that cannot be read reports a single message, but the set stays new and
// empty.
void TestFileCommands::openFileNamedBroken() {
    QFETCH(QByteArray, contents);
    const QString path = tmp_->filePath(QStringLiteral("given.kqd"));
    if (!contents.isEmpty())
        writeFile(path, contents);
    MainWindowFixture f;
    MainWindow& w = f.open();
    w.openFileNamed(path);

    // Said once, with the path and the reason; the new set stays and every
    // command is usable.
    QCOMPARE(f.prompter.asked().size(), 1);
    // Only the heading and path lines are fixed; the reason line differs between the rows.
    QVERIFY(f.prompter.asked()[0].text.startsWith(
        QStringLiteral("ファイルを読み込めませんでした。\r\n") + QDir::toNativeSeparators(path) +
        "\r\n"));
    QCOMPARE(child<QLabel>(w, "lblShowName")->text(), QStringLiteral("新規作成"));
    // Posi1 is empty in a fresh set, showing that nothing from the broken file was loaded.
    QVERIFY(w.fieldText(FieldId::Posi1).isEmpty());
    QVERIFY(MainWindowTestAccess::ownFilePath(w).isEmpty());
    QVERIFY(child<QPushButton>(w, "cmdFileOpen")->isEnabled());
    QVERIFY(child<QPushButton>(w, "cmdModeChange")->isEnabled());
}

// Saves a new set through the button, then saves again to show that the second Save needs no
// dialog.
void TestFileCommands::saveNewSetAsksForAName() {
    MainWindowFixture f;
    MainWindow& w = f.open();
    // Setting a mark directly makes the set count as changed without altering any value.
    w.marks().set(FieldId::Posi1);
    const QString path = tmp_->filePath(QStringLiteral("kqdata1.kqd"));
    f.prompter.files.append(choice(path));
    // The set has no own file yet, so Save must first show a save dialog.
    QTest::mouseClick(child<QPushButton>(w, "cmdSaveFile"), Qt::LeftButton);

    QCOMPARE(f.prompter.fileRequests.size(), 1);
    QCOMPARE(f.prompter.fileRequests[0].kind, FileDialogRequest::Kind::Save);
    QCOMPARE(f.prompter.fileRequests[0].filter,
             QStringLiteral("ＫＱデータファイル(*.kqd)|*.kqd|すべてのファイル(*.*)|*.*"));
    QVERIFY(f.prompter.fileRequests[0].confirmOverwrite);
    // The values were never altered, so the written bytes equal the fresh layout under the picked
    // name.
    QCOMPARE(readFile(path), freshFile("kqdata1.kqd"));
    QCOMPARE(child<QLabel>(w, "lblShowName")->text(), QStringLiteral("kqdata1"));
    QVERIFY(!w.changedTest());
    QCOMPARE(MainWindowTestAccess::ownFilePath(w), path);
    QVERIFY(child<QPushButton>(w, "cmdSaveFile")->isEnabled());

    // The set now has a name: Save writes again without a dialog.
    w.setFieldText(FieldId::Posi1, QStringLiteral("5"));
    QTest::mouseClick(child<QPushButton>(w, "cmdSaveFile"), Qt::LeftButton);
    // The count stays at 1: the second Save wrote the known path without a dialog. The 5 appears
    // as the fourth value of the second line.
    QCOMPARE(f.prompter.fileRequests.size(), 1);
    QVERIFY(readFile(path).contains("\r\n1,1,1,5,0\r\n"));
}

void TestFileCommands::saveWritesTheSetsOwnFile() {
    // The set is opened from D/a.kqd; a later dialog makes folder E current,
    // which holds another a.kqd. Save must write D/a.kqd and leave E alone.
    QDir root(tmp_->path());
    // Two sibling folders hold files with the same name, so only the path can tell them apart.
    QVERIFY(root.mkdir(QStringLiteral("D")) && root.mkdir(QStringLiteral("E")));
    const QString own = root.filePath(QStringLiteral("D/a.kqd"));
    const QString other = root.filePath(QStringLiteral("E/a.kqd"));
    QByteArray stored = kExampleFile;
    // The stored name is made to match the file name, so the written first line is known in
    // advance.
    stored.replace("kqdata1.kqd", "a.kqd");
    writeFile(own, stored);
    writeFile(other, "someone else's file");

    MainWindowFixture f;
    MainWindow& w = f.open();
    f.prompter.files.append(choice(own));
    w.cmdFileOpen_Click();
    QCOMPARE(child<QLabel>(w, "lblShowName")->text(), QStringLiteral("a"));
    // Changes the current folder the way a later dialog would.
    QDir::setCurrent(root.filePath(QStringLiteral("E")));

    w.setFieldText(FieldId::Posi1, QStringLiteral("200"));
    QVERIFY(w.cmdSaveFile_Click());
    // The only dialog request is the Open made earlier, so Save asked for no name.
    QVERIFY(f.prompter.fileRequests.size() == 1);
    QCOMPARE(readFile(other), QByteArray("someone else's file"));
    // The written file's first line is "a.kqd", and 200 replaces 120 as the fourth value of the
    // next line.
    QVERIFY(readFile(own).startsWith("a.kqd\r\n10,1,2,200,5\r\n"));
    QVERIFY(f.prompter.asked().isEmpty());
}

// Checks the Save As dialog request for a new set and the file it writes under a non-ASCII name.
void TestFileCommands::saveAsProposesDefaultName() {
    MainWindowFixture f;
    MainWindow& w = f.open();
    const QString path = tmp_->filePath(QStringLiteral("名前.kqd"));
    f.prompter.files.append(choice(path));
    QVERIFY(w.mnuFileSaveAs_Click());
    const FileDialogRequest& r = f.prompter.fileRequests[0];
    QCOMPARE(r.kind, FileDialogRequest::Kind::Save);
    QCOMPARE(r.title, QStringLiteral("名前を付けてファイルに保存"));
    // Unlike the Open and Save filters, this one offers only the kqd pair, followed by a trailing
    // "|".
    QCOMPARE(r.filter, QStringLiteral("ＫＱデータファイル(*.kqd)|*.kqd|"));
    // A new set proposes this default name in the dialog.
    QCOMPARE(r.initialName, QStringLiteral("kqdata1.kqd"));
    QCOMPARE(r.defaultExtension, QStringLiteral("kqd"));
    QVERIFY(r.confirmOverwrite && r.hideReadOnly && r.pathMustExist);
    // The name line is written in CP932.
    QCOMPARE(readFile(path), freshFile("\x96\xbc\x91\x4f.kqd"));
    // The label shows the chosen base name in its Unicode form, while the file's name line holds
    // the encoded bytes.
    QCOMPARE(child<QLabel>(w, "lblShowName")->text(), QStringLiteral("名前"));
}

void TestFileCommands::failedWriteIsReported() {
    // The folder of the picked name is a plain file: the write cannot succeed.
    const QString blocker = tmp_->filePath(QStringLiteral("blocker"));
    writeFile(blocker, "x");
    // The path leads through a regular file, so the folder part cannot exist.
    const QString path = blocker + QStringLiteral("/set.kqd");
    MainWindowFixture f;
    MainWindow& w = f.open();
    w.setFieldText(FieldId::Posi1, QStringLiteral("5"));
    f.prompter.files.append(choice(path));
    // OK answers the one error message the failed write shows.
    f.prompter.script({PromptAnswer::Ok});
    // cmdSaveFile_Click returns false when nothing was written.
    QVERIFY(!w.cmdSaveFile_Click());
    QCOMPARE(f.prompter.asked().size(), 1);
    QVERIFY2(f.prompter.asked()[0].text.contains(QDir::toNativeSeparators(path)),
             qPrintable(f.prompter.asked()[0].text));
    // The write error is shown with no icon, unlike the questions, which use the question icon.
    QCOMPARE(f.prompter.asked()[0].icon, PromptIcon::None);
    // After a failed write the set stays unnamed and unsaved, and Save stays available for another
    // try.
    QCOMPARE(child<QLabel>(w, "lblShowName")->text(), QStringLiteral("新規作成"));
    QVERIFY(w.changedTest());
    QVERIFY(child<QPushButton>(w, "cmdSaveFile")->isEnabled());
}

// Each row gives the edit, the expected question and answer, whether to close through the menu,
// and whether the window finally closes.
void TestFileCommands::close_data() {
    QTest::addColumn<QString>("edit"); // "" for an unchanged set
    QTest::addColumn<bool>("groupShown");
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("savePicks");
    QTest::addColumn<bool>("byMenu");
    QTest::addColumn<bool>("closed");
    QTest::newRow("unchanged, OK")
        << "" << false << kExit << int(PromptAnswer::Ok) << false << false << true;
    QTest::newRow("unchanged, Cancel")
        << "" << false << kExit << int(PromptAnswer::Cancel) << false << false << false;
    // The same as the Cancel row above, but through the Exit menu item instead of closing the
    // window directly.
    QTest::newRow("menu, Cancel") << "" << false << kExit << int(PromptAnswer::Cancel) << false
                                  << true << false;
    // An edit to the counter alone is enough to switch the question to the unsaved one.
    QTest::newRow("release counter alone") << "txtLowKaijoCnt" << true << kUnsavedOnClose
                                           << int(PromptAnswer::No) << false << false << true;
    // A save writes the hidden group's values too: its edits count.
    QTest::newRow("sensor edit, group hidden") << "txtSentanCount" << false << kUnsavedOnClose
                                               << int(PromptAnswer::No) << false << false << true;
    QTest::newRow("changed, No") << "txtPosi2" << false << kUnsavedOnClose << int(PromptAnswer::No)
                                 << false << false << true;
    QTest::newRow("changed, Cancel") << "txtPosi2" << false << kUnsavedOnClose
                                     << int(PromptAnswer::Cancel) << false << true << false;
    QTest::newRow("changed, Yes, saved")
        << "txtPosi2" << false << kUnsavedOnClose << int(PromptAnswer::Yes) << true << true << true;
    QTest::newRow("changed, Yes, save cancelled stays open")
        << "txtPosi2" << false << kUnsavedOnClose << int(PromptAnswer::Yes) << false << false
        << false;
}

// Closes the window after an optional edit, with port 2 chosen and open. It then checks the
// question, the visibility, the stored port number and any saved file.
void TestFileCommands::close() {
    QFETCH(QString, edit);
    QFETCH(bool, groupShown);
    QFETCH(QString, question);
    QFETCH(int, answer);
    QFETCH(bool, savePicks);
    QFETCH(bool, byMenu);
    QFETCH(bool, closed);
    MainWindowFixture f;
    MainWindow& w = f.open();
    if (!edit.isEmpty()) {
        // The group is shown while the field is set, then switched to the row's choice, so
        // hidden-group edits are tested too.
        f.showGroup(true, true);
        // findRule turns the widget name from the row into the field id used by setFieldText.
        w.setFieldText(params::findRule(edit)->id, QStringLiteral("9"));
        f.showGroup(groupShown, true);
    }
    changeOptions(w, [](OptionsState& o) { o.portNo = 2; });
    // The port is opened so the test can check that closing releases it.
    f.port.open(2);
    f.prompter.script({static_cast<PromptAnswer>(answer)});
    const QString target = tmp_->filePath(QStringLiteral("closing.kqd"));
    if (answer == int(PromptAnswer::Yes))
        f.prompter.files.append(savePicks ? std::optional(choice(target)) : std::nullopt);

    if (byMenu)
        f.find<QAction>("mnuFileExit")->trigger();
    else
        w.close();

    QCOMPARE(f.prompter.asked().size(), 1);
    QCOMPARE(f.prompter.asked()[0].text, question);
    QCOMPARE(f.prompter.asked()[0].icon, PromptIcon::Question);
    QCOMPARE(f.prompter.asked()[0].buttons,
             question == kExit ? PromptButtons::OkCancel : PromptButtons::YesNoCancel);
    QCOMPARE(w.isVisible(), !closed);
    // PortNo reaches the settings store only when the window really closes; a cancelled close
    // writes nothing.
    QCOMPARE(f.settings.contains(QStringLiteral("Settings"), QStringLiteral("PortNo")), closed);
    if (closed) {
        QCOMPARE(f.settings.value(QStringLiteral("Settings"), QStringLiteral("PortNo"), {}),
                 QStringLiteral("2"));
        // A completed close leaves the port closed.
        QVERIFY(!f.port.isOpen());
    }
    // The target exists only when Yes was answered and the save dialog picked it.
    QCOMPARE(QFile::exists(target), savePicks);
    QCOMPARE(f.prompter.unexpected, 0);
}

// A port number stored on close is read back by a second window that starts from the same
// settings.
void TestFileCommands::portNoSurvivesRestart() {
    MemorySettingsStore settings;
    {
        MainWindowFixture f;
        MainWindow& w = f.open();
        changeOptions(w, [](OptionsState& o) { o.portNo = 3; });
        // The set is unchanged, so closing asks the exit question, which is answered with OK.
        f.prompter.script({PromptAnswer::Ok});
        w.close();
        // The store is copied out before the first fixture is destroyed at the end of the block.
        settings = f.settings;
    }
    MainWindowFixture again;
    again.settings = settings;
    // The second fixture starts from the copied settings, so its window reports port 3.
    QCOMPARE(again.open().portNo(), 3);
}

// QTEST_MAIN creates the application object and runs every private slot in order. The moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
