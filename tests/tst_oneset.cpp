// The set is one set: the sensor and home-return values that came from the
// controller, from a file or from the keyboard are saved, written and printed
// as they are, whether the parameter group is shown, hidden, or was shown or
// hidden in between.

#include "support/children.h"
#include "support/emulatorfixture.h"
#include "support/exampleset.h"

#include "print/printselectwindow.h"
#include "sim/engine.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace zz;
using namespace zz::test;
using params::FieldId;

namespace {

// Lines 2 to 8 of the example set with the direction reversed.
const QByteArray kBody = "10,1,2,120,5\r\n10,1,2,5\r\n4,2,1,300,3\r\n4,2,1,3\r\n"
                         "8,400,4,50\r\n20,30,10,1\r\n5,6,100,100\r\n";
const QByteArray kBlock00 = "080190040032FF01";
const QByteArray kBlock01 = "140A1E05066464FF";
// What the controller holds before the write, so that a write that sends the
// group's blocks shows in them.
const QByteArray kOtherBlock = "0102030405060708";

const QString kAskRead = QStringLiteral("コントローラーからデータを読み込みますか？");

// The commands the controller received after the first `skip`.
QList<QByteArray> sentAfter(const sim::Engine& engine, qsizetype skip) {
    return engine.commands().mid(skip);
}

// The words of the PDF's text, as pdftotext reads them.
QStringList pdfWords(const QString& pdf) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) {
        qWarning("pdftotext is missing (scripts/setup-deps.sh installs poppler-utils)");
        return {};
    }
    QProcess p;
    p.start(tool, {pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).split(QRegularExpression("\\s+"));
}

enum class Source { Read, Open, Type };
enum class Operation { Save, SaveAs, Write, Print };

const QString kAskSave = QStringLiteral("データが変更されています。ファイルに保存しますか？");
const QString kAskSaveBeforeExit =
    QStringLiteral("データが変更されています。終了前にファイルに保存しますか？");
const QString kAskSaveBeforeRead =
    QStringLiteral("データを読み込む前に、現在編集中のデータを保存しますか？");
const QString kAskExit = QStringLiteral("DU VE-Zozavado を終了します。");
const QString kAskWrite = QStringLiteral("データをコントローラーに転送します。よろしいですか？");
const QString kReverseQuestion = QStringLiteral(
    "通常の使用において、回転方向を反対方向に変更すると、パーツフィーダーが故障します。"
    "\r\n回転方向の設定は、通常の使用では変更しないで下さい。\r\n"
    "回転方向の設定を変更しますか？");

// The command that follows the edit: each replaces or ends the set.
enum class Step { New, Open, Exit, Read };
// How the set came to lack the values of the fields the user cannot fill
// (the home-return fields locked, SP1 and SP2).
enum class Lacking { Typed, New, Open, NewThenLocked, SavedThenOpened };

// Types the example set's value into every field the user can fill with the
// home-return fields locked; the six others are left as they are.
void typeFillableFields(MainWindow& w) {
    const params::ParameterSet example = exampleSet(true, false);
    for (const params::FieldRule& r : params::fieldTable()) {
        switch (r.id) {
        case FieldId::HomeSokudo:
        case FieldId::HomePosi:
        case FieldId::OffsetSokudo:
        case FieldId::OffsetPosi:
        case FieldId::Hensu1:
        case FieldId::Hensu2:
            break;
        default:
            w.setFieldText(r.id, example[r.id]);
        }
    }
}

} // namespace

Q_DECLARE_METATYPE(Source)
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Lacking)

class TestOneSet : public QObject {
    Q_OBJECT
private slots:
    void init();
    void setSurvivesTheGroupsVisibility_data();
    void setSurvivesTheGroupsVisibility();
    void newKeepsTheSpareValues();
    void readLeavesNothingUnsaved();
    void hiddenEditsAreNeverDroppedUnasked_data();
    void hiddenEditsAreNeverDroppedUnasked();
    void fieldsTheUserCannotFillNeverRefuseAWrite_data();
    void fieldsTheUserCannotFillNeverRefuseAWrite();
    void reversedDirectionAsksBeforeTheWrite_data();
    void reversedDirectionAsksBeforeTheWrite();

private:
    std::unique_ptr<QTemporaryDir> tmp_;
};

