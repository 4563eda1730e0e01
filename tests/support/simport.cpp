/*
 * Emulates a serial port in memory: write() hands the bytes to engine.receive, whose timed chunks
 * queue in pending_, and a single-shot precise timer wakes deliver() at the front chunk's due
 * time. deliver() moves every due chunk into incoming_, emits readyRead once, and calls schedule()
 * to arm the timer for the next chunk. An endless chunk turns on flooding, which adds 4 KiB per
 * millisecond until 64 KiB lie unread; a hang-up chunk marks the line lost and emits an error
 * while isOpen() stays true. close() resets all of this, so a later open() starts fresh.
 */
#include "support/simport.h"

#include "common/systemerror.h"

#include <QTimer>

#include <algorithm>

namespace zz::sim {

namespace {
// Nanoseconds per millisecond, for turning the engine's due times into timer intervals.
constexpr qint64 kMsNs = 1'000'000;
// Size of each flood refill; the unread buffer is capped at 16 of these.
constexpr qsizetype kFloodPiece = 4096;
} // namespace

SimPort::SimPort(QObject* parent)
    : link::SerialPort(parent)
    , timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &SimPort::deliver);
}

SimPort::~SimPort() = default;

void SimPort::failOpenWith(link::OpenError error, const QString& text) {
    failWith_ = error;
    failText_ = text;
}

QString SimPort::deviceName(int portNo) const {
    return QStringLiteral("sim:%1").arg(portNo);
}

bool SimPort::open(int portNo) {
    // Opening an open port succeeds without counting another open or changing the port number.
    if (open_)
        return true;
    // A configured failure repeats on every call until failOpenWith(None) is made.
    if (failWith_ != link::OpenError::None) {
        openError_ = failWith_;
        errorText_ = failText_;
        return false;
    }
    openError_ = link::OpenError::None;
    errorText_.clear();
    open_ = true;
    lost_ = false;
    openedPort_ = portNo;
    ++openCount_;
    return true;
}

void SimPort::close() {
    open_ = false;
    lost_ = false;
    flooding_ = false;
    pending_.clear();
    incoming_.clear();
    timer_->stop();
}

qint64 SimPort::write(const QByteArray& data) {
    if (!open_ || lost_)
        return -1;
    // Any write ends a flood; the engine's answer to it is queued after what is still pending.
    flooding_ = false;
    for (Chunk& c : engine.receive(data, nowNs()))
        pending_.push_back(std::move(c));
    schedule();
    return data.size();
}

QByteArray SimPort::readAll() {
    // Leaves incoming_ empty, so bytesAvailable() drops to zero.
    return std::exchange(incoming_, {});
}

void SimPort::schedule() {
    if (flooding_) {
        timer_->start(1);
        return;
    }
    if (pending_.empty()) {
        timer_->stop();
        return;
    }
    // Never synchronously: the bytes arrive through the event loop.
    const qint64 waitNs = std::max<qint64>(0, pending_.front().dueNs - nowNs());
    // Rounds up to whole milliseconds: 1,000,001 ns gives 2 ms, and a chunk already due gives 0
    // ms, which still fires through the event loop.
    timer_->start(int((waitNs + kMsNs - 1) / kMsNs));
}

void SimPort::deliver() {
    if (!open_ || lost_)
        return;
    const qint64 now = nowNs();
    QByteArray arrived;
    bool hangUp = false;
    // All chunks due by now are joined into one delivery and one readyRead.
    while (!pending_.empty() && pending_.front().dueNs <= now) {
        Chunk c = std::move(pending_.front());
        pending_.pop_front();
        arrived += c.bytes;
        // An endless chunk discards whatever was queued behind it; the flood takes over.
        if (c.endless) {
            flooding_ = true;
            pending_.clear();
        }
        // Nothing after a hang-up is delivered.
        if (c.hangUp) {
            hangUp = true;
            pending_.clear();
            break;
        }
    }
    // Like a real port's read buffer, what nobody reads stops growing.
    if (flooding_ && incoming_.size() < 16 * kFloodPiece)
        arrived += QByteArray(kFloodPiece, 'A');
    if (!arrived.isEmpty()) {
        incoming_ += arrived;
        emit readyRead();
    }
    // A readyRead handler may have closed the port; then open_ is false and no error is raised.
    if (hangUp && open_) {
        // As the real port does when the device goes away: an error while
        // the port still says it is open, in the same words.
        lost_ = true;
        errorText_ = portErrorText(PortError::Read, QString());
        emit errorOccurred(errorText_);
        return;
    }
    // Rearms for the next chunk, or for the next flood piece.
    schedule();
}

} // namespace zz::sim
