// The parameter set's core rules, without a window.

#include "common/numeric.h"
#include "common/settingsstore.h"
#include "common/version.h"
#include "params/changemarks.h"
#include "params/entryrules.h"
#include "params/fields.h"

#include <QTest>

using namespace zz;
using namespace zz::params;

// Runs under QTEST_GUILESS_MAIN, so every slot checks the parameter rules with no widget; each
// X_data slot fills the rows that QFETCH reads in the slot X.
class TestParams : public QObject {
    Q_OBJECT
private slots:
    void numericValue_data();
    void numericValue();
    void judgeKey_data();
    void judgeKey();
    void judgePortKey_data();
    void judgePortKey();
    void changedTest_data();
    void changedTest();
    void storedPortNo_data();
    void storedPortNo();
    void versionText();
    void fieldTableIsConsistent();
};

// The rows trace a leading-number reading. Blanks are skipped, a sign is kept and digits are read
// up to the first other character, so "12abc" and "12.9" both give 12. Text with no leading digit
// gives 0, and a value past the qint64 range stops at its maximum, 9223372036854775807.
void TestParams::numericValue_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("digits") << "123" << qint64(123);
    QTest::newRow("leading zeros") << "007" << qint64(7);
    QTest::newRow("letters") << "abc" << qint64(0);
    QTest::newRow("digits then letters") << "12abc" << qint64(12);
    QTest::newRow("leading blanks") << "  42" << qint64(42);
    QTest::newRow("negative") << "-5" << qint64(-5);
    QTest::newRow("decimal part ignored") << "12.9" << qint64(12);
    QTest::newRow("huge saturates") << "99999999999999999999999" << qint64(9223372036854775807LL);
}

void TestParams::numericValue() {
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QCOMPARE(zz::numericValue(text), value);
}

// The columns are the key code, the text's current length and its cap. A digit from '0' to '9'
// passes only while length is below cap: length 2 with cap 3 accepts, length 3 or 5 with cap 3
// drops. Backspace (8) passes even at cap, tab (9) only below it, and Enter (13) always gives
// MoveNext. Anything else is dropped, including '-', Ctrl+V's code 22 and the full-width digit
// 0xFF11.
void TestParams::judgeKey_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("cap");
    QTest::addColumn<KeyVerdict>("verdict");
    QTest::newRow("digit") << int('5') << 0 << 3 << KeyVerdict::Accept;
    QTest::newRow("0 and 9 are the bounds") << int('0') << 2 << 3 << KeyVerdict::Accept;
    QTest::newRow("letter") << int('a') << 0 << 3 << KeyVerdict::Drop;
    QTest::newRow("slash below 0") << int('/') << 0 << 3 << KeyVerdict::Drop;
    QTest::newRow("colon above 9") << int(':') << 0 << 3 << KeyVerdict::Drop;
    QTest::newRow("minus") << int('-') << 0 << 3 << KeyVerdict::Drop;
    QTest::newRow("full-width digit") << 0xFF11 << 0 << 3 << KeyVerdict::Drop;
    QTest::newRow("backspace") << 8 << 1 << 3 << KeyVerdict::Accept;
    QTest::newRow("tab") << 9 << 1 << 3 << KeyVerdict::Accept;
    QTest::newRow("paste (Ctrl+V)") << 22 << 0 << 3 << KeyVerdict::Drop;
    QTest::newRow("enter") << 13 << 0 << 3 << KeyVerdict::MoveNext;
    QTest::newRow("enter at cap") << 13 << 3 << 3 << KeyVerdict::MoveNext;
    QTest::newRow("digit at cap") << int('1') << 3 << 3 << KeyVerdict::Drop;
    QTest::newRow("digit beyond cap") << int('1') << 5 << 3 << KeyVerdict::Drop;
    QTest::newRow("backspace at cap") << 8 << 3 << 3 << KeyVerdict::Accept;
    QTest::newRow("tab at cap") << 9 << 3 << 3 << KeyVerdict::Drop;
    QTest::newRow("digit at cap 2") << int('1') << 2 << 2 << KeyVerdict::Drop;
}

void TestParams::judgeKey() {
    QFETCH(int, code);
    QFETCH(int, length);
    QFETCH(int, cap);
    QFETCH(KeyVerdict, verdict);
    QCOMPARE(params::judgeKey(code, length, cap), verdict);
}

