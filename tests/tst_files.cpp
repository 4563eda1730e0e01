// The ".kqd" parameter file: item reader, loading, writer, safe writing.

#include "common/numeric.h"
#include "files/fileitems.h"
#include "files/kqdfile.h"
#include "params/fields.h"
#include "params/heldvalues.h"
#include "params/parameterset.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

#include <optional>

using namespace zz;
using namespace zz::files;
using zz::params::FieldId;
using zz::params::HeldValues;
using zz::params::ParameterSet;

namespace {

// Bytes of a literal, NUL bytes included.
template <std::size_t N> QByteArray raw(const char (&s)[N]) {
    // N counts the literal's terminating NUL, so N - 1 is its length. For example raw("a\0b")
    // gives three bytes, where QByteArray's const char* constructor would stop at the first NUL.
    return QByteArray(s, N - 1);
}

// Applies "objectName=text" edits to a set.
ParameterSet edited(ParameterSet set, const QStringList& edits) {
    // Each edit is split at its first '=', so a value may itself contain '=' characters.
    for (const QString& edit : edits) {
        const qsizetype eq = edit.indexOf(u'=');
        // An unknown object name aborts the whole test run through qFatal, so a mistyped field in
        // a data table fails loudly instead of being skipped.
        const params::FieldRule* r = params::findRule(QStringView(edit).left(eq));
        if (!r)
            qFatal("no field %s", qPrintable(edit));
        // The value replaces the field's text as given, with no parsing. Fields that are not named
        // keep whatever text the set passed in already had.
        set[r->id] = edit.mid(eq + 1);
    }
    return set;
}

const QStringList kExampleEdits{
    "comboVEL1=10",       "lblPosi1Acc=1",    "lblPosi1Gensoku=2", "txtPosi1=120",
    "txtPosi1Timer=5",    "comboVEL2=4",      "lblPosi2Acc=2",     "lblPosi2Gensoku=1",
    "txtPosi2=300",       "txtPosi2Timer=3",  "txtHomeSokudo=8",   "txtHomePosi=400",
    "txtOffsetSokudo=4",  "txtOffsetPosi=50", "txtSentanCount=20", "txtNoWorkCount=30",
    "txtRestartDelay=10", "chkRevDir=0",      "txtLowKaijoCnt=5",  "txtXXXCnt=6",
    "txtHensu1=100",      "txtHensu2=100",
};

// Fields missing from kExampleEdits keep the texts of a fresh set. groupInUse is set before the
// edits, and the edits never touch it.
ParameterSet exampleSet(bool groupInUse) {
    ParameterSet set = ParameterSet::fresh();
    set.groupInUse = groupInUse;
    return edited(set, kExampleEdits);
}

// Lines 2 to 8 of the example file.
const QByteArray kExampleBody = "10,1,2,120,5\r\n10,1,2,5\r\n4,2,1,300,3\r\n4,2,1,3\r\n"
                                "8,400,4,50\r\n20,30,10,0\r\n5,6,100,100\r\n";
const QString kExampleTexts =
    "10|1|2|120|5|10|1|2|5|4|2|1|300|3|4|2|1|3|8|400|4|50|20|30|10|0|5|6|100|100";

// Joining every value text with '|' lets a whole file be checked with one QCOMPARE, and a mismatch
// still shows which position differs.
QString valueTexts(const FileItems& items) {
    QStringList texts;
    for (const FileValue& v : items.values)
        texts << v.text;
    return texts.join(u'|');
}

// Returns an empty array when the file cannot be opened, so callers that need real content check
// for emptiness themselves.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// True only when the file opened and every byte was written. WriteOnly truncates an existing file,
// so the old content is replaced.
bool putFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// QtTest runs each private slot as a test function. A slot named x_data supplies the rows for x,
// and x is then run once per row.
class TestFiles : public QObject {
    Q_OBJECT
private slots:
    void leadingDecimal_data();
    void leadingDecimal();
    void roundHalfEven_data();
    void roundHalfEven();
    void fileValue_data();
    void fileValue();

    void readItems_data();
    void readItems();
    void readKqdFile_data();
    void readKqdFile();
    void readKqdFileRefusesWhatIsNoFile();
    void applyItems_data();
    void applyItems();

    void writerMatchesFixture();
    void writer_data();
    void writer();
    void writerNamesFirstMisfit_data();
    void writerNamesFirstMisfit();
    void nameLine_data();
    void nameLine();
    void roundTrip_data();
    void roundTrip();
    void layoutGroupMatchesFields();

