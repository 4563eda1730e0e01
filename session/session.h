#pragma once

#include "control/iobits.h"
#include "link/protocol.h"
#include "link/serialport.h"
#include "params/parameterset.h"
#include "session/failure.h"
#include "session/wording.h"
#include "transfer/blocks.h"
#include "verify/comparison.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The conversation with one controller: the port, its number, the time-out
// and every controller procedure of the program. A procedure hands back its
// result (decoded blocks, confirmed blocks, a failure with its kind) instead
// of leaving it in members.
//
// The session is asynchronous: a procedure starts opening the port (which
// never blocks: a network device connects in the background) and returns;
// the port's signals and the time-out timer drive the rest in the thread's
// event loop, and the result goes to the callback, always from the event
// loop, never before the procedure returns (a refusal included). So any
// number of sessions (one a controller, each on its own port) run side by
// side in one thread. Every procedure also has a synchronous form, which
// waits for the result in a local event loop, for a caller that reads as the
// steps of a command (the window).
namespace zz::session {

// The port a session talks through; its owner builds it (app/main.cpp,
// kqctl, the tests).
using Port = link::SerialPort;
// One exchange: the text received and how the wait ended.
using Reply = link::Reply;
using Outcome = link::Outcome;

using Done = std::function<void(std::optional<Failure>)>;

struct ReadResult {
    std::optional<Failure> failure;
    // The replies in read order ("02", "04", "00", "01", "03", "05"), as
    // they came; all six when the read succeeded.
    QList<QByteArray> replies;
    // The same, decoded.
    std::vector<transfer::DecodedBlock> blocks;
    bool ok() const { return !failure; }
};

struct WriteResult {
    std::optional<Failure> failure;
    // The blocks the write sends, in order ("02", "04", "03", "05", "1F",
    // then "00" and "01" while the group is in use).
    QList<QByteArray> blocks;
    // The blocks whose command went out on the port, in order: the
    // controller may hold them, whether or not it confirmed them.
    QList<QByteArray> sent;
    // The blocks the controller confirmed (echoed as sent), in the order sent.
    QList<QByteArray> confirmed;
    // With a snapshot: the read of the controller's six blocks before the
    // first block was written. A failed snapshot read is the write's
    // failure, and nothing was written.
    std::optional<ReadResult> snapshot;
    // The set as its blocks went out: the set written, with the controller's
    // own values in the fields it left to the controller
    // (transfer::leftToController), which the write read first.
    params::ParameterSet setSent;
    bool ok() const { return !failure; }
};

// How a write goes beyond its set.
struct WriteOptions {
    // The controller's six blocks read first (after the link check), as
    // ReadCtBlocks reads them; a read that fails writes nothing.
    bool snapshot = false;
    // Called with that read once it succeeded and the blocks are chosen,
    // before the first block goes out: what the caller keeps of it is kept
    // before the controller changes. Not called when no block goes out.
    std::function<void(const ReadResult&)> snapshotTaken{};
    // The blocks to send, in the write's order; empty: all the set's
    // ("02", "04", "03", "05", "1F", then "00" and "01" while the group is in
    // use). A block not in the write's order is not sent.
    QList<QByteArray> blocks{};
    // With a snapshot: called with the good read, before the first block,
    // it chooses among those blocks the ones that go out (the write's order
    // kept; a block it names that is not among them is not sent). An empty
    // choice sends nothing: the write ends without a failure, `sent` empty.
    std::function<QList<QByteArray>(const ReadResult&)> chooseBlocks{};
};

struct VersionResult {
    enum class Kind {
        Known,      // the version text
        NoAnswer,   // no answer in time
        AlarmReset, // an alarm stood; the reset answered "0%C00"
        AlarmStays, // an alarm stood; the reset answered another error
        AlarmOther, // an alarm stood; the reset answered neither
        Unknown,    // an answer without a version; the controller was reset
        LinkFailed, // the link check failed (see failure)
    };
    Kind kind = Kind::LinkFailed;
    QString version;
    std::optional<Failure> failure;
    // The window's message for the result.
    QString message() const;
};

// What a sequence of blocks does, for a progress that names it. The session
// knows the first three; a caller that reads back or rolls back names its
// own sequences so (line::Changeover).
enum class Phase {
    Read,     // the six blocks read (a read, a verification, a check)
    Snapshot, // the controller's set read before a write, kept in the history
    Write,    // the blocks written
    ReadBack, // what was written read back
    Rollback, // the set from before a write written back
};
// The phase's stable English key ("read", "snapshot", "write", "readBack",
// "rollback") and its words for people.
const char* phaseKey(Phase phase);
QString phaseText(Phase phase);

struct IoPollResult {
    std::optional<Failure> failure;
    control::IoLamps lamps{};
    // The status bytes the lamps come from.
    control::IoBytes bytes{};
    bool ok() const { return !failure; }
};

class Session : public QObject {
    Q_OBJECT
public:
    // `port` stays the caller's; the session is its only user while it lives.
    explicit Session(Port& port, int portNo = 1, QObject* parent = nullptr);
    ~Session() override;

