// Verification against a file through the real main window.

#include "support/children.h"
#include "support/exampleset.h"
#include "support/fixture.h"
#include "support/windowaccess.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

using namespace zz;
using namespace zz::test;
using params::FieldId;

namespace {

// Everything a verification must leave as it was.
struct WindowState {
    params::ParameterSet set;
    QList<bool> marks;
    params::HeldValues held;
    QString title;
    QString shownName;
    // The defaulted comparison checks all five members one by one, so a change to the set, any
    // mark, the held values, the title or the label text makes two snapshots unequal.
    bool operator==(const WindowState&) const = default;
};

// Fills every field but marks in the brace initializer, then appends one mark per rule of
// params::fieldTable() in table order, so two snapshots line up index by index.
WindowState stateOf(const MainWindow& w) {
    WindowState s{w.parameterSet(),
                  {},
                  w.held(),
                  w.titleOfShowFile(),
                  child<QLabel>(w, "lblShowName")->text()};
    for (const params::FieldRule& r : params::fieldTable())
        s.marks << w.marks().isSet(r.id);
    return s;
}

// Both empty-field rows expect this same text, shown before any file dialog opens.
const QString kIncomplete =
    QStringLiteral("データが入力されていない箇所があります。\r\n"
                   "データをすべて入力するか、ファイルからデータを読み込んでから実行して下さい。");

} // namespace

class TestVerifyCommand : public QObject {
    Q_OBJECT
private slots:
    void init();
    // Restores the directory that init recorded, so a change of the working directory during one
    // row does not carry over into the next.
    void cleanup() { QDir::setCurrent(startDir_); }
    void verifyAgainstFile_data();
    void verifyAgainstFile();
    void buttonLocksTheCommandsMenuDoesNot_data();
    void buttonLocksTheCommandsMenuDoesNot();

private:
    QString startDir_;
    std::unique_ptr<QTemporaryDir> tmp_;
};

void TestVerifyCommand::init() {
    startDir_ = QDir::currentPath();
    // Each row gets a new temporary directory; replacing the pointer destroys the previous row's
    // directory.
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
}

void TestVerifyCommand::verifyAgainstFile_data() {
    QTest::addColumn<bool>("groupShown");
    QTest::addColumn<QString>("field"); // a field given another text before verifying
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("dialog");     // whether the file dialog comes up
    QTest::addColumn<bool>("picked");     // whether it picks the file
    QTest::addColumn<QString>("message"); // "" for none
    QTest::addColumn<QString>("details");

    const QString match =
        QStringLiteral("画面に表示中のデータと kqdata1.kqd のデータは一致しています。");
    QTest::newRow("match, group shown") << true << ""
                                        << "" << kExampleFile << true << true << match << "";
    // The first 13 bytes of the example file are replaced by another name line, and the message
    // names other.kqd rather than picked.kqd, so the reported name comes from inside the file.
    QTest::newRow("stored name after a rename on disk")
        << false << ""
        << "" << QByteArray("other.kqd\r\n" + kExampleFile.mid(13)) << true << true
        << QStringLiteral("画面に表示中のデータと other.kqd のデータは一致しています。") << "";
    // The file's speed becomes 12 and the screen's Posi2 becomes 301, so two values differ; the
    // details list each one as screen then file, in that order.
    QTest::newRow("speed and position No.2 differ")
        << true << "txtPosi2"
        << "301" << QByteArray(kExampleFile).replace("10,1,2,120", "12,1,2,120") << true << true
        << QStringLiteral("照合の結果、高速－速度、位置No.2、の値がちがっています。")
        << QStringLiteral("ちがっている値（画面／ファイル）\r\n"
                          "高速－速度：画面 10　／　ファイル 12\r\n"
                          "位置No.2：画面 301　／　ファイル 300");
    QTest::newRow("only SP2 differs")
        << true << "txtHensu2"
        << "99" << kExampleFile << true << true
        << QStringLiteral("照合の結果、SP2の値がちがっています。")
        << QStringLiteral("ちがっている値（画面／ファイル）\r\nSP2：画面 99　／　ファイル 100");
    // While the group is hidden, its own emptied field and its changed record in the file still
    // give the match message.
    QTest::newRow("group hidden: its values and empty fields do not count")
        << false << "txtHomeSokudo"
        << "" << QByteArray(kExampleFile).replace("8,400,4,50", "1,1,1,1") << true << true << match
        << "";
    QTest::newRow("empty field blocks before the dialog")
        << false << "txtPosi1Timer"
        << "" << kExampleFile << false << false << kIncomplete << "";
    QTest::newRow("empty group field blocks while shown")
        << true << "txtHensu1"
        << "" << kExampleFile << false << false << kIncomplete << "";
    // 65536 is one more than 65535, the largest 16-bit unsigned value, so the range message comes
    // before any dialog.
    QTest::newRow("value beyond its integer blocks before the dialog")
        << false << "txtPosi2Timer"
        << "65536" << kExampleFile << false << false
        << QStringLiteral("「低速－停止時間」の値が照合できる範囲を超えています。\r\n"
                          "値を確認してから実行して下さい。")
        << "";
    // A cancelled dialog uses up the queued choice and shows no message at all.
    QTest::newRow("dialog cancelled") << true << ""
                                      << "" << kExampleFile << true << false << ""
                                      << "";
    // Cutting the file at its last ",100" leaves it one item short; the %1 in the message becomes
    // the picked path in native form.
    QTest::newRow("file with 30 items is named with the reason")
        << true << ""
        << "" << kExampleFile.left(kExampleFile.lastIndexOf(",100")) << true << true
        << QStringLiteral("ファイルを読み込めませんでした。\r\n%1\r\n"
                          "ＫＱデータファイルの項目が足りません。")
        << "";
}

