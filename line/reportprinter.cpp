/*
 * Draws a Report page by page on a paged device, in twips. A heading comes first: the title, the
 * line file, the run's time and station count, and who ran it. Then comes a table of seven columns
 * whose widths are shares of the page, one row per station. Each row is as tall as its most
 * wrapped cell. A row that would run into the page's last two lines goes to a new page, after the
 * old page's footer is drawn, and the column heads are repeated there.
 */
#include "line/report.h"

#include "print/listing.h"
#include "print/listingprinter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextOption>

#include <array>
#include <cmath>

namespace zz::line {

namespace {

// Painter coordinates below are in twips, so a 10 point font is 10 × 20 = 200 units.
constexpr double kTwipsPerInch = 1440;
// Taken off each column's share. For a page 11520 units wide, the first column starts at 0 and is
// 11520 × 0.12 − 120 = 1262.4 wide, and the second starts at 1382.4.
constexpr double kGap = 120; // between columns
// One clock in the whole report, in either language: 24 hours, the run's
// date in the heading.
constexpr auto kTimeFormat = QStringView(u"HH:mm:ss");
constexpr auto kDateTimeFormat = QStringView(u"yyyy-MM-dd HH:mm:ss");

struct Column {
    const char* title; // translated where it is printed
    double share;      // of the page's width
};

// The shares add up to 1.00, so the columns fill the page's width. The table prints the state in
// words, not the outcome that the CSV carries for scripts.
const std::array<Column, 7> kColumns{{
    {QT_TRANSLATE_NOOP("Line", "ステーション"), 0.12},
    {QT_TRANSLATE_NOOP("Line", "デバイス"), 0.17},
    {QT_TRANSLATE_NOOP("Line", "レシピ"), 0.13},
    {QT_TRANSLATE_NOOP("Line", "結果"), 0.11},
    {QT_TRANSLATE_NOOP("Line", "アラーム"), 0.06},
    {QT_TRANSLATE_NOOP("Line", "時刻"), 0.07},
    {QT_TRANSLATE_NOOP("Line", "詳細"), 0.34},
}};

// Only the recipe's file name is shown. A station not asked has an invalid time and gets an empty
// time cell, and only the time of day is printed, since the date is in the heading.
std::array<QString, 7> cells(const ReportRow& r) {
    return {r.station, r.device, QFileInfo(r.recipe).fileName(),
            r.state,   r.alarm,  r.when.isValid() ? r.when.toString(kTimeFormat) : QString(),
            r.details};
}

} // namespace

bool printReport(QPagedPaintDevice& device, const Report& report) {
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // One logical unit is 1/1440 inch, as in the listing.
    painter.scale(device.logicalDpiX() / kTwipsPerInch, device.logicalDpiY() / kTwipsPerInch);
    // The page's size, converted from device pixels into the same units the scale gives the
    // painter.
    const double width = device.width() * kTwipsPerInch / device.logicalDpiX();
    const double height = device.height() * kTwipsPerInch / device.logicalDpiY();

    QFont font = print::listingFont();
    font.setPixelSize(10 * 20);
    QFont titleFont = font;
    titleFont.setPixelSize(14 * 20);
    const double lineHeight = QFontMetricsF(font).height();

    std::array<double, 7> left{};
    std::array<double, 7> columnWidth{};
    double x = 0;
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        left[i] = x;
        columnWidth[i] = width * kColumns[i].share - kGap;
        x += width * kColumns[i].share;
    }

    int page = 1;
    double y = 0;
    // Centred on the page's last line. It is called before each new page and once after the last
    // row, so every page gets its number.
    auto footer = [&] {
        painter.setFont(font);
        painter.drawText(QRectF(0, height - lineHeight, width, lineHeight), Qt::AlignHCenter,
                         QStringLiteral("- %1 -").arg(page));
    };
    auto columnHeads = [&] {
        painter.setFont(font);
        for (std::size_t i = 0; i < kColumns.size(); ++i)
            painter.drawText(QRectF(left[i], y, columnWidth[i], lineHeight), Qt::AlignLeft,
                             QCoreApplication::translate("Line", kColumns[i].title));
        y += lineHeight;
        painter.drawLine(QPointF(0, y), QPointF(width, y));
        y += lineHeight / 4;
    };

    painter.setFont(titleFont);
    const double titleHeight = QFontMetricsF(titleFont).height();
    painter.drawText(QRectF(0, y, width, titleHeight), Qt::AlignLeft,
                     QCoreApplication::translate("Line", "ライン報告書　") +
                         reportTitle(report.kind));
    y += titleHeight + lineHeight / 2;
    painter.setFont(font);
    if (!report.lineFile.isEmpty()) {
        painter.drawText(
            QRectF(0, y, width, lineHeight), Qt::AlignLeft,
            QCoreApplication::translate("Line", "ラインファイル：%1").arg(report.lineFile));
        y += lineHeight;
    }
    painter.drawText(QRectF(0, y, width, lineHeight), Qt::AlignLeft,
                     QCoreApplication::translate("Line", "日時：%1　ステーション数：%2")
                         .arg(report.when.toString(kDateTimeFormat))
                         .arg(report.rows.size()));
    y += lineHeight;
    if (!report.operatorName.isEmpty()) {
        QString who = QCoreApplication::translate("Line", "作業者：%1（%2）")
                          .arg(report.operatorName, report.computer);
        if (!report.reason.isEmpty())
            who += QCoreApplication::translate("Line", "　理由：%1").arg(report.reason);
        painter.drawText(QRectF(0, y, width, lineHeight), Qt::AlignLeft, who);
        y += lineHeight;
    }
    y += lineHeight / 2;
    columnHeads();

    // Two lines are left free at the foot of each page for the footer.
    const double bottom = height - lineHeight * 2;
    // A cell breaks between words; a word longer than its column alone is
    // broken where it must.
    QTextOption wrap(Qt::AlignLeft);
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const ReportRow& row : report.rows) {
        const auto texts = cells(row);
        double rowHeight = lineHeight;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // A rectangle a million units tall lets the text wrap freely, so the bounding height
            // is the cell's full wrapped height.
            const QRectF needed =
                painter.boundingRect(QRectF(0, 0, columnWidth[i], 1e6), texts[i], wrap);
            rowHeight = std::max(rowHeight, needed.height());
        }
        if (y + rowHeight > bottom) {
            footer();
            // False when the device cannot add a page; the report stops there.
            if (!device.newPage())
                return false;
            ++page;
            y = 0;
            columnHeads();
        }
        for (std::size_t i = 0; i < texts.size(); ++i)
            painter.drawText(QRectF(left[i], y, columnWidth[i], rowHeight), texts[i], wrap);
        y += rowHeight + lineHeight / 4;
    }
    footer();
    return painter.end();
}

} // namespace zz::line
