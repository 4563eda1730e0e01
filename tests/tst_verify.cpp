// The comparison tables of both verifications and their messages.

#include "verify/comparison.h"

#include <QTest>

using namespace zz;
using namespace zz::verify;
using params::FieldId;

namespace {

// A set as the screen shows it, and the same set in a file and in the
// controller's blocks.
params::ParameterSet shownSet(bool groupInUse) {
    // Every value here matches the unchanged kFileLines and kBlocks, so an unedited set compares
    // equal to both, and each test changes just one side to provoke one difference. Text values
    // are kept as strings because the comparison parses them, as the "10.0", "abc" and "2.5" cases
    // show.
    params::ParameterSet s;
    s[FieldId::ComboVel1] = "10";
    s[FieldId::Posi1Acc] = "1";
    s[FieldId::Posi1Gensoku] = "2";
    s[FieldId::Posi1] = "120";
    s[FieldId::Posi1Timer] = "5";
    s[FieldId::ComboVel2] = "4";
    s[FieldId::Posi2Acc] = "2";
    s[FieldId::Posi2Gensoku] = "1";
    s[FieldId::Posi2] = "300";
    s[FieldId::Posi2Timer] = "3";
    s[FieldId::HomeSokudo] = "8";
    s[FieldId::HomePosi] = "400";
    s[FieldId::OffsetSokudo] = "4";
    s[FieldId::OffsetPosi] = "50";
    s[FieldId::SentanCount] = "20";
    s[FieldId::NoWorkCount] = "30";
    s[FieldId::RestartDelay] = "10";
    s[FieldId::RevDir] = "0";
    s[FieldId::LowKaijoCnt] = "5";
    s[FieldId::XXXCnt] = "6";
    s[FieldId::Hensu1] = "100";
    s[FieldId::Hensu2] = "100";
    s.groupInUse = groupInUse;
    return s;
}

const QList<QByteArray> kFileLines{"kqdata1.kqd", "10,1,2,120,5", "10,1,2,5",   "4,2,1,300,3",
                                   "4,2,1,3",     "8,400,4,50",   "20,30,10,0", "5,6,100,100"};

// The file with item `position` of line `line` replaced by `item`.
QByteArray fileWith(int line = 0, int position = 0, const QByteArray& item = {}) {
    QByteArray bytes;
    for (int i = 0; i < kFileLines.size(); ++i) {
        QList<QByteArray> items = kFileLines[i].split(',');
        // i is 0-based while line counts from 1, hence i + 1.
        if (i + 1 == line)
            items[position - 1] = item;
        bytes += items.join(',') + "\r\n";
    }
    return bytes;
}

// qFatal stops the whole run, so no case can pass by comparing against a file that never parsed.
files::FileItems items(const QByteArray& bytes) {
    const auto read = files::readItems(bytes);
    if (!read)
        qFatal("test file unreadable");
    return *read;
}

// The data parts of the controller's blocks for the same set, in read order.
const QList<QPair<QByteArray, QByteArray>> kBlocks{
    {"02", "28010200007805FF"}, {"04", "28010200012C05FF"}, {"00", "080190040032FF00"},
    {"01", "140A1E05066464FF"}, {"03", "10020103FFFFFFFF"}, {"05", "10020103FFFFFFFF"}};

// Builds one "0RD" + number + data + "\r\n" reply per block in kBlocks order and decodes each.
// Only the block whose number equals number gets data; the default empty number matches none, so
// blocksWith() yields the unchanged blocks.
std::vector<transfer::DecodedBlock> blocksWith(const QByteArray& number = {},
                                               const QByteArray& data = {}) {
    std::vector<transfer::DecodedBlock> blocks;
    // kBlocks order is the read order "02", "04", "00", "01", "03", "05";
    // missingBlockGivesNoVerdict erases by index in this order.
    for (const auto& [n, d] : kBlocks) {
        const QByteArray reply = "0RD" + n + (n == number ? data : d) + "\r\n";
        const auto decoded = transfer::decodeReply(n, reply);
        if (!decoded)
            qFatal("test reply undecodable");
        blocks.push_back(*decoded);
    }
    return blocks;
}

// Follows the same order of calls a verification needs: take the screen values, stop on an
// out-of-range field, then compare. A match names the file by the name stored in its first line,
// not by any path.
QString fileVerdict(const params::ParameterSet& set, const QByteArray& file) {
    const TakenScreen taken = takeScreenForFile(set);
    // The range message wins over any differences, so an out-of-range case expects only that
    // message even when other values also differ.
    if (taken.outOfRange)
        return outOfRangeMessage(*taken.outOfRange);
    const auto differences = compareWithFile(taken.screen, items(file));
    return differences.empty() ? fileMatchMessage(items(file).name)
                               : differenceMessage(differences);
}

// compareWithController gives no result when a needed block is absent. The placeholder text never
// equals an expected verdict, so such a case fails visibly.
QString controllerVerdict(const params::ParameterSet& set,
                          const std::vector<transfer::DecodedBlock>& blocks) {
    const TakenScreen taken = takeScreenForController(set);
    if (taken.outOfRange)
        return outOfRangeMessage(*taken.outOfRange);
    const auto differences = compareWithController(taken.screen, blocks);
    if (!differences)
        return QStringLiteral("<block missing>");
    return differences->empty() ? controllerMatchMessage() : differenceMessage(*differences);
}

// Labels arrive already joined: each carries its own trailing "、" except SP2, the last row, so
// "高速－速度、位置No.2、" is inserted unchanged.
QString differ(const QString& labels) {
    return QStringLiteral("照合の結果、") + labels + QStringLiteral("の値がちがっています。");
}

// Names kqdata1.kqd because that is the first line of kFileLines.
const QString kFileMatch =
    QStringLiteral("画面に表示中のデータと kqdata1.kqd のデータは一致しています。");
// Field edits of the screen: field id, text.
using Edits = QList<QPair<int, QString>>;

const QString kControllerMatch =
    QStringLiteral("画面に表示中のデータとコントローラーのデータは一致しています。");

} // namespace