// The port field takes one digit from '0' to '3' into an empty text. A second digit at length 1 is
// dropped, and so is Enter in both rows, so Enter never moves on from here; backspace still
// passes.
void TestParams::judgePortKey_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("length");
    QTest::addColumn<KeyVerdict>("verdict");
    QTest::newRow("0") << int('0') << 0 << KeyVerdict::Accept;
    QTest::newRow("3") << int('3') << 0 << KeyVerdict::Accept;
    QTest::newRow("4") << int('4') << 0 << KeyVerdict::Drop;
    QTest::newRow("letter") << int('a') << 0 << KeyVerdict::Drop;
    QTest::newRow("second digit") << int('2') << 1 << KeyVerdict::Drop;
    QTest::newRow("backspace with one digit") << 8 << 1 << KeyVerdict::Accept;
    QTest::newRow("enter is never entered") << 13 << 0 << KeyVerdict::Drop;
    QTest::newRow("enter with one digit") << 13 << 1 << KeyVerdict::Drop;
}

void TestParams::judgePortKey() {
    QFETCH(int, code);
    QFETCH(int, length);
    QFETCH(KeyVerdict, verdict);
    QCOMPARE(params::judgePortKey(code, length), verdict);
}

void TestParams::changedTest_data() {
    // A save writes every value, the group's too whether it is shown or not:
    // each mark counts on its own.
    QTest::addColumn<QList<FieldId>>("marked");
    // Each row marks the listed fields on a fresh ChangeMarks. A single mark on any of these
    // fields (speed, position, sensor, counter, direction or SP2) is enough for changedTest to
    // report a change.
    QTest::addColumn<bool>("changed");
    QTest::newRow("nothing") << QList<FieldId>{} << false;
    QTest::newRow("speed") << QList<FieldId>{FieldId::ComboVel2} << true;
    QTest::newRow("number label") << QList<FieldId>{FieldId::Posi1Gensoku} << true;
    QTest::newRow("position") << QList<FieldId>{FieldId::Posi2} << true;
    QTest::newRow("sensor") << QList<FieldId>{FieldId::SentanCount} << true;
    QTest::newRow("restart delay") << QList<FieldId>{FieldId::RestartDelay} << true;
    QTest::newRow("home speed") << QList<FieldId>{FieldId::HomeSokudo} << true;
    QTest::newRow("direction") << QList<FieldId>{FieldId::RevDir} << true;
    QTest::newRow("release counter") << QList<FieldId>{FieldId::LowKaijoCnt} << true;
    QTest::newRow("run counter") << QList<FieldId>{FieldId::XXXCnt} << true;
    QTest::newRow("SP2") << QList<FieldId>{FieldId::Hensu2} << true;
}

void TestParams::changedTest() {
    QFETCH(QList<FieldId>, marked);
    QFETCH(bool, changed);
    ChangeMarks marks;
    for (FieldId id : marked)
        marks.set(id);
    QCOMPARE(marks.changedTest(), changed);
    // clearAll must undo every mark, so the same object reports no change afterwards whatever the
    // row marked.
    marks.clearAll();
    QVERIFY(!marks.changedTest());
}

// A missing, empty or non-numeric PortNo falls back to port 1, and so does one past 16 bits such
// as 70000. A number that fits is returned as stored, even 0 or 4, which lie outside 1 to 3.
void TestParams::storedPortNo_data() {
    QTest::addColumn<QString>("stored"); // "-" for a missing setting
    QTest::addColumn<int>("port");
    QTest::newRow("missing") << "-" << 1;
    QTest::newRow("2") << "2" << 2;
    QTest::newRow("out of range kept for the port to correct") << "4" << 4;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("not a number") << "abc" << 1;
    QTest::newRow("empty") << "" << 1;
    QTest::newRow("beyond 16 bits") << "70000" << 1;
}

void TestParams::storedPortNo() {
    QFETCH(QString, stored);
    QFETCH(int, port);
    MemorySettingsStore store;
    // The "-" row writes nothing, so storedPortNo meets a store with no Settings/PortNo key at all
    // rather than an empty value.
    if (stored != QLatin1String("-"))
        store.setValue(QStringLiteral("Settings"), QStringLiteral("PortNo"), stored);
    QCOMPARE(zz::storedPortNo(store), port);
}

// versionText writes the first number, then the second and third as two decimals: (2, 3, 4) gives
// "Version 2.34". With no arguments it gives "Version 1.00".
void TestParams::versionText() {
    QCOMPARE(zz::versionText(1, 0, 0), QStringLiteral("Version 1.00"));
    QCOMPARE(zz::versionText(2, 3, 4), QStringLiteral("Version 2.34"));
    QCOMPARE(zz::versionText(), QStringLiteral("Version 1.00"));
}

void TestParams::fieldTableIsConsistent() {
    // The table is looked up by id: every field appears once, in id order.
    const auto& table = fieldTable();
    // For each position i, index(id) must give back i and findRule on the entry's object name must
    // return that very entry, so both lookups land on the same row.
    for (std::size_t i = 0; i < table.size(); ++i) {
        QCOMPARE(index(table[i].id), i);
        QCOMPARE(findRule(table[i].objectNameQ()), &table[i]);
    }
}

QTEST_GUILESS_MAIN(TestParams)
#include "tst_params.moc"
