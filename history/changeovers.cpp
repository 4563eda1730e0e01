// The history's changeovers of a line, while they are written and while
// they wait for their confirmation: kept beside the entries in the same
// database, so that a program that ends (or is killed) on the way leaves
// them for the next to find.

#include "history/history.h"

#include "common/systemerror.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace zz::history {

namespace {

// Lists every state, so stateOf can map stored text back by comparing names.
constexpr ChangeoverState kStates[] = {ChangeoverState::Writing,     ChangeoverState::Written,
                                       ChangeoverState::Pending,     ChangeoverState::Confirmed,
                                       ChangeoverState::RollingBack, ChangeoverState::RolledBack};

// A name that matches no state falls back to Pending, so such a row can still become overdue at
// its deadline.
ChangeoverState stateOf(const QString& name) {
    for (ChangeoverState s : kStates) {
        if (name == QLatin1StringView(changeoverStateName(s)))
            return s;
    }
    return ChangeoverState::Pending;
}

QString stateText(ChangeoverState state) {
    return QString::fromLatin1(changeoverStateName(state));
}

QString utc(const QDateTime& time) {
    // Every stored time uses this one UTC form with milliseconds, so the SQL text comparisons
    // against deadline follow time order.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Whether process `pid` of this machine still runs.
bool alive(qint64 pid) {
    // Signal 0 only tests whether the process exists. EPERM means it exists under another user and
    // still counts as alive. A pid ≤ 0 is never alive, which keeps kill() off process groups.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// The order here fixes the value indices that changeoverOf reads.
constexpr const char* kChangeoverColumns = "id, line, made, deadline, state, owner, program";

PendingChangeover changeoverOf(const QSqlQuery& q) {
    PendingChangeover c;
    c.id = q.value(0).toString();
    c.line = q.value(1).toString();
    c.made = QDateTime::fromString(q.value(2).toString(), Qt::ISODateWithMs);
    c.deadline = QDateTime::fromString(q.value(3).toString(), Qt::ISODateWithMs);
    c.state = stateOf(q.value(4).toString());
    // A NULL owner reads as 0.
    c.owner = q.value(5).toLongLong();
    c.program = q.value(6).toString();
    return c;
}

// The stations of `c`, in the line's order.
bool readStations(QSqlQuery& q, PendingChangeover& c) {
    // The snapshot is a JSON array of Latin-1 strings. Text that is not valid JSON gives an empty
    // array, and so an empty snapshot.
    q.prepare(QStringLiteral("SELECT station, device, snapshot, snapshot_queued, rollback "
                             "FROM changeover_stations WHERE changeover = ? ORDER BY position"));
    q.addBindValue(c.id);
    if (!q.exec())
        return false;
    while (q.next()) {
        ChangeoverStation s;
        s.station = q.value(0).toString();
        s.device = q.value(1).toString();
        for (const QJsonValue reply : QJsonDocument::fromJson(q.value(2).toByteArray()).array())
            s.snapshot << reply.toString().toLatin1();
        s.snapshotQueued = q.value(3).toString();
        s.rollback = q.value(4).toString();
        c.stations.push_back(std::move(s));
    }
    return true;
}

// The verb lets keepWriting pass "INSERT OR IGNORE", so an existing head row is kept. A missing
// `made` becomes now, a missing deadline becomes `made`, an owner ≤ 0 becomes NULL and a null
// program becomes empty text.
bool insertChangeover(QSqlQuery& q, const PendingChangeover& c, const char* verb = "INSERT") {
    q.prepare(QStringLiteral("%1 INTO changeovers (%2) VALUES (?, ?, ?, ?, ?, ?, ?)")
                  .arg(QLatin1StringView(verb), QLatin1StringView(kChangeoverColumns)));
    q.addBindValue(c.id);
    q.addBindValue(c.line);
    q.addBindValue(utc(c.made.isValid() ? c.made : QDateTime::currentDateTimeUtc()));
    q.addBindValue(utc(c.deadline.isValid() ? c.deadline : c.made));
    q.addBindValue(stateText(c.state));
    q.addBindValue(c.owner > 0 ? QVariant(c.owner) : QVariant());
    q.addBindValue(c.program.isNull() ? QStringLiteral("") : c.program);
    return q.exec();
}

// A station written again replaces the row it clashes with. An empty queued snapshot is stored as
// NULL, and the rollback column is left for finishRollback.
bool insertStation(QSqlQuery& q, const QString& id, int position, const ChangeoverStation& s) {
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO changeover_stations (changeover, position, "
                             "station, device, snapshot, snapshot_queued) "
                             "VALUES (?, ?, ?, ?, ?, ?)"));
    q.addBindValue(id);
    q.addBindValue(position);
    q.addBindValue(s.station);
    q.addBindValue(s.device);
    QJsonArray replies;
    for (const QByteArray& r : s.snapshot)
        replies.append(QString::fromLatin1(r));
    q.addBindValue(QString::fromUtf8(QJsonDocument(replies).toJson(QJsonDocument::Compact)));
    q.addBindValue(s.snapshotQueued.isEmpty() ? QVariant() : QVariant(s.snapshotQueued));
    return q.exec();
}

// Changeover `id` as kept while this process wrote it, removed.
bool forgetWriting(QSqlQuery& q, const QString& id) {
    // When this process holds no writing row for the id, nothing is removed and the result is
    // still true. Stations go before their head.
    q.prepare(QStringLiteral("SELECT 1 FROM changeovers WHERE id = ? AND state = 'writing' "
                             "AND owner = ?"));
    q.addBindValue(id);
    q.addBindValue(qint64(::getpid()));
    if (!q.exec())
        return false;
    if (!q.next())
        return true;
    q.prepare(QStringLiteral("DELETE FROM changeover_stations WHERE changeover = ?"));
    q.addBindValue(id);
    if (!q.exec())
        return false;
    q.prepare(QStringLiteral("DELETE FROM changeovers WHERE id = ?"));
    q.addBindValue(id);
    return q.exec();
}

} // namespace

// These names are also written literally in the SQL of this file ('writing', 'pending',
// 'rolling-back'), so the two must agree.
const char* changeoverStateName(ChangeoverState state) {
    switch (state) {
    case ChangeoverState::Writing:
        return "writing";
    case ChangeoverState::Written:
        return "written";
    case ChangeoverState::Pending:
        return "pending";
    case ChangeoverState::Confirmed:
        return "confirmed";
    case ChangeoverState::RollingBack:
        return "rolling-back";
    case ChangeoverState::RolledBack:
        return "rolled-back";
    }
    return "";
}

bool PendingChangeover::overdue(const QDateTime& now) const {
    // The program that waits for it rolls it back itself while it runs.
    if (owner == ::getpid() || alive(owner))
        return false;
    // A writing or rolling-back changeover whose owner is gone is overdue at once, and a pending
    // one only once its deadline has passed. Written, confirmed and rolled-back ones never are.
    return state == ChangeoverState::Writing || state == ChangeoverState::RollingBack ||
           (state == ChangeoverState::Pending && deadline <= now);
}

// Local time to the second plus four random hex digits; a random 175 is written "00af".
QString newChangeoverId() {
    return QStringLiteral("%1-%2")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")))
        .arg(QRandomGenerator::global()->bounded(0x10000), 4, 16, QChar(u'0'));
}

bool Store::write(const std::function<bool(QSqlQuery&)>& run, QString& why) {
    // Up to three attempts. When the check fails and the database is still open, this gives up.
    // Otherwise the database was set aside, and the next pass opens a new one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!open(&why))
            return false;
        if (!checked(&why)) {
            if (opened_)
                return false;
            continue; // set aside: into a new one
        }
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        QSqlQuery q(db);
        // BEGIN IMMEDIATE takes the write lock before `run` reads anything, so what it reads
        // cannot change before its writes.
        if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            // When setAsideIfDamaged returns true for the error, another attempt follows.
            if (setAsideIfDamaged(q.lastError()))
                continue;
            why = databaseErrorText(q.lastError().nativeErrorCode().toInt(), path_);
            return false;
        }
        QSqlQuery work(db);
        // `run` returning false with no query error means there is nothing to keep: the
        // transaction is rolled back and the call still succeeds.
        if (!run(work)) {
            const QSqlError e = work.lastError();
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            if (e.isValid()) {
                why = databaseErrorText(e.nativeErrorCode().toInt(), path_);
                return false;
            }
            return true; // nothing to keep
        }
        // A failed COMMIT is rolled back, so the connection does not stay inside the transaction.
        if (!q.exec(QStringLiteral("COMMIT"))) {
            why = databaseErrorText(q.lastError().nativeErrorCode().toInt(), path_);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            return false;
        }
        return true;
    }
    // Reached only when all three attempts ended with the database set aside.
    why = QCoreApplication::translate("History", "履歴のデータベースが壊れています。");
    return false;
}

