/*
 * Keeps the history in an SQLite database, with a queue folder beside it for entries written as
 * files. Entries come in either directly through add or as JSON files that enqueue writes to
 * "<database>.queue" and moveQueued later inserts; both insert inside BEGIN IMMEDIATE, read the
 * newest signature under that lock, sign each new row into the chain, and advance the chain's
 * newest link only after the commit. open makes or upgrades the schema through prepare, and a file
 * that is damaged, not a database or of a newer schema is renamed aside by setAside and a new one
 * started, with a notice kept for takeSetAsideNotice. Every read goes through read, which first
 * moves the queue in and retries once after setting a damaged file aside; checked runs quick_check
 * once per open.
 */
#include "history/history.h"

#include "history/chain.h"

#include "common/systemerror.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QUuid>
#include <QVariant>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace zz::history {

namespace {

// SQLite's primary result codes that the store tells apart.
constexpr int kBusy = 5;
constexpr int kLocked = 6;
constexpr int kCorrupt = 11;
constexpr int kNotADatabase = 26;

// The driver's native code as a number, or -1 when it is empty or not numeric.
int nativeCode(const QSqlError& e) {
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return ok ? code : -1;
}

// Extended result codes keep the primary code in the low byte: 261 & 0xff gives 5, busy.
int primaryCode(const QSqlError& e) {
    const int code = nativeCode(e);
    return code < 0 ? -1 : code & 0xff;
}

// Only these two codes make the store set a file aside; busy, locked and the rest are reported as
// failures.
bool damaged(const QSqlError& e) {
    const int code = primaryCode(e);
    return code == kCorrupt || code == kNotADatabase;
}

// The words for a failure of the database at `path` (common/systemerror.h).
QString words(const QSqlError& e, const QString& path) {
    return databaseErrorText(nativeCode(e), path);
}

// Qt keys connections by name, so each Store gets its own from a counter shared by all threads.
QString connectionName() {
    static std::atomic<int> next{0};
    return QStringLiteral("zz-history-%1").arg(next++);
}

// The order here is the order entryOf reads by index, 0 to 17; every query selects the set or NULL
// right after it.
constexpr const char* kColumns = "id, time, operation, outcome, port, device, version, file, "
                                 "program, confirmed, detail, blocks, source, station, changeover, "
                                 "operator, computer, reason";
// The set comes right after the 18 columns of kColumns, and any extra columns asked for start at
// 19.
constexpr int kKqdColumn = 18;

Entry entryOf(const QSqlQuery& q, bool withSet) {
    Entry e;
    e.id = q.value(0).toLongLong();
    e.time = QDateTime::fromString(q.value(1).toString(), Qt::ISODateWithMs);
    // An operation name this program does not know is read as a read.
    e.operation = operationOf(q.value(2).toString()).value_or(Operation::Read);
    const QString outcome = q.value(3).toString();
    // An outcome name matching none of the four leaves the entry's default outcome.
    for (Outcome o : {Outcome::Ok, Outcome::Stopped, Outcome::Matched, Outcome::Differs}) {
        if (outcome == QLatin1StringView(outcomeName(o)))
            e.outcome = o;
    }
    e.portNo = q.value(4).toInt();
    e.device = q.value(5).toString();
    e.version = q.value(6).toString();
    e.file = q.value(7).toString();
    e.program = q.value(8).toString();
    const QString confirmed = q.value(9).toString();
    e.confirmed = confirmed.isEmpty() ? QStringList() : confirmed.split(u',');
    e.detail = q.value(10).toString();
    // NULL leaves `blocks` unset, while an empty text is a known empty list.
    if (!q.isNull(11)) {
        const QString blocks = q.value(11).toString();
        e.blocks = blocks.isEmpty() ? QStringList() : blocks.split(u',');
    }
    e.source = q.value(12).toLongLong();
    e.station = q.value(13).toString();
    e.changeover = q.value(14).toString();
    // bindEntry writes all three who-columns NULL together, so the operator column alone tells
    // whether the entry knows who.
    if (!q.isNull(15))
        e.who = Who{q.value(15).toString(), q.value(16).toString(), q.value(17).toString()};
    // Without sets the query selected NULL at the set's column, and the entry's set stays empty.
    if (withSet)
        e.kqd = q.value(kKqdColumn).toByteArray();
    return e;
}

// An entry as its queue file holds it (UTF-8 JSON, the set in base64).
QByteArray queueFileOf(const Entry& e) {
    // Time is kept as UTC ISO text with milliseconds, the same form bindEntry writes to the
    // database.
    QJsonObject o{{QStringLiteral("time"), e.time.toUTC().toString(Qt::ISODateWithMs)},
                  {QStringLiteral("operation"), QString::fromLatin1(operationName(e.operation))},
                  {QStringLiteral("outcome"), QString::fromLatin1(outcomeName(e.outcome))},
                  {QStringLiteral("port"), e.portNo},
                  {QStringLiteral("device"), e.device},
                  {QStringLiteral("version"), e.version},
                  {QStringLiteral("file"), e.file},
                  {QStringLiteral("program"), e.program},
                  {QStringLiteral("confirmed"), QJsonArray::fromStringList(e.confirmed)},
                  {QStringLiteral("detail"), e.detail},
                  {QStringLiteral("kqd"), QString::fromLatin1(e.kqd.toBase64())}};
    // Optional fields are written only when set, so entryOfQueueFile reads a missing key back as
    // unset or empty.
    if (e.blocks)
        o.insert(QStringLiteral("blocks"), QJsonArray::fromStringList(*e.blocks));
    // Kept as a string, since a JSON number is a double and would lose a 64-bit id above 2^53.
    if (e.source > 0)
        o.insert(QStringLiteral("source"), QString::number(e.source));
    if (!e.sourceQueued.isEmpty())
        o.insert(QStringLiteral("sourceQueued"), e.sourceQueued);
    if (!e.station.isEmpty())
        o.insert(QStringLiteral("station"), e.station);
    if (!e.changeover.isEmpty())
        o.insert(QStringLiteral("changeover"), e.changeover);
    if (e.who) {
        o.insert(QStringLiteral("operator"), e.who->operatorName);
        o.insert(QStringLiteral("computer"), e.who->computer);
        o.insert(QStringLiteral("reason"), e.who->reason);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Nothing on malformed JSON, a non-object, an invalid time or an unknown operation; any other
// missing field takes its default.
std::optional<Entry> entryOfQueueFile(const QByteArray& bytes) {
    QJsonParseError parsed;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parsed);
    if (parsed.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    Entry e;
    e.time = QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    const auto operation = operationOf(o.value(QStringLiteral("operation")).toString());
    if (!e.time.isValid() || !operation)
        return std::nullopt;
    e.operation = *operation;
    const QString outcome = o.value(QStringLiteral("outcome")).toString();
    for (Outcome x : {Outcome::Ok, Outcome::Stopped, Outcome::Matched, Outcome::Differs}) {
        if (outcome == QLatin1StringView(outcomeName(x)))
            e.outcome = x;
    }
    e.portNo = o.value(QStringLiteral("port")).toInt();
    e.device = o.value(QStringLiteral("device")).toString();
    e.version = o.value(QStringLiteral("version")).toString();
    e.file = o.value(QStringLiteral("file")).toString();
    e.program = o.value(QStringLiteral("program")).toString();
    for (const QJsonValue& b : o.value(QStringLiteral("confirmed")).toArray())
        e.confirmed << b.toString();
    e.detail = o.value(QStringLiteral("detail")).toString();
    e.kqd = QByteArray::fromBase64(o.value(QStringLiteral("kqd")).toString().toLatin1());
    // The key's presence tells an unset block list from an empty one, as queueFileOf wrote it.
    if (o.contains(QStringLiteral("blocks"))) {
        QStringList blocks;
        for (const QJsonValue& b : o.value(QStringLiteral("blocks")).toArray())
            blocks << b.toString();
        e.blocks = blocks;
    }
    e.source = o.value(QStringLiteral("source")).toString().toLongLong();
    e.sourceQueued = o.value(QStringLiteral("sourceQueued")).toString();
    e.station = o.value(QStringLiteral("station")).toString();
    e.changeover = o.value(QStringLiteral("changeover")).toString();
    if (o.contains(QStringLiteral("operator")))
        e.who = Who{o.value(QStringLiteral("operator")).toString(),
                    o.value(QStringLiteral("computer")).toString(),
                    o.value(QStringLiteral("reason")).toString()};
    return e;
}

// `bytes` as the file `path`, on disk when it returns true: written to a
// new file, synced, renamed into place and the folder synced.
// The names in `folder` of the files ending in `suffix`, without it, in the
// order of their names. A plain comparison: a name filter would compile a
// pattern at every listing, and the queue is listed at every move.
QStringList namesEndingWith(const QString& folder, QLatin1StringView suffix) {
    QStringList names;
    for (QDirIterator it(folder, QDir::Files); it.hasNext();) {
        QString name = it.nextFileInfo().fileName();
        if (name.endsWith(suffix)) {
            name.chop(suffix.size());
            names << std::move(name);
        }
    }
    // Sorted, since the directory iterator gives no order; enqueue's names sort in the order of
    // recording.
    names.sort();
    return names;
}

// O_EXCL refuses an existing temporary, so two writers never share one, and only the rename makes
// a ".entry" name appear, so a lister never sees a partly written entry.
bool writeDurably(const QString& folder, const QString& name, const QByteArray& bytes,
                  QString* error) {
    const QByteArray temporary = QFile::encodeName(folder + u'/' + name + QStringLiteral(".tmp"));
    const QByteArray final = QFile::encodeName(folder + u'/' + name + QStringLiteral(".entry"));
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = writeFailureText(QFile::decodeName(temporary), errno);
        return false;
    }
    qsizetype done = 0;
    int why = 0;
    while (done < bytes.size()) {
        // Loops over partial writes; an interrupted write is retried from where it stopped.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes is taken as EIO so the loop cannot spin.
            why = n < 0 ? errno : EIO;
            break;
        }
        done += n;
    }
    // The contents are synced before the rename, so the ".entry" name never points at data not yet
    // on disk.
    if (why == 0 && ::fsync(fd) != 0)
        why = errno;
    // A failure to close counts only when nothing failed earlier, so the first cause is the one
    // reported.
    if (::close(fd) != 0 && why == 0)
        why = errno;
    if (why == 0 && ::rename(temporary.constData(), final.constData()) != 0)
        why = errno;
    // On any failure the temporary is removed; only a process killed mid-write leaves a ".tmp"
    // behind.
    if (why != 0) {
        ::unlink(temporary.constData());
        *error = writeFailureText(QFile::decodeName(temporary), why);
        return false;
    }
    // The rename itself is on disk once the folder is.
    const int dir =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or synced still counts as written.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// The file's device and inode, to tell whether it is still the one opened.
std::pair<qulonglong, qulonglong> fileIdentity(const QString& path) {
    // {0, 0} when the file cannot be stat'ed, such as after it was renamed away; setAside compares
    // this with the identity taken at open.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {0, 0};
    return {qulonglong(st.st_dev), qulonglong(st.st_ino)};
}

// No verb, so callers prefix INSERT or INSERT OR IGNORE; bindEntry binds the 19 placeholders in
// this column order.
constexpr const char* kInsert = "INTO entries (time, operation, outcome, port, device, version, "
                                "file, program, confirmed, detail, blocks, source, station, kqd, "
                                "queue_id, changeover, operator, computer, reason) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

// Optional texts that are empty bind as NULL; texts whose columns are NOT NULL bind as "" instead.
void bindEntry(QSqlQuery& q, const Entry& entry) {
    // A null text would bind as NULL.
    const auto text = [](const QString& s) { return s.isNull() ? QStringLiteral("") : s; };
    q.addBindValue(entry.time.toUTC().toString(Qt::ISODateWithMs));
    q.addBindValue(QString::fromLatin1(operationName(entry.operation)));
    q.addBindValue(QString::fromLatin1(outcomeName(entry.outcome)));
    q.addBindValue(entry.portNo);
    q.addBindValue(text(entry.device));
    q.addBindValue(entry.version.isEmpty() ? QVariant() : QVariant(entry.version));
    q.addBindValue(entry.file.isEmpty() ? QVariant() : QVariant(entry.file));
    q.addBindValue(text(entry.program));
    q.addBindValue(entry.confirmed.join(u','));
    q.addBindValue(text(entry.detail));
    // The blocks the entry knows, as comma-separated names.
    q.addBindValue(knownBlocks(entry).join(u','));
    q.addBindValue(entry.source > 0 ? QVariant(entry.source) : QVariant());
    q.addBindValue(entry.station.isEmpty() ? QVariant() : QVariant(entry.station));
    q.addBindValue(entry.kqd);
    // A direct add has no queue id, and the unique index allows any number of NULLs, so only
    // queued entries are kept unique.
    q.addBindValue(entry.queueId.isEmpty() ? QVariant() : QVariant(entry.queueId));
    q.addBindValue(entry.changeover.isEmpty() ? QVariant() : QVariant(entry.changeover));
    // An entry that does not know who is NULL, as those recorded before;
    // one that gave no reason has an empty one.
    q.addBindValue(entry.who ? QVariant(text(entry.who->operatorName)) : QVariant());
    q.addBindValue(entry.who ? QVariant(text(entry.who->computer)) : QVariant());
    q.addBindValue(entry.who ? QVariant(text(entry.who->reason)) : QVariant());
}

} // namespace

// Only the connection name is fixed here; no database is opened until open.
Store::Store(QString path)
    : path_(std::move(path))
    , connection_(connectionName()) {}

// The connection is removed with the store, so its name is free for the process.
Store::~Store() {
    close();
}

// The database path under the user's generic data location.
QString Store::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/zozavado/history.sqlite");
}

