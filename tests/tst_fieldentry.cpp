// Field entry on the real main window: typed keys, the length caps, the
// range check on leaving a field, the Enter chain, the change marks and the
// rotation-direction guard.

#include "support/children.h"
#include "support/fixture.h"

#include "widgets/updowncontrol.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

using namespace zz;
using namespace zz::test;
using params::FieldId;

namespace {

// Gives the text box behind a field, so speed lists (editable combos) and plain text fields go
// through one path; a widget that is neither a combo nor a line edit yields null, and so does a
// combo that has no line edit.
QLineEdit* editOf(QWidget* w) {
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->lineEdit();
    return qobject_cast<QLineEdit*>(w);
}

} // namespace

// Each test builds its own MainWindowFixture and opens a fresh window, so no field text, mark,
// focus or beep count carries over from one row or test to the next.
class TestFieldEntry : public QObject {
    Q_OBJECT
private slots:
    void typing_data();
    void typing();
    void leaving_data();
    void leaving();
    void menuOrMessageIsNotLeaving();
    void twoInvalidFieldsDoNotTradeTheFocus();
    void invalidFieldDoesNotLockTheWindow();
    void enterChain_data();
    void enterChain();
    void marksFollowChanges();
    void upDownSteps_data();
    void upDownSteps();
    void changedTest();
    void rotationGuard_data();
    void rotationGuard();
    void noInputMethodOnNumericFields();
    void spareFieldsShowLoadedValues();
};

// Each row sets a start text, types keys into one field and names the text that must remain;
// together the rows pin the caps of three and two digits and the filter that lets only ASCII
// digits through.
void TestFieldEntry::typing_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys"); // '\x01' selects the whole text
    QTest::addColumn<QString>("expected");
    // "1234" into an empty three-digit field keeps "123": the fourth key is dropped, and the first
    // three are not pushed out.
    QTest::newRow("cap of three") << "txtPosi1"
                                  << ""
                                  << "1234"
                                  << "123";
    QTest::newRow("letters dropped") << "txtPosi1"
                                     << ""
                                     << "1a2b3"
                                     << "123";
    QTest::newRow("sign and space dropped") << "txtPosi2"
                                            << ""
                                            << "-1 2"
                                            << "12";
    // The full-width digit is dropped while the plain 2 after it is kept, so only ASCII digits
    // count as digits here.
    QTest::newRow("full-width digit dropped") << "txtPosi1"
                                              << "" << QStringLiteral("１2") << "2";
    // The keys split into "" and "4": nothing is typed, the whole "123" is selected, then "4" is
    // refused even though it would only replace the selection, so the text stays "123".
    QTest::newRow("full field, selection replaced by nothing") << "txtPosi1"
                                                               << "123"
                                                               << "\x01"
                                                                  "4"
                                                               << "123";
    QTest::newRow("full field, backspace works") << "txtPosi1"
                                                 << "123"
                                                 << "\b"
                                                 << "12";
    // There is no '\x01' here, so "\b4" is one part: the backspace takes "255" to "25" and the 4
    // is appended, giving "254".
    QTest::newRow("backspace then digit") << "txtPosi1Timer"
                                          << "255"
                                          << "\b"
                                             "4"
                                          << "254";
    QTest::newRow("cap of two") << "txtHomeSokudo"
                                << ""
                                << "123"
                                << "12";
    // The leading empty part only selects the list's current text, so "305" replaces it and the
    // cap of two keeps "30".
    QTest::newRow("speed list cap of two") << "comboVEL1"
                                           << ""
                                           << "\x01"
                                              "305"
                                           << "30";
    QTest::newRow("speed list letters") << "comboVEL2"
                                        << ""
                                        << "\x01"
                                           "x7"
                                        << "7";
    QTest::newRow("sensor field") << "txtSentanCount"
                                  << ""
                                  << "2555"
                                  << "255";
    // The carriage return moves along the Enter chain but adds no character to the text.
    QTest::newRow("enter inserts nothing") << "txtXXXCnt"
                                           << ""
                                           << "1\r"
                                           << "1";
}