void TestOneSet::init() {
    tmp_ = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp_->isValid());
}

void TestOneSet::setSurvivesTheGroupsVisibility_data() {
    QTest::addColumn<Source>("source");
    QTest::addColumn<bool>("shownAtFirst"); // while the set comes in
    QTest::addColumn<QList<bool>>("then");  // the group shown (true) or hidden, in turn
    QTest::addColumn<Operation>("operation");

    const std::pair<Source, const char*> sources[] = {
        {Source::Read, "read"}, {Source::Open, "open"}, {Source::Type, "typed"}};
    const std::pair<Operation, const char*> operations[] = {{Operation::Save, "Save"},
                                                            {Operation::SaveAs, "Save As"},
                                                            {Operation::Write, "write"},
                                                            {Operation::Print, "print"}};
    struct Visibility {
        bool shownAtFirst;
        QList<bool> then;
        const char* name;
    };
    const Visibility visibilities[] = {{false, {}, "hidden"},
                                       {true, {}, "shown"},
                                       {true, {false}, "shown then hidden"},
                                       {false, {true}, "hidden then shown"},
                                       {true, {false, true}, "shown, hidden, shown"}};
    for (const auto& [source, sourceName] : sources) {
        for (const Visibility& v : visibilities) {
            // Typing needs the group on screen.
            if (source == Source::Type && !v.shownAtFirst)
                continue;
            for (const auto& [operation, operationName] : operations) {
                QTest::addRow("%s, %s, %s", sourceName, v.name, operationName)
                    << source << v.shownAtFirst << v.then << operation;
            }
        }
    }
}

