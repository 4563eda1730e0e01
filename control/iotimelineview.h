#pragma once

#include "control/iohistory.h"

#include <QWidget>

class QPainter;

namespace zz::control {

// The I/O monitor's time line: one lane a signal, captioned as its lamp,
// drawn as a logic analyser draws it (high while the lamp is lit, low while
// dark), the latest polls on the right. A failed poll is marked across every
// lane at its time; where no poll was made (polling stopped, or a failure
// before the next good poll) the lanes are left empty.
//
// It draws what an IoHistory holds and keeps none of it. The view follows
// the latest poll until it is paused or scrolled back.
//   mouse wheel: zoom about the pointer; Shift+wheel, a horizontal wheel or
//   a drag: scroll; + and -: zoom; Left and Right: scroll a tenth of the
//   span (Page Up and Page Down a whole span); Home: the oldest poll;
//   End: follow the latest again; Space: pause or follow.
// Hovering shows the time under the pointer and each signal's value then.
class IoTimelineView : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kDefaultSpanMs = 3 * 60 * 1000;
    static constexpr qint64 kMinSpanMs = 10 * 1000;
    static constexpr qint64 kMaxSpanMs = 60 * 60 * 1000;
    // A poll holds its state until the next one, or kPollMs when the next
    // comes later than kGapMs (or never).
    static constexpr qint64 kGapMs = 1000;

    explicit IoTimelineView(const IoHistory& history, QWidget* parent = nullptr);

    // The history changed (a poll added, or cleared): a following view
    // moves on with it.
    void historyChanged();

    // The time shown, from endMs() - spanMs() to endMs().
    qint64 spanMs() const { return spanMs_; }
    qint64 endMs() const;
    // The right edge stays with the latest poll.
    bool isFollowing() const { return following_; }
    void setFollowing(bool follow);
    // Scrolls by `ms` (back when negative); scrolling back pauses, and
    // reaching the latest poll follows it again.
    void scrollBy(qint64 ms);
    // Multiplies the span by `factor`, keeping the time at `aroundMs` in its place.
    void zoomBy(double factor, qint64 aroundMs);

    // Where things are drawn.
    QRect plotRect() const;
    QRect laneRect(IoSignal signal) const;
    // The trace's height in a lane: high and low.
    int highY(IoSignal signal) const;
    int lowY(IoSignal signal) const;
    int xOf(qint64 timeMs) const;
    qint64 timeAt(int x) const;

    // What hovering at `x` shows: the time and each signal's value then
    // ("10:15:30.200  強制運転 0  運転 1 ..."), or the failure; empty where
    // no poll holds.
    QString hoverText(int x) const;

    // Draws the whole view into `painter`, which covers size().
    void paint(QPainter& painter) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The time at the right edge when the view follows.
    qint64 latestMs() const;
    qint64 clampedSpan(qint64 span) const;
    int laneHeight() const;
    // Until when the state of poll `i` holds: the next poll, or one poll's
    // time when the next comes late or not at all.
    qint64 heldUntil(int i) const;
    void updateMetrics();
    void paintLanes(QPainter& painter, qint64 startMs, qint64 endMs) const;
    void paintAxis(QPainter& painter, qint64 startMs, qint64 endMs) const;
    void paintHover(QPainter& painter) const;

    const IoHistory& history_;
    qint64 spanMs_ = kDefaultSpanMs;
    bool following_ = true;
    qint64 pausedEndMs_ = 0;
    int hoverX_ = -1;
    int dragX_ = -1;
    qint64 dragEndMs_ = 0;
    // Measured from the font; a lane is at least laneHeight_ high.
    int captionWidth_ = 0;
    int laneHeight_ = 0;
    int axisHeight_ = 0;
};

} // namespace zz::control
