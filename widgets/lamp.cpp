#include "widgets/lamp.h"

#include <QPainter>
#include <QRadialGradient>

namespace zz {

QPixmap lampPixmap(const QColor& color, int diameter) {
    QPixmap pm(diameter, diameter);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(1, 1, diameter - 2, diameter - 2);
    QRadialGradient g(r.center() - QPointF(diameter / 6.0, diameter / 6.0), diameter / 1.6);
    g.setColorAt(0, color.lighter(170));
    g.setColorAt(1, color);
    p.setBrush(g);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.drawEllipse(r);
    return pm;
}

} // namespace zz