void TestOneSet::setSurvivesTheGroupsVisibility() {
    QFETCH(Source, source);
    QFETCH(bool, shownAtFirst);
    QFETCH(QList<bool>, then);
    QFETCH(Operation, operation);

    EmulatorFixture f;
    MainWindow& w = f.open();
    f.showGroup(shownAtFirst, true);
    const QString opened = tmp_->filePath(QStringLiteral("line3.kqd"));
    switch (source) {
    case Source::Read:
        storeExampleBlocks(f.port.engine, true);
        f.prompter.script({PromptAnswer::Yes});
        QTest::mouseClick(child<QPushButton>(w, "cmdGetfromCt"), Qt::LeftButton);
        QCOMPARE(f.prompter.asked().size(), 1);
        QCOMPARE(f.prompter.asked()[0].text, kAskRead);
        break;
    case Source::Open:
        // Saved under another name: a save rewrites line 1.
        writeFile(opened, "stored.kqd\r\n" + kBody);
        f.prompter.files.append(FileChoice{opened, QStringLiteral("line3.kqd")});
        QTest::mouseClick(child<QPushButton>(w, "cmdFileOpen"), Qt::LeftButton);
        QVERIFY(f.prompter.asked().isEmpty());
        // The window names the file that Save writes, not line 1's name.
        QCOMPARE(child<QLabel>(w, "lblShowName")->text(), QStringLiteral("line3"));
        break;
    case Source::Type:
        showExampleSet(w, true);
        break;
    }
    f.prompter.clearAsked();
    for (bool shown : then)
        f.showGroup(shown, true);
    const bool shownAtEnd = then.isEmpty() ? shownAtFirst : then.last();

    // Whatever was shown or hidden, the window's set is the example set.
    const params::ParameterSet expected = exampleSet(shownAtEnd, true);
    QCOMPARE(w.parameterSet(), expected);
    const params::HeldValues held{8, 400, 4, 50, 1, 20, 10, 30, 5, 6, 100, 100};
    QCOMPARE(w.held(), held);
    if (shownAtEnd) {
        QCOMPARE(child<QLineEdit>(w, "txtHomePosi")->text(), QStringLiteral("400"));
        QVERIFY(child<QLineEdit>(w, "txtHomePosi")->isVisible());
    }

    const QString saved = tmp_->filePath(QStringLiteral("saved.kqd"));
    switch (operation) {
    case Operation::Save: {
        // A set opened from a file is saved there; any other asks for a name.
        const bool ownFile = source == Source::Open;
        if (!ownFile)
            f.prompter.files.append(FileChoice{saved, QStringLiteral("saved.kqd")});
        child<QAction>(w, "mnuFileSave")->trigger();
        const QString target = ownFile ? opened : saved;
        QCOMPARE(readFile(target),
                 QFileInfo(target).fileName().toLatin1() + QByteArray("\r\n") + kBody);
        break;
    }
    case Operation::SaveAs:
        f.prompter.files.append(FileChoice{saved, QStringLiteral("saved.kqd")});
        f.find<QAction>("mnuFileSaveAs")->trigger();
        QCOMPARE(readFile(saved), "saved.kqd\r\n" + kBody);
        break;
    case Operation::Write: {
        f.port.engine.setBlock("00", kOtherBlock);
        f.port.engine.setBlock("01", kOtherBlock);
        const qsizetype before = f.port.engine.commands().size();
        // The example set reverses the direction: while the group is in use
        // the write asks the direction's question first.
        if (shownAtEnd)
            f.prompter.script({PromptAnswer::Yes});
        f.prompter.script({PromptAnswer::Ok, PromptAnswer::Ok, PromptAnswer::Ok});
        QTest::mouseClick(child<QPushButton>(w, "cmdLoadtoCt"), Qt::LeftButton);
        QCOMPARE(f.prompter.asked().first().text, shownAtEnd ? kReverseQuestion : kAskWrite);
        QCOMPARE(f.prompter.asked().last().text,
                 QStringLiteral("コントローラーをリセットしました"));
        // The group's blocks go out only while the group is in use, and then
        // with the set's values.
        const QList<QByteArray> commands = sentAfter(f.port.engine, before);
        QCOMPARE(commands.contains("0WD00" + kBlock00), shownAtEnd);
        QCOMPARE(commands.contains("0WD01" + kBlock01), shownAtEnd);
        QCOMPARE(f.port.engine.block("00"), shownAtEnd ? kBlock00 : kOtherBlock);
        QCOMPARE(f.port.engine.block("01"), shownAtEnd ? kBlock01 : kOtherBlock);
        QCOMPARE(f.port.engine.block("02"), QByteArray("28010200007805FF"));
        break;
    }
    case Operation::Print: {
        const QString pdf = tmp_->filePath(QStringLiteral("listing.pdf"));
        f.prompter.printers.append(pdf);
        QTimer::singleShot(0, [] {
            if (auto* select =
                    qobject_cast<print::PrintSelectWindow*>(QApplication::activeModalWidget()))
                QTest::mouseClick(child<QPushButton>(select, "cmdPrintSet"), Qt::LeftButton);
        });
        f.find<QAction>("mnuFilePrint")->trigger();
        const QStringList words = pdfWords(pdf);
        // The group's values stand in the listing: 400, 50, 20, 30, 6 and SP1,
        // SP2 100 (of the run values only positions 120 and 300 come close).
        for (const char* value : {"400", "50", "20", "30", "6"})
            QVERIFY2(words.contains(QLatin1String(value)), value);
        QCOMPARE(words.count(QStringLiteral("100")), 2);
        QVERIFY(!words.contains(QStringLiteral("0")));
        break;
    }
    }
    QVERIFY(f.prompter.unexpected == 0);
}