// The handle lives in its own block so it is destroyed before removeDatabase, which Qt requires of
// a connection still in use.
void Store::close() {
    if (!QSqlDatabase::contains(connection_))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
    opened_ = false;
}

void Store::shut() {
    // Its statements are finalized: the files are let go of while queries
    // that used them still exist (the connection is kept for the next open).
    if (QSqlDatabase::contains(connection_))
        QSqlDatabase::database(connection_, false).close();
    opened_ = false;
}

// Returns at once when already open. After a set-aside the second attempt opens a new, empty file
// at the same path, which prepare builds from version 0.
bool Store::open(QString* error) {
    if (opened_)
        return true;
    if (!QDir().mkpath(QFileInfo(path_).absolutePath())) {
        *error = QCoreApplication::translate("History", "履歴のフォルダー（%1）を作れません。")
                     .arg(QFileInfo(path_).absolutePath());
        return false;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            // The connection kept by shut is reused; otherwise one is added with the SQLite
            // driver.
            QSqlDatabase db =
                QSqlDatabase::contains(connection_)
                    ? QSqlDatabase::database(connection_, false)
                    : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
            if (!db.isValid()) {
                *error = QCoreApplication::translate(
                    "History", "SQLite のドライバーがありません（libqt6sql6-sqlite）。");
                return false;
            }
            db.setDatabaseName(path_);
            // Another writer is waited for a second at most.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000"));
            if (!db.open()) {
                *error = words(db.lastError(), path_);
                return false;
            }
        }
        // The identity is taken right after opening, so setAside can tell whether another process
        // has already replaced the file.
        fileOpened_ = fileIdentity(path_);
        QString why;
        if (prepare(&why)) {
            opened_ = true;
            // A file newly opened is checked again by checked.
            checked_ = false;
            return true;
        }
        // A file that is no database, or one of a newer program: set aside,
        // and a new one started in its place.
        if (why.isEmpty()) {
            *error = QCoreApplication::translate("History", "履歴のデータベースを準備できません。");
            return false;
        }
        // A failure to write ("!", stripped here) is never a reason to set a file aside, and a
        // failure of the second attempt, on a new file, is reported as it is.
        if (attempt == 1 || why.startsWith(u'!')) {
            *error = why.startsWith(u'!') ? why.mid(1) : why;
            close();
            return false;
        }
        // The connection is closed before the rename, so nothing keeps the old file open.
        close();
        setAside(why);
    }
    return false;
}

