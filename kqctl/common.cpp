// kqctl: output, usage errors, parameter files, values and differences.

#include "kqctl/kqctl.h"

#include "common/policy.h"

#include "history/history.h"

#include "devices/devices.h"
#include "files/kqdfile.h"
#include "transfer/writecheck.h"
#include "verify/comparison.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zz;

namespace zz::kqctl {

// --- Output ----------------------------------------------------------------------------

namespace {
// Where out() sends its text. It starts as stdout, and messagesToStderr() moves it to stderr for
// good, so that stdout can carry a file's bytes alone.
std::FILE* messages = stdout;
} // namespace

namespace {
// A line as it goes to the terminal: no control character of its own
// (a device named "\x1b[2J" would clear the screen).
QByteArray terminalLine(const QString& text) {
    // The newline is added after escaping, so it is not passed through escaped() and ends the line
    // on the terminal.
    return (escaped(lines(text)) + u'\n').toUtf8();
}
} // namespace

namespace {
// Stdout could not be written (a full disk, a closed pipe), and why.
bool stdoutGone = false;
// Set once, by the first failure lostStdout() sees; later failures keep this first reason.
QString stdoutGoneReason;
} // namespace

namespace {
// The errno of a write to stdout that out() saw fail, for the flush at the
// end, which no longer sees it.
int outErrno = 0;
} // namespace

// On stderr a failed write is ignored. On stdout only the first failing write's errno is kept.
// out() never marks stdout as gone itself: that happens at the next flushStdout() or
// writeStdout().
void out(const QString& text) {
    // What no longer reaches stdout is not written again and again.
    if (messages == stdout && stdoutGone)
        return;
    const QByteArray bytes = terminalLine(text);
    // Cleared so that the errno read after fwrite belongs to this write. If fwrite fails without
    // setting errno, outErrno stays 0 and the flush falls back to the generic text.
    errno = 0;
    // A text larger than the stream's buffer is written at once: the reason
    // it failed is kept for the flush at the end.
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), messages) != size_t(bytes.size()) &&
        messages == stdout && outErrno == 0)
        outErrno = errno;
}

// One-way: nothing in this file sets messages back to stdout.
void messagesToStderr() {
    messages = stderr;
}

namespace {
// Stdout is gone for good once a write failed: `why`, the errno of that
// write, or 0. The stream's error is cleared, so that the end of the
// program does not tell it once more.
bool lostStdout(int why, QString* error) {
    // Only the first call records a reason; any later call reports that same first reason whatever
    // `why` it is given.
    if (!stdoutGone) {
        stdoutGone = true;
        stdoutGoneReason = why != 0
                               ? errnoText(why)
                               : QCoreApplication::translate("Kqctl", "書き込みに失敗しました。");
    }
    std::clearerr(stdout);
    *error = stdoutGoneReason;
    // Always false, so callers can return its result directly as their own failure.
    return false;
}
} // namespace

// Succeeds only while stdout is not already gone, the flush works and the stream has no error
// indicator. Example: out() failed with EPIPE earlier and this fflush sets no errno; the reason
// then comes from outErrno and is EPIPE.
bool flushStdout(QString* error) {
    errno = 0;
    if (!stdoutGone && std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    // The flush's own errno wins over the one saved by out(). If neither is set, lostStdout() is
    // given 0 and uses the generic text.
    return lostStdout(errno != 0 ? errno : outErrno, error);
}

bool stdoutLost() {
    return stdoutGone;
}

// No events are asked for and the timeout is 0: poll returns at once, and POLLERR is reported even
// when it was not requested.
bool probeStdout() {
    // A pipe whose reader went away shows it before the next write: a watch
    // that writes only on a change would otherwise never learn it.
    pollfd fd{.fd = STDOUT_FILENO, .events = 0, .revents = 0};
    if (!stdoutGone && ::poll(&fd, 1, 0) == 1 && (fd.revents & POLLERR) != 0) {
        // The reason is not needed here; callers read it later through stdoutLostReason().
        QString reason;
        lostStdout(EPIPE, &reason);
    }
    return stdoutGone;
}

QString stdoutLostReason() {
    return stdoutGoneReason;
}

// Bytes go out as they are, without terminalLine(). The flush right after the write makes a
// failure show up in this call rather than at exit.
bool writeStdout(const QByteArray& bytes, QString* error) {
    if (stdoutGone)
        return lostStdout(0, error);
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()))
        return lostStdout(errno, error);
    return flushStdout(error);
}