// The cursor goes to the end so typed keys add to the start text; after each part the whole text
// is selected, so the next part types over it.
void TestFieldEntry::typing() {
    QFETCH(QString, field);
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    MainWindowFixture f;
    MainWindow& w = f.open();
    f.showGroup(true, true);
    auto* target = w.findChild<QWidget*>(field);
    QLineEdit* edit = editOf(target);
    if (!start.isEmpty())
        edit->setText(start);
    focusByClick(target);
    edit->setCursorPosition(edit->text().size());
    // Splitting on '\x01' gives one part when the keys hold none, and a leading empty part when
    // they start with it.
    for (const QString& part : keys.split(QChar(1))) {
        typeKeys(&w, part);
        edit->selectAll();
    }
    QCOMPARE(edit->text(), expected);
    // Refused keys are dropped silently: no row may beep.
    QCOMPARE(f.prompter.beeps, 0);
}

// Each row types a value, leaves the field by a click elsewhere, Tab or Enter, and says whether
// the range check lets it stand; the rows sit on both sides of a bound, e.g. 400 passes and 401
// fails for a position, 255 and 256 for a stop time, 30 and 31 for a speed, 600 and 601 for home
// pulses.
void TestFieldEntry::leaving_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how"); // click, tab or enter
    QTest::addColumn<bool>("accepted");
    QTest::newRow("position 401") << "txtPosi1"
                                  << "401"
                                  << "click" << false;
    QTest::newRow("position 400") << "txtPosi1"
                                  << "400"
                                  << "click" << true;
    QTest::newRow("position 0") << "txtPosi1"
                                << "0"
                                << "tab" << true;
    // An empty field is not out of range: it passes like 0.
    QTest::newRow("position empty") << "txtPosi1"
                                    << ""
                                    << "tab" << true;
    // "007" is kept as typed rather than rewritten as "7".
    QTest::newRow("leading zeros kept") << "txtPosi2"
                                        << "007"
                                        << "click" << true;
    QTest::newRow("position 999 by Enter") << "txtPosi2"
                                           << "999"
                                           << "enter" << false;
    QTest::newRow("stop time 256") << "txtPosi1Timer"
                                   << "256"
                                   << "tab" << false;
    QTest::newRow("stop time 255") << "txtPosi2Timer"
                                   << "255"
                                   << "enter" << true;
    QTest::newRow("speed 31") << "comboVEL1"
                              << "31"
                              << "click" << false;
    QTest::newRow("speed 0") << "comboVEL1"
                             << "0"
                             << "click" << true;
    QTest::newRow("speed 30 by Enter") << "comboVEL2"
                                       << "30"
                                       << "enter" << true;
    QTest::newRow("home speed 11 despite its hover text") << "txtHomeSokudo"
                                                          << "11"
                                                          << "click" << false;
    QTest::newRow("home speed 10") << "txtHomeSokudo"
                                   << "10"
                                   << "tab" << true;
    QTest::newRow("offset speed 11") << "txtOffsetSokudo"
                                     << "11"
                                     << "enter" << false;
    QTest::newRow("home pulses 601") << "txtHomePosi"
                                     << "601"
                                     << "click" << false;
    QTest::newRow("home pulses 600") << "txtHomePosi"
                                     << "600"
                                     << "click" << true;
    QTest::newRow("offset pulses 101") << "txtOffsetPosi"
                                       << "101"
                                       << "click" << false;
    QTest::newRow("counter 256") << "txtXXXCnt"
                                 << "256"
                                 << "click" << false;
    QTest::newRow("delay 0") << "txtRestartDelay"
                             << "0"
                             << "tab" << true;
}