    void atomicWriteReplacesFile();
    void atomicWriteFailureKeepsOldFile_data();
    void atomicWriteFailureKeepsOldFile();
    void atomicWriteLongNames();
};

// --- Numbers -----------------------------------------------------------------

void TestFiles::leadingDecimal_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("length");
    // plain is the normalised number text, value is the double, and length is how many characters
    // were consumed, counting leading blanks and a sign. A length of 0 marks "no number", which
    // sets it apart from a real "0" of length 1.
    QTest::newRow("empty") << ""
                           << "0" << 0.0 << 0;
    QTest::newRow("integer") << "120"
                             << "120" << 120.0 << 3;
    QTest::newRow("leading zeros") << "007"
                                   << "7" << 7.0 << 3;
    QTest::newRow("fraction") << "2.5"
                              << "2.5" << 2.5 << 3;
    QTest::newRow("trailing fraction zeros") << "2.50"
                                             << "2.5" << 2.5 << 4;
    QTest::newRow("zero fraction") << "10.0"
                                   << "10" << 10.0 << 4;
    QTest::newRow("no integer part") << ".5"
                                     << "0.5" << 0.5 << 2;
    QTest::newRow("no fraction digits") << "5."
                                        << "5" << 5.0 << 2;
    QTest::newRow("negative") << "-2.5"
                              << "-2.5" << -2.5 << 4;
    QTest::newRow("negative zero") << "-0.0"
                                   << "0" << 0.0 << 4;
    QTest::newRow("plus sign") << "+5"
                               << "5" << 5.0 << 2;
    // The leading space and tab count in the length: " \t42" consumes 4 characters but gives the
    // text "42".
    QTest::newRow("leading blanks") << " \t42"
                                    << "42" << 42.0 << 4;
    QTest::newRow("text after the number") << "12abc"
                                           << "12" << 12.0 << 2;
    QTest::newRow("second point ends it") << "1.2.3"
                                          << "1.2" << 1.2 << 3;
    // Reading stops at the 'e', so only "1" is consumed and the value is 1, not 1000.
    QTest::newRow("no exponent") << "1e3"
                                 << "1" << 1.0 << 1;
    QTest::newRow("letters") << "abc"
                             << "0" << 0.0 << 0;
    QTest::newRow("lone point") << "."
                                << "0" << 0.0 << 0;
    QTest::newRow("lone sign") << "-"
                               << "0" << 0.0 << 0;
    QTest::newRow("comma is no decimal point") << "2,5"
                                               << "2" << 2.0 << 1;
    // Only ASCII digits count. Full-width digits give no number at all, with length 0.
    QTest::newRow("full-width digits") << "１２"
                                       << "0" << 0.0 << 0;
    // The text keeps all 30 digits, while the value is only the nearest double. The text is
    // therefore not rebuilt from the value.
    QTest::newRow("beyond 64 bits keeps every digit")
        << "123456789012345678901234567890"
        << "123456789012345678901234567890" << 1.2345678901234568e29 << 30;
    // Length 402 is the sign, the 1 and 400 zeros. The value overflows to negative infinity, but
    // the text is kept whole.
    QTest::newRow("beyond a double's range")
        << "-1" + QString(400, u'0') << "-1" + QString(400, u'0') << -qInf() << 402;
    // Length 403 is "0." plus 400 zeros plus the final 1. The value underflows to 0, yet the text
    // keeps every digit.
    QTest::newRow("below a double's precision") << "0." + QString(400, u'0') + "1"
                                                << "0." + QString(400, u'0') + "1" << 0.0 << 403;
}

void TestFiles::leadingDecimal() {
    QFETCH(QString, text);
    QFETCH(QString, plain);
    QFETCH(double, value);
    QFETCH(int, length);
    const DecimalNumber number = zz::leadingDecimal(text);
    QCOMPARE(number.text, plain);
    QCOMPARE(number.value, value);
    // length is cast because QCOMPARE needs both arguments to have the same type.
    QCOMPARE(number.length, qsizetype(length));
}

// bits is a signed width. 16 allows -32768 to 32767 and 32 allows -2147483648 to 2147483647; a
// rounded value outside that range gives no result.
void TestFiles::roundHalfEven_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("bits");
    QTest::addColumn<qint64>("rounded"); // -1 for nothing
    QTest::addColumn<bool>("fits");
    QTest::newRow("2.5 to even 2") << 2.5 << 16 << qint64(2) << true;
    QTest::newRow("3.5 to even 4") << 3.5 << 16 << qint64(4) << true;
    QTest::newRow("-2.5 to even -2") << -2.5 << 16 << qint64(-2) << true;
    QTest::newRow("-3.5 to even -4") << -3.5 << 16 << qint64(-4) << true;
    QTest::newRow("0.5 to 0") << 0.5 << 16 << qint64(0) << true;
    QTest::newRow("2.4 down") << 2.4 << 16 << qint64(2) << true;
    QTest::newRow("2.6 up") << 2.6 << 16 << qint64(3) << true;
    QTest::newRow("16-bit top") << 32767.4 << 16 << qint64(32767) << true;
    // The tie 32767.5 goes to the even 32768, which is one past the 16-bit top, so the value does
    // not fit even though 32767.5 itself is below 32768.
    QTest::newRow("16-bit top rounds over") << 32767.5 << 16 << qint64(-1) << false;
    // The tie -32768.5 goes to the even -32768, which is exactly the 16-bit bottom, so it fits.
    QTest::newRow("16-bit bottom") << -32768.5 << 16 << qint64(-32768) << true;
    QTest::newRow("below 16 bits") << -32769.0 << 16 << qint64(-1) << false;
    QTest::newRow("70000 needs 32 bits") << 70000.0 << 16 << qint64(-1) << false;
    QTest::newRow("70000 in 32 bits") << 70000.0 << 32 << qint64(70000) << true;
    QTest::newRow("32-bit top") << 2147483647.0 << 32 << qint64(2147483647) << true;
    QTest::newRow("beyond 32 bits") << 2147483648.0 << 32 << qint64(-1) << false;
    QTest::newRow("infinity") << qInf() << 32 << qint64(-1) << false;
    QTest::newRow("not a number") << qQNaN() << 16 << qint64(-1) << false;
}

void TestFiles::roundHalfEven() {
    QFETCH(double, value);
    QFETCH(int, bits);
    QFETCH(qint64, rounded);
    QFETCH(bool, fits);
    // An empty optional means the value did not fit, including infinity and NaN. The rounded
    // number is compared only when the row expects it to fit.
    const std::optional<qint64> result = zz::roundHalfEven(value, bits);
    QCOMPARE(result.has_value(), fits);
    if (fits)
        QCOMPARE(*result, rounded);
}