void TestOneSet::newKeepsTheSpareValues() {
    EmulatorFixture f;
    MainWindow& w = f.open();
    f.showGroup(true, true);
    storeExampleBlocks(f.port.engine, false);
    f.prompter.script({PromptAnswer::Yes});
    QTest::mouseClick(child<QPushButton>(w, "cmdGetfromCt"), Qt::LeftButton);
    f.prompter.clearAsked();

    // "全消去＆新規作成": every field the user can type empties; SP1 and SP2,
    // which no user can type, keep the controller's values.
    child<QAction>(w, "mnuFileNew")->trigger();
    QVERIFY(f.prompter.asked().isEmpty());
    QCOMPARE(child<QLineEdit>(w, "txtHomePosi")->text(), QString());
    QCOMPARE(child<QLineEdit>(w, "txtSentanCount")->text(), QString());
    QCOMPARE(child<QLineEdit>(w, "txtHensu1")->text(), QStringLiteral("100"));
    QCOMPARE(child<QLineEdit>(w, "txtHensu2")->text(), QStringLiteral("100"));

    // Filled in again by the user, the set can be written.
    showExampleSet(w, false);
    const qsizetype before = f.port.engine.commands().size();
    f.prompter.script({PromptAnswer::Ok, PromptAnswer::Cancel});
    QTest::mouseClick(child<QPushButton>(w, "cmdLoadtoCt"), Qt::LeftButton);
    QCOMPARE(f.prompter.asked().first().text,
             QStringLiteral("データをコントローラーに転送します。よろしいですか？"));
    QVERIFY(sentAfter(f.port.engine, before).contains("0WD01140A1E05066464FF"));
}

void TestOneSet::readLeavesNothingUnsaved() {
    EmulatorFixture f;
    MainWindow& w = f.open();
    f.showGroup(true, true);
    storeExampleBlocks(f.port.engine, false);
    f.prompter.script({PromptAnswer::Yes});
    QTest::mouseClick(child<QPushButton>(w, "cmdGetfromCt"), Qt::LeftButton);
    QCOMPARE(child<QLineEdit>(w, "txtHomePosi")->text(), QStringLiteral("400"));

    // Right after a read the set on screen is the controller's: a second read
    // asks only whether to read, not whether to save first.
    f.prompter.clearAsked();
    f.prompter.script({PromptAnswer::No});
    QTest::mouseClick(child<QPushButton>(w, "cmdGetfromCt"), Qt::LeftButton);
    QCOMPARE(f.prompter.asked().size(), 1);
    QCOMPARE(f.prompter.asked()[0].text, kAskRead);

    // After an edit, it asks.
    f.prompter.clearAsked();
    w.setFieldText(FieldId::SentanCount, QStringLiteral("21"));
    f.prompter.script({PromptAnswer::Cancel});
    QTest::mouseClick(child<QPushButton>(w, "cmdGetfromCt"), Qt::LeftButton);
    QCOMPARE(f.prompter.asked().size(), 1);
    QCOMPARE(f.prompter.asked()[0].text,
             QStringLiteral("データを読み込む前に、現在編集中のデータを保存しますか？"));
}

void TestOneSet::hiddenEditsAreNeverDroppedUnasked_data() {
    QTest::addColumn<QList<bool>>("then"); // the group shown (true) or hidden after the edit
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("question");
    const std::pair<QList<bool>, const char*> visibilities[] = {{{false}, "hidden"},
                                                                {{false, true, false}, "toggled"}};
    const std::tuple<Step, const char*, QString> steps[] = {
        {Step::New, "New", kAskSave},
        {Step::Open, "Open", kAskSave},
        {Step::Exit, "exit", kAskSaveBeforeExit},
        {Step::Read, "read", kAskSaveBeforeRead}};
    for (const auto& [then, visibility] : visibilities) {
        for (const auto& [step, stepName, question] : steps)
            QTest::addRow("%s, %s", visibility, stepName) << then << step << question;
    }
}

