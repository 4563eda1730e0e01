#include "line/outcome.h"

#include <QCoreApplication>

#include <array>

namespace zz::line {

namespace {

struct Name {
    Outcome outcome;
    const char* key;
    const char* words;
};

// One row an outcome, in the enumeration's order.
constexpr std::array<Name, 13> kNames{{
    {Outcome::NotChecked, "not-checked", QT_TRANSLATE_NOOP("LineOutcome", "未確認")},
    {Outcome::Checking, "running", QT_TRANSLATE_NOOP("LineOutcome", "確認中")},
    {Outcome::Writing, "running", QT_TRANSLATE_NOOP("LineOutcome", "書き込み中")},
    {Outcome::Matches, "matches", QT_TRANSLATE_NOOP("LineOutcome", "一致")},
    {Outcome::Differs, "differs", QT_TRANSLATE_NOOP("LineOutcome", "相違")},
    {Outcome::Alarm, "alarm", QT_TRANSLATE_NOOP("LineOutcome", "アラーム")},
    {Outcome::NoAnswer, "no-answer", QT_TRANSLATE_NOOP("LineOutcome", "応答なし")},
    {Outcome::Failed, "failed", QT_TRANSLATE_NOOP("LineOutcome", "エラー")},
    {Outcome::Stopped, "stopped", QT_TRANSLATE_NOOP("LineOutcome", "中止")},
    {Outcome::Written, "written", QT_TRANSLATE_NOOP("LineOutcome", "書き込み済み")},
    {Outcome::RolledBack, "rolled-back", QT_TRANSLATE_NOOP("LineOutcome", "元に戻しました")},
    {Outcome::RollbackFailed, "rollback-failed", QT_TRANSLATE_NOOP("LineOutcome", "戻せません")},
    {Outcome::NotWritten, "not-written", QT_TRANSLATE_NOOP("LineOutcome", "書き込みなし")},
}};

constexpr bool inOrder() {
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (size_t(kNames[i].outcome) != i)
            return false;
    }
    return size_t(Outcome::NotWritten) + 1 == kNames.size();
}
static_assert(inOrder(), "one row an outcome, in the enumeration's order");

constexpr std::array<Outcome, kNames.size()> kOutcomes = [] {
    std::array<Outcome, kNames.size()> all{};
    for (size_t i = 0; i < kNames.size(); ++i)
        all[i] = kNames[i].outcome;
    return all;
}();

} // namespace

const char* outcomeKey(Outcome outcome) {
    return kNames[size_t(outcome)].key;
}

QString outcomeText(Outcome outcome) {
    return QCoreApplication::translate("LineOutcome", kNames[size_t(outcome)].words);
}

std::span<const Outcome> outcomes() {
    return kOutcomes;
}

} // namespace zz::line