// Only an item that is a bare number becomes Number, and its text is normalised ("007" becomes
// "7"). Any other content becomes Text with the item kept verbatim, but number still holds the
// leading decimal, such as 12 for "12abc".
void TestFiles::fileValue_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<FileValue::Kind>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    using K = FileValue::Kind;
    QTest::newRow("empty") << "" << K::Empty << "" << 0.0;
    QTest::newRow("number") << "120" << K::Number << "120" << 120.0;
    QTest::newRow("leading zeros") << "007" << K::Number << "7" << 7.0;
    QTest::newRow("fraction") << "2.5" << K::Number << "2.5" << 2.5;
    QTest::newRow("negative") << "-5" << K::Number << "-5" << -5.0;
    QTest::newRow("text") << "abc" << K::Text << "abc" << 0.0;
    QTest::newRow("number then text") << "12abc" << K::Text << "12abc" << 12.0;
    QTest::newRow("comma inside (was quoted)") << "1,5" << K::Text << "1,5" << 1.0;
    // " 5" is all blank and digits, yet the row expects Text. Content that needed quoting in the
    // file stays text rather than being read as a number.
    QTest::newRow("blank inside quotes") << " 5" << K::Text << " 5" << 5.0;
    QTest::newRow("exponent is text") << "1e3" << K::Text << "1e3" << 1.0;
    QTest::newRow("Japanese") << "位置" << K::Text << "位置" << 0.0;
}

void TestFiles::fileValue() {
    QFETCH(QString, item);
    QFETCH(FileValue::Kind, kind);
    QFETCH(QString, text);
    QFETCH(double, number);
    const FileValue value = FileValue::fromItem(item);
    QCOMPARE(value.kind, kind);
    QCOMPARE(value.text, text);
    QCOMPARE(value.number, number);
}

// --- Reading -----------------------------------------------------------------

void TestFiles::readItems_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("texts"); // the 30 text forms joined by "|"

    // The following variants reshape the same 31 items to show that commas, CR LF, LF and CR all
    // separate items in the same way.
    const QByteArray head = "kqdata1.kqd\r\n";
    QByteArray oneLine = "kqdata1.kqd," + kExampleBody;
    // Every line end becomes a comma, so the result is one line ending in a trailing comma.
    oneLine.replace("\r\n", ",");
    QByteArray perLine = oneLine;
    // Every comma becomes a line end, giving one item per line.
    perLine.replace(",", "\r\n");
    QByteArray lf = head + kExampleBody;
    lf.replace("\r\n", "\n");
    QByteArray cr = head + kExampleBody;
    cr.replace("\r\n", "\r");
    QByteArray thirty = head + kExampleBody;
    // Drops the last item ",100" and its line end, leaving the name plus 29 values. That is one
    // item short of a complete file.
    thirty.chop(int(qstrlen(",100\r\n")));

    QTest::newRow("writer layout") << head + kExampleBody << true << "kqdata1.kqd" << kExampleTexts;
    // The fixture holds the example body under a name stored in CP932. The same file is the
    // expected output in writerMatchesFixture.
    QTest::newRow("Japanese name (CP932)") << fileBytes(QFINDTESTDATA("data/example.kqd")) << true
                                           << "部品～データ.kqd" << kExampleTexts;
    QTest::newRow("all on one line") << oneLine << true << "kqdata1.kqd" << kExampleTexts;
    QTest::newRow("one item per line") << perLine << true << "kqdata1.kqd" << kExampleTexts;
    QTest::newRow("LF line ends") << lf << true << "kqdata1.kqd" << kExampleTexts;
    QTest::newRow("CR line ends") << cr << true << "kqdata1.kqd" << kExampleTexts;
    QTest::newRow("no line end after the last item")
        << (head + kExampleBody).chopped(2) << true << "kqdata1.kqd" << kExampleTexts;
    // mid(14) skips "10,1,2,120,5\r\n" (12 characters plus CR LF), which is replaced by the padded
    // copy. Blanks and tabs around an item are trimmed away.
    QTest::newRow("spaces and tabs around items")
        << " \tkqdata1.kqd \r\n 10 ,\t1\t, 2 ,120 ,  5  \r\n" + kExampleBody.mid(14) << true
        << "kqdata1.kqd" << kExampleTexts;
    // Quotes let an item hold commas. "1,20" stays one text item in place of 120, and the blank
    // after its closing quote is not kept.
    QTest::newRow("quoted items with commas")
        << "\"a,b.kqd\"\r\n\"10\",1,2,\"1,20\" ,5\r\n" + kExampleBody.mid(14) << true << "a,b.kqd"
        << QString(kExampleTexts).replace("|120|", "|1,20|");
    // Only the quoted part "kq" becomes the name; the characters after the closing quote are
    // thrown away.
    QTest::newRow("text after a closing quote is dropped")
        << "\"kq\"data1.kqd\r\n" + kExampleBody << true << "kq" << kExampleTexts;
    QTest::newRow("leading zeros and fractions")
        << head + "010,1,2,0120,2.50" + kExampleBody.mid(12) << true << "kqdata1.kqd"
        << QString(kExampleTexts).replace("10|1|2|120|5|", "10|1|2|120|2.5|");
    // The non-ASCII bytes are CP932 and are expected to decode to the text shown in the expected
    // column. replace(0, 12, ...) swaps the first five texts, "10|1|2|120|5", which are 12
    // characters long.
    QTest::newRow("text and empty items")
        << head + "abc,,2,\x88\xca\x92\x75,5" + kExampleBody.mid(12) << true << "kqdata1.kqd"
        << QString(kExampleTexts).replace(0, 12, "abc||2|位置|5");
    // The blank line yields one empty item, so every later item shifts. Removing the leading "10"
    // from the expected texts leaves an empty first value followed by 1, 2, 120, 5.
    QTest::newRow("an empty line is an empty item")
        << head + "\r\n1,2,120,5\r\n" + kExampleBody.mid(14) << true << "kqdata1.kqd"
        << QString(kExampleTexts).replace(0, 2, "");
    // After the 31st item the reader stops. An unclosed quote, invalid bytes and NULs that follow
    // it do not make the read fail.
    QTest::newRow("whatever follows the 31st item is ignored")
        << head + kExampleBody + raw("more,\"x\r\n\x82\xff\0\0junk") << true << "kqdata1.kqd"
        << kExampleTexts;
    // Thirty items are not enough; the read fails whether or not a line end follows.
    QTest::newRow("exactly 30 items") << thirty << false << ""
                                      << "";
    QTest::newRow("exactly 30 items and a line end") << thirty + "\r\n"
                                                     << false << ""
                                                     << "";
    QTest::newRow("empty file") << QByteArray() << false << ""
                                << "";
    QTest::newRow("only line ends") << QByteArray("\r\n\r\n") << false << ""
                                    << "";
    // Bytes that are not valid Shift_JIS inside the first 31 items make the whole read fail,
    // unlike the junk after them in the row above.
    QTest::newRow("invalid Shift_JIS lead byte")
        << head + raw("10,1,2,\x82,5") + kExampleBody.mid(12) << false << ""
        << "";
    QTest::newRow("invalid Shift_JIS byte")
        << head + raw("10,1,2,\xff,5") + kExampleBody.mid(12) << false << ""
        << "";
    // raw() is needed here because a plain literal would end at the NUL.
    QTest::newRow("NUL byte in an item") << head +
                                                raw("10,1,2,1\0"
                                                    "20,5") +
                                                kExampleBody.mid(12)
                                         << false << ""
                                         << "";
    QTest::newRow("endless quoted item")
        << head + "\"" + QByteArray("10,1,2,").repeated(2000) << false << ""
        << "";
}

