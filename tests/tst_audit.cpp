// The audit report: a history of two feeders, a line's changeover among
// their entries, turned into CSV and PDF by `kqctl history report` and by
// the history window; the values each write changed, the period and device
// filters, the chain's state of an intact and of a tampered copy.

#include "history/audit.h"
#include "history/history.h"
#include "history/historywindow.h"
#include "support/exampleset.h"
#include "support/kqctlrun.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace zz;

namespace {

// The two feeders' device paths; the reports filter on them, and rowsOf() keeps only their last
// letter.
const QString kA = QStringLiteral("/dev/serial/by-id/usb-feeder-A");
const QString kB = QStringLiteral("/dev/serial/by-id/usb-feeder-B");
// The blocks that every full write in the fixture confirms.
const QStringList kSent{"02", "04", "03", "05"};

// The history kqctl reads under a given home; makeHistory writes the fixture's database at the
// same path.
QString databaseIn(const QString& home) {
    return home + QStringLiteral("/zozavado/history.sqlite");
}

// The language is set through LC_ALL; pdf_data uses C.UTF-8 for the Japanese report and
// en_GB.UTF-8 for the English one.
test::KqctlRun kqctl(const QString& home, const QStringList& args,
                     const QString& language = QStringLiteral("C.UTF-8")) {
    return test::runKqctlIn(QStringLiteral(KQCTL_PATH), home, args, [&](QProcess& p) {
        QProcessEnvironment env = p.processEnvironment();
        env.insert(QStringLiteral("LC_ALL"), language);
        p.setProcessEnvironment(env);
    });
}

// The example set with the high-speed run's speed and position No.1 given
// (file line 2, and line 3 that carries the speed again).
QByteArray setWith(int speed, int position) {
    // Split on "\n" only, so each rewritten line keeps its "\r"; for example setWith(12, 140)
    // gives lines "12,1,2,140,5\r" and "12,1,2,5\r".
    QList<QByteArray> lines = test::kExampleFile.split('\n');
    lines[1] = QStringLiteral("%1,1,2,%2,5\r").arg(speed).arg(position).toLatin1();
    lines[2] = QStringLiteral("%1,1,2,5\r").arg(speed).toLatin1();
    return lines.join('\n');
}

struct Step {
    const char* time; // local
    history::Operation operation;
    QString device;
    int speed;
    int position;
    QStringList blocks; // a write's confirmed; empty: the six read
    history::Outcome outcome = history::Outcome::Ok;
    // Empty for entries made outside a line changeover.
    const char* station = "";
    // Who and why, in the columns a later schema records; none before them.
    const char* who = nullptr;
    const char* reason = nullptr;
    const char* changeover = nullptr;
};

using Op = history::Operation;

// Entries 1 to 13. The columns of who and why appear from entry 3 on.
const Step kSteps[] = {
    {"2026-03-01T09:00:00", Op::Read, kA, 10, 120, {}},
    {"2026-03-01T10:00:00", Op::Verify, kB, 10, 100, {}},
    {"2026-03-02T09:00:00", Op::Snapshot, kA, 10, 120, {}, history::Outcome::Ok, "", "yamada"},
    {"2026-03-02T09:01:00", Op::Write, kA, 12, 120, kSent, history::Outcome::Ok, "", "yamada",
     "lot 1, new parts"},
    {"2026-03-02T10:00:00", Op::Write, kB, 15, 100, kSent, history::Outcome::Ok, "", "sato",
     "trial"},
    {"2026-03-03T09:00:00", Op::Write, kA, 12, 140, kSent, history::Outcome::Ok, "", "yamada",
     "position"},
    {"2026-03-04T09:00:00", Op::Restore, kA, 12, 120, kSent, history::Outcome::Ok, "", "sato",
     "back to #4"},
    // The changeover: a snapshot and a write each station, B stopped and rolled back.
    {"2026-03-05T08:00:00",
     Op::Snapshot,
     kA,
     12,
     120,
     {},
     history::Outcome::Ok,
     "S1",
     "kato",
     "model X",
     "co-7"},
    {"2026-03-05T08:00:05", Op::Write, kA, 20, 120, kSent, history::Outcome::Ok, "S1", "kato",
     "model X", "co-7"},
    {"2026-03-05T08:00:10",
     Op::Snapshot,
     kB,
     15,
     100,
     {},
     history::Outcome::Ok,
     "S2",
     "kato",
     "model X",
     "co-7"},
    {"2026-03-05T08:00:15",
     Op::Write,
     kB,
     20,
     100,
     {"02", "04", "03"},
     history::Outcome::Stopped,
     "S2",
     "kato",
     "model X",
     "co-7"},
    {"2026-03-05T08:00:20",
     Op::Rollback,
     kB,
     15,
     100,
     {"02", "04"},
     history::Outcome::Ok,
     "S2",
     "kato",
     "model X",
     "co-7"},
    {"2026-03-06T09:00:00", Op::Verify, kA, 20, 120, {}},
};

// The columns of who and why, as a later schema adds them, filled in for
// each entry from the row of `who` (a trigger), so that they are signed.
bool addWhoColumns(const QString& path) {
    // The who table holds a single row, and the trigger copies it into each entry as that entry is
    // inserted, so setWho must run before every add. Column names come from index 1 of table_info,
    // so a column that already exists is not added again.
    bool ok = true;
    {
        // The connection is opened inside this scope so that the handle is gone before
        // removeDatabase() drops the named connection.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("who"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        QStringList have;
        q.exec(QStringLiteral("PRAGMA table_info(entries)"));
        while (q.next())
            have << q.value(1).toString();
        for (const char* c : {"operator", "computer", "reason", "changeover"}) {
            if (!have.contains(QLatin1StringView(c)))
                ok = ok && q.exec(QStringLiteral("ALTER TABLE entries ADD COLUMN %1 TEXT")
                                      .arg(QLatin1StringView(c)));
        }
        // If the who table already exists, CREATE TABLE fails and ok becomes false, so this can
        // run only once per database.
        ok = ok &&
             q.exec(QStringLiteral("CREATE TABLE who (operator TEXT, computer TEXT, reason TEXT, "
                                   "changeover TEXT)")) &&
             q.exec(QStringLiteral("INSERT INTO who VALUES (NULL, NULL, NULL, NULL)")) &&
             q.exec(QStringLiteral(
                 "CREATE TRIGGER fill_who AFTER INSERT ON entries BEGIN UPDATE entries SET "
                 "operator = (SELECT operator FROM who), computer = (SELECT computer FROM who), "
                 "reason = (SELECT reason FROM who), changeover = (SELECT changeover FROM who) "
                 "WHERE id = NEW.id; END"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("who"));
    return ok;
}

// Overwrites the single who row. A null `who` leaves both operator and computer NULL; the computer
// gets its fixed name only when an operator is given.
bool setWho(const QString& path, const Step& s) {
    bool ok = true;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("who"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE who SET operator = ?, computer = ?, reason = ?, "
                                 "changeover = ?"));
        const auto text = [](const char* t) {
            return t ? QVariant(QString::fromUtf8(t)) : QVariant();
        };
        q.addBindValue(text(s.who));
        q.addBindValue(s.who ? QVariant(QStringLiteral("line-pc-2")) : QVariant());
        q.addBindValue(text(s.reason));
        q.addBindValue(text(s.changeover));
        ok = ok && q.exec();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("who"));
    return ok;
}

void makeHistory(const QString& path) {
    history::Store store(path);
    QVERIFY(store.devices().isEmpty()); // the schema made
    // The columns are added just before the first step that has a who (entry 3), so entries 1 and
    // 2 are stored without them; from then on every step, with or without a who, sets the row
    // before its add.
    bool columns = false;
    for (const Step& s : kSteps) {
        if (s.who && !columns) {
            QVERIFY(addWhoColumns(path));
            columns = true;
        }
        if (columns)
            QVERIFY(setWho(path, s));
        history::Entry e;
        // The times have no offset, so they are read as local time.
        e.time = QDateTime::fromString(QString::fromLatin1(s.time), Qt::ISODate);
        e.operation = s.operation;
        e.outcome = s.outcome;
        e.device = s.device;
        e.program = QStringLiteral("kqctl");
        e.station = QString::fromUtf8(s.station);
        e.kqd = setWith(s.speed, s.position);
        // Only steps with blocks get confirmed blocks and a file; for example speed 12 gives
        // /recipes/model-12.kqd.
        if (!s.blocks.isEmpty()) {
            e.confirmed = s.blocks;
            e.file = QStringLiteral("/recipes/model-%1.kqd").arg(s.speed);
        }
        QString error;
        QVERIFY2(store.add(e, &error), qPrintable(error));
    }
}

// The report's CSV rows without the BOM and the header, each cut to the
// columns compared: id, operation, outcome, operator, computer, reason,
// station, device's last letter, changeover, item, old, new.
QStringList rowsOf(const QString& csv, QString* chain = nullptr) {
    // kqctl's output read as UTF-8 has lost the byte order mark.
    QStringList lines = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QString header = QStringLiteral("id,time,operation,outcome,operator,computer,reason,"
                                          "station,device,file,changeover,item,old,new,note");
    // The header is accepted with or without a leading BOM, because the window's saved file keeps
    // it.
    if (lines.isEmpty() || (lines.first() != header && lines.first() != QChar(0xFEFF) + header))
        return {QStringLiteral("no header: ") + csv.left(80)};
    lines.removeFirst();
    // The last row is the chain's.
    const QString last = lines.isEmpty() ? QString() : lines.takeLast();
    if (chain)
        *chain = last;
    QStringList rows;
    for (const QString& line : lines) {
        // No field of the fixture holds a quote; "lot 1, new parts" is quoted.
        QStringList f;
        QString field;
        bool quoted = false;
        // A quote only toggles quoting and is never kept, so "lot 1, new parts" comes out as one
        // unquoted field.
        for (QChar c : line) {
            if (c == u'"')
                quoted = !quoted;
            else if (c == u',' && !quoted)
                f << std::exchange(field, QString());
            else
                field += c;
        }
        f << field;
        // A row that does not split into exactly 15 fields returns a one-item list naming it,
        // which fails any comparison.
        if (f.size() != 15)
            return {QStringLiteral("bad row: ") + line};
        // Time, file and note are dropped; entry 4's speed row becomes
        // "4|write|ok|yamada|line-pc-2|lot 1, new parts||A||高速－速度|10|12".
        rows << QStringList{f[0], f[2],          f[3],  f[4],  f[5],  f[6],
                            f[7], f[8].right(1), f[10], f[11], f[12], f[13]}
                    .join(u'|');
    }
    return rows;
}

// -layout keeps the columns, which pdf()'s " 10 +→ 12" patterns rely on; the text is empty when
// pdftotext cannot run.
QString pdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Changes the database with the sqlite3 command-line tool, outside the store; the result is true
// only for a normal exit with code 0.
bool sqlite3(const QString& database, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {database, sql});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestAudit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void csvRows_data();
    void csvRows();
    void chainLine_data();
    void chainLine();
    void pdf_data();
    void pdf();
    void notRecorded();
    void window_data();
    void window();

private:
    QTemporaryDir dir_;
    QString home_;
};