// A rejected value is cleared, beeps once and takes the focus back; an accepted one stays and lets
// the focus go.
void TestFieldEntry::leaving() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(bool, accepted);
    MainWindowFixture f;
    MainWindow& w = f.open();
    f.showGroup(true, true);
    auto* target = w.findChild<QWidget*>(field);
    QLineEdit* edit = editOf(target);
    focusByClick(target);
    edit->selectAll();
    // Select-all then backspace empties the field first, so it holds exactly the typed value, the
    // empty row included, before it is left.
    typeKeys(&w, QStringLiteral("\b") + typed);
    QCOMPARE(edit->text(), typed);

    // The click goes to txtPosi1Timer, or to txtPosi1 when txtPosi1Timer is itself the field under
    // test, so that it always lands on another field.
    if (how == QLatin1String("click"))
        focusByClick(field == QLatin1String("txtPosi1Timer")
                         ? child<QLineEdit>(w, "txtPosi1")
                         : child<QLineEdit>(w, "txtPosi1Timer"));
    else
        typeKeys(&w, how == QLatin1String("tab") ? QStringLiteral("\t") : QStringLiteral("\r"));
    // The short wait lets the focus change and the range check it sets off finish before anything
    // is read.
    QTest::qWait(10);

    if (accepted) {
        QCOMPARE(edit->text(), typed);
        QCOMPARE(f.prompter.beeps, 0);
        QVERIFY(QApplication::focusWidget() != target);
    } else {
        QCOMPARE(edit->text(), QString());
        QCOMPARE(f.prompter.beeps, 1);
        // QTRY_COMPARE keeps polling, since the focus may come back only after the event loop has
        // run.
        QTRY_COMPARE(QApplication::focusWidget(), target);
    }
    QVERIFY2(f.prompter.asked().isEmpty(), "a value out of range is never explained in words");
}

// 401 is out of range, yet a popup menu opening or another window becoming active is not leaving
// the field: the text stays and nothing beeps.
void TestFieldEntry::menuOrMessageIsNotLeaving() {
    MainWindowFixture f;
    MainWindow& w = f.open();
    focusByClick(child<QLineEdit>(w, "txtPosi1"));
    typeKeys(&w, QStringLiteral("401"));

    QMenu menu;
    menu.addAction(QStringLiteral("x"));
    menu.popup(w.mapToGlobal(QPoint(10, 10)));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    menu.close();
    QTest::qWait(10);

    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QTest::qWait(10);
    other.close();
    QApplication::setActiveWindow(&w);
    QTest::qWait(10);

    QCOMPARE(child<QLineEdit>(w, "txtPosi1")->text(), QStringLiteral("401"));
    QCOMPARE(f.prompter.beeps, 0);
}

// Both fields hold 999, and moving from one to the other must not set each one pulling the focus
// back to itself in turn: after a first wait the focus and the beep count must hold still over a
// second 50 ms, txtPosi1 must be emptied, and one or two beeps are allowed, as the second field
// may be checked as well.
void TestFieldEntry::twoInvalidFieldsDoNotTradeTheFocus() {
    MainWindowFixture f;
    MainWindow& w = f.open();
    // A loaded set may hold values the fields would not accept.
    w.setFieldText(FieldId::Posi1, QStringLiteral("999"));
    w.setFieldText(FieldId::Posi2, QStringLiteral("999"));
    focusByClick(child<QLineEdit>(w, "txtPosi1"));
    focusByClick(child<QLineEdit>(w, "txtPosi2"));
    QTest::qWait(50);
    QWidget* settled = QApplication::focusWidget();
    const int beeps = f.prompter.beeps;
    QTest::qWait(50);
    QCOMPARE(QApplication::focusWidget(), settled);
    QCOMPARE(f.prompter.beeps, beeps);
    QCOMPARE(child<QLineEdit>(w, "txtPosi1")->text(), QString());
    QVERIFY(beeps >= 1 && beeps <= 2);
}

// An out-of-range value left by clicking the mode button is cleared while the mode change still
// goes through, and the window can then switch back to edit mode.
void TestFieldEntry::invalidFieldDoesNotLockTheWindow() {
    MainWindowFixture f;
    MainWindow& w = f.open();
    focusByClick(child<QLineEdit>(w, "txtPosi1"));
    typeKeys(&w, QStringLiteral("401"));
    QTest::mouseClick(child<QPushButton>(w, "cmdModeChange"), Qt::LeftButton);
    QTest::qWait(10);
    QVERIFY(!w.isEditMode());
    QCOMPARE(child<QLineEdit>(w, "txtPosi1")->text(), QString());
    QTest::mouseClick(child<QPushButton>(w, "cmdModeChange"), Qt::LeftButton);
    QVERIFY(w.isEditMode());
    // Closing still works: the emptied field counts as a change.
    f.prompter.script({PromptAnswer::No});
    w.close();
    QVERIFY(!w.isVisible());
    QCOMPARE(f.prompter.asked().size(), 1);
    QCOMPARE(f.prompter.unexpected, 0);
}