// Every failed read must also leave a non-empty error message. Successful rows check the name and
// all 30 texts.
void TestFiles::readItems() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, complete);
    QFETCH(QString, name);
    QFETCH(QString, texts);
    QString error;
    const std::optional<FileItems> items = files::readItems(bytes, &error);
    QCOMPARE(items.has_value(), complete);
    if (!complete) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(items->name, name);
    QCOMPARE(valueTexts(*items), texts);
}

// These rows go through a real file, to test the read limit kMaxFileBytes that the in-memory
// reader does not apply.
void TestFiles::readKqdFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("complete");
    const QByteArray file = "kqdata1.kqd\r\n" + kExampleBody;
    // 600000 repeats of 7 bytes is about 4.2 MB after a complete file. Reading still succeeds
    // because the 31 items come first.
    const QByteArray megabytes = QByteArray("1,2,3\r\n").repeated(600000);
    QTest::newRow("31 items then megabytes") << file + megabytes << true;
    QTest::newRow("31 items then megabytes of zeros") << file + QByteArray(4 << 20, '\0') << true;
    // A file with no separators within the limit never yields 31 items, so it fails.
    QTest::newRow("megabytes without line ends") << QByteArray(5 << 20, 'x') << false;
    QTest::newRow("megabytes of zeros") << QByteArray(5 << 20, '\0') << false;
    QTest::newRow("30 items then a 31st item of megabytes")
        << file.chopped(int(qstrlen("100\r\n"))) + QByteArray(3 << 20, '7') << false;
    // The 31st item's line end lies beyond kMaxFileBytes, so the item never ends inside the bytes
    // read and the file is refused.
    QTest::newRow("31st item ends just past the read limit")
        << file.chopped(int(qstrlen("100\r\n"))) + QByteArray(kMaxFileBytes, '7') + "\r\n"
        << false;
    QTest::newRow("endless quoted item, megabytes")
        << "kqdata1.kqd\r\n\"" + QByteArray(4 << 20, ',') << false;
}

void TestFiles::readKqdFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, complete);
    // The bytes are written to a temporary file so that readKqdFile is tested with its own opening
    // and size handling.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("big.kqd");
    QVERIFY(putFile(path, bytes));
    QString error;
    const std::optional<FileItems> items = files::readKqdFile(path, &error);
    QCOMPARE(items.has_value(), complete);
    if (complete) {
        QCOMPARE(items->name, QString("kqdata1.kqd"));
        QCOMPARE(valueTexts(*items), kExampleTexts);
    } else {
        QVERIFY(!error.isEmpty());
    }
}

void TestFiles::readKqdFileRefusesWhatIsNoFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A missing file, a directory and an endless device must each fail with a message rather than
    // hang or succeed.
    for (const QString& path : {dir.filePath("missing.kqd"), dir.path(), QString("/dev/zero")}) {
        QString error;
        QVERIFY2(!files::readKqdFile(path, &error), qPrintable(path));
        QVERIFY2(!error.isEmpty(), qPrintable(path));
    }
}