// The result of the write is not checked: there is nowhere left to report a failing stderr.
void err(const QString& text) {
    const QByteArray bytes = terminalLine(text);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

// Message texts join their lines with CR LF, as message boxes show them; a
// terminal takes one LF.
QString lines(const QString& text) {
    // A copy, because replace() changes the string in place. A lone CR is left as it is.
    QString t = text;
    return t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

namespace {
// Set only by jsonErrors(), and read by failure() to decide whether a JSON document follows the
// stderr text.
bool errorsAsJson = false;
QString jsonCommand;
bool jsonLines = false;

// The failure on stderr, and with --json as a document on stdout.
int failure(const QString& text, int status, const QString& kind, bool hint) {
    err(QStringLiteral("kqctl: ") + lines(text));
    if (hint)
        err(QCoreApplication::translate("Kqctl", "使い方は kqctl --help で表示されます。"));
    if (errorsAsJson) {
        printJson({{QStringLiteral("command"), jsonCommand},
                   {QStringLiteral("status"), status},
                   {QStringLiteral("error"), QJsonObject{{QStringLiteral("kind"), kind},
                                                         {QStringLiteral("text"), lines(text)}}}},
                  // A command that writes JSON lines: its error is one line too.
                  jsonLines ? QJsonDocument::Compact : QJsonDocument::Indented);
    }
    return status;
}
} // namespace

// An unknown command gives a null CommandInfo; jsonLines then stays false and errors print
// indented.
void jsonErrors(const QString& command) {
    errorsAsJson = true;
    jsonCommand = command;
    const CommandInfo* info = findCommand(command);
    jsonLines = info && info->jsonLines;
}

// usageError and dataError both exit with kUsage and differ in the hint and the JSON kind. failed
// and dataFailure both exit with kFailed, and dataFailure still reports the kind "data".
int usageError(const QString& text) {
    return failure(text, kUsage, QStringLiteral("usage"), true);
}

int dataError(const QString& text) {
    return failure(text, kUsage, QStringLiteral("data"), false);
}

int failed(const QString& text) {
    return failure(text, kFailed, QStringLiteral("failed"), false);
}

int dataFailure(const QString& text) {
    return failure(text, kFailed, QStringLiteral("data"), false);
}

namespace {
// Created lazily by historyRecorder(). `who` lives apart from it, so a setWho() made before the
// recorder exists still reaches it when it is created.
std::unique_ptr<history::Recorder> recorder;
history::Who who = history::Who::here();
} // namespace

history::Recorder& historyRecorder() {
    if (!recorder) {
        recorder = std::make_unique<history::Recorder>(std::make_unique<history::Store>(),
                                                       QStringLiteral("kqctl"));
        recorder->setWho(who);
    }
    return *recorder;
}

// An empty --operator falls back to the operator found in the environment. A recorder that already
// exists is updated at once.
void setWho(const Options& o) {
    who.operatorName =
        o.operatorName.isEmpty() ? policy::operatorFromEnvironment() : o.operatorName;
    who.reason = o.reason;
    if (recorder)
        recorder->setWho(who);
}

const history::Who& currentWho() {
    return who;
}

// Returns the exit status of the usage error when the command must stop, otherwise nullopt. `line
// approve` always needs a reason. write, restore and `line apply` need one only when the policy
// requires it; every other command passes.
std::optional<int> refuseWithoutReason(const Options& o) {
    if (!o.reason.isEmpty())
        return std::nullopt;
    const QString sub = o.positional.value(0);
    const bool approve = o.command == Command::Line && sub == u"approve";
    const bool writes = o.command == Command::Write || o.command == Command::Restore ||
                        (o.command == Command::Line && sub == u"apply");
    if (approve)
        return usageError(QCoreApplication::translate(
            "Kqctl", "承認には理由が必要です。--reason TEXT で指定してください。"));
    if (writes && policy::reasonRequired())
        return usageError(QCoreApplication::translate(
            "Kqctl", "理由が必須に設定されています。--reason TEXT で理由を指定してください。"
                     "何も送信していません。"));
    return std::nullopt;
}

// Only drops the recorder: a later historyRecorder() call builds a fresh one.
void closeHistory() {
    recorder.reset();
}

// Creates the recorder if none exists yet, and waits up to kFinishMs for it to settle before
// taking its notice.
QString historyNotice() {
    historyRecorder().settle(history::Recorder::kFinishMs);
    return historyRecorder().takeNotice();
}

// --- Files -------------------------------------------------------------------------------

bool isStdio(const QString& path) {
    return path == u"-";
}

// `output` only picks which of the two labels names "-". A real path is shown as its last part,
// without folders.
QString shownFileName(const QString& path, bool output) {
    if (isStdio(path))
        return output ? QCoreApplication::translate("Kqctl", "標準出力")
                      : QCoreApplication::translate("Kqctl", "標準入力");
    return QFileInfo(path).fileName();
}

namespace {

// The raw bytes are kept after readStdin() so readFromStdin() can hand them out again. Before any
// read of "-", readFromStdin() returns an empty array.
QByteArray stdinBytes;

// Stdin's items; as from a file, no more than a parameter file can hold is read.
std::optional<files::FileItems> readStdin(QString* error) {
    QByteArray& bytes = stdinBytes;
    char buffer[4096];
    // Reading stops once the buffer holds more than kMaxFileBytes, so it ends at most one chunk
    // past the limit. The extra bytes only tell that more input follows.
    while (bytes.size() <= files::kMaxFileBytes) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, stdin);
        // fread returns 0 both at end of input and on error; ferror below tells the two apart.
        if (n == 0)
            break;
        bytes.append(buffer, qsizetype(n));
    }
    if (std::ferror(stdin)) {
        *error = QCoreApplication::translate("Kqctl", "標準入力を読み込めません。原因：%1")
                     .arg(errnoText(errno));
        return std::nullopt;
    }
    // The excess is cut back to exactly kMaxFileBytes. readItems is told that more followed, so it
    // can treat the input as cut short.
    const bool moreFollows = bytes.size() > files::kMaxFileBytes;
    if (moreFollows)
        bytes.truncate(files::kMaxFileBytes);
    QString reason;
    auto items = files::readItems(bytes, &reason, moreFollows);
    if (!items)
        *error = QCoreApplication::translate(
                     "Kqctl", "標準入力をパラメータファイルとして読み込めません。\n原因：%1")
                     .arg(reason);
    return items;
}

} // namespace

