#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace zz::link {

// The Telnet layer of a serial device server with the Com Port Control
// option: bytes in, bytes out, no socket inside. The port feeds it what the
// server sends and writes out what it hands back; only the serial line's
// own bytes come out as data.
//
// On start() the client offers binary transmission both ways and the Com
// Port Control option. When the server accepts the option, the client asks
// for 9600 baud, 8 data bits, no parity, 1 stop bit and no flow control on
// the server's serial port. When the server refuses it, the server's own
// settings stand. Every step is noted for the communication trace.
class TelnetClient {
public:
    // What one call hands back.
    struct Output {
        QByteArray data;     // the serial line's bytes, unescaped
        QByteArray toServer; // answers to write to the server
        QStringList notes;   // for the communication trace
    };

    // Whether the server has answered the offer of the Com Port Control
    // option yet.
    enum class ComPort { Offered, Accepted, Refused };

    // The opening negotiation to send once connected.
    QByteArray start();
    // Takes bytes from the server.
    Output receive(const QByteArray& bytes);
    // The serial line's bytes as they go to the server (0xFF doubled).
    static QByteArray escape(const QByteArray& data);

    ComPort comPort() const { return comPort_; }
    // Whether the server's latest answer for every serial setting asked for
    // confirms it.
    bool settingsConfirmed() const { return confirmed_ == kAllSettings; }

    // Telnet bytes.
    static constexpr char kIac = char(255), kDont = char(254), kDo = char(253), kWont = char(252),
                          kWill = char(251), kSb = char(250), kSe = char(240);
    static constexpr char kBinary = 0, kSuppressGoAhead = 3, kComPortOption = 44;

private:
    void command(char verb, char option, Output& out);
    void subnegotiation(Output& out);

    enum class State { Data, Iac, Verb, Sub, SubIac };
    State state_ = State::Data;
    char verb_ = 0;
    QByteArray sub_;
    ComPort comPort_ = ComPort::Offered;
    // One bit for each setting (baud rate 1 to flow control 5) the server
    // confirmed, cleared when it answers that setting otherwise.
    static constexpr unsigned kAllSettings = 0b111110;
    unsigned confirmed_ = 0;
    // Options whose state this side asked for or agreed to, so that an
    // answer is never answered again (no negotiation loops).
    bool localOn_[256] = {};
    bool remoteOn_[256] = {};
    // Options the server asked for and this side refused: asked again, the
    // refusal stands without another answer.
    bool refusedLocal_[256] = {};
    bool refusedRemote_[256] = {};
};

} // namespace zz::link
