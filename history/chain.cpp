/*
 * Keeps and checks a signature chain over the history's entries. A key file beside the database is
 * made once, by writing a temporary file and hard-linking it into place. Each row is then signed
 * with HMAC-SHA-256 over the previous signature and its named columns. A separate link file names
 * the newest signed entry, and advanceLink only moves it forward while holding an exclusive flock
 * on the key file. Store::verifyChain reads every entry through read(), recomputes the signatures
 * and follows the previous-signature links in id order. It reports the first fault it finds, and
 * compares the link file last against the rows and the table's sqlite_sequence counter.
 */
#include "history/chain.h"

#include "common/systemerror.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zz::history {

namespace chain {

namespace {

// Used both when the key file has the wrong owner, type or mode, and when it is a symbolic link
// (ELOOP from O_NOFOLLOW in loadKey).
QString keyRefused(const QString& path) {
    return QCoreApplication::translate(
               "History", "履歴の鍵ファイル %1 は、ほかのユーザーも読み書きできるため使いません。"
                          "持ち主だけが読み書きできるようにしてください（chmod 600 %1）。")
        .arg(path);
}

QString keyDamaged(const QString& path) {
    return QCoreApplication::translate("History", "履歴の鍵ファイル %1 が壊れています。").arg(path);
}

// A short write goes on from where it stopped, and EINTR retries. Any other zero or negative
// return gives false, and the caller then reads errno, which a zero return does not set.
bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// fsync on the directory makes the new name made by link() reach the disk as well as the file's
// bytes. A folder that cannot be opened is passed over silently.
void syncFolder(const QString& file) {
    const int dir = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// A key made: written whole to a file of its own, then linked to its name,
// which fails when another program's key is there already.
bool makeKey(const QString& path, QString* error) {
    // Filled as 32-bit words straight from the system generator: kKeyBytes is 32, so the end
    // pointer lies exactly 8 words on.
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(key.data()),
                                         reinterpret_cast<quint32*>(key.data() + key.size()));
    const QByteArray final = QFile::encodeName(path);
    // The temporary name carries the pid and a random number, so two creators never share one.
    // O_EXCL refuses a name that already exists rather than writing into it.
    const QByteArray temporary = final + ".new-" + QByteArray::number(qlonglong(::getpid())) + '-' +
                                 QByteArray::number(QRandomGenerator::system()->generate());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = writeFailureText(path, errno);
        return false;
    }
    // `why` keeps the first error only. A write that failed without errno counts as EIO, and fsync
    // or close errors count only when nothing failed before them.
    int why = writeAll(fd, key) ? 0 : (errno ? errno : EIO);
    if (why == 0 && ::fsync(fd) != 0)
        why = errno;
    if (::close(fd) != 0 && why == 0)
        why = errno;
    // link() never replaces an existing name, unlike rename. EEXIST therefore means another
    // program's key won the race, and it is not an error: loadKey goes on to read that key.
    if (why == 0 && ::link(temporary.constData(), final.constData()) != 0 && errno != EEXIST)
        why = errno;
    ::unlink(temporary.constData());
    if (why != 0) {
        *error = writeFailureText(path, why);
        return false;
    }
    syncFolder(path);
    return true;
}

constexpr char kHex[] = "0123456789abcdef";

} // namespace

QString keyPath(const QString& database) {
    return database + QStringLiteral(".key");
}

QString linkPath(const QString& database) {
    return database + QStringLiteral(".link");
}

std::optional<QByteArray> loadKey(const QString& database, bool create, QString* error,
                                  bool* missing) {
    const QString path = keyPath(database);
    const QByteArray name = QFile::encodeName(path);
    // At most two passes. The first may create the key and then loops to read it through the same
    // checks. The second never creates, so a key that is gone again is reported missing.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // O_NOFOLLOW makes a symbolic link at the key's name fail with ELOOP, which is refused
        // below like a file with bad permissions.
        const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT && create && attempt == 0) {
                if (!makeKey(path, error))
                    return std::nullopt;
                continue;
            }
            if (errno == ENOENT && missing)
                *missing = true;
            *error =
                errno == ENOENT
                    ? QCoreApplication::translate("History", "履歴の鍵ファイル %1 がありません。")
                          .arg(path)
                : errno == ELOOP ? keyRefused(path)
                                 : QCoreApplication::translate(
                                       "History", "履歴の鍵ファイル %1 を読めません（%2）。")
                                       .arg(path, errnoText(errno));
            return std::nullopt;
        }
        struct stat st {};
        // One byte larger than a key, so a file longer than 32 bytes reads 33 and is called
        // damaged instead of being cut short silently.
        QByteArray key(kKeyBytes + 1, Qt::Uninitialized);
        ssize_t got = -1;
        // Accepted only as a regular file owned by the effective user with no group or other bits
        // set. Mode 0600 passes, while 0640 or 0604 is refused.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & 077) == 0) {
            do
                got = ::read(fd, key.data(), size_t(key.size()));
            while (got < 0 && errno == EINTR);
        } else {
            ::close(fd);
            *error = keyRefused(path);
            return std::nullopt;
        }
        ::close(fd);
        // Exactly 32 bytes must come from a single read. An empty file gives 0, an error -1 and a
        // longer file 33, and all three report the file as damaged.
        if (got != kKeyBytes) {
            *error = keyDamaged(path);
            return std::nullopt;
        }
        key.truncate(kKeyBytes);
        return key;
    }
    *error = keyDamaged(path);
    return std::nullopt;
}