QByteArray readFromStdin() {
    return stdinBytes;
}

// The existence check comes first, so a missing path gets its own message instead of the reader's
// reason.
std::optional<files::FileItems> readFile(const QString& path, QString* error) {
    if (isStdio(path))
        return readStdin(error);
    if (!QFileInfo::exists(path)) {
        *error = QCoreApplication::translate("Kqctl", "ファイルが見つかりません：%1").arg(path);
        return std::nullopt;
    }
    QString reason;
    auto items = files::readKqdFile(path, &reason);
    if (!items)
        *error = QCoreApplication::translate("Kqctl",
                                             "パラメータファイルとして読み込めません：%1\n原因：%2")
                     .arg(path, reason);
    return items;
}

// Refuses to replace an existing file unless forced.
std::optional<QString> refuseExisting(const QString& path, bool force) {
    if (!force && !isStdio(path) && QFileInfo::exists(path))
        return QCoreApplication::translate("Kqctl",
                                           "ファイル %1 はすでにあります。置き換えるときは --force "
                                           "を付けてください。")
            .arg(path);
    return std::nullopt;
}

// Writes `bytes` as a whole or not at all.
int worseStatus(int a, int b) {
    // Ranks from least to most severe: success, kPending, kStale, kFailed, kCannotOpen. Any other
    // status, such as a signal's, ranks at 100 plus itself and beats them all. On equal rank the
    // first argument is returned.
    const auto rank = [](int s) {
        return s == 0             ? 0
               : s == kPending    ? 1
               : s == kStale      ? 2
               : s == kFailed     ? 3
               : s == kCannotOpen ? 4
                                  : 100 + s; // a signal's, above all
    };
    return rank(a) >= rank(b) ? a : b;
}

