// The controller's data image and the checks before a write, without a window
// or a port. Expected bytes are written out literally.

#include "params/fields.h"
#include "params/heldvalues.h"
#include "params/parameterset.h"
#include "transfer/blocks.h"
#include "transfer/writecheck.h"

#include <QTest>

using namespace zz;
using namespace zz::params;
using namespace zz::transfer;

namespace {

// A complete, valid set with the parameter group in use; every value differs
// from its neighbours so that a slice read from the wrong place shows.
ParameterSet typicalSet() {
    // The values are stored as text, as if typed into the fields; nothing is parsed until
    // encodeBlock or checkForWrite reads them. Posi1Timer and Hensu2 hold 255, the largest value a
    // two-digit slice takes, since 256 is refused as a misfit below.
    ParameterSet set;
    const QList<std::pair<FieldId, const char*>> values{
        {FieldId::ComboVel1, "30"},   {FieldId::Posi1Acc, "3"},     {FieldId::Posi1Gensoku, "2"},
        {FieldId::Posi1, "500"},      {FieldId::Posi1Timer, "255"}, {FieldId::Posi2, "400"},
        {FieldId::ComboVel2, "1"},    {FieldId::Posi2Acc, "1"},     {FieldId::Posi2Gensoku, "2"},
        {FieldId::Posi2Timer, "0"},   {FieldId::HomeSokudo, "16"},  {FieldId::HomePosi, "600"},
        {FieldId::OffsetSokudo, "1"}, {FieldId::OffsetPosi, "1"},   {FieldId::RevDir, "0"},
        {FieldId::SentanCount, "1"},  {FieldId::RestartDelay, "2"}, {FieldId::NoWorkCount, "3"},
        {FieldId::LowKaijoCnt, "4"},  {FieldId::XXXCnt, "5"},       {FieldId::Hensu1, "6"},
        {FieldId::Hensu2, "255"},
    };
    // Every text here is ASCII digits, so fromLatin1 gives the same string a UTF-8 conversion
    // would.
    for (const auto& [id, text] : values)
        set[id] = QString::fromLatin1(text);
    // With groupInUse set, checkForWrite also tests the group's fields and writeOrder(true) adds
    // blocks "00" and "01"; writeCheck rows that hide the group overwrite this flag after `with`
    // runs.
    set.groupInUse = true;
    return set;
}

// `set` with "objectName=text" assignments applied.
ParameterSet with(ParameterSet set, const QStringList& assignments) {
    // Each assignment is split at its first '=': the part before it is looked up as an objectName
    // through findRule, and the rest becomes the field's text. The rest may be empty, so
    // "txtPosi1=" empties the field rather than leaving its typical value.
    for (const QString& a : assignments) {
        const qsizetype eq = a.indexOf(u'=');
        const FieldRule* r = findRule(QStringView(a).first(eq));
        // A misspelt name stops the whole run, so a row cannot pass because its assignment
        // silently left the field at the typical value.
        if (r == nullptr)
            qFatal("unknown field in test data: %s", qPrintable(a));
        set[r->id] = a.mid(eq + 1);
    }
    return set;
}

// The run and position fields, every one out of range.
const QStringList kRunFieldsOutOfRange{
    "comboVEL1=0",       "comboVEL2=31",      "lblPosi1Acc=0",     "lblPosi2Acc=4",
    "lblPosi1Gensoku=0", "lblPosi2Gensoku=4", "txtPosi1=16777216", "txtPosi2=-1",
    "txtPosi1Timer=256", "txtPosi2Timer=-1",
};

// The group's fields (without the direction), every one out of range.
const QStringList kGroupFieldsOutOfRange{
    "txtHomeSokudo=17", "txtHomePosi=601",    "txtOffsetSokudo=0", "txtOffsetPosi=601",
    "txtSentanCount=0", "txtNoWorkCount=256", "txtRestartDelay=0", "txtLowKaijoCnt=0",
    "txtXXXCnt=256",    "txtHensu1=0",        "txtHensu2=0",
};

// Renders each decoded slice as "objectName=text", the same notation `with` takes, so decode rows
// list their expectations in that notation and in the order of block.values.
QStringList decodedTexts(const DecodedBlock& block) {
    QStringList texts;
    for (const DecodedValue& v : block.values)
        texts << QString::fromLatin1(rule(v.slice->field).objectName) + u'=' + v.text;
    return texts;
}

} // namespace

