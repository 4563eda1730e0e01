/*
 * Simulates the controller at the far end of the serial link. receive takes raw bytes, splits them
 * into CRLF-terminated commands, and answers each from the engine's blocks, mode, alarm, version
 * and I/O state, returning timed Chunks for the caller to deliver. Faults, which parseFault builds
 * from text, are matched by command prefix and can silence, corrupt, delay, split, truncate or
 * block replies. Each public member takes one mutex, and answer, otherData, wrongEcho and
 * takeFault are called from receive while it is held. Pacing models the byte time on the wire, and
 * lineFreeNs_ keeps one reply from overlapping the next.
 */
#include "sim/engine.h"

#include <QStringList>

#include <algorithm>
#include <chrono>

namespace zz::sim {

namespace {

// Nanoseconds per millisecond, for fault delays, piece gaps and the move time.
constexpr qint64 kMsNs = 1'000'000;
// Bound on unterminated input kept between calls; older bytes are dropped from the front.
constexpr qsizetype kMaxLine = 256;

bool isHexUpper(const QByteArray& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// Two upper-case hex digits, e.g. 8 gives 08 and 200 gives C8.
QByteArray hex2(int value) {
    return QByteArray::number(value, 16).toUpper().rightJustified(2, '0');
}

// Error replies carry the two-character code after 0%% and end in CRLF like every other reply.
QByteArray errorReply(const QByteArray& code) {
    return "0%%" + code + "\r\n";
}

} // namespace

// Uses the steady clock so that chunk times never go backwards when the wall clock is changed.
qint64 nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Text is a kind, optionally =value, then comma-separated key=value options, e.g.
// error=03,match=0RD,times=2 answers the next two commands starting with 0RD with an error reply
// carrying 03. Only error takes a two-character value, and other-data requires a 16-character one.
// An unknown kind or key, a bad number, or a value on any other kind returns nullopt.
std::optional<Fault> parseFault(const QString& text) {
    static const QMap<QString, Fault::Kind> kinds{
        {QStringLiteral("answer"), Fault::Kind::None},
        {QStringLiteral("silent"), Fault::Kind::Silent},
        {QStringLiteral("error"), Fault::Kind::Error},
        {QStringLiteral("wrong-echo"), Fault::Kind::WrongEcho},
        {QStringLiteral("other-data"), Fault::Kind::OtherData},
        {QStringLiteral("garbage"), Fault::Kind::Garbage},
        {QStringLiteral("endless"), Fault::Kind::Endless},
        {QStringLiteral("drop"), Fault::Kind::Drop},
        {QStringLiteral("block"), Fault::Kind::Block},
    };
    const QStringList parts = text.split(u',');
    Fault fault;
    // split always returns at least one part, so first() is valid even for empty text.
    const QString head = parts.first();
    const QString kind = head.section(u'=', 0, 0);
    if (!kinds.contains(kind))
        return std::nullopt;
    fault.kind = kinds.value(kind);
    if (head.contains(u'=')) {
        const QByteArray code = head.section(u'=', 1).toLatin1();
        if (fault.kind == Fault::Kind::Error && code.size() == 2)
            fault.code = code;
        else if (fault.kind == Fault::Kind::OtherData && code.size() == 16)
            fault.data = code;
        else
            return std::nullopt;
    } else if (fault.kind == Fault::Kind::OtherData) {
        return std::nullopt;
    }
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString key = parts[i].section(u'=', 0, 0);
        const QString value = parts[i].section(u'=', 1);
        // ok stays true for match, which needs no number.
        bool ok = true;
        if (key == u"match")
            fault.match = value.toLatin1();
        else if (key == u"times")
            fault.times = value.toInt(&ok);
        else if (key == u"delay")
            fault.delayMs = value.toInt(&ok);
        else if (key == u"pieces")
            fault.pieces = value.toInt(&ok);
        else if (key == u"gap")
            fault.pieceGapMs = value.toInt(&ok);
        else
            return std::nullopt;
        if (!ok)
            return std::nullopt;
    }
    // A reply cannot go out before its command arrived, nor in no pieces.
    if (fault.delayMs < 0 || fault.pieceGapMs < 0 || fault.pieces < 1 || fault.times < -1)
        return std::nullopt;
    return fault;
}

Engine::Engine() {
    // A controller as it leaves the factory.
    blocks_["02"] = "5002020000640AFF"; // speed 20, acc 2, dec 2, position 100, stop 10
    blocks_["04"] = "50020200012C0AFF"; // the same with position 300
    blocks_["03"] = "1401010AFFFFFFFF"; // speed 5, acc 1, dec 1, stop 10
    blocks_["05"] = "1401010AFFFFFFFF";
    blocks_["00"] = "080064040032FF00"; // home 8/100, offset 4/50, not reversed
    blocks_["01"] = "0A0A0A0A0A0101FF";
    blocks_["1F"] = "FFFFFFFFFFFF55AA";
}

// An unknown number gives an empty array.
QByteArray Engine::block(const QByteArray& number) const {
    std::lock_guard lock(mutex_);
    return blocks_.value(number);
}

void Engine::setBlock(const QByteArray& number, const QByteArray& data) {
    std::lock_guard lock(mutex_);
    blocks_[number] = data;
}

Engine::Mode Engine::mode() const {
    std::lock_guard lock(mutex_);
    return mode_;
}

int Engine::resets() const {
    std::lock_guard lock(mutex_);
    return resets_;
}

void Engine::setAlarm(const QByteArray& code) {
    std::lock_guard lock(mutex_);
    alarm_ = code;
}

QByteArray Engine::alarm() const {
    std::lock_guard lock(mutex_);
    return alarm_;
}

void Engine::setVersion(const QByteArray& threeChars) {
    std::lock_guard lock(mutex_);
    version_ = threeChars;
}

// Fixed bytes replace any step sequence, so the next poll reads exactly these values.
void Engine::setIoBytes(quint8 byte1, quint8 byte2, quint8 byte3) {
    std::lock_guard lock(mutex_);
    io_[0] = byte1;
    io_[1] = byte2;
    io_[2] = byte3;
    ioSteps_.clear();
}

// Restarts at the first step with no polls counted.
void Engine::setIoSteps(const QList<IoStep>& steps, bool repeat) {
    std::lock_guard lock(mutex_);
    ioSteps_ = steps;
    ioRepeat_ = repeat;
    ioStep_ = 0;
    ioTaken_ = 0;
}

// Each comma part is six hex digits in either case, optionally followed by *count from 1 to
// 100000, e.g. 010000*3,000000 gives three polls of 01 00 00 and then the second step.
std::optional<QList<IoStep>> parseIoSteps(const QString& text) {
    QList<IoStep> steps;
    for (const QString& part : text.split(u',')) {
        const QString hex = part.section(u'*', 0, 0);
        const bool isHex = hex.size() == 6 && std::all_of(hex.begin(), hex.end(), [](QChar c) {
                               return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f');
                           });
        if (!isHex || part.count(u'*') > 1)
            return std::nullopt;
        IoStep step;
        const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
        step.byte1 = quint8(bytes[0]);
        step.byte2 = quint8(bytes[1]);
        step.byte3 = quint8(bytes[2]);
        if (part.contains(u'*')) {
            bool ok = false;
            step.count = part.section(u'*', 1).toInt(&ok);
            if (!ok || step.count < 1 || step.count > 100000)
                return std::nullopt;
        }
        steps.append(step);
    }
    return steps;
}

void Engine::setMoveTime(int ms) {
    std::lock_guard lock(mutex_);
    moveMs_ = ms;
}

void Engine::setPaced(bool paced) {
    std::lock_guard lock(mutex_);
    paced_ = paced;
}

// At least one byte, so the grouping loop in receive always advances.
void Engine::setFifoBytes(int bytes) {
    std::lock_guard lock(mutex_);
    fifoBytes_ = std::max(1, bytes);
}

bool Engine::paced() const {
    std::lock_guard lock(mutex_);
    return paced_;
}

void Engine::addFault(const Fault& fault) {
    std::lock_guard lock(mutex_);
    faults_.append(fault);
}

// Also lifts the hold set by a Block fault, so that input is answered again.
void Engine::clearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
    blocked_ = false;
}