void TestFiles::applyItems_data() {
    QTest::addColumn<QByteArray>("lines678"); // lines 6 to 8 of the file
    QTest::addColumn<QString>("storedName");
    QTest::addColumn<bool>("groupInUse");
    QTest::addColumn<QStringList>("expected"); // edits of the "old" set
    QTest::addColumn<QString>("shownName");    // "-" to keep the shown name

    const QStringList runFields{
        "comboVEL1=10", "lblPosi1Acc=1", "lblPosi1Gensoku=2", "txtPosi1=120", "txtPosi1Timer=5",
        "comboVEL2=4",  "lblPosi2Acc=2", "lblPosi2Gensoku=1", "txtPosi2=300", "txtPosi2Timer=3"};
    const QStringList groupFields{"txtHomeSokudo=8",    "txtHomePosi=400",   "txtOffsetSokudo=4",
                                  "txtOffsetPosi=50",   "txtSentanCount=20", "txtNoWorkCount=30",
                                  "txtRestartDelay=10", "txtLowKaijoCnt=5",  "txtXXXCnt=6",
                                  "txtHensu1=100",      "txtHensu2=100"};
    const QByteArray group = "8,400,4,50\r\n20,30,10,%\r\n5,6,100,100\r\n";
    // QByteArray::replace changes the array in place, so the lambda copies group first. Without
    // the copy, the first call would remove '%' for every later row.
    auto direction = [&](const char* item) { return QByteArray(group).replace("%", item); };

    // Lines 6 to 8 are the set's whether the group is shown or not.
    QTest::newRow("group not in use takes lines 6 to 8 too")
        << direction("1") << "kqdata1.kqd" << false
        << runFields + groupFields + QStringList{"chkRevDir=1"} << "kqdata1";
    // The direction is ticked only for an item that reads as the number 1: "1" and "01" tick,
    // while "0", "2", an empty item and the text "1x" clear it.
    QTest::newRow("direction 1 ticks")
        << direction("1") << "kqdata1.kqd" << true
        << runFields + groupFields + QStringList{"chkRevDir=1"} << "kqdata1";
    QTest::newRow("direction 01 ticks")
        << direction("01") << "kqdata1.kqd" << true
        << runFields + groupFields + QStringList{"chkRevDir=1"} << "kqdata1";
    QTest::newRow("direction 0 clears")
        << direction("0") << "kqdata1.kqd" << true
        << runFields + groupFields + QStringList{"chkRevDir=0"} << "kqdata1";
    QTest::newRow("direction 2 clears")
        << direction("2") << "kqdata1.kqd" << true
        << runFields + groupFields + QStringList{"chkRevDir=0"} << "kqdata1";
    QTest::newRow("empty direction clears")
        << direction("") << "kqdata1.kqd" << true
        << runFields + groupFields + QStringList{"chkRevDir=0"} << "kqdata1";
    QTest::newRow("text direction 1x clears")
        << direction("1x") << "kqdata1.kqd" << true
        << runFields + groupFields + QStringList{"chkRevDir=0"} << "kqdata1";
    // Text and empty items are stored as they stand. "0.5" lands in the last field unchanged
    // rather than as a number.
    QTest::newRow("text items land unchanged")
        << QByteArray("abc,,4,50\r\n20,30,10,0\r\n5,6,100,0.5\r\n") << "kqdata1.kqd" << true
        << runFields + groupFields +
               QStringList{"txtHomeSokudo=abc", "txtHomePosi=", "txtHensu2=0.5", "chkRevDir=0"}
        << "kqdata1";
    // These rows show the shown name is the stored name minus its last four characters.
    // "kqdata1.kqd" gives "kqdata1", "a.kq" gives "", and a three-character name gives no shown
    // name at all.
    QTest::newRow("four-character name shows empty")
        << direction("0") << "a.kq" << false << runFields + groupFields + QStringList{"chkRevDir=0"}
        << "";
    QTest::newRow("short stored name keeps the shown name")
        << direction("0") << "a.k" << false << runFields + groupFields + QStringList{"chkRevDir=0"}
        << "-";
}

// Every field of the old set starts as "old", so any field that applyItems should not touch still
// reads "old" in the expected set.
void TestFiles::applyItems() {
    QFETCH(QByteArray, lines678);
    QFETCH(QString, storedName);
    QFETCH(bool, groupInUse);
    QFETCH(QStringList, expected);
    QFETCH(QString, shownName);
    // Lines 3 and 5 differ from lines 2 and 4: they must not be applied.
    const QByteArray file = storedName.toUtf8() + "\r\n10,1,2,120,5\r\n9,3,3,9\r\n" +
                            "4,2,1,300,3\r\n9,3,3,9\r\n" + lines678;
    const std::optional<FileItems> items = files::readItems(file);
    QVERIFY(items);
    ParameterSet old;
    old.text.fill("old");
    old.groupInUse = groupInUse;
    const LoadedSet loaded = files::applyItems(*items, old);
    QCOMPARE(loaded.set.text, edited(old, expected).text);
    // groupInUse comes from the old set, not from the file.
    QCOMPARE(loaded.set.groupInUse, groupInUse);
    // An absent shown name is turned into "-", which matches the rows that expect the shown name
    // to be kept.
    QCOMPARE(loaded.shownName.value_or("-"), shownName);
}

// --- Writing -----------------------------------------------------------------

