#pragma once

// A controller's set from before a changeover written back, as it was read
// (its six replies), and read back: the one way a changeover is undone,
// whether a station's own write failed, another station of an atomic
// changeover did, or a confirmed changeover was not confirmed in time (its
// snapshot then taken from the history).

#include "history/recording.h"
#include "line/outcome.h"
#include "session/session.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zz::line {

// Where the snapshot written back is kept in the history: its entry's id,
// or while it waits in the queue its name there (one of them, or neither
// when it was not recorded).
struct SnapshotSource {
    qint64 entry = 0;
    QString queued;
};

struct RestoreResult {
    Rollback rollback = Rollback::None;
    std::optional<session::Failure> failure; // the failing step's
    bool ok() const { return rollback == Rollback::Held; }
};

// Writes the six `replies` (a read's, in read order) back to the
// controller, the copies blocks "04" and "05" carry included, and reads
// the controller again; Held only when every value read back equals the
// snapshot's. Each step goes into the history at `place` (`history` may be
// null): the write as a rollback of `source`, the read-back as a
// verification. A snapshot that does not decode whole writes nothing
// (Failed).
void restoreSnapshot(session::Session& session, const QList<QByteArray>& replies,
                     history::Recorder* history, const history::Place& place,
                     const SnapshotSource& source, std::function<void(RestoreResult)> done);

} // namespace zz::line
