#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace zz::control {

// The move command for a target position: "0MP" followed by the position
// number in upper-case hexadecimal ("0MP1", "0MP2"; "0MP0" is home).
QByteArray moveCommand(int position);

// The version text of a reply to "0RV": the three characters after the
// echo, as they came. Nothing when the reply does not carry three
// characters before its CR LF.
std::optional<QString> versionOf(const QByteArray& reply);

} // namespace zz::control
