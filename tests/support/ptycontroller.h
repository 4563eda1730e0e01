#pragma once

#include "sim/engine.h"
#include "sim/ptyserver.h"

#include <QString>
#include <QtGlobal>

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

} // namespace zz::test
