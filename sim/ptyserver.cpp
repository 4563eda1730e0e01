/*
 * Serves an Engine over a Linux pseudo-terminal from a worker thread. start makes a non-blocking
 * wake pipe and the terminal, then run loops: it moves due chunks from a queue into an output
 * buffer, writes what the non-blocking master end takes, and ppolls the master and the wake pipe
 * until input arrives or the next chunk falls due. Bytes read are handed to engine_.receive, whose
 * chunks join the queue. stop raises stop_, writes a wake byte and joins. mutex_ guards the paths,
 * the error text and the descriptors that callers read.
 */
#include "sim/ptyserver.h"

#include "common/systemerror.h"

#include <QFile>

#include <deque>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace zz::sim {

namespace {

QString systemError() {
    return errnoText(errno);
}

// While flooding, another 4096 'A' bytes are appended whenever fewer than this many wait, so the
// output buffer never grows past 8191 bytes.
constexpr qsizetype kFloodPiece = 4096;

} // namespace

PtyServer::PtyServer(Engine& engine)
    : engine_(engine) {}

PtyServer::~PtyServer() {
    stop();
}

bool PtyServer::start(const QString& linkPath) {
    // A second start while serving changes nothing and reports success.
    if (thread_.joinable())
        return true;
    linkPath_ = linkPath;
    // Non-blocking, so stop's wake write never blocks and the drain loop in run ends once the pipe
    // is empty.
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error_ = systemError();
        return false;
    }
    if (!openTerminal())
        return false;
    stop_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void PtyServer::stop() {
    if (thread_.joinable()) {
        // stop_ is set before the wake byte, so the loop, woken from ppoll, sees it at its next
        // test.
        stop_ = true;
        const char c = 0;
        [[maybe_unused]] const auto n = ::write(wake_[1], &c, 1);
        thread_.join();
    }
    closeTerminal();
    for (int& fd : wake_) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    // The link is removed on every stop, including when the thread never ran.
    if (!linkPath_.isEmpty())
        QFile::remove(linkPath_);
}

QString PtyServer::devicePath() const {
    std::lock_guard lock(mutex_);
    return linkPath_.isEmpty() ? slavePath_ : linkPath_;
}

QString PtyServer::errorText() const {
    std::lock_guard lock(mutex_);
    return error_;
}

bool PtyServer::openTerminal() {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    // name receives the path of the terminal's own end, which clients open.
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::lock_guard lock(mutex_);
        error_ = systemError();
        return false;
    }
    // Raw bytes both ways until a client sets the line up (it asks for the
    // same): no echo, no line editing, no CR/LF translation.
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B9600);
    ::cfsetospeed(&tio, B9600);
    ::tcsetattr(slave, TCSANOW, &tio);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);

    std::lock_guard lock(mutex_);
    master_ = master;
    // The server keeps the terminal's own end open, so that a client may
    // close and open it again without the terminal going away.
    slave_ = slave;
    slavePath_ = QString::fromLocal8Bit(name);
    if (!linkPath_.isEmpty()) {
        // QFile::link does not replace an existing file, and after a drop the old link still names
        // the closed device, so it is removed first.
        QFile::remove(linkPath_);
        if (!QFile::link(slavePath_, linkPath_)) {
            error_ = QStringLiteral("cannot link %1 to %2").arg(linkPath_, slavePath_);
            // The terminal stays open here; closeTerminal in stop closes it.
            return false;
        }
    }
    return true;
}

void PtyServer::closeTerminal() {
    std::lock_guard lock(mutex_);
    for (int* fd : {&master_, &slave_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void PtyServer::run() {
    // Wake when a byte is due, not up to 50 us later.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    std::deque<Chunk> pending;
    QByteArray out; // due, not yet taken by the terminal
    bool flooding = false;
    bool hangUp = false;
    char buffer[4096];
    while (!stop_) {
        const qint64 now = nowNs();
        // Once a hang-up is taken nothing more is moved, and a hang-up or endless chunk discards
        // every chunk queued after it.
        while (!hangUp && !pending.empty() && pending.front().dueNs <= now) {
            Chunk c = std::move(pending.front());
            pending.pop_front();
            out += c.bytes;
            if (c.endless) {
                flooding = true;
                pending.clear();
            }
            if (c.hangUp) {
                hangUp = true;
                pending.clear();
            }
        }
        if (flooding && out.size() < kFloodPiece)
            out += QByteArray(kFloodPiece, 'A');
        while (!out.isEmpty()) {
            // On a full terminal the write fails or takes nothing; the rest stays in out and
            // POLLOUT below waits for room.
            const auto n = ::write(master_, out.constData(), size_t(out.size()));
            if (n <= 0)
                break;
            out.remove(0, n);
        }
        // The line drops only after every byte of the hang-up chunk has gone out. If reopening
        // fails the thread ends, and stop still joins it.
        if (hangUp && out.isEmpty()) {
            // The device goes away under the client; a fresh one takes its place.
            closeTerminal();
            ++drops_;
            hangUp = false;
            flooding = false;
            if (!openTerminal())
                return;
            // Starts over so the following ppoll uses the new master descriptor.
            continue;
        }

        // POLLOUT is asked for only while bytes wait; otherwise a writable master would wake ppoll
        // at once.
        pollfd fds[2] = {{master_, short(POLLIN | (out.isEmpty() ? 0 : POLLOUT)), 0},
                         {wake_[0], POLLIN, 0}};
        timespec wait{};
        timespec* timeout = nullptr;
        // A timeout is set only when nothing waits to be written; with no pending chunk ppoll
        // waits for input or the wake byte alone.
        if (out.isEmpty() && !pending.empty()) {
            const qint64 ns = std::max<qint64>(0, pending.front().dueNs - nowNs());
            wait.tv_sec = ns / 1'000'000'000;
            wait.tv_nsec = ns % 1'000'000'000;
            timeout = &wait;
        }
        if (::ppoll(fds, 2, timeout, nullptr) < 0 && errno != EINTR)
            return;
        // POLLNVAL means the master descriptor is no longer open, and the thread ends.
        if (fds[0].revents & POLLNVAL)
            return;
        // Empties the wake pipe so the next ppoll does not return at once.
        if (fds[1].revents & POLLIN) {
            char drain[16];
            while (::read(wake_[0], drain, sizeof drain) > 0) {
            }
        }
        if (fds[0].revents & POLLIN) {
            const auto n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                if (flooding) {
                    // A new command ends the endless line.
                    flooding = false;
                    out.clear();
                }
                // Each read is stamped with the clock at that moment, and the engine's chunks
                // carry their own due times on that clock.
                for (Chunk& c : engine_.receive(QByteArray(buffer, n), nowNs()))
                    pending.push_back(std::move(c));
            }
        }
    }
}

} // namespace zz::sim
