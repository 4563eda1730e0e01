#pragma once

#include "sim/engine.h"
#include "sim/ptyserver.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <algorithm>

namespace zz::test {

// An emulated controller on a pseudo-terminal of its own, served while it
// lives; moves take 20 ms.
struct PtyController {
    sim::Engine engine;
    sim::PtyServer server{engine};
    PtyController() {
        engine.setMoveTime(20);
        if (!server.start())
            qFatal("cannot start the emulator: %s", qPrintable(server.errorText()));
    }
    QString device() const { return server.devicePath(); }
};

// Whether `engine` was sent a command that begins with `prefix` since its
// record was cleared.
inline bool sentAny(const sim::Engine& engine, const QByteArray& prefix) {
    const QList<QByteArray> commands = engine.commands();
    return std::any_of(commands.begin(), commands.end(),
                       [&](const QByteArray& c) { return c.startsWith(prefix); });
}

} // namespace zz::test