// The schema, made or upgraded. False with the reason in `error`: a reason
// starting with "!" is a failure to write, not a database to set aside.
bool Store::prepare(QString* error) {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    // A failure here counts as a damaged file only for the corrupt and not-a-database codes; any
    // other is marked "!".
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        const QSqlError e = q.lastError();
        *error = damaged(e) ? words(e, path_) : QStringLiteral("!") + words(e, path_);
        return false;
    }
    // A new, empty file reads version 0.
    const int version = q.value(0).toInt();
    // Returned without "!", so open sets a newer database aside and starts a new one.
    if (version > kSchemaVersion) {
        *error = QCoreApplication::translate("History",
                                             "新しいバージョンのプログラムの履歴です（形式 %1）。")
                     .arg(version);
        return false;
    }
    // WAL: readers never wait for the writer, and a crash leaves every
    // committed entry whole. In WAL, NORMAL syncs at each checkpoint.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) ||
        !q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"))) {
        const QSqlError e = q.lastError();
        *error = damaged(e) ? words(e, path_) : QStringLiteral("!") + words(e, path_);
        return false;
    }
    // A database at the current version needs no transaction at all.
    if (version == kSchemaVersion)
        return true;
    // From an empty file (version 0) up, each step that the database has
    // not had yet, in one transaction, so that no other process sees a
    // half-made schema. A step names the version it makes; the steps stand
    // in the order of their versions, and the last one's is kSchemaVersion.
    struct Step {
        int version;
        QStringList statements;
    };
    const Step steps[] = {
        {1,
         {
             QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS entries ("
                 "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                 "time TEXT NOT NULL, operation TEXT NOT NULL, outcome TEXT NOT NULL, "
                 "port INTEGER NOT NULL, device TEXT NOT NULL, version TEXT, file TEXT, "
                 "program TEXT NOT NULL, confirmed TEXT, detail TEXT, kqd BLOB NOT NULL)"),
             QStringLiteral("CREATE INDEX IF NOT EXISTS entries_device ON entries (device, id)"),
         }},
        // Version 2: which blocks an entry knows the controller held,
        // the entry a restore or a rollback came from, a line's station,
        // and the name an entry had in the queue, so that an entry moved in
        // by two processes is there once. An entry of version 1 knows what
        // its operation read, or a write the blocks the controller
        // confirmed.
        {2,
         {
             QStringLiteral("ALTER TABLE entries ADD COLUMN blocks TEXT"),
             QStringLiteral("ALTER TABLE entries ADD COLUMN source INTEGER"),
             QStringLiteral("ALTER TABLE entries ADD COLUMN station TEXT"),
             QStringLiteral("ALTER TABLE entries ADD COLUMN queue_id TEXT"),
             QStringLiteral(
                 "CREATE UNIQUE INDEX IF NOT EXISTS entries_queue_id ON entries (queue_id)"),
             QStringLiteral("UPDATE entries SET blocks = CASE operation "
                            "WHEN 'write' THEN coalesce(confirmed, '') "
                            "ELSE '02,04,00,01,03,05' END"),
         }},
        // Version 3: the line's changeover an entry was a step of, and the
        // changeovers that wait for their confirmation with each station's
        // snapshot (its six replies as read, a JSON array).
        {3,
         {
             QStringLiteral("ALTER TABLE entries ADD COLUMN changeover TEXT"),
             QStringLiteral(
                 "CREATE INDEX IF NOT EXISTS entries_changeover ON entries (changeover)"),
             QStringLiteral("CREATE TABLE IF NOT EXISTS changeovers ("
                            "id TEXT PRIMARY KEY, line TEXT NOT NULL, made TEXT NOT NULL, "
                            "deadline TEXT NOT NULL, state TEXT NOT NULL, owner INTEGER, "
                            "program TEXT NOT NULL, decided TEXT)"),
             QStringLiteral(
                 "CREATE INDEX IF NOT EXISTS changeovers_line ON changeovers (line, state)"),
             QStringLiteral("CREATE TABLE IF NOT EXISTS changeover_stations ("
                            "changeover TEXT NOT NULL REFERENCES changeovers (id), "
                            "position INTEGER NOT NULL, station TEXT NOT NULL, "
                            "device TEXT NOT NULL, snapshot TEXT NOT NULL, snapshot_queued TEXT, "
                            "rollback TEXT, PRIMARY KEY (changeover, position))"),
         }},
        // Version 4: the chain. Each entry recorded from now on carries the
        // signature of the entry before it and its own (history/chain.h);
        // the entries before stay as they are, unsigned (NULL).
        {4,
         {
             QStringLiteral("ALTER TABLE entries ADD COLUMN chain_prev TEXT"),
             QStringLiteral("ALTER TABLE entries ADD COLUMN signature TEXT"),
         }},
        // Version 5: who recorded an entry, on which computer, and why. The
        // entries before stay as they were signed: NULL, not known.
        {5,
         {
             QStringLiteral("ALTER TABLE entries ADD COLUMN operator TEXT"),
             QStringLiteral("ALTER TABLE entries ADD COLUMN computer TEXT"),
             QStringLiteral("ALTER TABLE entries ADD COLUMN reason TEXT"),
             QStringLiteral(
                 "CREATE INDEX IF NOT EXISTS entries_operator ON entries (operator, id)"),
         }},
    };
    static_assert(std::size(steps) > 0);
    // The write lock is taken before the version is read again; busy_ records whether the lock was
    // refused because another connection held it.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        const QSqlError e = q.lastError();
        busy_ = primaryCode(e) == kBusy || primaryCode(e) == kLocked;
        *error = damaged(e) ? words(e, path_) : QStringLiteral("!") + words(e, path_);
        return false;
    }
    // Another process may have made it meanwhile.
    q.exec(QStringLiteral("PRAGMA user_version"));
    // When the second read gives no row, the version read before is kept.
    const int now = q.next() ? q.value(0).toInt() : version;
    // A database at version 2 runs steps 3, 4 and 5, each ending with its own user_version, all in
    // the one transaction.
    for (const Step& step : steps) {
        if (step.version <= now)
            continue;
        QStringList statements = step.statements;
        statements << QStringLiteral("PRAGMA user_version = %1").arg(step.version);
        for (const QString& statement : statements) {
            if (!q.exec(statement)) {
                const QSqlError e = q.lastError();
                *error = damaged(e) ? words(e, path_) : QStringLiteral("!") + words(e, path_);
                // A fresh query issues the rollback, since q still holds the statement that
                // failed.
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                return false;
            }
        }
    }
    // A failed commit is always a failure to write, never a reason to set the file aside.
    if (!q.exec(QStringLiteral("COMMIT"))) {
        *error = QStringLiteral("!") + words(q.lastError(), path_);
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    return true;
}

