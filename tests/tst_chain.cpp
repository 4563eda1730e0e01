// The history's chain: each entry signed after the one before it. A
// history of some thousands entries, tampered with by the sqlite3 tool in
// each way a person could, is checked by `kqctl history verify` and by the
// history window; the key beside the database; many writers at once.

#include "history/history.h"
#include "history/historywindow.h"
#include "support/exampleset.h"
#include "support/kqctlrun.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <sys/stat.h>
#include <thread>

using namespace zz;

namespace {

constexpr int kOld = 5;       // entries recorded before entries were signed
constexpr int kSigned = 3000; // entries signed after them
// Ids start at 1, so the old entries are 1 to 5 and the signed ones 6 to 3005; kNewest, 3005, is
// the id of the newest entry, which the expected words below name.
constexpr int kNewest = kOld + kSigned;
// The older copy therefore ends at entry 2985, twenty before the newest.
constexpr int kLaterOnes = 20; // entries the older copy lacks

// Each suffix is put after the database path without its ".sqlite", so one history is these three
// files side by side; copyHistory copies all of them.
const QStringList kFiles{QStringLiteral(".sqlite"), QStringLiteral(".sqlite.key"),
                         QStringLiteral(".sqlite.link")};

// The tests hand kqctl the same home and then expect its database, key and queue at this path.
QString databaseIn(const QString& home) {
    return home + QStringLiteral("/zozavado/history.sqlite");
}

// KQCTL_PATH comes from the build and names the kqctl binary under test.
test::KqctlRun kqctl(const QString& home, const QStringList& args) {
    return test::runKqctlIn(QStringLiteral(KQCTL_PATH), home, args);
}

// The fields vary with i. Every third entry is a Write with four confirmed values. The device is
// one of seven. Every fifth entry gets one of four stations. For example, i = 15 gives a Write on
// device usb-feeder-1 at station A-3.
history::Entry entry(int i) {
    history::Entry e;
    e.operation = i % 3 == 0 ? history::Operation::Write : history::Operation::Read;
    e.confirmed = e.operation == history::Operation::Write ? QStringList{"02", "04", "03", "05"}
                                                           : QStringList{};
    e.device = QStringLiteral("/dev/serial/by-id/usb-feeder-%1").arg(i % 7);
    e.station = i % 5 == 0 ? QStringLiteral("A-%1").arg(i % 4) : QString();
    e.program = QStringLiteral("kqctl");
    e.kqd = test::kExampleFile;
    return e;
}

// A history as a program before signing left it: schema version 1.
void makeOldHistory(const QString& path, int entries) {
    // The directory is made first, because opening the database does not create missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        // A connection named "old" keeps clear of Qt's default connection. The inner block
        // destroys db and q before removeDatabase, so no handle to the connection outlives it.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(path);
        // A failing QVERIFY records the failure and returns from this helper only.
        QVERIFY(db.open());
        QSqlQuery q(db);
        // The table has none of the columns that later rows refer to (station, operator, reason,
        // blocks, chain_prev, signature).
        QVERIFY(q.exec(QStringLiteral(
            "CREATE TABLE entries (id INTEGER PRIMARY KEY AUTOINCREMENT, "
            "time TEXT NOT NULL, operation TEXT NOT NULL, outcome TEXT NOT NULL, "
            "port INTEGER NOT NULL, device TEXT NOT NULL, version TEXT, file TEXT, "
            "program TEXT NOT NULL, confirmed TEXT, detail TEXT, kqd BLOB NOT NULL)")));
        // All rows are the same; they get ids 1 to entries.
        for (int i = 0; i < entries; ++i) {
            q.prepare(QStringLiteral("INSERT INTO entries (time, operation, outcome, port, device, "
                                     "program, confirmed, detail, kqd) VALUES "
                                     "('2025-01-01T00:00:00.000Z', 'read', 'ok', 1, '/dev/ttyS0', "
                                     "'kqctl', '', '', ?)"));
            q.addBindValue(test::kExampleFile);
            QVERIFY(q.exec());
        }
        QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = 1")));
        db.close();
    }
    // This runs outside the block, once every QSqlDatabase and QSqlQuery on "old" is gone.
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
}