// Each X_data/X slot pair is a QtTest data-driven test: X runs once for every row that X_data
// adds, and QFETCH reads that row's columns.
class TestTransfer : public QObject {
    Q_OBJECT
private slots:
    void encode_data();
    void encode();
    void encodeRefusesMisfits_data();
    void encodeRefusesMisfits();
    void decode_data();
    void decode();
    void decodeRejects_data();
    void decodeRejects();
    void showDecoded_data();
    void showDecoded();
    void writtenHeldValues();
    void blockOrders();
    void commands_data();
    void commands();
    void blockEcho_data();
    void blockEcho();
    void writeCheck_data();
    void writeCheck();
};

// Each row applies a few assignments to typicalSet and gives the 16 upper-case hexadecimal
// characters that encodeBlock must produce for a single block.
void TestTransfer::encode_data() {
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QStringList>("assignments");
    QTest::addColumn<QByteArray>("data");

    // Traced: speed 30 goes out as 78 (30 × 4 = 120), acceleration 3 and deceleration 2 as 03 and
    // 02, position 300 as 00012C in a six-digit slice, stop time 255 as FF, and an FF filler
    // closes the block.
    QTest::newRow("02 position 300")
        << QByteArray("02") << QStringList{"txtPosi1=300"} << QByteArray("78030200012CFFFF");
    QTest::newRow("02 position 0")
        << QByteArray("02") << QStringList{"txtPosi1=0"} << QByteArray("780302000000FFFF");
    // 16777215 is FFFFFF, the largest value the six-digit position slice holds; 16777216 is
    // refused in encodeRefusesMisfits.
    QTest::newRow("02 position 16777215")
        << QByteArray("02") << QStringList{"txtPosi1=16777215"} << QByteArray("780302FFFFFFFFFF");
    // Speed 1 is the byte 04, because the speed byte is the speed times four.
    QTest::newRow("02 at the minimum")
        << QByteArray("02")
        << QStringList{"comboVEL1=1", "lblPosi1Acc=1", "lblPosi1Gensoku=1", "txtPosi1=0",
                       "txtPosi1Timer=0"}
        << QByteArray("04010100000000FF");
    // " 12" and "009" are read as 12 and 9, giving 0C and 09; "07" is speed 7, and 7 × 4 = 28
    // gives 1C.
    QTest::newRow("02 leading zeros and blanks are numbers")
        << QByteArray("02") << QStringList{"comboVEL1=07", "txtPosi1= 12", "txtPosi1Timer=009"}
        << QByteArray("1C030200000C09FF");
    // Speed 10.25 times four is 41, which gives 29. Position 500, the typical value, appears as
    // 0001F4.
    QTest::newRow("02 speed read back with a fraction")
        << QByteArray("02") << QStringList{"comboVEL1=10.25"} << QByteArray("2903020001F4FFFF");
    // Block "04" takes speed, acceleration, deceleration and stop time from the same fields as
    // "02", but its position slice carries Posi2: 400 is 000190.
    QTest::newRow("04 position No.2, run values repeated")
        << QByteArray("04") << QStringList{} << QByteArray("780302000190FFFF");
    // Block "03" is speed 1 (04), acceleration 01, deceleration 02 and stop time 200 (C8),
    // followed by eight filler characters.
    QTest::newRow("03 low-speed run")
        << QByteArray("03") << QStringList{"txtPosi2Timer=200"} << QByteArray("040102C8FFFFFFFF");
    // Block "05" has the same layout as "03": speed 30.5 × 4 = 122 gives 7A, and the typical stop
    // time 0 gives 00.
    QTest::newRow("05 copies 03") << QByteArray("05") << QStringList{"comboVEL2=30.5"}
                                  << QByteArray("7A010200FFFFFFFF");
    // Home speed 16 is 10, home pulses 600 are 0258, offset speed 1 is 01 and offset pulses 1 are
    // 0001; then an FF filler, and the direction 00 comes last.
    QTest::newRow("00 home 600, direction normal")
        << QByteArray("00") << QStringList{} << QByteArray("100258010001FF00");
    QTest::newRow("00 home 1, direction reversed")
        << QByteArray("00") << QStringList{"txtHomePosi=1", "chkRevDir=1"}
        << QByteArray("100001010001FF01");
    // Encoding tests only whether a value fits its slice: 65535 is FFFF in four digits, although
    // checkForWrite refuses anything above 600.
    QTest::newRow("00 pulses beyond the screen range still fit")
        << QByteArray("00") << QStringList{"txtOffsetPosi=65535"} << QByteArray("10025801FFFFFF00");
    // The typical values 1 to 6 are all distinct, so the data shows the restart delay (02) placed
    // before the no-work counter (03); Hensu2 255 is the last FF but one.
    QTest::newRow("01 restart delay before no-work counter")
        << QByteArray("01") << QStringList{} << QByteArray("010203040506FFFF");
    // Block "1F" is a fixed pattern: even an empty position and a speed that does not fit are not
    // read.
    QTest::newRow("1F marker whatever the fields hold")
        << QByteArray("1F") << QStringList{"txtPosi1=", "comboVEL1=99"}
        << QByteArray("FFFFFFFFFFFF55AA");
}