// Leaves out chain_prev and signature, then sorts by name so the signed order does not depend on
// the table's column order. For example, columns id, text, chain_prev, signature, at give the
// indices of at, id, text.
std::vector<int> signedColumns(const QSqlRecord& record) {
    std::vector<int> columns;
    for (int i = 0; i < record.count(); ++i) {
        const QString name = record.fieldName(i);
        if (name != QLatin1StringView(kPreviousColumn) &&
            name != QLatin1StringView(kSignatureColumn))
            columns.push_back(i);
    }
    std::sort(columns.begin(), columns.end(),
              [&](int a, int b) { return record.fieldName(a) < record.fieldName(b); });
    return columns;
}

QString sign(const QByteArray& key, const QString& previous, const QSqlQuery& q,
             const std::vector<int>& columns) {
    // Each part as its length and its bytes: no two rows read alike.
    QByteArray message = "zozavado-history-entry\n" + previous.toLatin1() + '\n';
    const QSqlRecord record = q.record();
    for (int column : columns) {
        const QVariant value = q.value(column);
        // A NULL column adds nothing at all, so a column added later and left NULL in old rows
        // leaves their signatures unchanged.
        if (value.isNull())
            continue;
        QByteArray bytes;
        char kind = 't';
        // The kind letter separates integer 5 from text "5". Doubles use 17 significant digits so
        // the text stands for exactly one value. Blobs are signed as raw bytes, and anything else
        // as UTF-8 text.
        switch (value.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::ULongLong:
        case QMetaType::UInt:
            kind = 'i';
            bytes = value.toByteArray();
            break;
        case QMetaType::Double:
            kind = 'r';
            bytes = QByteArray::number(value.toDouble(), 'g', 17);
            break;
        case QMetaType::QByteArray:
            kind = 'b';
            bytes = value.toByteArray();
            break;
        default:
            bytes = value.toString().toUtf8();
        }
        const QByteArray name = record.fieldName(column).toUtf8();
        // For example, column "id" holding 7 appends "2:idi1:7": the name's length, the name, its
        // kind, the value's length and the value.
        message += QByteArray::number(name.size()) + ':' + name + kind +
                   QByteArray::number(bytes.size()) + ':' + bytes;
    }
    const QByteArray mac =
        QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
    // Two lower-case hex digits per byte, high nibble first: the 32-byte MAC becomes 64
    // characters, and byte 0xA3 becomes "a3".
    QString hex(mac.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < mac.size(); ++i) {
        hex[2 * i] = QLatin1Char(kHex[uchar(mac[i]) >> 4]);
        hex[2 * i + 1] = QLatin1Char(kHex[uchar(mac[i]) & 15]);
    }
    return hex;
}

std::optional<ChainLink> readLink(const QString& database) {
    QFile file(linkPath(database));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // At most 256 bytes are read and trimmed, so a trailing newline goes away, then split on
    // single spaces. "42 <hex>" gives id 42, while one part, three parts or a double space leaves
    // ok false.
    const QList<QByteArray> parts = file.read(256).trimmed().split(' ');
    bool ok = false;
    ChainLink link;
    if (parts.size() == 2)
        link.id = parts[0].toLongLong(&ok);
    // A file that is there but malformed gives a default link rather than nothing, so callers can
    // tell "no file" apart from "bad file".
    if (!ok || link.id <= 0)
        return ChainLink{}; // there, but not a link: named as such by the check
    link.signature = QString::fromLatin1(parts[1]);
    return link;
}