// Every byte received since clearRecord, including bytes that went unanswered while blocked.
QByteArray Engine::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

QList<QByteArray> Engine::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

void Engine::clearRecord() {
    std::lock_guard lock(mutex_);
    received_.clear();
    commands_.clear();
}

// The first fault in insertion order whose match prefixes the command and which has uses left
// wins. A negative times never counts down and so matches every time, while zero means spent. The
// fault is copied into current_, so the pointer stays valid while faults_ changes, but only until
// the next match.
const Fault* Engine::takeFault(const QByteArray& command) {
    for (Fault& f : faults_) {
        if (f.times != 0 && command.startsWith(f.match)) {
            if (f.times > 0)
                --f.times;
            current_ = f;
            return &current_;
        }
    }
    return nullptr;
}

// Times are absolute nanoseconds counted from nowNs. Each reply starts no earlier than its
// command's arrival plus its delay, and no earlier than the end of the previous reply. Several
// commands in one call are answered in order.
std::vector<Chunk> Engine::receive(const QByteArray& data, qint64 nowNs) {
    std::lock_guard lock(mutex_);
    received_ += data;
    std::vector<Chunk> out;
    if (blocked_)
        return out;
    // Input is kept across calls, so a command split over several calls is joined before it is
    // answered.
    input_ += data;
    // Grows as each command is paced, so a later command in the same data arrives later.
    qint64 arrivedNs = nowNs;
    for (;;) {
        const qsizetype end = input_.indexOf("\r\n");
        if (end < 0)
            break;
        const QByteArray command = input_.left(end);
        input_.remove(0, end + 2);
        commands_.append(command);
        // At 9600 baud the command itself takes time to arrive.
        if (paced_)
            arrivedNs += (command.size() + 2) * kByteNs;

        const Fault* fault = takeFault(command);
        const Fault::Kind kind = fault ? fault->kind : Fault::Kind::None;
        // Blocks answering this and all later input until clearFaults; the bytes are still
        // recorded.
        if (kind == Fault::Kind::Block) {
            blocked_ = true;
            input_.clear();
            return out;
        }
        QByteArray reply;
        qint64 delayNs = fault ? fault->delayMs * kMsNs : 0;
        switch (kind) {
        // Silent leaves the reply empty, so the command is recorded but no chunk goes out.
        case Fault::Kind::Silent:
            break;
        case Fault::Kind::Error:
            reply = errorReply(fault->code);
            break;
        case Fault::Kind::Garbage:
            reply = QByteArray("\x15?~KQ\xff\xfe#", 8) + "\r\n";
            break;
        case Fault::Kind::WrongEcho:
            // The normal answer runs first, so its effects on mode, blocks and alarm still take
            // place.
            reply = wrongEcho(answer(command));
            break;
        case Fault::Kind::OtherData:
            reply = otherData(command, fault->data);
            break;
        case Fault::Kind::Endless:
            // Pushes one empty chunk with its last flag set and discards the rest of the input.
            out.push_back({std::max(arrivedNs + delayNs, lineFreeNs_), {}, false, true});
            input_.clear();
            return out;
        default:
            reply = answer(command);
            break;
        }
        // Any reply starting with 0MP waits out the move time; an error reply to a move goes out
        // at once.
        if (command.startsWith("0MP") && reply.startsWith("0MP"))
            delayNs += moveMs_ * kMsNs;
        // 0CM3 and Silent produce no reply, so nothing is sent and lineFreeNs_ stays as it was.
        if (reply.isEmpty())
            continue;

        const bool drop = kind == Fault::Kind::Drop;
        // Drop keeps the first half, e.g. a 22-byte reply loses its last 11 bytes, then marks the
        // drop and discards pending input.
        if (drop)
            reply.truncate(reply.size() / 2);
        // Capped at the reply length so that no piece is empty; e.g. a 22-byte reply in 3 pieces
        // uses pieceSize 8, giving 8, 8 and 6 bytes.
        const int pieces = std::clamp(fault ? fault->pieces : 1, 1, int(reply.size()));
        const qint64 gapNs = fault ? fault->pieceGapMs * kMsNs : 0;
        qint64 t = std::max(arrivedNs + delayNs, lineFreeNs_);
        const qsizetype pieceSize = (reply.size() + pieces - 1) / pieces;
        for (qsizetype start = 0; start < reply.size(); start += pieceSize) {
            if (start > 0)
                t += gapNs;
            const QByteArray piece = reply.mid(start, pieceSize);
            if (paced_) {
                // Each byte once its ten bits have gone by, handed over in
                // FIFO-sized groups.
                for (qsizetype i = 0; i < piece.size(); i += fifoBytes_) {
                    const QByteArray group = piece.mid(i, fifoBytes_);
                    // Each group's chunk is timed at the moment its last byte has finished on the
                    // wire.
                    t += group.size() * kByteNs;
                    out.push_back({t, group});
                }
            } else {
                out.push_back({t, piece});
            }
        }
        // The next reply waits until this one has fully gone out.
        lineFreeNs_ = t;
        if (drop) {
            out.push_back({t, {}, true});
            input_.clear();
            return out;
        }
    }
    // Keeps only the last kMaxLine bytes of an unterminated line, so input without CRLF does not
    // grow the buffer without bound.
    if (input_.size() > kMaxLine)
        input_ = input_.right(kMaxLine);
    return out;
}

