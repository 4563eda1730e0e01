/*
 * Draws an AuditReport on a paged device: a title and five heading lines, the column heads, one
 * block per entry, and the chain's state in bold at the end. Each block puts the entry's eight
 * cells on the left and its changed values on the right, one per line across three columns. The
 * painter is scaled so that every coordinate is in twips (1/1440 inch). The lambdas share the
 * painter, the running y and the page number: paragraph and the row loop call newPage, which
 * stamps the footer first, whenever the next piece would pass the bottom margin.
 */
#include "history/audit.h"

#include "print/listingprinter.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextOption>

#include <array>

namespace zz::history {

namespace {

constexpr double kTwipsPerInch = 1440;
// Twips taken off each column's width, leaving 1/12 inch free before the next column.
constexpr double kGap = 120; // between columns
constexpr auto kDateTimeFormat = QStringView(u"yyyy-MM-dd HH:mm:ss");

struct Column {
    const char* title; // translated where it is printed
    double share;      // of the page's width
};

// An entry's columns; its changed values follow in three more, a line a value.
const std::array<Column, 8> kColumns{{
    {QT_TRANSLATE_NOOP("History", "番号"), 0.04},
    {QT_TRANSLATE_NOOP("History", "日時"), 0.08},
    {QT_TRANSLATE_NOOP("History", "操作"), 0.08},
    {QT_TRANSLATE_NOOP("History", "作業者"), 0.07},
    {QT_TRANSLATE_NOOP("History", "コンピューター"), 0.09},
    {QT_TRANSLATE_NOOP("History", "理由"), 0.12},
    {QT_TRANSLATE_NOOP("History", "ステーション・デバイス"), 0.14},
    {QT_TRANSLATE_NOOP("History", "ファイル"), 0.10},
}};
// The shares of both tables add up to 1 (0.72 + 0.28), so the eleven columns together fill the
// page's width.
const std::array<Column, 3> kValueColumns{{
    {QT_TRANSLATE_NOOP("History", "変えた値"), 0.16},
    {QT_TRANSLATE_NOOP("History", "変更前"), 0.05},
    {QT_TRANSLATE_NOOP("History", "→ 変更後"), 0.07},
}};

// An empty text prints the same as a null one: the dash that notRecorded gives.
QString orNotRecorded(const QString& text) {
    return text.isEmpty() ? notRecorded() : text;
}

// The operation cell gains the outcome's words on a second line when the outcome is not "ok", and
// a line naming the changeover when there is one.
std::array<QString, 8> cells(const AuditRow& r) {
    QString operation = r.operationText;
    if (r.outcome != u"ok")
        operation += u'\n' + r.outcomeText;
    if (!r.changeover.isEmpty())
        operation +=
            u'\n' + QCoreApplication::translate("History", "段取り替え %1").arg(r.changeover);
    const QString place =
        r.station.isEmpty()
            ? r.device
            : QCoreApplication::translate("History", "%1：%2").arg(r.station, r.device);
    // Only the file name is printed: "a/b/c.kqd" gives "c.kqd", and a name without a slash gives
    // -1 + 1 = 0, so mid keeps the whole name.
    const int slash = int(r.file.lastIndexOf(u'/'));
    return {QString::number(r.id),
            r.time.toString(kDateTimeFormat),
            operation,
            orNotRecorded(r.operatorName),
            orNotRecorded(r.computer),
            orNotRecorded(r.reason),
            place,
            r.file.mid(slash + 1)};
}

// The lines of the value columns: a changed value each, then the note.
std::vector<std::array<QString, 3>> valueLines(const AuditRow& r) {
    std::vector<std::array<QString, 3>> lines;
    for (const AuditChange& c : r.changes)
        lines.push_back({c.item, orNotRecorded(c.before), QStringLiteral("→ ") + c.after});
    // The placeholder appears only when there are neither changes nor a note; a note takes its own
    // line below the values, in the first value column.
    if (r.changes.empty() && r.note.isEmpty())
        lines.push_back({QCoreApplication::translate("History", "変わった値はありません"),
                         QString(), QString()});
    if (!r.note.isEmpty())
        lines.push_back({r.note, QString(), QString()});
    return lines;
}

} // namespace

// False when the device will not start printing or will not add a page; otherwise the result of
// ending the painter.
bool printAuditReport(QPagedPaintDevice& device, const AuditReport& report) {
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // One logical unit is 1/1440 inch, as in the listing.
    painter.scale(device.logicalDpiX() / kTwipsPerInch, device.logicalDpiY() / kTwipsPerInch);
    // The page's size in twips, its pixels times 1440 over the dpi.
    const double width = device.width() * kTwipsPerInch / device.logicalDpiX();
    const double height = device.height() * kTwipsPerInch / device.logicalDpiY();

    QFont font = print::listingFont();
    // Pixel sizes count in twips here, so 9 * 20 is 9 points at 20 twips a point; the title is 14
    // points.
    font.setPixelSize(9 * 20);
    QFont titleFont = font;
    titleFont.setPixelSize(14 * 20);
    const double lineHeight = QFontMetricsF(font).height();

    constexpr std::size_t kAll = kColumns.size() + kValueColumns.size();
    std::array<double, kAll> left{};
    std::array<double, kAll> columnWidth{};
    std::array<const char*, kAll> titles{};
    double x = 0;
    // The columns are laid out left to right: a column's left edge is the sum of the shares before
    // it times the width, and the gap comes off its own width. On an 11000-twip page the first
    // column is 440 - 120 = 320 wide and the second starts at 440.
    for (std::size_t i = 0; i < kAll; ++i) {
        const Column& c = i < kColumns.size() ? kColumns[i] : kValueColumns[i - kColumns.size()];
        left[i] = x;
        columnWidth[i] = width * c.share - kGap;
        titles[i] = c.title;
        x += width * c.share;
    }
    const std::size_t firstValue = kColumns.size();

    int page = 1;
    double y = 0;
    auto footer = [&] {
        painter.setFont(font);
        // The page number sits centred on the page's last line, below the bottom margin.
        painter.drawText(QRectF(0, height - lineHeight, width, lineHeight), Qt::AlignHCenter,
                         QStringLiteral("- %1 -").arg(page));
    };
    auto columnHeads = [&] {
        painter.setFont(font);
        for (std::size_t i = 0; i < kAll; ++i)
            painter.drawText(QRectF(left[i], y, columnWidth[i], lineHeight), Qt::AlignLeft,
                             QCoreApplication::translate("History", titles[i]));
        y += lineHeight;
        painter.drawLine(QPointF(0, y), QPointF(width, y));
        y += lineHeight / 4;
    };
    // Two lines at the foot of each page stay free of content; the footer uses the last one.
    const double bottom = height - lineHeight * 2;
    // The current page's footer is drawn before the device moves on, then y goes back to the top
    // of the new page.
    auto newPage = [&] {
        footer();
        if (!device.newPage())
            return false;
        ++page;
        y = 0;
        return true;
    };
    // A text across the page, on a new one when it does not fit.
    QTextOption wrap(Qt::AlignLeft);
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    auto paragraph = [&](const QString& text) {
        // The height is measured with the same wrapping over the whole width, with a practically
        // unbounded height, so the text is never cut off in the measurement.
        const double needed = painter.boundingRect(QRectF(0, 0, width, 1e6), text, wrap).height();
        if (y + needed > bottom && !newPage())
            return false;
        painter.drawText(QRectF(0, y, width, needed), text, wrap);
        y += needed;
        return true;
    };

    painter.setFont(titleFont);
    const double titleHeight = QFontMetricsF(titleFont).height();
    painter.drawText(QRectF(0, y, width, titleHeight), Qt::AlignLeft,
                     QCoreApplication::translate("History", "監査報告書"));
    y += titleHeight + lineHeight / 2;
    painter.setFont(font);
    const QStringList heading{
        QCoreApplication::translate("History", "期間：%1 ～ %2")
            .arg(report.from.toString(kDateTimeFormat), report.to.toString(kDateTimeFormat)),
        QCoreApplication::translate("History", "デバイス：%1")
            .arg(report.devices.isEmpty() ? QCoreApplication::translate("History", "すべて")
                                          : report.devices),
        QCoreApplication::translate("History", "作成：%1（コンピューター：%2）")
            .arg(report.made.toString(kDateTimeFormat), report.computer),
        QCoreApplication::translate("History", "最新の署名：%1")
            .arg(report.newestLink.isEmpty() ? notRecorded() : report.newestLink),
        QCoreApplication::translate("History", "記録：%n件", nullptr, int(report.rows.size()))};
    for (const QString& line : heading)
        paragraph(line);
    y += lineHeight / 2;
    columnHeads();

    // A cell is at least one line high, even when its text is empty.
    auto heightOf = [&](std::size_t column, const QString& text) {
        return std::max(
            lineHeight,
            painter.boundingRect(QRectF(0, 0, columnWidth[column], 1e6), text, wrap).height());
    };
    for (const AuditRow& row : report.rows) {
        const auto texts = cells(row);
        const auto values = valueLines(row);
        double rowHeight = lineHeight;
        for (std::size_t i = 0; i < texts.size(); ++i)
            rowHeight = std::max(rowHeight, heightOf(i, texts[i]));
        // Each value on a line of its own, as high as its longest cell.
        std::vector<double> valueHeight;
        double valuesHeight = 0;
        for (const auto& line : values) {
            double h = lineHeight;
            for (std::size_t i = 0; i < line.size(); ++i)
                h = std::max(h, heightOf(firstValue + i, line[i]));
            valueHeight.push_back(h);
            valuesHeight += h;
        }
        // A row starts on a page that holds it whole, unless no page does:
        // then its values go on over the next pages.
        if (y + std::max(rowHeight, valuesHeight) > bottom) {
            if (!newPage())
                return false;
            // The column heads are drawn again at the top of every new page that continues the
            // rows.
            columnHeads();
        }
        for (std::size_t i = 0; i < texts.size(); ++i)
            painter.drawText(QRectF(left[i], y, columnWidth[i], rowHeight), texts[i], wrap);
        // When the values run onto a new page, end is reset there, so the next entry starts below
        // the values and not below the cells left on the page before.
        double end = y + rowHeight;
        double at = y;
        for (std::size_t v = 0; v < values.size(); ++v) {
            if (at + valueHeight[v] > bottom) {
                if (!newPage())
                    return false;
                columnHeads();
                at = y;
                end = y;
            }
            for (std::size_t i = 0; i < values[v].size(); ++i)
                painter.drawText(
                    QRectF(left[firstValue + i], at, columnWidth[firstValue + i], valueHeight[v]),
                    values[v][i], wrap);
            at += valueHeight[v];
        }
        // The next entry starts a quarter line below whichever ends lower, the cells or the
        // values; the grey rule is drawn in the middle of that gap.
        y = std::max(end, at) + lineHeight / 4;
        painter.setPen(QColor(192, 192, 192));
        painter.drawLine(QPointF(0, y - lineHeight / 8), QPointF(width, y - lineHeight / 8));
        painter.setPen(Qt::black);
    }
    // A period without writes, restores or rollbacks still gets a sentence saying so, before the
    // chain's state.
    if (report.rows.empty() &&
        !paragraph(QCoreApplication::translate(
            "History", "この期間に転送・書き戻し・元に戻した記録はありません。")))
        return false;
    y += lineHeight / 2;
    QFont bold = font;
    bold.setBold(true);
    painter.setFont(bold);
    if (!paragraph(QCoreApplication::translate("History", "履歴の検証：%1").arg(report.chainText)))
        return false;
    // The last page gets its footer here, because only newPage draws the footer for earlier pages;
    // ending the painter finishes the document.
    footer();
    return painter.end();
}

} // namespace zz::history
