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
// lines and blanks around names, keys and values do not count. A line holds
// at most kMaxStations stations: every one of them is talked to at once.

#include <QString>

#include <optional>
#include <vector>

namespace zz::line {

struct Station {
    QString name;
    QString device; // a device text (devices::parseDevice): a port number, a path, an address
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
// The stations of one line at most: a check or a changeover talks to all of
// them at once, each on a port (a descriptor) of its own, as kqctl's -d list
// does with as many controllers.
inline constexpr std::size_t kMaxStations = 64;
// "一つのラインのステーションは 64 までです。"
QString tooManyStationsText();

// The line in `text`; nothing, with the reason in `error` naming the line
// ("3行目：…"), when it is not a line file: a line that is neither a
// comment, a section nor "key = value", an unknown key, a key given twice,
// a key outside any section, a station without a device or a recipe, a
// device that names none (a port number other than 1 to 3, a server's
// address without its host or port), two stations of one name, more than
// kMaxStations stations.
std::optional<Line> parseLine(const QString& text, QString* error = nullptr);
// Where and why a text is not a line file.
struct ParseError {
    int row = 0;    // the line of the text at fault, from 1
    QString reason; // what is wrong there
};
// The same, with the line at fault and the reason apart.
std::optional<Line> parseLine(const QString& text, ParseError* error);
// The reason naming the file and the line: "ラインファイル X の 3行目：…".
QString lineFileErrorText(const QString& path, const ParseError& error);
// The text of the line file at `path` (UTF-8, at most kMaxLineFileBytes),
// or nothing with the reason (the file named).
std::optional<QString> readLineText(const QString& path, QString* error = nullptr);
// The line file at `path`, or nothing with the reason (the file named).
std::optional<Line> readLineFile(const QString& path, QString* error = nullptr);
// Why `station` cannot be kept in a line file so that it reads back the
// same (a line break or another control character, blanks at the ends, an
// empty value, a device that names none), or nothing.
std::optional<QString> unwritable(const Station& station);
// The same for a whole line: a station that cannot be kept (named), too many
// stations, two of one name; nothing when lineText(line) reads back as `line`.
std::optional<QString> unwritable(const Line& line);
// The text of `line`, as writeLineFile writes it.
QString lineText(const Line& line);
// Writes `line` to `path` as a whole or not at all; nothing is written
// when the file would not read back as `line` (the reason in `error`).
bool writeLineFile(const QString& path, const Line& line, QString* error = nullptr);

// Edits of a line file's text that leave the rest of it, its comments
// included, as it was: `station` added as a section at its end; the section
// of the station `name` taken out (its header, its keys and the comments
// between them; a comment after its last key belongs to what follows).
QString textWithStation(const QString& text, const Station& station);
QString textWithoutStation(const QString& text, const QString& name);
// `text` edited to say `line`, its comments kept: its stations in the
// line's order, each with the comments above its header and among its keys,
// a device or recipe that differs put in its row; a station it lacks added
// at its place, one the line lacks taken out with its comments; the rows
// before the first station and after the last stay.
QString textAs(const QString& text, const Line& line);
// Writes `text` to `path` as a whole or not at all, when it reads back as
// `line`; false with the reason otherwise.
bool writeLineText(const QString& path, const QString& text, const Line& line,
                   QString* error = nullptr);

// The recipe of `station` as a path: relative to the folder of the line
// file at `linePath`.
QString recipePath(const QString& linePath, const Station& station);
// `recipe` as a line file at `linePath` keeps it: relative to its folder
// when inside it, else absolute.
QString recipeEntry(const QString& linePath, const QString& recipe);

} // namespace zz::line