// Produces the normal reply and applies its effect on mode, blocks, alarm and position; an unknown
// command gets the error reply carrying 01.
QByteArray Engine::answer(const QByteArray& command) {
    if (command == "0CM1") {
        mode_ = Mode::Communication;
        return "0CM1\r\n";
    }
    if (command == "0CM0") {
        mode_ = Mode::ExternalStart;
        return "0CM0\r\n";
    }
    if (command == "0CM3") {
        // The controller restarts and takes the written data; no answer.
        ++resets_;
        mode_ = Mode::Communication;
        return {};
    }
    if (command.startsWith("0RD")) {
        // A read must be exactly 0RD followed by a two-character number.
        if (command.size() != 5)
            return errorReply("03");
        const QByteArray number = command.mid(3);
        // Number 20 is answered from the I/O bytes, or from the next step, rather than from the
        // blocks.
        if (number == "20") {
            if (ioStep_ < ioSteps_.size()) {
                const IoStep& step = ioSteps_[ioStep_];
                io_[0] = step.byte1;
                io_[1] = step.byte2;
                io_[2] = step.byte3;
                // Each step holds for its count of polls. After the last step its values stay,
                // unless repeat wraps back to the first step.
                if (++ioTaken_ >= step.count) {
                    ioTaken_ = 0;
                    if (++ioStep_ == ioSteps_.size() && ioRepeat_)
                        ioStep_ = 0;
                }
            }
            // The alarm output (byte 1, 08) is on while an alarm stands.
            const int byte1 = io_[0] | (alarm_.isEmpty() ? 0 : 0x08);
            // The reply is the command, ten zeros, then the three bytes in hex; e.g. with bytes 01
            // 00 00 and an alarm standing, byte 1 reads 09.
            return command + "0000000000" + hex2(byte1) + hex2(io_[1]) + hex2(io_[2]) + "\r\n";
        }
        if (!blocks_.contains(number))
            return errorReply("01");
        return command + blocks_.value(number) + "\r\n";
    }
    if (command.startsWith("0WD")) {
        // A write is 0WD, two characters of number and 16 of data, 21 characters in all.
        if (command.size() != 21)
            return errorReply("03");
        const QByteArray number = command.mid(3, 2);
        const QByteArray data = command.mid(5);
        if (!blocks_.contains(number))
            return errorReply("01");
        if (!isHexUpper(data))
            return errorReply("02");
        blocks_[number] = data;
        return command + "\r\n";
    }
    if (command == "0MP0" || command == "0MP1" || command == "0MP2") {
        // A standing alarm is reported with its own code before the mode is checked.
        if (!alarm_.isEmpty())
            return errorReply(alarm_);
        if (mode_ != Mode::Communication)
            return errorReply("01");
        // 0MP1 and 0MP2 report six characters from offset 6 of blocks 02 and 04; 0MP0 reports
        // zeros.
        if (command == "0MP0")
            position_ = "000000";
        else
            position_ = blocks_.value(command == "0MP1" ? "02" : "04").mid(6, 6);
        return command + position_ + "\r\n";
    }
    if (command == "0%C") {
        // Clears any alarm and always gives the same answer.
        alarm_.clear();
        return "0%C00\r\n";
    }
    if (command == "0RV") {
        // A standing alarm also refuses the version query.
        if (!alarm_.isEmpty())
            return errorReply(alarm_);
        return "0RV" + version_ + "\r\n";
    }
    return errorReply("01");
}