void TestFiles::writerMatchesFixture() {
    QString error;
    // The example set is written under the CP932 name and compared byte for byte with the fixture,
    // so the name encoding, item order and CR LF line ends are all checked.
    const std::optional<SavedFile> saved =
        composeKqdFile(exampleSet(true), "部品～データ.kqd", &error);
    QVERIFY2(saved, qPrintable(error));
    const QByteArray expected = fileBytes(QFINDTESTDATA("data/example.kqd"));
    QVERIFY(!expected.isEmpty());
    QCOMPARE(saved->bytes, expected);
    const HeldValues held{8, 400, 4, 50, 0, 20, 10, 30, 5, 6, 100, 100};
    QCOMPARE(saved->held, held);
}

void TestFiles::writer_data() {
    QTest::addColumn<QStringList>("edits"); // of a fresh set
    QTest::addColumn<bool>("groupInUse");
    QTest::addColumn<QByteArray>("lines"); // lines 2 to 8; empty when the save fails

    const QByteArray zeros = "0,0,0,0\r\n0,0,0,0\r\n0,0,0,0\r\n";
    const QByteArray runOf = "1,1,1,0,0\r\n1,1,1,0\r\n1,1,1,0,0\r\n1,1,1,0\r\n";

    // Whether the group is shown changes nothing written: lines 6 to 8 are
    // the set's, never zeros standing in for a hidden group.
    QTest::newRow("fresh set, group not in use") << QStringList{} << false << runOf + zeros;
    QTest::newRow("group not in use writes its fields") << kExampleEdits << false << kExampleBody;
    QTest::newRow("group in use takes its fields") << kExampleEdits << true << kExampleBody;
    QTest::newRow("group in use, empty fields give 0") << QStringList{} << true << runOf + zeros;
    QTest::newRow("high-speed stop time keeps its fraction, low-speed rounds 2.5 to 2")
        << QStringList{"txtPosi1Timer=2.5", "txtPosi2Timer=2.5"} << false
        << "1,1,1,0,2.5\r\n1,1,1,2.5\r\n1,1,1,0,2\r\n1,1,1,2\r\n" + zeros;
    QTest::newRow("low-speed stop time 3.5 rounds to 4")
        << QStringList{"txtPosi2Timer=3.5"} << false
        << "1,1,1,0,0\r\n1,1,1,0\r\n1,1,1,0,4\r\n1,1,1,4\r\n" + zeros;
    QTest::newRow("leading numbers of the texts")
        << QStringList{"comboVEL1=7.50", "txtPosi1=007abc", "txtPosi2=abc", "comboVEL2=-3",
                       "txtPosi2Timer=32767.4"}
        << false << "7.5,1,1,7,0\r\n7.5,1,1,0\r\n-3,1,1,0,32767\r\n-3,1,1,32767\r\n" + zeros;
    // 70000 fits the 32-bit home-return pulses. 2.5, 0.5 and 3.5 round half to even to 2, 0 and 4,
    // and -32768 is the 16-bit bottom of the counter.
    QTest::newRow("group values rounded to their widths")
        << QStringList{"txtHomePosi=70000", "txtOffsetPosi=2.5",     "txtHensu1=0.5",
                       "txtHensu2=3.5",     "txtSentanCount=-32768", "chkRevDir=1"}
        << true << runOf + "0,70000,0,2\r\n-32768,0,0,1\r\n0,0,0,4\r\n";
    // Rows with empty lines expect the save to fail with an error message and produce no bytes.
    QTest::newRow("low-speed stop time beyond 16 bits")
        << QStringList{"txtPosi2Timer=32768"} << false << QByteArray();
    QTest::newRow("low-speed stop time rounds beyond 16 bits")
        << QStringList{"txtPosi2Timer=32767.5"} << false << QByteArray();
    QTest::newRow("low-speed stop time below 16 bits")
        << QStringList{"txtPosi2Timer=-32769"} << false << QByteArray();
    QTest::newRow("counter beyond 16 bits")
        << QStringList{"txtSentanCount=32768"} << true << QByteArray();
    QTest::newRow("counter beyond 16 bits, group not in use")
        << QStringList{"txtSentanCount=32768"} << false << QByteArray();
    QTest::newRow("SP2 beyond 16 bits") << QStringList{"txtHensu2=99999"} << true << QByteArray();
    QTest::newRow("numbers too long to read back")
        << QStringList{"txtPosi1Timer=" + QString(40000, u'1')} << false << QByteArray();
    QTest::newRow("offset pulses beyond 32 bits")
        << QStringList{"txtOffsetPosi=2147483648"} << true << QByteArray();
}

// Each row edits a fresh set and writes it under the name "k.kqd", so the expected bytes are that
// name's line followed by lines.
void TestFiles::writer() {
    QFETCH(QStringList, edits);
    QFETCH(bool, groupInUse);
    QFETCH(QByteArray, lines);
    ParameterSet shown = ParameterSet::fresh();
    shown.groupInUse = groupInUse;
    shown = edited(shown, edits);
    QString error;
    const std::optional<SavedFile> saved = composeKqdFile(shown, "k.kqd", &error);
    if (lines.isEmpty()) {
        QVERIFY(!saved);
        QVERIFY(!error.isEmpty());
        return;
    }
    QVERIFY2(saved, qPrintable(error));
    QCOMPARE(saved->bytes, "k.kqd\r\n" + lines);
    // The returned held values are the ones written in lines 6 to 8.
    const std::optional<FileItems> items = files::readItems(saved->bytes);
    QVERIFY(items);
    // The loop casts each int from HomeVel to ZeroE_Hensu2 to a Held value. It checks that each
    // held value equals, as text, the item that kqdItemHolding places it in.
    for (int m = int(params::Held::HomeVel); m <= int(params::Held::ZeroE_Hensu2); ++m) {
        const auto which = params::Held(m);
        QCOMPARE(items->at(*files::kqdItemHolding(which)).text,
                 QString::number(params::heldValue(saved->held, which)));
    }
    // Showing or hiding the group changes nothing written.
    shown.groupInUse = !groupInUse;
    // Called without an error pointer; the bytes must be identical to those of the first save.
    const std::optional<SavedFile> again = composeKqdFile(shown, "k.kqd");
    QVERIFY(again);
    QCOMPARE(again->bytes, saved->bytes);
}

