#pragma once

// The history of the sets that passed between the program and a
// controller: one entry a read, a write, a verification or a snapshot
// before a write, with the whole set as the .kqd file holds it. Kept in an
// SQLite database in the user's data folder, shared by the window and any
// number of kqctl processes at once (WAL, one transaction an entry, a wait
// of at most a second for another writer). The history never stands in the
// way of the work: what cannot be recorded is told, once, and the command
// goes on.

#include "params/parameterset.h"
#include "transfer/blocks.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zz::history {

enum class Operation { Read, Write, Verify, Snapshot, Restore, Rollback };
enum class Outcome {
    Ok,      // read, snapshot, a write every block of which was confirmed
    Stopped, // a write that stopped part-way (see the confirmed blocks)
    Matched, // a verification that found the controller as the file
    Differs, // a verification that found differences
};

// "read", "write", "verify", "snapshot", "restore", "rollback"; "ok",
// "stopped", "matched", "differs".
const char* operationName(Operation operation);
const char* outcomeName(Outcome outcome);
std::optional<Operation> operationOf(QStringView name);
// Every operation, in the order the filters offer them.
std::span<const Operation> operations();
// As the history window and kqctl show them: "読み込み", "転送", ...
QString operationText(Operation operation);
QString outcomeText(Outcome outcome);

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
    QString detail;        // a verification's differences, a write's stop
    // The blocks whose values the entry knows the controller held: the six
    // a read, a verification or a snapshot read; the blocks a write (a
    // restore, a rollback) had confirmed. The set's other values are the
    // file's, never the controller's. Unset: as the operation has it (all
    // six read, or the confirmed blocks), which is what knownBlocks() gives.
    std::optional<QStringList> blocks;
    qint64 source = 0; // a restore: the entry written back; a rollback: its snapshot
    QString station;   // a line's station the operation was for
};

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

// The set the six read blocks stand for, every value the controller
// holds, and the bytes of its .kqd file (stored under `name`).
params::ParameterSet setOfBlocks(std::span<const transfer::DecodedBlock> blocks);
QByteArray kqdOf(const params::ParameterSet& set,
                 const QString& name = QStringLiteral("kqdata1.kqd"));
// The name the history gives a device: a serial device server's address in
// lower case, a serial device by its /dev/serial/by-id/ name where it has
// one, else its canonical path.
QString stableDevice(const QString& device);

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
        QString device; // its stable name, or a part of it
        std::optional<Operation> operation;
        QDateTime since;
        int limit = 0; // the newest so many; 0 for all
    };
    // The entries newest first, without their sets unless `withSets`.
    std::optional<std::vector<Entry>> list(const Filter& filter, QString* error = nullptr,
                                           bool withSets = false);
    std::optional<Entry> get(qint64 id, QString* error = nullptr);
    // The newest entry of `device` (its stable name, whole) recorded before
    // entry `id`, of `operation` when given; nothing when there is none or
    // the history cannot be read (the reason then in `error`).
    std::optional<Entry> before(qint64 id, const QString& device,
                                std::optional<Operation> operation, QString* error = nullptr);
    // The devices the history has entries of, sorted.
    QStringList devices(QString* error = nullptr);

    // A database that could not be read was set aside (renamed with the
    // date) and a new one started: the words for it, told once; empty
    // otherwise.
    QString takeSetAsideNotice();

    static constexpr int kSchemaVersion = 2;

private:
    bool open(QString* error);
    bool prepare(QString* error);
    void setAside(const QString& why);
    void close();

    QString path_;
    QString connection_;
    bool opened_ = false;
    QString setAsideNotice_;
};

// What a front end records through: the store, and the one notice when
// recording fails (the first failure's reason; later ones are not told
// again).
class Recorder {
public:
    explicit Recorder(std::unique_ptr<Store> store, QString program);
    // Records; false when it could not (the reason kept for notice()). The
    // entry is durable once it returns true; its id then goes to `id`.
    bool record(Entry entry, qint64* id = nullptr);
    // The words to tell the user, once: the first failure, or a database
    // that was set aside. Empty when there is nothing (new) to tell.
    QString takeNotice();
    Store& store() { return *store_; }

private:
    std::unique_ptr<Store> store_;
    QString program_;
    QString notice_;
    bool failedBefore_ = false;
};

} // namespace zz::history