void TestOneSet::hiddenEditsAreNeverDroppedUnasked() {
    QFETCH(QList<bool>, then);
    QFETCH(Step, step);
    QFETCH(QString, question);

    EmulatorFixture f;
    MainWindow& w = f.open();
    f.showGroup(true, true);
    focusByClick(child<QLineEdit>(w, "txtSentanCount"));
    typeKeys(&w, QStringLiteral("21"));
    QCOMPARE(child<QLineEdit>(w, "txtSentanCount")->text(), QStringLiteral("21"));
    for (bool shown : then)
        f.showGroup(shown, true);

    // The next save writes the 21, so whatever would drop it asks first;
    // Cancel keeps it.
    f.prompter.script({PromptAnswer::Cancel});
    switch (step) {
    case Step::New:
        child<QAction>(w, "mnuFileNew")->trigger();
        break;
    case Step::Open:
        QTest::mouseClick(child<QPushButton>(w, "cmdFileOpen"), Qt::LeftButton);
        break;
    case Step::Exit:
        QVERIFY(!w.close());
        break;
    case Step::Read:
        QTest::mouseClick(child<QPushButton>(w, "cmdGetfromCt"), Qt::LeftButton);
        break;
    }
    QCOMPARE(f.prompter.asked().size(), 1);
    QCOMPARE(f.prompter.asked()[0].text, question);
    QCOMPARE(w.fieldText(FieldId::SentanCount), QStringLiteral("21"));
}

void TestOneSet::fieldsTheUserCannotFillNeverRefuseAWrite_data() {
    QTest::addColumn<Lacking>("lacking");
    QTest::newRow("shown, typed after the start") << Lacking::Typed;
    QTest::newRow("shown, New") << Lacking::New;
    QTest::newRow("shown, Open of a file lacking values") << Lacking::Open;
    QTest::newRow("toggled, New, then the home fields locked") << Lacking::NewThenLocked;
    // A set saved with the fields the user cannot fill empty holds 0 there,
    // out of their range.
    QTest::newRow("shown, saved from the start and opened") << Lacking::SavedThenOpened;
}

void TestOneSet::fieldsTheUserCannotFillNeverRefuseAWrite() {
    QFETCH(Lacking, lacking);

    EmulatorFixture f;
    MainWindow& w = f.open();
    storeExampleBlocks(f.port.engine, false);
    switch (lacking) {
    case Lacking::Typed:
        f.showGroup(true, false);
        break;
    case Lacking::New:
        f.showGroup(true, false);
        f.prompter.script({PromptAnswer::Yes});
        QTest::mouseClick(child<QPushButton>(w, "cmdGetfromCt"), Qt::LeftButton);
        child<QAction>(w, "mnuFileNew")->trigger();
        break;
    case Lacking::Open: {
        // No home-return values, no SP1 and SP2.
        const QString path = tmp_->filePath(QStringLiteral("partial.kqd"));
        writeFile(path, "partial.kqd\r\n10,1,2,120,5\r\n10,1,2,5\r\n4,2,1,300,3\r\n4,2,1,3\r\n"
                        ",,,\r\n20,30,10,0\r\n5,6,,\r\n");
        f.showGroup(true, false);
        f.prompter.files.append(FileChoice{path, QStringLiteral("partial.kqd")});
        QTest::mouseClick(child<QPushButton>(w, "cmdFileOpen"), Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(w, "txtHomePosi")->text(), QString());
        break;
    }
    case Lacking::SavedThenOpened: {
        f.showGroup(true, false);
        typeFillableFields(w);
        const QString path = tmp_->filePath(QStringLiteral("saved.kqd"));
        f.prompter.files.append(FileChoice{path, QStringLiteral("saved.kqd")});
        child<QAction>(w, "mnuFileSaveAs")->trigger();
        f.prompter.files.append(FileChoice{path, QStringLiteral("saved.kqd")});
        QTest::mouseClick(child<QPushButton>(w, "cmdFileOpen"), Qt::LeftButton);
        QCOMPARE(child<QLineEdit>(w, "txtHensu1")->text(), QStringLiteral("0"));
        QCOMPARE(child<QLineEdit>(w, "txtHomePosi")->text(), QStringLiteral("0"));
        break;
    }
    case Lacking::NewThenLocked:
        f.showGroup(true, true);
        showExampleSet(w);
        f.prompter.script({PromptAnswer::No});
        child<QAction>(w, "mnuFileNew")->trigger();
        QCOMPARE(child<QLineEdit>(w, "txtHomePosi")->text(), QString());
        f.showGroup(true, false);
        break;
    }
    typeFillableFields(w);
    f.prompter.clearAsked();

    // Every field the user can fill is filled: the write goes out, and the
    // controller keeps its own values where the set has none.
    const qsizetype before = f.port.engine.commands().size();
    f.prompter.script({PromptAnswer::Ok, PromptAnswer::Cancel});
    QTest::mouseClick(child<QPushButton>(w, "cmdLoadtoCt"), Qt::LeftButton);
    QCOMPARE(f.prompter.asked().first().text, kAskWrite);
    const QList<QByteArray> sent = sentAfter(f.port.engine, before);
    QVERIFY(sent.contains("0WD00080190040032FF00"));
    QVERIFY(sent.contains("0WD01140A1E05066464FF"));
    QCOMPARE(child<QLineEdit>(w, "txtHomePosi")->text(), QStringLiteral("400"));
    QCOMPARE(child<QLineEdit>(w, "txtHensu1")->text(), QStringLiteral("100"));

    // The set on screen is the controller's now: the exit asks nothing else.
    f.prompter.clearAsked();
    f.prompter.script({PromptAnswer::Cancel});
    QVERIFY(!w.close());
    QCOMPARE(f.prompter.asked().size(), 1);
    QCOMPARE(f.prompter.asked()[0].text, kAskExit);
}

