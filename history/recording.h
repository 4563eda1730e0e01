#pragma once

// The entries a read, a write or a verification leaves, as the window and
// kqctl record them alike. An entry claims only what happened: the blocks
// it knows the controller held, a file only once it was written.

#include "history/history.h"
#include "session/session.h"
#include "verify/comparison.h"

#include <functional>

namespace zz::history {

// Where a set went or came from.
struct Place {
    int portNo = 0;          // the port number it was named by, else 0
    QString device;          // as the session opened it (made stable here)
    QString version;         // the controller's, when known
    QString file;            // the file the set came from or went to (once written)
    QString station;         // a line's station, when the work was for one
    QString changeover = {}; // the line's changeover it was a step of
    // Who asked and why, when not the recorder's own (a request to an agent).
    std::optional<Who> who = {};
};
// The place of `session`'s port; `byNumber`: the user named it by its number.
Place placeOf(const session::Session& session, bool byNumber, const QString& file = {});

// The six blocks of a read that succeeded.
void recordRead(Recorder& recorder, const Place& place,
                std::span<const transfer::DecodedBlock> blocks);
// The snapshot before a write: the controller's six blocks as read before
// the first block went out. Its name in the queue (see
// Entry::sourceQueued), empty when it could not be recorded.
QString recordSnapshot(Recorder& recorder, const Place& place,
                       std::span<const transfer::DecodedBlock> blocks);
// What a write hands its snapshot to (session::WriteOptions::snapshotTaken)
// so that it is in the history before the controller changes; its name in
// the queue goes to `*queued` when given. Null without a recorder.
std::function<void(const session::ReadResult&)> snapshotRecorder(Recorder* recorder, Place place,
                                                                 QString* queued = nullptr);

// A write that sent a block: the set sent, the blocks the controller
// confirmed (which the entry knows), one that stopped part-way as such. A
// write that sent no block leaves no entry.
void recordWrite(Recorder& recorder, const Place& place, const params::ParameterSet& sent,
                 const session::WriteResult& written);
// The same for entry `from` written back (operation "restore").
void recordRestore(Recorder& recorder, const Place& place, const Entry& from,
                   const session::WriteResult& written);
// The same for a snapshot written back after a changeover failed
// (operation "rollback"); `snapshotQueued` is the snapshot's name in the
// queue, empty when it was not recorded; `snapshotEntry` its id once it was
// moved into the database (0: unknown).
void recordRollback(Recorder& recorder, const Place& place, const params::ParameterSet& snapshot,
                    const QString& snapshotQueued, const session::WriteResult& written,
                    qint64 snapshotEntry = 0);
// A verification against the controller whose read succeeded: the set
// read (its six blocks) and whether it matched.
void recordVerify(Recorder& recorder, const Place& place,
                  std::span<const transfer::DecodedBlock> blocks,
                  const std::vector<verify::Difference>& differences);

// Of `differences` (two sets compared), the values that both sides know:
// those carried by a block of `a` and of `b` (knownBlocks() of an entry;
// every block for a file or the screen).
std::vector<verify::Difference> knownDifferences(const std::vector<verify::Difference>& differences,
                                                 const QStringList& a, const QStringList& b);
// The data blocks ("02", "04", "00", "01", "03", "05", in read order) that
// `a` and `b` both know.
QStringList commonBlocks(const QStringList& a, const QStringList& b);
// Every data block, for a side that knows all (a file, the screen).
QStringList allBlocks();

} // namespace zz::history