// Built once under home_ and shared by every test except chainLine's copies and notRecorded's
// separate history.
void TestAudit::initTestCase() {
    QVERIFY(dir_.isValid());
    home_ = dir_.filePath(QStringLiteral("home"));
    makeHistory(databaseIn(home_));
}

void TestAudit::csvRows_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("rows");
    // Only writes and restores give rows, one for each changed value, so the snapshot at entry 3
    // gives none. Entry 4's speed change from 10 to 12 gives two rows, because the speed appears
    // on two lines of the file.
    QTest::newRow("feeder A, 2 to 4 March")
        << QStringList{"--from", "2026-03-02", "--to", "2026-03-04", "-d", kA}
        << QStringList{
               "4|write|ok|yamada|line-pc-2|lot 1, new parts||A||高速－速度|10|12",
               "4|write|ok|yamada|line-pc-2|lot 1, new parts||A||高速－速度②|10|12",
               "6|write|ok|yamada|line-pc-2|position||A||位置No.1|120|140",
               "7|restore|ok|sato|line-pc-2|back to #4||A||位置No.1|140|120",
           };
    // The bounds include minutes; only entry 5, at 10:00, falls between 09:30 and 10:30.
    QTest::newRow("every device, an hour of 2 March")
        << QStringList{"--from", "2026-03-02T09:30", "--to", "2026-03-02T10:30"}
        << QStringList{
               "5|write|ok|sato|line-pc-2|trial||B||高速－速度|10|15",
               "5|write|ok|sato|line-pc-2|trial||B||高速－速度②|10|15",
           };
    // The stopped write changed what its confirmed blocks carry; the
    // rollback wrote two blocks back.
    QTest::newRow("the changeover's day")
        << QStringList{"--from", "2026-03-05", "--to", "2026-03-05"}
        << QStringList{
               "9|write|ok|kato|line-pc-2|model X|S1|A|co-7|高速－速度|12|20",
               "9|write|ok|kato|line-pc-2|model X|S1|A|co-7|高速－速度②|12|20",
               "11|write|stopped|kato|line-pc-2|model X|S2|B|co-7|高速－速度|15|20",
               "11|write|stopped|kato|line-pc-2|model X|S2|B|co-7|高速－速度②|15|20",
               "12|rollback|ok|kato|line-pc-2|model X|S2|B|co-7|高速－速度|20|15",
               "12|rollback|ok|kato|line-pc-2|model X|S2|B|co-7|高速－速度②|20|15",
           };
    QTest::newRow("feeder B by a part of its name, the whole month")
        << QStringList{"--from", "2026-03-01", "--to", "2026-03-31", "-d", "feeder-B"}
        << QStringList{
               "5|write|ok|sato|line-pc-2|trial||B||高速－速度|10|15",
               "5|write|ok|sato|line-pc-2|trial||B||高速－速度②|10|15",
               "11|write|stopped|kato|line-pc-2|model X|S2|B|co-7|高速－速度|15|20",
               "11|write|stopped|kato|line-pc-2|model X|S2|B|co-7|高速－速度②|15|20",
               "12|rollback|ok|kato|line-pc-2|model X|S2|B|co-7|高速－速度|20|15",
               "12|rollback|ok|kato|line-pc-2|model X|S2|B|co-7|高速－速度②|20|15",
           };
    // The only entry in this period is entry 13, a verify, so there are no rows.
    QTest::newRow("a period without writes")
        << QStringList{"--from", "2026-03-06", "--to", "2026-04-30"} << QStringList{};
}