void TestTransfer::encode() {
    QFETCH(QByteArray, block);
    QFETCH(QStringList, assignments);
    QFETCH(QByteArray, data);
    // typicalSet is valid everywhere, so a row only changes the slices its assignments touch.
    const EncodedBlock encoded = encodeBlock(block, with(typicalSet(), assignments));
    QVERIFY(encoded.ok());
    QCOMPARE(encoded.data, data);
    QCOMPARE(encoded.misfit, std::nullopt);
}

// The misfit column carries a FieldId cast to int, or -1 when encodeBlock refuses the block number
// itself.
void TestTransfer::encodeRefusesMisfits_data() {
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QStringList>("assignments");
    QTest::addColumn<int>("misfit"); // -1: the block itself is refused

    const auto id = [](FieldId f) { return static_cast<int>(f); };
    QTest::newRow("position beyond 6 digits")
        << QByteArray("02") << QStringList{"txtPosi1=16777216"} << id(FieldId::Posi1);
    QTest::newRow("negative position")
        << QByteArray("04") << QStringList{"txtPosi2=-1"} << id(FieldId::Posi2);
    QTest::newRow("stop time beyond 2 digits")
        << QByteArray("03") << QStringList{"txtPosi2Timer=256"} << id(FieldId::Posi2Timer);
    // 64 × 4 = 256 does not fit the one-byte speed slice, whereas 63.75 × 4 = 255 would fit.
    QTest::newRow("speed 64 is byte 256")
        << QByteArray("02") << QStringList{"comboVEL1=64"} << id(FieldId::ComboVel1);
    QTest::newRow("pulses beyond 4 digits")
        << QByteArray("00") << QStringList{"txtHomePosi=65536"} << id(FieldId::HomePosi);
    // Far beyond any qint64, so this row checks that the value is refused rather than wrapped into
    // a slice.
    QTest::newRow("hostile huge number")
        << QByteArray("01") << QStringList{"txtHensu2=99999999999999999999999"}
        << id(FieldId::Hensu2);
    QTest::newRow("stop time with a fraction")
        << QByteArray("02") << QStringList{"txtPosi1Timer=2.5"} << id(FieldId::Posi1Timer);
    // 10.1 × 4 = 40.4 is not whole, so no speed byte matches the text exactly.
    QTest::newRow("speed not in quarter steps")
        << QByteArray("05") << QStringList{"comboVEL2=10.1"} << id(FieldId::ComboVel2);
    QTest::newRow("negative speed fraction")
        << QByteArray("03") << QStringList{"comboVEL2=-0.25"} << id(FieldId::ComboVel2);
    QTest::newRow("empty field") << QByteArray("01") << QStringList{"txtXXXCnt="}
                                 << id(FieldId::XXXCnt);
    // Block "06" is unknown, so no field is at fault and misfit stays empty.
    QTest::newRow("unknown block") << QByteArray("06") << QStringList{} << -1;
}

void TestTransfer::encodeRefusesMisfits() {
    QFETCH(QByteArray, block);
    QFETCH(QStringList, assignments);
    QFETCH(int, misfit);
    const EncodedBlock encoded = encodeBlock(block, with(typicalSet(), assignments));
    QVERIFY(!encoded.ok());
    // A refused block yields no partial data, so a caller cannot send half-encoded bytes.
    QVERIFY(encoded.data.isEmpty());
    if (misfit < 0)
        QCOMPARE(encoded.misfit, std::nullopt);
    else
        QCOMPARE(encoded.misfit, std::optional<FieldId>(static_cast<FieldId>(misfit)));
}

