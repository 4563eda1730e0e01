#pragma once

// A production line: its stations, each with the name the users give it,
// its controller's device and its recipe (the parameter file its feeder
// needs), kept in a line file (.kqline):
//
//   # 第3ライン
//   [投入1]
//   device = /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KX3QZ-if00-port0
//   recipe = recipes/hopper.kqd
//
//   [A-03]
//   device = rfc2217://192.168.0.10:4001
//   recipe = recipes/a03.kqd
//
// UTF-8 text; a station a section headed by its name in brackets; "device"
// and "recipe" each once in every section; a recipe's path relative to the
// line file's folder (or absolute); "#" or ";" starts a comment line; blank
// lines and blanks around names, keys and values do not count.

#include <QString>

#include <optional>
#include <vector>

namespace zz::line {

struct Station {
    QString name;
    QString device; // what the port factory takes: a path, a port number, an address
    QString recipe; // as written in the file: relative to its folder, or absolute
    bool operator==(const Station&) const = default;
};

struct Line {
    std::vector<Station> stations;
    bool operator==(const Line&) const = default;

    const Station* find(const QString& name) const;
};

// Line files are never read beyond this size.
inline constexpr qsizetype kMaxLineFileBytes = 1024 * 1024;

// The line in `text`; nothing, with the reason in `error` naming the line
// ("3行目：…"), when it is not a line file: a line that is neither a
// comment, a section nor "key = value", an unknown key, a key given twice,
// a key outside any section, a station without a device or a recipe, two
// stations of one name.
std::optional<Line> parseLine(const QString& text, QString* error = nullptr);
// The line file at `path`, or nothing with the reason (the file named).
std::optional<Line> readLineFile(const QString& path, QString* error = nullptr);
// The text of `line`, as writeLineFile writes it.
QString lineText(const Line& line);
// Writes `line` to `path` as a whole or not at all.
bool writeLineFile(const QString& path, const Line& line, QString* error = nullptr);

// The recipe of `station` as a path: relative to the folder of the line
// file at `linePath`.
QString recipePath(const QString& linePath, const Station& station);
// `recipe` as a line file at `linePath` keeps it: relative to its folder
// when inside it, else absolute.
QString recipeEntry(const QString& linePath, const QString& recipe);

} // namespace zz::line
