#pragma once

#include "files/fileitems.h"
#include "params/heldvalues.h"
#include "params/parameterset.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// The printed listing of a parameter set: one page of texts at fixed places,
// in units of 1/1440 inch from the top left of the printable area.
namespace zz::print {

// The values a listing prints, each as a plain decimal number ("0" for an
// empty field).
struct ListingValues {
    // Speed, acceleration, deceleration and stop time of each run.
    std::array<QString, 4> highSpeed;
    std::array<QString, 4> lowSpeed;
    QString position1;
    QString position2;
    // The sensor rows in their printed order: leading-edge counter, no-work
    // counter, restart delay, low-speed release counter, high-speed run
    // counter, SP1, SP2, home-return speed and pulses, offset speed and pulses.
    std::array<QString, 11> sensor;
    bool operator==(const ListingValues&) const = default;
};

// The set on screen: every field's value, the group's too whether it is
// shown or not (its fields always hold the set's values).
ListingValues valuesOfShownSet(const params::ParameterSet& set);
// A parameter file: lines 2 and 4 for the runs and positions, lines 6 to 8
// for the sensor rows. Nothing of the shown set is involved.
ListingValues valuesOfFile(const files::FileItems& items);

struct PlacedText {
    int x;
    int y; // top of the text line
    QString text;
    bool operator==(const PlacedText&) const = default;
};

// The listing in the order it is printed. `lineHeight` is the height of one
// line of the listing's font; `fileTitle` the file's name for a file set
// (a line "ファイル名：..."), nothing for the shown set.
std::vector<PlacedText> layoutListing(const ListingValues& values, const QString& dateTime,
                                      const std::optional<QString>& fileTitle, int lineHeight);

// The date and the time in the system's formats, two spaces between.
QString dateTimeText(const QDateTime& when);

} // namespace zz::print
