#include "session/connection.h"

#include "link/portfactory.h"

namespace zz::session {

Connection connectionTo(const QString& device, const QMap<int, QString>& stored) {
    Connection c;
    bool number = false;
    const int portNo = device.toInt(&number);
    c.byNumber = number && portNo >= 1 && portNo <= 3;
    QMap<int, QString> map = stored;
    if (!c.byNumber)
        map.insert(1, device);
    c.port = link::makePort(map);
    c.session = std::make_unique<Session>(*c.port, c.byNumber ? portNo : 1);
    return c;
}

} // namespace zz::session
