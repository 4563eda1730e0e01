/*
 * Turns a session Failure and the Operation that met it into a Wording: the messages to show in
 * order, their details, and what the status area's alarm display becomes. wordFailure first words
 * the failure by its kind, often through per-operation tables for malformed replies and controller
 * errors. It then appends what the command itself says after a failed step. alarmDisplayText
 * renders the chosen AlarmDisplay as text, and the echo helpers compare a written command with its
 * echo for EchoDiffers failures.
 */
#include "session/wording.h"

#include "link/protocol.h"

#include <QCoreApplication>

namespace zz::session {

namespace {

// Joins with CRLF so that several lines travel as one message.
QString joinLines(const QStringList& lines) {
    return lines.join(QStringLiteral("\r\n"));
}

// Differs from timeoutText only in its first line and its translation context; wordFailure uses it
// only for a time-out or lost port of an AlarmReset outside the link check.
QString resetTimeout() {
    return joinLines(
        {QCoreApplication::translate("Wording", "通信タイムアウトエラー！（アラームリセット）"),
         QCoreApplication::translate("Wording", "以下の項目を確認してください。"),
         QCoreApplication::translate("Wording", "１．コントローラーの電源が入っていますか？"),
         QCoreApplication::translate("Wording", "２．通信ケーブルが接続されていますか？")});
}
// After a controller error on a move or an alarm reset.
QString errorOccurred() {
    return QCoreApplication::translate("Wording", "エラー発生！");
}
// Appended by wordFailure for every failure of ReadAfterEdits except Stopped, which returns before
// the closing step.
QString readFailed() {
    return QCoreApplication::translate("Wording", "通信エラー！(データの読み込み）");
}
QString cannotEncode() {
    return QCoreApplication::translate("Wording", "送信データを作成できませんでした。");
}

QString stopped() {
    return QCoreApplication::translate("Wording", "中止しました。");
}

// Adds the recorded reason only when the port was lost and a reason exists; a plain time-out keeps
// the text unchanged.
QString withReason(QString text, const Failure& f) {
    if (f.kind == FailureKind::PortLost && !f.reason.isEmpty())
        text += QCoreApplication::translate("Wording", "\r\n原因：%1").arg(f.reason);
    return text;
}

// The list of present devices, when there is one, goes on its own line after the open error.
QString openFailed(const Failure& f) {
    QString text = link::msg::cannotOpen(f.portNo, f.device, f.openError, f.reason);
    if (!f.presentDevices.isEmpty())
        text += QStringLiteral("\r\n") + f.presentDevices;
    return text;
}

// A wrong answer to the link check; nothing where the command reports its
// failed link check in its own words.
QString wrongCheckReply(Operation op) {
    switch (op) {
    case Operation::Read:
    case Operation::Verify:
        return badDataLengthText();
    case Operation::ReadAfterEdits:
    case Operation::Move:
        // ReadAfterEdits and Move get their closing message from the tail of wordFailure, so
        // nothing is said here.
        return {};
    case Operation::IoPoll:
        return timeoutText();
    default:
        return badLengthText();
    }
}

// A wrong answer to the command's own exchange.
QString wrongReply(Operation op) {
    switch (op) {
    case Operation::Read:
    case Operation::ReadAfterEdits:
    case Operation::Verify:
        return badDataLengthText();
    case Operation::IoPoll:
        return timeoutText();
    case Operation::AlarmReset:
        // AlarmReset adds no message here; wordFailure sets ResetUnconfirmed on the alarm display
        // instead.
        return {};
    default:
        return badLengthText();
    }
}

// What follows the status area's alarm when the command's own exchange
// got a controller error.
QString afterControllerError(Operation op) {
    switch (op) {
    case Operation::Write:
        // Write uses the Protocol text, while Move and AlarmReset use the shorter Wording text;
        // the remaining operations add no message beyond the lit alarm.
        return errorOccurredText();
    case Operation::Move:
    case Operation::AlarmReset:
        return errorOccurred();
    case Operation::IoPoll:
        return timeoutText();
    default:
        return {};
    }
}

} // namespace

// Works in two steps: the switch words the failure by its kind, then the tail adds the command's
// own closing message. say drops empty texts, so a table that returns nothing adds no message box.
// Stopped is the only kind that skips the tail.
Wording wordFailure(const Failure& f, Operation op) {
    Wording w;
    const bool inCheck = f.inLinkCheck();
    auto say = [&w](const QString& text) {
        if (!text.isEmpty())
            w.messages << text;
    };
    switch (f.kind) {
    case FailureKind::CannotOpen:
        say(openFailed(f));
        break;
    case FailureKind::CannotEncode:
        say(cannotEncode());
        break;
    case FailureKind::Busy:
        // Refused before anything was sent: the command says nothing of it.
        if (f.command.isEmpty())
            break;
        // A busy refusal during the link check lights LinkFailed without a message; outside it the
        // user sees the time-out text.
        if (inCheck)
            w.alarm = AlarmDisplay::LinkFailed;
        else
            say(timeoutText());
        break;
    case FailureKind::TimedOut:
    case FailureKind::PortLost:
        // For example, an AlarmReset whose own exchange lost the port with a recorded reason gets
        // the reset time-out lines followed by a reason line.
        say(withReason(op == Operation::AlarmReset && !inCheck ? resetTimeout() : timeoutText(),
                       f));
        if (inCheck)
            w.alarm = AlarmDisplay::LinkFailed;
        break;
    case FailureKind::Malformed:
        if (inCheck) {
            say(wrongCheckReply(op));
            w.alarm = AlarmDisplay::LinkFailed;
        } else {
            say(wrongReply(op));
            if (op == Operation::AlarmReset)
                w.alarm = AlarmDisplay::ResetUnconfirmed;
        }
        break;
    case FailureKind::ControllerError:
        // A controller error always lights the lamp with its code; during the link check nothing
        // is said beyond that.
        w.alarm = AlarmDisplay::ControllerError;
        if (!inCheck)
            say(afterControllerError(op));
        break;
    case FailureKind::EchoDiffers:
        // Both the message and the details come from the same comparison of the written command
        // with its echo.
        say(verify::differenceMessage(echoDifferences(f)));
        w.details = failureDetails(f);
        break;
    case FailureKind::Stopped:
        // Asked for: no failure of the controller, and no more said.
        say(stopped());
        return w;
    }
    // What the command itself says once a step failed.
    const bool beforeCommand = f.kind == FailureKind::CannotOpen || inCheck ||
                               (f.kind == FailureKind::Busy && f.command.isEmpty());
    if (op == Operation::ReadAfterEdits)
        say(readFailed());
    else if (op == Operation::Move && beforeCommand)
        say(errorOccurredText());
    return w;
}

// LinkFailed and Unchanged both return empty text.
QString alarmDisplayText(const Failure& failure, AlarmDisplay alarm) {
    switch (alarm) {
    case AlarmDisplay::ControllerError: {
        // A code the controller's table lacks gets unknownCodeComment, so the text always has both
        // a code and a comment.
        return QCoreApplication::translate("Wording", "アラーム番号：%1　%2")
            .arg(errorDigits(failure.reply),
                 errorComment(failure.reply).value_or(unknownCodeComment()));
    }
    case AlarmDisplay::ResetUnconfirmed:
        return QCoreApplication::translate("Wording", "アラームはリセットされませんでした。");
    case AlarmDisplay::LinkFailed:
    case AlarmDisplay::Unchanged:
        break;
    }
    return {};
}

QString unknownCodeComment() {
    return QCoreApplication::translate("Wording", "不明なエラー");
}

QString linkFailedComment() {
    return QCoreApplication::translate("Wording", "通信エラー");
}

// The same four lines as resetTimeout, under the Protocol context and with the general heading.
QString timeoutText() {
    return joinLines(
        {QCoreApplication::translate("Protocol", "通信タイムアウトエラー！"),
         QCoreApplication::translate("Protocol", "以下の項目を確認してください。"),
         QCoreApplication::translate("Protocol", "１．コントローラーの電源が入っていますか？"),
         QCoreApplication::translate("Protocol", "２．通信ケーブルが接続されていますか？")});
}

QString badDataLengthText() {
    return QCoreApplication::translate("Protocol", "受信データ長が異常です！");
}

QString badLengthText() {
    return QCoreApplication::translate("Protocol", "受信データ長が異常！");
}

QString errorOccurredText() {
    return QCoreApplication::translate("Protocol", "エラーが発生しました！");
}

QString errorDigits(const QByteArray& errorReply) {
    return link::errorDigits(errorReply);
}

std::optional<QString> errorComment(const QByteArray& errorReply) {
    return link::errorComment(errorReply);
}

// Empty for any kind but ControllerError, so name() appends a code only for controller errors.
QString Failure::errorCode() const {
    return kind == FailureKind::ControllerError ? errorDigits(reply) : QString();
}

// For example, a ControllerError whose reply carries 03 gives the kind's name, a space, and 03.
QString Failure::name() const {
    QString text = QString::fromLatin1(failureKindName(kind));
    if (kind == FailureKind::ControllerError)
        text += u' ' + errorCode();
    return text;
}

std::optional<QString> Failure::errorComment() const {
    if (kind != FailureKind::ControllerError)
        return std::nullopt;
    return session::errorComment(reply);
}

// An echo that cannot be compared yields an empty list rather than a failure.
std::vector<verify::Difference> echoDifferences(const Failure& failure) {
    if (failure.kind != FailureKind::EchoDiffers)
        return {};
    return verify::compareEcho(failure.command, failure.reply)
        .value_or(std::vector<verify::Difference>{});
}

// Recomputes the comparison from command and reply; empty for any other kind.
QString failureDetails(const Failure& failure) {
    if (failure.kind != FailureKind::EchoDiffers)
        return {};
    return verify::echoDetails(echoDifferences(failure));
}

} // namespace zz::session
