/*
 * Keeps the stable names and translated words of operations and outcomes, turns an entry's detail
 * facts (a small JSON object) into text or JSON, works out which controller blocks an entry's
 * values came from, and matches device names. The Recorder moves entries along a set path.
 * record() writes each entry to the queue folder through Store::enqueue, adds its name to the
 * Mover's `mine` list and wakes the Mover's thread. That thread moves the queue into the database
 * through its own Store and drops from `mine` each name whose queue file is gone. Everything the
 * two threads share lives in Mover under its mutex, and settle(), takeNotice() and the destructor
 * read it there.
 */
#include "history/history.h"

#include "common/policy.h"

#include "devices/devices.h"
#include "files/kqdfile.h"
#include "params/fields.h"
#include "verify/comparison.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zz::history {

// Gives the lower-case names that operationOf() matches against; any value outside the enum gives
// an empty string.
const char* operationName(Operation operation) {
    switch (operation) {
    case Operation::Read:
        return "read";
    case Operation::Write:
        return "write";
    case Operation::Verify:
        return "verify";
    case Operation::Snapshot:
        return "snapshot";
    case Operation::Restore:
        return "restore";
    case Operation::Rollback:
        return "rollback";
    case Operation::Approve:
        return "approve";
    }
    return "";
}

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Ok:
        return "ok";
    case Outcome::Stopped:
        return "stopped";
    case Outcome::Matched:
        return "matched";
    case Outcome::Differs:
        return "differs";
    }
    return "";
}

// This order sets the order of the filters and of operationOf()'s search.
std::span<const Operation> operations() {
    static constexpr Operation kAll[] = {
        Operation::Read,    Operation::Write,    Operation::Verify, Operation::Snapshot,
        Operation::Restore, Operation::Rollback, Operation::Approve};
    return kAll;
}

// Compares `name` with each operation's name in turn, so "verify" gives Verify; no name is empty,
// so "" or any unknown word gives nothing.
std::optional<Operation> operationOf(QStringView name) {
    for (Operation o : operations()) {
        if (name == QLatin1StringView(operationName(o)))
            return o;
    }
    return std::nullopt;
}

// Looked up under the "History" translation context; a value outside the enum gives an empty text.
QString operationText(Operation operation) {
    switch (operation) {
    case Operation::Read:
        return QCoreApplication::translate("History", "読み込み");
    case Operation::Write:
        return QCoreApplication::translate("History", "転送");
    case Operation::Verify:
        return QCoreApplication::translate("History", "照合");
    case Operation::Snapshot:
        return QCoreApplication::translate("History", "転送前の保存");
    case Operation::Restore:
        return QCoreApplication::translate("History", "書き戻し");
    case Operation::Rollback:
        return QCoreApplication::translate("History", "ロールバック");
    case Operation::Approve:
        return QCoreApplication::translate("History", "承認");
    }
    return {};
}

QString outcomeText(Outcome outcome) {
    switch (outcome) {
    case Outcome::Ok:
        return QCoreApplication::translate("History", "完了");
    case Outcome::Stopped:
        return QCoreApplication::translate("History", "途中で停止");
    case Outcome::Matched:
        return QCoreApplication::translate("History", "一致");
    case Outcome::Differs:
        return QCoreApplication::translate("History", "相違あり");
    }
    return {};
}

QString itemKey(params::FieldId field, bool repeat) {
    const QString key = QString::fromLatin1(params::stableKey(field));
    return repeat ? key + QStringLiteral("Repeat") : key;
}

// Builds the key of every field, plain and repeated, and compares each with `key`, so the first
// match wins; the cost is two key builds for each of the kFieldCount fields.
std::optional<std::pair<params::FieldId, bool>> itemOfKey(const QString& key) {
    for (std::size_t i = 0; i < params::kFieldCount; ++i) {
        const auto field = params::FieldId(i);
        for (bool repeat : {false, true}) {
            if (itemKey(field, repeat) == key)
                return std::pair{field, repeat};
        }
    }
    return std::nullopt;
}