QByteArray Engine::otherData(const QByteArray& command, const QByteArray& data) {
    const bool read = command.size() == 5 && command.startsWith("0RD");
    const bool write = command.size() == 21 && command.startsWith("0WD");
    const QByteArray number = command.mid(3, 2);
    // Only a well-formed read or write of a known block takes the substituted data; anything else
    // gets its normal answer.
    if ((!read && !write) || !blocks_.contains(number))
        return answer(command);
    // A write keeps what its echo says it took, as far as it is a block.
    if (write && isHexUpper(data) && data.size() == 16)
        blocks_[number] = data;
    // The echo is the command's first five characters plus the given data.
    return command.left(5) + data + "\r\n";
}

// Changes the part that identifies the command so that the echo no longer matches. Block number 05
// becomes 04 and any other becomes 05, and the mode digit becomes 0 if it was 1 and 1 otherwise. A
// move's digit becomes 1 if it was 2 and 2 otherwise, the alarm reset reports 01, and the version
// reply's third character becomes W. Anything else is prefixed with 0XX.
QByteArray Engine::wrongEcho(const QByteArray& reply) const {
    QByteArray wrong = reply;
    if ((reply.startsWith("0RD") || reply.startsWith("0WD")) && reply.size() >= 5)
        wrong.replace(3, 2, reply.mid(3, 2) == "05" ? "04" : "05");
    else if (reply.startsWith("0CM") && reply.size() >= 4)
        wrong[3] = reply[3] == '1' ? '0' : '1';
    else if (reply.startsWith("0MP") && reply.size() >= 4)
        wrong[3] = reply[3] == '2' ? '1' : '2';
    else if (reply.startsWith("0%C"))
        wrong = "0%C01\r\n";
    else if (reply.startsWith("0RV"))
        wrong[2] = 'W';
    else
        wrong = "0XX" + reply;
    return wrong;
}

} // namespace zz::sim