// A source file that does not exist is skipped, so a history without a key or link file still
// copies.
bool copyHistory(const QString& from, const QString& to) {
    QDir().mkpath(QFileInfo(to).absolutePath());
    for (const QString& suffix : kFiles) {
        // ".sqlite" is seven characters, so ".../history.sqlite" becomes ".../history" and then,
        // for example, ".../history.sqlite.key".
        const QString a = from.chopped(7) + suffix; // without ".sqlite"
        const QString b = to.chopped(7) + suffix;
        // The destination is removed first because QFile::copy does not overwrite an existing
        // file.
        QFile::remove(b);
        if (QFile::exists(a) && !QFile::copy(a, b))
            return false;
        // Owner read and write only (0600), the same mode keyOthersCanRead shows a key must have
        // to be used.
        QFile::setPermissions(b, QFile::ReadOwner | QFile::WriteOwner);
    }
    return true;
}

// The SQL goes to the sqlite3 command-line tool as one argument, with no shell. Several statements
// separated by ";" run in one call, as "two swapped" needs. Failure or a 30-second timeout returns
// false and logs the tool's standard error.
bool sqlite3(const QString& database, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {database, sql});
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << "sqlite3:" << p.readAllStandardError();
        return false;
    }
    return true;
}

} // namespace

// The two histories are built once in initTestCase. Each row then works on its own copy, so
// tampering in one row never reaches another.
class TestChain : public QObject {
    Q_OBJECT
public:
    // BySql runs the row's SQL, or nothing for "untouched". Both OlderCopy kinds replace only the
    // .sqlite file with the older copy, and OlderCopyRecordedOn then adds one entry. LinkRemoved
    // deletes the .link file. Q_ENUM lets the type be a test-data column.
    enum Tampering { BySql, OlderCopy, OlderCopyRecordedOn, LinkRemoved };
    Q_ENUM(Tampering)

private slots:
    void initTestCase();
    void tampering_data();
    void tampering();
    void keyOthersCanRead_data();
    void keyOthersCanRead();
    void manyWritersAtOnce();
    void windowVerifies_data();
    void windowVerifies();

private:
    QTemporaryDir dir_;
    QString history_; // kOld old entries, then kSigned signed ones
    QString older_;   // the same without its newest kLaterOnes
};

// The order matters. Five old entries come first, then 2980 signed ones (ids 6 to 2985). The files
// are then copied to older_, and the last twenty (ids 2986 to 3005) are added to history_ only.
void TestChain::initTestCase() {
    QVERIFY(dir_.isValid());
    history_ = databaseIn(dir_.filePath(QStringLiteral("history")));
    older_ = databaseIn(dir_.filePath(QStringLiteral("older")));
    makeOldHistory(history_, kOld);
    {
        // The store is closed at the end of this block, so the copy is taken of files no store has
        // open.
        history::Store store(history_);
        for (int i = 0; i < kSigned - kLaterOnes; ++i)
            QVERIFY(store.add(entry(i)));
    }
    QVERIFY(copyHistory(history_, older_));
    // A second store on the same files goes on from id 2986.
    history::Store store(history_);
    for (int i = kSigned - kLaterOnes; i < kSigned; ++i)
        QVERIFY(store.add(entry(i)));
}

