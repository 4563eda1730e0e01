/*
 * Implements the client side of Telnet with Com Port Control as a pure byte translator. receive()
 * runs a state machine over the server's bytes, and state_ survives across calls so that a
 * sequence split between two reads still parses. Plain data runs are copied out, option verbs go
 * to command() and finished subnegotiations go to subnegotiation(). command() answers a request
 * only when an option's state changes, and when the server accepts Com Port Control it queues the
 * seven settings requests. subnegotiation() compares each setting the server reports with the
 * value asked for and keeps the confirmation bits.
 */
#include "link/telnet.h"

namespace zz::link {

namespace {

// Com Port Control commands (client to server; the server answers with
// the same number plus 100).
constexpr char kSetBaudRate = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4,
               kSetControl = 5, kSetLineStateMask = 10, kSetModemStateMask = 11;
// The server's reply carries the command number plus this, so subnegotiation() subtracts it: 101
// becomes 1, the baud rate.
constexpr int kServerOffset = 100;

// Builds IAC SB 44 command value IAC SE. The value is escaped so that a 0xFF byte inside it is
// doubled and cannot be read as the end.
QByteArray sb(char command, const QByteArray& value) {
    QByteArray out(1, TelnetClient::kIac);
    out += TelnetClient::kSb;
    out += TelnetClient::kComPortOption;
    out += command;
    out += TelnetClient::escape(value);
    out += TelnetClient::kIac;
    out += TelnetClient::kSe;
    return out;
}

QByteArray verb(char v, char option) {
    return QByteArray(1, TelnetClient::kIac) + v + option;
}

// The options this side takes part in, either way.
bool wanted(char option) {
    // Only binary transmission and suppress go-ahead; command() refuses any other option the
    // server asks for.
    return option == TelnetClient::kBinary || option == TelnetClient::kSuppressGoAhead;
}

// A non-null name also proves the command is 1 to 5, a valid index into the asked table. The line
// and modem state masks give null.
const char* settingName(int command) {
    switch (command) {
    case kSetBaudRate:
        return "baud rate";
    case kSetDataSize:
        return "data bits";
    case kSetParity:
        return "parity";
    case kSetStopSize:
        return "stop bits";
    case kSetControl:
        return "flow control";
    default:
        return nullptr;
    }
}

// A setting's value as a person reads it.
QString valueText(int command, qint64 value) {
    // Index 0 is never shown, because pick needs a value of at least 1. For example, parity 1
    // gives "none" and parity 7 gives "7".
    static const char* const parity[] = {"?", "none", "odd", "even", "mark", "space"};
    static const char* const stopBits[] = {"?", "1", "2", "1.5"};
    static const char* const flow[] = {"?", "none", "XON/XOFF", "RTS/CTS"};
    const auto pick = [&](const char* const* names, qint64 count) {
        return value >= 1 && value < count ? QString::fromLatin1(names[value])
                                           : QString::number(value);
    };
    switch (command) {
    case kSetParity:
        return pick(parity, 6);
    case kSetStopSize:
        return pick(stopBits, 4);
    case kSetControl:
        return pick(flow, 4);
    default:
        return QString::number(value);
    }
}

} // namespace

// Marks binary and suppress go-ahead as on in both directions at once. The server's agreeing DO or
// WILL then matches the recorded state and is not answered, so no negotiation loop starts.
QByteArray TelnetClient::start() {
    QByteArray out;
    for (char option : {kBinary, kSuppressGoAhead}) {
        out += verb(kWill, option);
        out += verb(kDo, option);
        localOn_[uchar(option)] = remoteOn_[uchar(option)] = true;
    }
    out += verb(kWill, kComPortOption);
    comPort_ = ComPort::Offered;
    return out;
}

// Input without 0xFF comes back unchanged. Otherwise each 0xFF is doubled: "A\xFF" becomes
// "A\xFF\xFF".
QByteArray TelnetClient::escape(const QByteArray& data) {
    if (!data.contains(kIac))
        return data;
    QByteArray out;
    out.reserve(data.size() + 8);
    for (char c : data) {
        out += c;
        if (c == kIac)
            out += kIac;
    }
    return out;
}

TelnetClient::Output TelnetClient::receive(const QByteArray& bytes) {
    Output out;
    // Data bytes are appended as whole slices by flush, at each IAC and at the end, rather than
    // one byte at a time.
    qsizetype plain = -1; // start of a run of plain data bytes
    const auto flush = [&](qsizetype end) {
        if (plain >= 0)
            out.data += bytes.mid(plain, end - plain);
        plain = -1;
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        switch (state_) {
        case State::Data:
            if (c == kIac) {
                flush(i);
                state_ = State::Iac;
            } else if (plain < 0) {
                plain = i;
            }
            break;
        case State::Iac:
            // IAC IAC is one literal 0xFF byte of serial data.
            if (c == kIac) {
                out.data += kIac;
                state_ = State::Data;
            } else if (c == kWill || c == kWont || c == kDo || c == kDont) {
                verb_ = c;
                state_ = State::Verb;
            } else if (c == kSb) {
                sub_.clear();
                state_ = State::Sub;
            } else {
                // NOP, go-ahead, break and the like carry nothing for us.
                state_ = State::Data;
            }
            break;
        case State::Verb:
            command(verb_, c, out);
            state_ = State::Data;
            break;
        case State::Sub:
            // sub_ is capped at 64 bytes. Later bytes are dropped but still consumed up to IAC SE,
            // so an endless subnegotiation cannot grow memory.
            if (c == kIac)
                state_ = State::SubIac;
            else if (sub_.size() < 64)
                sub_ += c;
            break;
        case State::SubIac:
            if (c == kSe) {
                subnegotiation(out);
                state_ = State::Data;
            } else {
                // Inside a subnegotiation, IAC IAC stands for a literal 0xFF. IAC followed by any
                // byte other than SE is dropped, and collection goes on.
                if (c == kIac && sub_.size() < 64)
                    sub_ += kIac;
                state_ = State::Sub;
            }
            break;
        }
    }
    flush(bytes.size());
    return out;
}

void TelnetClient::command(char v, char option, Output& out) {
    const auto o = uchar(option);
    // The server's DO or DONT for Com Port Control answers the WILL sent by start(), so the
    // generic rule below does not apply.
    if (option == kComPortOption && (v == kDo || v == kDont)) {
        // A repeated DO while already accepted is ignored, so the settings go out once. A DO after
        // a refusal still accepts.
        if (v == kDo && comPort_ != ComPort::Accepted) {
            comPort_ = ComPort::Accepted;
            localOn_[o] = true;
            out.notes << QStringLiteral("RFC 2217: the server accepts Com Port Control; "
                                        "asking for 9600 baud, 8 data bits, no parity, "
                                        "1 stop bit, no flow control");
            // The baud rate is four bytes, most significant first: 0x00002580 is 9600.
            out.toServer += sb(kSetBaudRate, QByteArray("\x00\x00\x25\x80", 4));
            out.toServer += sb(kSetDataSize, QByteArray(1, 8));
            // Value 1 means none for parity, 1 stop bit and no flow control, matching the
            // valueText tables.
            out.toServer += sb(kSetParity, QByteArray(1, 1));
            out.toServer += sb(kSetStopSize, QByteArray(1, 1));
            out.toServer += sb(kSetControl, QByteArray(1, 1));
            // A zero mask asks the server to send no line or modem state notices.
            out.toServer += sb(kSetLineStateMask, QByteArray(1, 0));
            out.toServer += sb(kSetModemStateMask, QByteArray(1, 0));
        } else if (v == kDont && comPort_ != ComPort::Refused) {
            const bool wasOffered = comPort_ == ComPort::Offered;
            comPort_ = ComPort::Refused;
            localOn_[o] = false;
            out.notes << QStringLiteral("RFC 2217: the server refuses Com Port Control; "
                                        "its own serial settings stand");
            // A DONT that merely answers the offer needs no reply. After acceptance it is a new
            // request and is answered with WONT.
            if (!wasOffered)
                out.toServer += verb(kWont, option);
        }
        return;
    }
    // Only a request that changes an option's state is answered: an answer
    // to ours, or a request repeated, is not, so that a server flooding
    // requests never gets a flood of answers back. A request for an option
    // this side does not take part in is refused once.
    if (v == kDo || v == kDont) {
        // Example: a DO for option 24 gives on false, which already matches localOn_, so WONT goes
        // out once and refusedLocal_ silences later DOs for it.
        const bool on = v == kDo && wanted(option);
        if (on == localOn_[o]) {
            if (v == kDo && !on && !refusedLocal_[o]) {
                refusedLocal_[o] = true;
                out.toServer += verb(kWont, option);
            }
            return;
        }
        // The state changed, so it is recorded and confirmed with the matching verb.
        localOn_[o] = on;
        out.toServer += verb(on ? kWill : kWont, option);
    } else {
        const bool on = v == kWill && wanted(option);
        if (on == remoteOn_[o]) {
            if (v == kWill && !on && !refusedRemote_[o]) {
                refusedRemote_[o] = true;
                out.toServer += verb(kDont, option);
            }
            return;
        }
        remoteOn_[o] = on;
        out.toServer += verb(on ? kDo : kDont, option);
    }
}

// The subnegotiation must at least hold the option byte and the command byte; anything shorter or
// for another option is ignored.
void TelnetClient::subnegotiation(Output& out) {
    if (sub_.size() < 2 || sub_[0] != kComPortOption)
        return;
    const int command = uchar(sub_[1]) - kServerOffset;
    const QByteArray value = sub_.mid(2);
    const char* name = settingName(command);
    if (!name)
        return; // line and modem state notices
    // Indexed by setting number 1 to 5, these mirror the values command() sends; index 0 is
    // unused.
    static const QByteArray asked[] = {{},
                                       QByteArray("\x00\x00\x25\x80", 4),
                                       QByteArray(1, 8),
                                       QByteArray(1, 1),
                                       QByteArray(1, 1),
                                       QByteArray(1, 1)};
    // A value is a number of at most four bytes (the baud rate's); a longer
    // one is noted as its bytes.
    QString shown;
    // Bytes are read most significant first: 00 00 25 80 gives 9600.
    if (value.size() <= 4) {
        qint64 number = 0;
        for (char c : value)
            number = number * 256 + uchar(c);
        shown = valueText(command, number);
    } else {
        shown = QStringLiteral("0x") + QString::fromLatin1(value.toHex());
    }
    // A match sets the setting's bit, so confirming the baud rate sets 0b10, and all five together
    // make kAllSettings, 0b111110. A differing answer clears the bit again.
    if (value == asked[command]) {
        confirmed_ |= 1u << command;
        out.notes << QStringLiteral("RFC 2217: the server set %1 %2")
                         .arg(QString::fromLatin1(name), shown);
    } else {
        confirmed_ &= ~(1u << command);
        // This local shadows wanted(). It holds the number that was asked for, shown through
        // valueText; for example, parity 1 shows as "none".
        const qint64 wanted = command == kSetBaudRate ? 9600 : command == kSetDataSize ? 8 : 1;
        out.notes << QStringLiteral("RFC 2217: the server answered %1 %2 (asked for %3); "
                                    "its own setting stands")
                         .arg(QString::fromLatin1(name), shown, valueText(command, wanted));
    }
}

} // namespace zz::link