// When several fields do not fit, the message names just one of them. These rows fix which one is
// named.
void TestFiles::writerNamesFirstMisfit_data() {
    QTest::addColumn<QStringList>("edits"); // of a fresh set, group in use
    QTest::addColumn<FieldId>("named");

    // The low-speed stop time is named even though the counter edit is listed first, so the order
    // of the edits does not decide.
    QTest::newRow("low-speed stop time before the group")
        << QStringList{"txtSentanCount=99999", "txtPosi2Timer=99999"} << FieldId::Posi2Timer;
    QTest::newRow("home-return pulses before the counters")
        << QStringList{"txtXXXCnt=99999", "txtHomePosi=9999999999"} << FieldId::HomePosi;
    QTest::newRow("restart delay before the no-work counter")
        << QStringList{"txtNoWorkCount=99999", "txtRestartDelay=99999"} << FieldId::RestartDelay;
    QTest::newRow("SP2 alone") << QStringList{"txtHensu2=-40000"} << FieldId::Hensu2;
}

void TestFiles::writerNamesFirstMisfit() {
    QFETCH(QStringList, edits);
    QFETCH(FieldId, named);
    ParameterSet shown = ParameterSet::fresh();
    shown.groupInUse = true;
    QString error;
    // The message must be exactly the fixed Japanese sentence with the rule's display name
    // inserted at %1.
    QVERIFY(!composeKqdFile(edited(shown, edits), "k.kqd", &error));
    QCOMPARE(error, QStringLiteral("「%1」の値が保存できる範囲を超えています。")
                        .arg(QString::fromUtf8(params::rule(named).name)));
}

void TestFiles::nameLine_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("line"); // line 1 without CR LF; "-" when refused
    QTest::newRow("plain") << "kqdata1.kqd" << QByteArray("kqdata1.kqd");
    // The name, including the tilde, is written as the CP932 bytes shown.
    QTest::newRow("Japanese with CP932 tilde")
        << "部品～１.kqd" << QByteArray("\x95\x94\x95\x69\x81\x60\x82\x50.kqd");
    // A quote that is not the first character stays unquoted; the reader treats a quote as special
    // only at the start of an item.
    QTest::newRow("inner quote stays bare") << "a\"b.kqd" << QByteArray("a\"b.kqd");
    QTest::newRow("empty") << "" << QByteArray("");
    // A comma, or a blank or tab at either end, makes the writer quote the name. Otherwise the
    // reader would split it or trim it.
    QTest::newRow("comma is quoted") << "a,b.kqd" << QByteArray("\"a,b.kqd\"");
    QTest::newRow("leading blank is quoted") << " a.kqd" << QByteArray("\" a.kqd\"");
    QTest::newRow("trailing tab is quoted") << "a.kqd\t" << QByteArray("\"a.kqd\t\"");
    // A leading quote would be read as an opening quote, and a name needing quotes cannot also
    // contain one, so both are refused rather than written ambiguously.
    QTest::newRow("leading quote refused") << "\"a.kqd" << QByteArray("-");
    QTest::newRow("comma and quote refused") << "a,\"b.kqd" << QByteArray("-");
    QTest::newRow("line end refused") << "a\nb.kqd" << QByteArray("-");
    QTest::newRow("character outside CP932 refused") << "café.kqd" << QByteArray("-");
}

void TestFiles::nameLine() {
    QFETCH(QString, name);
    QFETCH(QByteArray, line);
    QString error;
    const std::optional<SavedFile> saved = composeKqdFile(ParameterSet::fresh(), name, &error);
    if (line == "-") {
        QVERIFY(!saved);
        QVERIFY(!error.isEmpty());
        return;
    }
    QVERIFY2(saved, qPrintable(error));
    QCOMPARE(saved->bytes.left(saved->bytes.indexOf("\r\n")), line);
    const std::optional<FileItems> items = files::readItems(saved->bytes);
    QVERIFY(items);
    QCOMPARE(items->name, name);
    QCOMPARE(items->at(2, 1).text, QString("1"));
}

void TestFiles::roundTrip_data() {
    QTest::addColumn<QStringList>("edits");    // of a fresh set with the group in use
    QTest::addColumn<QStringList>("reloaded"); // how the set loads back
    QTest::newRow("example with fractions")
        << kExampleEdits + QStringList{"txtPosi1Timer=2.5", "comboVEL2=7.5", "chkRevDir=1"}
        << kExampleEdits + QStringList{"txtPosi1Timer=2.5", "comboVEL2=7.5", "chkRevDir=1"};
    // An unedited fresh set writes its empty position, time and group fields as 0 and so loads
    // back "0". Fields not listed keep their fresh texts.
    QTest::newRow("new unedited set loads zeros")
        << QStringList{}
        << QStringList{"txtPosi1=0",        "txtPosi2=0",        "txtPosi1Timer=0",
                       "txtPosi2Timer=0",   "txtHomeSokudo=0",   "txtHomePosi=0",
                       "txtOffsetSokudo=0", "txtOffsetPosi=0",   "txtSentanCount=0",
                       "txtNoWorkCount=0",  "txtRestartDelay=0", "txtLowKaijoCnt=0",
                       "txtXXXCnt=0",       "txtHensu1=0",       "txtHensu2=0"};
    // Texts come back as the numbers written for them: "0120" as 120, "12abc" as 12 and "abc" as
    // 0.
    QTest::newRow("leading zeros and texts normalised")
        << QStringList{"txtPosi1=0120", "txtPosi2=12abc", "txtHomePosi=abc"}
        << QStringList{"txtPosi1=120",      "txtPosi2=12",       "txtPosi1Timer=0",
                       "txtPosi2Timer=0",   "txtHomeSokudo=0",   "txtHomePosi=0",
                       "txtOffsetSokudo=0", "txtOffsetPosi=0",   "txtSentanCount=0",
                       "txtNoWorkCount=0",  "txtRestartDelay=0", "txtLowKaijoCnt=0",
                       "txtXXXCnt=0",       "txtHensu1=0",       "txtHensu2=0"};
}