void advanceLink(const QString& database, const ChainLink& link,
                 const std::function<bool(const ChainLink&)>& holds) {
    // The key file doubles as the lock. When it cannot be opened, the link is not written at all.
    const int lock = ::open(QFile::encodeName(keyPath(database)).constData(), O_RDONLY | O_CLOEXEC);
    if (lock < 0)
        return;
    int locked;
    do
        locked = ::flock(lock, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        // Read again under the lock, so a newer link written by another program since the caller's
        // last look is seen and kept.
        const auto now = readLink(database);
        // A link that names a newer entry stays, and so does one the
        // database does not hold: it tells of what was done to the history.
        if (!now || (now->id > 0 && now->id < link.id && holds(*now))) {
            const QString path = linkPath(database);
            const QByteArray final = QFile::encodeName(path);
            // The pid makes the name unique among programs, and O_TRUNC empties any leftover this
            // pid left. rename() replaces the old file in one step, so readers see the whole old
            // link or the whole new one.
            const QByteArray temporary =
                final + ".new-" + QByteArray::number(qlonglong(::getpid()));
            const int fd =
                ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd >= 0) {
                const bool written = writeAll(fd, QByteArray::number(link.id) + ' ' +
                                                      link.signature.toLatin1() + '\n');
                if (::close(fd) == 0 && written)
                    ::rename(temporary.constData(), final.constData());
                else
                    ::unlink(temporary.constData());
            }
        }
    }
    ::close(lock);
}

} // namespace chain

// Short fixed names for each fault; None and any value outside the enum give an empty string.
const char* chainFaultName(ChainFault fault) {
    switch (fault) {
    case ChainFault::None:
        return "";
    case ChainFault::Edited:
        return "edited";
    case ChainFault::Inserted:
        return "inserted";
    case ChainFault::Deleted:
        return "deleted";
    case ChainFault::Reordered:
        return "reordered";
    case ChainFault::TailCut:
        return "tail-cut";
    case ChainFault::OlderCopy:
        return "older-copy";
    case ChainFault::NoLink:
        return "no-link";
    case ChainFault::WrongKey:
        return "wrong-key";
    case ChainFault::NoKey:
        return "no-key";
    case ChainFault::UnsignedChanged:
        return "unsigned-changed";
    }
    return "";
}

QString chainLinkText(const ChainLink& link) {
    // The entry's id and the first 16 hex characters of its signature.
    return QStringLiteral("#%1 %2…").arg(link.id).arg(link.signature.left(16));
}

QString chainReportText(const ChainReport& r) {
    switch (r.fault) {
    case ChainFault::None: {
        const int verified = int(r.signedEntries);
        const int before = int(r.unsignedEntries);
        QString text = QCoreApplication::translate(
            "History", "改ざんはありません：署名のある %n件を検証しました。", nullptr, verified);
        if (before > 0)
            text += QCoreApplication::translate(
                "History", "署名を始める前の記録 %n件は、署名がありません。", nullptr, before);
        return text;
    }
    case ChainFault::Edited:
        return QCoreApplication::translate(
                   "History", "記録 %1 は、署名したときの内容から書き換えられています。")
            .arg(r.at);
    case ChainFault::Inserted:
        // `other` > 0 names the earlier entry whose signature this one repeats; 0 means a new row
        // sitting between signed entries.
        return r.other > 0
                   ? QCoreApplication::translate(
                         "History", "記録 %1 は、記録 %2 を写して後から加えられたものです。")
                         .arg(r.at)
                         .arg(r.other)
                   : QCoreApplication::translate(
                         "History", "記録 %1 は、記録されたものではなく後から加えられたものです。")
                         .arg(r.at);
    case ChainFault::Deleted:
        // `other` is the last good entry before the gap; it is 0 when the break comes at the first
        // row.
        return r.other > 0 ? QCoreApplication::translate(
                                 "History", "記録 %1 と記録 %2 の間の記録が削除されています。")
                                 .arg(r.other)
                                 .arg(r.at)
                           : QCoreApplication::translate("History",
                                                         "記録 %1 より前の記録が削除されています。")
                                 .arg(r.at);
    case ChainFault::Reordered:
        return QCoreApplication::translate(
                   "History",
                   "記録 %1 の位置が入れ替えられています（記録 %2 の次に記録されたものです）。")
            .arg(r.at)
            .arg(r.other);
    case ChainFault::TailCut:
        // `at` is 0 when the table holds no rows, so all entries were removed.
        return r.at > 0
                   ? QCoreApplication::translate(
                         "History",
                         "記録 %1 より後の記録が削除されています（最新の記録は %2 のはずです）。")
                         .arg(r.at)
                         .arg(r.other)
                   : QCoreApplication::translate(
                         "History", "記録がすべて削除されています（最新の記録は %1 のはずです）。")
                         .arg(r.other);
    case ChainFault::OlderCopy:
        return QCoreApplication::translate(
                   "History", "履歴のデータベースが、以前の写しに置き換えられています"
                              "（最新の記録 %1 がこのデータベースのものではありません）。")
            .arg(r.other);
    case ChainFault::NoLink:
        return QCoreApplication::translate(
            "History", "最新の記録を示すファイルがありません。後ろの記録が削除されていないことを"
                       "確かめられません。");
    case ChainFault::WrongKey:
        return QCoreApplication::translate(
                   "History", "署名がどれも鍵と合いません。別の鍵で署名された履歴か、すべての記録が"
                              "書き換えられています（記録 %1 から）。")
            .arg(r.at);
    case ChainFault::NoKey:
        return QCoreApplication::translate("History",
                                           "署名のある記録がありますが、鍵ファイルがありません。");
    case ChainFault::UnsignedChanged:
        return QCoreApplication::translate(
                   "History",
                   "記録 %1 より前の記録（署名を始める前の記録を含む）が、書き換え・追加・削除"
                   "されています。")
            .arg(r.at);
    }
    return {};
}

