#pragma once

// The entries a read, a write or a verification leaves, as the window and
// kqctl record them alike.

#include "history/history.h"
#include "session/session.h"
#include "verify/comparison.h"

namespace zz::history {

// Where a set went or came from.
struct Place {
    int portNo = 0;  // the port number it was named by, else 0
    QString device;  // as the session opened it (made stable here)
    QString version; // the controller's, when known
    QString file;    // the file the set came from or goes to
};
// The place of `session`'s port; `byNumber`: the user named it by its number.
Place placeOf(const session::Session& session, bool byNumber, const QString& file = {});

// The six blocks of a read that succeeded.
void recordRead(Recorder& recorder, const Place& place,
                std::span<const transfer::DecodedBlock> blocks);
// A write: the snapshot read before it, when there was one, then the set
// sent, when any block was sent (a write that stopped part-way as such).
void recordWrite(Recorder& recorder, const Place& place, const params::ParameterSet& sent,
                 const session::WriteResult& written);
// A verification against the controller whose read succeeded: the set
// read (its six blocks) and whether it matched.
void recordVerify(Recorder& recorder, const Place& place,
                  std::span<const transfer::DecodedBlock> blocks,
                  const std::vector<verify::Difference>& differences);

} // namespace zz::history
