// The line's bytes through the exchange the program runs (session::Session:
// framing by link::ReplyFramer, the time-out, a lost device, the verdict of
// link::judge), alone or inside a controller procedure, on an in-process port
// that hands them over in pieces, one a turn of the event loop:
// - the callback comes exactly once, and the session is idle after it;
// - an exchange sends its command once, keeps only what was received and at
//   most 1024 bytes, and ends as the bytes say (reply, overflow, time-out
//   never early, device lost); a second exchange asked for while it waits is
//   refused and sends nothing;
// - a procedure sends its commands in order and goes on after a reply only
//   when link::judge calls it good and the procedure's own check takes it
//   (the alarm reset also after a malformed one, the version query after any
//   answer); it succeeds only when every reply was taken, and its failure
//   names the command, the reply and the kind the replies call for;
// - a reply the decoder takes is one the judge calls good; a block read,
//   shown in the fields and encoded again gives the same bytes for every
//   field (the direction as "01" or "00"), and the held values the read sets
//   are those a write of the same fields confirms.
//
// Input: what runs (one byte: below 16 an exchange of the command of that
// index in kCommands, then the procedures of kProcedures), the size of the
// pieces each answer arrives in (one byte, 0: at once), how the line ends
// when an answer leaves the exchange waiting (one byte, bit 0: the device is
// lost, else silence until the time-out), then the line's bytes. An exchange
// gets all of them as its answer; in a procedure each command gets the next
// answer, an answer running up to and including a LF (the last one: the
// rest), and a command beyond the answers gets none.
//
// The time-out is short (5 ms) and real: an answer not handed over within
// half of it (a machine too busy) may end its exchange as a time-out with
// what came before, which the checks allow for that exchange alone.

#include "control/iobits.h"
#include "control/replies.h"
#include "fuzzcheck.h"
#include "link/protocol.h"
#include "link/serialport.h"
#include "session/session.h"
#include "tests/support/sessionaccess.h"
#include "transfer/blocks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

using namespace zz;
using session::FailureKind;
using session::SessionTestAccess;

namespace {

// Every exchange's time-out (the session's setTimeoutMs).
constexpr int kTimeoutMs = 5;
// An answer delivered within this long after its command was on time.
constexpr qint64 kOnTimeNs = qint64(kTimeoutMs) * 1'000'000 / 2;

// The line: each command written gets the next answer, in pieces, one a turn
// of the event loop. When an answer has been handed over and the exchange
// still waits, the device goes away or stays silent.
class LinePort : public link::SerialPort {
public:
    struct Sent {
        QByteArray command; // without CR LF
        QByteArray answer;
        // On the port's clock: the session's last call before the write (it
        // starts the exchange's time-out before it writes), and the end of
        // the answer.
        qint64 startNs = 0;
        qint64 deliveredNs = 0;
        bool late() const { return deliveredNs - startNs >= kOnTimeNs; }
    };

    LinePort(QList<QByteArray> answers, qsizetype pieceSize, bool lose)
        : answers_(std::move(answers))
        , pieceSize_(pieceSize)
        , lose_(lose) {
        clock_.start();
    }

    // Whether an exchange waits (the device is lost only during a wait).
    std::function<bool()> waiting;

    bool open(int) override {
        called();
        open_ = true;
        return true;
    }
    bool isOpen() const override {
        called();
        return open_;
    }
    void close() override {
        called();
        open_ = false;
        stop();
    }
    qint64 write(const QByteArray& data) override {
        FUZZ_CHECK(open_ && data.endsWith("\r\n"));
        sent.push_back(
            {data.chopped(2), answers_.value(qsizetype(sent.size())), lastCallNs_, lastCallNs_});
        called();
        stop(); // the rest of the answer before is not sent
        const int turn = turn_;
        QTimer::singleShot(0, this, [this, turn, i = sent.size() - 1] { next(turn, i, 0); });
        return data.size();
    }
    qint64 bytesAvailable() const override {
        called();
        return pending_.size();
    }
    QByteArray readAll() override {
        called();
        return std::exchange(pending_, {});
    }
    QString errorText() const override { return QStringLiteral("lost"); }

    // Nothing more comes.
    void stop() { ++turn_; }
    // Nanoseconds on the port's clock.
    qint64 now() const { return clock_.nsecsElapsed(); }
    qsizetype pieceSize(qsizetype answerSize) const {
        return pieceSize_ > 0 ? pieceSize_ : std::max<qsizetype>(1, answerSize);
    }

