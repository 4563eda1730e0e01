#pragma once

// A line's approved recipes: for each station, the SHA-256 of the recipe
// file as it was approved, who approved it, on which computer, when and
// why. Kept beside the line file as LINE.kqline.approvals (JSON, replaced
// whole). With approvals in place a changeover writes only recipes that
// are still the files approved.

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zz::history {
class Recorder;
}

namespace zz::line {

struct Approval {
    QString station;
    QString recipe; // the recipe's absolute path
    QString sha256; // of its bytes as approved
    QString operatorName;
    QString computer;
    QDateTime time; // UTC
    QString reason;
    bool operator==(const Approval&) const = default;
};

struct Approvals {
    std::vector<Approval> approvals;
    // The approval of `station`, none when it has none.
    const Approval* find(const QString& station) const;
    // Puts `approval` in the place of its station's (or after the others).
    void put(Approval approval);
    bool operator==(const Approvals&) const = default;
};

// LINE.kqline.approvals.
QString approvalsPath(const QString& linePath);

// The approvals of the line at `linePath`: nothing with `*missing` set
// when it has none (no approvals in place), nothing with the reason in
// `error` when the file cannot be read or is not an approvals file.
std::optional<Approvals> readApprovals(const QString& linePath, QString* error,
                                       bool* missing = nullptr);
// Writes them beside the line file, whole or not at all.
bool writeApprovals(const QString& linePath, const Approvals& approvals, QString* error);

// Why the recipe at `recipePath` may not be written to `station` under
// `approvals` (none approved for it, another file, a file changed since
// its approval, approved by `applier` where `separate` keeps them apart),
// in lines naming the file and the approval; empty when it may.
QStringList approvalRefusal(const Approvals& approvals, const QString& station,
                            const QString& recipePath, const QString& applier, bool separate);

// An approval's words: "山田（line-pc-01）が 2026-12-01 08:00 に承認".
QString approvalText(const Approval& approval);
// An approval as the approvals file and kqctl's JSON give it.
QJsonObject approvalJson(const Approval& approval);

// The approval of `station`'s recipe at `recipePath` by `approver`
// (operator, computer, reason) as of now; nothing with the reason in
// `error` when the recipe cannot be read.
std::optional<Approval> approve(const QString& station, const QString& recipePath,
                                const QString& operatorName, const QString& computer,
                                const QString& reason, QString* error);

// The history's entry of an approval: operation "approve", the recipe's
// bytes as its set, the station and its device, no block of a controller.
void recordApproval(history::Recorder& recorder, const Approval& approval, const QString& device);

} // namespace zz::line
