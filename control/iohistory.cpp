/*
 * Keeps the monitor's polls in a bounded ring and searches them by time. append() keeps times
 * non-decreasing along at(0) to at(size() - 1), which lets lowerBound and indexAt binary-search.
 * Once the ring is full, head_ marks the oldest slot and each append overwrites it. numberOf turns
 * a kept index into a count since the last clear, so the numbers from edges and failures stay
 * fixed as old polls drop out.
 */
#include "control/iohistory.h"

#include <algorithm>

namespace zz::control {

IoPoll IoPoll::of(const QDateTime& when, const IoReading& reading) {
    IoPoll poll;
    poll.timeMs = when.toMSecsSinceEpoch();
    // The offset is kept beside the UTC milliseconds, so time() gives back the same local wall
    // time even after the zone's offset changes.
    poll.utcOffsetS = when.offsetFromUtc();
    poll.bytes = reading.bytes;
    poll.failure = reading.failure;
    return poll;
}

QDateTime IoPoll::time() const {
    return QDateTime::fromMSecsSinceEpoch(timeMs, Qt::OffsetFromUTC, utcOffsetS);
}

IoHistory::IoHistory(int capacity)
    : capacity_(std::max(1, capacity)) {}

void IoHistory::append(IoPoll poll) {
    // Example: the latest poll is at 1000 ms and a new one is stamped 800, so the new one is kept
    // at 1000.
    if (!polls_.empty())
        poll.timeMs = std::max(poll.timeMs, last().timeMs);
    ++appended_;
    if (int(polls_.size()) < capacity_) {
        // Grown as a vector grows, but never past the ring's own size.
        if (polls_.size() == polls_.capacity())
            polls_.reserve(
                std::min(std::max<std::size_t>(64, polls_.capacity() * 2), std::size_t(capacity_)));
        polls_.push_back(std::move(poll));
        return;
    }
    // When the ring is full, this overwrites the oldest poll and moves head_ on, wrapping at the
    // end; with a capacity of 1, head_ stays 0.
    polls_[head_] = std::move(poll);
    head_ = (head_ + 1) % polls_.size();
}

void IoHistory::clear() {
    polls_.clear();
    head_ = 0;
    // Resetting this restarts the numbers at 0.
    appended_ = 0;
}

int IoHistory::lowerBound(qint64 timeMs) const {
    int low = 0;
    int high = size();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (at(mid).timeMs < timeMs)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

int IoHistory::indexAt(qint64 timeMs) const {
    // The first later than timeMs, then one back.
    int low = 0;
    int high = size();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (at(mid).timeMs <= timeMs)
            low = mid + 1;
        else
            high = mid;
    }
    // This is the upper bound minus one. With times 100, 200, 200, 300 and timeMs 200, the search
    // stops at 3 and returns 2, the later of the equal polls; timeMs 50 gives -1.
    return low - 1;
}

std::vector<IoHistory::Edge> IoHistory::edges(IoSignal signal) const {
    std::vector<Edge> found;
    // Holds the last good poll's state. It is unset until the first good poll, so that poll never
    // counts as an edge.
    std::optional<bool> level;
    for (int i = 0; i < size(); ++i) {
        const IoPoll& poll = at(i);
        if (!poll.ok())
            continue;
        const bool lit = poll.lit(signal);
        if (level && *level != lit)
            found.push_back({numberOf(i), lit});
        level = lit;
    }
    return found;
}

std::vector<qint64> IoHistory::failures() const {
    std::vector<qint64> found;
    for (int i = 0; i < size(); ++i) {
        if (!at(i).ok())
            found.push_back(numberOf(i));
    }
    return found;
}

} // namespace zz::control
