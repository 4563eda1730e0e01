#include "link/commandlink.h"

#include "link/serialport.h"

#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>

namespace zz::link {

CommandLink::CommandLink(SerialPort& port, QTimer& timeoutTimer, QObject* parent)
    : QObject(parent)
    , port_(port)
    , timer_(timeoutTimer) {}

Reply CommandLink::exchange(const QByteArray& command) {
    const auto rule = replyRule(command);
    return exchange(command, rule && rule->timeoutMs > 0 ? rule->timeoutMs : 5000);
}

Reply CommandLink::exchange(const QByteArray& command, int timeoutMs) {
    if (waiting_)
        return {Outcome::Busy, {}, {}};
    if (!port_.isOpen())
        return {Outcome::NotOpen, {}, {}};

    waiting_ = true;
    QEventLoop loop;
    Reply reply{Outcome::TimedOut, {}, {}};
    bool done = false;
    const auto finish = [&](Outcome outcome) {
        if (done)
            return;
        done = true;
        reply.outcome = outcome;
        timer_.stop();
        loop.quit();
    };
    const auto take = [&] {
        if (done)
            return;
        const QByteArray chunk = port_.readAll();
        const qsizetype room = kMaxReply - reply.text.size();
        if (chunk.size() > room) {
            reply.text += chunk.left(room);
            finish(Outcome::Overflow);
            return;
        }
        reply.text += chunk;
        if (reply.text.endsWith("\r\n"))
            finish(Outcome::Complete);
    };

    const QMetaObject::Connection connections[] = {
        connect(&port_, &SerialPort::readyRead, &loop, take),
        connect(&port_, &SerialPort::errorOccurred, &loop,
                [&](const QString& message) {
                    reply.portError = message;
                    finish(Outcome::PortLost);
                }),
        connect(&timer_, &QTimer::timeout, &loop, [&] { finish(Outcome::TimedOut); }),
    };
    const auto cleanUp = qScopeGuard([&] {
        timer_.stop();
        for (const auto& c : connections)
            disconnect(c);
        waiting_ = false;
    });

    // Whatever is still waiting belongs to an earlier exchange.
    port_.readAll();
    timer_.setInterval(timeoutMs);
    timer_.start();
    const QByteArray bytes = frame(command);
    if (port_.write(bytes) != bytes.size()) {
        reply.portError = port_.errorText();
        finish(Outcome::PortLost);
    }
    if (!done && port_.bytesAvailable() > 0)
        take();
    if (!done)
        loop.exec();
    return reply;
}

bool CommandLink::send(const QByteArray& command) {
    if (waiting_ || !port_.isOpen())
        return false;
    port_.readAll();
    const QByteArray bytes = frame(command);
    return port_.write(bytes) == bytes.size();
}

} // namespace zz::link
