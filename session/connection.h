#pragma once

// A controller named by a device text, on a port and session of its own:
// what a front end that talks to many controllers at once (kqctl, the line
// window) holds for each.

#include "link/serialport.h"
#include "session/session.h"

#include <QMap>
#include <QString>

#include <memory>

namespace zz::session {

struct Connection {
    std::unique_ptr<link::SerialPort> port;
    std::unique_ptr<Session> session;
    // Named by its port number (1 to 3), which `stored` maps to a device.
    bool byNumber = false;
};

// `device`: a device text (devices::parseDevice), which its front end has
// already refused if it names no device: a port number 1 to 3 (through
// `stored`, the user's mapping), a local device or a server's address.
Connection connectionTo(const QString& device, const QMap<int, QString>& stored);

} // namespace zz::session
