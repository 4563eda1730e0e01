// The I/O monitor's status reply ("0RD20") and the version reply ("0RV"):
// the lamps come only from a 23-character reply whose three bytes are
// hexadecimal, and then are those bytes' bits; the version only from a reply
// that begins with "0RV" and carries three characters, which it shows as
// they came.
//
// Input: the reply's bytes.

#include "control/iobits.h"
#include "control/replies.h"
#include "fuzzcheck.h"
#include "link/protocol.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>

using namespace zz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096)
        return 0;
    const QByteArray reply(reinterpret_cast<const char*>(data), qsizetype(size));
    const link::Reply complete{link::Outcome::Complete, reply, {}};

    // Status: bytes 1 to 3 at characters 16 to 21.
    const auto lamps = control::ioLampsFromReply(reply);
    const QByteArray field = reply.mid(15, 6);
    const bool hexBytes = reply.size() == 23 && std::all_of(field.begin(), field.end(), [](char c) {
                              return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                          });
    FUZZ_CHECK(lamps.has_value() == hexBytes);
    if (lamps) {
        const QByteArray bytes = QByteArray::fromHex(field);
        FUZZ_CHECK(bytes.size() == 3);
        const quint8 b1 = quint8(bytes[0]), b2 = quint8(bytes[1]), b3 = quint8(bytes[2]);
        // Lit on a set bit: alarm (1/08), stopped (1/20), pick-up OK (2/40),
        // full (2/80); lit on a clear bit: forced run (3/04), run (3/02),
        // leading work (1/10), full detection (3/20).
        const control::IoLamps expected{!(b3 & 0x04),     !(b3 & 0x02),     !(b1 & 0x10),
                                        !(b3 & 0x20),     (b1 & 0x08) != 0, (b1 & 0x20) != 0,
                                        (b2 & 0x40) != 0, (b2 & 0x80) != 0};
        FUZZ_CHECK(*lamps == expected);
    }

    // Version: three characters after the echo, before CR LF.
    const auto version = control::versionOf(reply);
    QByteArray body = reply;
    if (body.endsWith("\r\n"))
        body.chop(2);
    FUZZ_CHECK(version.has_value() == (body.startsWith("0RV") && body.size() >= 6));
    if (version)
        FUZZ_CHECK(*version == QString::fromLatin1(body.mid(3, 3)));
    // A good version reply always has its version shown.
    if (link::judge("0RV", complete) == link::Verdict::Good && body.size() >= 6)
        FUZZ_CHECK(version.has_value());
    // A controller error is never taken for a version or a status.
    if (reply.startsWith("0%%"))
        FUZZ_CHECK(!version.has_value());
    return 0;
}