// A data-driven QTest class: each slot ending in _data declares columns and rows, and its partner
// slot runs once per row, reading the row with QFETCH.
class TestVerify : public QObject {
    Q_OBJECT
private slots:
    void fileRow_data();
    void fileRow();
    void fileCases_data();
    void fileCases();
    void controllerRow_data();
    void controllerRow();
    void controllerCases_data();
    void controllerCases();
    void readRepliesDecodeInReadOrder();
    void missingBlockGivesNoVerdict();
    void completeness_data();
    void completeness();
    void details();
};

// A difference in one file item reports exactly its row's label.
void TestVerify::fileRow_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("label");
    const QList<std::tuple<int, int, const char*>> rows{
        {2, 1, "高速－速度、"},
        {2, 2, "高速－加速、"},
        {2, 3, "高速－減速、"},
        {2, 4, "位置No.1、"},
        {2, 5, "高速－停止時間、"},
        {3, 1, "高速－速度②、"},
        {3, 2, "高速－加速②、"},
        {3, 3, "高速－減速②、"},
        {3, 4, "高速－停止時間②、"},
        {4, 1, "低速－速度、"},
        {4, 2, "低速－加速、"},
        {4, 3, "低速－減速、"},
        {4, 4, "位置No.2、"},
        {4, 5, "低速－停止時間、"},
        {5, 1, "低速－速度②、"},
        {5, 2, "低速－加速②、"},
        {5, 3, "低速－減速②、"},
        {5, 4, "低速－停止時間②、"},
        {6, 1, "原点復帰速度、"},
        {6, 2, "原点復帰ﾊﾟﾙｽ、"},
        {6, 3, "ｵﾌｾｯﾄ速度、"},
        {6, 4, "ｵﾌｾｯﾄﾊﾟﾙｽ、"},
        {7, 1, "先端検出ｶｳﾝﾀ、"},
        {7, 2, "ﾜｰｸなしｶｳﾝﾀ、"},
        {7, 3, "ｾﾝｻｰ停止後再ｽﾀｰﾄﾃﾞｨﾚｰ、"},
        {7, 4, "回転方向逆転、"},
        {8, 1, "低速解除ｶｳﾝﾀ、"},
        {8, 2, "高速運転ｶｳﾝﾀ、"},
        {8, 3, "SP1、"},
        {8, 4, "SP2"},
    };
    // Row names such as "2,4" give the line and position of the changed item.
    for (const auto& [line, position, label] : rows)
        QTest::addRow("%d,%d", line, position) << line << position << QString::fromUtf8(label);
}

