#pragma once

// What became of a station in a check or a changeover: one vocabulary for
// the line window's table, the report (CSV, PDF) and the scripts, one table
// of names.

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
    Failed,         // anything else (a refused recipe, a wrong answer, the reset)
    Stopped,        // stopped before anything of the recipe was sent
    Written,        // the recipe written and read back equal
    RolledBack,     // failed, and the snapshot is back (read back equal)
    RollbackFailed, // failed, and the snapshot could not be confirmed back
    NotWritten,     // refused or failed before the first block: untouched
};

// Its stable name in the report's CSV and for scripts: "not-checked",
// "running" (both Checking and Writing), "matches", "differs", "alarm",
// "no-answer", "failed", "stopped", "written", "rolled-back",
// "rollback-failed", "not-written".
const char* outcomeKey(Outcome outcome);
// Its words, as the table and the report show them: "未確認", "一致", ...
QString outcomeText(Outcome outcome);
// Every outcome, in the enumeration's order.
std::span<const Outcome> outcomes();

} // namespace zz::line
