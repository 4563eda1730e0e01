/*
 * Maps each Outcome to its stable key, its translatable Japanese words and its Verdict through one
 * constexpr table in which each row sits at its enumerator's number, so every lookup is a plain
 * array index. A compile-time check stops the build if a row is misplaced or the row count
 * disagrees with the enumeration. The list of all outcomes comes from the same table. Verdict and
 * rollback keys come from switches instead.
 */
#include "line/outcome.h"

#include <QCoreApplication>

#include <array>

namespace zz::line {

namespace {

// One row of the table: the outcome, which is also its index, its stable key, its source words for
// translation and its verdict.
struct Name {
    Outcome outcome;
    const char* key;
    const char* words;
    Verdict verdict;
};

constexpr Verdict kOk = Verdict::Ok;
constexpr Verdict kDiffers = Verdict::Differs;
constexpr Verdict kFailed = Verdict::Failed;

// One row an outcome, in the enumeration's order.
constexpr std::array<Name, 15> kNames{{
    {Outcome::NotChecked, "not-checked", QT_TRANSLATE_NOOP("LineOutcome", "未確認"), kFailed},
    {Outcome::Checking, "running", QT_TRANSLATE_NOOP("LineOutcome", "確認中"), kFailed},
    {Outcome::Writing, "running", QT_TRANSLATE_NOOP("LineOutcome", "書き込み中"), kFailed},
    {Outcome::Matches, "matches", QT_TRANSLATE_NOOP("LineOutcome", "一致"), kOk},
    {Outcome::Differs, "differs", QT_TRANSLATE_NOOP("LineOutcome", "相違"), kDiffers},
    {Outcome::Alarm, "alarm", QT_TRANSLATE_NOOP("LineOutcome", "アラーム"), kFailed},
    {Outcome::NoAnswer, "no-answer", QT_TRANSLATE_NOOP("LineOutcome", "応答なし"), kFailed},
    {Outcome::Failed, "failed", QT_TRANSLATE_NOOP("LineOutcome", "エラー"), kFailed},
    {Outcome::Stopped, "stopped", QT_TRANSLATE_NOOP("LineOutcome", "中止"), kFailed},
    {Outcome::Written, "written", QT_TRANSLATE_NOOP("LineOutcome", "書き込み済み"), kOk},
    {Outcome::RolledBack, "rolled-back", QT_TRANSLATE_NOOP("LineOutcome", "元に戻しました"),
     kFailed},
    {Outcome::RollbackFailed, "rollback-failed", QT_TRANSLATE_NOOP("LineOutcome", "戻せません"),
     kFailed},
    {Outcome::NotWritten, "not-written", QT_TRANSLATE_NOOP("LineOutcome", "書き込みなし"), kFailed},
    {Outcome::Refused, "refused", QT_TRANSLATE_NOOP("LineOutcome", "書き込めません"), kFailed},
    {Outcome::Stale, "stale", QT_TRANSLATE_NOOP("LineOutcome", "計画が古い"), kFailed},
}};

// True only when row i holds the enumerator numbered i for every row, and Stale's number plus one
// equals the row count (Stale is 14, and there are 15 rows).
constexpr bool inOrder() {
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (size_t(kNames[i].outcome) != i)
            return false;
    }
    return size_t(Outcome::Stale) + 1 == kNames.size();
}
static_assert(inOrder(), "one row an outcome, in the enumeration's order");

// Built at compile time from the table's first column, so outcomes() hands out a view of static
// storage that stays valid for the whole run.
constexpr std::array<Outcome, kNames.size()> kOutcomes = [] {
    std::array<Outcome, kNames.size()> all{};
    for (size_t i = 0; i < kNames.size(); ++i)
        all[i] = kNames[i].outcome;
    return all;
}();

} // namespace

// Indexes the table by the enumerator's number, which inOrder() ties to its row, so the argument
// must be one of the enumerators. Checking and Writing both give "running".
const char* outcomeKey(Outcome outcome) {
    return kNames[size_t(outcome)].key;
}

// The table marks the source words under the context "LineOutcome", so translating here with the
// same context gives the loaded translation, or the Japanese source when none is loaded.
QString outcomeText(Outcome outcome) {
    return QCoreApplication::translate("LineOutcome", kNames[size_t(outcome)].words);
}

std::span<const Outcome> outcomes() {
    return kOutcomes;
}

Verdict verdictOf(Outcome outcome) {
    return kNames[size_t(outcome)].verdict;
}

// A value outside the three enumerators falls through to "failed", as Failed itself does.
const char* verdictKey(Verdict verdict) {
    switch (verdict) {
    case Verdict::Ok:
        return "ok";
    case Verdict::Differs:
        return "differs";
    case Verdict::Failed:
        break;
    }
    return "failed";
}

// None gives nullptr rather than a key, as does any value outside the enumerators, so callers must
// check the result before using it.
const char* rollbackKey(Rollback rollback) {
    switch (rollback) {
    case Rollback::None:
        break;
    case Rollback::Held:
        return "held";
    case Rollback::Differs:
        return "differs";
    case Rollback::Unread:
        return "unread";
    case Rollback::Failed:
        return "failed";
    }
    return nullptr;
}

} // namespace zz::line