void TestVerify::fileRow() {
    QFETCH(int, line);
    QFETCH(int, position);
    QFETCH(QString, label);
    // "7" appears nowhere in kFileLines, so replacing any single item is guaranteed to differ from
    // the screen.
    QCOMPARE(fileVerdict(shownSet(true), fileWith(line, position, "7")), differ(label));
    // Without the parameter group only the run and position rows count.
    QCOMPARE(fileVerdict(shownSet(false), fileWith(line, position, "7")),
             line >= 6 ? kFileMatch : differ(label));
}

void TestVerify::fileCases_data() {
    QTest::addColumn<Edits>("screen"); // field id, text
    QTest::addColumn<bool>("groupInUse");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("verdict");
    // Field ids are stored as int in Edits, so this converts the enum once per edit.
    auto f = [](FieldId id, const char* text) { return qMakePair(int(id), QString(text)); };

    QTest::newRow("the same set") << Edits{} << true << fileWith() << kFileMatch;
    // mid(13) drops "kqdata1.kqd\r\n" (11 characters plus CRLF), so the verdict must use the name
    // read from the file.
    QTest::newRow("stored name, not the file's own")
        << Edits{} << true << ("renamed.kqd\r\n" + fileWith().mid(13))
        << QStringLiteral("画面に表示中のデータと renamed.kqd のデータは一致しています。");
    QTest::newRow("line 3 holds another speed than line 2")
        << Edits{f(FieldId::ComboVel1, "11"), f(FieldId::Posi2, "301")} << false
        << QByteArray("kqdata1.kqd\r\n11,1,2,120,5\r\n10,1,2,5\r\n4,2,1,301,3\r\n"
                      "4,2,1,3\r\n8,400,4,50\r\n20,30,10,0\r\n5,6,100,100\r\n")
        << differ(QStringLiteral("高速－速度②、"));
    // Against the unchanged file the same edits give three differences, listed in table order.
    QTest::newRow("screen speed and position No.2 differ")
        << Edits{f(FieldId::ComboVel1, "11"), f(FieldId::Posi2, "301")} << false << fileWith()
        << differ(QStringLiteral("高速－速度、高速－速度②、位置No.2、"));
    // Items are compared as numbers, not text.
    QTest::newRow("10.0 equals 10") << Edits{} << true << fileWith(2, 1, "10.0") << kFileMatch;
    // A non-numeric file item reads as 0, which equals the screen's 0.
    QTest::newRow("abc counts as 0")
        << Edits{f(FieldId::Posi1, "0")} << false << fileWith(2, 4, "abc") << kFileMatch;
    QTest::newRow("abc differs from a value")
        << Edits{} << false << fileWith(2, 4, "abc") << differ(QStringLiteral("位置No.1、"));
    QTest::newRow("low-speed stop time 2.5 rounds to 2")
        << Edits{f(FieldId::Posi2Timer, "2.5")} << false
        << QByteArray(
               "kqdata1.kqd\r\n10,1,2,120,5\r\n10,1,2,5\r\n4,2,1,300,2\r\n4,2,1,2\r\n0,0,0,0\r\n"
               "0,0,0,0\r\n0,0,0,0\r\n")
        << kFileMatch;
    QTest::newRow("low-speed stop time 3.5 rounds to 4")
        << Edits{f(FieldId::Posi2Timer, "3.5")} << false << fileWith()
        << differ(QStringLiteral("低速－停止時間、低速－停止時間②、"));
    QTest::newRow("high-speed stop time 2.5 keeps its fraction")
        << Edits{f(FieldId::Posi1Timer, "2.5")} << false
        << QByteArray(
               "kqdata1.kqd\r\n10,1,2,120,2\r\n10,1,2,2\r\n4,2,1,300,3\r\n4,2,1,3\r\n0,0,0,0\r\n"
               "0,0,0,0\r\n0,0,0,0\r\n")
        << differ(QStringLiteral("高速－停止時間、高速－停止時間②、"));
    // Halves go to the even neighbour: 50.5 becomes 50 and 99.5 becomes 100, matching the file.
    QTest::newRow("offset pulses and SP2 round to even")
        << Edits{f(FieldId::OffsetPosi, "50.5"), f(FieldId::Hensu2, "99.5")} << true << fileWith()
        << kFileMatch;
    // Ticking the box on the screen gives 1 against the file's 0.
    QTest::newRow("reverse rotation ticked") << Edits{f(FieldId::RevDir, "1")} << true << fileWith()
                                             << differ(QStringLiteral("回転方向逆転、"));
    QTest::newRow("group off: other and empty group values ignored")
        << Edits{f(FieldId::HomeSokudo, ""), f(FieldId::Hensu2, ""), f(FieldId::RevDir, "1")}
        << false << fileWith(6, 1, "16") << kFileMatch;
    // 32767.5 rounds to the even 32768, one past the largest signed 16-bit value, so the range
    // message replaces any comparison.
    QTest::newRow("low-speed stop time beyond 16 bits")
        << Edits{f(FieldId::Posi2Timer, "32767.5")} << false << fileWith()
        << QStringLiteral("「低速－停止時間」の値が照合できる範囲を超えています。\r\n"
                          "値を確認してから実行して下さい。");
    // 2147483648 is one past the largest signed 32-bit value.
    QTest::newRow("offset pulses beyond 32 bits")
        << Edits{f(FieldId::OffsetPosi, "2147483648")} << true << fileWith()
        << QStringLiteral("「ｵﾌｾｯﾄﾊﾟﾙｽ」の値が照合できる範囲を超えています。\r\n"
                          "値を確認してから実行して下さい。");
    // -40000 is below the smallest signed 16-bit value.
    QTest::newRow("SP2 beyond 16 bits, negative")
        << Edits{f(FieldId::Hensu2, "-40000")} << true << fileWith()
        << QStringLiteral("「SP2」の値が照合できる範囲を超えています。\r\n"
                          "値を確認してから実行して下さい。");
    // Range checks skip group fields while the group is off.
    QTest::newRow("out-of-range group value ignored while the group is off")
        << Edits{f(FieldId::OffsetPosi, "99999999999")} << false << fileWith() << kFileMatch;
    // The position is not rounded, so no range check applies and the huge value just differs from
    // 120.
    QTest::newRow("a huge value not rounded simply differs")
        << Edits{f(FieldId::Posi1, "99999999999999999999999")} << false << fileWith()
        << differ(QStringLiteral("位置No.1、"));
}

