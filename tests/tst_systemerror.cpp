// The one table of the words for the system's failures: whatever the
// system says (errno, a file's, a serial port's, the history database's),
// a message says it in the user's language, with what to do where the
// user can do something, and never in the system's own English.

#include "common/systemerror.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <unistd.h>

using namespace zz;

namespace {

// A word of the system's English in a message (a strerror() text is all
// ASCII letters and spaces; the table's words are Japanese).
bool englishSentence(const QString& text) {
    static const QRegularExpression sentence(QStringLiteral("[A-Za-z]+ [a-z]+ [a-z]+"));
    return sentence.match(text).hasMatch();
}

} // namespace

class TestSystemError : public QObject {
    Q_OBJECT
private slots:
    void words_data();
    void words();
    void unknownErrno();
    void readOnlyFileOrFolder();
};

// Each failure as its source reports it → the words, and the advice they
// carry where the user can act.
void TestSystemError::words_data() {
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("advice");
    const auto system = [](int e) { return QString::fromLocal8Bit(std::strerror(e)); };
    QTest::newRow("errno: disk full") << errnoText(ENOSPC) << "空き容量を確保してください";
    QTest::newRow("errno: I/O error") << errnoText(EIO) << "接続を確認してください";
    QTest::newRow("errno: not permitted") << errnoText(EPERM) << "権限を確認してください";
    QTest::newRow("errno: not a serial port") << errnoText(ENOTTY) << "名前を確認してください";
    QTest::newRow("errno: link loop") << errnoText(ELOOP) << "リンクの先を確認してください";
    QTest::newRow("errno: too many files") << errnoText(EMFILE) << "やり直してください";
    QTest::newRow("file: text of a full disk")
        << fileErrorText(QFileDevice::WriteError, system(ENOSPC)) << "空き容量を確保してください";
    QTest::newRow("file: Qt's text of a missing file")
        << fileErrorText(QFileDevice::OpenError, qt_error_string(ENOENT))
        << "名前と場所を確認してください";
    QTest::newRow("file: no system text")
        << fileErrorText(QFileDevice::WriteError, QString()) << "空き容量と権限を確認してください";
    QTest::newRow("file: Qt's own words")
        << fileErrorText(QFileDevice::RenameError, QStringLiteral("Error while renaming"))
        << "権限を確認してください";
    QTest::newRow("port: read, device gone")
        << portErrorText(PortError::Read, system(ENOTTY)) << "接続を確認してください";
    QTest::newRow("port: resource")
        << portErrorText(PortError::Resource, system(EIO)) << "接続を確認してください";
    QTest::newRow("port: not a serial device")
        << portErrorText(PortError::Unsupported, system(ENOTTY)) << "名前を確認してください";
    QTest::newRow("port: not found")
        << portErrorText(PortError::DeviceNotFound, system(ENOENT)) << "名前を確認してください";
    QTest::newRow("process: did not start")
        << systemErrorText(QStringLiteral("execve: ") + system(ENOENT))
        << "名前と場所を確認してください";
    QTest::newRow("database: busy") << databaseErrorText(5, QStringLiteral("/tmp/h.sqlite"))
                                    << "しばらくしてからやり直してください";
    QTest::newRow("database: full")
        << databaseErrorText(13, QStringLiteral("/tmp/h.sqlite")) << "空き容量を確保してください";
    QTest::newRow("database: I/O error (extended code)")
        << databaseErrorText(10 | (3 << 8), QStringLiteral("/tmp/h.sqlite"))
        << "空き容量を確認してください";
    QTest::newRow("database: corrupt")
        << databaseErrorText(11, QStringLiteral("/tmp/h.sqlite")) << "壊れています";
}

void TestSystemError::words() {
    QFETCH(QString, said);
    QFETCH(QString, advice);
    QVERIFY2(said.contains(advice), qPrintable(said));
    QVERIFY2(!englishSentence(said), qPrintable(said));
    // Never the system's own text for any errno value.
    for (int e = 1; e <= 133; ++e)
        QVERIFY2(!said.contains(QString::fromLocal8Bit(std::strerror(e))), qPrintable(said));
}

// A value the table has no words for is named, not described in English.
void TestSystemError::unknownErrno() {
    const QString said = errnoText(EADV);
    QVERIFY2(said.contains(QStringLiteral("EADV")) && said.contains(QString::number(EADV)),
             qPrintable(said));
    QVERIFY(!englishSentence(said));
}

// A write refused by a read-only file, by a read-only folder: each named
// for what it is, with the one the user has to change.
void TestSystemError::readOnlyFileOrFolder() {
    if (::geteuid() == 0)
        QSKIP("root writes into read-only files and folders all the same");
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("locked"));
    const QString file = home.filePath(QStringLiteral("data.sqlite"));
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("locked")));
    QFile made(file);
    QVERIFY(made.open(QIODevice::WriteOnly));
    made.close();
    QVERIFY(QFile::setPermissions(file, QFile::ReadOwner));
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    });

    // The history's database: SQLite says "read-only" for both.
    const QString readOnlyFile = databaseErrorText(8, file);
    QVERIFY2(readOnlyFile.contains(QStringLiteral("ファイル %1 は読み取り専用です").arg(file)),
             qPrintable(readOnlyFile));
    const QString readOnlyFolder = databaseErrorText(8, folder + QStringLiteral("/history.sqlite"));
    QVERIFY2(readOnlyFolder.contains(
                 QStringLiteral("フォルダー %1 に書き込めません（読み取り専用）").arg(folder)),
             qPrintable(readOnlyFolder));

    // A file saved into either, as the programs save.
    QSaveFile intoFolder(folder + QStringLiteral("/x.kqd"));
    QVERIFY(!intoFolder.open(QIODevice::WriteOnly));
    QVERIFY2(fileErrorText(intoFolder, true).contains(QStringLiteral("フォルダー %1").arg(folder)),
             qPrintable(fileErrorText(intoFolder, true)));
    QFile over(file);
    QVERIFY(!over.open(QIODevice::WriteOnly));
    QVERIFY2(fileErrorText(over, true).contains(QStringLiteral("ファイル %1").arg(file)),
             qPrintable(fileErrorText(over, true)));
}

QTEST_GUILESS_MAIN(TestSystemError)
#include "tst_systemerror.moc"
