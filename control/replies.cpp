/*
 * Builds the move command for a position and reads a version reply, trimming a trailing CR LF
 * first.
 */
#include "control/replies.h"

namespace zz::control {

QByteArray moveCommand(int position) {
    // Position 26 gives "0MP1A".
    return "0MP" + QByteArray::number(position, 16).toUpper();
}

std::optional<QString> versionOf(const QByteArray& reply) {
    QByteArray body = reply;
    if (body.endsWith("\r\n"))
        body.chop(2);
    if (!body.startsWith("0RV") || body.size() < 6)
        return std::nullopt;
    return QString::fromLatin1(body.mid(3, 3));
}

} // namespace zz::control