// An empty fault means intact. Entry 0 stands where the fault names no entry. Empty words mean the
// text is not compared.
void TestChain::tampering_data() {
    QTest::addColumn<Tampering>("tampering");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("words");

    QTest::newRow("untouched") << BySql << QString() << QString() << 0
                               << QStringLiteral(
                                      "改ざんはありません：署名のある 3000件を検証しました。"
                                      "署名を始める前の記録 5件は、署名がありません。");
    // The blob is cast to text, one number inside it is changed, and it is cast back, so only the
    // set's contents differ.
    QTest::newRow("a value of the set")
        << BySql
        << QStringLiteral("UPDATE entries SET kqd = CAST(replace(CAST(kqd AS TEXT), '4,2,1,300,3', "
                          "'4,2,1,301,3') AS BLOB) WHERE id = 1234")
        << QStringLiteral("edited") << 1234
        << QStringLiteral("記録 1234 は、署名したときの内容から書き換えられています。");
    QTest::newRow("a device's name")
        << BySql << QStringLiteral("UPDATE entries SET device = '/dev/ttyUSB9' WHERE id = 2000")
        << QStringLiteral("edited") << 2000 << QString();
    QTest::newRow("a station's name")
        << BySql << QStringLiteral("UPDATE entries SET station = 'B-01' WHERE id = 2506")
        << QStringLiteral("edited") << 2506 << QString();
    QTest::newRow("an operator's name")
        << BySql << QStringLiteral("UPDATE entries SET operator = 'someone' WHERE id = 1500")
        << QStringLiteral("edited") << 1500 << QString();
    QTest::newRow("a reason") << BySql
                              << QStringLiteral(
                                     "UPDATE entries SET reason = 'ロット変更' WHERE id = 1600")
                              << QStringLiteral("edited") << 1600 << QString();
    // Id 9 is among the first signed entries, which start at 6.
    QTest::newRow("an outcome") << BySql
                                << QStringLiteral(
                                       "UPDATE entries SET outcome = 'stopped' WHERE id = 9")
                                << QStringLiteral("edited") << 9 << QString();
    QTest::newRow("a signature taken away")
        << BySql << QStringLiteral("UPDATE entries SET signature = NULL WHERE id = 900")
        << QStringLiteral("edited") << 900 << QString();
    // AUTOINCREMENT gives the new row id 3006, kNewest + 1. The row has no signature.
    QTest::newRow("an entry inserted")
        << BySql
        << QStringLiteral("INSERT INTO entries (time, operation, outcome, port, device, program, "
                          "kqd) VALUES ('2026-01-01T00:00:00.000Z', 'write', 'ok', 1, "
                          "'/dev/ttyS0', 'kqctl', x'00')")
        << QStringLiteral("inserted") << kNewest + 1
        << QStringLiteral("記録 3006 は、記録されたものではなく後から加えられたものです。");
    // The copy carries entry 1000's own chain_prev and signature, yet it is still reported, with
    // entry 1000 named as its source.
    QTest::newRow("a copy of an entry inserted")
        << BySql
        << QStringLiteral("INSERT INTO entries (time, operation, outcome, port, device, program, "
                          "kqd, blocks, chain_prev, signature) SELECT time, operation, outcome, "
                          "port, device, program, kqd, blocks, chain_prev, signature FROM entries "
                          "WHERE id = 1000")
        << QStringLiteral("inserted") << kNewest + 1
        << QStringLiteral("記録 3006 は、記録 1000 を写して後から加えられたものです。");
    // The deletion is reported at the entry after the gap, 1501.
    QTest::newRow("an entry deleted")
        << BySql << QStringLiteral("DELETE FROM entries WHERE id = 1500")
        << QStringLiteral("deleted") << 1501
        << QStringLiteral("記録 1499 と記録 1501 の間の記録が削除されています。");
    // Deleting id 6, the first signed entry, is reported as "unsigned-changed" at entry 7, not as
    // "deleted".
    QTest::newRow("the first signed deleted")
        << BySql << QStringLiteral("DELETE FROM entries WHERE id = 6")
        << QStringLiteral("unsigned-changed") << 7 << QString();
    // Id is the primary key, so -1 holds entry 700 while 701 takes its place.
    QTest::newRow("two swapped")
        << BySql
        << QStringLiteral("UPDATE entries SET id = -1 WHERE id = 700; "
                          "UPDATE entries SET id = 700 WHERE id = 701; "
                          "UPDATE entries SET id = 701 WHERE id = -1")
        << QStringLiteral("reordered") << 700
        << QStringLiteral("記録 700 の位置が入れ替えられています（記録 701 の次に記録されたもの"
                          "です）。");
    // With %1 = 2995, entries 2996 to 3005 go, and the fault names 2995, the last one left.
    QTest::newRow("the last ten cut")
        << BySql << QStringLiteral("DELETE FROM entries WHERE id > %1").arg(kNewest - 10)
        << QStringLiteral("tail-cut") << kNewest - 10
        << QStringLiteral("記録 2995 より後の記録が削除されています（最新の記録は 3005 の"
                          "はずです）。");
    QTest::newRow("the newest cut")
        << BySql << QStringLiteral("DELETE FROM entries WHERE id = %1").arg(kNewest)
        << QStringLiteral("tail-cut") << kNewest - 1 << QString();
    // Id 3 is unsigned. The change is reported at the first signed entry, kOld + 1 = 6.
    QTest::newRow("an entry from before signing edited")
        << BySql << QStringLiteral("UPDATE entries SET device = '/dev/ttyS1' WHERE id = 3")
        << QStringLiteral("unsigned-changed") << kOld + 1 << QString();
    // Id -5 sorts before id 1, ahead of every old entry.
    QTest::newRow("an entry put in before the first")
        << BySql
        << QStringLiteral("INSERT INTO entries (id, time, operation, outcome, port, device, "
                          "program, kqd) VALUES (-5, '2024-01-01T00:00:00.000Z', 'read', 'ok', 1, "
                          "'/dev/ttyS0', 'kqctl', x'00')")
        << QStringLiteral("unsigned-changed") << kOld + 1 << QString();
    QTest::newRow("an older copy put back")
        << OlderCopy << QString() << QStringLiteral("older-copy") << 0
        << QStringLiteral("履歴のデータベースが、以前の写しに置き換えられています（最新の記録 3005 "
                          "がこのデータベースのものではありません）。");
    QTest::newRow("an older copy put back and recorded on")
        << OlderCopyRecordedOn << QString() << QStringLiteral("older-copy") << 0 << QString();
    QTest::newRow("the link file removed")
        << LinkRemoved << QString() << QStringLiteral("no-link") << kNewest << QString();
}

