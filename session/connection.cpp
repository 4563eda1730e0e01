/*
 * Builds one controller's port and session from a device text. A port number keeps the user's
 * mapping and opens that port's session. Any other device goes into slot 1 of a copy of the
 * mapping and is reached as port 1.
 */
#include "session/connection.h"

#include "devices/devices.h"
#include "link/portfactory.h"

namespace zz::session {

Connection connectionTo(const QString& device, const QMap<int, QString>& stored) {
    Connection c;
    const devices::Parsed parsed = devices::parseDevice(device);
    c.byNumber = parsed.device && parsed.device->kind == devices::Device::Kind::PortNumber;
    QMap<int, QString> map = stored;
    // When parsing found no device, the raw text is used as it was given.
    if (!c.byNumber)
        map.insert(1, parsed.device ? parsed.device->text : device);
    c.port = link::makePort(map);
    c.session = std::make_unique<Session>(*c.port, c.byNumber ? parsed.device->portNo : 1);
    return c;
}

} // namespace zz::session