// A good reply is "0RD", the two-character block number, 16 hexadecimal data characters and CRLF:
// 23 characters in all. The raw column holds the integer read from each slice before any
// conversion to text.
void TestTransfer::decode_data() {
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("texts"); // every field slice in data order
    QTest::addColumn<QList<qint64>>("raw");

    QTest::newRow("02 speed 30, position 500")
        << QByteArray("02") << QByteArray("0RD027803030001F4FFFF\r\n")
        << QStringList{"comboVEL1=30", "lblPosi1Acc=3", "lblPosi1Gensoku=3", "txtPosi1=500",
                       "txtPosi1Timer=255"}
        << QList<qint64>{0x78, 3, 3, 500, 255};
    // Replies may use lower-case hexadecimal (abcdef = 11259375, fe = 254), although writeCommand
    // refuses lower-case data.
    QTest::newRow("02 lower-case hexadecimal")
        << QByteArray("02") << QByteArray("0RD02780303abcdeffeff\r\n")
        << QStringList{"comboVEL1=30", "lblPosi1Acc=3", "lblPosi1Gensoku=3", "txtPosi1=11259375",
                       "txtPosi1Timer=254"}
        << QList<qint64>{0x78, 3, 3, 0xABCDEF, 254};
    // Block "04" decodes its run slices under Posi1's names and only its position under txtPosi2;
    // the speed byte 29 is 41, and 41 / 4 = 10.25.
    QTest::newRow("04 speed byte 29 is 10.25")
        << QByteArray("04") << QByteArray("0RD0429010100019000FF\r\n")
        << QStringList{"comboVEL1=10.25", "lblPosi1Acc=1", "lblPosi1Gensoku=1", "txtPosi2=400",
                       "txtPosi1Timer=0"}
        << QList<qint64>{0x29, 1, 1, 400, 0};
    QTest::newRow("03 speed byte 2A is 10.5")
        << QByteArray("03") << QByteArray("0RD032A0302FFFFFFFFFF\r\n")
        << QStringList{"comboVEL2=10.5", "lblPosi2Acc=3", "lblPosi2Gensoku=2", "txtPosi2Timer=255"}
        << QList<qint64>{0x2A, 3, 2, 255};
    // Decoding does not check ranges: acceleration 0, which checkForWrite would refuse, decodes to
    // "0".
    QTest::newRow("05 speed bytes 2B and 00")
        << QByteArray("05") << QByteArray("0RD052B000000FFFFFFFF\r\n")
        << QStringList{"comboVEL2=10.75", "lblPosi2Acc=0", "lblPosi2Gensoku=0", "txtPosi2Timer=0"}
        << QList<qint64>{0x2B, 0, 0, 0};
    QTest::newRow("00 direction 01 ticks")
        << QByteArray("00") << QByteArray("0RD00100258010001FF01\r\n")
        << QStringList{"txtHomeSokudo=16", "txtHomePosi=600", "txtOffsetSokudo=1",
                       "txtOffsetPosi=1", "chkRevDir=1"}
        << QList<qint64>{16, 600, 1, 1, 1};
    QTest::newRow("00 direction 00 clears")
        << QByteArray("00") << QByteArray("0RD0001000102FFFF0000\r\n")
        << QStringList{"txtHomeSokudo=1", "txtHomePosi=1", "txtOffsetSokudo=2",
                       "txtOffsetPosi=65535", "chkRevDir=0"}
        << QList<qint64>{1, 1, 2, 0xFFFF, 0};
    // Only the byte 01 sets the direction. Any other byte gives "0", while raw still keeps the
    // byte as read (0x11).
    QTest::newRow("00 any other direction clears")
        << QByteArray("00") << QByteArray("0RD00100258010001FF11\r\n")
        << QStringList{"txtHomeSokudo=16", "txtHomePosi=600", "txtOffsetSokudo=1",
                       "txtOffsetPosi=1", "chkRevDir=0"}
        << QList<qint64>{16, 600, 1, 1, 0x11};
    QTest::newRow("01 restart delay before no-work counter")
        << QByteArray("01") << QByteArray("0RD01010203040506FFFF\r\n")
        << QStringList{"txtSentanCount=1", "txtRestartDelay=2", "txtNoWorkCount=3",
                       "txtLowKaijoCnt=4", "txtXXXCnt=5",       "txtHensu1=6",
                       "txtHensu2=255"}
        << QList<qint64>{1, 2, 3, 4, 5, 6, 255};
}

void TestTransfer::decode() {
    QFETCH(QByteArray, block);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, texts);
    QFETCH(QList<qint64>, raw);
    const std::optional<DecodedBlock> decoded = decodeReply(block, reply);
    QVERIFY(decoded.has_value());
    // The layout that decodeReply picks must be the requested block's, not one chosen from the
    // echo.
    QCOMPARE(QByteArray(decoded->layout->number), block);
    QCOMPARE(decodedTexts(*decoded), texts);
    QList<qint64> decodedRaw;
    for (const DecodedValue& v : decoded->values) {
        decodedRaw << v.raw;
        // find returns the address of the matching entry in values, so comparing it with &v checks
        // both that the field is found and that this entry is the one returned.
        QCOMPARE(decoded->find(v.slice->field), &v); // no block carries a field twice
    }
    QCOMPARE(decodedRaw, raw);
}