// QSaveFile writes to a temporary file and puts it in place only on commit(). cancelWriting()
// after a failed write makes sure no later commit replaces the target.
bool saveWhole(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = fileErrorText(file, true);
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        *error = fileErrorText(file, true);
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = fileErrorText(file, true);
        return false;
    }
    return true;
}

bool makeFolder(const QString& path, QString* error) {
    // A relative path is taken from the current folder and cleaned. Example: "out/../a" from
    // /home/u becomes /home/u/a, and the parts /home, /home/u and /home/u/a are visited in that
    // order.
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    // From the root down: each part that is missing is made in turn, so
    // that the part that fails is the one named.
    QString part;
    for (const QString& name : absolute.split(u'/', Qt::SkipEmptyParts)) {
        part += u'/' + name;
        const QFileInfo info(part);
        if (info.isDir())
            continue;
        // mkdir is tried only when nothing is there, not even a dangling symlink, which exists()
        // reports as missing. Mode 0777 is further limited by the umask.
        if (!info.exists() && !info.isSymLink() &&
            ::mkdir(QFile::encodeName(part).constData(), 0777) == 0)
            continue;
        // Saved at once, because the QFileInfo calls below may change errno.
        const int why = errno;
        if (QFileInfo(part).isDir()) // made by someone else meanwhile
            continue;
        if (QFileInfo(part).exists() || QFileInfo(part).isSymLink() || why == EEXIST)
            *error =
                QCoreApplication::translate("Kqctl", "%1 はフォルダーではありません。").arg(part);
        else
            *error = QCoreApplication::translate("Kqctl", "フォルダー %1 を作れません。原因：%2")
                         .arg(part, errnoText(why));
        return false;
    }
    return true;
}

// A file name for the controller `name`: "/" and "@" would not do.
QString fileNameOf(const QString& name) {
    QString base = name;
    base.replace(u'/', u'_').replace(u'@', u'_');
    return base + QStringLiteral(".kqd");
}