void TestVerify::fileCases() {
    QFETCH(Edits, screen);
    QFETCH(bool, groupInUse);
    QFETCH(QByteArray, file);
    QFETCH(QString, verdict);
    // Edits apply in order on top of shownSet, so a later edit of the same field would win.
    params::ParameterSet set = shownSet(groupInUse);
    for (const auto& [id, text] : screen)
        set[FieldId(id)] = text;
    QCOMPARE(fileVerdict(set, file), verdict);
}

// A difference in one slice of one block reports exactly its row's label.
void TestVerify::controllerRow_data() {
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("label");
    const QList<std::tuple<const char*, const char*, const char*>> rows{
        {"02", "2C010200007805FF", "高速－速度、"},
        {"02", "28030200007805FF", "高速－加速、"},
        {"02", "28010300007805FF", "高速－減速、"},
        {"04", "2C010200012C05FF", "高速－速度②、"},
        {"04", "28030200012C05FF", "高速－加速②、"},
        {"04", "28010300012C05FF", "高速－減速②、"},
        {"02", "28010200007806FF", "高速－停止時間、"},
        {"04", "28010200012C06FF", "高速－停止時間②、"},
        {"03", "14020103FFFFFFFF", "低速－速度、"},
        {"03", "10030103FFFFFFFF", "低速－加速、"},
        {"03", "10020203FFFFFFFF", "低速－減速、"},
        {"05", "14020103FFFFFFFF", "低速－速度②、"},
        {"05", "10030103FFFFFFFF", "低速－加速②、"},
        {"05", "10020203FFFFFFFF", "低速－減速②、"},
        {"02", "28010200007905FF", "位置No.1、"},
        {"04", "28010200012D05FF", "位置No.2、"},
        {"03", "10020104FFFFFFFF", "低速－停止時間、"},
        {"05", "10020104FFFFFFFF", "低速－停止時間②、"},
        {"00", "090190040032FF00", "原点復帰速度、"},
        {"00", "080191040032FF00", "原点復帰ﾊﾟﾙｽ、"},
        {"00", "080190050032FF00", "ｵﾌｾｯﾄ速度、"},
        {"00", "080190040033FF00", "ｵﾌｾｯﾄﾊﾟﾙｽ、"},
        {"01", "150A1E05066464FF", "先端検出ｶｳﾝﾀ、"},
        {"01", "140A1F05066464FF", "ﾜｰｸなしｶｳﾝﾀ、"},
        {"01", "140B1E05066464FF", "ｾﾝｻｰ停止後再ｽﾀｰﾄﾃﾞｨﾚｰ、"},
        {"00", "080190040032FF01", "回転方向逆転、"},
        {"01", "140A1E06066464FF", "低速解除ｶｳﾝﾀ、"},
        {"01", "140A1E05076464FF", "高速運転ｶｳﾝﾀ、"},
        {"01", "140A1E05066564FF", "SP1、"},
        {"01", "140A1E05066465FF", "SP2"},
    };
    // The label doubles as the row name.
    for (const auto& [block, data, label] : rows)
        QTest::newRow(label) << QByteArray(block) << QByteArray(data) << QString::fromUtf8(label);
}