// Covers the whole path: compose, write atomically, read the file back, then apply it onto the
// same fresh set.
void TestFiles::roundTrip() {
    QFETCH(QStringList, edits);
    QFETCH(QStringList, reloaded);
    ParameterSet fresh = ParameterSet::fresh();
    fresh.groupInUse = true;
    const ParameterSet shown = edited(fresh, edits);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("round.kqd");
    const std::optional<SavedFile> saved = composeKqdFile(shown, "round.kqd");
    QVERIFY(saved);
    QString error;
    QVERIFY2(writeFileAtomically(path, saved->bytes, &error), qPrintable(error));
    const std::optional<FileItems> items = files::readKqdFile(path, &error);
    QVERIFY2(items, qPrintable(error));
    const LoadedSet loaded = files::applyItems(*items, fresh);
    QCOMPARE(loaded.set, edited(fresh, reloaded));
    // The shown name is the stored "round.kqd" minus its last four characters.
    QCOMPARE(loaded.shownName, std::optional<QString>("round"));
}

// The file's idea of the group (lines 6 to 8) must agree with the fields'.
void TestFiles::layoutGroupMatchesFields() {
    for (const params::FieldRule& r : params::fieldTable())
        QVERIFY2(kqdItemOf(r.id).inGroup() == r.inGroup, r.objectName);
}

// --- Safe writing --------------------------------------------------------------

void TestFiles::atomicWriteReplacesFile() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("a.kqd");
    // The old 4000-byte file is longer than the new content, so the check also shows nothing of
    // the old bytes remains.
    QVERIFY(putFile(path, QByteArray(4000, 'o')));
    QString error;
    QVERIFY2(writeFileAtomically(path, "new\r\n", &error), qPrintable(error));
    QCOMPARE(fileBytes(path), QByteArray("new\r\n"));
    // Only a.kqd may remain in the folder; no temporary file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.kqd"});

    // A missing parent folder must fail with a message.
    QVERIFY(!writeFileAtomically(dir.filePath("gone/a.kqd"), "x", &error));
    QVERIFY(!error.isEmpty());
}

void TestFiles::atomicWriteFailureKeepsOldFile_data() {
    QTest::addColumn<int>("limit"); // bytes a file may grow to
    QTest::addColumn<QByteArray>("bytes");
    // A file of a real set's size fits Qt's write buffer: the failure comes
    // only when the buffer is written out.
    QTest::newRow("real size") << 40 << QByteArray("kqdata2.kqd\r\n" + kExampleBody);
    // 200000 bytes is far past the 1000-byte limit, so the writes fail while the data is still
    // being written.
    QTest::newRow("larger than the buffer") << 1000 << QByteArray(200000, '1');
}

void TestFiles::atomicWriteFailureKeepsOldFile() {
#ifdef Q_OS_UNIX
    // A disk that fills up in the middle of the write: the file size limit
    // makes every write beyond `limit` bytes fail.
    QFETCH(int, limit);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("a.kqd");
    const QByteArray old = "kqdata1.kqd\r\n" + kExampleBody;
    QVERIFY(putFile(path, old));

    // With SIGXFSZ ignored, a write past the file size limit returns an error instead of the
    // signal ending the test process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    // Only the soft limit is lowered, so the previous limit can be restored afterwards.
    limited.rlim_cur = rlim_t(limit);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    QString error;
    const bool written = writeFileAtomically(path, bytes, &error);
    // The limit and the handler are restored before any check, because a failing QVERIFY returns
    // at once and would leave later tests under the limit.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!written);
    QVERIFY(!error.isEmpty());
    // The failed write must leave the old content byte for byte and no temporary file.
    QCOMPARE(fileBytes(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.kqd"});
#else
    QSKIP("needs a file size limit");
#endif
}

void TestFiles::atomicWriteLongNames() {
    // The longest names a folder takes are written like any other.
    for (int length : {248, 255}) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The name is length - 4 letters plus ".kqd", so its total is exactly 248 or 255
        // characters; 255 is a common maximum for one file name.
        const QString path = dir.filePath(QString(length - 4, u'n') + ".kqd");
        QString error;
        QVERIFY2(writeFileAtomically(path, "x\r\n", &error), qPrintable(error));
        QCOMPARE(fileBytes(path), QByteArray("x\r\n"));
        // Exactly one entry means no temporary file was left next to the long name.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    }
}

// Creates a QCoreApplication without a GUI and runs every test slot. The moc include that follows
// is needed because TestFiles declares Q_OBJECT inside this .cpp file.
QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
