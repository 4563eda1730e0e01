/*
 * Guards a device with an advisory lock file, one per identity, named from a SHA-256 of it in a
 * folder given by the environment or /run/lock. take opens or creates the file, takes an
 * open-file-description write lock over all of it and writes line, pid, host and device as
 * key=value lines; release empties and closes it. agentHolding tests the lock without taking it
 * and reads those lines back to tell who holds it, and agentHoldsText words that for the user. Off
 * Linux take succeeds and agentHolding finds no holder.
 */
#include "devices/agentlock.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <utility>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zz::devices {

namespace {

// The largest lock file read back: a few short lines.
constexpr int kMaxLockBytes = 4096;

#ifdef Q_OS_LINUX
// The whole file, write-locked, as an open file description holds it.
struct flock wholeFile(short type) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    // A length of 0 covers the file to its end, whatever its size.
    l.l_len = 0;
    return l;
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// What the file of an open descriptor says of its agent.
AgentHold holdIn(int fd) {
    QByteArray bytes(kMaxLockBytes, '\0');
    // pread from offset 0 leaves the descriptor's offset alone; a failed read gives an empty hold.
    const ssize_t n = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
    bytes.truncate(n > 0 ? qsizetype(n) : 0);
    AgentHold hold;
    for (const QByteArray& line : bytes.split('\n')) {
        // Lines without '=' and keys other than these are skipped; a pid that is not a number
        // reads as 0.
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq);
        const QString value = QString::fromUtf8(line.mid(eq + 1));
        if (key == "line")
            hold.line = value;
        else if (key == "pid")
            hold.pid = value.toLongLong();
        else if (key == "host")
            hold.host = value;
    }
    return hold;
}
#endif

} // namespace

QString agentLockFolder() {
    const QString given = qEnvironmentVariable("ZOZAVADO_LOCK_DIR");
    return given.isEmpty() ? QStringLiteral("/run/lock") : given;
}

QString agentLockPath(const QString& identity) {
    // The first 20 hex digits give a fixed-length, file-name-safe part for any identity.
    const QByteArray hash =
        QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256).toHex().left(20);
    return QDir(agentLockFolder())
        .filePath(QStringLiteral("zozavado-") + QString::fromLatin1(hash) +
                  QStringLiteral(".lock"));
}

std::optional<AgentHold> agentHolding(const QString& identity) {
#ifdef Q_OS_LINUX
    const QByteArray path = QFile::encodeName(agentLockPath(identity));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    // No lock file means no holder.
    if (fd < 0)
        return std::nullopt;
    // Asked without taking anything, so that a look never stands in an
    // agent's way.
    struct flock l = wholeFile(F_WRLCK);
    // The query reports a conflicting lock, or F_UNLCK when none; a failed query counts as no
    // holder.
    const bool asked = ::fcntl(fd, F_OFD_GETLK, &l) == 0;
    std::optional<AgentHold> hold;
    if (asked && l.l_type != F_UNLCK) {
        hold = holdIn(fd);
        // This process's own lock stands in nobody's way here.
        if (hold->pid == qint64(::getpid()) && hold->host == QSysInfo::machineHostName())
            hold.reset();
    }
    ::close(fd);
    return hold;
#else
    Q_UNUSED(identity);
    return std::nullopt;
#endif
}

QString agentHoldsText(const QString& device, const AgentHold& hold) {
    return QCoreApplication::translate(
               "AgentLock",
               "デバイス %1 はラインエージェント（ライン %2、PID %3）が使用中です。"
               "保守で使うときは、kqctl agent pause でステーションを一時停止してください。")
        .arg(device, hold.line)
        .arg(hold.pid);
}

AgentLock::AgentLock(QString identity, QString line)
    : identity_(std::move(identity))
    , line_(std::move(line)) {}

AgentLock::~AgentLock() {
    release();
}

bool AgentLock::take(QString* error, std::optional<AgentHold>* heldBy) {
#ifdef Q_OS_LINUX
    // Already holding the lock succeeds again.
    if (fd_ >= 0)
        return true;
    const QString path = agentLockPath(identity_);
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = QCoreApplication::translate("AgentLock", "ロックファイル %1 を開けません：%2")
                     .arg(path, systemError());
        return false;
    }
    // Whoever takes the lock over later may be another user of the machine.
    struct stat st {};
    // The owner widens the mode past the umask so that any user can open the file read-write
    // later.
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid())
        ::fchmod(fd, 0666);
    struct flock l = wholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &l) != 0) {
        // The lock is not waited for; EAGAIN or EACCES mean someone holds it, whose lines are read
        // for the message and heldBy.
        const bool held = errno == EAGAIN || errno == EACCES;
        if (held) {
            const AgentHold hold = holdIn(fd);
            if (heldBy)
                *heldBy = hold;
            *error = agentHoldsText(identity_, hold);
        } else {
            *error = QCoreApplication::translate("AgentLock", "ロックファイル %1 を開けません：%2")
                         .arg(path, systemError());
        }
        ::close(fd);
        return false;
    }
    // Written only once the lock is held, so a holder's lines are never overwritten by a process
    // that failed to take it.
    const QByteArray text = "line=" + line_.toUtf8() + "\npid=" + QByteArray::number(::getpid()) +
                            "\nhost=" + QSysInfo::machineHostName().toUtf8() +
                            "\ndevice=" + identity_.toUtf8() + "\n";
    // Emptied first, so shorter text leaves no tail of what was there.
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, text.constData(), size_t(text.size()), 0) != ssize_t(text.size())) {
        *error = QCoreApplication::translate("AgentLock", "ロックファイル %1 を開けません：%2")
                     .arg(path, systemError());
        ::close(fd);
        return false;
    }
    // The lock lasts as long as this descriptor stays open.
    fd_ = fd;
    return true;
#else
    Q_UNUSED(error);
    Q_UNUSED(heldBy);
    return true;
#endif
}

void AgentLock::release() {
#ifdef Q_OS_LINUX
    if (fd_ < 0)
        return;
    // Nobody's any more: what it said goes before the lock does.
    [[maybe_unused]] const int truncated = ::ftruncate(fd_, 0);
    ::close(std::exchange(fd_, -1));
#endif
}

} // namespace zz::devices