// Each row has a fresh home, and its own copy of history_ inside it.
void TestChain::tampering() {
    QFETCH(Tampering, tampering);
    QFETCH(QString, sql);
    QFETCH(QString, fault);
    QFETCH(int, entry);
    QFETCH(QString, words);

    QTemporaryDir home;
    const QString database = databaseIn(home.path());
    QVERIFY(copyHistory(history_, database));
    switch (tampering) {
    case BySql:
        if (!sql.isEmpty())
            QVERIFY(sqlite3(database, sql));
        break;
    case OlderCopy:
    case OlderCopyRecordedOn:
        // The files put back, all but the link file, which names the newest.
        QFile::remove(database);
        // The key and link files copied from history_ stay, so the link still names entry 3005,
        // which the older copy lacks.
        QVERIFY(QFile::copy(older_, database));
        if (tampering == OlderCopyRecordedOn) {
            history::Store store(database);
            // "::" is needed because the int "entry" fetched above hides the helper function.
            QVERIFY(store.add(::entry(1)));
        }
        break;
    case LinkRemoved:
        QVERIFY(QFile::remove(database + QStringLiteral(".link")));
        break;
    }

    const auto run = kqctl(home.path(), {QStringLiteral("history"), QStringLiteral("verify"),
                                         QStringLiteral("--json")});
    const QJsonObject doc = QJsonDocument::fromJson(run.out.toUtf8()).object();
    // Any fault gives exit status 5; an intact chain gives 0.
    QCOMPARE(run.status, fault.isEmpty() ? 0 : 5);
    QCOMPARE(doc.value(QStringLiteral("intact")).toBool(), fault.isEmpty());
    QCOMPARE(doc.value(QStringLiteral("fault")).toObject().value(QStringLiteral("kind")).toString(),
             fault);
    // toInt gives 0 when "fault" or its "entry" is absent, which matches the rows' 0.
    QCOMPARE(doc.value(QStringLiteral("fault")).toObject().value(QStringLiteral("entry")).toInt(),
             entry);
    // The counts are checked only for an intact chain: 3000 signed and 5 unsigned.
    if (fault.isEmpty()) {
        QCOMPARE(doc.value(QStringLiteral("signed")).toInt(), kSigned);
        QCOMPARE(doc.value(QStringLiteral("unsigned")).toInt(), kOld);
    }
    if (!words.isEmpty()) {
        QCOMPARE(doc.value(QStringLiteral("text")).toString(), words);
        // The same words for people, with the newest link to keep.
        const auto text = kqctl(home.path(), {QStringLiteral("history"), QStringLiteral("verify")});
        QCOMPARE(text.status, run.status);
        // The first line is the verdict and the second the newest link. value() gives an empty
        // string for a missing line, so a short output fails the check instead of going out of
        // range.
        const QStringList lines = text.out.trimmed().split(u'\n');
        QCOMPARE(lines.value(0), words);
        QVERIFY2(lines.value(1).startsWith(QStringLiteral("最新の署名：#3005 ")),
                 qPrintable(text.out));
    }
}