void TestAudit::csvRows() {
    QFETCH(QStringList, args);
    QFETCH(QStringList, rows);
    const auto run = kqctl(home_, QStringList{"history", "report"} << args);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QString chain;
    QCOMPARE(rowsOf(run.out, &chain), rows);
    // Even a filtered report ends with a row saying the chain is intact.
    QVERIFY2(chain.contains(QStringLiteral(",chain,intact,")), qPrintable(chain));
}

void TestAudit::chainLine_data() {
    QTest::addColumn<QString>("tampering");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("chainRow");
    // chainRow is a wildcard pattern, where * matches any text and the match may fall anywhere in
    // the chain row.
    QTest::newRow("untouched") << QString() << 0 << QStringLiteral(",chain,intact,");
    // A changed reason is reported against entry 5 itself, and the run exits 5.
    QTest::newRow("a value edited")
        << QStringLiteral("UPDATE entries SET reason = 'trial 2' WHERE id = 5") << 5
        << QStringLiteral(
               "5,*,chain,edited,*記録 5 は、署名したときの内容から書き換えられています。");
    // Deleting entry 7 is reported at entry 8 as a gap between records 6 and 8.
    QTest::newRow("an entry deleted") << QStringLiteral("DELETE FROM entries WHERE id = 7") << 5
                                      << QStringLiteral("8,*,chain,deleted,*記録 6 と記録 8 の間");
}