// Each row here must make decodeReply return no value; none of them gives a partial decode.
void TestTransfer::decodeRejects_data() {
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("letter G in a field")
        << QByteArray("02") << QByteArray("0RD0278030300G1F4FFFF\r\n");
    // Filler characters must be hexadecimal too, although no field reads them.
    QTest::newRow("garbage in a filler")
        << QByteArray("02") << QByteArray("0RD027803030001F4FFZZ\r\n");
    QTest::newRow("blank in a field")
        << QByteArray("02") << QByteArray("0RD02 803030001F4FFFF\r\n");
    // A sign is refused even though hexadecimal digits follow it.
    QTest::newRow("sign in a field") << QByteArray("03") << QByteArray("0RD03+4010200FFFFFFFF\r\n");
    QTest::newRow("22 characters") << QByteArray("02") << QByteArray("0RD027803030001F4FFF\r\n");
    QTest::newRow("24 characters") << QByteArray("02") << QByteArray("0RD027803030001F4FFFFF\r\n");
    // The echo must name the requested block; the same data under "04" is refused when "02" was
    // asked for.
    QTest::newRow("echo of another block")
        << QByteArray("02") << QByteArray("0RD047803030001F4FFFF\r\n");
    QTest::newRow("echo of a write") << QByteArray("02") << QByteArray("0WD027803030001F4FFFF\r\n");
    QTest::newRow("no line end") << QByteArray("02") << QByteArray("0RD027803030001F4FFFF00");
    QTest::newRow("controller error") << QByteArray("02") << QByteArray("0%%04\r\n");
    // "1F" is a known block, but it is not readable, so even a well-formed reply for it is
    // refused.
    QTest::newRow("marker block is written only")
        << QByteArray("1F") << QByteArray("0RD1FFFFFFFFFFFFF55AA\r\n");
    QTest::newRow("unknown block") << QByteArray("06") << QByteArray("0RD067803030001F4FFFF\r\n");
}

void TestTransfer::decodeRejects() {
    QFETCH(QByteArray, block);
    QFETCH(QByteArray, reply);
    QCOMPARE(decodeReply(block, reply).has_value(), false);
}

// Each row varies block "00"'s direction byte and the group's visibility; revDir is the expected
// field text and revOppoDir the expected held value.
void TestTransfer::showDecoded_data() {
    QTest::addColumn<bool>("groupInUse");
    QTest::addColumn<QByteArray>("reply00");
    QTest::addColumn<QString>("revDir");
    QTest::addColumn<qint16>("revOppoDir");

    QTest::newRow("group in use, reversed")
        << true << QByteArray("0RD00100258010001FF01\r\n") << "1" << qint16(1);
    QTest::newRow("group in use, normal")
        << true << QByteArray("0RD00100258010001FF00\r\n") << "0" << qint16(0);
    // FF is not 01, so it reads as the normal direction, like 00.
    QTest::newRow("group in use, FF is normal")
        << true << QByteArray("0RD00100258010001FFFF\r\n") << "0" << qint16(0);
    // A hidden group's fields take the controller's values all the same.
    QTest::newRow("group not in use")
        << false << QByteArray("0RD00100258010001FF01\r\n") << "1" << qint16(1);
}