// Runs at most once per open. When the file is set aside it returns false with `error` untouched
// and opened_ false, which callers take as a signal to open again.
bool Store::checked(QString* error) {
    if (checked_)
        return true;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("PRAGMA quick_check"))) {
        if (setAsideIfDamaged(q.lastError()))
            return false;
        *error = words(q.lastError(), path_);
        return false;
    }
    QStringList found;
    while (q.next())
        found << q.value(0).toString();
    // Exactly one row, "ok", passes; any other rows describe the damage found.
    if (found != QStringList{QStringLiteral("ok")}) {
        // The statement is released before the connection is shut and the file renamed.
        q.finish();
        shut();
        setAside(QCoreApplication::translate("History", "履歴のデータベースが壊れています。"));
        return false;
    }
    checked_ = true;
    return true;
}

// True when the file was set aside and the connection shut; callers then loop and open a new file.
bool Store::setAsideIfDamaged(const QSqlError& e) {
    if (!damaged(e))
        return false;
    shut();
    setAside(words(e, path_));
    return true;
}

void Store::setAside(const QString& why) {
    // Another program may have set it aside already and started a new one.
    if (fileIdentity(path_) != fileOpened_)
        return;
    // A local timestamp names the copy; a name already taken gets -2, -3 and so on.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path_ + QStringLiteral(".unreadable-") + stamp;
    for (int n = 2; QFile::exists(aside); ++n)
        aside = path_ + QStringLiteral(".unreadable-%1-%2").arg(stamp).arg(n);
    // When the rename fails the file stays in place and only the notice is kept; the next open
    // tries the same file again.
    if (!QFile::rename(path_, aside)) {
        setAsideNotice_ =
            QCoreApplication::translate("History", "履歴のデータベース %1 を読めません（%2）。")
                .arg(path_, why);
        return;
    }
    // The write-ahead log and shared-memory files are moved with it, so they stay beside the
    // database they belong to.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString part = path_ + QLatin1StringView(suffix);
        if (QFile::exists(part))
            QFile::rename(part, aside + QLatin1StringView(suffix));
    }
    const QString notice =
        QCoreApplication::translate(
            "History", "履歴のデータベースを読めないため（%1）、%2 に移して新しく始めました。")
            .arg(why, aside);
    // Notices pile up, separated by CRLF, until takeSetAsideNotice returns and clears them.
    setAsideNotice_ =
        setAsideNotice_.isEmpty() ? notice : setAsideNotice_ + QStringLiteral("\r\n") + notice;
}

