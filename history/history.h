#pragma once

// The history of the sets that passed between the program and a
// controller: one entry a read, a write, a verification or a snapshot
// before a write, with the whole set as the .kqd file holds it. Kept in an
// SQLite database in the user's data folder, shared by the window and any
// number of kqctl processes at once (WAL, one transaction an entry). The
// history never stands in the way of the work: an entry is recorded into a
// queue folder beside the database (a file an entry, on disk when record()
// returns) and moved into the database by a thread of its own whenever the
// database can be had; what cannot be recorded is told, once, and the
// command goes on.

#include "params/parameterset.h"
#include "transfer/blocks.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

class QSqlError;
class QSqlQuery;

namespace zz::history {

// Approve: a line's recipe approved (the recipe's bytes as the set; the
// controller is not involved, and the entry knows none of its blocks).
enum class Operation { Read, Write, Verify, Snapshot, Restore, Rollback, Approve };
enum class Outcome {
    Ok,      // read, snapshot, a write every block of which was confirmed
    Stopped, // a write that stopped part-way (see the confirmed blocks)
    Matched, // a verification that found the controller as the file
    Differs, // a verification that found differences
};

// "read", "write", "verify", "snapshot", "restore", "rollback", "approve"; "ok",
// "stopped", "matched", "differs".
const char* operationName(Operation operation);
const char* outcomeName(Outcome outcome);
std::optional<Operation> operationOf(QStringView name);
// Every operation, in the order the filters offer them.
std::span<const Operation> operations();
// As the history window and kqctl show them: "読み込み", "転送", ...
QString operationText(Operation operation);
QString outcomeText(Outcome outcome);

// Who did what an entry records, and why: the operator's name (as the
// window's "作業者" or kqctl's --operator gave it), the computer's, and the
// reason given for it (empty when none was).
struct Who {
    QString operatorName;
    QString computer;
    QString reason;
    bool operator==(const Who&) const = default;
    // The login name and this computer's name, no reason.
    static Who here();
};
struct Entry;
// "山田（line-pc-01）": the operator and the computer of `entry`, as the
// listings show them; empty for an entry recorded before they were kept.
QString whoText(const Entry& entry);

struct Entry {
    qint64 id = 0;
    QDateTime time; // UTC, to the millisecond
    Operation operation = Operation::Read;
    Outcome outcome = Outcome::Ok;
    int portNo = 0;        // 1 to 3, 0 when the device was named otherwise
    QString device;        // its stable name (by-id name, server address)
    QString version;       // the controller's, when known
    QString file;          // the file the set came from or went to
    QString program;       // "zozavado" or "kqctl"
    QByteArray kqd;        // the set: the bytes of its .kqd file, all 7 lines
    QStringList confirmed; // a write: the blocks the controller confirmed
    // A verification's differences, a write's stop: language-free facts
    // (a JSON object, see detailOf...()); an older entry's words as the
    // program that recorded it wrote them.
    QString detail;
    // The blocks whose values the entry knows the controller held: the six
    // a read, a verification or a snapshot read; the blocks a write (a
    // restore, a rollback) had confirmed. The set's other values are the
    // file's, never the controller's. Unset: as the operation has it (all
    // six read, or the confirmed blocks), which is what knownBlocks() gives.
    std::optional<QStringList> blocks;
    qint64 source = 0; // a restore: the entry written back; a rollback: its snapshot
    QString station;   // a line's station the operation was for
    // A rollback recorded before its snapshot had an id: the snapshot's
    // name in the queue, turned into `source` when the two are moved in.
    QString sourceQueued;
    QString queueId;    // its unique name while it was queued; empty when added directly
    QString changeover; // the line's changeover it was a step of (its id)
    // Who and why; unset on the entries recorded before they were kept.
    std::optional<Who> who;
};

// A line's changeover that waits for its confirmation, with what undoes it:
// each station's set as read before it was written (its snapshot).
enum class ChangeoverState {
    // Its stations are being written (each kept here with its snapshot before
    // its first block goes out); rolled back by whoever finds it once its
    // program is gone before the line was decided.
    Writing,
    Written,     // written as a whole, and kept (no trial)
    Pending,     // written; rolled back unless confirmed by the deadline
    Confirmed,   // kept
    RollingBack, // a program rolls it back (`owner`, its process)
    RolledBack,  // its stations were written back (see each station's `rollback`)
};
// "writing", "written", "pending", "confirmed", "rolling-back", "rolled-back".
const char* changeoverStateName(ChangeoverState state);

struct ChangeoverStation {
    QString station;
    QString device;             // as the line names it
    QList<QByteArray> snapshot; // the six replies of the read before the write, in read order
    QString snapshotQueued;     // the snapshot entry's name in the queue, when recorded
    QString rollback;           // once rolled back: line::rollbackKey() of its result
};

struct PendingChangeover {
    QString id;
    QString line;       // the line file's absolute path
    QDateTime made;     // UTC
    QDateTime deadline; // UTC
    ChangeoverState state = ChangeoverState::Pending;
    // The process that waits for it (Pending) or rolls it back (RollingBack).
    qint64 owner = 0;
    QString program;
    std::vector<ChangeoverStation> stations;
    // Pending past its deadline, or left writing or rolling back, by a
    // process that is gone: to be rolled back by whoever finds it.
    bool overdue(const QDateTime& now) const;
};

// A new changeover's id: its time and a random part ("20260112-083015-4f2a").
QString newChangeoverId();

// An entry's detail as facts: the keys of the values a verification found
// different ({"differences": ["position1", "position1Repeat"]}), the blocks a
// write that stopped was to send ({"planned": ["02", "04", ...]}).
QString detailOfDifferences(const QStringList& keys);
QString detailOfStop(const QStringList& planned);
// The detail in the reader's language (the differing values' labels, the
// blocks confirmed of those planned); an older entry's recorded words as
// they are.
QString detailText(const Entry& entry);
// The detail as kqctl's JSON gives it: the facts as an object, the same in
// every language; an older entry's recorded words as a text.
QJsonValue detailJson(const Entry& entry);
// The name of a value outside the window ("position1", "position1Repeat"), and the
// value a name stands for.
QString itemKey(params::FieldId field, bool repeat);
std::optional<std::pair<params::FieldId, bool>> itemOfKey(const QString& key);

// The blocks `entry` knows (see Entry::blocks), in the order they were
// read or written.
QStringList knownBlocks(const Entry& entry);
// The blocks a write of `entry`'s set back to the controller sends: the
// data blocks it knows, in the write's order, with the marker "1F" where a
// write has it; empty when it knows no data block.
QList<QByteArray> blocksToRestore(const Entry& entry);
// Whether a value of a set (a field, or with `repeat` the copy that file
// lines 3 and 5 carry again) travels in one of `blocks`.
bool knowsItem(const QStringList& blocks, params::FieldId field, bool repeat);

// The devices of `recorded` (as the history names them) that `name` stands
// for: anything -d takes (a port number through `stored`, a path, a symbolic
// link or by-id name, a server's address in any case) matches every
// spelling of that device. Empty when `name` names none of them.
QStringList devicesNamed(const QString& name, const QStringList& recorded,
                         const QMap<int, QString>& stored);
// Whether `name` is a device's name (a port number, an existing path, a
// server's address) rather than a part of one.
bool isDeviceName(const QString& name);

// A link of the chain that signs the entries: an entry's id and its
// signature (64 lower-case hex digits).
struct ChainLink {
    qint64 id = 0;
    QString signature;
    bool operator==(const ChainLink&) const = default;
};

// How a check of the chain found it broken.
enum class ChainFault {
    None,
    Edited,    // an entry's content is not what was signed
    Inserted,  // an entry that was never recorded here (none signed it, or a copy)
    Deleted,   // the entry signed before this one is missing
    Reordered, // the entry stands elsewhere than where it was signed
    TailCut,   // the newest entries (up to the link file's) are missing
    OlderCopy, // the database is an older copy than the link file names
    NoLink,    // signed entries, but no link file to say where the chain ends
    WrongKey,  // not one signature agrees with the key
    NoKey,     // signed entries, but no key beside the database
    // The entries recorded before signing began are not those the first
    // signed entry was signed after.
    UnsignedChanged,
};
// "edited", "inserted", ...; "" for None.
const char* chainFaultName(ChainFault fault);

// What a check of the whole chain found.
struct ChainReport {
    qint64 entries = 0;         // every entry
    qint64 unsignedEntries = 0; // recorded before entries were signed
    qint64 signedEntries = 0;   // signed and found as signed (up to a fault)
    ChainFault fault = ChainFault::None;
    qint64 at = 0;    // the first entry that fails (TailCut: the newest left)
    qint64 other = 0; // Inserted: the entry copied; Reordered: the entry signed before it;
                      // Deleted: the entry before the gap; TailCut, OlderCopy: the link's
    std::optional<ChainLink> newest;   // the newest signed entry of the database
    std::optional<ChainLink> recorded; // the link file's
    bool intact() const { return fault == ChainFault::None; }
};
// The words for `report`'s fault (or that the chain is intact), in the
// reader's language.
QString chainReportText(const ChainReport& report);
// A link as reports print it: "#1234 3fa2c07e5b19d4a8…".
QString chainLinkText(const ChainLink& link);

class Store {
public:
    // The database at `path` (created with its folder when missing); the
    // default is defaultPath().
    explicit Store(QString path = defaultPath());
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // $XDG_DATA_HOME/zozavado/history.sqlite (~/.local/share/...).
    static QString defaultPath();
    const QString& path() const { return path_; }

