#pragma once

#include "session/failure.h"
#include "verify/comparison.h"

#include <QString>
#include <QStringList>

#include <vector>

// One table words every failure of every front end: the window shows its
// messages as message boxes and its alarm display in the status area; kqctl
// prints the same messages and the status area's words, with the device in
// front. Whatever one front end says of a failure, the other says too.
namespace zz::session {

// The commands whose failures are worded, as the user starts them.
enum class Operation {
    Read,              // a read of the controller's set
    ReadAfterEdits,    // the same, after "save first?" was answered
    Verify,            // the verification against the controller
    Write,             // the write of the set
    ResetAfterWrite,   // the controller reset that may follow a write
    Home,              // home return
    Move,              // a move or a repeated run
    AlarmReset,        // the alarm reset and its link check
    ModeCommunication, // the switch to communication mode (the link check)
    ModeExternal,      // the switch to external start mode
    Version,           // the link check before the version query
    IoPoll,            // one poll of the I/O monitor
};

// What the status area shows after the failure.
enum class AlarmDisplay {
    Unchanged,       // as it was
    ControllerError, // lit, with the controller's code and its comment
    LinkFailed,      // lit, the link check got no good answer
    ResetUnconfirmed // the alarm stays: the reset was not confirmed
};

struct Wording {
    // The messages in order (a message box each in the window); empty when
    // the failure is passed over without one.
    QStringList messages;
    // The last message's details (the values of an echo that differs).
    QString details;
    AlarmDisplay alarm = AlarmDisplay::Unchanged;
};

Wording wordFailure(const Failure& failure, Operation operation);

// The status area's state in words, for a front end without one:
// "アラーム番号：03　通信データ長エラー" for a controller error; empty when
// the status area does not change.
QString alarmDisplayText(const Failure& failure, AlarmDisplay alarm);

// The comment beside a lit lamp for a code the controller's table does not
// list, and for a link check that got no good answer.
QString unknownCodeComment();
QString linkFailedComment();

// The wording's pieces: the communication time-out, "受信データ長が異常です！"
// (a malformed reply to a data read), the message for a malformed reply
// to another command, and "エラーが発生しました！" (after a controller error on
// a write, and when a move could not begin).
QString timeoutText();
QString badDataLengthText();
QString badLengthText();
QString errorOccurredText();
// A controller error reply ("0%%03"): its two digits ("03") and the
// controller's text for the code, if it defines one.
QString errorDigits(const QByteArray& errorReply);
std::optional<QString> errorComment(const QByteArray& errorReply);

// EchoDiffers: the values the controller echoed otherwise than they were
// written, and each of them as written and as echoed, for the details.
std::vector<verify::Difference> echoDifferences(const Failure& failure);
QString failureDetails(const Failure& failure);

} // namespace zz::session
