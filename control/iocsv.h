#pragma once

#include "control/iohistory.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace zz::control {

// The I/O monitor's recording as CSV (RFC 4180, ASCII, lines ended by CR
// LF): a header, then a line a poll. The window's recording, its alarm files
// and `kqctl monitor --csv` all write it.
//
//   time,forcedRun,run,frontPartSensor,fullSensor,alarm,stopped,pickUpOk,full,byte1,byte2,byte3,failure
//   2024-05-01T10:15:30.200+09:00,0,0,1,0,0,1,1,0,20,40,26,
//   2024-05-01T10:15:30.400+09:00,,,,,,,,,,,,controller-error 04
//
// The time is the poll's local time in ISO 8601 with milliseconds and its
// offset from UTC; each signal 1 while its lamp is lit, 0 while dark (the
// order and names of ioSignalKey()); the three status bytes in upper-case
// hexadecimal; a failed poll has only its time and its failure. With
// several controllers a device column follows the time.

QByteArray ioCsvHeader(bool withDevice = false);
// A null `device`: no device column.
QByteArray ioCsvLine(const IoPoll& poll, const QString& device = QString());
// "2024-05-01T10:15:30.200+09:00".
QString isoTime(qint64 timeMs, int utcOffsetS);

// A CSV file written line by line, each line straight to the system (no
// buffer in the program), so that a crash loses at most the line being
// written and a full disk fails the line that did not fit. A line that
// could not be written whole is taken back: the file always ends with a
// whole line (or is empty, when not even the header fitted).
class IoCsvFile {
public:
    IoCsvFile() = default;
    IoCsvFile(const IoCsvFile&) = delete;
    IoCsvFile& operator=(const IoCsvFile&) = delete;

    // Creates `path`, or empties it, and writes `header`; false, with the
    // reason in `error`, when it cannot.
    bool open(const QString& path, const QByteArray& header, QString* error);
    // One line (ended already); false, with the reason, when not all of it
    // was written: what was is taken back, and the file closes.
    bool write(const QByteArray& line, QString* error);
    void close();
    bool isOpen() const { return file_.isOpen(); }
    QString path() const { return path_; }
    // The lines written after the header.
    qint64 lines() const { return lines_; }
    // The system's error number of the last failure, 0 when it gave none.
    int errorNumber() const { return errno_; }

private:
    bool fail(QString* error);
    QFile file_;
    QString path_;
    qint64 lines_ = 0;
    qint64 whole_ = 0; // the bytes of the whole lines written, the header included
    int errno_ = 0;
};

} // namespace zz::control
