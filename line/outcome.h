#pragma once

// What became of a station in a check, a plan or a changeover: one
// vocabulary for the line window's table, the report (CSV, PDF), kqctl, the
// plan file and the scripts, one table of names.

#include <QString>

#include <span>

namespace zz::line {

enum class Outcome {
    NotChecked,     // not asked yet
    Checking,       // a check runs
    Writing,        // a changeover runs
    Matches,        // the controller holds the recipe
    Differs,        // the controller holds other values
    Alarm,          // the controller answered with its alarm
    NoAnswer,       // no answer, the device cannot be opened or went away
    Failed,         // anything else (a wrong answer, the reset)
    Stopped,        // stopped before anything of the recipe was sent
    Written,        // the recipe written and read back equal
    RolledBack,     // failed, and the snapshot is back (read back equal)
    RollbackFailed, // failed, and the snapshot could not be confirmed back
    NotWritten,     // refused or failed before the first block: untouched
    Refused,        // the recipe cannot be read or fails the write's checks: not read
    Stale,          // the controller or the recipe changed after the plan: not written
};

// What an outcome comes to where kqctl tells of many controllers at once:
// a controller's lines (stdout or stderr), the summary's count and the JSON
// `outcome`.
enum class Verdict {
    Ok,      // done as asked
    Differs, // the controller answered, and holds other values
    Failed,  // anything else, a stop included
};

// Its stable name in the report's CSV and for scripts: "not-checked",
// "running" (both Checking and Writing), "matches", "differs", "alarm",
// "no-answer", "failed", "stopped", "written", "rolled-back",
// "rollback-failed", "not-written", "refused", "stale".
const char* outcomeKey(Outcome outcome);
// Its words, as the table and the report show them: "未確認", "一致", ...
QString outcomeText(Outcome outcome);
// Every outcome, in the enumeration's order.
std::span<const Outcome> outcomes();
// The outcome's verdict (one column of the table), and the verdict's stable
// name: "ok", "differs", "failed".
Verdict verdictOf(Outcome outcome);
const char* verdictKey(Verdict verdict);

// What became of a changeover's rollback, which tells RolledBack from
// RollbackFailed and why.
enum class Rollback {
    None,    // nothing to undo
    Held,    // the snapshot written back and read back equal
    Differs, // written back, but read back otherwise
    Unread,  // written back, but the read-back failed
    Failed,  // the snapshot could not be written back
};
// Its stable name for scripts: "held", "differs", "unread", "failed";
// nothing for None.
const char* rollbackKey(Rollback rollback);

} // namespace zz::line
