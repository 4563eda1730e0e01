/*
 * Builds one example parameter set in the forms the tests compare: the file text, the field values
 * the window shows, and the blocks the emulated controller holds. It also offers two small file
 * helpers for tests that write a file or read back what the program wrote.
 */
#include "support/exampleset.h"

#include "app/mainwindow.h"
#include "sim/engine.h"

#include <QFile>
#include <QTest>

namespace zz::test {

using params::FieldId;

// Every line ends in CR LF, the last one too. The sixth line holds direction 0, so the file
// matches exampleSet() with `reversed` false.
const QByteArray kExampleFile = "kqdata1.kqd\r\n"
                                "10,1,2,120,5\r\n"
                                "10,1,2,5\r\n"
                                "4,2,1,300,3\r\n"
                                "4,2,1,3\r\n"
                                "8,400,4,50\r\n"
                                "20,30,10,0\r\n"
                                "5,6,100,100\r\n";

params::ParameterSet exampleSet(bool groupInUse, bool reversed) {
    // The text of each field as the screen shows it; all are ASCII digits, so reading them as
    // Latin-1 gives the same string.
    const std::pair<FieldId, const char*> values[] = {
        {FieldId::ComboVel1, "10"},   {FieldId::Posi1Acc, "1"},      {FieldId::Posi1Gensoku, "2"},
        {FieldId::Posi1, "120"},      {FieldId::Posi1Timer, "5"},    {FieldId::ComboVel2, "4"},
        {FieldId::Posi2Acc, "2"},     {FieldId::Posi2Gensoku, "1"},  {FieldId::Posi2, "300"},
        {FieldId::Posi2Timer, "3"},   {FieldId::HomeSokudo, "8"},    {FieldId::HomePosi, "400"},
        {FieldId::OffsetSokudo, "4"}, {FieldId::OffsetPosi, "50"},   {FieldId::SentanCount, "20"},
        {FieldId::NoWorkCount, "30"}, {FieldId::RestartDelay, "10"}, {FieldId::RevDir, "0"},
        {FieldId::LowKaijoCnt, "5"},  {FieldId::XXXCnt, "6"},        {FieldId::Hensu1, "100"},
        {FieldId::Hensu2, "100"}};
    params::ParameterSet set;
    for (const auto& [id, text] : values)
        set[id] = QString::fromLatin1(text);
    // This runs after the loop, so it overrides the "0" the table gave RevDir; putting it before
    // the loop would lose it.
    if (reversed)
        set[FieldId::RevDir] = QStringLiteral("1");
    set.groupInUse = groupInUse;
    return set;
}

// The window always gets the set with its group in use.
void showExampleSet(MainWindow& window, bool reversed) {
    window.setParameterSet(exampleSet(true, reversed));
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // On a failed open, QVERIFY records the failure and returns from writeFile only, so the
    // calling test goes on unless it checks for failure itself.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Blocks "00" to "05". The two forms of block "00" differ only in their final byte; unlike
// exampleSet(), the header makes reversed the default here.
void storeExampleBlocks(sim::Engine& engine, bool reversed) {
    engine.setBlock("02", "28010200007805FF");
    engine.setBlock("04", "28010200012C05FF");
    engine.setBlock("03", "10020103FFFFFFFF");
    engine.setBlock("05", "10020103FFFFFFFF");
    engine.setBlock("00", reversed ? "080190040032FF01" : "080190040032FF00");
    engine.setBlock("01", "140A1E05066464FF");
}

} // namespace zz::test
