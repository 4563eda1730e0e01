#include "history/history.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVariant>

#include <atomic>

namespace zz::history {

namespace {

// SQLite's primary result codes that the words below tell apart.
constexpr int kBusy = 5;
constexpr int kLocked = 6;
constexpr int kReadOnly = 8;
constexpr int kIoError = 10;
constexpr int kCorrupt = 11;
constexpr int kFull = 13;
constexpr int kCantOpen = 14;
constexpr int kNotADatabase = 26;

int primaryCode(const QSqlError& e) {
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xff : -1;
}

bool damaged(const QSqlError& e) {
    const int code = primaryCode(e);
    return code == kCorrupt || code == kNotADatabase;
}

QString words(const QSqlError& e) {
    switch (primaryCode(e)) {
    case kBusy:
    case kLocked:
        return QCoreApplication::translate("History",
                                           "ほかのプログラムが履歴を使用中です（1秒待ちました）。");
    case kReadOnly:
        return QCoreApplication::translate("History",
                                           "履歴のフォルダーに書き込めません（読み取り専用）。");
    case kIoError:
        return QCoreApplication::translate(
            "History", "履歴のファイルの読み書きに失敗しました（入出力エラー）。"
                       "ディスクの空き容量を確認してください。");
    case kCorrupt:
    case kNotADatabase:
        return QCoreApplication::translate("History", "履歴のデータベースが壊れています。");
    case kFull:
        return QCoreApplication::translate("History", "ディスクの空き容量がありません。");
    case kCantOpen:
        return QCoreApplication::translate("History", "履歴のデータベースを開けません。");
    default:
        return e.text().isEmpty() ? QCoreApplication::translate("History", "不明なエラーです。")
                                  : e.text();
    }
}

QString connectionName() {
    static std::atomic<int> next{0};
    return QStringLiteral("zz-history-%1").arg(next++);
}

constexpr const char* kColumns = "id, time, operation, outcome, port, device, version, file, "
                                 "program, confirmed, detail, blocks, source, station";
constexpr int kKqdColumn = 14;

Entry entryOf(const QSqlQuery& q, bool withSet) {
    Entry e;
    e.id = q.value(0).toLongLong();
    e.time = QDateTime::fromString(q.value(1).toString(), Qt::ISODateWithMs);
    e.operation = operationOf(q.value(2).toString()).value_or(Operation::Read);
    const QString outcome = q.value(3).toString();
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
    if (!q.isNull(11)) {
        const QString blocks = q.value(11).toString();
        e.blocks = blocks.isEmpty() ? QStringList() : blocks.split(u',');
    }
    e.source = q.value(12).toLongLong();
    e.station = q.value(13).toString();
    if (withSet)
        e.kqd = q.value(kKqdColumn).toByteArray();
    return e;
}

} // namespace

Store::Store(QString path)
    : path_(std::move(path))
    , connection_(connectionName()) {}

Store::~Store() {
    close();
}

QString Store::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/zozavado/history.sqlite");
}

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
                *error = words(db.lastError());
                return false;
            }
        }
        QString why;
        if (prepare(&why)) {
            opened_ = true;
            return true;
        }
        // A file that is no database, or one of a newer program: set aside,
        // and a new one started in its place.
        if (why.isEmpty()) {
            *error = QCoreApplication::translate("History", "履歴のデータベースを準備できません。");
            return false;
        }
        if (attempt == 1 || why.startsWith(u'!')) {
            *error = why.startsWith(u'!') ? why.mid(1) : why;
            close();
            return false;
        }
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
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        const QSqlError e = q.lastError();
        *error = damaged(e) ? words(e) : QStringLiteral("!") + words(e);
        return false;
    }
    const int version = q.value(0).toInt();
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
        *error = damaged(e) ? words(e) : QStringLiteral("!") + words(e);
        return false;
    }
    if (version == kSchemaVersion)
        return true;
    // From an empty file (version 0) up, one step a version, in one
    // transaction, so that no other process sees a half-made schema.
    const QStringList steps[] = {
        {
            QStringLiteral(
                "CREATE TABLE IF NOT EXISTS entries ("
                "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                "time TEXT NOT NULL, operation TEXT NOT NULL, outcome TEXT NOT NULL, "
                "port INTEGER NOT NULL, device TEXT NOT NULL, version TEXT, file TEXT, "
                "program TEXT NOT NULL, confirmed TEXT, detail TEXT, kqd BLOB NOT NULL)"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS entries_device ON entries (device, id)"),
            QStringLiteral("PRAGMA user_version = 1"),
        },
        // Version 2: which blocks an entry knows the controller held,
        // the entry a restore or a rollback came from, and a line's
        // station. An entry of version 1 knows what its operation read,
        // or a write the blocks the controller confirmed.
        {
            QStringLiteral("ALTER TABLE entries ADD COLUMN blocks TEXT"),
            QStringLiteral("ALTER TABLE entries ADD COLUMN source INTEGER"),
            QStringLiteral("ALTER TABLE entries ADD COLUMN station TEXT"),
            QStringLiteral("UPDATE entries SET blocks = CASE operation "
                           "WHEN 'write' THEN coalesce(confirmed, '') "
                           "ELSE '02,04,00,01,03,05' END"),
            QStringLiteral("PRAGMA user_version = 2"),
        }};
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        *error = QStringLiteral("!") + words(q.lastError());
        return false;
    }
    // Another process may have made it meanwhile.
    q.exec(QStringLiteral("PRAGMA user_version"));
    const int now = q.next() ? q.value(0).toInt() : version;
    for (int v = now; v < kSchemaVersion; ++v) {
        for (const QString& step : steps[v]) {
            if (!q.exec(step)) {
                *error = QStringLiteral("!") + words(q.lastError());
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                return false;
            }
        }
    }
    if (!q.exec(QStringLiteral("COMMIT"))) {
        *error = QStringLiteral("!") + words(q.lastError());
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    return true;
}

