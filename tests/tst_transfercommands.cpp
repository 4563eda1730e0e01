// Reading the set from the controller and writing it, through the real main
// window against the emulated controller.

#include "app/transferwindow.h"
#include "support/children.h"
#include "support/emulatorfixture.h"
#include "support/exampleset.h"
#include "support/fixture.h"
#include "support/simport.h"
#include "transfer/writecheck.h"

#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace zz;
using namespace zz::test;
using params::FieldId;

namespace {

// The prompt texts are compared exactly, CRLF included, against what the scripted prompter
// records.
const QString kAskRead = QStringLiteral("コントローラーからデータを読み込みますか？");
const QString kAskSaveFirst =
    QStringLiteral("データを読み込む前に、現在編集中のデータを保存しますか？");
const QString kAskWrite = QStringLiteral("データをコントローラーに転送します。よろしいですか？");
const QString kAskReset = QStringLiteral(
    "データの転送が完了しました。\r\nコントローラーをリセットします。よろしいですか？");
// Gives every command the emulated controller received, in order, which the tests compare with the
// expected sequence.
QList<QByteArray> sent(const sim::Engine& engine) {
    return engine.commands();
}

// The emulated controller on a port that cannot send the reset command.
class ResetLostPort : public sim::SimPort {
public:
    // Fails only commands beginning with "0CM3"; everything else reaches the emulated controller,
    // so resets() stays 0 while the write otherwise completes.
    qint64 write(const QByteArray& data) override {
        return data.startsWith("0CM3") ? -1 : sim::SimPort::write(data);
    }
};

} // namespace

// Each test opens the real main window through a fixture whose prompter answers questions from a
// script and records each one it is asked.
class TestTransferCommands : public QObject {
    Q_OBJECT
private slots:
    void readFillsTheFields_data();
    void readFillsTheFields();
    void readAnsweredNoSendsNothing();
    void readSaveFirst_data();
    void readSaveFirst();
    void readFailures_data();
    void readFailures();
    void writeSendsTheBlocks_data();
    void writeSendsTheBlocks();
    void writeRefusesBadFields_data();
    void writeRefusesBadFields();
    void writeFailures_data();
    void writeFailures();
    void writeThenReadGivesTheSetBack();
    void writeNamesTheReadBeforeIt();
    void resetReportedOnlyWhenSent();
    void editDuringWriteKeepsItsMark();
    void closeWhileWaitingIsRefused();
    void verifyAgainstController_data();
    void verifyAgainstController();
};

void TestTransferCommands::readFillsTheFields_data() {
    QTest::addColumn<bool>("group");
    QTest::newRow("group in use") << true;
    QTest::newRow("group hidden") << false;
}

