#pragma once

// The report of a line's last check or changeover: a row a station, kept
// as CSV (line_file) and printed as a PDF in the listing's style
// (line_print).

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

class QPagedPaintDevice;

namespace zz::line {

struct ReportRow {
    QString station;
    QString device;
    QString recipe;
    QString outcome; // for scripts: "matches", "differs", "written", "rolled-back", ...
    QString state;   // in words, as the table shows it: "一致", "元に戻しました", ...
    QString alarm;   // the controller's alarm code, if it answered with one
    QDateTime when;  // the station's answer; invalid when it was not asked
    QString details; // the differences, or what failed and what became of the station
    bool operator==(const ReportRow&) const = default;
};

struct Report {
    enum class Kind { Check, Changeover };
    Kind kind = Kind::Check;
    QString lineFile; // the line file's path; empty for a line not saved yet
    QDateTime when;   // the run's start
    std::vector<ReportRow> rows;
    // Who ran it, on which computer, and why (a changeover's reason).
    QString operatorName = {};
    QString computer = {};
    QString reason = {};
    bool operator==(const Report&) const = default;
};

// "全数確認の結果" / "書き込みの結果".
QString reportTitle(Report::Kind kind);

// RFC 4180 in UTF-8 with a byte order mark (so that a spreadsheet reads
// the names right), lines ended by CR LF:
//   station,device,recipe,outcome,state,alarm,time,details,operator,computer,reason
// the time in ISO 8601 with its offset from UTC.
QByteArray reportCsv(const Report& report);

// The report on `device` (a PDF writer, a printer), in the listing's font,
// as many pages as the stations need. False when the device could not
// start printing.
bool printReport(QPagedPaintDevice& device, const Report& report);

} // namespace zz::line
