/*
 * Draws an IoHistory as one lane a signal over the span that ends at endMs(), and turns wheel, key
 * and mouse input into scrolls and zooms of that span. The view keeps only the span, the following
 * or paused state and pointer positions, and each paint reads the history afresh. plotRect and
 * laneRect derive all geometry from the widget's size and from metrics that updateMetrics takes
 * from the font. xOf and timeAt map between times and pixel columns, so drawing and hovering
 * agree. paint draws captions, axis, lanes clipped to the plot, frame and hover cursor in that
 * order, and paintLanes covers all lanes in one pass over the polls in view.
 */
#include "control/iotimelineview.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVarLengthArray>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>

namespace zz::control {

namespace {

// Colours of the view: kHighFill shades a lane while its lamp is lit, and kFailure marks failed
// polls and the hover label of one.
const QColor kBackground(255, 255, 255);
const QColor kLaneShade(246, 247, 249);
const QColor kGrid(224, 227, 232);
const QColor kTrace(31, 78, 154);
const QColor kHighFill(220, 231, 247);
const QColor kFailure(208, 0, 0);
const QColor kCursor(96, 96, 96);
const QColor kText(32, 32, 32);

// kTopMargin and kRightMargin frame the plot; kTraceInset keeps the high and low traces that many
// pixels inside a lane's top and bottom.
constexpr int kTopMargin = 4;
constexpr int kRightMargin = 10;
constexpr int kTraceInset = 5;

// The lanes that stand apart from the first four, as the lamps do.
constexpr int kSecondGroup = 4;

// Steps between the axis's labels, the shortest that leaves them room.
constexpr qint64 kAxisSteps[] = {1000,   2000,   5000,   10000,  15000,   30000,  60000,
                                 120000, 300000, 600000, 900000, 1800000, 3600000};

// Lane i is IoSignal i, so lanes follow IoSignal order.
QString caption(int lane) {
    return ioSignalText(IoSignal(lane));
}

// The lit lamps of a poll's bytes, a bit a lane (IoSignal order), from a
// table a byte made once from the bit table.
quint8 litBits(const IoBytes& bytes) {
    // Built on first call: for each of the three bytes and each of its 256 values, the bits of the
    // signals whose bit-table entry reads that byte and whose bit state equals litWhenSet. Lookups
    // then replace a walk of the bit table for every poll.
    static const auto tables = [] {
        std::array<std::array<quint8, 256>, 3> t{};
        for (int byte = 0; byte < 3; ++byte) {
            for (int value = 0; value < 256; ++value) {
                for (const IoBit& bit : ioBitTable()) {
                    // The bit table numbers its bytes from 1 and the tables from 0.
                    if (bit.byte != byte + 1)
                        continue;
                    // A lamp lit when its bit is clear counts as lit for every value with that bit
                    // clear: with litWhenSet false and mask 0x04, value 0x00 sets the signal's bit
                    // and 0x04 does not.
                    const bool set = (value & bit.mask) != 0;
                    if (set == bit.litWhenSet)
                        t[size_t(byte)][size_t(value)] |= quint8(1u << int(bit.signal));
                }
            }
        }
        return t;
    }();
    // Each byte's lit bits OR together into one bit a lane.
    return tables[0][bytes[0]] | tables[1][bytes[1]] | tables[2][bytes[2]];
}

} // namespace

// Mouse tracking lets moves without a button update the hover cursor; the opaque attribute holds
// because paint fills the whole rect; metrics are measured now so the size hints hold before the
// first show.
IoTimelineView::IoTimelineView(const IoHistory& history, QWidget* parent)
    : QWidget(parent)
    , history_(history) {
    setObjectName(QStringLiteral("timeLine"));
    setAccessibleName(tr("タイムライン"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    updateMetrics();
}

// Re-measures from the current font; updateGeometry makes layouts ask the size hints again.
void IoTimelineView::updateMetrics() {
    const QFontMetrics fm = fontMetrics();
    int widest = 0;
    for (int i = 0; i < kIoSignalCount; ++i)
        widest = std::max(widest, fm.horizontalAdvance(caption(i)));
    // The extra 18 leaves room for the caption's text rect in paint, which starts at 6 and is 12
    // narrower than captionWidth_.
    captionWidth_ = widest + 18;
    laneHeight_ = std::max(22, fm.height() + 8);
    axisHeight_ = fm.height() + 10;
    updateGeometry();
}

QSize IoTimelineView::sizeHint() const {
    // Prefers 600 pixels of plot, at the minimum height.
    return {captionWidth_ + 600, minimumSizeHint().height()};
}

QSize IoTimelineView::minimumSizeHint() const {
    // Eight lanes, half a lane between the two groups, the margins, the axis, and 2 for the frame.
    const int lanes = kIoSignalCount * laneHeight_ + laneHeight_ / 2;
    return {captionWidth_ + 240, kTopMargin + lanes + axisHeight_ + 2};
}

void IoTimelineView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange)
        updateMetrics();
    QWidget::changeEvent(event);
}

// --- The span shown ----------------------------------------------------------------

qint64 IoTimelineView::latestMs() const {
    // The last poll's state ends kPollMs after it, so a following view's right edge sits there; 0
    // when nothing was polled.
    return history_.isEmpty() ? 0 : history_.last().timeMs + kPollMs;
}

qint64 IoTimelineView::endMs() const {
    return following_ ? latestMs() : pausedEndMs_;
}

void IoTimelineView::setFollowing(bool follow) {
    // Pausing freezes the end at the current latest time, so the picture stays put as new polls
    // come in.
    if (!follow && following_)
        pausedEndMs_ = latestMs();
    following_ = follow;
    update();
}

void IoTimelineView::historyChanged() {
    // A cleared history leaves a paused end pointing at nothing, so the view follows again.
    if (history_.isEmpty())
        following_ = true;
    // A paused span ends before any new poll, so only a following view needs repainting.
    if (following_)
        update();
}

qint64 IoTimelineView::clampedSpan(qint64 span) const {
    return std::clamp(span, kMinSpanMs, kMaxSpanMs);
}

void IoTimelineView::scrollBy(qint64 ms) {
    const qint64 end = endMs() + ms;
    // Reaching or passing the latest time follows it again.
    if (end >= latestMs()) {
        setFollowing(true);
        return;
    }
    // Set directly, not through setFollowing, so that pausedEndMs_ is not overwritten with
    // latestMs().
    following_ = false;
    // No further back than the oldest poll at the left edge.
    const qint64 earliest =
        history_.isEmpty() ? end : std::min(history_.at(0).timeMs + spanMs_, latestMs());
    // With the oldest poll at 1000, a span of 180000 and the latest at 60000, earliest is
    // min(181000, 60000) = 60000: a history shorter than the span cannot scroll back at all.
    pausedEndMs_ = std::max(end, earliest);
    update();
}

void IoTimelineView::zoomBy(double factor, qint64 aroundMs) {
    // Clamped to 10 seconds through one hour; a zoom at a limit leaves the span unchanged and
    // returns.
    const qint64 span = clampedSpan(qint64(std::llround(double(spanMs_) * factor)));
    if (span == spanMs_)
        return;
    // A following view keeps its right edge on the latest time, so only a paused end moves.
    if (!following_) {
        // The time under the pointer stays where it is.
        const qint64 end = endMs();
        const double share = double(end - aroundMs) / double(spanMs_);
        // End 100000, span 60000, around 70000: share 0.5; halving the span to 30000 gives end
        // 70000 + 15000 = 85000, and 70000 stays mid-plot. Never beyond the latest time.
        pausedEndMs_ = std::min(aroundMs + qint64(std::llround(share * double(span))), latestMs());
    }
    spanMs_ = span;
    update();
}

// --- Geometry -------------------------------------------------------------------------

int IoTimelineView::laneHeight() const {
    // Eight lanes and half a lane between the groups share the height.
    const int room = height() - kTopMargin - axisHeight_ - 2;
    // With room 340: 680 / 17 = 40 pixels a lane. Never below the font's minimum laneHeight_.
    return std::max(laneHeight_, room * 2 / (2 * kIoSignalCount + 1));
}

QRect IoTimelineView::plotRect() const {
    const int lane = laneHeight();
    const int lanes = kIoSignalCount * lane + lane / 2;
    // At least one pixel wide, so the divisions by the plot's width never divide by zero.
    return {captionWidth_, kTopMargin, std::max(1, width() - captionWidth_ - kRightMargin), lanes};
}

QRect IoTimelineView::laneRect(IoSignal signal) const {
    const int lane = laneHeight();
    // Lanes from kSecondGroup on sit half a lane lower: with 40-pixel lanes, lane 5's top is plot
    // top + 200 + 20.
    const int gap = int(signal) >= kSecondGroup ? lane / 2 : 0;
    const QRect plot = plotRect();
    return {plot.left(), plot.top() + int(signal) * lane + gap, plot.width(), lane};
}

int IoTimelineView::highY(IoSignal signal) const {
    return laneRect(signal).top() + kTraceInset;
}

int IoTimelineView::lowY(IoSignal signal) const {
    return laneRect(signal).bottom() - kTraceInset;
}

// Maps the span linearly onto the plot's width; floor and the clamp to ±1e6 keep times far outside
// the span from overflowing int.
int IoTimelineView::xOf(qint64 timeMs) const {
    const QRect plot = plotRect();
    const qint64 start = endMs() - spanMs_;
    const double x = double(plot.left()) + double(timeMs - start) * plot.width() / double(spanMs_);
    return int(std::clamp(std::floor(x), -1e6, 1e6));
}

qint64 IoTimelineView::timeAt(int x) const {
    const QRect plot = plotRect();
    const qint64 start = endMs() - spanMs_;
    // The inverse of xOf, rounded to the nearest millisecond.
    return start + qint64(std::llround(double(x - plot.left()) * spanMs_ / plot.width()));
}

QString IoTimelineView::hoverText(int x) const {
    const qint64 at = timeAt(x);
    const int i = history_.indexAt(at);
    // The poll found counts only while its state holds, so a pointer over a gap gets empty text.
    if (i < 0 || at >= heldUntil(i))
        return {};
    const IoPoll& poll = history_.at(i);
    QString text = poll.time().toString(QStringLiteral("HH:mm:ss.zzz"));
    // A failed poll shows only its time and failure.
    if (!poll.ok())
        return text + tr("  通信エラー（%1）").arg(poll.failure);
    const IoLamps lamps = poll.lamps();
    for (int lane = 0; lane < kIoSignalCount; ++lane)
        text += QStringLiteral("  %1 %2").arg(caption(lane)).arg(lamps[size_t(lane)] ? 1 : 0);
    return text;
}

qint64 IoTimelineView::heldUntil(int i) const {
    const qint64 time = history_.at(i).timeMs;
    // Next poll 500 ms later: the state holds until it; 3000 ms later: it holds for kPollMs only.
    if (i + 1 < history_.size() && history_.at(i + 1).timeMs - time <= kGapMs)
        return history_.at(i + 1).timeMs;
    return time + kPollMs;
}

// --- Drawing ----------------------------------------------------------------------------

void IoTimelineView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // paint draws to any painter, so the view can be drawn elsewhere as well.
    paint(painter);
}

