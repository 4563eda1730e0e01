// kqctl history: the entries the window and kqctl recorded, one entry, two
// compared, an entry saved as a parameter file.

#include "kqctl/kqctl.h"

#include "history/audit.h"
#include "history/history.h"
#include "history/recording.h"
#include "line/linefile.h"

#include "common/settingsstore.h"
#include "files/kqdfile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zz::kqctl {

namespace {

// An operation that sends blocks to the controller.
bool writes(history::Operation operation) {
    // Only these three operations count as writing, so Verify and any other operation do not.
    return operation == history::Operation::Write || operation == history::Operation::Restore ||
           operation == history::Operation::Rollback;
}

// An empty list is shown as the translated word for "none" rather than as nothing.
QString blockList(const QStringList& blocks) {
    return blocks.isEmpty() ? QCoreApplication::translate("Kqctl", "なし")
                            : blocks.join(QStringLiteral(", "));
}

// The fixed keys are always present and the time is written in UTC ISO form with milliseconds.
// Every key after them is added only when it has a value, for example "port" only when portNo is
// above 0.
QJsonObject entryJson(const history::Entry& e) {
    QJsonObject o{{QStringLiteral("id"), e.id},
                  {QStringLiteral("time"), e.time.toUTC().toString(Qt::ISODateWithMs)},
                  {QStringLiteral("operation"), QString::fromLatin1(operationName(e.operation))},
                  {QStringLiteral("outcome"), QString::fromLatin1(outcomeName(e.outcome))},
                  {QStringLiteral("device"), e.device},
                  {QStringLiteral("program"), e.program}};
    if (e.portNo > 0)
        o.insert(QStringLiteral("port"), e.portNo);
    if (!e.version.isEmpty())
        o.insert(QStringLiteral("version"), e.version);
    if (!e.file.isEmpty())
        o.insert(QStringLiteral("file"), e.file);
    // "confirmed" is present for every writing operation even when it is empty, so an empty array
    // there means no block was confirmed.
    if (writes(e.operation))
        o.insert(QStringLiteral("confirmed"), QJsonArray::fromStringList(e.confirmed));
    // "blocks" is always present, possibly empty, and comes from knownBlocks.
    o.insert(QStringLiteral("blocks"), QJsonArray::fromStringList(history::knownBlocks(e)));
    if (e.source > 0)
        o.insert(QStringLiteral("source"), e.source);
    if (!e.station.isEmpty())
        o.insert(QStringLiteral("station"), e.station);
    if (!e.changeover.isEmpty())
        o.insert(QStringLiteral("changeover"), e.changeover);
    if (!e.detail.isEmpty())
        o.insert(QStringLiteral("detail"), history::detailJson(e));
    // Who and why: null on the entries recorded before they were kept.
    o.insert(QStringLiteral("operator"), e.who ? QJsonValue(e.who->operatorName) : QJsonValue());
    o.insert(QStringLiteral("computer"), e.who ? QJsonValue(e.who->computer) : QJsonValue());
    o.insert(QStringLiteral("reason"), e.who ? QJsonValue(e.who->reason) : QJsonValue());
    return o;
}

// A chain link is written as its entry id and signature.
QJsonObject linkJson(const history::ChainLink& link) {
    return {{QStringLiteral("id"), link.id}, {QStringLiteral("signature"), link.signature}};
}

// One line an entry: number, local time, operation, outcome, device, file.
QString entryLine(const history::Entry& e) {
    // The port is appended first and the station put in front after it. For example, station S,
    // device D and port 2 give "S：D（ポート2）".
    QString device = e.device;
    if (e.portNo > 0)
        device = QCoreApplication::translate("Kqctl", "%1（ポート%2）").arg(e.device).arg(e.portNo);
    if (!e.station.isEmpty())
        device = QCoreApplication::translate("Kqctl", "%1：%2").arg(e.station, device);
    // The id is right-aligned to six characters. The time is shown in local time, unlike the UTC
    // time of the JSON.
    QString line = QStringLiteral("%1  %2  %3  %4  %5")
                       .arg(e.id, 6)
                       .arg(e.time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                            operationText(e.operation), outcomeText(e.outcome), device);
    if (!e.file.isEmpty())
        line += QStringLiteral("  ") + e.file;
    // The who text is added whenever it is present, and the reason only when it is not empty.
    if (e.who)
        line += QStringLiteral("  ") + history::whoText(e);
    if (e.who && !e.who->reason.isEmpty())
        line += QCoreApplication::translate("Kqctl", "  理由：%1").arg(e.who->reason);
    return line;
}

// Only a whole number above zero is accepted. "0", "-3" and "12a" all give nullopt.
std::optional<qint64> entryId(const QString& text) {
    bool ok = false;
    const qint64 id = text.toLongLong(&ok);
    return ok && id > 0 ? std::optional(id) : std::nullopt;
}

// What the history has to tell (a database set aside), once, on stderr.
QString tellHistory() {
    // The notice is also returned, so a caller can tell whether anything was said.
    const QString notice = historyRecorder().takeNotice();
    if (!notice.isEmpty())
        err(QStringLiteral("kqctl: ") + lines(notice));
    return notice;
}

// The devices of the history that the names of -d stand for (a station of
// --line by its device), or a part of a name; nothing when no -d.
std::optional<history::Store::Filter> deviceFilter(const HistoryOptions& o, int* status) {
    // With no -d, an empty filter is returned, which restricts nothing.
    history::Store::Filter filter;
    if (o.devices.isEmpty())
        return filter;
    std::optional<line::Line> stations;
    // The --line file is read only when it is given. A read failure sets status through dataError
    // and returns nullopt.
    if (!o.lineFile.isEmpty()) {
        QString error;
        stations = line::readLineFile(o.lineFile, &error);
        if (!stations) {
            *status = dataError(error);
            return std::nullopt;
        }
    }
    QString error;
    const QStringList recorded = historyRecorder().store().devices(&error);
    const QMap<int, QString> stored = storedPortDevices(*makeUserSettingsStore());
    QStringList devices;
    for (const QString& given : o.devices) {
        QString name = given;
        bool station = false;
        if (stations) {
            // Station names must match exactly. When several stations have the name, the last
            // one's device is used.
            for (const line::Station& s : stations->stations) {
                if (s.name == given) {
                    name = s.device;
                    station = true;
                }
            }
        }
        // The name is resolved against the devices recorded in the history and the devices stored
        // for the ports in the user settings.
        const QStringList named = history::devicesNamed(name, recorded, stored);
        devices << named;
        // A part of a name, when it names no device as a whole.
        if (named.isEmpty() && !station && !history::isDeviceName(name) && o.devices.size() == 1)
            filter.device = given;
    }
    // Different names can resolve to the same device, for example two stations on one device, so
    // duplicates are removed.
    devices.removeDuplicates();
    // device and devices never both restrict the filter: when a partial name is set, the list is
    // left empty.
    if (filter.device.isEmpty())
        filter.devices = devices;
    return filter;
}

// Lists entries through the filter built from -d, --op, the operator, --since and the limit. It
// prints them as JSON or as one line each.
int list(const Options& o) {
    const HistoryOptions& h = o.part<HistoryOptions>();
    int status = 0;
    auto filter = deviceFilter(h, &status);
    if (!filter)
        return status;
    filter->operation = history::operationOf(h.operation);
    filter->operatorName = h.operatorName;
    filter->since = h.since;
    filter->limit = h.limit;
    QString error;
    const auto entries = historyRecorder().store().list(*filter, &error);
    // In JSON mode the notice is taken without printing, so it can go into the document as
    // "historyNotice". It is taken before the result is checked.
    const QString notice = o.json ? historyRecorder().takeNotice() : tellHistory();
    if (!entries)
        return dataFailure(
            QCoreApplication::translate("Kqctl", "履歴を読めません。原因：%1").arg(error));
    // filtered only chooses which empty-history message is printed. The limit is not counted here.
    const bool filtered =
        !h.devices.isEmpty() || filter->operation || h.since.isValid() || !h.operatorName.isEmpty();
    if (o.json) {
        QJsonArray list;
        for (const history::Entry& e : *entries)
            list.append(entryJson(e));
        QJsonObject doc{{QStringLiteral("command"), o.name},
                        {QStringLiteral("status"), 0},
                        {QStringLiteral("database"), historyRecorder().store().path()},
                        {QStringLiteral("entries"), list}};
        if (!notice.isEmpty())
            doc.insert(QStringLiteral("historyNotice"), lines(notice));
        // "chain" appears only when the store has a recorded link.
        if (const auto link = historyRecorder().store().recordedLink())
            doc.insert(QStringLiteral("chain"), linkJson(*link));
        return printJson(doc) ? 0 : kFailed;
    }
    // Both empty messages name the database path, so the reader knows which history was read.
    if (entries->empty() && filtered)
        out(QCoreApplication::translate("Kqctl", "条件に合う記録は履歴にありません。（%1）")
                .arg(historyRecorder().store().path()));
    else if (entries->empty())
        out(QCoreApplication::translate("Kqctl", "履歴に記録はありません。（%1）")
                .arg(historyRecorder().store().path()));
    for (const history::Entry& e : *entries)
        out(entryLine(e));
    // The chain's end, for the reader to keep: a later history that lacks
    // it has lost its tail.
    if (const auto link = historyRecorder().store().recordedLink())
        out(QCoreApplication::translate("Kqctl", "最新の署名：%1")
                .arg(history::chainLinkText(*link)));
    return 0;
}

// positional[0] is the word "verify", so any further argument is an error. The extra words are
// quoted in the message.
int verifyChain(const Options& o) {
    if (o.positional.size() != 1)
        return usageError(QCoreApplication::translate(
                              "Kqctl", "history verify には番号もファイルも指定しません：%1")
                              .arg(o.positional.mid(1).join(u' ')));
    QString error;
    const auto report = historyRecorder().store().verifyChain(&error);
    const QString notice = o.json ? historyRecorder().takeNotice() : tellHistory();
    if (!report)
        return dataFailure(
            QCoreApplication::translate("Kqctl", "履歴を検証できません。原因：%1").arg(error));
    // A chain that is not intact gives kChainBroken. A failure to print the JSON gives kFailed
    // instead.
    const int status = report->intact() ? 0 : kChainBroken;
    const QString text = history::chainReportText(*report);
    if (o.json) {
        QJsonObject doc{{QStringLiteral("command"), QStringLiteral("history verify")},
                        {QStringLiteral("status"), status},
                        {QStringLiteral("database"), historyRecorder().store().path()},
                        {QStringLiteral("intact"), report->intact()},
                        {QStringLiteral("entries"), report->entries},
                        {QStringLiteral("signed"), report->signedEntries},
                        {QStringLiteral("unsigned"), report->unsignedEntries},
                        {QStringLiteral("text"), text}};
        if (!report->intact()) {
            QJsonObject fault{
                {QStringLiteral("kind"), QString::fromLatin1(chainFaultName(report->fault))}};
            // "entry" and "other" are included only when they are above 0.
            if (report->at > 0)
                fault.insert(QStringLiteral("entry"), report->at);
            if (report->other > 0)
                fault.insert(QStringLiteral("other"), report->other);
            doc.insert(QStringLiteral("fault"), fault);
        }
        if (report->newest)
            doc.insert(QStringLiteral("newest"), linkJson(*report->newest));
        // The recorded link is reported only when its id is above 0.
        if (report->recorded && report->recorded->id > 0)
            doc.insert(QStringLiteral("chain"), linkJson(*report->recorded));
        if (!notice.isEmpty())
            doc.insert(QStringLiteral("historyNotice"), lines(notice));
        return printJson(doc) ? status : kFailed;
    }
    out(text);
    if (report->recorded && report->recorded->id > 0)
        out(QCoreApplication::translate("Kqctl", "最新の署名：%1")
                .arg(history::chainLinkText(*report->recorded)));
    return status;
}

// The audit report of a period: CSV on stdout, or a CSV or PDF file by its
// name's ending. Status 5 when the chain is not intact, as history verify.
int report(const Options& o) {
    const HistoryOptions& h = o.part<HistoryOptions>();
    if (o.positional.size() != 1)
        return usageError(QCoreApplication::translate(
                              "Kqctl", "history report には番号もファイルも指定しません：%1")
                              .arg(o.positional.mid(1).join(u' ')));
    // The period comes only from --from and --to, so --op and --since are rejected rather than
    // ignored.
    if (!h.operation.isEmpty() || h.since.isValid())
        return usageError(QCoreApplication::translate(
            "Kqctl", "history report の期間は --from と --to で指定します（--op、--since は"
                     "使えません）。"));
    // Without -o the report goes to stdout. The type follows the ending regardless of case:
    // "a.PDF" is a PDF and "a.txt" is refused.
    const QString output = h.output.output.isEmpty() ? QStringLiteral("-") : h.output.output;
    const bool pdf = output.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
    if (!isStdio(output) && !pdf && !output.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        return usageError(
            QCoreApplication::translate(
                "Kqctl", "-o には .pdf か .csv で終わるファイル名を指定してください：%1")
                .arg(output));
    if (isStdio(output) && o.json)
        return usageError(
            QCoreApplication::translate("Kqctl", "-o - と --json は同時に指定できません。"));
    // The existing-file check is skipped for stdout.
    if (const auto refused =
            isStdio(output) ? std::nullopt : refuseExisting(output, h.output.force))
        return dataError(*refused);
    int status = 0;
    const auto filter = deviceFilter(h, &status);
    if (!filter)
        return status;
    history::AuditScope scope;
    // The default window ends now and starts 30 days before its end. For example, --to alone gives
    // the 30 days up to that time.
    scope.to = h.to.isValid() ? h.to : QDateTime::currentDateTime();
    scope.from = h.from.isValid() ? h.from : scope.to.addDays(-30);
    // A start after the end is a usage error that shows both times in ISO form.
    if (scope.from > scope.to)
        return usageError(
            QCoreApplication::translate("Kqctl", "--from が --to より後です：%1 ～ %2")
                .arg(scope.from.toString(Qt::ISODate), scope.to.toString(Qt::ISODate)));
    scope.device = filter->device;
    scope.devices = filter->devices;
    // devicesText keeps the -d names as typed, not the devices they were resolved to.
    scope.devicesText = h.devices.join(QStringLiteral(", "));
    QString error;
    const auto made = history::makeAuditReport(historyRecorder().store(), scope, &error);
    // Unlike list, the notice goes to stderr here in both modes.
    tellHistory();
    if (!made)
        return dataFailure(
            QCoreApplication::translate("Kqctl", "履歴を読めません。原因：%1").arg(error));
    // The verdict is returned only after the report is written, so a broken chain still produces
    // the report.
    const int verdict = made->intact ? 0 : kChainBroken;
    if (pdf) {
        // Drawn by the helper from the report made here.
        const QByteArray json = QJsonDocument(history::auditJson(*made)).toJson();
        if (const auto failure =
                drawPdf({QStringLiteral("--audit"), QStringLiteral("-"), output}, json, output))
            return *failure;
    } else if (isStdio(output)) {
        QString reason;
        if (!writeStdout(history::auditCsv(*made), &reason))
            return failed(saveFailure(output, reason));
        // CSV on stdout returns here, without the confirmation or chain text, so stdout holds only
        // the CSV.
        return verdict;
    } else {
        QString reason;
        if (!saveWhole(output, history::auditCsv(*made), &reason))
            return failed(saveFailure(output, reason));
    }
    if (o.json) {
        QJsonObject doc{{QStringLiteral("command"), QStringLiteral("history report")},
                        {QStringLiteral("status"), verdict},
                        {QStringLiteral("output"), output}};
        // Every key of the audit JSON is merged into the document. A key with the same name
        // replaces the one set above.
        const QJsonObject all = history::auditJson(*made);
        for (const QString& key : all.keys())
            doc.insert(key, all.value(key));
        return printJson(doc) ? verdict : kFailed;
    }
    if (isStdio(output))
        err(QCoreApplication::translate("Kqctl", "監査報告書を標準出力に出力しました。"));
    else
        out(QCoreApplication::translate("Kqctl", "監査報告書（%n件）を %1 に出力しました。",
                                        nullptr, int(made->rows.size()))
                .arg(output));
    // The chain text follows the confirmation in text mode.
    out(made->chainText);
    return verdict;
}

// readEntry(), and what the history has to tell beside it, on stderr.
std::optional<std::pair<history::Entry, files::FileItems>> entryItems(const QString& text,
                                                                      int* status) {
    // The notice is printed after readEntry, whether or not the read succeeded.
    auto got = readEntry(text, status);
    tellHistory();
    return got;
}

// positional[1] is the entry number. The entry's fields are shown, then its values with groupInUse
// set.
int show(const Options& o) {
    if (o.positional.size() != 2)
        return usageError(
            QCoreApplication::translate("Kqctl", "表示する履歴の番号を一つ指定してください。"));
    int status = 0;
    const auto got = entryItems(o.positional[1], &status);
    if (!got)
        return status;
    const auto& [entry, items] = *got;
    if (o.json) {
        QJsonObject doc = entryJson(entry);
        doc.insert(QStringLiteral("command"), o.name);
        doc.insert(QStringLiteral("status"), 0);
        doc.insert(QStringLiteral("values"), itemsJson(items, true));
        return printJson(doc) ? 0 : kFailed;
    }
    out(entryLine(entry));
    if (!entry.version.isEmpty())
        out(QCoreApplication::translate("Kqctl", "  バージョン：%1").arg(entry.version));
    if (!entry.changeover.isEmpty())
        out(QCoreApplication::translate("Kqctl", "  ラインの切り替え：%1").arg(entry.changeover));
    // The label for the source entry depends on whether the operation was a rollback.
    if (entry.source > 0)
        out((entry.operation == history::Operation::Rollback
                 ? QCoreApplication::translate("Kqctl", "  戻した記録：%1")
                 : QCoreApplication::translate("Kqctl", "  書き戻した記録：%1"))
                .arg(entry.source));
    // For a writing operation the line appears even when nothing was confirmed, and then shows
    // "none".
    if (!entry.confirmed.isEmpty() || writes(entry.operation))
        out(QCoreApplication::translate("Kqctl", "  確認されたブロック：%1")
                .arg(blockList(entry.confirmed)));
    // The values of the other blocks are the file's, not the controller's.
    const QStringList known = history::knownBlocks(entry);
    // The known blocks are listed only when the entry knows fewer than all blocks.
    if (history::commonBlocks(known, history::allBlocks()).size() < history::allBlocks().size())
        out(QCoreApplication::translate("Kqctl", "  コントローラーの値として知っているブロック：%1")
                .arg(blockList(known)));
    // The differences are shown only for a Verify entry.
    if (!entry.detail.isEmpty() && entry.operation == history::Operation::Verify)
        out(QCoreApplication::translate("Kqctl", "  相違：%1").arg(history::detailText(entry)));
    for (const QString& line : itemLines(items, true))
        out(line);
    return 0;
}

// Compares entry A with another entry, with a file, or with the same device's previous entry. Only
// blocks that both sides know as controller values are compared.
int diff(const Options& o) {
    if (o.positional.size() < 2 || o.positional.size() > 3)
        return usageError(QCoreApplication::translate(
            "Kqctl", "比べる履歴の番号と、もう一つの番号かファイルを指定して"
                     "ください。"));
    int status = 0;
    const auto a = entryItems(o.positional[1], &status);
    if (!a)
        return status;
    QString right;
    files::FileItems b;
    // Only the values both sides know the controller held are compared.
    QStringList otherKnows = history::allBlocks();
    qint64 otherId = 0;
    // A third argument that is not a valid number is read as a file. "12" names an entry, while
    // "0" or "a.kqd" names a file.
    if (o.positional.size() == 3 && !entryId(o.positional[2])) {
        QString error;
        const auto items = readFile(o.positional[2], &error);
        if (!items)
            return dataError(error);
        b = *items;
        right = shownFileName(o.positional[2]);
    } else {
        // Without a second: the entry of the same device before it.
        QString second = o.positional.size() == 3 ? o.positional[2] : QString();
        if (second.isEmpty()) {
            QString error;
            // nullopt with an empty error means there is no earlier entry. With an error set, the
            // history could not be read.
            const auto earlier = historyRecorder().store().before(a->first.id, a->first.device,
                                                                  std::nullopt, &error);
            if (!earlier && !error.isEmpty())
                return dataFailure(
                    QCoreApplication::translate("Kqctl", "履歴を読めません。原因：%1").arg(error));
            if (earlier)
                second = QString::number(earlier->id);
            // When there is no earlier entry, the error names both the entry and its device.
            if (second.isEmpty())
                return dataError(QCoreApplication::translate(
                                     "Kqctl", "履歴の記録 %1 より前に、%2 の記録はありません。")
                                     .arg(a->first.id)
                                     .arg(a->first.device));
        }
        const auto other = entryItems(second, &status);
        if (!other)
            return status;
        b = other->second;
        right = QStringLiteral("#%1").arg(other->first.id);
        // A file side keeps allBlocks, so it counts as knowing every block.
        otherKnows = history::knownBlocks(other->first);
        otherId = other->first.id;
    }
    const QString left = QStringLiteral("#%1").arg(a->first.id);
    const QStringList leftKnows = history::knownBlocks(a->first);
    // When no block is common, the message names the other entry only when there is one.
    const QStringList both = history::commonBlocks(leftKnows, otherKnows);
    if (both.isEmpty())
        return dataError(
            otherId > 0
                ? QCoreApplication::translate(
                      "Kqctl",
                      "履歴の記録 %1 と %2 には、どちらもコントローラーの値として知っている"
                      "ブロックがありません。")
                      .arg(a->first.id)
                      .arg(otherId)
                : QCoreApplication::translate(
                      "Kqctl", "履歴の記録 %1 には、コントローラーの値として知っているブロックが"
                               "ありません。")
                      .arg(a->first.id));
    const verify::SetComparison compared =
        verify::compareSets(files::setOfItems(a->second, true), b);
    if (compared.outOfRange)
        return dataError(verify::outOfRangeMessage(*compared.outOfRange));
    // Only differences in blocks that both sides know are kept.
    const auto differences = history::knownDifferences(compared.differences, leftKnows, otherKnows);
    QStringList uncompared;
    // Blocks outside the common list are reported as uncompared, in the order of allBlocks.
    for (const QString& block : history::allBlocks()) {
        if (!both.contains(block))
            uncompared << block;
    }
    // Each side's label, "#id" or the shown file name, serves as both its JSON value and its shown
    // name.
    return reportDiff(o, {left, left}, {right, right}, differences, uncompared);
}

// Saves the entry's stored kqd to -o. The number and -o are both required.
int exportEntry(const Options& o) {
    const OutputOptions& given = o.part<HistoryOptions>().output;
    if (o.positional.size() != 2)
        return usageError(
            QCoreApplication::translate("Kqctl", "保存する履歴の番号を一つ指定してください。"));
    if (given.output.isEmpty())
        return usageError(
            QCoreApplication::translate("Kqctl", "保存先のファイルを -o で指定してください。"));
    int status = 0;
    const auto got = entryItems(o.positional[1], &status);
    if (!got)
        return status;
    QString reason;
    // For stdout, --json is refused and no existing-file check applies.
    if (isStdio(given.output)) {
        if (o.json)
            return usageError(
                QCoreApplication::translate("Kqctl", "-o - と --json は同時に指定できません。"));
        if (!writeStdout(got->first.kqd, &reason))
            return failed(saveFailure(given.output, reason));
        return 0;
    }
    // An existing file is refused unless force is given.
    if (const auto refused = refuseExisting(given.output, given.force))
        return dataError(*refused);
    // The set as it was recorded, byte for byte.
    if (!saveWhole(given.output, got->first.kqd, &reason))
        return failed(saveFailure(given.output, reason));
    if (o.json)
        return printJson({{QStringLiteral("command"), o.name},
                          {QStringLiteral("status"), 0},
                          {QStringLiteral("id"), got->first.id},
                          {QStringLiteral("output"), given.output}})
                   ? 0
                   : kFailed;
    out(QCoreApplication::translate("Kqctl", "履歴の記録 %1 を %2 に保存しました。")
            .arg(got->first.id)
            .arg(given.output));
    return 0;
}

} // namespace

// Parses the number, fetches the entry and parses its stored kqd. On failure it returns nullopt
// and sets *status.
std::optional<std::pair<history::Entry, files::FileItems>> readEntry(const QString& text,
                                                                     int* status) {
    const auto id = entryId(text);
    if (!id) {
        *status = usageError(
            QCoreApplication::translate("Kqctl", "履歴の番号は1以上の数字です：%1").arg(text));
        return std::nullopt;
    }
    QString error;
    bool missing = false;
    auto entry = historyRecorder().store().get(*id, &error, &missing);
    // Only a missing entry with no notice is a dataError. Otherwise it is a dataFailure, with the
    // notice and the error joined by CRLF.
    if (!entry) {
        // An entry the history does not hold is the command line's mistake;
        // a history that cannot be read, or was set aside as damaged, is not.
        const QString notice = historyRecorder().takeNotice();
        *status =
            missing && notice.isEmpty()
                ? dataError(error)
                : dataFailure(notice.isEmpty() ? error : notice + QStringLiteral("\r\n") + error);
        return std::nullopt;
    }
    // A stored set that cannot be parsed is a data error that names the entry id.
    auto items = files::readItems(entry->kqd, &error);
    if (!items) {
        *status = dataError(
            QCoreApplication::translate("Kqctl", "履歴の記録 %1 のデータを読めません。原因：%2")
                .arg(*id)
                .arg(error));
        return std::nullopt;
    }
    return std::pair{std::move(*entry), std::move(*items)};
}

// Dispatches on the first positional word through a table.
int runHistory(const Options& o) {
    // The list without a word; an entry shown, compared or saved with one.
    struct Subcommand {
        const char* name;
        int (*run)(const Options&);
    };
    static const Subcommand kSubcommands[] = {{"", list},
                                              {"show", show},
                                              {"diff", diff},
                                              {"export", exportEntry},
                                              {"verify", verifyChain},
                                              {"report", report}};
    // value(0) gives an empty string when there is no positional, which matches the "" entry for
    // list.
    const QString what = o.positional.value(0);
    for (const Subcommand& s : kSubcommands) {
        if (what == QLatin1String(s.name))
            return s.run(o);
    }
    // An unknown word is a usage error that quotes the word.
    return usageError(
        QCoreApplication::translate(
            "Kqctl",
            "history の後には show、diff、export、verify、report のどれかを指定してください：%1")
            .arg(what));
}

} // namespace zz::kqctl