    // Records `entry` (its id and, when unset, its time are given here); the
    // id, or nothing with the reason in `error`.
    std::optional<qint64> add(Entry entry, QString* error = nullptr);

    struct Filter {
        QString device; // a part of the device's name
        // These devices exactly (devicesNamed(); none when empty).
        std::optional<QStringList> devices;
        std::optional<Operation> operation;
        QString operatorName; // this operator's entries only (the whole name)
        QDateTime since;
        QDateTime until; // up to this time, inclusive
        int limit = 0;   // the newest so many; 0 for all
    };
    // The entries newest first, without their sets unless `withSets`.
    std::optional<std::vector<Entry>> list(const Filter& filter, QString* error = nullptr,
                                           bool withSets = false);
    // An entry with columns a later schema adds ("operator", "reason", ...).
    struct Listed {
        Entry entry;
        // Of the columns asked for, those the database has; a NULL as a null text.
        QMap<QString, QString> more;
    };
    // The entries of `filter` oldest first, with their sets and the values of
    // those of `columns` that the database has.
    std::optional<std::vector<Listed>> listWith(const Filter& filter, const QStringList& columns,
                                                QString* error = nullptr);
    // The newest entry of `device` (its stable name, whole) recorded before
    // entry `id`, of `operation` when given; nothing when there is none or
    // the history cannot be read (the reason then in `error`).
    std::optional<Entry> before(qint64 id, const QString& device,
                                std::optional<Operation> operation, QString* error = nullptr);
    // The entry `id`; nothing with the reason, and `missing` when the
    // database holds no such entry.
    std::optional<Entry> get(qint64 id, QString* error = nullptr, bool* missing = nullptr);
    // The devices the history has entries of, sorted.
    QStringList devices(QString* error = nullptr);