bool Store::addChangeover(const PendingChangeover& c, QString* error) {
    QString ignored;
    QString& why = error ? *error : ignored;
    // One transaction drops the rows this process kept while writing, then writes the head and its
    // stations at positions 0, 1, 2 and so on.
    return write(
        [&](QSqlQuery& q) {
            // What was kept of it while it was written gives way to the whole.
            if (!forgetWriting(q, c.id))
                return false;
            if (!insertChangeover(q, c))
                return false;
            int position = 0;
            for (const ChangeoverStation& s : c.stations) {
                if (!insertStation(q, c.id, position++, s))
                    return false;
            }
            return true;
        },
        why);
}

bool Store::keepWriting(const PendingChangeover& c, const ChangeoverStation& station, int position,
                        QString* error) {
    QString ignored;
    QString& why = error ? *error : ignored;
    // Progress kept station by station: the head is stored as writing and owned by this pid, and
    // the OR IGNORE leaves an existing head as it is.
    return write(
        [&](QSqlQuery& q) {
            PendingChangeover head = c;
            head.state = ChangeoverState::Writing;
            head.owner = ::getpid();
            return insertChangeover(q, head, "INSERT OR IGNORE") &&
                   insertStation(q, c.id, position, station);
        },
        why);
}

bool Store::endWriting(const QString& id, QString* error) {
    QString ignored;
    QString& why = error ? *error : ignored;
    // Only this process's writing row moves to written. An id in any other state is left alone,
    // and the call still succeeds.
    return write(
        [&](QSqlQuery& q) {
            q.prepare(QStringLiteral("UPDATE changeovers SET state = 'written', decided = ? "
                                     "WHERE id = ? AND state = 'writing' AND owner = ?"));
            q.addBindValue(utc(QDateTime::currentDateTimeUtc()));
            q.addBindValue(id);
            q.addBindValue(qint64(::getpid()));
            return q.exec();
        },
        why);
}