QString Store::takeSetAsideNotice() {
    return std::exchange(setAsideNotice_, {});
}

// Sets this connection's busy wait in milliseconds.
void Store::setWait(int ms) {
    QSqlQuery(QSqlDatabase::database(connection_, false))
        .exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(ms));
}

// --- The queue ---------------------------------------------------------------------------

QString Store::queuePath(const QString& database) {
    return database + QStringLiteral(".queue");
}

// Needs no open connection, only the folder. `error` and `name` may be null; the name is set only
// when the file was written.
bool Store::enqueue(const QString& database, Entry entry, QString* error, QString* name) {
    QString ignored;
    QString& why = error ? *error : ignored;
    const QString folder = queuePath(database);
    // If the parent folder exists the failure is reported as permission denied; otherwise it is
    // the parent that cannot be made.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        const QFileInfo parent(QFileInfo(database).absolutePath());
        why = parent.isDir()
                  ? writeFailureText(folder, EACCES)
                  : QCoreApplication::translate("History", "履歴のフォルダー（%1）を作れません。")
                        .arg(parent.absoluteFilePath());
        return false;
    }
    // An entry without a time takes the time it was queued, not the time it is moved in.
    if (!entry.time.isValid())
        entry.time = QDateTime::currentDateTimeUtc();
    // Sorted by name, the queue is in the order of recording.
    static std::atomic<int> sequence{0};
    // UTC time to the millisecond, the process id in 7 digits and a per-process counter in 6
    // digits make names sort by time, then process, then order; the random UUID keeps two names
    // apart even when all three match.
    const QString id =
        QStringLiteral("%1-%2-%3-%4")
            .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz")))
            .arg(qlonglong(::getpid()), 7, 10, QChar(u'0'))
            .arg(sequence++, 6, 10, QChar(u'0'))
            .arg(QUuid::createUuid().toString(QUuid::Id128));
    if (!writeDurably(folder, id, queueFileOf(entry), &why))
        return false;
    if (name)
        *name = id;
    return true;
}

// The queue of this store's own database, by name without ".entry".
QStringList Store::queued() const {
    return namesEndingWith(queuePath(), QLatin1StringView(".entry"));
}