namespace {

// Gives one compact object with a single array, e.g. name "planned" and {"02","04"} give
// {"planned":["02","04"]}.
QString detailOf(const QString& name, const QStringList& list) {
    return QString::fromUtf8(QJsonDocument(QJsonObject{{name, QJsonArray::fromStringList(list)}})
                                 .toJson(QJsonDocument::Compact));
}

// The facts of a detail; nothing for an older entry's words.
std::optional<QJsonObject> factsOf(const Entry& entry) {
    // A detail not opening with '{' is taken as an older entry's words without parsing; a parse
    // error or a non-object gives nothing too, so callers fall back to the raw text.
    if (!entry.detail.startsWith(u'{'))
        return std::nullopt;
    QJsonParseError parsed;
    const QJsonDocument doc = QJsonDocument::fromJson(entry.detail.toUtf8(), &parsed);
    if (parsed.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// A value that is not an array gives an empty list; an element that is not a string becomes an
// empty string.
QStringList textsOf(const QJsonValue& list) {
    QStringList texts;
    for (const QJsonValue& v : list.toArray())
        texts << v.toString();
    return texts;
}

} // namespace

QString detailOfDifferences(const QStringList& keys) {
    return detailOf(QStringLiteral("differences"), keys);
}

QString detailOfStop(const QStringList& planned) {
    return detailOf(QStringLiteral("planned"), planned);
}

// Each fact present adds one line. Differing keys become field labels, and a key no field has is
// shown as it is. An object with neither fact gives an empty text.
QString detailText(const Entry& entry) {
    const auto facts = factsOf(entry);
    if (!facts)
        return entry.detail;
    QStringList said;
    if (facts->contains(QStringLiteral("differences"))) {
        QStringList labels;
        for (const QString& key : textsOf(facts->value(QStringLiteral("differences")))) {
            const auto item = itemOfKey(key);
            labels << (item ? params::fieldLabel(item->first, item->second) : key);
        }
        said << labels.join(QCoreApplication::translate("History", "、"));
    }
    if (facts->contains(QStringLiteral("planned"))) {
        const QStringList planned = textsOf(facts->value(QStringLiteral("planned")));
        // %1 is filled by the confirmed blocks, %2 by their count and %3 by the planned count:
        // confirmed {"02","04"} of five planned give "02, 04" with 2 and 5.
        said << QCoreApplication::translate("History", "確認されたブロック：%1（%2/%3）")
                    .arg(entry.confirmed.isEmpty() ? QCoreApplication::translate("History", "なし")
                                                   : entry.confirmed.join(QStringLiteral(", ")))
                    .arg(entry.confirmed.size())
                    .arg(planned.size());
    }
    return said.join(u'\n');
}

// kqctl thus prints the same facts object in every language.
QJsonValue detailJson(const Entry& entry) {
    if (const auto facts = factsOf(entry))
        return *facts;
    return entry.detail;
}

// Blocks stored on the entry win over anything the operation implies.
QStringList knownBlocks(const Entry& entry) {
    if (entry.blocks)
        return *entry.blocks;
    // A read, a verification or a snapshot falls through to every block of the read order.
    switch (entry.operation) {
    case Operation::Read:
    case Operation::Verify:
    case Operation::Snapshot:
        break;
    case Operation::Write:
    case Operation::Restore:
    case Operation::Rollback:
        return entry.confirmed;
    case Operation::Approve:
        return {};
    }
    QStringList all;
    for (const QByteArray& b : transfer::readOrder())
        all << QString::fromLatin1(b);
    return all;
}

// Walks the full write order. Each unreadable block (the marker) is kept wherever it stands, and
// each readable block only when the entry knows it. When not one readable block is known the
// markers are dropped as well and the result is empty.
QList<QByteArray> blocksToRestore(const Entry& entry) {
    const QStringList known = knownBlocks(entry);
    QList<QByteArray> blocks;
    bool data = false;
    for (const QByteArray& b : transfer::writeOrder(true)) {
        const transfer::BlockLayout* layout = transfer::findBlock(b);
        if (!layout->readable) { // the marker goes wherever a write sends it
            blocks << b;
        } else if (known.contains(QString::fromLatin1(b))) {
            blocks << b;
            data = true;
        }
    }
    return data ? blocks : QList<QByteArray>();
}

// True when some layout whose number is in `blocks` has a slice without a filler that carries
// `field` with the same copy flag.
bool knowsItem(const QStringList& blocks, params::FieldId field, bool repeat) {
    for (const transfer::BlockLayout& layout : transfer::blockLayouts()) {
        if (!blocks.contains(QLatin1StringView(layout.number)))
            continue;
        for (const transfer::Slice& s : layout.slices) {
            if (s.filler == nullptr && s.field == field && s.copy == repeat)
                return true;
        }
    }
    return false;
}

// A name that does not parse as a device can still be a server's address. Any kind but Local
// counts as named. A local name must exist, either as given or, without a slash, under /dev/:
// "ttyUSB0" is also tried as "/dev/ttyUSB0".
bool isDeviceName(const QString& name) {
    const devices::Parsed parsed = devices::parseDevice(name);
    if (!parsed.device) // a server's address that is not whole still names one
        return devices::isNetworkDevice(name.trimmed());
    if (parsed.device->kind != devices::Device::Kind::Local)
        return true;
    const QString& given = parsed.device->text;
    return QFileInfo::exists(given) ||
           (!given.contains(u'/') && QFileInfo::exists(QStringLiteral("/dev/") + given));
}

// A recorded name matches in three ways: as `name` itself, as the stable name of the device `name`
// resolves to (a port number through `stored`), or by the same identity. A recorded name's
// identity is taken without the stored ports.
QStringList devicesNamed(const QString& name, const QStringList& recorded,
                         const QMap<int, QString>& stored) {
    const QString identity = devices::deviceIdentity(name, stored);
    // A device present now also by the name the history gives it.
    const devices::Parsed parsed = devices::parseDevice(name);
    const QString device = parsed.device && parsed.device->kind == devices::Device::Kind::PortNumber
                               ? devices::deviceForPort(parsed.device->portNo, stored)
                               : name.trimmed();
    const QString stable = devices::stableDevice(device);
    QStringList found;
    for (const QString& r : recorded) {
        if (r == name || r == stable || devices::deviceIdentity(r, {}) == identity)
            found << r;
    }
    return found;
}

// --- Recording ---------------------------------------------------------------------------

// The thread that moves the queue into the database: its own connection
// (a connection belongs to one thread), woken by each entry recorded, again
// and again while the database cannot be had.
struct Recorder::Mover {
    QString database;
    std::mutex mutex;
    std::condition_variable changed;
    // Set by record(), settle() and the destructor; cleared as each move begins, so an entry
    // recorded during a move causes another pass.
    bool wake = false;
    bool stop = false;
    // Set only by the destructor; run() checks it only while `stop` is set.
    std::chrono::steady_clock::time_point deadline;
    std::optional<std::chrono::steady_clock::time_point> settleDeadline; // the first settle()'s
    QStringList mine;  // this recorder's entries still queued
    QString failure;   // why the last move failed, empty when it did not
    bool busy = false; // the failure was another program holding the database
    // When the move under way began: one that lasts is waiting for the database.
    std::optional<std::chrono::steady_clock::time_point> movingSince;
    QString setAside; // a database set aside, told once
    // Reset once `mine` empties, so a later backlog is told again.
    bool queuedTold = false;
    std::thread thread;

    void run();
};

void Recorder::Mover::run() {
    using namespace std::chrono;
    // Made on this thread, so the Store's connection belongs to it.
    Store store(database);
    std::unique_lock lock(mutex);
    milliseconds retry{0}; // 0: only when woken
    for (;;) {
        // The loop ends here only once stopping with nothing of this recorder's left; otherwise it
        // ends after a move once the deadline has passed.
        if (stop && mine.isEmpty())
            return;
        if (!wake && !stop) {
            if (retry.count() == 0)
                changed.wait(lock, [this] { return wake || stop; });
            else
                changed.wait_for(lock, retry, [this] { return wake || stop; });
        }
        // Entries recorded together (a snapshot for each station of a line,
        // then their writes) go into the database in one move: the first
        // waits up to 50 ms for the others, unless the recorder settles or
        // stops. Each move is a transaction and a listing of the queue.
        if (wake && !stop && !settleDeadline && retry.count() == 0)
            changed.wait_for(lock, milliseconds(50),
                             [this] { return stop || settleDeadline.has_value(); });
        // The lock is released for the move, so record(), settle() and takeNotice() never wait on
        // the database.
        wake = false;
        movingSince = steady_clock::now();
        lock.unlock();
        QString why;
        // Another writer waited for briefly: a lock held long is tried again.
        const auto left = store.moveQueued(200, &why);
        const QString aside = store.takeSetAsideNotice();
        const bool wasBusy = store.lastFailureWasBusy();
        lock.lock();
        movingSince.reset();
        if (!aside.isEmpty())
            setAside = setAside.isEmpty() ? aside : setAside + QStringLiteral("\r\n") + aside;
        const QString folder = Store::queuePath(database) + u'/';
        // A name whose queue file is gone has been moved, by this thread or by another process.
        mine.removeIf([&](const QString& name) {
            return !QFile::exists(folder + name + QStringLiteral(".entry"));
        });
        if (left) {
            failure.clear();
            busy = false;
        } else {
            failure = why;
            busy = wasBusy;
        }
        if (mine.isEmpty())
            queuedTold = false;
        // Wakes settle(), which waits for `mine` to empty.
        changed.notify_all();
        if (stop && (mine.isEmpty() || steady_clock::now() >= deadline))
            return;
        if (mine.isEmpty() || left)
            retry = milliseconds(0);
        else // another program's lock is tried often, a failure less and less
            retry = busy ? milliseconds(100) : std::min(milliseconds(5000), retry * 2 + 200ms);
        // While stopping, retries stay at least every 100 ms until the deadline.
        if (stop)
            retry = std::min(retry, milliseconds(100));
    }
}

Recorder::Recorder(std::unique_ptr<Store> store, QString program)
    : store_(std::move(store))
    , program_(std::move(program))
    , mover_(std::make_unique<Mover>()) {
    // Set before the thread starts, so no lock is needed here.
    mover_->database = store_->path();
    // What earlier programs left queued is moved in too.
    mover_->wake = !store_->queued().isEmpty();
    // The raw pointer stays valid because the destructor joins the thread before `mover_` goes.
    mover_->thread = std::thread([m = mover_.get()] { m->run(); });
}

Recorder::~Recorder() {
    {
        std::lock_guard lock(mover_->mutex);
        mover_->stop = true;
        // The deadline is the first settle()'s when there was one, or else kFinishMs from now;
        // entries still queued after it stay in the folder.
        mover_->wake = !mover_->mine.isEmpty();
        // The time given once, whether to settle() or here.
        mover_->deadline = mover_->settleDeadline.value_or(std::chrono::steady_clock::now() +
                                                           std::chrono::milliseconds(kFinishMs));
    }
    mover_->changed.notify_all();
    // Blocks until run() returns, at the latest one move after the deadline.
    mover_->thread.join();
}

Who Who::here() {
    // The reason starts empty.
    return {policy::loginName(), QSysInfo::machineHostName(), {}};
}

// Without `who` the text is empty; without a computer it is the operator's name alone.
QString whoText(const Entry& entry) {
    if (!entry.who)
        return {};
    if (entry.who->computer.isEmpty())
        return entry.who->operatorName;
    return QCoreApplication::translate("History", "%1（%2）")
        .arg(entry.who->operatorName, entry.who->computer);
}

// A null recorder makes the scope do nothing. Only the reason is swapped, so the operator and
// computer set meanwhile survive, and nested scopes restore in reverse order.
ReasonScope::ReasonScope(Recorder* recorder, const QString& reason)
    : recorder_(recorder) {
    if (!recorder_)
        return;
    Who who = recorder_->who();
    before_ = std::exchange(who.reason, reason);
    recorder_->setWho(std::move(who));
}

ReasonScope::~ReasonScope() {
    if (!recorder_)
        return;
    Who who = recorder_->who();
    who.reason = before_;
    recorder_->setWho(std::move(who));
}

// The program and the Who of an entry that lacks them come from the recorder before it is queued.
bool Recorder::record(Entry entry, QString* queued) {
    if (entry.program.isEmpty())
        entry.program = program_;
    if (!entry.who)
        entry.who = who_;
    QString why;
    QString name;
    // The name joins `mine` under the lock, and the waiter is notified after the lock is released.
    if (Store::enqueue(store_->path(), std::move(entry), &why, &name)) {
        {
            std::lock_guard lock(mover_->mutex);
            mover_->mine << name;
            mover_->wake = true;
        }
        if (queued)
            *queued = name;
        mover_->changed.notify_all();
        return true;
    }
    // Only the first failure's reason becomes the notice.
    if (!failedBefore_)
        notice_ = QCoreApplication::translate("History", "履歴を保存できませんでした。\r\n原因：%1")
                      .arg(why);
    failedBefore_ = true;
    return false;
}

// Only the first call fixes the deadline the destructor keeps; each call still waits up to its own
// `ms`. It returns true at once when nothing of this recorder's is queued.
bool Recorder::settle(int ms) {
    std::unique_lock lock(mover_->mutex);
    if (!mover_->settleDeadline)
        mover_->settleDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    if (!mover_->mine.isEmpty()) {
        mover_->wake = true;
        mover_->changed.notify_all();
    }
    return mover_->changed.wait_for(lock, std::chrono::milliseconds(ms),
                                    [this] { return mover_->mine.isEmpty(); });
}

void Recorder::tell(const QString& why) {
    std::lock_guard lock(mover_->mutex);
    // A reason already present in the notice is not added twice.
    if (!notice_.contains(why))
        notice_ += (notice_.isEmpty() ? QString() : QStringLiteral("\r\n")) + why;
}

// Everything gathered is handed over once and then cleared, so the next call tells only what is
// new.
QString Recorder::takeNotice() {
    QStringList told;
    {
        std::lock_guard lock(mover_->mutex);
        if (!mover_->setAside.isEmpty())
            told << std::exchange(mover_->setAside, {});
        if (const QString aside = store_->takeSetAsideNotice(); !aside.isEmpty())
            told << aside;
        if (!notice_.isEmpty())
            told << std::exchange(notice_, {});
        // Entries the database could not take yet: kept in the queue, told once.
        // A move that has waited this long waits for another program's lock.
        const bool waiting =
            mover_->movingSince && std::chrono::steady_clock::now() - *mover_->movingSince >
                                       std::chrono::milliseconds(100);
        if (!mover_->mine.isEmpty() && (!mover_->failure.isEmpty() || waiting) &&
            !mover_->queuedTold) {
            mover_->queuedTold = true;
            const QString folder = QDir::toNativeSeparators(Store::queuePath(mover_->database));
            const int count = int(mover_->mine.size());
            // Waiting or busy gives the words for another program's use; a real failure is told
            // only when no failure has been told before.
            if (mover_->busy || mover_->failure.isEmpty())
                told << QCoreApplication::translate(
                            "History",
                            "ほかのプログラムが履歴を使用中のため、%n件の記録をまだ履歴に"
                            "書き込めていません。記録は %1 に保存してあり、次に履歴を使うときに"
                            "書き込まれます。",
                            nullptr, count)
                            .arg(folder);
            else if (!failedBefore_)
                told << QCoreApplication::translate(
                            "History",
                            "履歴を保存できませんでした。\r\n原因：%1\r\n%n件の記録は "
                            "%2 に保存してあり、次に履歴を使うときに書き込まれます。",
                            nullptr, count)
                            .arg(mover_->failure, folder);
            // Only a real failure sets failedBefore_, which then stops record() and later calls
            // from telling one again.
            failedBefore_ = failedBefore_ || !(mover_->busy || mover_->failure.isEmpty());
        }
    }
    return told.join(QStringLiteral("\r\n"));
}

} // namespace zz::history