void TestAudit::chainLine() {
    QFETCH(QString, tampering);
    QFETCH(int, status);
    QFETCH(QString, chainRow);
    // Each case gets its own copy, named by its data tag, so tampering never reaches home_.
    const QString home = dir_.filePath(QStringLiteral("copy-%1").arg(QTest::currentDataTag()));
    QDir().mkpath(home + QStringLiteral("/zozavado"));
    // The files with the .key and .link suffixes are copied along with the database. Owner read
    // and write are set so that sqlite3 can change the copy.
    for (const char* suffix : {"", ".key", ".link"}) {
        const QString from = databaseIn(home_) + QLatin1StringView(suffix);
        const QString to = databaseIn(home) + QLatin1StringView(suffix);
        QVERIFY(QFile::copy(from, to));
        QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
    }
    if (!tampering.isEmpty())
        QVERIFY(sqlite3(databaseIn(home), tampering));
    const auto run =
        kqctl(home, {"history", "report", "--from", "2026-03-01", "--to", "2026-03-31"});
    QVERIFY2(run.status == status, qPrintable(run.err));
    QString chain;
    rowsOf(run.out, &chain);
    const QRegularExpression wanted(QRegularExpression::wildcardToRegularExpression(
        chainRow, QRegularExpression::UnanchoredWildcardConversion));
    QVERIFY2(chain.contains(wanted), qPrintable(chain));
}

