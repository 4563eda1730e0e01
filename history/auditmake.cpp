// The audit report made from the history: the writes of a period with the
// values each changed, and the chain's state.

#include "history/audit.h"
#include "history/history.h"
#include "history/recording.h"

#include "files/kqdfile.h"
#include "params/fields.h"
#include "verify/comparison.h"

#include <QCoreApplication>
#include <QHash>
#include <QSysInfo>

namespace zz::history {

namespace {

// The columns a later schema records beside an entry.
const QString kOperator = QStringLiteral("operator");
const QString kComputer = QStringLiteral("computer");
const QString kReason = QStringLiteral("reason");
const QString kChangeover = QStringLiteral("changeover");

bool changes(Operation operation) {
    return operation == Operation::Write || operation == Operation::Restore ||
           operation == Operation::Rollback;
}

// The values `entry` sent that the controller now holds (the blocks it
// knows), each with what the controller held before as `before` knew it:
// a value both know is listed when it changed, a value `before` does not
// know always, its old value unknown.
std::vector<AuditChange> changesOf(const Entry& entry, const Entry* before, QString* note) {
    std::vector<AuditChange> found;
    const auto items = files::readItems(entry.kqd);
    if (!items) {
        *note = QCoreApplication::translate("History", "記録されたデータを読めません。");
        return found;
    }
    const QStringList knows = knownBlocks(entry);
    std::optional<files::FileItems> old = before ? files::readItems(before->kqd) : std::nullopt;
    const QStringList oldKnows = old ? knownBlocks(*before) : QStringList();
    // Compared as `kqctl history diff` compares two entries.
    std::vector<verify::Difference> differences;
    if (old) {
        const verify::SetComparison compared =
            verify::compareSets(files::setOfItems(*old, true), *items);
        if (compared.outOfRange)
            old.reset(); // nothing compared: every value's old one unknown
        else
            differences = knownDifferences(compared.differences, oldKnows, knows);
    }
    for (const verify::FileRow& row : verify::fileTable()) {
        const auto field = row.item.field;
        const bool repeat = row.item.repeat;
        if (!knowsItem(knows, field, repeat))
            continue;
        const QString label = params::fieldLabel(field, repeat);
        if (old && knowsItem(oldKnows, field, repeat)) {
            for (const verify::Difference& d : differences) {
                if (d.field == field && d.repeat == repeat)
                    found.push_back({label, d.screen, d.other});
            }
        } else {
            found.push_back({label, QString(), items->at(row.item).text});
        }
    }
    return found;
}

} // namespace

std::optional<AuditReport> makeAuditReport(Store& store, const AuditScope& scope, QString* error) {
    QString ignored;
    QString& why = error ? *error : ignored;
    Store::Filter filter;
    filter.device = scope.device;
    filter.devices = scope.devices;
    filter.since = scope.from;
    filter.until = scope.to;
    const auto listed = store.listWith(filter, {kOperator, kComputer, kReason, kChangeover}, &why);
    if (!listed)
        return std::nullopt;
    AuditReport report;
    report.from = scope.from;
    report.to = scope.to;
    report.devices = scope.devicesText;
    report.computer = QSysInfo::machineHostName();
    // The entry before each one on its device: the one listed last, or
    // for a device's first of the period the one before the period.
    QHash<QString, Entry> last;
    for (const Store::Listed& l : *listed) {
        const Entry& e = l.entry;
        if (!last.contains(e.device)) {
            QString failed;
            if (auto earlier = store.before(e.id, e.device, std::nullopt, &failed))
                last.insert(e.device, std::move(*earlier));
            else if (!failed.isEmpty()) {
                why = failed;
                return std::nullopt;
            }
        }
        if (changes(e.operation)) {
            AuditRow r;
            r.id = e.id;
            r.time = e.time.toLocalTime();
            r.operation = QString::fromLatin1(operationName(e.operation));
            r.operationText = operationText(e.operation);
            r.outcome = QString::fromLatin1(outcomeName(e.outcome));
            r.outcomeText = outcomeText(e.outcome);
            r.operatorName = l.more.value(kOperator);
            r.computer = l.more.value(kComputer);
            r.reason = l.more.value(kReason);
            r.changeover = l.more.value(kChangeover);
            r.station = e.station;
            r.device = e.device;
            r.file = e.file;
            if (!e.detail.isEmpty())
                r.note = detailText(e);
            const auto before = last.constFind(e.device);
            QString unreadable;
            r.changes = changesOf(e, before == last.cend() ? nullptr : &*before, &unreadable);
            if (!unreadable.isEmpty())
                r.note = r.note.isEmpty() ? unreadable : r.note + u'\n' + unreadable;
            report.rows.push_back(std::move(r));
        }
        last.insert(e.device, e);
    }
    // The whole chain, whatever the period: an entry of it can only be
    // trusted while the chain holds.
    QString failed;
    const auto chain = store.verifyChain(&failed);
    report.made = QDateTime::currentDateTime();
    if (const auto link = store.recordedLink())
        report.newestLink = chainLinkText(*link);
    if (chain) {
        report.intact = chain->intact();
        report.fault = QString::fromLatin1(chainFaultName(chain->fault));
        report.faultAt = chain->at;
        report.chainText = chainReportText(*chain);
    } else {
        report.fault = QStringLiteral("unverified");
        report.chainText =
            QCoreApplication::translate("History", "履歴を検証できません。原因：%1").arg(failed);
    }
    return report;
}

} // namespace zz::history