void TestTransferCommands::readFillsTheFields() {
    QFETCH(bool, group);
    EmulatorFixture f;
    MainWindow& w = f.open();
    // Sets whether the group is in use for this row before the read.
    f.showGroup(group, true);
    storeExampleBlocks(f.port.engine);
    // HomeSokudo is set to 3 and the marks cleared, so the read has to overwrite it and any mark
    // left afterwards would come from the read.
    w.setFieldText(FieldId::HomeSokudo, QStringLiteral("3"));
    w.marks().clearAll();
    f.prompter.script({PromptAnswer::Yes});
    QTest::mouseClick(child<QPushButton>(w, "cmdGetfromCt"), Qt::LeftButton);

    // No field is marked, so no save-first question comes up: the read question is the only one
    // asked.
    QCOMPARE(f.prompter.asked().size(), 1);
    QCOMPARE(f.prompter.asked()[0], (Prompt{kAskRead, PromptIcon::Question, PromptButtons::YesNo}));
    // The link check "0CM1" goes first, then one read per block in readOrder.
    QCOMPARE(sent(f.port.engine),
             (QList<QByteArray>{"0CM1", "0RD02", "0RD04", "0RD00", "0RD01", "0RD03", "0RD05"}));
    QCOMPARE(w.fieldText(FieldId::ComboVel1), QStringLiteral("10"));
    QCOMPARE(w.fieldText(FieldId::Posi1Gensoku), QStringLiteral("2"));
    QCOMPARE(w.fieldText(FieldId::Posi1), QStringLiteral("120"));
    QCOMPARE(w.fieldText(FieldId::Posi2), QStringLiteral("300"));
    QCOMPARE(w.fieldText(FieldId::ComboVel2), QStringLiteral("4"));
    QCOMPARE(w.fieldText(FieldId::Posi2Timer), QStringLiteral("3"));
    // The held values follow the controller whether or not the group is shown.
    QCOMPARE(w.held().HomePosi, 400);
    QCOMPARE(w.held().RevOppoDir, 1);
    QCOMPARE(w.held().NoWorkCounter, 30);
    QCOMPARE(w.held().ZeroE_Hensu2, 100);
    // So do the group's fields: shown later, they show the controller's set.
    QCOMPARE(w.fieldText(FieldId::HomeSokudo), QStringLiteral("8"));
    QCOMPARE(w.fieldText(FieldId::RevDir), QStringLiteral("1"));
    QCOMPARE(w.fieldText(FieldId::RestartDelay), QStringLiteral("10"));
    // The set on screen is the controller's: nothing is an unsaved edit.
    QVERIFY(!w.changedTest());
    QVERIFY(!w.marks().any());
    QVERIFY(!w.marks().isSet(FieldId::Posi1));
    QVERIFY(!w.marks().isSet(FieldId::ComboVel2));
    // The name label switches to the controller-data title once every block has been read and
    // shown.
    QCOMPARE(child<QLabel>(w, "lblShowName")->text(), QStringLiteral("ｺﾝﾄﾛｰﾗ内ﾃﾞｰﾀ"));
    // The port is closed and the transfer window is gone once the read ends.
    QVERIFY(!f.port.isOpen());
    QVERIFY(child<QPushButton>(w, "cmdGetfromCt")->isEnabled());
    QVERIFY(!w.findChild<QWidget*>(QStringLiteral("frmTrance")));
}

void TestTransferCommands::readAnsweredNoSendsNothing() {
    EmulatorFixture f;
    MainWindow& w = f.open();
    f.prompter.script({PromptAnswer::No});
    f.find<QAction>("mnuFileGetfromCt")->trigger();
    QCOMPARE(f.prompter.asked().size(), 1);
    // Answering No sends nothing, and the port is never opened.
    QVERIFY(sent(f.port.engine).isEmpty());
    QCOMPARE(f.port.openCount(), 0);
    QCOMPARE(child<QLabel>(w, "lblShowName")->text(), QStringLiteral("新規作成"));
    QVERIFY(child<QPushButton>(w, "cmdGetfromCt")->isEnabled());
}

// answer is stored as an int for the column; savePicks says whether the save dialog returns a
// path, and read whether the read should run.
void TestTransferCommands::readSaveFirst_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("savePicks");
    QTest::addColumn<bool>("read");
    QTest::newRow("Yes, saved") << int(PromptAnswer::Yes) << true << true;
    QTest::newRow("Yes, save cancelled keeps the edits")
        << int(PromptAnswer::Yes) << false << false;
    QTest::newRow("No") << int(PromptAnswer::No) << false << true;
    QTest::newRow("Cancel") << int(PromptAnswer::Cancel) << false << false;
}