// A whole read, block by block in read order, as the read command shows it.
void TestTransfer::showDecoded() {
    QFETCH(bool, groupInUse);
    QFETCH(QByteArray, reply00);
    QFETCH(QString, revDir);
    QFETCH(qint16, revOppoDir);

    // The replies come in readOrder, since showDecoded fills fields as each block arrives, and the
    // expected fill order below follows this list.
    const QList<std::pair<QByteArray, QByteArray>> replies{
        {"02", "0RD027803030001F4FFFF\r\n"},
        // Block "04" repeats the run with other values: only position No.2 shows.
        {"04", "0RD0404020200019001FF\r\n"},
        {"00", reply00},
        {"01", "0RD01010203040506FFFF\r\n"},
        {"03", "0RD0329010200FFFFFFFF\r\n"},
        // Block "05" is fetched but never shown.
        {"05", "0RD0578030303FFFFFFFF\r\n"},
    };
    ParameterSet set;
    // Every field starts as "keep", so a field that showDecoded does not touch is told apart from
    // one it emptied.
    set.text.fill(QStringLiteral("keep"));
    set.groupInUse = groupInUse;
    HeldValues held;
    QList<FieldId> filled;
    for (const auto& [block, reply] : replies) {
        const std::optional<DecodedBlock> decoded = decodeReply(block, reply);
        QVERIFY2(decoded.has_value(), block.constData());
        // showDecoded returns the ids it wrote; they are collected to check which fields each
        // block fills and in what order.
        for (FieldId id : zz::transfer::showDecoded(*decoded, set, held))
            filled << id;
    }

    ParameterSet expected;
    expected.text.fill(QStringLiteral("keep"));
    expected.groupInUse = groupInUse;
    // These run values come from "02", position No.2 from "04" and the low-speed values from "03"
    // (speed byte 29 → 10.25). "05"'s byte 78 would read 30, so ComboVel2 staying 10.25 shows that
    // "05" is never shown.
    expected = with(expected, {"comboVEL1=30", "lblPosi1Acc=3", "lblPosi1Gensoku=3", "txtPosi1=500",
                               "txtPosi1Timer=255", "txtPosi2=400", "comboVEL2=10.25",
                               "lblPosi2Acc=1", "lblPosi2Gensoku=2", "txtPosi2Timer=0"});
    QList<FieldId> expectedFilled{FieldId::ComboVel1, FieldId::Posi1Acc,   FieldId::Posi1Gensoku,
                                  FieldId::Posi1,     FieldId::Posi1Timer, FieldId::Posi2};
    {
        // The group's fields take the controller's values in both rows, whether or not the group
        // is in use.
        expected = with(expected, {"txtHomeSokudo=16", "txtHomePosi=600", "txtOffsetSokudo=1",
                                   "txtOffsetPosi=1", "chkRevDir=" + revDir, "txtSentanCount=1",
                                   "txtRestartDelay=2", "txtNoWorkCount=3", "txtLowKaijoCnt=4",
                                   "txtXXXCnt=5", "txtHensu1=6", "txtHensu2=255"});
        expectedFilled << FieldId::HomeSokudo << FieldId::HomePosi << FieldId::OffsetSokudo
                       << FieldId::OffsetPosi << FieldId::RevDir << FieldId::SentanCount
                       << FieldId::RestartDelay << FieldId::NoWorkCount << FieldId::LowKaijoCnt
                       << FieldId::XXXCnt << FieldId::Hensu1 << FieldId::Hensu2;
    }
    // The fields of "03" are filled last because "03" is read after "00" and "01".
    expectedFilled << FieldId::ComboVel2 << FieldId::Posi2Acc << FieldId::Posi2Gensoku
                   << FieldId::Posi2Timer;
    QCOMPARE(QStringList(set.text.begin(), set.text.end()),
             QStringList(expected.text.begin(), expected.text.end()));
    QCOMPARE(filled, expectedFilled);

    // Only blocks "00" and "01" feed held values; the run blocks leave every other member at its
    // default.
    HeldValues expectedHeld;
    expectedHeld.HomeVel = 16;
    expectedHeld.HomePosi = 600;
    expectedHeld.OffsetVel = 1;
    expectedHeld.OffsetPosi = 1;
    expectedHeld.RevOppoDir = revOppoDir;
    expectedHeld.SentanCounter = 1;
    expectedHeld.RestartDelay = 2;
    expectedHeld.NoWorkCounter = 3;
    expectedHeld.LowKaijoCounter = 4;
    expectedHeld.XXXCounter = 5;
    expectedHeld.ZeroD_Hensu1 = 6;
    expectedHeld.ZeroE_Hensu2 = 255;
    QVERIFY(held == expectedHeld);
}

// A confirmed block hands its values to the held values it carries, and no others.
void TestTransfer::writtenHeldValues() {
    // HomePosi 599 and direction 1 differ from typicalSet, so the held values show they were taken
    // from this set.
    const ParameterSet set = with(typicalSet(), {"chkRevDir=1", "txtHomePosi=599"});
    HeldValues held;
    // None of these blocks carries a held value, so held stays equal to a default HeldValues.
    for (const char* block : {"02", "04", "03", "05", "1F"})
        takeWrittenHeld(block, set, held);
    QVERIFY(held == HeldValues{});

    // Block "00" hands over its five values: home and offset speeds and pulses, plus the
    // direction.
    takeWrittenHeld("00", set, held);
    HeldValues expected;
    expected.HomeVel = 16;
    expected.HomePosi = 599;
    expected.OffsetVel = 1;
    expected.OffsetPosi = 1;
    expected.RevOppoDir = 1;
    QVERIFY(held == expected);

    takeWrittenHeld("01", set, held);
    expected.SentanCounter = 1;
    expected.RestartDelay = 2;
    expected.NoWorkCounter = 3;
    expected.LowKaijoCounter = 4;
    expected.XXXCounter = 5;
    expected.ZeroD_Hensu1 = 6;
    expected.ZeroE_Hensu2 = 255;
    QVERIFY(held == expected);

    // A value no block can carry never reaches the held values.
    takeWrittenHeld("00", with(set, {"txtHomePosi=70000"}), held);
    QVERIFY(held == expected);
}