// The key is the user's alone: one that others may read or write is not
// used, and the entries wait in the queue, never recorded unsigned.
void TestChain::keyOthersCanRead_data() {
    // Modes are octal. Each row lets the group or others read or write the key.
    QTest::addColumn<int>("mode");
    QTest::newRow("everyone reads") << 0644;
    QTest::newRow("the group reads") << 0640;
    QTest::newRow("others write") << 0602;
}

// The first read creates the history and its key. The key must be 32 bytes with mode 0600 before
// the mode is changed.
void TestChain::keyOthersCanRead() {
    QFETCH(int, mode);
    QTemporaryDir home;
    const QString database = databaseIn(home.path());
    const QString key = database + QStringLiteral(".key");
    const QStringList read{QStringLiteral("read"), QStringLiteral("-d"), QStringLiteral("1"),
                           QStringLiteral("--simulate")};
    QCOMPARE(kqctl(home.path(), read).status, 0);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(key).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QCOMPARE(int(st.st_size), 32);

    // Only the key's mode changes; its contents stay the same.
    QCOMPARE(::chmod(QFile::encodeName(key).constData(), mode_t(mode)), 0);
    const auto refused = kqctl(home.path(), read);
    QCOMPARE(refused.status, 0); // the controller's work is done all the same
    QVERIFY2(refused.err.contains(QStringLiteral("履歴の鍵ファイル %1 は、ほかのユーザーも読み書き"
                                                 "できるため使いません。")
                                      .arg(key)),
             qPrintable(refused.err));
    // The refused run's entry waits as one "*.entry" file in the ".queue" directory beside the
    // database.
    QCOMPARE(QDir(database + QStringLiteral(".queue"))
                 .entryList({QStringLiteral("*.entry")}, QDir::Files)
                 .size(),
             1);
    // While the key's mode is wrong, verify exits with status 1 and tells the user to run chmod
    // 600.
    const auto verify = kqctl(home.path(), {QStringLiteral("history"), QStringLiteral("verify")});
    QCOMPARE(verify.status, 1);
    QVERIFY2(verify.err.contains(QStringLiteral("chmod 600")), qPrintable(verify.err));

    // Once the mode is 0600 again, two entries are signed, one for each read, so the queued entry
    // was recorded rather than lost.
    QCOMPARE(::chmod(QFile::encodeName(key).constData(), 0600), 0);
    const auto after = kqctl(home.path(), {QStringLiteral("history"), QStringLiteral("verify"),
                                           QStringLiteral("--json")});
    QCOMPARE(after.status, 0);
    QCOMPARE(QJsonDocument::fromJson(after.out.toUtf8()).object().value(QStringLiteral("signed")),
             QJsonValue(2));
}

