#pragma once

#include "link/protocol.h"

#include <QObject>

class QTimer;

namespace zz::link {

class SerialPort;

// One exchange at a time with the controller: sends a command with CR LF
// and waits for the reply in a local event loop that wakes on arriving
// bytes, on the time-out timer and on a port failure, so that the window
// stays alive without spinning. A second exchange asked for while one waits
// is refused, never interleaved. The received text is bounded.
class CommandLink : public QObject {
    Q_OBJECT
public:
    // `timeoutTimer` is the one-shot time-out timer; the link sets its
    // interval, starts it before sending and stops it when the wait ends.
    CommandLink(SerialPort& port, QTimer& timeoutTimer, QObject* parent = nullptr);

    // Sends `command` + CR LF and waits up to `timeoutMs` for a reply that
    // ends with CR LF. Bytes left over from an earlier exchange are dropped
    // before sending, so that a late reply is never taken for this one.
    Reply exchange(const QByteArray& command, int timeoutMs);
    // The same with the command's own time-out.
    Reply exchange(const QByteArray& command);
    // Sends `command` + CR LF without waiting for a reply. False when the
    // port is not open or an exchange is waiting.
    bool send(const QByteArray& command);

    bool isWaiting() const { return waiting_; }

    // More than this many bytes without CR LF end the wait as an overflow.
    static constexpr qsizetype kMaxReply = ReplyFramer::kMaxReply;

private:
    SerialPort& port_;
    QTimer& timer_;
    bool waiting_ = false;
};

} // namespace zz::link