void TestTransfer::blockOrders() {
    QCOMPARE(readOrder(), (QList<QByteArray>{"02", "04", "00", "01", "03", "05"}));
    // Without the group, a write ends at the marker "1F"; with it, "00" and "01" are sent after
    // the marker.
    QCOMPARE(writeOrder(false), (QList<QByteArray>{"02", "04", "03", "05", "1F"}));
    QCOMPARE(writeOrder(true), (QList<QByteArray>{"02", "04", "03", "05", "1F", "00", "01"}));
    // Every block a read fetches decodes; the marker that a write sends does not.
    for (const QByteArray& block : readOrder())
        QVERIFY2(findBlock(block) != nullptr && findBlock(block)->readable, block.constData());
    QVERIFY(!findBlock("1F")->readable);
}

// A read command is "0RD" plus the block number; a write command is "0WD", the block number and
// exactly 16 upper-case hexadecimal characters. Any other input gives an empty QByteArray.
void TestTransfer::commands_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("read 02") << readCommand("02") << QByteArray("0RD02");
    QTest::newRow("read 05") << readCommand("05") << QByteArray("0RD05");
    QTest::newRow("write 02") << writeCommand("02", "04010100000000FF")
                              << QByteArray("0WD0204010100000000FF");
    QTest::newRow("write the marker")
        << writeCommand("1F", "FFFFFFFFFFFF55AA") << QByteArray("0WD1FFFFFFFFFFFFF55AA");
    QTest::newRow("15 data characters are refused")
        << writeCommand("02", "04010100000000F") << QByteArray();
    QTest::newRow("17 data characters are refused")
        << writeCommand("02", "04010100000000FFF") << QByteArray();
    QTest::newRow("lower-case data is refused")
        << writeCommand("02", "04010100000000ff") << QByteArray();
    QTest::newRow("an unknown block is refused")
        << writeCommand("06", "04010100000000FF") << QByteArray();
}

void TestTransfer::commands() {
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, expected);
    QCOMPARE(command, expected);
}

// A read is echoed as its command, 16 data characters and CRLF; a write is echoed as the whole
// command and CRLF.
void TestTransfer::blockEcho_data() {
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("echo");

    QTest::newRow("read echo") << QByteArray("0RD02") << QByteArray("0RD027803030001F4FFFF\r\n")
                               << true;
    QTest::newRow("write echo") << QByteArray("0WD0304010200FFFFFFFF")
                                << QByteArray("0WD0304010200FFFFFFFF\r\n") << true;
    QTest::newRow("22 characters")
        << QByteArray("0RD02") << QByteArray("0RD027803030001F4FFF\r\n") << false;
    // Same length, but the block number differs from the command's, so the reply is not an echo.
    QTest::newRow("write of 03 echoed as 05")
        << QByteArray("0WD0304010200FFFFFFFF") << QByteArray("0WD0504010200FFFFFFFF\r\n") << false;
}

void TestTransfer::blockEcho() {
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    QFETCH(bool, echo);
    QCOMPARE(isBlockEcho(command, reply), echo);
}

