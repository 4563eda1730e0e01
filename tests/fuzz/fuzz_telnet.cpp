// The Telnet layer of a serial device server, fed with what the server
// sends:
// - the data handed on and everything else the client does are the same
//   however the bytes are cut into pieces;
// - data never carries Telnet commands: a stream of data (0xFF doubled) and
//   well-formed commands gives exactly that data, and escaped data comes
//   back whole;
// - every answer to the server is a well-formed Telnet command;
// - the settings count as confirmed exactly when the server's latest answer
//   for each of them confirmed it (as the trace notes say).
//
// Input: a byte n (0 to 15), then n piece sizes (each byte + 1; n = 0 cuts
// into single bytes, the sizes are used in turn); the rest is the body. The
// body goes to the client as the server's bytes, and also read as a script
// for a well-formed stream: a byte other than 0xFF is data; 0xFF then k is
// data 0xFF when k is 0xFF, else by k % 3: 0 a negotiation (verb byte % 4,
// option byte), 1 a two-byte command (byte % 10 + 240), 2 a subnegotiation
// (length byte % 32, then that many bytes). A command cut off by the end of
// the body is left out.

#include "fuzzcheck.h"
#include "link/telnet.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

using zz::link::TelnetClient;

namespace {

constexpr char kIac = TelnetClient::kIac;

// Everything one client did with a stream.
struct Run {
    QByteArray data;
    QByteArray toServer;
    QStringList notes;
    TelnetClient::ComPort comPort;
    bool confirmed;
    bool operator==(const Run&) const = default;
};

// Feeds `stream` in pieces of the sizes given (single bytes for none; all
// at once for `whole`).
Run feed(const QByteArray& stream, const QByteArray& sizes, bool whole = false) {
    TelnetClient client;
    client.start();
    Run run;
    qsizetype at = 0;
    for (qsizetype n = 0; at < stream.size(); ++n) {
        const qsizetype size = whole             ? stream.size()
                               : sizes.isEmpty() ? 1
                                                 : uchar(sizes[n % sizes.size()]) + 1;
        const QByteArray piece = stream.mid(at, size);
        at += piece.size();
        const TelnetClient::Output out = client.receive(piece);
        FUZZ_CHECK(out.data.size() <= piece.size());
        run.data += out.data;
        run.toServer += out.toServer;
        run.notes += out.notes;
    }
    run.comPort = client.comPort();
    run.confirmed = client.settingsConfirmed();
    return run;
}

// Whether the bytes are Telnet commands only, each of them whole: a
// negotiation, a subnegotiation ended by IAC SE with 0xFF doubled inside,
// or a two-byte command.
bool onlyCommands(const QByteArray& bytes) {
    qsizetype i = 0;
    while (i < bytes.size()) {
        if (bytes[i] != kIac || i + 1 >= bytes.size())
            return false;
        const auto c = uchar(bytes[i + 1]);
        if (c >= uchar(TelnetClient::kWill)) {
            if (i + 2 >= bytes.size())
                return false;
            i += 3;
        } else if (c == uchar(TelnetClient::kSb)) {
            i += 2;
            for (;;) {
                if (i >= bytes.size())
                    return false;
                if (bytes[i] != kIac) {
                    ++i;
                    continue;
                }
                if (i + 1 >= bytes.size())
                    return false;
                if (bytes[i + 1] == TelnetClient::kSe)
                    break;
                if (bytes[i + 1] != kIac)
                    return false;
                i += 2;
            }
            i += 2;
        } else if (c > uchar(TelnetClient::kSe)) {
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

// The well-formed stream a script describes, and the data in it.
struct Stream {
    QByteArray wire;
    QByteArray data;
};

Stream fromScript(const QByteArray& script) {
    Stream s;
    qsizetype i = 0;
    const auto take = [&](qsizetype n) {
        const QByteArray bytes = script.mid(i, n);
        i += n;
        return bytes.size() == n ? bytes : QByteArray();
    };
    while (i < script.size()) {
        const char c = script[i++];
        if (c != kIac) {
            s.wire += c;
            s.data += c;
            continue;
        }
        const QByteArray k = take(1);
        if (k.isEmpty())
            break;
        if (k[0] == kIac) {
            s.wire += QByteArray(2, kIac);
            s.data += kIac;
            continue;
        }
        switch (uchar(k[0]) % 3) {
        case 0: {
            const QByteArray b = take(2);
            if (b.isEmpty())
                return s;
            s.wire += kIac;
            s.wire += char(uchar(TelnetClient::kWill) + uchar(b[0]) % 4);
            s.wire += b[1];
            break;
        }
        case 1: {
            const QByteArray b = take(1);
            if (b.isEmpty())
                return s;
            s.wire += kIac;
            s.wire += char(uchar(TelnetClient::kSe) + uchar(b[0]) % 10);
            break;
        }
        default: {
            const QByteArray length = take(1);
            if (length.isEmpty())
                return s;
            const QByteArray body = take(uchar(length[0]) % 32);
            if (body.isEmpty() && uchar(length[0]) % 32 != 0)
                return s;
            s.wire += kIac;
            s.wire += TelnetClient::kSb;
            s.wire += TelnetClient::escape(body);
            s.wire += kIac;
            s.wire += TelnetClient::kSe;
            break;
        }
        }
    }
    return s;
}

// Whether the settings count as confirmed by the notes: the latest note on
// each of the five says the server set it.
bool confirmedByNotes(const QStringList& notes) {
    static const QStringList names{QStringLiteral("baud rate"), QStringLiteral("data bits"),
                                   QStringLiteral("parity"), QStringLiteral("stop bits"),
                                   QStringLiteral("flow control")};
    QMap<QString, bool> latest;
    for (const QString& note : notes) {
        for (const QString& name : names) {
            if (note.startsWith(QStringLiteral("RFC 2217: the server set ") + name + u' '))
                latest[name] = true;
            else if (note.startsWith(QStringLiteral("RFC 2217: the server answered ") + name +
                                     u' '))
                latest[name] = false;
        }
    }
    for (const QString& name : names) {
        if (!latest.value(name))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 8192)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray sizes = input.mid(1, uchar(input[0]) % 16);
    const QByteArray body = input.mid(1 + sizes.size());

    // The server's bytes as they are.
    const Run whole = feed(body, {}, true);
    const Run pieces = feed(body, sizes);
    FUZZ_CHECK(pieces == whole);
    FUZZ_CHECK(whole.data.size() <= body.size());
    FUZZ_CHECK(onlyCommands(whole.toServer));
    FUZZ_CHECK(whole.confirmed == confirmedByNotes(whole.notes));

    // A well-formed stream: exactly its data comes out.
    const Stream script = fromScript(body);
    const Run scripted = feed(script.wire, sizes);
    FUZZ_CHECK(scripted.data == script.data);
    FUZZ_CHECK(onlyCommands(scripted.toServer));
    FUZZ_CHECK(scripted == feed(script.wire, {}, true));

    // The body as the serial line's data, escaped: it comes back whole and
    // nothing is answered.
    const Run echoed = feed(TelnetClient::escape(body), sizes);
    FUZZ_CHECK(echoed.data == body);
    FUZZ_CHECK(echoed.toServer.isEmpty() && echoed.notes.isEmpty());
    return 0;
}
