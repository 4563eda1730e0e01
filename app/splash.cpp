/*
 * Builds a frameless splash window: a logo painted in code beside a column with the product title
 * at twice the normal point size, the version, the platform note and a warning label, all inside a
 * raised two-pixel box frame. The title and version texts are filled in last, after the layout
 * exists. showForAWhile shows the window and starts a single-shot 2000 ms timer whose timeout is
 * re-emitted as timedOut. Nothing here hides the window; that is left to whoever handles timedOut.
 */
#include "app/splash.h"

#include "common/apptitle.h"
#include "common/version.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace zz {

namespace {

// Paints on a 96-pixel transparent square. The rounded rectangle is inset 4 px (88 px wide) and
// the 52 px ring starts at 22, so both are centred on 48. The text uses the rectangle's own area,
// which puts it in the middle of the ring too.
QPixmap logoPixmap() {
    QPixmap pm(96, 96);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0, 70, 140));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(4, 4, 88, 88), 14, 14);
    p.setPen(QPen(QColor(255, 255, 255), 5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(22, 22, 52, 52));
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(22);
    p.setFont(f);
    p.drawText(QRectF(4, 4, 88, 88), Qt::AlignCenter, QStringLiteral("KQ"));
    return pm;
}

} // namespace

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmSplash"));
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Raised);
    frame->setLineWidth(2);

    imgLogo = new QLabel(frame);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setPixmap(logoPixmap());

    lblProductName = new QLabel(frame);
    lblProductName->setObjectName(QStringLiteral("lblProductName"));
    QFont big = lblProductName->font();
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    lblProductName->setFont(big);

    lblVersion = new QLabel(frame);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblPlatform = new QLabel(tr("Windows95/98対応"), frame);
    lblPlatform->setObjectName(QStringLiteral("lblPlatform"));
    lblWarning = new QLabel(tr("Warning："), frame);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));

    auto* text = new QVBoxLayout;
    text->addWidget(lblProductName);
    text->addWidget(lblVersion);
    text->addWidget(lblPlatform);
    text->addSpacing(12);
    text->addWidget(lblWarning);
    text->addStretch();
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(20, 20, 28, 20);
    row->setSpacing(20);
    row->addWidget(imgLogo, 0, Qt::AlignTop);
    row->addLayout(text);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    timerSplash = new QTimer(this);
    timerSplash->setObjectName(QStringLiteral("timerSplash"));
    timerSplash->setInterval(2000);
    timerSplash->setSingleShot(true);
    // The timer's timeout is forwarded straight to the window's own signal, with no handling in
    // between.
    connect(timerSplash, &QTimer::timeout, this, &SplashWindow::timedOut);

    // Load.
    lblVersion->setText(versionText());
    lblProductName->setText(appTitle());
}

// The window is shown before the timer starts, so the two seconds count from showing. Calling this
// again while the timer runs restarts the timer.
void SplashWindow::showForAWhile() {
    show();
    timerSplash->start();
}

} // namespace zz