void TestTransferCommands::readSaveFirst() {
    QFETCH(int, answer);
    QFETCH(bool, savePicks);
    QFETCH(bool, read);
    QTemporaryDir tmp;
    EmulatorFixture f;
    MainWindow& w = f.open();
    storeExampleBlocks(f.port.engine);
    // Typing into txtPosi1 makes an unsaved edit, so clicking read asks the save-first question
    // instead of the read question.
    focusByClick(child<QLineEdit>(w, "txtPosi1"));
    typeKeys(&w, QStringLiteral("99"));
    f.prompter.script({static_cast<PromptAnswer>(answer)});
    const QString path = tmp.filePath(QStringLiteral("before.kqd"));
    // A file choice is queued only for Yes; a nullopt stands for the user cancelling the save
    // dialog.
    if (answer == int(PromptAnswer::Yes))
        f.prompter.files.append(savePicks ? std::optional(FileChoice{path, "before.kqd"})
                                          : std::nullopt);
    w.cmdGetfromCt_Click();

    QCOMPARE(f.prompter.asked()[0],
             (Prompt{kAskSaveFirst, PromptIcon::Question, PromptButtons::YesNoCancel}));
    // The save-first question stands in for the read question: it is the only prompt shown.
    QCOMPARE(f.prompter.asked().size(), 1);
    QCOMPARE(QFile::exists(path), savePicks);
    // 120 is the position in the example blocks; 99 is the edit, kept when the save is cancelled
    // or the question is cancelled.
    QCOMPARE(w.fieldText(FieldId::Posi1), read ? QStringLiteral("120") : QStringLiteral("99"));
    QCOMPARE(sent(f.port.engine).isEmpty(), !read);
    // No prompt came up that the script did not expect.
    QCOMPARE(f.prompter.unexpected, 0);
    QVERIFY(child<QPushButton>(w, "cmdGetfromCt")->isEnabled());
}

// fault is parsed by sim::parseFault; messages lists the prompts after the first question, while
// alarmNo and comment are the expected status labels.
void TestTransferCommands::readFailures_data() {
    QTest::addColumn<QString>("fault"); // as kq-sim takes it
    QTest::addColumn<bool>("edited");   // unsaved edits before the read
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("alarmNo");
    QTest::addColumn<QString>("comment");
    const QString commError = QStringLiteral("通信エラー！(データの読み込み）");
    const QString badLength = QStringLiteral("受信データ長が異常です！");
    // An error reply without edits shows no message box; the alarm number 04 and its comment
    // appear in the status area.
    QTest::newRow("error reply to block 00") << "error=04,match=0RD00" << false << QStringList{}
                                             << "04" << QStringLiteral("EEPROM読み取りエラー");
    // With edits, the same error reply also brings up the read's communication-error message.
    QTest::newRow("error reply, with edits")
        << "error=04,match=0RD00" << true << QStringList{commError} << "04"
        << QStringLiteral("EEPROM読み取りエラー");
    QTest::newRow("wrong echo") << "wrong-echo,match=0RD04" << false << QStringList{badLength} << ""
                                << "No Error";
    QTest::newRow("garbage") << "garbage,match=0RD01" << true << QStringList{badLength, commError}
                             << ""
                             << "No Error";
    QTest::newRow("silence") << "silent,match=0RD02" << false << QStringList{kTimeout} << ""
                             << "No Error";
    // The read reports its failed link check once, in its own words; the
    // status area says the line failed.
    QTest::newRow("link check answered wrongly")
        << "wrong-echo,match=0CM1" << true << QStringList{commError} << ""
        << QStringLiteral("通信エラー");
}