std::optional<std::vector<PendingChangeover>> Store::openChangeovers(const QString& line,
                                                                     QString* error) {
    QString ignored;
    QString& why = error ? *error : ignored;
    std::vector<PendingChangeover> found;
    // All heads are collected before any stations are read, because readStations reuses `q` and
    // would discard the remaining rows. Oldest first by `made`.
    const bool ok = read(
        [&](QSqlQuery& q) {
            found.clear();
            q.prepare(QStringLiteral("SELECT %1 FROM changeovers WHERE line = ? AND state IN "
                                     "('writing', 'pending', 'rolling-back') ORDER BY made")
                          .arg(QLatin1StringView(kChangeoverColumns)));
            q.addBindValue(line);
            if (!q.exec())
                return false;
            while (q.next())
                found.push_back(changeoverOf(q));
            for (PendingChangeover& c : found) {
                if (!readStations(q, c))
                    return false;
            }
            return true;
        },
        why);
    if (!ok)
        return std::nullopt;
    return found;
}

std::optional<PendingChangeover> Store::changeover(const QString& id, QString* error) {
    QString ignored;
    QString& why = error ? *error : ignored;
    std::optional<PendingChangeover> found;
    const bool ok = read(
        [&](QSqlQuery& q) {
            found.reset();
            q.prepare(QStringLiteral("SELECT %1 FROM changeovers WHERE id = ?")
                          .arg(QLatin1StringView(kChangeoverColumns)));
            q.addBindValue(id);
            if (!q.exec())
                return false;
            // An unknown id ends with nothing found while the read itself succeeds.
            if (!q.next())
                return true;
            found = changeoverOf(q);
            return readStations(q, *found);
        },
        why);
    if (!ok)
        return std::nullopt;
    return found;
}