    // The port number the session opens (1 to 3).
    int portNo() const { return portNo_; }
    // Sets the port number the next open uses; a number outside 1 to 3 is
    // refused (false) and changes nothing.
    bool setPortNo(int portNo);

    // The time-out of every exchange in milliseconds; 0 (the default): each
    // command's own (5 s for the link check and the blocks, 15 s for a move,
    // 1 s for the alarm reset and the version).
    void setTimeoutMs(int ms) { timeoutOverrideMs_ = ms; }

    // After the port opens, the first command waits until nothing has come
    // for kQuietMs (what came is dropped): the rest of a reply still on the
    // line, to a command a program sent before it ended, is never taken for
    // the answer to the next. A reply's bytes follow each other at 1.04 ms
    // at 9600 baud and reach the program in groups (a UART's receive FIFO
    // of 8: 8.3 ms apart); a line that never falls quiet is waited for at
    // most kSettleLimitMs.
    static constexpr int kQuietMs = 20;
    static constexpr int kSettleLimitMs = 300;

    // The port is open.
    bool isPortOpen() const { return port_.isOpen(); }
    // Closes the port at once, even while an exchange waits or the port
    // opens (the open then fails).
    void closePort() { port_.close(); }
    // Sends nothing more in the running procedure: the exchange that waits
    // (or the open under way) ends as it would, by its reply or its
    // time-out; the procedure then ends with a Stopped failure instead of
    // sending its next command, and closes the port as it does after a
    // failure. A write's result says which blocks went out (`sent`). A
    // procedure whose last exchange was under way ends as it would. The
    // next procedure runs as usual; without a procedure running, nothing.
    void stop();
    // stop() was called in the running procedure.
    bool isStopping() const { return stopping_; }
    // The device of port `portNo` (1 to 3).
    QString deviceName(int portNo) const { return port_.deviceName(portNo); }
    // The port numbers mapped to devices when the program started, which
    // the user's choice does not change.
    QMap<int, QString> fixedDevices() const { return port_.fixedDevices(); }
    // The user's choice of devices; it takes effect the next time the port
    // opens.
    void setDeviceOverrides(const QMap<int, QString>& devices) {
        port_.setDeviceOverrides(devices);
        knownVersion_.clear();
    }
    // The controller's version as the last Version() of this port's device
    // read it; empty when unknown.
    const QString& knownVersion() const { return knownVersion_; }
    // A procedure is running (opening the port included).
    bool isBusy() const { return busy_; }
    // An exchange waits for its reply.
    bool isWaiting() const { return framer_.waiting(); }

    // --- Port --------------------------------------------------------------
    // Opens port portNo() unless it is open; a failure is CannotOpen.
    void PortOpen(Done done);
    // Closes the port unless an exchange waits.
    void PortClose();

