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

// `device`: a port number 1 to 3 (through `stored`, the user's mapping),
// or anything the port factory takes (a path, a by-id name, an address).
Connection connectionTo(const QString& device, const QMap<int, QString>& stored);

} // namespace zz::session