// Rows give where Enter moves from each field with the sensor group (p) and home group (h) shown
// or hidden; hidden groups are skipped, so txtPosi2 goes to comboVEL1 with the group hidden but to
// txtSentanCount with it shown, and txtXXXCnt wraps to comboVEL1 unless the home group is shown.
void TestFieldEntry::enterChain_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("parametaShow");
    QTest::addColumn<bool>("homeParaShow");
    QTest::addColumn<QString>("to");
    const struct {
        const char* from;
        bool p;
        bool h;
        const char* to;
    } rows[] = {
        {"comboVEL1", false, false, "UpDown1"},
        {"comboVEL2", false, false, "UpDown2"},
        {"txtPosi1Timer", false, false, "comboVEL2"},
        {"txtPosi2Timer", false, false, "txtPosi1"},
        {"txtPosi1", false, false, "txtPosi2"},
        {"txtPosi2", false, false, "comboVEL1"},
        {"txtPosi2", true, false, "txtSentanCount"},
        {"txtSentanCount", true, false, "txtNoWorkCount"},
        {"txtNoWorkCount", true, false, "txtRestartDelay"},
        {"txtRestartDelay", true, false, "txtLowKaijoCnt"},
        {"txtLowKaijoCnt", true, false, "txtXXXCnt"},
        {"txtXXXCnt", true, false, "comboVEL1"},
        {"txtXXXCnt", true, true, "txtHomeSokudo"},
        {"txtHomeSokudo", true, true, "txtHomePosi"},
        {"txtHomePosi", true, true, "txtOffsetSokudo"},
        {"txtOffsetSokudo", true, true, "txtOffsetPosi"},
        {"txtOffsetPosi", true, true, "comboVEL1"},
    };
    // The group and home suffixes keep row names unique where one field appears under several
    // settings.
    for (const auto& r : rows)
        QTest::addRow("%s%s%s", r.from, r.p ? " group" : "", r.h ? " home" : "")
            << r.from << r.p << r.h << r.to;
}

void TestFieldEntry::enterChain() {
    QFETCH(QString, from);
    QFETCH(bool, parametaShow);
    QFETCH(bool, homeParaShow);
    QFETCH(QString, to);
    MainWindowFixture f;
    MainWindow& w = f.open();
    f.showGroup(parametaShow, homeParaShow);
    focusByClick(w.findChild<QWidget*>(from));
    typeKeys(&w, QStringLiteral("\r"));
    // The wait lets the focus move; the null check keeps objectName from being called on no
    // widget.
    QTest::qWait(5);
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), to);
}

// Each way a value can change (typing, choosing from a list, another command setting it) must set
// the mark of that field.
void TestFieldEntry::marksFollowChanges() {
    MainWindowFixture f;
    MainWindow& w = f.open();
    f.showGroup(true, true);

    // Typing marks the field typed into, and only that one.
    focusByClick(child<QLineEdit>(w, "txtPosi1"));
    typeKeys(&w, QStringLiteral("5"));
    QVERIFY(w.marks().isSet(FieldId::Posi1));
    QVERIFY(!w.marks().isSet(FieldId::Posi2));

    // Choosing from a speed list.
    child<QComboBox>(w, "comboVEL2")->setCurrentIndex(4);
    QVERIFY(w.marks().isSet(FieldId::ComboVel2));
    QVERIFY(!w.marks().isSet(FieldId::ComboVel1));

    // Another command setting a value.
    w.setFieldText(FieldId::OffsetPosi, QStringLiteral("50"));
    QVERIFY(w.marks().isSet(FieldId::OffsetPosi));
    w.setFieldText(FieldId::Hensu1, QStringLiteral("3"));
    QVERIFY(w.marks().isSet(FieldId::Hensu1));

    // Every marked field, set from outside, carries its own mark.
    w.marks().clearAll();
    for (const params::FieldRule& r : params::fieldTable()) {
        // Check boxes are set to "1" and every other field to "2"; the mark is checked right after
        // each field is set.
        const QString other =
            r.kind == params::FieldKind::CheckBox ? QStringLiteral("1") : QStringLiteral("2");
        w.setFieldText(r.id, other);
        QVERIFY2(w.marks().isSet(r.id), r.objectName);
    }
}

