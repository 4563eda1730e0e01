#pragma once

#include "link/serialport.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <atomic>
#include <optional>

namespace zz::link {

// What the controller's reply to a command must look like: the time the
// program waits for it, the characters it must begin with and, for the
// commands whose reply has a fixed size, its length including CR LF.
struct ReplyRule {
    int timeoutMs = 0; // 0: no reply is awaited ("0CM3")
    QByteArray echo;   // the reply begins with these characters
    int length = 0;    // 0: any length
};

// The rule for a command text (without CR LF), or nothing for a text that is
// not a command the program sends.
std::optional<ReplyRule> replyRule(const QByteArray& command);

// `timeoutMs` as the waits use it (at least 1 ms): in the program the
// time-out itself. Tests of failures scale every wait down to run fast
// (tests/support/sessionaccess.h); the tests that prove a time-out is never
// early keep the real ones.
int scaledTimeout(int timeoutMs);

// The factor scaledTimeout() applies to every wait: 1 unless a test set
// another.
class TimeoutScale {
    friend struct TimeoutScaleTestAccess;
    friend int scaledTimeout(int timeoutMs);
    static std::atomic<double> factor_;
};

// How an exchange ended, before its reply is judged.
enum class Outcome {
    Complete, // the received text ends with CR LF
    TimedOut, // the time-out expired first
    Overflow, // more bytes arrived than any reply holds, without CR LF
    PortLost, // the device failed or went away during the wait
    NotOpen,  // the port was not open, nothing was sent
    Busy,     // another exchange is waiting: this one was refused, nothing was sent
};

struct Reply {
    Outcome outcome = Outcome::NotOpen;
    QByteArray text;   // everything received, CR LF included
    QString portError; // PortLost: what the device reported
};

// The receiving side of one exchange as a function of the bytes and the
// time handed to it, without a port or a timer: started when the command
// goes out, fed with every arriving piece, asked whether the time-out has
// passed. The transport (a local event loop, an asynchronous session, a
// test table) does the waiting on top.
class ReplyFramer {
public:
    // More than this many bytes without CR LF end the exchange as an overflow.
    static constexpr qsizetype kMaxReply = 1024;

    // A new exchange sent at `nowNs` (nanoseconds on the caller's steady
    // clock) that waits up to `timeoutMs` for its reply.
    void start(int timeoutMs, qint64 nowNs);
    // Bytes that arrived at `nowNs`: the finished reply once they end it
    // (CR LF, or more than kMaxReply bytes), else nothing. Bytes after the
    // time-out has passed end the exchange as a time-out; bytes after the end
    // are ignored.
    std::optional<Reply> receive(QByteArrayView data, qint64 nowNs);
    // The finished reply when the time-out has passed at `nowNs`, else nothing.
    std::optional<Reply> expire(qint64 nowNs);
    // The device failed or went away.
    std::optional<Reply> lose(const QString& portError);

    bool waiting() const { return waiting_; }
    // Milliseconds left at `nowNs` until the time-out (at least 0).
    int remainingMs(qint64 nowNs) const;

private:
    std::optional<Reply> finish(Outcome outcome);

    Reply reply_;
    qint64 deadlineNs_ = 0;
    bool waiting_ = false;
};

// The verdict on a reply.
enum class Verdict {
    Good,
    ControllerError, // begins "0%%"
    Malformed,       // wrong length, wrong echo, or not ended by CR LF
    TimedOut,
    Failed,  // the port was lost or not open
    Refused, // another exchange was waiting
};

Verdict judge(const QByteArray& command, const Reply& reply);

// The text shown for a controller error reply ("0%%03..."), by its first
// five characters; nothing for a code the controller does not define. The
// comparison is exact: "0%%0a" is not "0%%0A".
std::optional<QString> errorComment(const QByteArray& errorReply);
// The two digits of an error reply's code (characters 4 and 5).
QString errorDigits(const QByteArray& errorReply);

// The frame of a command: its text followed by CR LF.
QByteArray frame(const QByteArray& command);

// Who follows the advice a message gives: the window's user chooses the
// device in the options, kqctl's user names it with -d. The window's unless
// a front end says otherwise, once, before any message.
enum class FrontEnd { Window, CommandLine };
void setFrontEnd(FrontEnd frontEnd);
FrontEnd frontEnd();

// The port's own message (the session words every other failure).
namespace msg {
// Port number `portNo`, mapped to `device`, could not be opened (0: the
// device was named directly, not by a port number).
QString cannotOpen(int portNo, const QString& device, OpenError error, const QString& reason);
} // namespace msg

} // namespace zz::link