void TestVerify::controllerRow() {
    QFETCH(QByteArray, block);
    QFETCH(QByteArray, data);
    QFETCH(QString, label);
    QCOMPARE(controllerVerdict(shownSet(true), blocksWith(block, data)), differ(label));
    // Blocks "00" and "01" carry only group fields, so with the group off their changes must go
    // unreported.
    const bool groupBlock = block == "00" || block == "01";
    QCOMPARE(controllerVerdict(shownSet(false), blocksWith(block, data)),
             groupBlock ? kControllerMatch : differ(label));
}

void TestVerify::controllerCases_data() {
    QTest::addColumn<Edits>("screen");
    QTest::addColumn<bool>("groupInUse");
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("verdict");
    auto f = [](FieldId id, const char* text) { return qMakePair(int(id), QString(text)); };

    // An empty block number replaces no block.
    QTest::newRow("the same set") << Edits{} << true << QByteArray() << QByteArray()
                                  << kControllerMatch;
    QTest::newRow("speed byte 29 is 10.25, not 10")
        << Edits{} << false << QByteArray("02") << QByteArray("29010200007805FF")
        << differ(QStringLiteral("高速－速度、"));
    // The screen now equals the changed block "02", but block "04" still holds the old speed, so
    // only the second speed differs.
    QTest::newRow("speed byte 29 equals a screen speed of 10.25")
        << Edits{f(FieldId::ComboVel1, "10.25")} << false << QByteArray("02")
        << QByteArray("29010200007805FF") << differ(QStringLiteral("高速－速度②、"));
    // Differences come in table order, not edit order.
    QTest::newRow("screen values in table order")
        << Edits{f(FieldId::ComboVel1, "11"), f(FieldId::Posi2Timer, "4")} << false << QByteArray()
        << QByteArray()
        << differ(QStringLiteral("高速－速度、高速－速度②、低速－停止時間、低速－停止時間②、"));
    // Against the controller the high-speed stop time 2.5 rounds to 2, matching the changed block
    // "02"; block "04" still holds the old value, so only ② differs.
    QTest::newRow("high-speed stop time 2.5 rounds to 2")
        << Edits{f(FieldId::Posi1Timer, "2.5")} << false << QByteArray("02")
        << QByteArray("28010200007802FF") << differ(QStringLiteral("高速－停止時間②、"));
    // 3.0 matches the low-speed stop times, while 4.5 differs from the high-speed value in both
    // blocks "02" and "04".
    QTest::newRow("low-speed stop time keeps its fraction")
        << Edits{f(FieldId::Posi2Timer, "3.0"), f(FieldId::Posi1Timer, "4.5")} << false
        << QByteArray() << QByteArray()
        << differ(QStringLiteral("高速－停止時間、高速－停止時間②、"));
    QTest::newRow("reversed rotation in the controller, box cleared")
        << Edits{} << true << QByteArray("00") << QByteArray("080190040032FF01")
        << differ(QStringLiteral("回転方向逆転、"));
    // Only the byte the unchanged block holds counts as the cleared box; another value still
    // differs from it.
    QTest::newRow("a direction byte 02 is not the cleared box")
        << Edits{} << true << QByteArray("00") << QByteArray("080190040032FF02")
        << differ(QStringLiteral("回転方向逆転、"));
    // Screen text "abc" counts as 0, matching the zeroed position bytes of block "02".
    QTest::newRow("abc on the screen counts as 0")
        << Edits{f(FieldId::Posi1, "abc")} << false << QByteArray("02")
        << QByteArray("28010200000005FF") << kControllerMatch;
    // An all-zero group block and empty group fields pass while the group is off.
    QTest::newRow("group off: empty group fields ignored")
        << Edits{f(FieldId::HomePosi, ""), f(FieldId::Hensu2, "")} << false << QByteArray("01")
        << QByteArray("0000000000000000") << kControllerMatch;
    QTest::newRow("high-speed stop time beyond 16 bits")
        << Edits{f(FieldId::Posi1Timer, "40000")} << false << QByteArray() << QByteArray()
        << QStringLiteral("「高速－停止時間」の値が照合できる範囲を超えています。\r\n"
                          "値を確認してから実行して下さい。");
    // 32768 is one past the largest signed 16-bit value.
    QTest::newRow("SP2 beyond 16 bits")
        << Edits{f(FieldId::Hensu2, "32768")} << true << QByteArray() << QByteArray()
        << QStringLiteral("「SP2」の値が照合できる範囲を超えています。\r\n"
                          "値を確認してから実行して下さい。");
    // Unlike the file path, the controller path applies no 32-bit range check here and reports a
    // plain difference.
    QTest::newRow("offset pulses are not rounded against the controller")
        << Edits{f(FieldId::OffsetPosi, "2147483648")} << true << QByteArray() << QByteArray()
        << differ(QStringLiteral("ｵﾌｾｯﾄﾊﾟﾙｽ、"));
}