// Maps each controller name to the path it is saved to. There are three cases: stdout for a single
// controller, a single named file, or one file per controller inside a folder. On refusal
// `*status` holds the exit code and nullopt is returned. `names` is expected to hold at least one
// name.
std::optional<QMap<QString, QString>> outputFiles(const OutputOptions& o, bool json,
                                                  const QStringList& names, int* status) {
    QMap<QString, QString> outputs;
    if (isStdio(o.output)) {
        if (names.size() > 1) {
            *status = usageError(QCoreApplication::translate(
                "Kqctl", "-o - で標準出力に読み込めるのは一台だけです。複数台のときは "
                         "-o に保存先のフォルダーを指定してください。"));
            return std::nullopt;
        }
        if (json) {
            *status = usageError(
                QCoreApplication::translate("Kqctl", "-o - と --json は同時に指定できません。"));
            return std::nullopt;
        }
        // Stdout carries the file: every message goes to stderr.
        messagesToStderr();
        outputs.insert(names.first(), o.output);
        return outputs;
    }
    // A folder is meant when there are several controllers, the path ends in "/", or it is already
    // a folder. Example: one controller with -o saved/ gives saved/<name>.kqd.
    const bool folder = names.size() > 1 || o.output.endsWith(u'/') || QFileInfo(o.output).isDir();
    if (!folder) {
        outputs.insert(names.first(), o.output);
    } else {
        QString why;
        if (!makeFolder(o.output, &why)) {
            *status = dataError(
                QCoreApplication::translate("Kqctl", "保存先のフォルダー %1 を用意できません。\n%2")
                    .arg(o.output, why));
            return std::nullopt;
        }
        // Example: controllers "a/b" and "a@b" both map to a_b.kqd, and the second one is refused
        // naming the first.
        QMap<QString, QString> deviceOf; // file -> the controller it is kept for
        for (const QString& n : names) {
            const QString path = QDir(o.output).filePath(fileNameOf(n));
            // Two controllers never share a file: one set would be lost.
            if (deviceOf.contains(path)) {
                *status =
                    dataError(QCoreApplication::translate(
                                  "Kqctl", "コントローラー %1 と %2 の保存先が同じファイル %3 "
                                           "になります。一台ずつ読み込んでください。")
                                  .arg(deviceOf.value(path), n, path));
                return std::nullopt;
            }
            deviceOf.insert(path, n);
            outputs.insert(n, path);
        }
    }
    // Every path is checked only after all of them are known. If any exists and --force is absent,
    // the caller gets no map at all and nothing is written.
    for (const QString& path : outputs) {
        if (const auto refused = refuseExisting(path, o.force)) {
            *status = dataError(*refused);
            return std::nullopt;
        }
    }
    return outputs;
}

std::optional<QStringList> deviceNames(const QStringList& given, int* status) {
    QStringList devices;
    // Read as every device text is: a number is a port number, 1 to 3, never a path.
    auto named = [&](const QString& name, const QString& list) {
        const devices::Parsed parsed = devices::parseDevice(name);
        if (parsed.device)
            return true;
        const QString& why = parsed.refusal;
        *status =
            list.isEmpty()
                ? usageError(why)
                : dataError(QCoreApplication::translate("Kqctl", "デバイスの一覧 %1 の誤りです。%2")
                                .arg(list, why));
        return false;
    };
    for (const QString& d : given) {
        if (!d.startsWith(u'@')) {
            if (!named(d, {}))
                return std::nullopt;
            devices << d;
            continue;
        }
        // "@path" names a list file; any other argument is itself one device text.
        const QString path = d.mid(1);
        // Only a plain file of a bounded size: a device or a pipe could
        // block or never end.
        const QFileInfo info(path);
        if (info.exists() && !info.isFile()) {
            *status = dataError(QCoreApplication::translate(
                                    "Kqctl", "デバイスの一覧 %1 は通常のファイルではありません。")
                                    .arg(path));
            return std::nullopt;
        }
        QFile list(path);
        if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
            *status = dataError(
                QCoreApplication::translate("Kqctl", "デバイスの一覧 %1 を読み込めません：%2")
                    .arg(path, fileErrorText(list)));
            return std::nullopt;
        }
        // One byte more than the limit is asked for, so a list of exactly kMaxDeviceListBytes
        // passes while a longer one is refused.
        const QByteArray text = list.read(kMaxDeviceListBytes + 1);
        if (text.size() > kMaxDeviceListBytes) {
            *status = dataError(QCoreApplication::translate(
                                    "Kqctl", "デバイスの一覧 %1 が大きすぎます（%2 KiB まで）。")
                                    .arg(path)
                                    .arg(kMaxDeviceListBytes / 1024));
            return std::nullopt;
        }
        // Text mode has already turned CR LF into LF. Lines are trimmed, and blank lines and lines
        // starting with "#" are skipped.
        for (const QByteArray& raw : text.split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            if (!named(line, path))
                return std::nullopt;
            devices << line;
            // Checked inside the list so a huge list stops early. The check after the loop covers
            // the total from all arguments together.
            if (devices.size() > kMaxDevices) {
                *status = dataError(
                    QCoreApplication::translate("Kqctl",
                                                "デバイスの一覧 %1 で、コントローラーが%n台を"
                                                "超えました。%n台まで指定できます。",
                                                nullptr, kMaxDevices)
                        .arg(path));
                return std::nullopt;
            }
        }
    }
    if (devices.size() > kMaxDevices) {
        *status = usageError(
            QCoreApplication::translate("Kqctl", "コントローラーは%n台まで指定できます（%1台）。",
                                        nullptr, kMaxDevices)
                .arg(devices.size()));
        return std::nullopt;
    }
    return devices;
}