// Returns how many entries remain queued after the move, 0 when none were queued, nothing on
// failure. busy_ is cleared first, so it describes only this call.
std::optional<int> Store::moveQueued(int waitMs, QString* error) {
    QString ignored;
    QString& why = error ? *error : ignored;
    busy_ = false;
    if (queued().isEmpty())
        return 0;
    // Up to three attempts, each new one after the file was set aside.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!open(&why))
            return std::nullopt;
        if (!checked(&why)) {
            // Still open means the check failed without setting anything aside; a closed store
            // means a set-aside, and the loop opens a new file.
            if (opened_)
                return std::nullopt;
            continue; // set aside: into a new one
        }
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        // The caller's wait holds for this move only; the guard puts back one second on every way
        // out of the attempt while the store is open.
        setWait(waitMs);
        const auto waitAgain = qScopeGuard([this] {
            if (opened_)
                setWait(1000);
        });
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            if (setAsideIfDamaged(q.lastError()))
                continue;
            busy_ = primaryCode(q.lastError()) == kBusy || primaryCode(q.lastError()) == kLocked;
            why = words(q.lastError(), path_);
            return std::nullopt;
        }
        // The chain's previous link, read under the lock: no other process
        // appends until this transaction ends, so the chain never forks.
        std::optional<QString> previous = newestSignature(&why);
        if (!previous) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            return std::nullopt;
        }
        std::optional<ChainLink> newest;
        // Listed again under the lock: what another process moved meanwhile
        // is gone, or ignored by its id.
        const QStringList names = queued();
        QStringList moved;
        bool failed = false;
        for (const QString& name : names) {
            QFile file(queuePath() + u'/' + name + QStringLiteral(".entry"));
            // A file that can no longer be opened was moved in and removed by another process
            // meanwhile.
            if (!file.open(QIODevice::ReadOnly))
                continue; // moved by another meanwhile
            auto entry = entryOfQueueFile(file.readAll());
            file.close();
            if (!entry) {
                // Kept for a person to look at, out of the way.
                QFile::rename(file.fileName(), file.fileName() + QStringLiteral(".unreadable"));
                continue;
            }
            // With the unique queue_id index, INSERT OR IGNORE skips an entry another process has
            // already moved in.
            entry->queueId = name;
            // The entry it came from was queued too: moved in before it.
            if (entry->source == 0 && !entry->sourceQueued.isEmpty()) {
                QSqlQuery source(db);
                source.prepare(QStringLiteral("SELECT id FROM entries WHERE queue_id = ?"));
                source.addBindValue(entry->sourceQueued);
                if (source.exec() && source.next())
                    entry->source = source.value(0).toLongLong();
            }
            QSqlQuery insert(db);
            insert.prepare(QStringLiteral("INSERT OR IGNORE ") + QLatin1StringView(kInsert));
            bindEntry(insert, *entry);
            // A failed insert rolls back everything this attempt moved and removes no file; a
            // damaged file is set aside and the loop tries again on a new one.
            if (!insert.exec()) {
                failed = true;
                const QSqlError e = insert.lastError();
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                if (setAsideIfDamaged(e))
                    break;
                why = words(e, path_);
                return std::nullopt;
            }
            // A row ignored as already present is not signed again, but its file is still removed
            // below, since the database holds it.
            if (insert.numRowsAffected() > 0) {
                const qint64 id = insert.lastInsertId().toLongLong();
                insert.finish();
                auto signature = signInserted(id, *previous, &why);
                if (!signature) {
                    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                    return std::nullopt;
                }
                // Each new signature becomes the previous link of the next entry signed in this
                // same transaction.
                previous = *signature;
                newest = ChainLink{id, *signature};
            }
            moved << file.fileName();
        }
        // Set only when the insert's failure led to a set-aside; the next attempt starts over on a
        // new file.
        if (failed)
            continue;
        if (!q.exec(QStringLiteral("COMMIT"))) {
            const QSqlError e = q.lastError();
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            if (setAsideIfDamaged(e))
                continue;
            busy_ = primaryCode(e) == kBusy || primaryCode(e) == kLocked;
            why = words(e, path_);
            return std::nullopt;
        }
        // The newest link moves only after the commit, so it never names a row that was rolled
        // back.
        if (newest)
            advanceLink(*newest);
        // Files are removed only after the commit; a crash before this leaves them queued, and
        // their queue_id makes a second move ignore them.
        for (const QString& f : moved)
            QFile::remove(f);
        // What a program killed while queueing left half written was never
        // recorded: gone once it is surely not being written any more.
        const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-3600);
        for (const QString& half : namesEndingWith(queuePath(), QLatin1StringView(".tmp"))) {
            const QString path = queuePath() + u'/' + half + QStringLiteral(".tmp");
            if (QFileInfo(path).lastModified().toUTC() < old)
                QFile::remove(path);
        }
        // What remains is what was queued while the move ran.
        return int(queued().size());
    }
    // All three attempts ended with the file set aside.
    why = QCoreApplication::translate("History", "履歴のデータベースが壊れています。");
    return std::nullopt;
}

// Waits at most 200 ms for the write lock and ignores the result, so a busy database still lets
// the read go on with what it holds.
void Store::moveQueuedBeforeReading() {
    if (!queued().isEmpty())
        moveQueued(200);
}

// --- Writing and reading ----------------------------------------------------------------

std::optional<qint64> Store::add(Entry entry, QString* error) {
    // Returns the new entry's id. Opening, the check and set-asides are retried as in moveQueued,
    // up to three attempts.
    QString ignored;
    QString& why = error ? *error : ignored;
    if (!entry.time.isValid())
        entry.time = QDateTime::currentDateTimeUtc();
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!open(&why))
            return std::nullopt;
        if (!checked(&why)) {
            if (opened_)
                return std::nullopt;
            continue;
        }
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        QSqlQuery q(db);
        // One transaction: an entry is there whole, signed, or not at all;
        // the previous link read under its lock.
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            if (setAsideIfDamaged(q.lastError()))
                continue;
            why = words(q.lastError(), path_);
            return std::nullopt;
        }
        // Rolls back on every early return; dismissed when the rollback is issued by hand or the
        // commit succeeds.
        auto rollback = qScopeGuard([&db] { QSqlQuery(db).exec(QStringLiteral("ROLLBACK")); });
        const auto previous = newestSignature(&why);
        if (!previous)
            return std::nullopt;
        q.prepare(QStringLiteral("INSERT ") + QLatin1StringView(kInsert));
        bindEntry(q, entry);
        if (!q.exec()) {
            const QSqlError e = q.lastError();
            // Dismissed first, so a set-aside does not run the guard's rollback on a shut
            // connection, and no rollback is issued twice.
            rollback.dismiss();
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            if (setAsideIfDamaged(e))
                continue;
            why = words(e, path_);
            return std::nullopt;
        }
        const qint64 id = q.lastInsertId().toLongLong();
        // The insert is released before signInserted reads the row back.
        q.finish();
        const auto signature = signInserted(id, *previous, &why);
        if (!signature)
            return std::nullopt;
        // A failed commit leaves the guard to roll back.
        if (!q.exec(QStringLiteral("COMMIT"))) {
            why = words(q.lastError(), path_);
            return std::nullopt;
        }
        rollback.dismiss();
        // The newest link moves only after the commit.
        advanceLink({id, *signature});
        return id;
    }
    why = QCoreApplication::translate("History", "履歴のデータベースが壊れています。");
    return std::nullopt;
}