void TestVerify::controllerCases() {
    QFETCH(Edits, screen);
    QFETCH(bool, groupInUse);
    QFETCH(QByteArray, block);
    QFETCH(QByteArray, data);
    QFETCH(QString, verdict);
    params::ParameterSet set = shownSet(groupInUse);
    for (const auto& [id, text] : screen)
        set[FieldId(id)] = text;
    QCOMPARE(controllerVerdict(set, blocksWith(block, data)), verdict);
}

// The first reply changes the high-speed speed and the third sets the direction byte, so two
// labels are expected.
void TestVerify::readRepliesDecodeInReadOrder() {
    QList<QByteArray> replies{"0RD0229010200007805FF\r\n", "0RD0428010200012C05FF\r\n",
                              "0RD00080190040032FF01\r\n", "0RD01140A1E05066464FF\r\n",
                              "0RD0310020103FFFFFFFF\r\n", "0RD0510020103FFFFFFFF\r\n"};
    // decodeReadReplies takes the replies in read order and yields blocks only when all of them
    // decode.
    const auto blocks = decodeReadReplies(replies);
    QVERIFY(blocks);
    const auto differences =
        compareWithController(takeScreenForController(shownSet(true)).screen, *blocks);
    QVERIFY(differences);
    QCOMPARE(differenceMessage(*differences), differ(QStringLiteral("高速－速度、回転方向逆転、")));
    // Another order, a reply short of a character or one missing: no blocks.
    QVERIFY(!decodeReadReplies(
        QList<QByteArray>{replies[1], replies[0], replies[2], replies[3], replies[4], replies[5]}));
    // This reply is one hex digit short.
    replies[5] = "0RD0510020103FFFFFFF\r\n";
    QVERIFY(!decodeReadReplies(replies));
    // Five replies remain, so one block is missing.
    replies.removeLast();
    QVERIFY(!decodeReadReplies(replies));
}