// --- The check ---------------------------------------------------------------------------

std::optional<ChainLink> Store::recordedLink() const {
    // A link file that is there but malformed is hidden here, just as when there is no file.
    auto link = chain::readLink(path_);
    if (link && link->id <= 0)
        return std::nullopt;
    return link;
}

std::optional<ChainReport> Store::verifyChain(QString* error) {
    QString ignored;
    // A null `error` still gives the code below a place to write.
    QString& why = error ? *error : ignored;
    struct Row {
        qint64 id;
        QString previous;
        QString signature; // null: unsigned
        bool verified;
    };
    std::vector<Row> rows;
    qint64 sequence = 0;
    bool keyMissing = false;
    QString keyError;
    // Never creates a key. A missing key is not yet a failure: it becomes NoKey below only if
    // signed entries exist, and any other key problem ends the check with nothing.
    std::optional<QByteArray> key = chain::loadKey(path_, false, &keyError, &keyMissing);
    if (!key && !keyMissing) {
        why = keyError;
        return std::nullopt;
    }
    // The entries before the first signed one, chained as the first was
    // signed after them.
    QString start;
    const bool ok = read(
        [&](QSqlQuery& q) {
            // Everything gathered is cleared first, so running the function again starts afresh.
            rows.clear();
            // sqlite_sequence keeps the highest id ever handed out for entries, even after those
            // rows are deleted. Without a row it counts as 0, and it is used at the end to tell a
            // cut tail from an older copy.
            if (!q.exec(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'entries'")))
                return false;
            sequence = q.next() ? q.value(0).toLongLong() : 0;
            if (!q.exec(QStringLiteral("SELECT * FROM entries ORDER BY id")))
                return false;
            const QSqlRecord record = q.record();
            const std::vector<int> columns = chain::signedColumns(record);
            const int idColumn = record.indexOf(QStringLiteral("id"));
            const int previousColumn = record.indexOf(QLatin1StringView(chain::kPreviousColumn));
            const int signatureColumn = record.indexOf(QLatin1StringView(chain::kSignatureColumn));
            start.clear();
            bool started = false;
            while (q.next()) {
                Row row{q.value(idColumn).toLongLong(), q.value(previousColumn).toString(),
                        q.value(signatureColumn).toString(), false};
                if (row.signature.isNull()) {
                    // Unsigned entries before the first signed one are chained in turn, like
                    // signatures. With unsigned rows u1 and u2, start becomes sign(sign(empty,
                    // u1), u2), and the first signed entry's stored previous must equal it.
                    if (!started && key)
                        start = chain::sign(*key, start, q, columns);
                    rows.push_back(std::move(row));
                    continue;
                }
                started = true;
                if (key)
                    row.verified = chain::sign(*key, row.previous, q, columns) == row.signature;
                rows.push_back(std::move(row));
            }
            return true;
        },
        why);
    if (!ok)
        return std::nullopt;
    ChainReport report;
    report.entries = qint64(rows.size());
    {
        auto link = chain::readLink(path_);
        if (link)
            report.recorded = *link;
    }
    // Maps each signature to the first row that carries it, so a later row with the same signature
    // shows as a copy.
    QHash<QString, qsizetype> bySignature;
    bool anyVerified = false;
    for (qsizetype i = 0; i < qsizetype(rows.size()); ++i) {
        if (rows[i].signature.isNull())
            continue;
        if (!bySignature.contains(rows[i].signature))
            bySignature.insert(rows[i].signature, i);
        anyVerified = anyVerified || rows[i].verified;
        // Ends as the last signed row in id order.
        report.newest = ChainLink{rows[i].id, rows[i].signature};
    }
    const auto fail = [&](ChainFault fault, qint64 at, qint64 other = 0) {
        report.fault = fault;
        report.at = at;
        report.other = other;
        return report;
    };
    if (report.newest && keyMissing)
        return fail(ChainFault::NoKey, 0);
    // No signature matches the key at all, so this is called a wrong key at the first signed entry
    // rather than every row being called edited. That entry exists because `newest` is set.
    if (report.newest && !anyVerified) {
        const auto first = std::find_if(rows.begin(), rows.end(),
                                        [](const Row& r) { return !r.signature.isNull(); });
        return fail(ChainFault::WrongKey, first->id);
    }
    QString previous = start;
    bool started = false;
    qint64 previousId = 0;
    const auto nextSigned = [&](qsizetype i) -> const Row* {
        for (qsizetype j = i + 1; j < qsizetype(rows.size()); ++j) {
            if (!rows[j].signature.isNull())
                return &rows[j];
        }
        return nullptr;
    };
    for (qsizetype i = 0; i < qsizetype(rows.size()); ++i) {
        const Row& r = rows[i];
        // Unsigned rows before any signed one are only counted.
        if (r.signature.isNull()) {
            if (!started) {
                ++report.unsignedEntries;
                previousId = r.id;
                continue;
            }
            // Among signed entries: put in, or its signature taken away.
            const Row* next = nextSigned(i);
            // An unsigned row among signed ones: if the next signed row still links to the current
            // chain value, or none follows, the row was put in without breaking the chain.
            // Otherwise a signed row lost its signature.
            if (next == nullptr || next->previous == previous)
                return fail(ChainFault::Inserted, r.id);
            return fail(ChainFault::Edited, r.id);
        }
        started = true;
        const bool linked = r.previous == previous;
        // A row that verifies and links to the chain value advances the chain.
        if (r.verified && linked) {
            previous = r.signature;
            previousId = r.id;
            ++report.signedEntries;
            continue;
        }
        const qsizetype first = bySignature.value(r.signature, i);
        // A signature that an earlier row already carries marks a copied row.
        if (first != i)
            return fail(ChainFault::Inserted, r.id, rows[first].id);
        const auto before = bySignature.constFind(r.previous);
        if (!r.verified) {
            // For an unverified row: if the next row verifies and links to the current value, this
            // row was put in between. If its previous names a row other than the one before it, it
            // was moved. Otherwise its content changed.
            const Row* next = i + 1 < qsizetype(rows.size()) ? &rows[i + 1] : nullptr;
            if (next && next->verified && next->previous == previous)
                return fail(ChainFault::Inserted, r.id);
            if (!linked && before != bySignature.cend() && *before != i - 1)
                return fail(ChainFault::Reordered, r.id, rows[*before].id);
            return fail(ChainFault::Edited, r.id);
        }
        // Verified but not linked, and its previous names a row elsewhere in the table: it was
        // moved from after that row.
        if (before != bySignature.cend())
            return fail(ChainFault::Reordered, r.id, rows[*before].id);
        // No signed row has verified yet and unsigned rows exist, so the chain over those unsigned
        // rows no longer ends where the first signature expects.
        if (report.signedEntries == 0 && report.unsignedEntries > 0)
            return fail(ChainFault::UnsignedChanged, r.id);
        // Rows are missing between the last good entry and this one. previousId is 0 when this is
        // the first row.
        return fail(ChainFault::Deleted, r.id, previousId);
    }
    // Where the chain ends: as the link file says.
    if (!report.recorded) {
        // Without a link file, the tail cannot be checked once signed entries exist. A table with
        // none is clean.
        if (report.newest)
            return fail(ChainFault::NoLink, report.newest->id);
        return report;
    }
    const ChainLink& link = *report.recorded;
    if (link.id <= 0)
        return fail(ChainFault::NoLink, report.newest ? report.newest->id : 0);
    const auto held =
        std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.id == link.id; });
    // The link's entry is present: its signature must match. Otherwise this database holds a
    // different entry under that id.
    if (held != rows.end()) {
        if (held->signature != link.signature)
            return fail(ChainFault::OlderCopy, 0, link.id);
        return report;
    }
    // The entries up to the link's were in this database once (its sequence
    // has passed it): cut off; or the database never got so far.
    if (sequence >= link.id)
        return fail(ChainFault::TailCut, rows.empty() ? 0 : rows.back().id, link.id);
    return fail(ChainFault::OlderCopy, 0, link.id);
}

} // namespace zz::history