// The controller's error on "00" comes after "02" and "04" were read, so comparing before and
// after shows that no partially read block reaches the screen.
void TestTransferCommands::readFailures() {
    QFETCH(QString, fault);
    QFETCH(bool, edited);
    QFETCH(QStringList, messages);
    QFETCH(QString, alarmNo);
    QFETCH(QString, comment);
    EmulatorFixture f;
    MainWindow& w = f.open();
    f.showGroup(true, true);
    storeExampleBlocks(f.port.engine);
    w.setFieldText(FieldId::Posi1, QStringLiteral("7"));
    w.setFieldText(FieldId::HomePosi, QStringLiteral("9"));
    w.marks().clearAll();
    // Marking Posi2 brings up the save-first question, which the script answers No so the read
    // goes ahead without saving.
    if (edited)
        w.marks().set(FieldId::Posi2);
    const params::ParameterSet before = w.parameterSet();
    const params::HeldValues heldBefore = w.held();
    f.port.engine.addFault(*sim::parseFault(fault));
    f.prompter.script({edited ? PromptAnswer::No : PromptAnswer::Yes});
    for (int i = 0; i < messages.size(); ++i)
        f.prompter.script({PromptAnswer::Ok});

    w.cmdGetfromCt_Click();

    QStringList shown;
    // The first prompt is the question; the failure messages follow it.
    for (qsizetype i = 1; i < f.prompter.asked().size(); ++i)
        shown << f.prompter.asked()[i].text;
    QCOMPARE(shown, messages);
    QCOMPARE(w.parameterSet(), before);
    QCOMPARE(w.held(), heldBefore);
    QCOMPARE(child<QLabel>(w, "lblShowName")->text(), QStringLiteral("新規作成"));
    QCOMPARE(child<QLabel>(w, "lblAlarmNo")->text(), alarmNo);
    if (!comment.isEmpty())
        QCOMPARE(child<QLabel>(w, "lblErrorComment")->text(), comment);
    // The alarm LED is hidden only when there is no alarm number and the comment is "No Error".
    QCOMPARE(child<QLabel>(w, "imgAlarmLed")->isHidden(),
             alarmNo.isEmpty() && comment == QLatin1String("No Error"));
    QVERIFY(!f.port.isOpen());
    QVERIFY(child<QPushButton>(w, "cmdGetfromCt")->isEnabled());
    QVERIFY(f.find<QAction>("mnuFileGetfromCt")->isEnabled());
    QVERIFY(!w.findChild<QWidget*>(QStringLiteral("frmTrance")));
}

// Each sequence is the link check, the blocks in writeOrder, a second link check and "0CM3", the
// reset; with the group hidden, "00" and "01" are absent.
void TestTransferCommands::writeSendsTheBlocks_data() {
    QTest::addColumn<bool>("group");
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::newRow("group in use") << true
                                  << QList<QByteArray>{"0CM1",
                                                       "0WD0228010200007805FF",
                                                       "0WD0428010200012C05FF",
                                                       "0WD0310020103FFFFFFFF",
                                                       "0WD0510020103FFFFFFFF",
                                                       "0WD1FFFFFFFFFFFFF55AA",
                                                       "0WD00080190040032FF01",
                                                       "0WD01140A1E05066464FF",
                                                       "0CM1",
                                                       "0CM3"};
    QTest::newRow("group hidden") << false
                                  << QList<QByteArray>{"0CM1",
                                                       "0WD0228010200007805FF",
                                                       "0WD0428010200012C05FF",
                                                       "0WD0310020103FFFFFFFF",
                                                       "0WD0510020103FFFFFFFF",
                                                       "0WD1FFFFFFFFFFFFF55AA",
                                                       "0CM1",
                                                       "0CM3"};
}

void TestTransferCommands::writeSendsTheBlocks() {
    QFETCH(bool, group);
    QFETCH(QList<QByteArray>, commands);
    EmulatorFixture f;
    MainWindow& w = f.open();
    // The group is shown first so showExampleSet fills every field; only then does the row set the
    // group's visibility.
    f.showGroup(true, true);
    showExampleSet(w, true);
    f.showGroup(group, true);
    // The set reverses the direction: with the group in use the write asks
    // the direction's question first.
    if (group)
        f.prompter.script({PromptAnswer::Yes});
    // OK to the write question, OK to the reset question and OK to the reset-done message.
    f.prompter.script({PromptAnswer::Ok, PromptAnswer::Ok, PromptAnswer::Ok});
    QTest::mouseClick(child<QPushButton>(w, "cmdLoadtoCt"), Qt::LeftButton);

    QCOMPARE(sent(f.port.engine), commands);
    QStringList asked;
    for (const Prompt& p : f.prompter.asked())
        asked << p.text;
    const QStringList first =
        group ? QStringList{transfer::reverseDirectionQuestion()} : QStringList{};
    const QStringList expected =
        first +
        QStringList{kAskWrite, kAskReset, QStringLiteral("コントローラーをリセットしました")};
    QCOMPARE(asked, expected);
    // The write question offers OK and Cancel; the reset question carries the question icon.
    QCOMPARE(f.prompter.asked()[first.size()].buttons, PromptButtons::OkCancel);
    QCOMPARE(f.prompter.asked()[first.size() + 1].icon, PromptIcon::Question);
    QCOMPARE(f.port.engine.resets(), 1);
    // With the group hidden its values were not written: still unsaved.
    QCOMPARE(w.changedTest(), !group);
    // The held values are the set's, shown or hidden.
    QCOMPARE(w.held().HomePosi, 400);
    QCOMPARE(w.held().ZeroD_Hensu1, 100);
    QVERIFY(!f.port.isOpen());
    QVERIFY(child<QPushButton>(w, "cmdLoadtoCt")->isEnabled());
    // Once the write ends, nothing is still waiting for a reply.
    QVERIFY(!w.isWaitingForReply());
}

