#pragma once

// kqctl line: the line changed over as a whole (apply --atomic,
// --confirm-within), a changeover on trial confirmed (line confirm), and a
// line's changeovers left overdue rolled back before any other work on it.

#include "kqctl/options.h"
#include "kqctl/runner.h"

#include "line/linechangeover.h"
#include "line/stationwork.h"
#include "session/fleet.h"

#include <QMap>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zz::kqctl {

// What a station's own changeover came to, in `c`'s report (its lines and
// JSON); the same for every apply.
void reportChangeover(Runner& run, Controller& c, const QString& recipePath,
                      const line::ChangeoverResult& r);

// A station that a saved plan leaves alone (its state in the plan,
// `planned`), reported: nothing was sent to it.
void reportLeftAlone(Runner& run, Controller& c, line::Outcome planned);

// The changeover of every station on the fleet as one line: held until the
// line is decided, then reported. `whole` keeps it while the run lasts.
// `leftAlone` (empty, or a member each): the state in a saved plan of a
// station that takes no part, reported as reportLeftAlone() does.
void changeOverWhole(Runner& run, session::Fleet& fleet, const std::vector<line::Recipe>& recipes,
                     const LineOptions& l, const QString& linePath,
                     std::unique_ptr<line::LineChangeover>& whole,
                     const std::vector<std::optional<line::Outcome>>& leftAlone = {});

// Before any work on the line `linePath`: its overdue changeovers rolled
// back (told on stderr). With `refusePending`, a changeover still waiting
// for its confirmation refuses the work. The status to end with, or
// nothing to go on.
std::optional<int> settleChangeovers(const QString& linePath, const QMap<int, QString>& stored,
                                     bool refusePending);

// line confirm LINE.kqline: the line's pending changeover confirmed.
int confirmLine(const QString& linePath, bool json);

} // namespace zz::kqctl