void TestOneSet::reversedDirectionAsksBeforeTheWrite_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

void TestOneSet::reversedDirectionAsksBeforeTheWrite() {
    QFETCH(bool, yes);

    EmulatorFixture f;
    MainWindow& w = f.open();
    f.showGroup(true, true);
    const QString path = tmp_->filePath(QStringLiteral("reversed.kqd"));
    writeFile(path, "reversed.kqd\r\n" + kBody);
    f.prompter.files.append(FileChoice{path, QStringLiteral("reversed.kqd")});
    QTest::mouseClick(child<QPushButton>(w, "cmdFileOpen"), Qt::LeftButton);
    QVERIFY(child<QCheckBox>(w, "chkRevDir")->isChecked());
    QVERIFY(!child<QCheckBox>(w, "chkChangeDirect")->isChecked());

    // The direction's question comes before anything else; No sends nothing.
    const qsizetype before = f.port.engine.commands().size();
    f.prompter.script({yes ? PromptAnswer::Yes : PromptAnswer::No});
    if (yes)
        f.prompter.script({PromptAnswer::Ok, PromptAnswer::Cancel});
    QTest::mouseClick(child<QPushButton>(w, "cmdLoadtoCt"), Qt::LeftButton);
    QCOMPARE(f.prompter.asked().first(),
             (Prompt{kReverseQuestion, PromptIcon::Stop, PromptButtons::YesNo}));
    const QList<QByteArray> sent = sentAfter(f.port.engine, before);
    QCOMPARE(sent.isEmpty(), !yes);
    QCOMPARE(sent.contains("0WD00" + kBlock00), yes);
    if (!yes)
        return;
    QCOMPARE(f.prompter.asked()[1].text, kAskWrite);

    // Answered for this set, it is not asked again for the next write.
    f.prompter.clearAsked();
    f.prompter.script({PromptAnswer::Ok, PromptAnswer::Cancel});
    QTest::mouseClick(child<QPushButton>(w, "cmdLoadtoCt"), Qt::LeftButton);
    QCOMPARE(f.prompter.asked().first().text, kAskWrite);
}

QTEST_MAIN(TestOneSet)
#include "tst_oneset.moc"
