/*
 * Sends one framed command over a SerialPort and blocks in a local QEventLoop until a ReplyFramer
 * ends the wait. Three sources feed the framer: the port's readyRead, its errorOccurred, and the
 * shared timer's timeout. The first non-empty result wins through a single finish step. waiting_
 * is shared with send() and refuses new work while a reply is awaited. A scope guard stops the
 * timer, drops the three connections and clears waiting_ on every return.
 */
#include "link/commandlink.h"

#include "link/serialport.h"

#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>

#include <limits>

namespace zz::link {

CommandLink::CommandLink(SerialPort& port, QTimer& timeoutTimer, QObject* parent)
    : QObject(parent)
    , port_(port)
    , timer_(timeoutTimer) {}

Reply CommandLink::exchange(const QByteArray& command) {
    const auto rule = replyRule(command);
    // A missing rule or a rule time-out of 0 falls back to 5000 ms before scaling. For example,
    // "0CM3" waits 5000 ms, and "0MP1" waits 15000 ms.
    return exchange(command, rule && rule->timeoutMs > 0 ? rule->timeoutMs : 5000);
}

Reply CommandLink::exchange(const QByteArray& command, int timeoutMs) {
    if (waiting_)
        return {Outcome::Busy, {}, {}};
    if (!port_.isOpen())
        return {Outcome::NotOpen, {}, {}};
    // Scaling happens here, after the Busy and NotOpen refusals, so both overloads are scaled
    // exactly once.
    timeoutMs = scaledTimeout(timeoutMs);

    waiting_ = true;
    QEventLoop loop;
    ReplyFramer framer;
    Reply reply{Outcome::TimedOut, {}, {}};
    bool done = false;
    // A nullopt means the framer is still waiting, and any result after the first is ignored.
    // Whichever of bytes, port error or time-out ends the framer first decides the reply.
    const auto finish = [&](std::optional<Reply> ended) {
        if (done || !ended)
            return;
        done = true;
        reply = std::move(*ended);
        timer_.stop();
        loop.quit();
    };
    // The time-out is the timer's; the framer judges only the bytes.
    const auto take = [&] {
        if (!done)
            finish(framer.receive(port_.readAll(), 0));
    };

    const QMetaObject::Connection connections[] = {
        connect(&port_, &SerialPort::readyRead, &loop, take),
        connect(&port_, &SerialPort::errorOccurred, &loop,
                [&](const QString& message) { finish(framer.lose(message)); }),
        connect(&timer_, &QTimer::timeout, &loop,
                [&] { finish(framer.expire(std::numeric_limits<qint64>::max())); }),
    };
    // The reply is copied out for the return before the guard runs, so clearing state here cannot
    // change it.
    const auto cleanUp = qScopeGuard([&] {
        timer_.stop();
        for (const auto& c : connections)
            disconnect(c);
        waiting_ = false;
    });

    // Whatever is still waiting belongs to an earlier exchange.
    port_.readAll();
    timer_.setInterval(timeoutMs);
    // The framer is started before the write so that bytes arriving during write() are counted for
    // this exchange.
    framer.start(timeoutMs, 0);
    timer_.start();
    const QByteArray bytes = frame(command);
    // A short write ends the exchange at once as PortLost, carrying the port's error text.
    if (port_.write(bytes) != bytes.size())
        finish(framer.lose(port_.errorText()));
    // Bytes already buffered may not raise another readyRead, so they are taken before sleeping.
    if (!done && port_.bytesAvailable() > 0)
        take();
    // quit() called before exec() would not end the loop, so an exchange already finished must
    // skip it.
    if (!done)
        loop.exec();
    return reply;
}

// Refused during a wait so that its bytes and any answer cannot mix into the awaited reply. Stale
// input is dropped, as exchange() does.
bool CommandLink::send(const QByteArray& command) {
    if (waiting_ || !port_.isOpen())
        return false;
    port_.readAll();
    const QByteArray bytes = frame(command);
    return port_.write(bytes) == bytes.size();
}

} // namespace zz::link