    // Checks every entry's signature and the chain from the first to the
    // link file's; nothing with the reason when the history or its key
    // cannot be read.
    std::optional<ChainReport> verifyChain(QString* error = nullptr);
    // The chain's newest link as the file beside the database keeps it.
    std::optional<ChainLink> recordedLink() const;

    // A database that could not be read was set aside (renamed with the
    // date) and a new one started: the words for it, told once; empty
    // otherwise.
    QString takeSetAsideNotice();

    // The folder beside the database where entries wait to be moved in.
    static QString queuePath(const QString& database);
    QString queuePath() const { return queuePath(path_); }
    // Puts `entry` into the queue folder, on disk when it returns true
    // (written, synced, renamed into place). No database lock is involved.
    static bool enqueue(const QString& database, Entry entry, QString* error = nullptr,
                        QString* name = nullptr);
    // The names of the entries waiting in the queue folder, oldest first.
    QStringList queued() const;
    // Moves the queued entries into the database, waiting at most `waitMs`
    // for another writer; an entry is in the database once, however many
    // processes move it. The number still queued, or nothing with the reason.
    std::optional<int> moveQueued(int waitMs, QString* error = nullptr);
    // Whether the last failure was another program holding the database.
    bool lastFailureWasBusy() const { return busy_; }

    // --- A line's changeovers that wait for their confirmation ---------------
    // Kept in one transaction, its stations with it; the same changeover
    // kept while it was written (Writing, by this process) is replaced.
    bool addChangeover(const PendingChangeover& changeover, QString* error = nullptr);
    // A station of `changeover` (Writing, by this process), about to be
    // written: kept with its snapshot, the changeover with it the first time.
    bool keepWriting(const PendingChangeover& changeover, const ChangeoverStation& station,
                     int position, QString* error = nullptr);
    // Writing (by this process) -> Written: the line was written and kept.
    bool endWriting(const QString& id, QString* error = nullptr);
    // The changeovers of the line file `line` (its absolute path) not yet
    // decided: writing, pending or rolling back, oldest first.
    std::optional<std::vector<PendingChangeover>> openChangeovers(const QString& line,
                                                                  QString* error = nullptr);
    std::optional<PendingChangeover> changeover(const QString& id, QString* error = nullptr);
    // Pending before its deadline -> Confirmed; whether it was (nothing when
    // the database could not be had).
    std::optional<bool> confirmChangeover(const QString& id, QString* error = nullptr);
    // Writing, Pending or RollingBack, still held by `owner` (this process,
    // or one that is gone) -> RollingBack by this process; whether this
    // process has it now.
    std::optional<bool> claimRollback(const QString& id, qint64 owner, QString* error = nullptr);
    // RollingBack -> RolledBack, each station's rollback (by its name) kept.
    bool finishRollback(const QString& id, const QMap<QString, QString>& rollbacks,
                        QString* error = nullptr);

