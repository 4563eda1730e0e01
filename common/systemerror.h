#pragma once

#include <QFileDevice>
#include <QString>

namespace zz {

// The one table of the words for what the system reports: an errno value,
// a file's failure, a serial port's failure and a failure of the history's
// database, each in the user's language, saying what happened and, where
// the user can do something about it, what. The system's own text (in
// English whatever the locale) never stands in a message; where it adds
// facts a program can use it in a field of its own (kqctl's JSON).

// An errno value: the usual ones told plainly, any other by its number and
// symbolic name.
QString errnoText(int error);

// The errno value whose system text `systemText` is (as strerror() or Qt
// gives it, in the words of the moment's locale); 0 when it is none.
int errnoOfText(const QString& systemText);

// Any system text (a process that did not start, a socket): the errno
// value it tells, whole or after its last ": ", else a plain "failed".
QString systemErrorText(const QString& systemText);

// A file's failure: the errno value behind its error text where there is
// one, else the kind of failure Qt names. `writing`: the file was to be
// written, and a refusal says whether the file, its folder or the file
// system is read-only.
QString fileErrorText(QFileDevice::FileError error, const QString& systemText);
QString fileErrorText(const QFileDevice& file, bool writing = false);

// A serial port's failure, by the kind the port names (as QSerialPort
// does).
enum class PortError {
    None,
    DeviceNotFound,
    Permission,
    Open,
    Write,
    Read,
    Resource,
    Unsupported,
    Unknown,
    Timeout,
    NotOpen,
};
QString portErrorText(PortError error, const QString& systemText);

// A failure of the history's database (`path`), by SQLite's result code
// (the primary code is its low byte); `unsure` when SQLite gave none.
QString databaseErrorText(int sqliteCode, const QString& path);

// Why writing `path` failed with the errno value `error`: a read-only
// file told apart from a read-only folder and a read-only file system,
// anything else as errnoText() says it.
QString writeFailureText(const QString& path, int error);

} // namespace zz