void TestAudit::pdf_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("texts");
    // pdftotext reads no digit that follows Latin letters in a run of text:
    // the values stand in columns of their own.
    QTest::newRow("ja") << QStringLiteral("C.UTF-8")
                        << QStringList{"監査報告書",
                                       "期間：2026-03-01 00:00:00",
                                       "2026-03-31 23:59:59",
                                       "記録：7件",
                                       "速度②",
                                       "ロールバック",
                                       "途中で",
                                       "段取り替え",
                                       "改ざんはありません：署名のある 13件を検証しました。"};
    // The English locale gives English labels; the date is checked because digits after a space
    // are read correctly.
    QTest::newRow("en") << QStringLiteral("en_GB.UTF-8")
                        << QStringList{"Audit report", "Period:",    "2026-03-05",
                                       "Rollback",     "Changeover", "Operator"};
}

void TestAudit::pdf() {
    QFETCH(QString, language);
    QFETCH(QStringList, texts);
    const QString pdf = dir_.filePath(QStringLiteral("report-%1.pdf").arg(language));
    const auto run =
        kqctl(home_, {"history", "report", "--from", "2026-03-01", "--to", "2026-03-31", "-o", pdf},
              language);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    const QString text = pdfText(pdf);
    for (const QString& t : texts)
        QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral(" not in:\n") + text));
    // The values, old → new: entry 4's speed, entry 7's position, entry 11's
    // speed as far as the stopped write went; the page's number.
    for (const char* values : {" 10 +→ 12\n", " 140 +→ 120\n", " 15 +→ 20\n", " -\\s*1\\s*-\n"}) {
        // Each pattern is a regular expression: " +" allows any column spacing, and the last one
        // matches a page number such as "- 1 -".
        const QRegularExpression wanted(QString::fromUtf8(values));
        QVERIFY2(text.contains(wanted), qPrintable(QString::fromUtf8(values) + text));
    }
}