// field and value hold '+'-joined lists that are applied pair by pair.
void TestTransferCommands::writeRefusesBadFields_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty field") << "txtPosi2Timer"
                                 << ""
                                 << QStringLiteral(
                                        "データが入力されていないところがあります。\r\n"
                                        "データをすべて入力してから再度実行してください。");
    QTest::newRow("speed 31 and position 16777216")
        << "comboVEL1+txtPosi2"
        << "31+16777216"
        << QStringLiteral("高速－速度、位置No.2、の数値が有効範囲にありません。\r\n"
                          "数値を確認し、再度実行してください。");
}

void TestTransferCommands::writeRefusesBadFields() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    EmulatorFixture f;
    MainWindow& w = f.open();
    showExampleSet(w, true);
    const QStringList fields = field.split(u'+');
    const QStringList values = value.split(u'+');
    // values.value(i) gives an empty string for a missing entry; the empty-field row empties
    // txtPosi2Timer through it.
    for (qsizetype i = 0; i < fields.size(); ++i)
        w.setFieldText(params::findRule(fields[i])->id, values.value(i));
    f.prompter.script({PromptAnswer::Ok});
    w.cmdLoadtoCt_Click();
    // A refused check shows one OK message with no icon, before any question is asked or any
    // command sent.
    QCOMPARE(f.prompter.asked().size(), 1);
    QCOMPARE(f.prompter.asked()[0], (Prompt{message, PromptIcon::None, PromptButtons::Ok}));
    QVERIFY(sent(f.port.engine).isEmpty());
    QVERIFY(child<QPushButton>(w, "cmdLoadtoCt")->isEnabled());
}

void TestTransferCommands::writeFailures_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("alarmNo");
    QTest::addColumn<QString>("details");
    // An error reply gives a general message, and the alarm number 04 appears in the status area.
    QTest::newRow("error reply to block 03")
        << "error=04,match=0WD03" << QStringLiteral("エラーが発生しました！") << "04"
        << "";
    QTest::newRow("block 03 echoed as 05")
        << "wrong-echo,match=0WD03" << QStringLiteral("受信データ長が異常！") << ""
        << "";
    QTest::newRow("silence at block 00") << "silent,match=0WD00" << kTimeout << ""
                                         << "";
    // Silence after "00" was confirmed still counts as a failed write: the set stays unsaved.
    QTest::newRow("silence at block 01 after 00 was confirmed")
        << "silent,match=0WD01" << kTimeout << ""
        << "";
    // Block "00" sent as 080190040032FF01, echoed with home speed 9 and 401 pulses.
    QTest::newRow("block 00 echoed with other values")
        << "other-data=090191040032FF01,match=0WD00"
        << QStringLiteral("照合の結果、原点復帰速度、原点復帰ﾊﾟﾙｽ、の値がちがっています。") << ""
        << QStringLiteral("ちがっている値（送信／コントローラー）\r\n"
                          "原点復帰速度：送信 8　／　コントローラー 9\r\n"
                          "原点復帰ﾊﾟﾙｽ：送信 400　／　コントローラー 401");
}