// The key is loaded once and kept for the store's life; a failed load is tried again on the next
// call.
bool Store::haveKey(QString* error) {
    if (!key_)
        key_ = chain::loadKey(path_, true, error);
    return key_.has_value();
}

// The signature of the newest signed entry, by id. Nothing when there is no key or the query
// fails.
std::optional<QString> Store::newestSignature(QString* error) {
    if (!haveKey(error))
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("SELECT signature FROM entries WHERE signature IS NOT NULL "
                               "ORDER BY id DESC LIMIT 1"))) {
        *error = words(q.lastError(), path_);
        return std::nullopt;
    }
    if (q.next())
        return q.value(0).toString();
    // The first entry signed comes after the entries recorded before
    // signing began: they are chained into its previous link, so that none
    // of them is changed, put in or taken away unseen from now on.
    QString previous = QStringLiteral("");
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM entries ORDER BY id"))) {
        *error = words(q.lastError(), path_);
        return std::nullopt;
    }
    // chain::signedColumns chooses, from the row's record, the columns a signature covers.
    const std::vector<int> columns = chain::signedColumns(q.record());
    while (q.next())
        previous = chain::sign(*key_, previous, q, columns);
    return previous;
}

// The row is read back as the database stored it, signed over the chosen columns together with
// `previous`, and both the link and the signature are written into it.
std::optional<QString> Store::signInserted(qint64 id, const QString& previous, QString* error) {
    const QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery row(db);
    row.setForwardOnly(true);
    row.prepare(QStringLiteral("SELECT * FROM entries WHERE id = ?"));
    row.addBindValue(id);
    if (!row.exec() || !row.next()) {
        *error = words(row.lastError(), path_);
        return std::nullopt;
    }
    const QString signature = chain::sign(*key_, previous, row, chain::signedColumns(row.record()));
    row.finish();
    QSqlQuery update(db);
    update.prepare(QStringLiteral("UPDATE entries SET chain_prev = ?, signature = ? WHERE id = ?"));
    update.addBindValue(previous);
    update.addBindValue(signature);
    update.addBindValue(id);
    if (!update.exec()) {
        *error = words(update.lastError(), path_);
        return std::nullopt;
    }
    return signature;
}

// Passes a check that a link still names a row of this database with the same signature.
void Store::advanceLink(const ChainLink& link) {
    chain::advanceLink(path_, link, [this](const ChainLink& now) {
        QSqlQuery q(QSqlDatabase::database(connection_, false));
        q.prepare(QStringLiteral("SELECT signature FROM entries WHERE id = ?"));
        q.addBindValue(now.id);
        return q.exec() && q.next() && q.value(0).toString() == now.signature;
    });
}

// Opens, moves the queue in, then runs `run` on a forward-only query; on damage found on the first
// attempt the file is set aside and `run` runs again on the new one.
bool Store::read(const std::function<bool(QSqlQuery&)>& run, QString& why) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!open(&why))
            return false;
        moveQueuedBeforeReading();
        // Moving the queue may have shut the connection or set the file aside, so the store is
        // opened again.
        if (!opened_ && !open(&why))
            return false;
        QSqlQuery q(QSqlDatabase::database(connection_, false));
        q.setForwardOnly(true);
        // A damaged page may show only when it is come to.
        if (run(q) && !q.lastError().isValid())
            return true;
        const QSqlError e = q.lastError();
        q.finish();
        // Only the first attempt sets aside; a failure on the new file is reported.
        if (attempt == 0 && setAsideIfDamaged(e))
            continue;
        why = words(e, path_);
        return false;
    }
    return false;
}