QString fileLine(const QString& path) {
    return QCoreApplication::translate("Kqctl", "  ファイル：%1")
        .arg(isStdio(path) ? shownFileName(path) : path);
}

// Returns the text to refuse with, or nullopt. The write check comes first; the reversed-direction
// question is asked only when that check passes and --yes is absent.
std::optional<QString> writeRefusal(const params::ParameterSet& set, const QString& source,
                                    bool yes) {
    if (const QStringList refused = transfer::writeCheckLines(set, source); !refused.isEmpty())
        return refused.join(u'\n');
    // The window asks before the direction may be reversed.
    if (transfer::writesReversedDirection(set) && !yes)
        return reverseRefusal() + u'\n' + source;
    return std::nullopt;
}

bool oneParameterFile(const Options& o, int* status) {
    if (o.positional.size() == 1)
        return true;
    *status = usageError(
        QCoreApplication::translate("Kqctl", "パラメータファイルを一つ指定してください。"));
    return false;
}

// CR LF matches the message-box text it follows; lines() turns it into LF on output.
QString reverseRefusal() {
    return transfer::reverseDirectionQuestion() +
           QCoreApplication::translate(
               "Kqctl", "\r\n回転方向逆転のまま転送するときは --yes を付けてください。");
}

QString saveFailure(const QString& path, const QString& reason) {
    return isStdio(path)
               ? QCoreApplication::translate("Kqctl", "標準出力に出力できませんでした。原因：%1")
                     .arg(reason)
               : QCoreApplication::translate("Kqctl",
                                             "ファイル %1 に保存できませんでした。原因：%2")
                     .arg(path, reason);
}

// An incomplete set is refused with every empty, non-repeat field that is in use listed under the
// message. A set that is complete but has a value out of range is refused with that value's
// message. Only a set that passes both checks yields a screen.
std::optional<verify::Screen> screenToVerify(const params::ParameterSet& set, const QString& file,
                                             int* status) {
    if (verify::incompleteForController(set)) {
        QStringList text{verify::incompleteMessage(), fileLine(file)};
        for (const verify::FileRow& row : verify::fileTable()) {
            if (!row.item.repeat && verify::inUse(row.item.field, set.groupInUse) &&
                set[row.item.field].isEmpty())
                text << QCoreApplication::translate("Kqctl", "  %1：空欄")
                            .arg(params::fieldLabel(row.item.field));
        }
        *status = dataError(text.join(u'\n'));
        return std::nullopt;
    }
    const verify::TakenScreen taken = verify::takeScreenForController(set);
    if (taken.outOfRange) {
        *status = dataError(verify::outOfRangeMessage(*taken.outOfRange) + u'\n' + fileLine(file));
        return std::nullopt;
    }
    return taken.screen;
}

namespace {

// A self-pipe: the signal handler only writes a byte, and the event loop reads it through a
// QSocketNotifier.
int stopPipe[2] = {-1, -1};
volatile std::sig_atomic_t stopSignalNo = 0;

// The first signal asks for a stop. A second one, while the first is still pending, exits at once
// with 128 + signal, for example 130 for a second SIGINT.
void onStopSignal(int signal) {
    if (stopSignalNo != 0)
        ::_exit(128 + signal);
    stopSignalNo = signal;
    const char byte = 1;
    // The write's result is ignored. The pipe is non-blocking, so a full pipe cannot hang the
    // handler.
    [[maybe_unused]] const ssize_t written = ::write(stopPipe[1], &byte, 1);
}

} // namespace