// Rows step an acceleration or deceleration with one arrow; the range is 1 to 3, so 3 up stays 3
// and 1 down stays 1, and those rows expect no mark. The field id goes in as an int.
void TestFieldEntry::upDownSteps_data() {
    QTest::addColumn<QString>("upDown");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("after");
    QTest::newRow("acceleration 1 up")
        << "UpDown1"
        << "lblPosi1Acc" << int(FieldId::Posi1Acc) << "1" << true << "2";
    QTest::newRow("deceleration 1 up")
        << "UpDownP1Gen"
        << "lblPosi1Gensoku" << int(FieldId::Posi1Gensoku) << "1" << true << "2";
    QTest::newRow("low acceleration 3 down")
        << "UpDown2"
        << "lblPosi2Acc" << int(FieldId::Posi2Acc) << "3" << false << "2";
    QTest::newRow("3 is the top") << "UpDownP2Gen"
                                  << "lblPosi2Gensoku" << int(FieldId::Posi2Gensoku) << "3" << true
                                  << "3";
    QTest::newRow("1 is the bottom")
        << "UpDown1"
        << "lblPosi1Acc" << int(FieldId::Posi1Acc) << "1" << false << "1";
}

void TestFieldEntry::upDownSteps() {
    QFETCH(QString, upDown);
    QFETCH(QString, label);
    QFETCH(int, field);
    QFETCH(QString, start);
    QFETCH(bool, up);
    QFETCH(QString, after);
    MainWindowFixture f;
    MainWindow& w = f.open();
    const auto id = static_cast<FieldId>(field);
    w.setFieldText(id, start);
    w.marks().clearAll();
    auto* control = w.findChild<QWidget*>(upDown);
    // The click lands 3 pixels inside the top edge for the up arrow and inside the bottom edge for
    // the down arrow.
    const QPoint arrow(control->width() / 2, up ? 3 : control->height() - 3);
    QTest::mouseClick(control, Qt::LeftButton, {}, arrow);
    QCOMPARE(w.fieldText(id), after);
    // The label beside the control must show the same value as the field.
    QCOMPARE(w.findChild<QWidget*>(label)->property("text").toString(), after);
    QCOMPARE(w.marks().isSet(id), after != start);
    // The arrow keys step it too.
    if (after != start) {
        // The key of the other direction undoes the click: 1 up gives 2, then Key_Down gives 1
        // again.
        QTest::keyClick(control, up ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(w.fieldText(id), start);
    }
}

// A set counts as changed with the group hidden, with it shown, after typing into each counter
// alone, and after one acceleration step.
void TestFieldEntry::changedTest() {
    MainWindowFixture f;
    MainWindow& w = f.open();
    // A sensor value set while the group is hidden counts: a save writes it.
    w.setFieldText(FieldId::SentanCount, QStringLiteral("5"));
    QVERIFY(w.changedTest());
    // So it does once the group is in use.
    f.showGroup(true, false);
    QVERIFY(w.changedTest());
    // So do the release and run counters, each on its own, as typed.
    for (QLineEdit* counter :
         {child<QLineEdit>(w, "txtLowKaijoCnt"), child<QLineEdit>(w, "txtXXXCnt")}) {
        // Marks are cleared before each counter, so each one must report the change on its own.
        w.marks().clearAll();
        focusByClick(counter);
        typeKeys(&w, QStringLiteral("9"));
        QVERIFY2(w.changedTest(), qPrintable(counter->objectName()));
    }
    // Stepping an acceleration does.
    w.marks().clearAll();
    child<UpDownControl>(w, "UpDown2")->stepUp();
    QVERIFY(w.changedTest());
}

void TestFieldEntry::rotationGuard_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

// Ticking chkChangeDirect asks once with a Stop icon and Yes and No; the answer decides whether
// the tick stays and whether chkRevDir and its frame become usable, and the guard itself never
// marks RevDir.
void TestFieldEntry::rotationGuard() {
    QFETCH(bool, yes);
    MainWindowFixture f;
    MainWindow& w = f.open();
    f.showGroup(true, false);
    f.prompter.script({yes ? PromptAnswer::Yes : PromptAnswer::No});
    QTest::mouseClick(child<QCheckBox>(w, "chkChangeDirect"), Qt::LeftButton);

    QCOMPARE(f.prompter.asked().size(), 1);
    const Prompt& asked = f.prompter.asked().first();
    QCOMPARE(
        asked.text,
        QStringLiteral("通常の使用において、回転方向を反対方向に変更すると、パーツフィーダーが故"
                       "障します。\r\n回転方向の設定は、通常の使用では変更しないで下さい。\r\n"
                       "回転方向の設定を変更しますか？"));
    QCOMPARE(asked.icon, PromptIcon::Stop);
    QCOMPARE(asked.buttons, PromptButtons::YesNo);
    QCOMPARE(child<QCheckBox>(w, "chkChangeDirect")->isChecked(), yes);
    QCOMPARE(child<QCheckBox>(w, "chkRevDir")->isEnabled(), yes);
    QCOMPARE(child<QFrame>(w, "framChangeDirect")->isEnabled(), yes);
    QVERIFY(!w.marks().isSet(FieldId::RevDir));
    if (!yes)
        return;

    // Once unlocked, ticking chkRevDir sets its field to "1" and marks it.
    QTest::mouseClick(child<QCheckBox>(w, "chkRevDir"), Qt::LeftButton);
    QVERIFY(child<QCheckBox>(w, "chkRevDir")->isChecked());
    QVERIFY(w.marks().isSet(FieldId::RevDir));
    QCOMPARE(w.fieldText(FieldId::RevDir), QStringLiteral("1"));

    // Switching the guard off locks the value again without changing it.
    QTest::mouseClick(child<QCheckBox>(w, "chkChangeDirect"), Qt::LeftButton);
    QVERIFY(!child<QCheckBox>(w, "chkRevDir")->isEnabled());
    QVERIFY(child<QCheckBox>(w, "chkRevDir")->isChecked());
    // Unticking the guard asks nothing further: the count of questions is still one.
    QCOMPARE(f.prompter.asked().size(), 1);
}

void TestFieldEntry::noInputMethodOnNumericFields() {
    // An input method would type past the key rules and the length cap: the
    // platform finds it off on whatever numeric field has the focus.
    MainWindowFixture f;
    MainWindow& w = f.open();
    f.showGroup(true, true);
    // Only text and speed-list fields are checked, and disabled ones are skipped, as a click
    // cannot give them the focus.
    for (const params::FieldRule& r : params::fieldTable()) {
        if (r.kind != params::FieldKind::Text && r.kind != params::FieldKind::SpeedList)
            continue;
        QWidget* field = w.fieldWidget(r.id);
        if (!field->isEnabled())
            continue;
        focusByClick(field);
        QObject* focus = QGuiApplication::focusObject();
        QVERIFY2(focus, r.objectName);
        // The query goes to whatever object holds the focus, not to the field widget as looked up.
        QInputMethodQueryEvent query(Qt::ImEnabled);
        QCoreApplication::sendEvent(focus, &query);
        QVERIFY2(!query.value(Qt::ImEnabled).toBool(), r.objectName);
        // Text committed anyway changes nothing.
        const QString before = w.fieldText(r.id);
        // The commit event carries text as if an input method had typed it; "ab" are letters the
        // key rules would refuse.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("ab"));
        QCoreApplication::sendEvent(focus, &commit);
        QCOMPARE(w.fieldText(r.id), before);
    }
}

// A spare field shows a loaded value but stays disabled, so a key sent to it leaves the text as it
// was loaded.
void TestFieldEntry::spareFieldsShowLoadedValues() {
    MainWindowFixture f;
    MainWindow& w = f.open();
    f.showGroup(true, true);
    w.setFieldText(FieldId::Hensu1, QStringLiteral("12"));
    QCOMPARE(child<QLineEdit>(w, "txtHensu1")->text(), QStringLiteral("12"));
    QVERIFY(!child<QLineEdit>(w, "txtHensu1")->isEnabled());
    QTest::keyClick(child<QLineEdit>(w, "txtHensu1"), Qt::Key_5);
    QCOMPARE(child<QLineEdit>(w, "txtHensu1")->text(), QStringLiteral("12"));
}

// QTEST_MAIN makes the application object and runs every private slot, each data slot feeding the
// test of the same name.
QTEST_MAIN(TestFieldEntry)
#include "tst_fieldentry.moc"