void TestTransferCommands::writeFailures() {
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QFETCH(QString, alarmNo);
    QFETCH(QString, details);
    EmulatorFixture f;
    MainWindow& w = f.open();
    f.showGroup(true, true);
    showExampleSet(w, true);
    const params::ParameterSet before = w.parameterSet();
    f.port.engine.addFault(*sim::parseFault(fault));
    // The direction's question (the set reverses it), the write's, then the failure.
    f.prompter.script({PromptAnswer::Yes, PromptAnswer::Ok, PromptAnswer::Ok});
    bool transferWindowUnderMessage = false;
    // onPrompt runs as a prompt comes up; with two prompts already on record it records whether
    // frmTrance is still a child of the main window.
    f.prompter.onPrompt = [&] {
        if (f.prompter.asked().size() == 2)
            transferWindowUnderMessage = w.findChild<QWidget*>(QStringLiteral("frmTrance"));
    };
    w.cmdLoadtoCt_Click();

    QCOMPARE(f.prompter.asked().size(), 3);
    QCOMPARE(f.prompter.asked()[2].text, message);
    QCOMPARE(f.prompter.asked()[2].details, details);
    // The message comes up over the transfer window, which closes after it.
    QVERIFY(transferWindowUnderMessage);
    QCOMPARE(child<QLabel>(w, "lblAlarmNo")->text(), alarmNo);
    QCOMPARE(w.parameterSet(), before);
    // A failed write leaves the set marked as unsaved.
    QVERIFY(w.changedTest());
    // The held values are the set's, whatever the controller confirmed.
    QCOMPARE(w.held(), (params::HeldValues{8, 400, 4, 50, 1, 20, 10, 30, 5, 6, 100, 100}));
    QVERIFY(!f.port.isOpen());
    QVERIFY(child<QPushButton>(w, "cmdLoadtoCt")->isEnabled());
    QVERIFY(!w.findChild<QWidget*>(QStringLiteral("frmTrance")));
}

// The transfer window tells the read before a write (the snapshot) from the
// write: its bar starts again under other words, not under the write's.
void TestTransferCommands::writeNamesTheReadBeforeIt() {
    EmulatorFixture f;
    MainWindow& w = f.open();
    showExampleSet(w, false);
    // With snapshotBeforeWrite set, the write reads the controller first, and the transfer window
    // shows that read under its own words.
    changeOptions(w, [](OptionsState& o) { o.snapshotBeforeWrite = true; });
    f.prompter.script({PromptAnswer::Ok, PromptAnswer::Ok, PromptAnswer::Ok});
    // Each step of the bar with the words above it and the bar's length.
    QStringList shown;
    // Filters the main window's events: when the TransferWindow child is polished, it connects to
    // the bar's valueChanged and records the label text together with the bar's maximum.
    struct Watch : QObject {
        QStringList* shown;
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* window = qobject_cast<TransferWindow*>(
                event->type() == QEvent::ChildPolished ? static_cast<QChildEvent*>(event)->child()
                                                       : nullptr);
            if (window) {
                connect(child<QProgressBar>(window, "prgBar1"), &QProgressBar::valueChanged, window,
                        [this, window] {
                            const QString step = QStringLiteral("%1 /%2").arg(
                                child<QLabel>(window, "lblSetumei")->text(),
                                QString::number(child<QProgressBar>(window, "prgBar1")->maximum()));
                            // Repeated steps under the same words and maximum collapse into one
                            // entry, so each phase appears once.
                            if (shown->isEmpty() || shown->last() != step)
                                *shown << step;
                        });
            }
            return QObject::eventFilter(watched, event);
        }
    } watch;
    watch.shown = &shown;
    // The filter is installed only for this write and removed right after it, so `watch` never
    // outlives its use.
    w.installEventFilter(&watch);
    w.cmdLoadtoCt_Click();
    w.removeEventFilter(&watch);

    QCOMPARE(f.prompter.asked().size(), 3); // the write's question, done and reset, reset done
    // The read step's maximum 6 matches the six blocks of readOrder, and the write's 5 matches the
    // five blocks of writeOrder(false).
    const QStringList expected{
        QStringLiteral("転送の前に、コントローラーのデータを読み込んでいます。 /6"),
        QStringLiteral("データをコントローラへ転送しています。 /5")};
    QCOMPARE(shown, expected);
}

