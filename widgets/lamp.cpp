/*
 * Draws a shaded disc as a pixmap and stacks a lit and a dark picture of it on one spot. Whether
 * the lit label is hidden is the lamp's state. A filter on the lit label keeps the dark label's
 * accessible description in step with it, whoever shows or hides it.
 */
#include "widgets/lamp.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QRadialGradient>
#include <QStackedLayout>

namespace zz {

namespace {

QLabel* newLampImage(const QColor& color, int diameter, QWidget* parent) {
    auto* image = new QLabel(parent);
    image->setPixmap(lampPixmap(color, diameter));
    // The label is 2 px wider than the picture, which is centred, leaving a 1-px margin on each
    // side.
    image->setFixedSize(diameter + 2, diameter + 2);
    image->setAlignment(Qt::AlignCenter);
    return image;
}

} // namespace

QPixmap lampPixmap(const QColor& color, int diameter) {
    QPixmap pm(diameter, diameter);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by 1 px so the 1-px outline is not clipped: a diameter of 16 gives the rectangle
    // (1,1,14,14).
    const QRectF r(1, 1, diameter - 2, diameter - 2);
    // The highlight sits up and to the left: for a diameter of 16, the centre (8,8) moves to about
    // (5.3,5.3), with a radius of 10.
    QRadialGradient g(r.center() - QPointF(diameter / 6.0, diameter / 6.0), diameter / 1.6);
    g.setColorAt(0, color.lighter(170));
    g.setColorAt(1, color);
    p.setBrush(g);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.drawEllipse(r);
    return pm;
}

IndicatorLamp::IndicatorLamp(const QColor& litColor, const QColor& darkColor, int diameter,
                             QWidget* parent)
    : QWidget(parent)
    , lit_(newLampImage(litColor, diameter, this))
    , dark_(newLampImage(darkColor, diameter, this)) {
    auto* stack = new QStackedLayout(this);
    // StackAll keeps every label visible and raises the current one, which is lit_, the first
    // added, so it is drawn over the dark one.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(lit_);
    stack->addWidget(dark_);
    setFixedSize(diameter + 2, diameter + 2);
    // Stacking shows the pictures; the lamp starts dark.
    lit_->hide();
    dark_->setAccessibleDescription(QCoreApplication::translate("zz::IndicatorLamp", "消灯"));
    lit_->installEventFilter(this);
}

bool IndicatorLamp::isLit() const {
    // isHidden reflects the lit label's own flag, so the answer holds even while the window is not
    // shown.
    return !lit_->isHidden();
}

bool IndicatorLamp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lit_) {
        // These events follow explicit show and hide calls on the label, even when its window is
        // not on screen.
        if (event->type() == QEvent::ShowToParent)
            dark_->setAccessibleDescription(
                QCoreApplication::translate("zz::IndicatorLamp", "点灯"));
        else if (event->type() == QEvent::HideToParent)
            dark_->setAccessibleDescription(
                QCoreApplication::translate("zz::IndicatorLamp", "消灯"));
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zz
