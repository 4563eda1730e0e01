#pragma once

// A device held by a line agent: an advisory lock on a file a device (by its
// identity, devices::deviceIdentity()), in the folder every user of this
// machine shares (/run/lock; $ZOZAVADO_LOCK_DIR stands over it). The file
// says which agent holds it (its line, process and host); the lock itself
// is the kernel's (an open file description's), so a lock whose agent is
// gone, killed included, holds nothing and is taken over. The window and
// kqctl look before they open a device; only the agent takes the lock.

#include <QString>

#include <memory>
#include <optional>

namespace zz::devices {

// The agent holding a device.
struct AgentHold {
    QString line;
    qint64 pid = 0;
    QString host;
};

// The folder of the locks: $ZOZAVADO_LOCK_DIR, else /run/lock.
QString agentLockFolder();
// The lock file of the device of `identity` in that folder.
QString agentLockPath(const QString& identity);

// The agent that holds the device of `identity`, when it is another process
// than this one; nothing when the device is free (no file, or a file whose
// agent is gone).
std::optional<AgentHold> agentHolding(const QString& identity);

// The words that refuse a device an agent holds: "デバイス %1 はラインエージェント
// （ライン %2、PID %3）が使用中です。…".
QString agentHoldsText(const QString& device, const AgentHold& hold);

// The lock of one device, as an agent holds it.
class AgentLock {
public:
    AgentLock(QString identity, QString line);
    ~AgentLock();
    AgentLock(const AgentLock&) = delete;
    AgentLock& operator=(const AgentLock&) = delete;

    // Takes the lock (a stale one is taken over) and writes who holds it;
    // false, with why in `error` and the holder in `heldBy` when another
    // process holds it.
    bool take(QString* error, std::optional<AgentHold>* heldBy = nullptr);
    // Lets it go; the file stays, holding nothing.
    void release();
    bool isHeld() const { return fd_ >= 0; }
    const QString& identity() const { return identity_; }

private:
    QString identity_;
    QString line_;
    int fd_ = -1;
};

} // namespace zz::devices