void IoTimelineView::paint(QPainter& painter) const {
    // The whole rect is filled first, as the opaque-paint attribute requires.
    painter.fillRect(rect(), kBackground);
    const qint64 end = endMs();
    const qint64 start = end - spanMs_;
    const QRect plot = plotRect();

    painter.setPen(kText);
    for (int lane = 0; lane < kIoSignalCount; ++lane) {
        const QRect r = laneRect(IoSignal(lane));
        // Every other lane is shaded to tell them apart.
        if (lane % 2 == 1)
            painter.fillRect(r, kLaneShade);
        painter.drawText(QRect(6, r.top(), captionWidth_ - 12, r.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, caption(lane));
    }
    // The axis's grid lines go first so the lanes draw over them.
    paintAxis(painter, start, end);
    painter.save();
    // Lane rectangles may reach far past the plot, so they are clipped; the restore lets frame and
    // hover draw onto the axis below.
    painter.setClipRect(plot);
    paintLanes(painter, start, end);
    painter.restore();
    painter.setPen(kGrid);
    painter.drawRect(plot.adjusted(0, 0, -1, -1));
    paintHover(painter);
    // A paused view says so in the plot's top-right corner.
    if (!following_) {
        const QString paused = tr("一時停止中（End：最新へ）");
        const QFontMetrics fm = fontMetrics();
        QRect box(0, 0, fm.horizontalAdvance(paused) + 12, fm.height() + 4);
        box.moveTopRight(plot.topRight() + QPoint(-4, 4));
        painter.fillRect(box, QColor(255, 248, 214));
        painter.setPen(kText);
        painter.drawText(box, Qt::AlignCenter, paused);
    }
}

void IoTimelineView::paintAxis(QPainter& painter, qint64 start, qint64 end) const {
    const QRect plot = plotRect();
    if (history_.isEmpty())
        return;
    const QFontMetrics fm = fontMetrics();
    const int labelWidth = fm.horizontalAdvance(QStringLiteral("00:00:00")) + 24;
    // The largest step stands when no step leaves a label room.
    qint64 step = kAxisSteps[std::size(kAxisSteps) - 1];
    for (const qint64 s : kAxisSteps) {
        // Plot 600 wide, span 180000, label width 80: a step needs s * 600 / 180000 ≥ 80, so s ≥
        // 24000, and 30000 is chosen.
        if (double(s) * plot.width() / double(spanMs_) >= labelWidth) {
            step = s;
            break;
        }
    }
    // Ticks on whole local times.
    const qint64 offsetMs = qint64(history_.last().utcOffsetS) * 1000;
    // The first whole multiple of the step after start in local time, shifted back to UTC; the
    // last poll's offset serves every tick.
    qint64 tick = ((start + offsetMs) / step + 1) * step - offsetMs;
    for (; tick <= end; tick += step) {
        const int x = xOf(tick);
        painter.setPen(kGrid);
        painter.drawLine(x, plot.top(), x, plot.bottom() + 3);
        const QString label =
            QDateTime::fromMSecsSinceEpoch(tick, Qt::OffsetFromUTC, history_.last().utcOffsetS)
                .toString(QStringLiteral("HH:mm:ss"));
        painter.setPen(kText);
        painter.drawText(QRect(x - labelWidth / 2, plot.bottom() + 4, labelWidth, axisHeight_ - 4),
                         Qt::AlignHCenter | Qt::AlignTop, label);
    }
}

void IoTimelineView::paintLanes(QPainter& painter, qint64 start, qint64 end) const {
    if (history_.isEmpty())
        return;
    // The poll holding at the left edge is included, or the first one when none does.
    const int first = std::max(0, history_.indexAt(start));
    const int last = history_.lowerBound(end); // exclusive
    const QRect plot = plotRect();
    const double scale = double(plot.width()) / double(spanMs_);
    // xOf's mapping, with the scale computed once for the loop.
    auto xAt = [&](qint64 t) {
        return int(std::clamp(std::floor(plot.left() + double(t - start) * scale), -1e6, 1e6));
    };

    // One pass over the polls for all the lanes, their states as bits. A
    // lane's run is drawn when it ends, and an edge once a pixel column:
    // however many polls fall in one column, what is drawn stays as much as
    // the columns.
    struct Lane {
        // high and low are the lane's trace heights; runX is the column where its current run
        // began.
        int high = 0;
        int low = 0;
        int runX = 0;
        // The trace, two pixels wide, as rectangles: filled, not stroked.
        QVarLengthArray<QRect, 512> lines;
        QVarLengthArray<QRect, 256> fills;
    };
    std::array<Lane, kIoSignalCount> lanes;
    for (int lane = 0; lane < kIoSignalCount; ++lane) {
        lanes[size_t(lane)].high = highY(IoSignal(lane));
        lanes[size_t(lane)].low = lowY(IoSignal(lane));
    }
    bool open = false;    // a run of good polls without a gap goes on
    quint8 levels = 0;    // each lane's state in it, a bit a lane
    quint8 startedAt = 0; // the lanes whose run began in column x
    int x = INT_MIN;
    qint64 runEndMs = 0;
    // Draws a lane's run up to endX at its current level, with a fill under a high run; a run that
    // ends in its own starting column draws nothing.
    auto endRun = [&](int lane, int endX) {
        Lane& l = lanes[size_t(lane)];
        if (endX <= l.runX)
            return;
        const bool high = (levels >> lane) & 1;
        // Two pixels tall around the level, one pixel wider so it meets the edge at endX.
        l.lines.append(QRect(l.runX, (high ? l.high : l.low) - 1, endX - l.runX + 1, 2));
        if (high)
            l.fills.append(QRect(l.runX, l.high, endX - l.runX, l.low - l.high));
    };
    // Closes every lane's run where the last poll's state ends; whatever comes before the next
    // good poll stays empty.
    auto endAll = [&] {
        if (open) {
            const int endX = xAt(runEndMs);
            for (int lane = 0; lane < kIoSignalCount; ++lane)
                endRun(lane, endX);
        }
        open = false;
    };
    QVarLengthArray<int, 16> failed;
    // Each poll fetched once, and its successor with it.
    const IoPoll* next = first < last ? &history_.at(first) : nullptr;
    for (int i = first; i < last; ++i) {
        const IoPoll& poll = *next;
        next = i + 1 < history_.size() ? &history_.at(i + 1) : nullptr;
        // A failed poll breaks the run and is marked at its column.
        if (!poll.ok()) {
            endAll();
            failed.append(xAt(poll.timeMs));
            continue;
        }
        // runEndMs equals this poll's time only when it came within kGapMs of the previous one.
        const bool joined = open && runEndMs == poll.timeMs;
        const quint8 lit = litBits(*poll.bytes);
        if (!joined) {
            // After a gap, a failure or at the start: every lane begins here.
            endAll();
            open = true;
            levels = lit;
            x = xAt(poll.timeMs);
            for (Lane& l : lanes)
                l.runX = x;
            // All lanes began in this column, so further changes within it draw no edge.
            startedAt = 0xFF;
        } else if (const quint8 changed = lit ^ levels) {
            const int at = xAt(poll.timeMs);
            // A new column lets each lane draw one edge again.
            if (at != x) {
                x = at;
                startedAt = 0;
            }
            // A lane's first change in this column ends its run and draws the edge.
            const quint8 first = changed & ~startedAt;
            for (int lane = 0; lane < kIoSignalCount; ++lane) {
                if (!((first >> lane) & 1))
                    continue;
                Lane& l = lanes[size_t(lane)];
                endRun(lane, x);
                // The edge, two pixels wide, from the high trace to the low one.
                l.lines.append(QRect(x - 1, l.high - 1, 2, l.low - l.high + 2));
                l.runX = x;
            }
            startedAt |= first;
            // Later changes in the same column still update the level: a lane rising then falling
            // within one column draws the rise's edge and then runs low, so a pulse narrower than
            // a column shows as an edge.
            levels = lit;
        }
        // When this poll's state stops holding, as heldUntil reckons it.
        runEndMs =
            next && next->timeMs - poll.timeMs <= kGapMs ? next->timeMs : poll.timeMs + kPollMs;
    }
    // The last run ends too.
    endAll();
    // Fills go under the traces.
    painter.setPen(Qt::NoPen);
    painter.setBrush(kHighFill);
    for (const Lane& l : lanes)
        painter.drawRects(l.fills.constData(), int(l.fills.size()));
    painter.setBrush(kTrace);
    for (const Lane& l : lanes)
        painter.drawRects(l.lines.constData(), int(l.lines.size()));
    painter.setBrush(Qt::NoBrush);
    // A failed poll, across every lane.
    painter.setPen(QPen(kFailure, 2));
    for (const int fx : failed) {
        painter.drawLine(fx, plot.top(), fx, plot.bottom());
        for (const Lane& l : lanes) {
            const int mid = (l.high + l.low) / 2;
            painter.drawLine(fx - 4, mid - 4, fx + 4, mid + 4);
            painter.drawLine(fx - 4, mid + 4, fx + 4, mid - 4);
        }
    }
}

void IoTimelineView::paintHover(QPainter& painter) const {
    const QRect plot = plotRect();
    // The cursor shows only over the plot.
    if (hoverX_ < plot.left() || hoverX_ > plot.right())
        return;
    painter.setPen(QPen(kCursor, 1, Qt::DashLine));
    painter.drawLine(hoverX_, plot.top(), hoverX_, plot.bottom());
    const QString text = hoverText(hoverX_);
    if (text.isEmpty())
        return;
    const QFontMetrics fm = fontMetrics();
    // Non-empty text means a poll holds here, so the index is valid.
    const int i = history_.indexAt(timeAt(hoverX_));
    const IoPoll& poll = history_.at(i);
    // Each lane's value beside the cursor.
    if (poll.ok()) {
        const IoLamps lamps = poll.lamps();
        for (int lane = 0; lane < kIoSignalCount; ++lane) {
            const QRect r = laneRect(IoSignal(lane));
            const QString value = lamps[size_t(lane)] ? QStringLiteral("1") : QStringLiteral("0");
            QRect box(0, 0, fm.horizontalAdvance(value) + 8, fm.height());
            // Each value sits just right of the cursor, centred on its lane.
            box.moveCenter(QPoint(hoverX_ + box.width() / 2 + 3, r.center().y()));
            painter.fillRect(box, QColor(255, 255, 255, 190));
            painter.setPen(kText);
            painter.drawText(box, Qt::AlignCenter, value);
        }
    }
    // The time (and a failure) on the axis.
    const QString label = text.section(QStringLiteral("  "), 0, 0) +
                          (poll.ok() ? QString() : u' ' + text.section(QStringLiteral("  "), 1));
    QRect box(0, plot.bottom() + 2, fm.horizontalAdvance(label) + 10, axisHeight_ - 2);
    // The label is kept inside the widget.
    box.moveLeft(std::clamp(hoverX_ - box.width() / 2, 0, std::max(0, width() - box.width())));
    painter.fillRect(box, poll.ok() ? QColor(255, 255, 255) : QColor(255, 232, 232));
    painter.setPen(poll.ok() ? kText : kFailure);
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.drawText(box, Qt::AlignCenter, label);
}

// --- Wheel, keys and mouse -------------------------------------------------------------

void IoTimelineView::wheelEvent(QWheelEvent* event) {
    const QPoint steps = event->angleDelta();
    const int x = int(event->position().x());
    // Shift or a horizontal wheel scrolls: a 120-unit notch moves 120 * span / 1200, a tenth of
    // the span, and a forward turn goes back in time.
    if (steps.x() != 0 || (event->modifiers() & Qt::ShiftModifier)) {
        const int delta = steps.x() != 0 ? steps.x() : steps.y();
        scrollBy(-qint64(delta) * spanMs_ / 1200);
    } else if (steps.y() != 0) {
        // One notch forward gives 1.25^-1 = 0.8 of the span, backward 1.25; a following view zooms
        // about its end so the latest stays at the right edge.
        zoomBy(std::pow(1.25, -steps.y() / 120.0), following_ ? endMs() : timeAt(x));
    }
    event->accept();
}

void IoTimelineView::keyPressEvent(QKeyEvent* event) {
    const qint64 tenth = spanMs_ / 10;
    // Zoom keys keep the latest time in place while following, the middle of the span while
    // paused.
    const qint64 centre = following_ ? endMs() : endMs() - spanMs_ / 2;
    switch (event->key()) {
    case Qt::Key_Left:
        scrollBy(-tenth);
        break;
    case Qt::Key_Right:
        scrollBy(tenth);
        break;
    case Qt::Key_PageUp:
        scrollBy(-spanMs_);
        break;
    case Qt::Key_PageDown:
        scrollBy(spanMs_);
        break;
    case Qt::Key_Home:
        if (!history_.isEmpty())
            scrollBy(history_.at(0).timeMs + spanMs_ - endMs());
        break;
    case Qt::Key_End:
        setFollowing(true);
        break;
    case Qt::Key_Space:
        setFollowing(!following_);
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomBy(0.5, centre);
        break;
    case Qt::Key_Minus:
        zoomBy(2.0, centre);
        break;
    default:
        // Other keys go to the base class and are not accepted here.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void IoTimelineView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The drag is measured from where it began, with the end at that moment, so moves do not
        // add up rounding.
        dragX_ = int(event->position().x());
        dragEndMs_ = endMs();
    }
    QWidget::mousePressEvent(event);
}

void IoTimelineView::mouseMoveEvent(QMouseEvent* event) {
    const int x = int(event->position().x());
    if (dragX_ >= 0 && (event->buttons() & Qt::LeftButton) && x != dragX_) {
        // Dragging right moves back in time by the pixels' share of the span; scrollBy gets the
        // distance from the current end to dragEndMs_ - moved.
        const qint64 moved = qint64(x - dragX_) * spanMs_ / plotRect().width();
        scrollBy(dragEndMs_ - moved - endMs());
    }
    // The cursor follows the pointer with or without a drag.
    hoverX_ = x;
    update();
}

void IoTimelineView::mouseReleaseEvent(QMouseEvent* event) {
    // Ends the drag; moves no longer scroll.
    dragX_ = -1;
    QWidget::mouseReleaseEvent(event);
}

void IoTimelineView::leaveEvent(QEvent* event) {
    // The cursor hides once the pointer leaves.
    hoverX_ = -1;
    update();
    QWidget::leaveEvent(event);
}

} // namespace zz::control