    // --- Procedures (asynchronous) --------------------------------------------
    // The link check "0CM1" on an opened port; the port stays open.
    void PortCheck(Done done);
    // PortOpen, then PortCheck.
    void OpenAndCheck(Done done);
    // The six blocks, after the link check; the port is closed afterwards.
    void ReadCtBlocks(std::function<void(ReadResult)> done);
    // The blocks of `set` after the link check: "02", "04", "03", "05", the
    // marker "1F", then "00" and "01" while the group is in use. A block is
    // confirmed by its command echoed unchanged; an echo with other values
    // is EchoDiffers, one whose data part is not hexadecimal Malformed. Stops
    // at the first block the controller does not confirm; the port is closed.
    // With `snapshot`, the six blocks are read first (after the link check),
    // as ReadCtBlocks reads them.
    void WriteCtBlocks(const params::ParameterSet& set, std::function<void(WriteResult)> done,
                       bool snapshot = false);
    // The same, with the snapshot handed over before the first block and a
    // given choice of blocks.
    void WriteCtBlocks(const params::ParameterSet& set, std::function<void(WriteResult)> done,
                       WriteOptions options);
    // The six blocks a read brought (`replies` as ReadResult keeps them),
    // written back as the controller held them, in the order and with the
    // confirmation of WriteCtBlocks, "00" and "01" included. Unlike a set,
    // which holds one value a field, they carry the copies of blocks "04"
    // and "05" as they were. A reply missing or not decoding is
    // CannotEncode, and nothing is sent.
    void WriteReadBlocks(const QList<QByteArray>& replies, std::function<void(WriteResult)> done);
    // The link check, then "0CM3" without waiting for an answer (the
    // controller restarts); the port is closed.
    void ResetController(Done done);
    // The link check, then home return "0MP0"; the port is closed.
    void HomeReturn(Done done);
    // Move to position 1 or 2 ("0MP1", "0MP2"), after a link check when
    // `linkCheck`. The port stays open on a time-out or a controller error
    // (the alarm reset follows), and after a good move for the next one.
    void Move(int position, bool linkCheck, Done done);
    // Alarm reset "0%C" (time-out 1 s), then the link check. Only "0%C00"
    // confirms the reset: after any other answer the link check still runs,
    // and its own failure, else the reset's Malformed, is handed back. The
    // port is closed.
    void AlarmReset(Done done);
    // Communication mode: the link check is the switch. The port stays open.
    void ModeCommunication(Done done);
    // External start mode: the link check, then "0CM0". The port stays open
    // after a good answer or a controller error.
    void ModeExternal(Done done);
    // The controller's version ("0RV"), after the link check; an alarm is
    // reset once. The port is closed.
    void Version(std::function<void(VersionResult)> done);
    // The controller's version ("0RV"), after the link check, and nothing
    // else: an alarm or any other answer is handed back as it came (Known,
    // NoAnswer, LinkFailed; AlarmStays for an alarm, Unknown for an answer
    // without a version), nothing is reset. The port is closed.
    void QueryVersion(std::function<void(VersionResult)> done);
    // One poll of the I/O lamps ("0RD20") after the link check; the port is
    // closed.
    void IoPoll(std::function<void(IoPollResult)> done);