void TestVerifyCommand::verifyAgainstFile() {
    QFETCH(bool, groupShown);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QByteArray, file);
    QFETCH(bool, dialog);
    QFETCH(bool, picked);
    QFETCH(QString, message);
    QFETCH(QString, details);

    MainWindowFixture f;
    MainWindow& w = f.open();
    f.showGroup(groupShown, true);
    showExampleSet(w);
    if (!field.isEmpty())
        w.setFieldText(params::findRule(field)->id, text);
    // HomePosi and the title get values the command must not touch, so resetting either would
    // break the comparison with the snapshot.
    MainWindowTestAccess::held(w).HomePosi = 7;
    MainWindowTestAccess::setTitleOfShowFile(w, QStringLiteral("shown"));
    w.showTitle();
    const QString path = tmp_->filePath(QStringLiteral("picked.kqd"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();
    // A choice is queued only when the dialog should appear; the empty-queue check after the click
    // then proves the dialog ran, and a zero unexpected count proves nothing more was asked.
    if (dialog) {
        f.prompter.files.append(picked ? std::optional(FileChoice{path, "picked.kqd"})
                                       : std::nullopt);
    }
    // A single Ok answer is scripted for the one expected message.
    if (!message.isEmpty())
        f.prompter.script({PromptAnswer::Ok});
    // The snapshot is taken after all setup, so the comparison covers only what the click itself
    // changes.
    const WindowState before = stateOf(w);

    QTest::mouseClick(child<QPushButton>(w, "cmdShogoFile"), Qt::LeftButton);

    QCOMPARE(f.prompter.unexpected, 0);
    QVERIFY(f.prompter.files.isEmpty());
    if (dialog) {
        FileDialogRequest expected;
        expected.kind = FileDialogRequest::Kind::Open;
        expected.title = QStringLiteral("照合するＫＱデータファイルを選択する");
        expected.filter =
            QStringLiteral("ＫＱデータファイル(*.kqd)|*.kqd|すべてのファイル(*.*)|*.*");
        expected.defaultExtension = QStringLiteral("kqd");
        expected.fileMustExist = true;
        // Exactly one open-file request is expected, with this title, filter, default extension
        // and must-exist flag.
        QCOMPARE(f.prompter.fileRequests, QList<FileDialogRequest>{expected});
    }
    if (message.isEmpty()) {
        QVERIFY(f.prompter.asked().isEmpty());
    } else {
        QCOMPARE(f.prompter.asked().size(), 1);
        // %1 stands for the picked file.
        QCOMPARE(f.prompter.asked()[0].text,
                 message.contains(u"%1") ? message.arg(QDir::toNativeSeparators(path)) : message);
        QCOMPARE(f.prompter.asked()[0].details, details);
        QCOMPARE(f.prompter.asked()[0].icon, PromptIcon::None);
        QCOMPARE(f.prompter.asked()[0].buttons, PromptButtons::Ok);
    }
    // Whether the data match, differ or cannot be read, the verification leaves the window state
    // as it was.
    QVERIFY(stateOf(w) == before);
    // Once the command has finished, both the button and the menu item are enabled again.
    QVERIFY(child<QPushButton>(w, "cmdShogoFile")->isEnabled());
    QVERIFY(child<QAction>(w, "mnuFileNew")->isEnabled());
}

void TestVerifyCommand::buttonLocksTheCommandsMenuDoesNot_data() {
    QTest::addColumn<bool>("byButton");
    QTest::addColumn<bool>("atTheDialog"); // else at the empty-field message
    QTest::newRow("button, file dialog") << true << true;
    QTest::newRow("button, empty-field message") << true << false;
    QTest::newRow("menu, file dialog") << false << true;
    QTest::newRow("menu, empty-field message") << false << false;
}

// The prompter hook records the enabled state of 7 buttons and 8 actions while the dialog or
// message is up, and it compares how the window looks when started by the button and when started
// by the menu.
void TestVerifyCommand::buttonLocksTheCommandsMenuDoesNot() {
    QFETCH(bool, byButton);
    QFETCH(bool, atTheDialog);
    MainWindowFixture f;
    MainWindow& w = f.open();
    showExampleSet(w);
    // Emptying Posi1 makes the command stop at the empty-field message instead of opening the
    // dialog.
    if (!atTheDialog)
        w.setFieldText(FieldId::Posi1, QString());
    // Cancels the dialog if it comes up; in the empty-field rows the dialog never opens, so this
    // choice stays unused.
    f.prompter.files.append(std::nullopt);
    if (!atTheDialog)
        f.prompter.script({PromptAnswer::Ok});
    QList<bool> enabled;
    // Runs while a prompt is showing, whether that prompt is the file dialog or the message.
    f.prompter.onPrompt = [&] {
        for (QWidget* b :
             {child<QPushButton>(w, "cmdFileOpen"), child<QPushButton>(w, "cmdSaveFile"),
              child<QPushButton>(w, "cmdLoadtoCt"), child<QPushButton>(w, "cmdGetfromCt"),
              child<QPushButton>(w, "cmdShogoCt"), child<QPushButton>(w, "cmdShogoFile"),
              child<QPushButton>(w, "cmdModeChange")})
            enabled << b->isEnabled();
        for (QAction* a :
             {child<QAction>(w, "mnuFileNew"), child<QAction>(w, "mnuFileOpen"),
              child<QAction>(w, "mnuFileGetfromCt"), child<QAction>(w, "mnuFileSave"),
              child<QAction>(w, "mnuFileSaveAs"), child<QAction>(w, "mnuFileLoadtoCt"),
              child<QAction>(w, "mnuFilePageSetup"), child<QAction>(w, "mnuFilePrint")})
            enabled << a->isEnabled();
    };

    if (byButton)
        QTest::mouseClick(child<QPushButton>(w, "cmdShogoFile"), Qt::LeftButton);
    else
        f.find<QAction>("mnuShogoFile")->trigger();

    // One prompt gives 7 + 8 = 15 flags: all false when started from the button and all true when
    // started from the menu.
    QCOMPARE(enabled, QList<bool>(15, !byButton));
    QCOMPARE(f.prompter.fileRequests.size(), atTheDialog ? 1 : 0);
    // The hook holds references to locals, so it is cleared before the last checks so that it
    // cannot run again.
    f.prompter.onPrompt = nullptr;
    QVERIFY(child<QPushButton>(w, "cmdShogoFile")->isEnabled());
    QVERIFY(child<QPushButton>(w, "cmdModeChange")->isEnabled());
    QVERIFY(child<QAction>(w, "mnuFilePrint")->isEnabled());
}

QTEST_MAIN(TestVerifyCommand)
#include "tst_verifycommand.moc"
