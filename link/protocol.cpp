/*
 * Holds the controller protocol rules. For each known command they give how long it may wait, what
 * its reply must begin with and how long the reply must be. ReplyFramer gathers one exchange's
 * bytes, ending it as complete on CR LF, as an overflow past kMaxReply, or on time-out or port
 * loss. judge() then turns the outcome, and a complete reply's text checked against replyRule(),
 * into a verdict. The file also keeps process-wide settings read through atomics (front end,
 * time-out scale) and builds the open-failure message, which adds a Unix group hint for permission
 * errors.
 */
#include "link/protocol.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#endif

namespace zz::link {

namespace {

// Accepts only digits and uppercase A–F, so "0a" fails. Empty text passes.
bool isHexUpper(const QByteArray& text) {
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

bool isDataBlock(const QByteArray& block) {
    // Accepts the blocks "00" through "05" only.
    return block.size() == 2 && block[0] == '0' && block[1] >= '0' && block[1] <= '5';
}

#ifdef Q_OS_UNIX
// The group whose members may use a device file, by name; empty when none
// may (the group is root's, or has no read and write on it): joining it
// would not help. Nothing when it cannot be told.
std::optional<QString> deviceGroup(const QString& device) {
    struct stat info {};
    // A device that cannot be examined gives nullopt: nothing can be told.
    if (::stat(QFile::encodeName(device).constData(), &info) != 0)
        return std::nullopt;
    // Example: group 20 with mode 0660 passes this check, while mode 0640 (no group write) or
    // group 0 gives the empty answer.
    if (info.st_gid == 0 || (info.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
        return QString();
    const group* g = ::getgrgid(info.st_gid);
    if (!g)
        return std::nullopt;
    return QString::fromLocal8Bit(g->gr_name);
}
#endif

// Atomic, so the front end may be set on one thread and read on another. The window is the
// default.
std::atomic<FrontEnd> theFrontEnd{FrontEnd::Window};

} // namespace

void setFrontEnd(FrontEnd frontEnd) {
    theFrontEnd = frontEnd;
}

FrontEnd frontEnd() {
    return theFrontEnd;
}

std::atomic<double> TimeoutScale::factor_{1.0};

int scaledTimeout(int timeoutMs) {
    const double factor = TimeoutScale::factor_;
    // A factor of 1 returns the input unchanged, even 0. Otherwise the product is truncated and
    // raised to at least 1. For example, 5000 at 0.5 gives 2500, and 1 at 0.3 gives 0, then 1.
    return factor == 1.0 ? timeoutMs : std::max(1, int(timeoutMs * factor));
}

// Each rule gives a time-out, the text the reply must begin with, and the full reply length
// including CR LF, where 0 means any length. Unknown or ill-formed commands get no rule.
std::optional<ReplyRule> replyRule(const QByteArray& command) {
    if (command == "0CM1" || command == "0CM0")
        return ReplyRule{5000, command, 0};
    // A time-out of 0 makes exchange() fall back to its default and makes judge() rate every reply
    // Malformed.
    if (command == "0CM3")
        return ReplyRule{0, {}, 0};
    // Example: "0RD03" expects a 23-byte reply beginning "0RD03". "0RD06" gets no rule.
    if (command.size() == 5 && command.startsWith("0RD")) {
        const QByteArray block = command.mid(3);
        if (isDataBlock(block) || block == "20")
            return ReplyRule{5000, command, 23};
        return std::nullopt;
    }
    // Three letters, a two-character block and 16 uppercase hex digits make 21 bytes. Only the
    // first five must be echoed, e.g. "0WD01".
    if (command.size() == 21 && command.startsWith("0WD")) {
        const QByteArray block = command.mid(3, 2);
        if ((isDataBlock(block) || block == "1F") && isHexUpper(command.mid(5)))
            return ReplyRule{5000, command.left(5), 23};
        return std::nullopt;
    }
    if (command == "0MP0" || command == "0MP1" || command == "0MP2")
        return ReplyRule{15000, command, 12};
    // Here the echo differs from the command: replies must begin "0%C00".
    if (command == "0%C")
        return ReplyRule{1000, "0%C00", 0};
    if (command == "0RV")
        return ReplyRule{1000, "0RV", 0};
    return std::nullopt;
}

void ReplyFramer::start(int timeoutMs, qint64 nowNs) {
    reply_ = Reply{Outcome::TimedOut, {}, {}};
    // The deadline is in nanoseconds: 5000 ms started at 0 gives 5,000,000,000.
    deadlineNs_ = nowNs + qint64(timeoutMs) * 1'000'000;
    waiting_ = true;
}

std::optional<Reply> ReplyFramer::finish(Outcome outcome) {
    waiting_ = false;
    reply_.outcome = outcome;
    // Hands the reply out and leaves a blank one for the next start().
    return std::exchange(reply_, Reply{});
}

std::optional<Reply> ReplyFramer::receive(QByteArrayView data, qint64 nowNs) {
    if (!waiting_)
        return std::nullopt;
    // Checked before appending, so bytes arriving late never join the text.
    if (nowNs >= deadlineNs_)
        return finish(Outcome::TimedOut);
    const qsizetype room = kMaxReply - reply_.text.size();
    // Keeps exactly what fits. For example, with two bytes of room and five arriving, two are
    // kept; at full length, any further byte overflows with nothing added.
    if (data.size() > room) {
        reply_.text += data.first(room);
        return finish(Outcome::Overflow);
    }
    reply_.text += data;
    // The whole text is checked, so a CR and LF split across two reads still end the reply.
    if (reply_.text.endsWith("\r\n"))
        return finish(Outcome::Complete);
    return std::nullopt;
}

std::optional<Reply> ReplyFramer::expire(qint64 nowNs) {
    if (!waiting_ || nowNs < deadlineNs_)
        return std::nullopt;
    return finish(Outcome::TimedOut);
}

std::optional<Reply> ReplyFramer::lose(const QString& portError) {
    if (!waiting_)
        return std::nullopt;
    reply_.portError = portError;
    return finish(Outcome::PortLost);
}

int ReplyFramer::remainingMs(qint64 nowNs) const {
    const qint64 left = deadlineNs_ - nowNs;
    // Rounds up to whole milliseconds: 1 ns left gives 1, and 1,000,001 ns gives 2.
    return left <= 0 ? 0 : int((left + 999'999) / 1'000'000);
}

Verdict judge(const QByteArray& command, const Reply& reply) {
    switch (reply.outcome) {
    case Outcome::TimedOut:
        return Verdict::TimedOut;
    case Outcome::PortLost:
    case Outcome::NotOpen:
        return Verdict::Failed;
    case Outcome::Busy:
        return Verdict::Refused;
    case Outcome::Overflow:
        return Verdict::Malformed;
    case Outcome::Complete:
        break;
    }
    const QByteArray& text = reply.text;
    // judge() accepts any Reply, so the ending is checked again rather than assumed from Complete.
    if (!text.endsWith("\r\n"))
        return Verdict::Malformed;
    // Checked before the rule, so a controller error is recognized for any command, even one
    // without a rule.
    if (text.startsWith("0%%"))
        return Verdict::ControllerError;
    const auto rule = replyRule(command);
    if (!rule || rule->timeoutMs == 0)
        return Verdict::Malformed;
    // The length includes CR LF. For example, a "0MP1" reply must be exactly 12 bytes.
    if (rule->length != 0 && text.size() != rule->length)
        return Verdict::Malformed;
    if (!text.startsWith(rule->echo))
        return Verdict::Malformed;
    return Verdict::Good;
}

std::optional<QString> errorComment(const QByteArray& errorReply) {
    static const std::array<std::pair<const char*, const char*>, 12> table{{
        {"0%%00", QT_TRANSLATE_NOOP("Protocol", "エラーなし")},
        {"0%%01", QT_TRANSLATE_NOOP("Protocol", "通信コマンドエラー")},
        {"0%%02", QT_TRANSLATE_NOOP("Protocol", "通信データの数値不適当")},
        {"0%%03", QT_TRANSLATE_NOOP("Protocol", "通信データ長エラー")},
        {"0%%04", QT_TRANSLATE_NOOP("Protocol", "EEPROM読み取りエラー")},
        {"0%%05", QT_TRANSLATE_NOOP("Protocol", "EEPROM書き込みエラー")},
        {"0%%06", QT_TRANSLATE_NOOP("Protocol", "速度指令データ不適当")},
        {"0%%07", QT_TRANSLATE_NOOP("Protocol", "加速度指令データ不適当")},
        {"0%%08", QT_TRANSLATE_NOOP("Protocol", "移動指令値が許容長さを越えている")},
        {"0%%09", QT_TRANSLATE_NOOP("Protocol", "停止位置でセンサが作動")},
        {"0%%0A", QT_TRANSLATE_NOOP("Protocol", "掃出パルス数不一致")},
        {"0%%0B", QT_TRANSLATE_NOOP("Protocol", "センサ断線")},
    }};
    // Only the first five bytes are compared, so trailing CR LF or extra digits do not matter. An
    // unknown code gives nullopt.
    const QByteArray code = errorReply.left(5);
    for (const auto& [key, text] : table) {
        if (code == key)
            return QCoreApplication::translate("Protocol", text);
    }
    return std::nullopt;
}

QString errorDigits(const QByteArray& errorReply) {
    // The two characters after "0%%", e.g. "0A" from "0%%0A\r\n".
    return QString::fromLatin1(errorReply.mid(3, 2));
}

QByteArray frame(const QByteArray& command) {
    // Every command goes out with CR LF, the same ending the framer waits for in replies.
    return command + "\r\n";
}

namespace msg {

QString cannotOpen(int portNo, const QString& device, OpenError error, const QString& reason) {
    // The agent's words name the device and who holds it.
    if (error == OpenError::HeldByAgent)
        return reason;
    // A port number of 0 or less leaves the number out and names only the device.
    QStringList lines{
        portNo > 0
            ? QCoreApplication::translate("Protocol", "通信ポート%1（%2）を開けませんでした。")
                  .arg(portNo)
                  .arg(device)
            : QCoreApplication::translate("Protocol", "通信ポート（%1）を開けませんでした。")
                  .arg(device)};
    switch (error) {
    case OpenError::NotFound:
        lines << (frontEnd() == FrontEnd::CommandLine
                      ? QCoreApplication::translate(
                            "Protocol", "デバイスが見つかりません。ケーブルと -d "
                                        "で指定したデバイスを確認してください（kqctl ports "
                                        "で通信ポートの一覧を表示します）。")
                      : QCoreApplication::translate("Protocol",
                                                    "デバイスが見つかりません。ケーブルと通信ポート"
                                                    "の設定を確認してください。"));
        break;
    case OpenError::Busy:
        lines << QCoreApplication::translate("Protocol", "デバイスは他のプログラムが使用中です。");
        break;
    case OpenError::Permission:
        lines << QCoreApplication::translate("Protocol", "デバイスを使用する権限がありません。");
#ifdef Q_OS_UNIX
        {
            // Only a group that may use the device is worth joining; for
            // any other only the administrator can give access.
            const std::optional<QString> group = deviceGroup(device);
            // An empty group means none can help, so only the administrator hint is given. An
            // unknown group (nullopt) still gets the join hint, with a generic group name.
            if (group && group->isEmpty())
                lines << QCoreApplication::translate(
                    "Protocol", "どのグループにもこのデバイスを使う権限がありません。"
                                "管理者にアクセス権を設定してもらってください"
                                "（udev の規則でグループ dialout などに読み書きを許可し、"
                                "そのグループにこのユーザーを加える）。");
            else
                lines << QCoreApplication::translate(
                             "Protocol",
                             "このユーザーをデバイスを所有するグループ（%1）に加えてから、"
                             "ログインし直してください。")
                             .arg(group ? *group
                                        : QCoreApplication::translate("Protocol", "dialout など"));
        }
#endif
        break;
    case OpenError::None:
    case OpenError::Other:
    case OpenError::HeldByAgent:
        // HeldByAgent never gets here, because it returns earlier. An empty reason gives the
        // "unknown cause" line.
        lines << (reason.isEmpty()
                      ? QCoreApplication::translate("Protocol", "原因は不明です。")
                      : QCoreApplication::translate("Protocol", "原因：%1").arg(reason));
        break;
    }
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace msg

} // namespace zz::link