// Each row gives the group's visibility, assignments over typicalSet, and the outcome and exact
// message checkForWrite must return; passing rows return an empty message.
void TestTransfer::writeCheck_data() {
    QTest::addColumn<bool>("groupInUse");
    QTest::addColumn<QStringList>("assignments");
    QTest::addColumn<WriteCheckOutcome>("outcome");
    QTest::addColumn<QString>("message");

    const QString empty = QStringLiteral("データが入力されていないところがあります。\r\n"
                                         "データをすべて入力してから再度実行してください。");
    const QString allFailed = QStringLiteral("数値が入力されていません。\r\n"
                                             "数値を入力後にコントローラーへ書き込みを行ってくださ"
                                             "い。");
    // In a range message, each failing field's label is followed by "、" and then this tail, as the
    // rows below spell out.
    const QString tail = QStringLiteral("の数値が有効範囲にありません。\r\n"
                                        "数値を確認し、再度実行してください。");
    using O = WriteCheckOutcome;

    QTest::newRow("valid, group in use") << true << QStringList{} << O::Pass << QString();
    // Hensu1 0 and Hensu2 256 lie outside the ranges that kGroupFieldsOutOfRange tests, yet the
    // set passes.
    QTest::newRow("SP1 and SP2 out of range are the controller's")
        << true << QStringList{"txtHensu1=0", "txtHensu2=256"} << O::Pass << QString();
    // Each value sits exactly on a range limit, so the limits themselves are accepted.
    QTest::newRow("bounds inclusive")
        << true << QStringList{"comboVEL1=30",    "comboVEL2=1",       "txtPosi1=16777215",
                               "txtPosi2=0",      "txtPosi1Timer=0",   "txtPosi2Timer=255",
                               "txtHomeSokudo=1", "txtOffsetPosi=600", "txtHensu2=255"}
        << O::Pass << QString();
    QTest::newRow("speed read back with a fraction")
        << true << QStringList{"comboVEL2=10.25"} << O::Pass << QString();
    // With the group hidden, its fields are neither range-checked nor required, even when one is
    // empty.
    QTest::newRow("group not in use: its fields are neither tested nor needed")
        << false << (kGroupFieldsOutOfRange + QStringList{"txtHensu1="}) << O::Pass << QString();
    QTest::newRow("empty position") << false << QStringList{"txtPosi1="} << O::EmptyField << empty;
    // No user can fill SP1 or SP2: an empty one is left to the controller.
    QTest::newRow("empty spare value with the group in use")
        << true << QStringList{"txtHensu2="} << O::Pass << QString();
    QTest::newRow("empty home speed with the group in use")
        << true << QStringList{"txtHomeSokudo="} << O::EmptyField << empty;
    // The empty field wins: speed 31 is out of range, but only the empty-field message is
    // returned.
    QTest::newRow("an empty field comes before any range message")
        << true << QStringList{"comboVEL1=31", "txtPosi2Timer="} << O::EmptyField << empty;
    QTest::newRow("speed 31 and position No.2 16777216")
        << false << QStringList{"comboVEL1=31", "txtPosi2=16777216"} << O::OutOfRange
        << "高速－速度、位置No.2、" + tail;
    // SP2, which the user cannot fill, is left to the controller.
    QTest::newRow("labels in check order, not block order")
        << true << QStringList{"txtRestartDelay=0", "txtNoWorkCount=0", "txtHensu2=256"}
        << O::OutOfRange << "ﾜｰｸなしｶｳﾝﾀ、ｾﾝｻｰ停止後再ｽﾀｰﾄﾃﾞｨﾚｰ、" + tail;
    // A speed off the quarter steps, a fractional stop time and negative pulses are all reported
    // as out of range, in one message.
    QTest::newRow("values the controller cannot take exactly")
        << true << QStringList{"comboVEL1=10.1", "txtPosi1Timer=2.5", "txtHomePosi=-1"}
        << O::OutOfRange << "高速－速度、高速－停止時間、原点復帰ﾊﾟﾙｽ、" + tail;
    // Every checked field fails, so the message names none of them.
    QTest::newRow("all ten failed, group not in use")
        << false << kRunFieldsOutOfRange << O::AllOutOfRange << allFailed;
    QTest::newRow("all twenty-one failed, group in use")
        << true << (kRunFieldsOutOfRange + kGroupFieldsOutOfRange) << O::AllOutOfRange << allFailed;
    // The group's fields are still valid here, so not every field failed: the ten run fields are
    // named one by one.
    QTest::newRow("ten failed with the group in use are named")
        << true << kRunFieldsOutOfRange << O::OutOfRange
        << "高速－速度、低速－速度、高速－加速、低速－加速、高速－減速、低速－減速、位置No."
           "1、位置No.2"
           "、"
           "高速－停止時間、低速－停止時間、" +
               tail;
    QTest::newRow("every group field but the run fields")
        << true << kGroupFieldsOutOfRange << O::OutOfRange
        << "原点復帰速度、原点復帰ﾊﾟﾙｽ、ｵﾌｾｯﾄ速度、ｵﾌｾｯﾄﾊﾟﾙｽ、先端検出ｶｳﾝﾀ、ﾜｰｸなしｶｳﾝﾀ、"
           "ｾﾝｻｰ停止後再ｽﾀｰﾄﾃﾞｨﾚｰ、低速解除ｶｳﾝﾀ、高速運転ｶｳﾝﾀ、" +
               tail;
}

// Pass rows also check that each block writeOrder sends can then be encoded.
void TestTransfer::writeCheck() {
    QFETCH(bool, groupInUse);
    QFETCH(QStringList, assignments);
    QFETCH(WriteCheckOutcome, outcome);
    QFETCH(QString, message);
    ParameterSet set = with(typicalSet(), assignments);
    set.groupInUse = groupInUse;
    const WriteCheck check = checkForWrite(set);
    QCOMPARE(check.outcome, outcome);
    QCOMPARE(check.message, message);
    // A set that passes encodes into every block it writes, once the fields
    // it leaves to the controller hold the controller's values.
    if (outcome == WriteCheckOutcome::Pass) {
        // A passing set may hold values in the fields left to the controller that no slice takes
        // (Hensu2 256, empty Hensu2), so those fields are overwritten before encoding.
        for (const params::FieldId id : leftToController(set))
            set[id] = QStringLiteral("7");
        for (const QByteArray& block : writeOrder(groupInUse))
            QVERIFY2(encodeBlock(block, set).ok(), block.constData());
    }
}

// Runs the tests under a QCoreApplication, since these checks create no widgets.
QTEST_GUILESS_MAIN(TestTransfer)
#include "tst_transfer.moc"
