/*
 * Picks a Mincho font for the listing and draws layoutListing's placed texts on a paged device.
 * printListing scales the painter so that one logical unit is 1/1440 inch. It then sizes the font
 * in those units, so that its measured line height, rounded, is what the layout spaces lines by.
 */
#include "print/listingprinter.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <cmath>

namespace zz::print {

namespace {

constexpr double kTwipsPerInch = 1440;
constexpr int kPointSize = 11;

// Tries the named families in order, then any installed family whose name contains "Mincho" or
// "明朝". Failing both, it returns the first name anyway, leaving the font match to the serif style
// hint.
QString listingFamily() {
    const QStringList installed = QFontDatabase::families();
    for (const QString& wanted : {QStringLiteral("ＭＳ 明朝"), QStringLiteral("MS Mincho"),
                                  QStringLiteral("Noto Serif CJK JP"),
                                  QStringLiteral("IPAexMincho"), QStringLiteral("IPAMincho")}) {
        if (installed.contains(wanted))
            return wanted;
    }
    for (const QString& family : installed) {
        if (family.contains(QStringLiteral("Mincho"), Qt::CaseInsensitive) ||
            family.contains(QStringLiteral("明朝")))
            return family;
    }
    return QStringLiteral("ＭＳ 明朝");
}

} // namespace

QFont listingFont() {
    QFont font(listingFamily());
    font.setStyleHint(QFont::Serif);
    font.setPointSize(kPointSize);
    return font;
}

bool printListing(QPagedPaintDevice& device, const ListingValues& values,
                  const std::optional<QString>& fileTitle, const QDateTime& when) {
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // One logical unit is 1/1440 inch.
    painter.scale(device.logicalDpiX() / kTwipsPerInch, device.logicalDpiY() / kTwipsPerInch);
    // 11 pt in 1/1440 inch; the font's metrics are then in the same units.
    QFont font = listingFont();
    // 11 pt × 20 units per point = 220 units.
    font.setPixelSize(kPointSize * 20);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const int lineHeight = int(std::lround(metrics.height()));
    const double ascent = metrics.ascent();
    for (const PlacedText& t : layoutListing(values, dateTimeText(when), fileTitle, lineHeight))
        painter.drawText(QPointF(t.x, t.y + ascent), t.text);
    return painter.end();
}

} // namespace zz::print