void TestTransferCommands::writeThenReadGivesTheSetBack() {
    EmulatorFixture f;
    MainWindow& w = f.open();
    f.showGroup(true, true);
    showExampleSet(w, true);
    const params::ParameterSet written = w.parameterSet();
    // Cancel at the reset question means no reset is sent, and block "01" is the last command.
    f.prompter.script({PromptAnswer::Yes, PromptAnswer::Ok, PromptAnswer::Cancel});
    w.cmdLoadtoCt_Click();
    QCOMPARE(f.port.engine.resets(), 0);
    QCOMPARE(sent(f.port.engine).last(), QByteArray("0WD01140A1E05066464FF"));

    // A new file replaces the set on screen, so the read that follows has to bring the written set
    // back.
    f.find<QAction>("mnuFileNew")->trigger();
    QVERIFY(w.parameterSet() != written);
    // Clearing the marks keeps the save-first question away, so the scripted Yes answers the read
    // question.
    w.marks().clearAll();
    f.prompter.script({PromptAnswer::Yes});
    w.cmdGetfromCt_Click();
    QCOMPARE(w.parameterSet(), written);
}

void TestTransferCommands::resetReportedOnlyWhenSent() {
    WindowFixture<ResetLostPort> f;
    MainWindow& w = f.open();
    showExampleSet(w);
    // OK to the write, OK to the reset question, and OK to the time-out that the lost reset
    // causes.
    f.prompter.script({PromptAnswer::Ok, PromptAnswer::Ok, PromptAnswer::Ok});
    w.cmdLoadtoCt_Click();
    QCOMPARE(f.prompter.asked().size(), 3);
    QCOMPARE(f.prompter.asked()[1].text, kAskReset);
    // The third prompt is the time-out, not a reset-done message, because the reset never reached
    // the controller.
    QCOMPARE(f.prompter.asked()[2].text, kTimeout);
    QCOMPARE(f.port.engine.resets(), 0);
    QVERIFY(!f.port.isOpen());
}

void TestTransferCommands::editDuringWriteKeepsItsMark() {
    // A field typed into while the write waits for the controller is not in
    // the controller: it stays marked as changed.
    EmulatorFixture f;
    MainWindow& w = f.open();
    showExampleSet(w);
    // The controller answers the write of "04" only after 300 ms, so the edit at 150 ms falls
    // within the wait.
    f.port.engine.addFault(*sim::parseFault(QStringLiteral("answer,delay=300,match=0WD04")));
    f.prompter.script({PromptAnswer::Ok, PromptAnswer::Cancel});
    QTimer::singleShot(150, &w, [&] {
        QApplication::setActiveWindow(&w); // a click on the main window
        focusByClick(child<QLineEdit>(w, "txtPosi2"));
        // Three backspaces erase the example's 300 before 299 is typed.
        typeKeys(&w, QStringLiteral("\b\b\b299"));
    });
    w.cmdLoadtoCt_Click();
    QCOMPARE(f.prompter.asked().size(), 2);
    QCOMPARE(w.fieldText(params::FieldId::Posi2), QStringLiteral("299"));
    // Only the edited field stays marked; Posi1, which was written, loses its mark.
    QVERIFY(w.marks().isSet(params::FieldId::Posi2));
    QVERIFY(!w.marks().isSet(params::FieldId::Posi1));
    QVERIFY(w.changedTest());
}