    std::vector<Sent> sent;

private:
    void next(int turn, size_t i, qsizetype at) {
        if (turn != turn_)
            return;
        const QByteArray& answer = sent[i].answer;
        if (at < answer.size()) {
            const QByteArray piece = answer.mid(at, pieceSize(answer.size()));
            pending_ += piece;
            emit readyRead();
            sent[i].deliveredNs = now();
            if (turn == turn_)
                QTimer::singleShot(0, this,
                                   [this, turn, i, at = at + piece.size()] { next(turn, i, at); });
        } else {
            // The end of the answer is late too when it comes after the time-out.
            sent[i].deliveredNs = now();
            if (lose_ && waiting && waiting())
                emit errorOccurred(QStringLiteral("lost"));
        }
    }

    void called() const { lastCallNs_ = now(); }

    QElapsedTimer clock_;
    mutable qint64 lastCallNs_ = 0;
    QList<QByteArray> answers_;
    qsizetype pieceSize_;
    bool lose_;
    bool open_ = false;
    int turn_ = 0;
    QByteArray pending_;
};

// The reply an answer makes when each piece comes before the time-out.
link::Reply expectedReply(const LinePort& port, const QByteArray& answer, bool lose) {
    link::ReplyFramer framer;
    framer.start(kTimeoutMs, 0);
    const qsizetype size = port.pieceSize(answer.size());
    for (qsizetype at = 0; at < answer.size(); at += size) {
        if (auto reply = framer.receive(answer.mid(at, size), 0))
            return *reply;
    }
    return lose ? *framer.lose(QStringLiteral("lost"))
                : *framer.expire(std::numeric_limits<qint64>::max());
}

// The reply the session had: the expected one, or, when a piece came late,
// a time-out with what came before it.
bool replyFits(const link::Reply& reply, const link::Reply& expected, bool late) {
    if (reply.outcome == expected.outcome && reply.text == expected.text &&
        reply.portError == expected.portError)
        return true;
    return late && reply.outcome == link::Outcome::TimedOut && expected.text.startsWith(reply.text);
}

const char* const kCommands[] = {
    "0RD02",
    "0RD04",
    "0RD00",
    "0RD01",
    "0RD03",
    "0RD05",
    "0RD20",
    "0CM1",
    "0CM0",
    "0WD025002020000640AFF",
    "0WD1FFFFFFFFFFFFF55AA",
    "0MP0",
    "0MP1",
    "0MP2",
    "0%C",
    "0RV",
};

enum class Procedure {
    Read,
    Write,
    Reset,
    Home,
    Move1,
    Move2WithoutCheck,
    AlarmReset,
    Communication,
    External,
    Version,
    IoPoll,
};

const Procedure kProcedures[] = {
    Procedure::Read,       Procedure::Write,         Procedure::Reset,
    Procedure::Home,       Procedure::Move1,         Procedure::Move2WithoutCheck,
    Procedure::AlarmReset, Procedure::Communication, Procedure::External,
    Procedure::Version,    Procedure::IoPoll,
};

// The set the write sends (the group in use).
params::ParameterSet writtenSet() {
    using F = params::FieldId;
    const std::pair<F, const char*> values[] = {
        {F::ComboVel1, "10"},   {F::Posi1Acc, "1"},      {F::Posi1Gensoku, "2"},
        {F::Posi1, "120"},      {F::Posi1Timer, "5"},    {F::ComboVel2, "4"},
        {F::Posi2Acc, "2"},     {F::Posi2Gensoku, "1"},  {F::Posi2, "300"},
        {F::Posi2Timer, "3"},   {F::HomeSokudo, "8"},    {F::HomePosi, "400"},
        {F::OffsetSokudo, "4"}, {F::OffsetPosi, "50"},   {F::SentanCount, "20"},
        {F::NoWorkCount, "30"}, {F::RestartDelay, "10"}, {F::RevDir, "0"},
        {F::LowKaijoCnt, "5"},  {F::XXXCnt, "6"},        {F::Hensu1, "100"},
        {F::Hensu2, "100"}};
    params::ParameterSet set;
    for (const auto& [id, text] : values)
        set[id] = QString::fromLatin1(text);
    set.groupInUse = true;
    return set;
}

// The commands a procedure sends when every reply is taken.
QList<QByteArray> commandsOf(Procedure p) {
    switch (p) {
    case Procedure::Read: {
        QList<QByteArray> commands{"0CM1"};
        for (const QByteArray& block : transfer::readOrder())
            commands << transfer::readCommand(block);
        return commands;
    }
    case Procedure::Write: {
        QList<QByteArray> commands{"0CM1"};
        const params::ParameterSet set = writtenSet();
        for (const QByteArray& block : transfer::writeOrder(true)) {
            const transfer::EncodedBlock encoded = transfer::encodeBlock(block, set);
            FUZZ_CHECK(encoded.ok());
            commands << transfer::writeCommand(block, encoded.data);
        }
        return commands;
    }
    case Procedure::Reset:
        return {"0CM1", "0CM3"};
    case Procedure::Home:
        return {"0CM1", "0MP0"};
    case Procedure::Move1:
        return {"0CM1", "0MP1"};
    case Procedure::Move2WithoutCheck:
        return {"0MP2"};
    case Procedure::AlarmReset:
        return {"0%C", "0CM1"};
    case Procedure::Communication:
        return {"0CM1"};
    case Procedure::External:
        return {"0CM1", "0CM0"};
    case Procedure::Version:
        return {"0CM1", "0RV", "0%C"};
    case Procedure::IoPoll:
        return {"0CM1", "0RD20"};
    }
    return {};
}

// Whether the procedure's own check takes a reply the judge calls good.
bool taken(const QByteArray& command, const QByteArray& text) {
    if (command == "0RD20")
        return control::ioLampsFromReply(text).has_value();
    if (command.startsWith("0RD"))
        return transfer::decodeReply(command.mid(3), text).has_value();
    if (command.startsWith("0WD"))
        return transfer::judgeWriteEcho(command, text) == transfer::WriteEcho::Same;
    return true;
}

// The failure kinds a reply refused by the judge or by the procedure gives.
QList<FailureKind> kindsFor(const QByteArray& command, const link::Reply& reply) {
    switch (link::judge(command, reply)) {
    case link::Verdict::Good:
        if (command.startsWith("0WD") &&
            transfer::judgeWriteEcho(command, reply.text) == transfer::WriteEcho::OtherData)
            return {FailureKind::Malformed, FailureKind::EchoDiffers};
        return {FailureKind::Malformed};
    case link::Verdict::ControllerError:
        return {FailureKind::ControllerError};
    case link::Verdict::Malformed:
        return {FailureKind::Malformed};
    case link::Verdict::TimedOut:
        return {FailureKind::TimedOut};
    case link::Verdict::Failed:
        return {FailureKind::PortLost};
    case link::Verdict::Refused:
        return {FailureKind::Busy};
    }
    return {};
}

// A block read, shown and written back: the same bytes for every field.
void checkRoundTrip(QByteArrayView number, const transfer::DecodedBlock& block,
                    QByteArrayView data) {
    params::ParameterSet set = params::ParameterSet::fresh();
    set.groupInUse = true;
    params::HeldValues held{};
    const auto shown = transfer::showDecoded(block, set, held);
    // What the read does not show (the copies another block carries) is
    // written from the same fields: put it there as a read of that block would.
    for (const transfer::DecodedValue& v : block.values) {
        if (v.slice->copy)
            set[v.slice->field] = v.text;
    }
    FUZZ_CHECK(shown.size() + std::count_if(block.values.begin(), block.values.end(),
                                            [](const auto& v) { return v.slice->copy; }) ==
               block.values.size());
    const transfer::EncodedBlock encoded = transfer::encodeBlock(number, set);
    FUZZ_CHECK(encoded.ok());
    for (const transfer::DecodedValue& v : block.values) {
        const qsizetype at = v.slice->position - 1;
        QByteArray expected = data.sliced(at, v.slice->width).toByteArray().toUpper();
        if (v.slice->conversion == transfer::Conversion::Direction && expected != "01")
            expected = "00";
        FUZZ_CHECK(encoded.data.mid(at, v.slice->width) == expected);
    }
    params::HeldValues written{};
    transfer::takeWrittenHeld(number, set, written);
    FUZZ_CHECK(written == held);
}

// Every block number against the raw bytes, and the block read through the
// exchange: what decodes is good.
void checkDecoding(const QByteArray& input, const QByteArray& command, const link::Reply& reply) {
    const link::Reply raw{link::Outcome::Complete, input, {}};
    for (const char* number : {"00", "01", "02", "03", "04", "05", "1F", "20", "06", "0g"}) {
        const QByteArray read = QByteArray("0RD") + number;
        const auto check = [&](const link::Reply& r) {
            const auto block = transfer::decodeReply(number, r.text);
            if (!block)
                return;
            FUZZ_CHECK(link::judge(read, r) == link::Verdict::Good);
            FUZZ_CHECK(transfer::isBlockEcho(read, r.text));
            checkRoundTrip(number, *block, r.text.mid(5, transfer::kDataLength));
        };
        check(raw);
        if (read == command && reply.outcome == link::Outcome::Complete)
            check(reply);
    }
}

// Runs the event loop until `done` holds (at most a few seconds: a callback
// that never comes is a failure), then what is still due, so that a second
// callback shows.
void runUntil(const bool& done, LinePort& port) {
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(5000);
    while (!done && guard.isActive())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    FUZZ_CHECK(done);
    port.stop();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// One exchange of `command`, the whole input its answer.
void fuzzExchange(const QByteArray& command, qsizetype pieceSize, bool lose,
                  const QByteArray& input) {
    LinePort port({input}, pieceSize, lose);
    port.open(1);
    session::Session session(port, 1);
    session.setTimeoutMs(kTimeoutMs);
    port.waiting = [&session] { return session.isWaiting(); };

    int calls = 0, busyCalls = 0;
    qint64 elapsedNs = 0;
    link::Reply reply, busy{link::Outcome::Complete, "x", {}};
    bool done = false;
    SessionTestAccess::exchange(session, command, kTimeoutMs, [&](link::Reply r) {
        ++calls;
        elapsedNs = port.sent.empty() ? 0 : port.now() - port.sent.front().startNs;
        reply = std::move(r);
        done = busyCalls > 0;
    });
    FUZZ_CHECK(calls == 0 && session.isWaiting());
    SessionTestAccess::exchange(session, "0CM1", kTimeoutMs, [&](link::Reply r) {
        ++busyCalls;
        busy = std::move(r);
        done = calls > 0;
    });
    runUntil(done, port);

    FUZZ_CHECK(calls == 1 && busyCalls == 1);
    FUZZ_CHECK(busy.outcome == link::Outcome::Busy && busy.text.isEmpty());
    FUZZ_CHECK(port.sent.size() == 1 && port.sent.front().command == command);
    FUZZ_CHECK(!session.isWaiting() && !session.isBusy());

    const bool late = port.sent.front().late();
    FUZZ_CHECK(replyFits(reply, expectedReply(port, input, lose), late));
    FUZZ_CHECK(input.startsWith(reply.text));
    FUZZ_CHECK(reply.text.size() <= link::ReplyFramer::kMaxReply);
    switch (reply.outcome) {
    case link::Outcome::Complete:
        FUZZ_CHECK(reply.text.endsWith("\r\n"));
        break;
    case link::Outcome::Overflow:
        FUZZ_CHECK(reply.text.size() == link::ReplyFramer::kMaxReply &&
                   input.size() > link::ReplyFramer::kMaxReply);
        break;
    case link::Outcome::TimedOut:
        FUZZ_CHECK(elapsedNs >= qint64(kTimeoutMs) * 1'000'000);
        FUZZ_CHECK(late || (!lose && reply.text == input));
        break;
    case link::Outcome::PortLost:
        FUZZ_CHECK(lose && reply.text == input && !reply.portError.isEmpty());
        FUZZ_CHECK(!port.isOpen());
        break;
    default:
        FUZZ_CHECK(false);
    }
    if (link::judge(command, reply) == link::Verdict::Good)
        FUZZ_CHECK(reply.outcome == link::Outcome::Complete);
    checkDecoding(input, command, reply);
}

// What a procedure handed back.
struct Result {
    std::optional<session::Failure> failure;
    QList<QByteArray> replies;             // a read's
    QList<QByteArray> confirmed;           // a write's
    std::optional<control::IoLamps> lamps; // a poll's
    std::optional<session::VersionResult> version;
};

void start(session::Session& s, Procedure p, std::function<void(Result)> done) {
    const auto failureOnly = [done](std::optional<session::Failure> f) {
        done({std::move(f), {}, {}, {}, {}});
    };
    switch (p) {
    case Procedure::Read:
        return s.ReadCtBlocks([done](session::ReadResult r) {
            done({r.failure, r.replies, {}, {}, {}});
        });
    case Procedure::Write:
        return s.WriteCtBlocks(writtenSet(), [done](session::WriteResult r) {
            done({r.failure, {}, r.confirmed, {}, {}});
        });
    case Procedure::Reset:
        return s.ResetController(failureOnly);
    case Procedure::Home:
        return s.HomeReturn(failureOnly);
    case Procedure::Move1:
        return s.Move(1, true, failureOnly);
    case Procedure::Move2WithoutCheck:
        return s.Move(2, false, failureOnly);
    case Procedure::AlarmReset:
        return s.AlarmReset(failureOnly);
    case Procedure::Communication:
        return s.ModeCommunication(failureOnly);
    case Procedure::External:
        return s.ModeExternal(failureOnly);
    case Procedure::Version:
        return s.Version([done](session::VersionResult r) { done({r.failure, {}, {}, {}, r}); });
    case Procedure::IoPoll:
        return s.IoPoll([done](session::IoPollResult r) {
            done({r.failure, {}, {}, r.ok() ? std::optional(r.lamps) : std::nullopt, {}});
        });
    }
}

// The version query's kind, by the replies to "0RV" and to the reset after it.
void checkVersion(const session::VersionResult& v, const LinePort& port,
                  const std::vector<link::Reply>& expected) {
    using K = session::VersionResult::Kind;
    const size_t n = port.sent.size();
    FUZZ_CHECK(n >= 1);
    if (n == 1) {
        FUZZ_CHECK(v.kind == K::LinkFailed && v.failure && v.failure->command == "0CM1");
        FUZZ_CHECK(kindsFor("0CM1", expected[0]).contains(v.failure->kind) ||
                   (port.sent[0].late() && v.failure->kind == FailureKind::TimedOut));
        return;
    }
    const link::Reply& rv = expected[1];
    const bool late = port.sent[1].late();
    const link::Verdict verdict = link::judge("0RV", rv);
    if (n == 2) {
        if (verdict == link::Verdict::TimedOut || verdict == link::Verdict::Failed) {
            FUZZ_CHECK(v.kind == K::NoAnswer);
        } else if (v.kind == K::Known) {
            FUZZ_CHECK(verdict == link::Verdict::Good && !v.failure);
            FUZZ_CHECK(control::versionOf(rv.text) == v.version);
        } else {
            FUZZ_CHECK(late && v.kind == K::NoAnswer);
        }
        return;
    }
    if (verdict == link::Verdict::ControllerError) {
        // The reset is answered: its reply says which.
        const QByteArray reset = expected[2].text;
        const K kind = reset.startsWith("0%C00") ? K::AlarmReset
                       : reset.startsWith("0%%") ? K::AlarmStays
                                                 : K::AlarmOther;
        FUZZ_CHECK(v.kind == kind || (port.sent[2].late() && v.kind != K::Known));
        FUZZ_CHECK(v.failure && v.failure->kind == FailureKind::ControllerError);
    } else {
        // Any other answer: the controller was reset without waiting.
        FUZZ_CHECK(v.kind == K::Unknown);
        FUZZ_CHECK(verdict == link::Verdict::Good || verdict == link::Verdict::Malformed);
        FUZZ_CHECK(!control::versionOf(rv.text) || verdict != link::Verdict::Good);
    }
}

void fuzzProcedure(Procedure procedure, qsizetype pieceSize, bool lose, const QByteArray& input) {
    QList<QByteArray> answers;
    for (qsizetype at = 0; at < input.size();) {
        const qsizetype lf = input.indexOf('\n', at);
        const qsizetype end = lf < 0 ? input.size() : lf + 1;
        answers << input.mid(at, end - at);
        at = end;
    }
    LinePort port(answers, pieceSize, lose);
    session::Session session(port, 1);
    session.setTimeoutMs(kTimeoutMs);
    port.waiting = [&session] { return session.isWaiting(); };

    int calls = 0;
    bool done = false;
    Result out;
    qint64 lastElapsedNs = 0;
    start(session, procedure, [&](Result o) {
        ++calls;
        if (!port.sent.empty())
            lastElapsedNs = port.now() - port.sent.back().startNs;
        out = std::move(o);
        done = true;
    });
    runUntil(done, port);
    FUZZ_CHECK(calls == 1);
    FUZZ_CHECK(!session.isWaiting() && !session.isBusy());

    // The commands go out in order.
    const QList<QByteArray> commands = commandsOf(procedure);
    const size_t n = port.sent.size();
    FUZZ_CHECK(n >= 1 && n <= size_t(commands.size()));
    std::vector<link::Reply> expected;
    for (size_t i = 0; i < n; ++i) {
        FUZZ_CHECK(port.sent[i].command == commands[qsizetype(i)]);
        expected.push_back(expectedReply(port, port.sent[i].answer, lose));
    }
    const auto verdictOf = [&](size_t i) { return link::judge(port.sent[i].command, expected[i]); };
    const auto takenAt = [&](size_t i) {
        return verdictOf(i) == link::Verdict::Good && taken(port.sent[i].command, expected[i].text);
    };

    if (procedure == Procedure::Version) {
        FUZZ_CHECK(n == 1 || takenAt(0));
        FUZZ_CHECK(out.version);
        checkVersion(*out.version, port, expected);
        FUZZ_CHECK(!port.isOpen());
        return;
    }

    // Every reply but the last was taken (a malformed answer to the alarm
    // reset is passed over).
    std::optional<size_t> passedOver;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (procedure == Procedure::AlarmReset && i == 0 &&
            verdictOf(0) == link::Verdict::Malformed) {
            passedOver = 0;
            continue;
        }
        FUZZ_CHECK(takenAt(i));
    }
    const size_t last = n - 1;
    if (procedure == Procedure::Reset && n == 2) {
        // The reset "0CM3" is sent without waiting for an answer.
        FUZZ_CHECK(!out.failure);
    } else if (!out.failure) {
        // Success: every command sent and every reply taken.
        FUZZ_CHECK(n == size_t(commands.size()) && !passedOver && takenAt(last));
    } else {
        const session::Failure& f = *out.failure;
        // A time-out is never early, and it is the only other end of an
        // exchange whose pieces came late.
        if (f.kind == FailureKind::TimedOut)
            FUZZ_CHECK(lastElapsedNs >= qint64(kTimeoutMs) * 1'000'000);
        const bool lateEnd = port.sent[last].late() && f.kind == FailureKind::TimedOut &&
                             f.command == port.sent[last].command;
        if (!lateEnd) {
            // The failing reply, or the passed-over one when the link check
            // after it was good.
            const size_t at = passedOver && takenAt(last) ? *passedOver : last;
            FUZZ_CHECK(at != last || !takenAt(last));
            FUZZ_CHECK(f.command == port.sent[at].command);
            FUZZ_CHECK(f.reply == expected[at].text);
            FUZZ_CHECK(kindsFor(f.command, expected[at]).contains(f.kind));
        }
        if (f.kind == FailureKind::PortLost)
            FUZZ_CHECK(!port.isOpen() && lose);
    }

    // What the procedure hands back is what it took.
    const qsizetype took =
        out.failure ? std::max<qsizetype>(0, qsizetype(n) - 2) : qsizetype(n) - 1;
    switch (procedure) {
    case Procedure::Read:
        FUZZ_CHECK(out.replies.size() == took);
        for (qsizetype i = 0; i < out.replies.size(); ++i)
            FUZZ_CHECK(out.replies[i] == expected[size_t(i) + 1].text);
        break;
    case Procedure::Write:
        FUZZ_CHECK(out.confirmed.size() == took);
        break;
    case Procedure::IoPoll:
        if (!out.failure)
            FUZZ_CHECK(out.lamps == control::ioLampsFromReply(expected[last].text));
        break;
    default:
        break;
    }
    switch (procedure) {
    case Procedure::Move1:
    case Procedure::Move2WithoutCheck:
    case Procedure::Communication:
    case Procedure::External:
        break; // the port may stay open for the next command
    default:
        FUZZ_CHECK(!port.isOpen());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3 || size > 4096)
        return 0;
    const std::size_t what = data[0] % (std::size(kCommands) + std::size(kProcedures));
    const qsizetype pieceSize = data[1];
    const bool lose = (data[2] & 1) != 0;
    const QByteArray input(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));
    if (what < std::size(kCommands))
        fuzzExchange(kCommands[what], pieceSize, lose, input);
    else
        fuzzProcedure(kProcedures[what - std::size(kCommands)], pieceSize, lose, input);
    return 0;
}
