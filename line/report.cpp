/*
 * Turns a Report into CSV bytes. The output is a UTF-8 byte order mark, a fixed header line and
 * one CRLF-ended line per row. Each row repeats the report's operator, computer and reason.
 * reportTitle() gives the translated heading for a check report or a write report.
 */
#include "line/report.h"

#include <QCoreApplication>
#include <QStringList>

namespace zz::line {

namespace {

QString csvField(const QString& text) {
    // A field stays bare unless it holds a comma, a quote, a CR or an LF. Then inner quotes are
    // doubled and the whole is quoted: a,"b becomes "a,""b".
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

QString reportTitle(Report::Kind kind) {
    return kind == Report::Kind::Check ? QCoreApplication::translate("Line", "全数確認の結果")
                                       : QCoreApplication::translate("Line", "書き込みの結果");
}

QByteArray reportCsv(const Report& report) {
    // The byte order mark marks the bytes as UTF-8 so that the Japanese text is read correctly.
    QByteArray csv("\xEF\xBB\xBF");
    csv += "station,device,recipe,outcome,state,alarm,time,details,operator,computer,reason\r\n";
    for (const ReportRow& r : report.rows) {
        // An invalid time leaves its column empty. A valid one is written with its own UTC offset
        // and milliseconds, in the same form the plan file uses.
        const QStringList fields{
            r.station,
            r.device,
            r.recipe,
            r.outcome,
            r.state,
            r.alarm,
            r.when.isValid()
                ? r.when.toOffsetFromUtc(r.when.offsetFromUtc()).toString(Qt::ISODateWithMs)
                : QString(),
            r.details,
            report.operatorName,
            report.computer,
            report.reason};
        QStringList quoted;
        for (const QString& f : fields)
            quoted << csvField(f);
        csv += quoted.join(u',').toUtf8() + "\r\n";
    }
    return csv;
}

} // namespace zz::line