void Store::setAside(const QString& why) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString aside = path_ + QStringLiteral(".unreadable-") + stamp;
    if (!QFile::rename(path_, aside)) {
        setAsideNotice_ =
            QCoreApplication::translate("History", "履歴のデータベース %1 を読めません（%2）。")
                .arg(path_, why);
        return;
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString part = path_ + QLatin1StringView(suffix);
        if (QFile::exists(part))
            QFile::rename(part, aside + QLatin1StringView(suffix));
    }
    setAsideNotice_ =
        QCoreApplication::translate(
            "History", "履歴のデータベースを読めないため（%1）、%2 に移して新しく始めました。")
            .arg(why, aside);
}

QString Store::takeSetAsideNotice() {
    return std::exchange(setAsideNotice_, {});
}

std::optional<qint64> Store::add(Entry entry, QString* error) {
    QString ignored;
    QString& why = error ? *error : ignored;
    if (!open(&why))
        return std::nullopt;
    if (!entry.time.isValid())
        entry.time = QDateTime::currentDateTimeUtc();
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("INSERT INTO entries (time, operation, outcome, port, device, "
                             "version, file, program, confirmed, detail, blocks, source, station, "
                             "kqd) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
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
    q.addBindValue(knownBlocks(entry).join(u','));
    q.addBindValue(entry.source > 0 ? QVariant(entry.source) : QVariant());
    q.addBindValue(entry.station.isEmpty() ? QVariant() : QVariant(entry.station));
    q.addBindValue(entry.kqd);
    // One statement, one transaction: an entry is there whole or not at all.
    if (!q.exec()) {
        why = words(q.lastError());
        return std::nullopt;
    }
    return q.lastInsertId().toLongLong();
}

std::optional<std::vector<Entry>> Store::list(const Filter& filter, QString* error, bool withSets) {
    QString ignored;
    QString& why = error ? *error : ignored;
    if (!open(&why))
        return std::nullopt;
    QStringList where;
    if (!filter.device.isEmpty())
        where << QStringLiteral("instr(device, :device) > 0");
    if (filter.operation)
        where << QStringLiteral("operation = :operation");
    if (filter.since.isValid())
        where << QStringLiteral("time >= :since");
    QString sql =
        QStringLiteral("SELECT %1%2 FROM entries")
            .arg(QLatin1StringView(kColumns), withSets ? QStringLiteral(", kqd") : QString());
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY id DESC");
    if (filter.limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(filter.limit);
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    q.prepare(sql);
    if (!filter.device.isEmpty())
        q.bindValue(QStringLiteral(":device"), filter.device);
    if (filter.operation)
        q.bindValue(QStringLiteral(":operation"),
                    QString::fromLatin1(operationName(*filter.operation)));
    if (filter.since.isValid())
        q.bindValue(QStringLiteral(":since"), filter.since.toUTC().toString(Qt::ISODateWithMs));
    if (!q.exec()) {
        why = words(q.lastError());
        return std::nullopt;
    }
    std::vector<Entry> entries;
    while (q.next())
        entries.push_back(entryOf(q, withSets));
    return entries;
}

QStringList Store::devices(QString* error) {
    QString ignored;
    QString& why = error ? *error : ignored;
    if (!open(&why))
        return {};
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    QStringList found;
    if (!q.exec(QStringLiteral("SELECT DISTINCT device FROM entries ORDER BY device"))) {
        why = words(q.lastError());
        return {};
    }
    while (q.next())
        found << q.value(0).toString();
    return found;
}

std::optional<Entry> Store::before(qint64 id, const QString& device,
                                   std::optional<Operation> operation, QString* error) {
    QString ignored;
    QString& why = error ? *error : ignored;
    if (!open(&why))
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT %1, kqd FROM entries WHERE device = :device AND id < :id%2 "
                             "ORDER BY id DESC LIMIT 1")
                  .arg(QLatin1StringView(kColumns),
                       operation ? QStringLiteral(" AND operation = :operation") : QString()));
    q.bindValue(QStringLiteral(":device"), device);
    q.bindValue(QStringLiteral(":id"), id);
    if (operation)
        q.bindValue(QStringLiteral(":operation"), QString::fromLatin1(operationName(*operation)));
    if (!q.exec()) {
        why = words(q.lastError());
        return std::nullopt;
    }
    if (!q.next())
        return std::nullopt;
    return entryOf(q, true);
}

std::optional<Entry> Store::get(qint64 id, QString* error) {
    QString ignored;
    QString& why = error ? *error : ignored;
    if (!open(&why))
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT %1, kqd FROM entries WHERE id = ?")
                  .arg(QLatin1StringView(kColumns)));
    q.addBindValue(id);
    if (!q.exec()) {
        why = words(q.lastError());
        return std::nullopt;
    }
    if (!q.next()) {
        why = QCoreApplication::translate("History", "履歴に番号 %1 の記録はありません。").arg(id);
        return std::nullopt;
    }
    return entryOf(q, true);
}

} // namespace zz::history