// The pipe is made only once, however often this is called. If pipe2 fails, no handler is
// installed and both signals keep their default action. The notifier is a child of `context` and
// is deleted with it.
void catchStopSignals(QObject* context, std::function<void(int)> stop) {
    if (stopPipe[0] < 0 && ::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context,
                     [notifier, stop = std::move(stop)] {
                         char byte = 0;
                         // Every pending byte is drained; disabling the notifier then makes `stop`
                         // run only once for this notifier.
                         while (::read(stopPipe[0], &byte, 1) > 0) {
                         }
                         notifier->setEnabled(false);
                         stop(stopSignalNo);
                     });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal are resumed instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

QString itemKey(params::FieldId field, bool repeat) {
    // Example: a field whose stable key is K gives "K" for the value and "KRepeat" for its repeat.
    const QString key = QString::fromLatin1(params::stableKey(field));
    return repeat ? key + QStringLiteral("Repeat") : key;
}

QJsonValue jsonValue(const QString& text) {
    if (text.isEmpty())
        return QJsonValue::Null;
    bool number = false;
    const double value = text.toDouble(&number);
    return number ? QJsonValue(value) : QJsonValue(text);
}

namespace {
// The file's values in the order its lines hold them; the group's (lines 6
// to 8) only while it takes part.
template <typename Each>
void forEachItem(const files::FileItems& items, bool groupInUse, Each each) {
    // The rows come in the file table's order, and rows not in use for this groupInUse are
    // skipped.
    for (const verify::FileRow& row : verify::fileTable()) {
        if (verify::inUse(row.item.field, groupInUse))
            each(row.item, items.at(row.item));
    }
}
} // namespace

QJsonObject itemsJson(const files::FileItems& items, bool groupInUse) {
    QJsonObject values;
    forEachItem(items, groupInUse, [&](const files::KqdItem& item, const files::FileValue& v) {
        // Number values become JSON numbers, Text values strings, and any other kind null.
        values.insert(itemKey(item.field, item.repeat),
                      v.kind == files::FileValue::Kind::Number ? QJsonValue(v.number)
                      : v.kind == files::FileValue::Kind::Text ? QJsonValue(v.text)
                                                               : QJsonValue(QJsonValue::Null));
    });
    return values;
}

QStringList itemLines(const files::FileItems& items, bool groupInUse) {
    QStringList text;
    forEachItem(items, groupInUse, [&](const files::KqdItem& item, const files::FileValue& v) {
        // The value's text is used whatever its kind.
        text << QCoreApplication::translate("Kqctl", "  %1：%2")
                    .arg(params::fieldLabel(item.field, item.repeat), v.text);
    });
    return text;
}

QJsonArray differencesJson(const std::vector<verify::Difference>& differences, const QString& left,
                           const QString& right) {
    QJsonArray list;
    for (const verify::Difference& d : differences)
        list.append(QJsonObject{{QStringLiteral("key"), itemKey(d.field, d.repeat)},
                                {QStringLiteral("label"), params::fieldLabel(d.field, d.repeat)},
                                {left, jsonValue(d.screen)},
                                {right, jsonValue(d.other)}});
    return list;
}

QStringList differenceLines(const std::vector<verify::Difference>& differences, const QString& left,
                            const QString& right) {
    QStringList text;
    for (const verify::Difference& d : differences)
        text << QCoreApplication::translate("Kqctl", "  %1：%2=%3　%4=%5")
                    .arg(params::fieldLabel(d.field, d.repeat), left, d.screen, right, d.other);
    return text;
}

bool printJson(QJsonObject doc, QJsonDocument::JsonFormat format) {
    // Inserted last, so it replaces any "schema" the caller put in the document.
    doc.insert(QStringLiteral("schema"), kJsonSchema);
    QByteArray bytes = QJsonDocument(doc).toJson(format);
    // Compact output has no line end of its own; Indented output already ends with one.
    if (format == QJsonDocument::Compact)
        bytes += '\n';
    // Written straight to stdout, not through `messages` and without checking stdoutGone. The
    // result only tells whether every byte reached the stream's buffer.
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size());
}

} // namespace zz::kqctl
