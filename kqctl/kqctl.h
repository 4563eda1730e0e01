#pragma once

// The parts of kqctl that its commands share: output, usage errors, the
// parameter file and the printing of values and differences.

#include "files/fileitems.h"
#include "kqctl/messages.h"
#include "kqctl/options.h"
#include "params/parameterset.h"
#include "verify/comparison.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zz::history {
class Recorder;
struct Entry;
struct Who;
} // namespace zz::history
namespace zz::line {
struct Line;
struct Recipe;
} // namespace zz::line

namespace zz::kqctl {

// The exit statuses. With several controllers the worst counts: a device
// that could not be opened over a failure over a stale plan over a change
// pending over success.
constexpr int kFailed = 1;      // a controller failed or differed, a file was not written
constexpr int kUsage = 2;       // the command line is wrong; nothing was sent
constexpr int kCannotOpen = 3;  // a device could not be opened
constexpr int kPending = 4;     // line check, line plan: a station differs from its recipe
constexpr int kChainBroken = 5; // history verify: the history is not as it was recorded
constexpr int kStale = 6;       // line apply PLAN: a station changed after the plan, not written
// The worse of two statuses: 3 over 1 over 6 over 4 over 0.
int worseStatus(int a, int b);

// A line (or lines) on stdout or stderr, in UTF-8.
void out(const QString& text);
void err(const QString& text);
// From now on out() writes to stderr: stdout carries a file ("-o -").
void messagesToStderr();
// Writes `bytes` to stdout and flushes it; false with the reason in `error`.
// Once stdout could not be written (a full disk, a closed pipe) it is lost:
// out() no longer writes to it, and the caller, who tells the user, ends
// the work that writes there.
bool writeStdout(const QByteArray& bytes, QString* error);
// Flushes stdout; false with the reason in `error` when it is lost.
bool flushStdout(QString* error);
// Stdout was lost, and why.
bool stdoutLost();
// The same, and a pipe on stdout whose reader went away is lost too.
bool probeStdout();
QString stdoutLostReason();
// A message's lines (joined with CR LF, as message boxes show them) joined with LF.
QString lines(const QString& text);
// "kqctl: " + the message on stderr, with the hint to --help; returns kUsage.
int usageError(const QString& text);
// "kqctl: " + the message on stderr, without the hint: the command line is
// right, but what it names cannot be used (a file, a folder); returns kUsage.
int dataError(const QString& text);
// "kqctl: " + the message on stderr: kqctl could not do what it was asked
// (a helper missing, an output not written); returns kFailed.
int failed(const QString& text);
// A history or other data that could not be used through no fault of the
// command line: "kqctl: " + the message, kind "data"; returns kFailed.
int dataFailure(const QString& text);
// The history kqctl records into and reads ($XDG_DATA_HOME/zozavado).
history::Recorder& historyRecorder();
// Who the history's entries name from now on: --operator (else
// ZOZAVADO_OPERATOR, else the login name), this computer, and --reason.
void setWho(const Options& o);
const history::Who& currentWho();
// A write, a restore or a changeover without a reason where one is
// required (and an approval without one, always): refused before anything
// is opened or sent, the message told; its status (kUsage).
std::optional<int> refuseWithoutReason(const Options& o);
// Closes the history's database, before the application ends.
void closeHistory();
// What the history has to tell, once, after the command's work: its
// entries are first given a moment to reach the database.
QString historyNotice();

// "-", which stands for stdin or stdout wherever a file is read or written.
bool isStdio(const QString& path);
// A file as messages name it: its name without the folder, stdin or stdout for "-".
QString shownFileName(const QString& path, bool output = false);
// A parameter file's items, or the message why there are none (missing, not
// a parameter file). "-" reads stdin.
std::optional<files::FileItems> readFile(const QString& path, QString* error);
// What readFile("-") read from stdin.
QByteArray readFromStdin();
// The entry of the history numbered `text` and the items of its set;
// nothing, with the failure told and its exit status in `status` (a number
// that is none, an entry the history does not hold, a history that cannot
// be read, a set that cannot be read). What the history has to tell beside
// a found entry is left to the caller.
std::optional<std::pair<history::Entry, files::FileItems>> readEntry(const QString& text,
                                                                     int* status);
// A write that would reverse the rotation direction, refused: nobody is
// asked here, so it goes out only with --yes.
QString reverseRefusal();
// The file `path` (stdout for "-") could not be saved: why.
QString saveFailure(const QString& path, const QString& reason);
// The message refusing to replace an existing file, unless `force`.
std::optional<QString> refuseExisting(const QString& path, bool force);
// Runs kqctl-pdf (the one part that needs QtGui: fonts and a painter)
// with `arguments`, `input` on its stdin, the PDF into `output` ("-": this
// program's stdout); the status of a failure, told.
std::optional<int> drawPdf(const QStringList& arguments, const QByteArray& input,
                           const QString& output);
// Writes `bytes` to `path` as a whole or not at all.
bool saveWhole(const QString& path, const QByteArray& bytes, QString* error);
// Makes the folder `path` and the folders above it that are missing; false
// with the reason, naming the part that could not be made, in `error`.
bool makeFolder(const QString& path, QString* error);

// Every value by its own name: the stable key of its field, with "Repeat"
// for the copy that file lines 3 and 5 carry ("highSpeed", "highSpeedRepeat").
QString itemKey(params::FieldId field, bool repeat);
// A value for --json: a number as a number, an empty value as null, any
// other text as it stands.
QJsonValue jsonValue(const QString& text);
// The values of a file, in its order: by key for --json, one line a value
// (one label a value, the same in show, diff and verify) for people.
QJsonObject itemsJson(const files::FileItems& items, bool groupInUse);
QStringList itemLines(const files::FileItems& items, bool groupInUse);
// Each differing value with its key, its label and both values, `left` and
// `right` naming the sides.
QJsonArray differencesJson(const std::vector<verify::Difference>& differences, const QString& left,
                           const QString& right);
QStringList differenceLines(const std::vector<verify::Difference>& differences, const QString& left,
                            const QString& right);

// The version of kqctl's JSON, in every document as "schema"; it changes
// only when a key changes its meaning or goes away.
constexpr int kJsonSchema = 2;
// `doc` with "schema" on stdout (Compact: one line); false when not all of
// it could be written.
bool printJson(QJsonObject doc, QJsonDocument::JsonFormat format = QJsonDocument::Indented);
// With --json, a failure that ends kqctl before any controller is asked (a
// usage or data error) is a JSON document on stdout as well.
void jsonErrors(const QString& command);

// The most controllers a command takes, and the largest device list.
constexpr qsizetype kMaxDevices = 64;
constexpr qsizetype kMaxDeviceListBytes = 64 * 1024;
// The controllers of -d: "@FILE" stands for the devices FILE lists, each
// device text read by devices::parseDevice (a number for that port, 1 to 3).
// Nothing, with the message printed and the exit status in `status`, when
// they cannot be had or one names no device.
std::optional<QStringList> deviceNames(const QStringList& given, int* status);
// Why `set` may not be written, naming where it comes from (`source`, a
// line) and each field at fault with the range it must lie in; nothing when
// it may (a reversed direction only with `yes`).
std::optional<QString> writeRefusal(const params::ParameterSet& set, const QString& source,
                                    bool yes);
// The values to verify the controllers against, or nothing, with the
// message printed and the exit status in `status`, when the set of `file`
// cannot be verified.
std::optional<verify::Screen> screenToVerify(const params::ParameterSet& set, const QString& file,
                                             int* status);
// The line naming a file a message is about.
QString fileLine(const QString& path);

// read -o: the file each of the controllers `names` is read into. -o names
// a folder when it ends with "/", names one, or several controllers are
// read; a missing folder is made. Nothing, with the message printed and
// the exit status in `status`, when it cannot be done.
std::optional<QMap<QString, QString>> outputFiles(const OutputOptions& given, bool json,
                                                  const QStringList& names, int* status);

// The one parameter file the command takes as its argument: false, with the
// usage error told and its status in `status`, when not just one is given.
bool oneParameterFile(const Options& o, int* status);

// SIGINT and SIGTERM: the first calls `stop` with its number from the
// event loop, while `context` lives; a second ends the program at once
// (status 128 + its number).
void catchStopSignals(QObject* context, std::function<void(int)> stop);

// The handlers, one a family of commands.
// read, write, verify, restore: a controller's set (transfers.cpp).
int runTransfers(const Options& o);
// version, mode, home, move, reset-alarm (control.cpp).
int runControl(const Options& o);
// monitor (monitor.cpp).
int runMonitor(const Options& o);
// show, diff, print: the commands on files (filecommands.cpp).
int runFiles(const Options& o);
// The port list (ports.cpp).
int runPorts(const Options& o);
// The history: its list, an entry, two compared, an entry saved.
int runHistory(const Options& o);
// A line: its stations shown, added, removed; checked against their
// recipes; changed over to them.
int runLine(const Options& o);
// line approve: the line's recipes (those of --station, else all) approved
// by the operator with the reason (approvecommand.cpp).
int approveRecipes(const Options& o, const QString& linePath, const line::Line& line);
// A changeover held to the approvals beside the line file at `linePath`,
// when there are any: each recipe still to go that is not the file
// approved (or, where approver and applier are kept apart, was approved
// by this operator) is refused. The status when the approvals cannot be
// read (nothing may go then), the message told.
std::optional<int> holdToApprovals(const QString& linePath, std::vector<line::Recipe>& recipes);
// The line agent: a line's stations watched and published to the broker
// (agentcommand.cpp).
int runAgent(const Options& o);

// What diff prints of two sets: in the JSON as `json`, to people as `shown`.
struct DiffSide {
    QString json;
    QString shown;
};
// diff's report of `differences` (a's values against b's); the status.
// `uncompared`: the blocks whose values were left out (one side does not
// know them).
int reportDiff(const Options& o, const DiffSide& a, const DiffSide& b,
               const std::vector<verify::Difference>& differences,
               const QStringList& uncompared = {});

} // namespace zz::kqctl
