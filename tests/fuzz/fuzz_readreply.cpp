// A reply from the line, through the real exchange (CommandLink: framing,
// the bound on its size, the time-out, a lost device), then judged and, for
// a block read, decoded, shown and written back:
// - the exchange never keeps more than it may, nor anything not received;
// - a reply the decoder takes is one the judge calls good;
// - a block read, shown in the fields and encoded again gives the same
//   bytes for every field (the direction as "01" or "00"), and the held
//   values the read sets are those a write of the same fields confirms.
//
// Input: the command (one byte, an index into the commands below), the
// size of the pieces the reply arrives in (one byte, 0: at once), how the
// wait ends when no reply completes it (one byte, bit 0: the device is lost,
// else the time-out), then the reply's bytes.

#include "fuzzcheck.h"
#include "link/commandlink.h"
#include "link/serialport.h"
#include "transfer/blocks.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

using namespace zz;

namespace {

// A port whose reply arrives in pieces, one a turn of the event loop; once
// all of it is in and the exchange still waits, its time-out comes (or the
// device goes away).
class PiecePort : public link::SerialPort {
public:
    PiecePort(QTimer& timeout, QByteArray reply, qsizetype pieceSize, bool lose)
        : timeout_(timeout)
        , reply_(std::move(reply))
        , pieceSize_(pieceSize > 0 ? pieceSize : std::max<qsizetype>(1, reply_.size()))
        , lose_(lose) {}

    bool open(int) override { return true; }
    bool isOpen() const override { return true; }
    void close() override {}
    qint64 write(const QByteArray& data) override {
        written += data;
        sent_ = 0;
        QTimer::singleShot(0, this, [this] { next(); });
        return data.size();
    }
    qint64 bytesAvailable() const override { return pending_.size(); }
    QByteArray readAll() override { return std::exchange(pending_, {}); }
    QString errorText() const override { return QStringLiteral("lost"); }

    QByteArray written;

private:
    void next() {
        if (sent_ < reply_.size()) {
            pending_ += reply_.mid(sent_, pieceSize_);
            sent_ += pieceSize_;
            emit readyRead();
            QTimer::singleShot(0, this, [this] { next(); });
        } else if (lose_) {
            emit errorOccurred(QStringLiteral("lost"));
        } else if (timeout_.isActive()) {
            timeout_.start(0); // nothing more comes: the time-out is due
        }
    }

    QTimer& timeout_;
    QByteArray reply_;
    qsizetype pieceSize_;
    bool lose_;
    qsizetype sent_ = 0;
    QByteArray pending_;
};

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

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication* app = new QCoreApplication(*argc, *argv);
    (void)app;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3 || size > 4096)
        return 0;
    const QByteArray command = kCommands[data[0] % std::size(kCommands)];
    const qsizetype pieceSize = data[1];
    const bool lose = (data[2] & 1) != 0;
    const QByteArray input(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));

    QTimer timeout;
    timeout.setSingleShot(true);
    PiecePort port(timeout, input, pieceSize, lose);
    link::CommandLink commandLink(port, timeout);
    const link::Reply reply = commandLink.exchange(command);

    FUZZ_CHECK(port.written == command + "\r\n");
    FUZZ_CHECK(!commandLink.isWaiting() && !timeout.isActive());
    FUZZ_CHECK(input.startsWith(reply.text));
    FUZZ_CHECK(reply.text.size() <= link::CommandLink::kMaxReply);
    switch (reply.outcome) {
    case link::Outcome::Complete:
        FUZZ_CHECK(reply.text.endsWith("\r\n"));
        break;
    case link::Outcome::Overflow:
        FUZZ_CHECK(reply.text.size() == link::CommandLink::kMaxReply &&
                   input.size() > link::CommandLink::kMaxReply);
        break;
    case link::Outcome::TimedOut:
        FUZZ_CHECK(!lose && reply.text == input);
        break;
    case link::Outcome::PortLost:
        FUZZ_CHECK(lose && reply.text == input && !reply.portError.isEmpty());
        break;
    default:
        FUZZ_CHECK(false);
    }
    const link::Verdict verdict = link::judge(command, reply);
    if (verdict == link::Verdict::Good)
        FUZZ_CHECK(reply.outcome == link::Outcome::Complete);

    // Every block number against the raw bytes, and the one read through
    // the exchange: what decodes is good.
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
    return 0;
}
