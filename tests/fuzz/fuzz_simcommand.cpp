// The emulated controller's command parser and its fault texts (the
// --fault option of kq-sim):
// - a fault text either parses or is refused, never half;
// - the engine records every byte it receives and every command line;
// - with no fault set, every command the program sends gets a reply the
//   program's judge calls good or a controller error, in one go and never
//   before the command arrived.
//
// Input: fault texts, one a line, up to an empty line; then the bytes that
// arrive on the line, in pieces that each end at a byte 0x01 (which is not
// passed on).

#include "fuzzcheck.h"
#include "link/protocol.h"
#include "sim/engine.h"

#include <QString>

#include <cstddef>
#include <cstdint>

using namespace zz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf("\n\n");
    const QByteArray faultPart = split < 0 ? QByteArray() : input.left(split);
    const QByteArray linePart = split < 0 ? input : input.mid(split + 2);

    sim::Engine engine;
    int faults = 0;
    for (const QByteArray& text : faultPart.split('\n')) {
        const auto fault = sim::parseFault(QString::fromUtf8(text));
        if (!fault)
            continue;
        FUZZ_CHECK(fault->pieces == 1 || text.contains("pieces="));
        FUZZ_CHECK(fault->kind != sim::Fault::Kind::Error || fault->code.size() == 2);
        engine.addFault(*fault);
        ++faults;
    }

    qint64 now = 1'000'000'000;
    QByteArray fed;
    for (const QByteArray& piece : linePart.split('\x01')) {
        const qsizetype commandsBefore = engine.commands().size();
        const std::vector<sim::Chunk> out = engine.receive(piece, now);
        fed += piece;
        FUZZ_CHECK(engine.received() == fed);
        QByteArray reply;
        for (const sim::Chunk& chunk : out) {
            FUZZ_CHECK(chunk.dueNs >= now || chunk.endless);
            reply += chunk.bytes;
        }
        const QList<QByteArray> commands = engine.commands();
        if (faults == 0 && commands.size() == commandsBefore + 1) {
            const QByteArray command = commands.last();
            const auto rule = link::replyRule(command);
            if (rule && rule->timeoutMs > 0) {
                const link::Verdict verdict =
                    link::judge(command, {link::Outcome::Complete, reply, {}});
                FUZZ_CHECK(verdict == link::Verdict::Good ||
                           verdict == link::Verdict::ControllerError);
            }
        }
        now += 1'000'000'000; // a second later: every reply has gone out
    }
    // Every complete line was taken as a command, unless a hung controller
    // stopped listening.
    if (faults == 0)
        FUZZ_CHECK(engine.commands().size() == fed.count("\r\n"));
    return 0;
}
