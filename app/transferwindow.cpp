/*
 * Builds a non-modal status window with a message label and a text-less progress bar that callers
 * drive through setText, setSteps and setStep. closeEvent refuses every close until finish() has
 * set closable_, so only the command that owns the window can take it away.
 */
#include "app/transferwindow.h"

#include "common/apptitle.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace zz {

TransferWindow::TransferWindow(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmTrance"));
    setWindowTitle(appTitle() + tr(" ただいま通信中・・・"));
    setWindowModality(Qt::NonModal);
    lblSetumei = new QLabel(tr("データをコントローラへ転送しています"), this);
    lblSetumei->setObjectName(QStringLiteral("lblSetumei"));
    prgBar1 = new QProgressBar(this);
    prgBar1->setObjectName(QStringLiteral("prgBar1"));
    // A range of 0 to 1 at 0 shows an empty bar until setSteps gives the real count.
    prgBar1->setRange(0, 1);
    prgBar1->setValue(0);
    prgBar1->setTextVisible(false);
    prgBar1->setAccessibleName(tr("進行状況"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    layout->addWidget(lblSetumei);
    layout->addWidget(prgBar1);
    setMinimumWidth(440);
}

void TransferWindow::setText(const QString& text) {
    lblSetumei->setText(text);
}

// Setting a new count also rewinds the bar to 0, so steps are counted afresh from each call.
void TransferWindow::setSteps(int maximum) {
    prgBar1->setRange(0, maximum);
    prgBar1->setValue(0);
}

void TransferWindow::setStep(int value) {
    prgBar1->setValue(value);
}

void TransferWindow::finish() {
    // The flag is set before close() so that closeEvent accepts this one. It is never cleared, so
    // any later close is accepted as well.
    closable_ = true;
    close();
}

void TransferWindow::closeEvent(QCloseEvent* event) {
    if (closable_)
        event->accept();
    else
        event->ignore();
}

} // namespace zz