void TestVerify::missingBlockGivesNoVerdict() {
    const TakenScreen taken = takeScreenForController(shownSet(false));
    auto blocks = blocksWith();
    // Index 5 in kBlocks order is block "05", which the comparison needs even with the group off.
    blocks.erase(blocks.begin() + 5); // block "05"
    QVERIFY(!compareWithController(taken.screen, blocks));
    // Without the group, blocks "00" and "01" are not needed.
    blocks = blocksWith();
    // Indices 2 and 3 in read order are blocks "00" and "01".
    blocks.erase(blocks.begin() + 2, blocks.begin() + 4);
    QVERIFY(compareWithController(taken.screen, blocks));
}

// Each row clears one field and states whether that alone makes the set incomplete for the file
// and for the controller verification.
void TestVerify::completeness_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<bool>("groupInUse");
    QTest::addColumn<bool>("blocksFile");
    QTest::addColumn<bool>("blocksController");
    QTest::newRow("speed") << int(FieldId::ComboVel2) << false << true << true;
    QTest::newRow("acceleration") << int(FieldId::Posi2Acc) << false << true << true;
    // The deceleration blocks only the controller verification, not the file one.
    QTest::newRow("deceleration") << int(FieldId::Posi1Gensoku) << false << false << true;
    QTest::newRow("position") << int(FieldId::Posi1) << false << true << true;
    QTest::newRow("stop time") << int(FieldId::Posi2Timer) << false << true << true;
    QTest::newRow("SP2, group in use") << int(FieldId::Hensu2) << true << true << true;
    // With the group off, an empty group field blocks neither verification.
    QTest::newRow("SP2, group off") << int(FieldId::Hensu2) << false << false << false;
    QTest::newRow("home speed, group in use") << int(FieldId::HomeSokudo) << true << true << true;
    QTest::newRow("home speed, group off") << int(FieldId::HomeSokudo) << false << false << false;
}

void TestVerify::completeness() {
    QFETCH(int, field);
    QFETCH(bool, groupInUse);
    QFETCH(bool, blocksFile);
    QFETCH(bool, blocksController);
    params::ParameterSet set = shownSet(groupInUse);
    // Checking the unedited set first proves that a later incomplete result comes from the cleared
    // field alone.
    QVERIFY(!incompleteForFile(set));
    QVERIFY(!incompleteForController(set));
    set[FieldId(field)].clear();
    QCOMPARE(incompleteForFile(set), blocksFile);
    QCOMPARE(incompleteForController(set), blocksController);
}

void TestVerify::details() {
    params::ParameterSet set = shownSet(false);
    // The details show the screen's rounded 2, not the 2.5 that was typed.
    set[FieldId::Posi2Timer] = "2.5";
    const TakenScreen taken = takeScreenForFile(set);
    const auto differences = compareWithFile(taken.screen, items(fileWith(2, 1, "12.50")));
    QCOMPARE(differenceDetails(differences, OtherSide::File),
             QStringLiteral("ちがっている値（画面／ファイル）\r\n"
                            "高速－速度：画面 10　／　ファイル 12.5\r\n"
                            "低速－停止時間：画面 2　／　ファイル 3\r\n"
                            "低速－停止時間②：画面 2　／　ファイル 3"));
    // The changed block "05" is reported as 10.25 on the controller side; with the group off no
    // group block is involved.
    const auto fromController = compareWithController(
        takeScreenForController(shownSet(false)).screen, blocksWith("05", "29020103FFFFFFFF"));
    QVERIFY(fromController);
    QCOMPARE(differenceDetails(*fromController, OtherSide::Controller),
             QStringLiteral("ちがっている値（画面／コントローラー）\r\n"
                            "低速－速度②：画面 4　／　コントローラー 10.25"));
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestVerify)
#include "tst_verify.moc"