std::optional<bool> Store::confirmChangeover(const QString& id, QString* error) {
    QString ignored;
    QString& why = error ? *error : ignored;
    bool changed = false;
    // Confirms only a pending changeover whose deadline is strictly later than now, compared as
    // UTC text. False means expired, already decided or unknown.
    const bool ok = write(
        [&](QSqlQuery& q) {
            const QString now = utc(QDateTime::currentDateTimeUtc());
            q.prepare(QStringLiteral("UPDATE changeovers SET state = 'confirmed', decided = ? "
                                     "WHERE id = ? AND state = 'pending' AND deadline > ?"));
            q.addBindValue(now);
            q.addBindValue(id);
            q.addBindValue(now);
            if (!q.exec())
                return false;
            changed = q.numRowsAffected() == 1;
            return true;
        },
        why);
    if (!ok)
        return std::nullopt;
    return changed;
}

std::optional<bool> Store::claimRollback(const QString& id, qint64 owner, QString* error) {
    QString ignored;
    QString& why = error ? *error : ignored;
    bool changed = false;
    // Compare-and-set on the owner: the caller passes the owner it saw, and coalesce lets 0 match
    // a NULL owner. Of several programs racing, only the first changes the row, and that program
    // becomes the owner.
    const bool ok = write(
        [&](QSqlQuery& q) {
            q.prepare(
                QStringLiteral("UPDATE changeovers SET state = 'rolling-back', owner = ? "
                               "WHERE id = ? AND state IN ('writing', 'pending', 'rolling-back') "
                               "AND coalesce(owner, 0) = ?"));
            q.addBindValue(qint64(::getpid()));
            q.addBindValue(id);
            q.addBindValue(owner);
            if (!q.exec())
                return false;
            changed = q.numRowsAffected() == 1;
            return true;
        },
        why);
    if (!ok)
        return std::nullopt;
    return changed;
}

bool Store::finishRollback(const QString& id, const QMap<QString, QString>& rollbacks,
                           QString* error) {
    QString ignored;
    QString& why = error ? *error : ignored;
    // The state changes only if this process owns the rolling-back row. Each station's rollback
    // text, keyed by station name, is written either way.
    return write(
        [&](QSqlQuery& q) {
            q.prepare(QStringLiteral("UPDATE changeovers SET state = 'rolled-back', decided = ? "
                                     "WHERE id = ? AND state = 'rolling-back' AND owner = ?"));
            q.addBindValue(utc(QDateTime::currentDateTimeUtc()));
            q.addBindValue(id);
            q.addBindValue(qint64(::getpid()));
            if (!q.exec())
                return false;
            for (auto it = rollbacks.begin(); it != rollbacks.end(); ++it) {
                q.prepare(QStringLiteral("UPDATE changeover_stations SET rollback = ? "
                                         "WHERE changeover = ? AND station = ?"));
                q.addBindValue(it.value());
                q.addBindValue(id);
                q.addBindValue(it.key());
                if (!q.exec())
                    return false;
            }
            return true;
        },
        why);
}

} // namespace zz::history
