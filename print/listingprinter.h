#pragma once

#include "print/listing.h"

#include <QFont>

#include <optional>

class QPagedPaintDevice;

namespace zz::print {

// The listing's font: "ＭＳ 明朝" 11 pt, or where that font is missing an
// installed Mincho (a serif Japanese font), so that every label prints.
QFont listingFont();

// Prints the listing on `device` (a QPrinter) as one document, the texts
// placed in 1/1440-inch units from the top left of the printable area.
// False when the device could not start printing.
bool printListing(QPagedPaintDevice& device, const ListingValues& values,
                  const std::optional<QString>& fileTitle, const QDateTime& when);

} // namespace zz::print
