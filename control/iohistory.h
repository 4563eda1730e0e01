#pragma once

#include "control/iobits.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace zz::control {

// The I/O monitor polls the controller's status five times a second, in the
// window and in kqctl alike.
inline constexpr int kPollMs = 200;

// What one poll of the I/O monitor brought: the status bytes, or why it
// failed.
struct IoReading {
    std::optional<IoBytes> bytes;
    // When it failed: the failure's name, as scripts read it ("timeout",
    // "controller-error 04").
    QString failure{};
    bool ok() const { return bytes.has_value(); }
};

// One poll as the monitor keeps it: when it was answered, and what it brought.
struct IoPoll {
    qint64 timeMs = 0;  // milliseconds since 1970-01-01 UTC
    int utcOffsetS = 0; // the local time's offset from UTC then, in seconds
    std::optional<IoBytes> bytes;
    QString failure{};

    static IoPoll of(const QDateTime& when, const IoReading& reading);
    bool ok() const { return bytes.has_value(); }
    // The lamps of a good poll (all dark for a failed one).
    IoLamps lamps() const { return bytes ? ioLamps(*bytes) : IoLamps{}; }
    bool lit(IoSignal signal) const { return lamps()[size_t(signal)]; }
    // The local time of the poll, with its offset.
    QDateTime time() const;
};

// The polls of the time line: a ring of the latest ones, at most one hour
// of them at five a second. The oldest goes when a new one comes to a full
// ring, so the memory it takes is bounded whatever the run's length.
class IoHistory {
public:
    static constexpr int kCapacity = 60 * 60 * 5;

    explicit IoHistory(int capacity = kCapacity);

    // Keeps `poll` as the latest. The time line never runs back: a poll
    // stamped before the latest (the system clock set back) is kept at the
    // latest's time.
    void append(IoPoll poll);
    void clear();

    int capacity() const { return capacity_; }
    int size() const { return int(polls_.size()); }
    bool isEmpty() const { return polls_.empty(); }
    // The polls kept, the oldest first: 0 to size() - 1.
    const IoPoll& at(int i) const { return polls_[(head_ + size_t(i)) % polls_.size()]; }
    const IoPoll& last() const { return at(size() - 1); }
    // How many polls were appended since the start (or the last clear()),
    // those no longer kept included.
    qint64 appended() const { return appended_; }
    // The number of at(i) among them all: 0 for the first ever appended.
    qint64 numberOf(int i) const { return appended_ - size() + i; }

    // The first poll kept at or after `timeMs`; size() when there is none.
    int lowerBound(qint64 timeMs) const;
    // The poll in force at `timeMs`: the latest at or before it; -1 when
    // every poll kept is later.
    int indexAt(qint64 timeMs) const;

    // A change of one signal: the number of the first good poll that shows
    // the new state, and whether the lamp came on. A failed poll between two
    // good ones changes nothing.
    struct Edge {
        qint64 number;
        bool rising;
        bool operator==(const Edge&) const = default;
    };
    std::vector<Edge> edges(IoSignal signal) const;
    // The numbers of the failed polls kept.
    std::vector<qint64> failures() const;

    // The memory the ring takes at most, its failure texts aside (each a
    // few dozen bytes, and a failure stops the window's polling).
    static constexpr std::size_t boundBytes(int capacity = kCapacity) {
        return std::size_t(capacity) * sizeof(IoPoll);
    }

private:
    int capacity_;
    std::vector<IoPoll> polls_;
    // Where the oldest poll stands in polls_ once the ring is full.
    std::size_t head_ = 0;
    qint64 appended_ = 0;
};

} // namespace zz::control
