// kqctl line approve: a line's recipes approved (their SHA-256, who, when,
// why, in LINE.kqline.approvals, each approval in the history); and the
// approvals a changeover is held to.

#include "kqctl/kqctl.h"

#include "common/policy.h"
#include "history/history.h"
#include "line/approvals.h"
#include "line/linefile.h"
#include "line/stationwork.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

namespace zz::kqctl {

// Each name given with --station is checked against the line before any file is read, so a
// mistyped station is a usage error and nothing is approved. With no --station, every station of
// the line is taken.
int approveRecipes(const Options& o, const QString& linePath, const line::Line& line) {
    const LineOptions& l = o.part<LineOptions>();
    for (const QString& name : l.stations) {
        if (!line.find(name))
            return usageError(QCoreApplication::translate(
                                  "KqctlLine", "ライン %1 にステーション「%2」はありません。")
                                  .arg(linePath, name));
    }
    QString error;
    bool missing = false;
    // A missing approvals file is not an error: approving starts from an empty set. Any other read
    // failure stops the command before a recipe is looked at.
    auto approvals = line::readApprovals(linePath, &error, &missing);
    if (!approvals && !missing)
        return dataError(error);
    if (!approvals)
        approvals = line::Approvals{};
    const history::Who& who = currentWho();
    // Each recipe checked as a changeover checks it: one that could not be
    // written is not approved, and nothing is.
    std::vector<line::Approval> made;
    QStringList refusals;
    for (const line::Station& s : line.stations) {
        // An empty --station list means every station. Otherwise only the named ones; their names
        // were already proved to exist above.
        if (!l.stations.isEmpty() && !l.stations.contains(s.name))
            continue;
        const QString path = line::recipePath(linePath, s);
        // Loaded with the command's own --group choice, so the approval covers the same blocks
        // that a changeover with that choice would check.
        const line::Recipe recipe = line::loadRecipe(path, true, l.groupInUse);
        if (!recipe.refusal.isEmpty()) {
            refusals << QCoreApplication::translate("KqctlLine", "%1：%2")
                            .arg(s.name, recipe.refusal.join(u' '));
            continue;
        }
        auto approval =
            line::approve(s.name, path, who.operatorName, who.computer, who.reason, &error);
        if (!approval) {
            refusals << QCoreApplication::translate("KqctlLine", "%1：%2").arg(s.name, error);
            continue;
        }
        made.push_back(std::move(*approval));
    }
    // Refusals are gathered for all stations before this test, so the operator sees every problem
    // at once. Because the approvals file is written only after this point, one refusal leaves the
    // file as it was.
    if (!refusals.isEmpty())
        return dataError(QCoreApplication::translate(
                             "KqctlLine", "承認できないレシピがあります。何も承認していません。") +
                         u'\n' + refusals.join(u'\n'));
    // No refusal and nothing made can only mean the selected set was empty, which happens when the
    // line has no stations.
    if (made.empty())
        return dataError(
            QCoreApplication::translate("KqctlLine", "ライン %1 にステーションがありません。")
                .arg(linePath));
    // The new approvals are merged into the set read above, and then the file is written once.
    for (const line::Approval& a : made)
        approvals->put(a);
    if (!line::writeApprovals(linePath, *approvals, &error))
        return failed(QCoreApplication::translate(
                          "KqctlLine", "承認ファイル %1 に保存できませんでした。原因：%2")
                          .arg(line::approvalsPath(linePath), error));
    // History is recorded only after the approvals file is saved. If the write fails, the history
    // gets no approval that the file lacks.
    for (const line::Approval& a : made)
        line::recordApproval(historyRecorder(), a, line.find(a.station)->device);
    const QString notice = historyNotice();
    if (o.json) {
        QJsonArray list;
        for (const line::Approval& a : made)
            list.append(line::approvalJson(a));
        QJsonObject doc{{QStringLiteral("command"), QStringLiteral("line approve")},
                        {QStringLiteral("status"), 0},
                        {QStringLiteral("line"), linePath},
                        {QStringLiteral("approvals"), line::approvalsPath(linePath)},
                        {QStringLiteral("approved"), list}};
        if (!notice.isEmpty())
            doc.insert(QStringLiteral("historyNotice"), lines(notice));
        // The approvals are already saved at this point, so a failure to print gives kFailed
        // rather than undoing anything.
        return printJson(doc) ? 0 : kFailed;
    }
    for (const line::Approval& a : made)
        out(QCoreApplication::translate("KqctlLine", "%1：%2  SHA-256 %3  %4")
                .arg(a.station, QDir::toNativeSeparators(a.recipe), a.sha256.left(16),
                     line::approvalText(a)));
    if (!notice.isEmpty())
        err(QStringLiteral("kqctl: ") + lines(notice));
    return 0;
}

// Without an approvals file the line is not held to approvals, and the changeover goes on
// unchanged. With a file, each recipe that still stands gets the refusal that approvalRefusal
// returns, which may be empty. std::nullopt means "go on"; a number is the exit code of a file
// that could not be read.
std::optional<int> holdToApprovals(const QString& linePath, std::vector<line::Recipe>& recipes) {
    QString error;
    bool missing = false;
    const auto approvals = line::readApprovals(linePath, &error, &missing);
    if (missing)
        return std::nullopt;
    if (!approvals)
        return dataError(error);
    // The separation policy is read once for all recipes. It is passed on with the current
    // operator so that approvalRefusal can compare the two.
    const bool separate = policy::approverSeparate();
    for (line::Recipe& recipe : recipes) {
        // Refused already, or a station the changeover leaves alone.
        if (!recipe.refusal.isEmpty() || !recipe.items)
            continue;
        recipe.refusal = line::approvalRefusal(*approvals, recipe.station, recipe.path,
                                               currentWho().operatorName, separate);
    }
    return std::nullopt;
}

} // namespace zz::kqctl