void TestAudit::notRecorded() {
    // A history of a program that recorded neither who nor why.
    const QString home = dir_.filePath(QStringLiteral("plain"));
    {
        // A new store without the added columns, holding only entries 1 and 4, which become ids 1
        // and 2.
        history::Store store(databaseIn(home));
        for (const Step& s : {kSteps[0], kSteps[3]}) {
            history::Entry e;
            e.time = QDateTime::fromString(QString::fromLatin1(s.time), Qt::ISODate);
            e.operation = s.operation;
            e.device = s.device;
            e.program = QStringLiteral("zozavado");
            e.kqd = setWith(s.speed, s.position);
            e.confirmed = s.blocks;
            QVERIFY(store.add(e));
        }
    }
    const QStringList period{"history", "report", "--from", "2026-03-01", "--to", "2026-03-02"};
    const auto csv = kqctl(home, period);
    // Entry 4's write, now id 2, with operator, computer, reason, station and changeover all
    // empty.
    QCOMPARE(rowsOf(csv.out), (QStringList{"2|write|ok|||||A||高速－速度|10|12",
                                           "2|write|ok|||||A||高速－速度②|10|12"}));
    const QString pdf = dir_.filePath(QStringLiteral("plain.pdf"));
    // QStringList(period) makes a copy, so << leaves the const list unchanged.
    QCOMPARE(kqctl(home, QStringList(period) << "-o" << pdf).status, 0);
    // Operator, computer and reason.
    QVERIFY2(pdfText(pdf).contains(QRegularExpression(QStringLiteral("—\\s+—\\s+—"))),
             qPrintable(pdfText(pdf)));
}

void TestAudit::window_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("csv") << QStringLiteral("window.csv");
    QTest::newRow("pdf") << QStringLiteral("window.pdf");
}

void TestAudit::window() {
    QFETCH(QString, file);
    const QString path = dir_.filePath(file);
    history::Store store(databaseIn(home_));
    HistoryWindow::Hooks hooks;
    QString suggested;
    // Instead of a dialog, the hook records the suggested name and returns the test's path, and
    // the path's suffix chooses CSV or PDF.
    hooks.chooseReportFile = [&](const QString& name) {
        suggested = name;
        return path;
    };
    HistoryWindow w(store, std::move(hooks));
    auto* device = w.findChild<QComboBox*>(QStringLiteral("cboDevice"));
    // The same filter as csvRows' first row: feeder A, from 2 to 4 March.
    device->setCurrentIndex(device->findText(kA));
    w.findChild<QDateEdit*>(QStringLiteral("dteFrom"))->setDate(QDate(2026, 3, 2));
    w.findChild<QDateEdit*>(QStringLiteral("dteTo"))->setDate(QDate(2026, 3, 4));
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("cmdAudit")), Qt::LeftButton);
    // The suggested name ends with the period's dates and ".pdf", even when a CSV path is then
    // returned.
    QVERIFY(suggested.endsWith(QStringLiteral("20260302-20260304.pdf")));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QString chainWords =
        QStringLiteral("改ざんはありません：署名のある 13件を検証しました。");
    if (file.endsWith(QStringLiteral(".csv"))) {
        // The rows kqctl gives for the same period and device.
        const auto run = kqctl(
            home_, {"history", "report", "--from", "2026-03-02", "--to", "2026-03-04", "-d", kA});
        const QByteArray bytes = saved.readAll();
        // The window's CSV starts with the UTF-8 BOM, while kqctl's output has lost it by the time
        // it is read as text.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBFid,time,"));
        QCOMPARE(rowsOf(QString::fromUtf8(bytes)), rowsOf(run.out));
        // Four rows: entries 4, 6 and 7, with entry 4 giving two.
        QCOMPARE(rowsOf(run.out).size(), 4);
    } else {
        const QString text = pdfText(path);
        // 記録：3件 counts entries 4, 6 and 7, the writes and the restore in the filtered period.
        for (const QString& t :
             {QStringLiteral("監査報告書"), QStringLiteral("記録：3件"), chainWords})
            QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral(" not in:\n") + text));
        // Entry 6's position change from 120 to 140 appears in the PDF.
        QVERIFY(text.contains(QRegularExpression(QStringLiteral(" 120 +→ 140\n"))));
    }
    // The window's chain label shows the same words as the report.
    QVERIFY(w.findChild<QLabel*>(QStringLiteral("lblChain"))->text().contains(chainWords));
}

QTEST_MAIN(TestAudit)
#include "tst_audit.moc"
