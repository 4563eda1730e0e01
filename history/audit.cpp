/*
 * Turns an AuditReport into the CSV and JSON forms that audit.h describes, and reads the JSON form
 * back into a report. auditCsv builds one shared prefix of entry columns per row, writes a line
 * for each changed value, and ends with a row for the chain. auditJson nests each entry's changes,
 * and the chain's state, in objects whose keys auditOfJson reads back one by one. Texts that are
 * null (not recorded) go out as JSON null and come back as null QStrings, so the JSON keeps "not
 * recorded" apart from an empty text, which the CSV cannot. Times are written as ISO 8601 with
 * milliseconds and read back as local time.
 */
#include "history/audit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace zz::history {

namespace {

// Quotes a field only when it holds a comma, a double quote, CR or LF, and doubles each quote
// inside, so a"b,c becomes "a""b,c"; any other text goes out as it is.
QString csvField(const QString& text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QByteArray csvLine(const QStringList& fields) {
    QStringList quoted;
    for (const QString& f : fields)
        quoted << csvField(f);
    // The fields are joined by commas and the line is ended by CR LF, in UTF-8 to match the byte
    // order mark at the file's head.
    return quoted.join(u',').toUtf8() + "\r\n";
}

// An invalid time gives an empty text. Converting the time to a fixed offset equal to its own
// keeps the same instant but makes the ISO text carry that offset.
QString isoTime(const QDateTime& t) {
    return t.isValid() ? t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODateWithMs)
                       : QString();
}

// A text that may be null (not recorded) as JSON: null or the text.
QJsonValue nullable(const QString& text) {
    // An empty but non-null text stays the JSON string "", so only a value that was never recorded
    // becomes null.
    return text.isNull() ? QJsonValue() : QJsonValue(text);
}

// Anything but a string (JSON null, a missing key, a number) becomes a null QString, the reverse
// of nullable.
QString ofNullable(const QJsonValue& v) {
    return v.isString() ? v.toString() : QString();
}

// A missing or malformed text gives an invalid QDateTime; a valid one is turned into local time,
// as AuditRow and AuditReport keep their times.
QDateTime timeOf(const QJsonValue& v) {
    return QDateTime::fromString(v.toString(), Qt::ISODateWithMs).toLocalTime();
}

} // namespace

QString notRecorded() {
    return QStringLiteral("—");
}

QByteArray auditCsv(const AuditReport& report) {
    // The three bytes are UTF-8's byte order mark, which lets readers tell the file's encoding.
    QByteArray csv("\xEF\xBB\xBF");
    csv += "id,time,operation,outcome,operator,computer,reason,station,device,file,changeover,"
           "item,old,new,note\r\n";
    for (const AuditRow& r : report.rows) {
        // The eleven columns that every row of this entry shares; each row appends item, old, new
        // and note, giving the header's fifteen columns.
        const QStringList entry{QString::number(r.id),
                                isoTime(r.time),
                                r.operation,
                                r.outcome,
                                r.operatorName,
                                r.computer,
                                r.reason,
                                r.station,
                                r.device,
                                r.file,
                                r.changeover};
        // An entry that changed nothing still gets one row, with empty item, old and new cells, so
        // it is not lost from the CSV.
        if (r.changes.empty())
            csv += csvLine(QStringList(entry) << QString() << QString() << QString() << r.note);
        // Otherwise one row per changed value, with the entry's columns and its note repeated on
        // each row.
        for (const AuditChange& c : r.changes)
            csv += csvLine(QStringList(entry) << c.item << c.before << c.after << r.note);
    }
    // The chain row, fifteen cells: id is the first failing entry (empty while faultAt is 0), time
    // is when the report was made, outcome is "intact" or the fault, computer is the report's, and
    // the note holds the words.
    csv += csvLine({report.faultAt > 0 ? QString::number(report.faultAt) : QString(),
                    isoTime(report.made), QStringLiteral("chain"),
                    report.intact ? QStringLiteral("intact") : report.fault, QString(),
                    report.computer, QString(), QString(), QString(), QString(), QString(),
                    QString(), QString(), QString(), report.chainText});
    return csv;
}

