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
constexpr double kGap = 120; // between columns
constexpr auto kDateTimeFormat = QStringView(u"yyyy-MM-dd HH:mm:ss");

struct Column {
    const char* title; // translated where it is printed
    double share;      // of the page's width
};

const std::array<Column, 9> kColumns{{
    {QT_TRANSLATE_NOOP("History", "番号"), 0.04},
    {QT_TRANSLATE_NOOP("History", "日時"), 0.09},
    {QT_TRANSLATE_NOOP("History", "操作"), 0.07},
    {QT_TRANSLATE_NOOP("History", "作業者"), 0.08},
    {QT_TRANSLATE_NOOP("History", "コンピューター"), 0.09},
    {QT_TRANSLATE_NOOP("History", "理由"), 0.14},
    {QT_TRANSLATE_NOOP("History", "ステーション・デバイス"), 0.15},
    {QT_TRANSLATE_NOOP("History", "ファイル"), 0.11},
    {QT_TRANSLATE_NOOP("History", "変更した値（変更前 → 変更後）"), 0.23},
}};

QString orNotRecorded(const QString& text) {
    return text.isEmpty() ? notRecorded() : text;
}

std::array<QString, 9> cells(const AuditRow& r) {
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
    QStringList values;
    for (const AuditChange& c : r.changes)
        values << QCoreApplication::translate("History", "%1：%2 → %3")
                      .arg(c.item, orNotRecorded(c.before), c.after);
    if (values.isEmpty() && r.note.isEmpty())
        values << QCoreApplication::translate("History", "変わった値はありません");
    if (!r.note.isEmpty())
        values << r.note;
    const int slash = int(r.file.lastIndexOf(u'/'));
    return {QString::number(r.id),
            r.time.toString(kDateTimeFormat),
            operation,
            orNotRecorded(r.operatorName),
            orNotRecorded(r.computer),
            orNotRecorded(r.reason),
            place,
            r.file.mid(slash + 1),
            values.join(u'\n')};
}

} // namespace

bool printAuditReport(QPagedPaintDevice& device, const AuditReport& report) {
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    // One logical unit is 1/1440 inch, as in the listing.
    painter.scale(device.logicalDpiX() / kTwipsPerInch, device.logicalDpiY() / kTwipsPerInch);
    const double width = device.width() * kTwipsPerInch / device.logicalDpiX();
    const double height = device.height() * kTwipsPerInch / device.logicalDpiY();

    QFont font = print::listingFont();
    font.setPixelSize(9 * 20);
    QFont titleFont = font;
    titleFont.setPixelSize(14 * 20);
    const double lineHeight = QFontMetricsF(font).height();

    std::array<double, 9> left{};
    std::array<double, 9> columnWidth{};
    double x = 0;
    for (std::size_t i = 0; i < kColumns.size(); ++i) {
        left[i] = x;
        columnWidth[i] = width * kColumns[i].share - kGap;
        x += width * kColumns[i].share;
    }

    int page = 1;
    double y = 0;
    auto footer = [&] {
        painter.setFont(font);
        painter.drawText(QRectF(0, height - lineHeight, width, lineHeight), Qt::AlignHCenter,
                         QStringLiteral("- %1 -").arg(page));
    };
    auto columnHeads = [&] {
        painter.setFont(font);
        for (std::size_t i = 0; i < kColumns.size(); ++i)
            painter.drawText(QRectF(left[i], y, columnWidth[i], lineHeight), Qt::AlignLeft,
                             QCoreApplication::translate("History", kColumns[i].title));
        y += lineHeight;
        painter.drawLine(QPointF(0, y), QPointF(width, y));
        y += lineHeight / 4;
    };
    const double bottom = height - lineHeight * 2;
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

    for (const AuditRow& row : report.rows) {
        const auto texts = cells(row);
        double rowHeight = lineHeight;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const QRectF needed =
                painter.boundingRect(QRectF(0, 0, columnWidth[i], 1e6), texts[i], wrap);
            rowHeight = std::max(rowHeight, needed.height());
        }
        if (y + rowHeight > bottom) {
            if (!newPage())
                return false;
            columnHeads();
        }
        for (std::size_t i = 0; i < texts.size(); ++i)
            painter.drawText(QRectF(left[i], y, columnWidth[i], rowHeight), texts[i], wrap);
        y += rowHeight + lineHeight / 4;
        painter.setPen(QColor(192, 192, 192));
        painter.drawLine(QPointF(0, y - lineHeight / 8), QPointF(width, y - lineHeight / 8));
        painter.setPen(Qt::black);
    }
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
    footer();
    return painter.end();
}

} // namespace zz::history
