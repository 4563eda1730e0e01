#pragma once

#include "params/fields.h"

#include <QString>

#include <array>

namespace zz::params {

// A snapshot of the parameter set as the main window shows it: the text of
// every field (for chkRevDir "0" or "1") and whether the parameter group
// (sensor and home-return fields) is in use. The subsystems work on this
// plain value; the main window takes it from its fields and puts it back.
struct ParameterSet {
    std::array<QString, kFieldCount> text;
    bool groupInUse = false;

    const QString& operator[](FieldId id) const { return text[index(id)]; }
    QString& operator[](FieldId id) { return text[index(id)]; }
    bool operator==(const ParameterSet&) const = default;

    // A fresh set: speeds and the four number labels "1", every text field
    // empty, the rotation direction normal.
    static ParameterSet fresh();
};

} // namespace zz::params