    // PRAGMA user_version of the newest schema (the last step of the migrations).
    static constexpr int kSchemaVersion = 5;

private:
    bool open(QString* error);
    bool prepare(QString* error);
    // The database's pages checked before the first write of this opening.
    bool checked(QString* error);
    // A damaged database met in use: set aside, a new one to be started.
    bool setAsideIfDamaged(const QSqlError& e);
    void setAside(const QString& why);
    void close();
    void shut();
    void setWait(int ms);
    // The queued entries are moved in before the history is read.
    void moveQueuedBeforeReading();
    // The key, read (or made) once an opening.
    bool haveKey(QString* error);
    // Signs entry `id`, just inserted, after `previous` (inside the write's
    // transaction); its signature, or nothing with the reason.
    std::optional<QString> signInserted(qint64 id, const QString& previous, QString* error);
    // The newest signature (read inside the write's transaction), "" when
    // no entry is signed yet.
    std::optional<QString> newestSignature(QString* error);
    void advanceLink(const ChainLink& link);
    // A read: `run` prepares and runs its query on the open database and
    // takes its rows (from the start: it may run twice); a damaged database
    // found on the way is set aside and the read tried once more on the new
    // one. False with the reason in `why`.
    bool read(const std::function<bool(QSqlQuery&)>& run, QString& why);
    // A write in one transaction (BEGIN IMMEDIATE): `run` makes its changes
    // and says whether to keep them. False with the reason in `why`.
    bool write(const std::function<bool(QSqlQuery&)>& run, QString& why);
    // list() and listWith(): the entries of `filter`, each with the
    // values of `columns` the database has.
    bool select(const Filter& filter, bool withSets, bool oldestFirst, const QStringList& columns,
                std::vector<Listed>& found, QString& why);

    QString path_;
    QString connection_;
    bool opened_ = false;
    bool checked_ = false;
    bool busy_ = false;
    std::pair<qulonglong, qulonglong> fileOpened_; // device and inode of the file opened
    QString setAsideNotice_;
    std::optional<QByteArray> key_;
};

// What a front end records through: the store (for reading), the queue an
// entry goes into, the thread that moves the queue into the database, and
// the one notice when recording fails (the first failure's reason; later
// ones are not told again).
class Recorder {
public:
    explicit Recorder(std::unique_ptr<Store> store, QString program);
    // Gives the thread at most kFinishMs to move what is queued; the rest
    // stays queued for the next program that opens the history.
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Records: true once the entry is on disk in the queue (milliseconds,
    // never waiting for the database); false when it could not be (the
    // reason kept for takeNotice()). Its name in the queue goes to `queued`
    // (what a later entry names as its Entry::sourceQueued).
    bool record(Entry entry, QString* queued = nullptr);
    // Waits at most `ms` for this recorder's queued entries to be in the
    // database; whether they are.
    bool settle(int ms);
    // The words to tell the user, once: the first failure, a database that
    // was set aside, entries that stay queued. Empty when there is nothing
    // (new) to tell.
    QString takeNotice();
    // A failure of the history beside the entries (a changeover not kept),
    // told with the next notice.
    void tell(const QString& why);
    Store& store() { return *store_; }
    // Who the entries recorded from now on name (an entry that names its
    // own keeps it); Who::here() until set.
    void setWho(Who who) { who_ = std::move(who); }
    const Who& who() const { return who_; }

    static constexpr int kFinishMs = 1500;

private:
    struct Mover;
    std::unique_ptr<Store> store_;
    QString program_;
    QString notice_;
    bool failedBefore_ = false;
    Who who_ = Who::here();
    std::unique_ptr<Mover> mover_;
};

// The reason the entries of one command give: set on `recorder` while it
// lives, the reason before put back when it ends.
class ReasonScope {
public:
    ReasonScope(Recorder* recorder, const QString& reason);
    ~ReasonScope();
    ReasonScope(const ReasonScope&) = delete;
    ReasonScope& operator=(const ReasonScope&) = delete;

private:
    Recorder* recorder_;
    QString before_;
};

} // namespace zz::history