void TestTransferCommands::closeWhileWaitingIsRefused() {
    EmulatorFixture f;
    MainWindow& w = f.open();
    storeExampleBlocks(f.port.engine);
    // The read of "00" is answered after 400 ms, so the close at 200 ms comes while the read is
    // waiting.
    f.port.engine.addFault(*sim::parseFault(QStringLiteral("answer,delay=400,match=0RD00")));
    f.prompter.script({PromptAnswer::Yes});
    bool waitingAtClose = false;
    QTimer::singleShot(200, &w, [&] {
        waitingAtClose = w.isWaitingForReply();
        w.close();
    });
    w.cmdGetfromCt_Click();

    QVERIFY(waitingAtClose);
    // The close is refused with one beep and the window stays open.
    QVERIFY(w.isVisible());
    QCOMPARE(f.prompter.beeps, 1);
    // The read went on to its end.
    QCOMPARE(child<QLabel>(w, "lblShowName")->text(), QStringLiteral("ｺﾝﾄﾛｰﾗ内ﾃﾞｰﾀ"));
    // Only the read question was asked: the refused close shows no message.
    QCOMPARE(f.prompter.asked().size(), 1);
}

// block04 replaces block "04"'s data in the controller; messages are the prompts the comparison
// must show.
void TestTransferCommands::verifyAgainstController_data() {
    QTest::addColumn<QString>("block04"); // data of block "04" in the controller
    QTest::addColumn<QString>("fault");   // as kq-sim takes it, "" for none
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("match")
        << "28010200012C05FF"
        << ""
        << QStringList{
               QStringLiteral("画面に表示中のデータとコントローラーのデータは一致しています。")};
    // Speed byte 29 (10.25) instead of 28 (10) makes block "04"'s speed the only difference named.
    QTest::newRow("block 04 speed differs")
        << "29010200012C05FF"
        << "" << QStringList{QStringLiteral("照合の結果、高速－速度②、の値がちがっています。")};
    // Silence at "00" shows only the time-out, with no match or mismatch message.
    QTest::newRow("silence reports only the time-out")
        << "28010200012C05FF"
        << "silent,match=0RD00" << QStringList{kTimeout};
}

void TestTransferCommands::verifyAgainstController() {
    QFETCH(QString, block04);
    QFETCH(QString, fault);
    QFETCH(QStringList, messages);
    EmulatorFixture f;
    MainWindow& w = f.open();
    f.showGroup(true, true);
    showExampleSet(w, true);
    storeExampleBlocks(f.port.engine);
    f.port.engine.setBlock("04", block04.toLatin1());
    if (!fault.isEmpty())
        f.port.engine.addFault(*sim::parseFault(fault));
    const params::ParameterSet before = w.parameterSet();
    const params::HeldValues heldBefore = w.held();
    const params::ChangeMarks marksBefore = w.marks();
    for (int i = 0; i < messages.size(); ++i)
        f.prompter.script({PromptAnswer::Ok});

    QTest::mouseClick(child<QPushButton>(w, "cmdShogoCt"), Qt::LeftButton);

    QStringList shown;
    for (const Prompt& p : f.prompter.asked())
        shown << p.text;
    QCOMPARE(shown, messages);
    QCOMPARE(f.prompter.unexpected, 0);
    // The comparison changes nothing: set, held values, title and marks are all as before.
    QCOMPARE(w.parameterSet(), before);
    QCOMPARE(w.held(), heldBefore);
    QCOMPARE(child<QLabel>(w, "lblShowName")->text(), QStringLiteral("新規作成"));
    QVERIFY(w.marks() == marksBefore);
    QVERIFY(!f.port.isOpen());
    QVERIFY(child<QPushButton>(w, "cmdShogoCt")->isEnabled());
    QCOMPARE(sent(f.port.engine).first(), QByteArray("0CM1"));
}

// Runs the tests under a QApplication, since they create the real windows.
QTEST_MAIN(TestTransferCommands)
#include "tst_transfercommands.moc"
