#pragma once

// The audit report: every write, restore and rollback of a period (a
// changeover's steps among them) with who did it, on which computer, why,
// on which device or station, and each value it changed as old -> new, then
// what a check of the whole chain found. Plain values (QtCore only), so
// that the PDF helper draws what kqctl made without opening the history;
// made from the history by makeAuditReport() (history/history.h's Store),
// kept as CSV here, drawn as a PDF by printAuditReport() (history_print).

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

class QPagedPaintDevice;

namespace zz::history {

// A value an entry sent: its label, what the controller held before (as
// the entry before on that device knew it) and what it holds now.
struct AuditChange {
    QString item;
    QString before; // null: the entry before did not know it (or there was none)
    QString after;
    bool operator==(const AuditChange&) const = default;
};

struct AuditRow {
    qint64 id = 0;
    QDateTime time;    // local
    QString operation; // "write", "restore", "rollback"
    QString operationText;
    QString outcome; // "ok", "stopped"
    QString outcomeText;
    // Null where the history does not record them (entries of an older
    // program, a database without the column).
    QString operatorName;
    QString computer;
    QString reason;
    QString changeover; // the changeover a station's write was a step of
    QString station;
    QString device;
    QString file;
    QString note; // a stop's blocks, a set that could not be read
    std::vector<AuditChange> changes;
    bool operator==(const AuditRow&) const = default;
};

struct AuditReport {
    QDateTime from;  // local, inclusive
    QDateTime to;    // local, inclusive
    QString devices; // the filter as given; empty: every device
    QDateTime made;
    QString computer;   // the one the report was made on
    QString newestLink; // the chain's newest link as the file beside the history keeps it
    bool intact = false;
    QString fault;              // chainFaultName(), "unverified" when the check could not run
    qint64 faultAt = 0;         // the first entry that fails
    QString chainText;          // what the check found, in words
    std::vector<AuditRow> rows; // oldest first
    bool operator==(const AuditReport&) const = default;
};

// "—": a column the history does not record.
QString notRecorded();

// RFC 4180 in UTF-8 with a byte order mark, lines ended by CR LF, as the
// line report: a header row
//   id,time,operation,outcome,operator,computer,reason,station,device,file,changeover,item,old,new,note
// then a row a changed value (an entry that changed none: one row without
// item), the time in ISO 8601 with its offset from UTC; a value the
// history does not know is empty. The last row is the chain's: operation
// "chain", outcome "intact" or how it is broken, id the first entry that
// fails, note the words.
QByteArray auditCsv(const AuditReport& report);

// The report as JSON and back (what kqctl hands its PDF helper).
QJsonObject auditJson(const AuditReport& report);
std::optional<AuditReport> auditOfJson(const QByteArray& json);

// The report on `device` (a PDF writer): A4, in the listing's font, its
// heading (period, devices, the computer, the chain's newest link), an
// entry a row, the pages numbered, the chain's state at the end. False when
// the device could not start printing.
bool printAuditReport(QPagedPaintDevice& device, const AuditReport& report);

class Store;
struct AuditScope {
    QDateTime from; // inclusive
    QDateTime to;   // inclusive
    // The devices: a part of a name, or these exactly (as Store::Filter has them).
    QString device;
    std::optional<QStringList> devices;
    QString devicesText; // as the user named them, for the heading; empty: all
};
// The report of `scope` made from `store` (in the history library): the
// entries of the period oldest first, each compared with the entry before
// it on its device, and the whole chain checked. Nothing, with the reason,
// when the history cannot be read.
std::optional<AuditReport> makeAuditReport(Store& store, const AuditScope& scope,
                                           QString* error = nullptr);

} // namespace zz::history