// An empty list of devices finds nothing, without a query.
bool Store::select(const Filter& filter, bool withSets, bool oldestFirst,
                   const QStringList& columns, std::vector<Listed>& found, QString& why) {
    found.clear();
    if (filter.devices && filter.devices->isEmpty())
        return true;
    QStringList where;
    QStringList devices;
    if (filter.devices) {
        // One named placeholder per device (":d0", ":d1", …), so device names are bound rather
        // than put into the SQL.
        for (qsizetype i = 0; i < filter.devices->size(); ++i)
            devices << QStringLiteral(":d%1").arg(i);
        where << QStringLiteral("device IN (%1)").arg(devices.join(u','));
    } else if (!filter.device.isEmpty()) {
        where << QStringLiteral("instr(device, :device) > 0");
    }
    if (filter.operation)
        where << QStringLiteral("operation = :operation");
    if (!filter.operatorName.isEmpty())
        where << QStringLiteral("operator = :operator");
    if (filter.since.isValid())
        where << QStringLiteral("time >= :since");
    if (filter.until.isValid())
        where << QStringLiteral("time <= :until");
    return read(
        [&](QSqlQuery& q) {
            // Cleared again, since read may run this twice.
            found.clear();
            // The columns asked for that this database has.
            QStringList present;
            // Only columns this database has are selected, so asking for one that an older schema
            // lacks does not fail the query; the names are quoted.
            if (!columns.isEmpty()) {
                QSqlQuery info(QSqlDatabase::database(connection_, false));
                if (!info.exec(QStringLiteral("PRAGMA table_info(entries)")))
                    return false;
                while (info.next()) {
                    const QString name = info.value(1).toString();
                    if (columns.contains(name))
                        present << name;
                }
            }
            // NULL in place of the set keeps the extra columns at index 19 onward.
            QString sql = QStringLiteral("SELECT %1, %2")
                              .arg(QLatin1StringView(kColumns),
                                   withSets ? QStringLiteral("kqd") : QStringLiteral("NULL"));
            for (const QString& c : present)
                sql += QStringLiteral(", \"%1\"").arg(c);
            sql += QStringLiteral(" FROM entries");
            if (!where.isEmpty())
                sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
            sql +=
                oldestFirst ? QStringLiteral(" ORDER BY id") : QStringLiteral(" ORDER BY id DESC");
            // A limit of 0 or less means no limit.
            if (filter.limit > 0)
                sql += QStringLiteral(" LIMIT %1").arg(filter.limit);
            q.prepare(sql);
            if (filter.devices) {
                for (qsizetype i = 0; i < filter.devices->size(); ++i)
                    q.bindValue(devices[i], filter.devices->at(i));
            } else if (!filter.device.isEmpty()) {
                q.bindValue(QStringLiteral(":device"), filter.device);
            }
            if (filter.operation)
                q.bindValue(QStringLiteral(":operation"),
                            QString::fromLatin1(operationName(*filter.operation)));
            if (!filter.operatorName.isEmpty())
                q.bindValue(QStringLiteral(":operator"), filter.operatorName);
            if (filter.since.isValid())
                q.bindValue(QStringLiteral(":since"),
                            filter.since.toUTC().toString(Qt::ISODateWithMs));
            if (filter.until.isValid())
                q.bindValue(QStringLiteral(":until"),
                            filter.until.toUTC().toString(Qt::ISODateWithMs));
            if (!q.exec())
                return false;
            while (q.next()) {
                Listed l{entryOf(q, withSets), {}};
                for (qsizetype i = 0; i < present.size(); ++i) {
                    const int at = kKqdColumn + 1 + int(i);
                    // An extra column that is NULL gives a null string.
                    l.more.insert(present[i], q.isNull(at) ? QString() : q.value(at).toString());
                }
                found.push_back(std::move(l));
            }
            return true;
        },
        why);
}

// Newest first; nothing on failure.
std::optional<std::vector<Entry>> Store::list(const Filter& filter, QString* error, bool withSets) {
    QString ignored;
    std::vector<Listed> found;
    if (!select(filter, withSets, false, {}, found, error ? *error : ignored))
        return std::nullopt;
    std::vector<Entry> entries;
    entries.reserve(found.size());
    for (Listed& l : found)
        entries.push_back(std::move(l.entry));
    return entries;
}

// Oldest first, with sets and the extra columns this database has.
std::optional<std::vector<Store::Listed>>
Store::listWith(const Filter& filter, const QStringList& columns, QString* error) {
    QString ignored;
    std::vector<Listed> found;
    if (!select(filter, true, true, columns, found, error ? *error : ignored))
        return std::nullopt;
    return found;
}

// An empty list also on failure; only `error` tells the two apart.
QStringList Store::devices(QString* error) {
    QString ignored;
    QString& why = error ? *error : ignored;
    QStringList found;
    const bool ok = read(
        [&](QSqlQuery& q) {
            found.clear();
            if (!q.exec(QStringLiteral("SELECT DISTINCT device FROM entries ORDER BY device")))
                return false;
            while (q.next())
                found << q.value(0).toString();
            return true;
        },
        why);
    return ok ? found : QStringList();
}

// The newest entry of exactly this device with a smaller id, of the given operation when one is
// given; a failure also gives nothing, told apart only by `error`.
std::optional<Entry> Store::before(qint64 id, const QString& device,
                                   std::optional<Operation> operation, QString* error) {
    QString ignored;
    QString& why = error ? *error : ignored;
    std::optional<Entry> found;
    read(
        [&](QSqlQuery& q) {
            found.reset();
            q.prepare(
                QStringLiteral("SELECT %1, kqd FROM entries WHERE device = :device AND id < :id%2 "
                               "ORDER BY id DESC LIMIT 1")
                    .arg(QLatin1StringView(kColumns),
                         operation ? QStringLiteral(" AND operation = :operation") : QString()));
            q.bindValue(QStringLiteral(":device"), device);
            q.bindValue(QStringLiteral(":id"), id);
            if (operation)
                q.bindValue(QStringLiteral(":operation"),
                            QString::fromLatin1(operationName(*operation)));
            if (!q.exec())
                return false;
            if (q.next())
                found = entryOf(q, true);
            return true;
        },
        why);
    return found;
}

// `missing` is set only when the read succeeded and no entry has this id; a failed read leaves it
// untouched.
std::optional<Entry> Store::get(qint64 id, QString* error, bool* missing) {
    QString ignored;
    QString& why = error ? *error : ignored;
    std::optional<Entry> found;
    const bool ok = read(
        [&](QSqlQuery& q) {
            found.reset();
            q.prepare(QStringLiteral("SELECT %1, kqd FROM entries WHERE id = ?")
                          .arg(QLatin1StringView(kColumns)));
            q.addBindValue(id);
            if (!q.exec())
                return false;
            if (q.next())
                found = entryOf(q, true);
            return true;
        },
        why);
    if (ok && !found) {
        if (missing)
            *missing = true;
        why = QCoreApplication::translate("History", "履歴に番号 %1 の記録はありません。").arg(id);
    }
    return found;
}

} // namespace zz::history