    // --- The same, waiting in a local event loop --------------------------------
    std::optional<Failure> PortOpen();
    std::optional<Failure> PortCheck();
    std::optional<Failure> OpenAndCheck();
    ReadResult ReadCtBlocks();
    WriteResult WriteCtBlocks(const params::ParameterSet& set, bool snapshot = false);
    WriteResult WriteCtBlocks(const params::ParameterSet& set, WriteOptions options);
    WriteResult WriteReadBlocks(const QList<QByteArray>& replies);
    std::optional<Failure> ResetController();
    std::optional<Failure> HomeReturn();
    std::optional<Failure> Move(int position, bool linkCheck);
    std::optional<Failure> AlarmReset();
    std::optional<Failure> ModeCommunication();
    std::optional<Failure> ModeExternal();
    VersionResult Version();
    IoPollResult IoPoll();

signals:
    // Blocks done of all the blocks of a read or a write: (0, total) once the
    // link check passed and the blocks begin, then after each block.
    void progress(int done, int total);
    // A sequence of blocks begins, just before its progress(0, total): a
    // read before a write is the Snapshot when it is kept, else a Read.
    void phaseBegan(zz::session::Phase phase);
    // The link check "0CM1" was answered well (the window clears its alarm
    // display on it).
    void linkChecked();
    // The alarm reset "0%C" of AlarmReset was answered well (the window
    // clears its alarm display and number on it).
    void alarmCleared();
    // The port's device failed or went away, with its words; the session
    // has already dealt with it (a waiting exchange ended, an idle port
    // closed).
    void portFailed(const QString& message);

private:
    // Runs one exchange on its own (tests/support/sessionaccess.h): the
    // program only runs whole procedures.
    friend struct SessionTestAccess;
    struct Sequence;
    // `done` called from the event loop, whenever the result comes.
    template <class R> std::function<void(R)> later(std::function<void(R)> done);
    void openPort(Done done);
    void onOpenFinished(bool ok);
    void onQuiet();
    // One exchange: `command` + CR LF, the reply within `timeoutMs`. Bytes
    // left from an earlier exchange are dropped first. Busy while another
    // exchange waits, NotOpen on a closed port. `done` may be called before
    // it returns.
    void exchange(const QByteArray& command, int timeoutMs, std::function<void(Reply)> done);
    void checkLink(Done done);
    void openAndCheck(Done done);
    void oneCommand(const QByteArray& command, int timeoutMs, bool linkCheck,
                    std::function<bool(const std::optional<Failure>&)> keepOpen, Done done);
    // AlarmReset's exchanges once the port is open.
    void resetAlarm(Done finish);
    void runSequence(std::shared_ptr<Sequence> seq);
    // A write's sequence `seq` (its commands one for each of result->blocks),
    // after the link check and, with a snapshot or `fillIn`, a read of the
    // six blocks; `fillIn` takes the controller's values into
    // result->setSent and encodes the commands anew.
    void writeBlocks(std::shared_ptr<WriteResult> result, std::shared_ptr<Sequence> seq,
                     std::function<void(WriteResult)> done, WriteOptions options,
                     std::function<bool()> fillIn);
    std::shared_ptr<Sequence> readSequence(std::shared_ptr<ReadResult> result, Done done);
    // Starts the session's one procedure; false while another runs.
    bool begin();
    // The opening every procedure shares: `done` is made to answer from the
    // event loop, and the procedure begins; false, with "busy" answered,
    // while another runs.
    template <class R> bool enter(std::function<void(R)>& done);
    void end();
    std::optional<Failure> failureOf(const QByteArray& command, const link::Reply& reply,
                                     link::Verdict verdict) const;
    void onReadyRead();
    void onPortError(const QString& message);
    void onTimeout();
    void finishExchange(link::Reply reply);

    link::SerialPort& port_;
    int portNo_ = 1;
    // The one-shot time-out timer of the exchange that waits.
    QTimer* timer_;
    // The open that startOpen began, waiting for openFinished.
    Done opening_;
    // The open that waits for the line to fall quiet, and its timer.
    Done settling_;
    qint64 settleStartNs_ = 0;
    QTimer* quiet_;
    link::ReplyFramer framer_;
    std::function<void(link::Reply)> pending_;
    bool busy_ = false;
    bool stopping_ = false;
    int timeoutOverrideMs_ = 0;
    QString knownVersion_;
};

template <class R> std::function<void(R)> Session::later(std::function<void(R)> done) {
    return [this, done = std::move(done)](R result) {
        QMetaObject::invokeMethod(
            this, [done, result = std::move(result)]() mutable { done(std::move(result)); },
            Qt::QueuedConnection);
    };
}

namespace detail {
inline Failure busyFailure() {
    return Failure{.kind = FailureKind::Busy};
}
template <class R> R busyResult() {
    R result;
    result.failure = busyFailure();
    return result;
}
template <> inline std::optional<Failure> busyResult<std::optional<Failure>>() {
    return busyFailure();
}
} // namespace detail

template <class R> bool Session::enter(std::function<void(R)>& done) {
    done = later(std::move(done));
    if (begin())
        return true;
    done(detail::busyResult<R>());
    return false;
}

} // namespace zz::session