// Four of the entry's texts (operator, computer, reason, changeover) and a change's old value go
// out through nullable; station, device, file and note are always plain strings.
QJsonObject auditJson(const AuditReport& report) {
    QJsonArray rows;
    for (const AuditRow& r : report.rows) {
        QJsonArray changes;
        for (const AuditChange& c : r.changes)
            changes.append(QJsonObject{{QStringLiteral("item"), c.item},
                                       {QStringLiteral("old"), nullable(c.before)},
                                       {QStringLiteral("new"), c.after}});
        rows.append(QJsonObject{{QStringLiteral("id"), r.id},
                                {QStringLiteral("time"), isoTime(r.time)},
                                {QStringLiteral("operation"), r.operation},
                                {QStringLiteral("operationText"), r.operationText},
                                {QStringLiteral("outcome"), r.outcome},
                                {QStringLiteral("outcomeText"), r.outcomeText},
                                {QStringLiteral("operator"), nullable(r.operatorName)},
                                {QStringLiteral("computer"), nullable(r.computer)},
                                {QStringLiteral("reason"), nullable(r.reason)},
                                {QStringLiteral("changeover"), nullable(r.changeover)},
                                {QStringLiteral("station"), r.station},
                                {QStringLiteral("device"), r.device},
                                {QStringLiteral("file"), r.file},
                                {QStringLiteral("note"), r.note},
                                {QStringLiteral("changes"), changes}});
    }
    QJsonObject chain{{QStringLiteral("intact"), report.intact},
                      {QStringLiteral("text"), report.chainText}};
    // "fault" is written only when the chain is broken, "entry" only for a positive faultAt, and
    // "newest" only when known; a key that is left out reads back as an empty text or 0.
    if (!report.intact)
        chain.insert(QStringLiteral("fault"), report.fault);
    if (report.faultAt > 0)
        chain.insert(QStringLiteral("entry"), report.faultAt);
    if (!report.newestLink.isEmpty())
        chain.insert(QStringLiteral("newest"), report.newestLink);
    return {{QStringLiteral("from"), isoTime(report.from)},
            {QStringLiteral("to"), isoTime(report.to)},
            {QStringLiteral("devices"), report.devices},
            {QStringLiteral("made"), isoTime(report.made)},
            {QStringLiteral("computer"), report.computer},
            {QStringLiteral("entries"), rows},
            {QStringLiteral("chain"), chain}};
}

// Nothing only when the bytes are not valid JSON or not an object. Any member that is missing or
// of the wrong type falls back to an empty text, false, 0 or an invalid time, so a partial
// document still gives a report.
std::optional<AuditReport> auditOfJson(const QByteArray& json) {
    QJsonParseError parsed;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parsed);
    if (parsed.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    AuditReport report;
    report.from = timeOf(o.value(QStringLiteral("from")));
    report.to = timeOf(o.value(QStringLiteral("to")));
    report.devices = o.value(QStringLiteral("devices")).toString();
    report.made = timeOf(o.value(QStringLiteral("made")));
    report.computer = o.value(QStringLiteral("computer")).toString();
    const QJsonObject chain = o.value(QStringLiteral("chain")).toObject();
    report.intact = chain.value(QStringLiteral("intact")).toBool();
    report.fault = chain.value(QStringLiteral("fault")).toString();
    report.faultAt = chain.value(QStringLiteral("entry")).toInteger();
    report.chainText = chain.value(QStringLiteral("text")).toString();
    report.newestLink = chain.value(QStringLiteral("newest")).toString();
    for (const QJsonValue& v : o.value(QStringLiteral("entries")).toArray()) {
        const QJsonObject e = v.toObject();
        AuditRow r;
        r.id = e.value(QStringLiteral("id")).toInteger();
        r.time = timeOf(e.value(QStringLiteral("time")));
        r.operation = e.value(QStringLiteral("operation")).toString();
        r.operationText = e.value(QStringLiteral("operationText")).toString();
        r.outcome = e.value(QStringLiteral("outcome")).toString();
        r.outcomeText = e.value(QStringLiteral("outcomeText")).toString();
        // The nullable columns go through ofNullable, so a JSON null comes back as a null QString,
        // which is how AuditRow marks a value the history did not record.
        r.operatorName = ofNullable(e.value(QStringLiteral("operator")));
        r.computer = ofNullable(e.value(QStringLiteral("computer")));
        r.reason = ofNullable(e.value(QStringLiteral("reason")));
        r.changeover = ofNullable(e.value(QStringLiteral("changeover")));
        r.station = e.value(QStringLiteral("station")).toString();
        r.device = e.value(QStringLiteral("device")).toString();
        r.file = e.value(QStringLiteral("file")).toString();
        r.note = e.value(QStringLiteral("note")).toString();
        for (const QJsonValue& c : e.value(QStringLiteral("changes")).toArray()) {
            const QJsonObject change = c.toObject();
            r.changes.push_back({change.value(QStringLiteral("item")).toString(),
                                 ofNullable(change.value(QStringLiteral("old"))),
                                 change.value(QStringLiteral("new")).toString()});
        }
        // Rows keep the array's order, which auditJson writes in the report's row order, oldest
        // first.
        report.rows.push_back(std::move(r));
    }
    return report;
}

} // namespace zz::history
