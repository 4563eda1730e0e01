#pragma once

// What only tests (and the benches) do to a session: one exchange on its own,
// and every wait's time-out scaled. Header only, so that the fuzz targets and
// the benches use it without the rest of the test support.

#include "link/protocol.h"
#include "session/session.h"

#include <QEventLoop>

#include <functional>
#include <optional>
#include <utility>

namespace zz::link {

struct TimeoutScaleTestAccess {
    // Every wait for a reply in this process lasts its time-out times
    // `factor` (1: the time-out itself).
    static void set(double factor) { TimeoutScale::factor_ = factor; }
};

} // namespace zz::link

namespace zz::session {

struct SessionTestAccess {
    // One exchange of `session`, as every procedure runs it: `command` + CR LF,
    // the reply within `timeoutMs`; `done` is called from the event loop.
    static void exchange(Session& session, const QByteArray& command, int timeoutMs,
                         std::function<void(Reply)> done) {
        session.exchange(command, timeoutMs, session.later(std::move(done)));
    }

    // The same, waiting in a local event loop; `timeoutMs` 0: the command's
    // own time-out.
    static Reply exchange(Session& session, const QByteArray& command, int timeoutMs = 0) {
        if (timeoutMs <= 0) {
            const auto rule = link::replyRule(command);
            timeoutMs = rule && rule->timeoutMs > 0 ? rule->timeoutMs : 5000;
        }
        std::optional<Reply> reply;
        QEventLoop loop;
        exchange(session, command, timeoutMs, [&](Reply r) {
            reply = std::move(r);
            loop.quit();
        });
        if (!reply)
            loop.exec();
        return std::move(*reply);
    }
};

} // namespace zz::session
