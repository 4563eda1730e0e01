/*
 * Wraps a vertical QSlider as a two-arrow stepper whose value mirrors text held elsewhere, reached
 * through the two callbacks given to setBuddy. Every mouse press, arrow key and wheel turn goes
 * through step. Step first pulls the buddy's number into the slider, then moves it one unit with
 * triggerAction, then pushes the result back as text. The slider's own range bounds the value, and
 * pressedHalf_ carries the pressed arrow from the mouse handlers to paintEvent.
 */
#include "widgets/updowncontrol.h"

#include "common/numeric.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QWheelEvent>

namespace zz {

UpDownControl::UpDownControl(QWidget* parent)
    : QSlider(Qt::Vertical, parent) {
    setFocusPolicy(Qt::StrongFocus);
    setSingleStep(1);
    // A page step of 1 makes page actions move by one unit, like single steps.
    setPageStep(1);
    setTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void UpDownControl::setBuddy(std::function<QString()> read,
                             std::function<void(const QString&)> write) {
    readBuddy_ = std::move(read);
    writeBuddy_ = std::move(write);
}

void UpDownControl::stepUp() {
    step(SliderSingleStepAdd);
}

void UpDownControl::syncFromBuddy() {
    if (!readBuddy_)
        return;
    const qint64 n = numericValue(readBuddy_());
    // Clamping in 64 bits before the cast keeps an out-of-range buddy number from wrapping; e.g.,
    // with range 0..99, a buddy of 250 gives 99.
    const int clamped = static_cast<int>(qBound(qint64{minimum()}, n, qint64{maximum()}));
    // Blocking signals keeps this sync from emitting valueChanged, so only the step that follows
    // reports a change.
    const QSignalBlocker blocker(this);
    setValue(clamped);
}

void UpDownControl::step(SliderAction action) {
    syncFromBuddy();
    const int before = value();
    triggerAction(action);
    // The empty-text check writes back even when the value stayed put at a range end, so an empty
    // buddy still gets a number.
    if (writeBuddy_ && (value() != before || (readBuddy_ && readBuddy_().isEmpty())))
        writeBuddy_(QString::number(value()));
}

QSize UpDownControl::sizeHint() const {
    const int w = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) + 2;
    // E.g., a font 16 pixels high gives 22, which is raised to the floor of 24.
    return {qMax(w, 17), qMax(fontMetrics().height() + 6, 24)};
}

QSize UpDownControl::minimumSizeHint() const {
    return sizeHint();
}

void UpDownControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // With height 25, half is 12: the upper arrow takes rows 0–11 and the lower takes 12–24.
    const int half = height() / 2;
    const QRect halves[2] = {QRect(0, 0, width(), half), QRect(0, half, width(), height() - half)};
    for (int i = 0; i < 2; ++i) {
        QStyleOptionButton opt;
        opt.initFrom(this);
        opt.rect = halves[i];
        const bool pressed = (i == 0 && pressedHalf_ == 1) || (i == 1 && pressedHalf_ == -1);
        opt.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &opt, &p, this);
        QStyleOption arrow;
        arrow.initFrom(this);
        arrow.rect = halves[i].adjusted(3, 2, -3, -2);
        style()->drawPrimitive(i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown,
                               &arrow, &p, this);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

void UpDownControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (focusPolicy() & Qt::ClickFocus)
        setFocus(Qt::MouseFocusReason);
    const bool upper = event->position().y() < height() / 2.0;
    pressedHalf_ = upper ? 1 : -1;
    update();
    step(upper ? SliderSingleStepAdd : SliderSingleStepSub);
    event->accept();
}

void UpDownControl::mouseReleaseEvent(QMouseEvent* event) {
    pressedHalf_ = 0;
    update();
    event->accept();
}

void UpDownControl::mouseMoveEvent(QMouseEvent* event) {
    // Accepting without calling QSlider's handler keeps drags from moving the value.
    event->accept();
}

void UpDownControl::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        step(SliderSingleStepAdd);
        event->accept();
        return;
    case Qt::Key_Down:
    case Qt::Key_Left:
        step(SliderSingleStepSub);
        event->accept();
        return;
    default:
        event->ignore();
    }
}

void UpDownControl::wheelEvent(QWheelEvent* event) {
    const int dy = event->angleDelta().y();
    if (dy == 0) {
        event->ignore();
        return;
    }
    step(dy > 0 ? SliderSingleStepAdd : SliderSingleStepSub);
    event->accept();
}

} // namespace zz