// Writers at once, each with its own connection: the previous link is read
// under the write's lock, so the chain never forks.
void TestChain::manyWritersAtOnce() {
    QTemporaryDir home;
    const QString database = databaseIn(home.path());
    // Four writers of 150 entries each make 600 entries in a fresh database.
    constexpr int kWriters = 4;
    constexpr int kEach = 150;
    std::vector<std::thread> writers;
    std::atomic<int> failed{0};
    for (int w = 0; w < kWriters; ++w) {
        // Everything is captured by reference except w, which each thread needs as its own copy.
        // Each thread opens its own Store on the same file.
        writers.emplace_back([&, w] {
            history::Store store(database);
            for (int i = 0; i < kEach; ++i) {
                // Another writer is waited for a second at most: tried again.
                bool added = false;
                // Up to 20 attempts per entry. add returns an optional, which is empty when the
                // write was not made.
                for (int attempt = 0; attempt < 20 && !added; ++attempt)
                    added = store.add(entry(w * kEach + i)).has_value();
                // "failed" counts entries never added after all 20 attempts.
                failed += added ? 0 : 1;
            }
        });
    }
    for (std::thread& t : writers)
        t.join();
    QCOMPARE(failed.load(), 0);
    history::Store store(database);
    const auto report = store.verifyChain();
    QVERIFY(report);
    // An empty fault name means the chain has no fault.
    QCOMPARE(chainFaultName(report->fault), "");
    QCOMPARE(report->signedEntries, qint64(kWriters * kEach));
    QVERIFY(report->newest);
    // A fresh database has no unsigned entries, so the 600 entries are ids 1 to 600, and the
    // newest must be 600.
    QCOMPARE(report->newest->id, qint64(kWriters * kEach));
    QCOMPARE(report->recorded, report->newest);
}

// "検証" in the history window: the whole chain checked, its words shown.
void TestChain::windowVerifies_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("words");
    QTest::newRow("intact") << QString()
                            << QStringLiteral(
                                   "改ざんはありません：署名のある 3000件を検証しました。"
                                   "署名を始める前の記録 5件は、署名がありません。\n"
                                   "最新の署名：#3005 ");
    QTest::newRow("edited") << QStringLiteral("UPDATE entries SET file = 'x.kqd' WHERE id = 77")
                            << QStringLiteral("記録 77 は、署名したときの内容から書き換えられて"
                                              "います。\n最新の署名：#3005 ");
}

// The row's SQL, if any, runs on a copy before the window opens, so the window reads the tampered
// file.
void TestChain::windowVerifies() {
    QFETCH(QString, sql);
    QFETCH(QString, words);
    QTemporaryDir home;
    const QString database = databaseIn(home.path());
    QVERIFY(copyHistory(history_, database));
    if (!sql.isEmpty())
        QVERIFY(sqlite3(database, sql));
    history::Store store(database);
    HistoryWindow window(store, {});
    auto* chain = window.findChild<QLabel*>(QStringLiteral("lblChain"));
    QVERIFY(chain);
    // The newest link, before any check.
    QVERIFY2(chain->text().startsWith(QStringLiteral("最新の署名：#3005 ")),
             qPrintable(chain->text()));
    // The label first shows only the newest link. Clicking "cmdVerify" puts the verdict before
    // that link.
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("cmdVerify")), Qt::LeftButton);
    QVERIFY2(chain->text().startsWith(words), qPrintable(chain->text()));
}

QTEST_MAIN(TestChain)
#include "tst_chain.moc"
