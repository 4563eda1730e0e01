#include "control/inputoutputwindow.h"

#include "widgets/lamp.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zz::control {

namespace {

struct LampNames {
    IoSignal signal;
    const char* caption;
    const char* label;
    const char* red;
    const char* white;
};

// Top to bottom.
const LampNames kLampNames[kIoSignalCount] = {
    {IoSignal::Kyosei, "強制運転", "lblKyosei", "imgKyoseiRed", "imgKyoseiWhite"},
    {IoSignal::Unten, "運転", "lblUnten", "imgUntenRed", "imgUntenWhite"},
    {IoSignal::WorkKen, "先端ﾜｰｸ検出", "lblWorkKen", "imgWorkKenRed", "imgWorkKenWhite"},
    {IoSignal::ManpaiKen, "満杯検出", "lblManpaiKen", "imgManpaiKenRed", "imgManpaiKenWhite"},
    {IoSignal::Alarm, "ｱﾗｰﾑ", "lblAlarm", "imgAlarmRed", "imgAlarmWhite"},
    {IoSignal::Stop, "停止中", "lblStop", "imgStopRed", "imgStopWhite"},
    {IoSignal::ToridasiOk, "取り出しOK", "lblToridasiOk", "imgToridasiOkRed", "imgToridasiOkWhite"},
    {IoSignal::Manpai, "満杯", "lblManpai", "imgManpaiRed", "imgManpai"},
};

// The order a good reply sets the lamps in.
const IoSignal kSetOrder[kIoSignalCount] = {
    IoSignal::Alarm,  IoSignal::WorkKen, IoSignal::Stop,   IoSignal::ToridasiOk,
    IoSignal::Manpai, IoSignal::Unten,   IoSignal::Kyosei, IoSignal::ManpaiKen};

constexpr int kLampSize = 20;

const QString kMonitor = QStringLiteral("モニター");
const QString kMonitorStop = QStringLiteral("モニター停止");
const QString kMonitorStopAgain = QStringLiteral("ﾓﾆﾀｰ停止");

} // namespace

InputOutputWindow::InputOutputWindow(Poll poll, QWidget* parent)
    : QDialog(parent)
    , poll_(std::move(poll)) {
    setObjectName(QStringLiteral("frmInputOutput"));
    setWindowTitle(QStringLiteral("Input/Output"));
    setModal(true);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    int row = 0;
    for (const LampNames& n : kLampNames) {
        Lamp& lamp = lamps[size_t(n.signal)];
        auto* holder = new IndicatorLamp(QColor(230, 0, 0), QColor(250, 250, 250), kLampSize, this);
        lamp.red = holder->lit();
        lamp.white = holder->dark();
        lamp.red->setObjectName(QString::fromLatin1(n.red));
        lamp.white->setObjectName(QString::fromLatin1(n.white));
        lamp.label = new QLabel(QString::fromUtf8(n.caption), this);
        lamp.label->setObjectName(QString::fromLatin1(n.label));
        lamp.white->setAccessibleName(lamp.label->text());
        // The wider gap between the two groups.
        if (row == 4)
            grid->setRowMinimumHeight(row++, 8);
        grid->addWidget(holder, row, 0);
        grid->addWidget(lamp.label, row, 1);
        ++row;
    }
    grid->setColumnStretch(2, 1);

    cmdMonitor = new QPushButton(kMonitorStop, this);
    cmdMonitor->setObjectName(QStringLiteral("cmdMonitor"));
    cmdMonitor->setAutoDefault(false);
    cmdTojiru = new QPushButton(QStringLiteral("閉じる"), this);
    cmdTojiru->setObjectName(QStringLiteral("cmdTojiru"));
    cmdTojiru->setAutoDefault(false);
    cmdTojiru->setEnabled(false);
    // Room for the longest caption the button takes.
    cmdMonitor->setMinimumWidth(cmdMonitor->sizeHint().width());
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdMonitor);
    buttons->addWidget(cmdTojiru);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->addLayout(grid);
    layout->addSpacing(10);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    timerInputOutput = new QTimer(this);
    timerInputOutput->setObjectName(QStringLiteral("timerInputOutput"));
    timerInputOutput->setInterval(200);
    // Five polls a second, each on its tick.
    timerInputOutput->setTimerType(Qt::PreciseTimer);
    connect(timerInputOutput, &QTimer::timeout, this, &InputOutputWindow::timerInputOutput_Timer);
    connect(cmdMonitor, &QPushButton::clicked, this, &InputOutputWindow::cmdMonitor_Click);
    connect(cmdTojiru, &QPushButton::clicked, this, &QWidget::close);

    // Load: polling starts with the first tick.
    TusinTyu = false;
    TusinStop = false;
    timerInputOutput->start();
}

InputOutputWindow::~InputOutputWindow() = default;

bool InputOutputWindow::isLit(IoSignal signal) const {
    return !lamps[size_t(signal)].red->isHidden();
}

void InputOutputWindow::setLamp(IoSignal signal, bool lit) {
    Lamp& lamp = lamps[size_t(signal)];
    if (lamp.red->isHidden() != lit)
        return;
    // The dark picture's accessible state follows (IndicatorLamp).
    lamp.red->setVisible(lit);
}

void InputOutputWindow::stopPolling() {
    timerInputOutput->stop();
    TusinStop = true;
    cmdMonitor->setText(kMonitor);
    cmdMonitor->setEnabled(true);
}

void InputOutputWindow::timerInputOutput_Timer() {
    // A tick that falls while a poll still waits is passed over.
    if (TusinTyu || closePending_)
        return;
    TusinTyu = true;
    const std::optional<IoLamps> result = poll_();
    if (result) {
        for (IoSignal signal : kSetOrder)
            setLamp(signal, (*result)[size_t(signal)]);
    } else {
        stopPolling();
    }
    TusinTyu = false;
    if (closePending_)
        close();
}

void InputOutputWindow::cmdMonitor_Click() {
    cmdMonitor->setEnabled(false);
    if (TusinStop) {
        TusinStop = false;
        cmdMonitor->setText(kMonitorStopAgain);
        timerInputOutput->start();
        cmdTojiru->setEnabled(false);
    } else {
        TusinStop = true;
        cmdMonitor->setText(kMonitor);
        timerInputOutput->stop();
        cmdTojiru->setEnabled(true);
    }
    cmdMonitor->setEnabled(true);
}

void InputOutputWindow::closeEvent(QCloseEvent* event) {
    timerInputOutput->stop();
    if (TusinTyu) {
        closePending_ = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void InputOutputWindow::reject() {
    // Escape and the frame end here too; a running poll finishes first.
    timerInputOutput->stop();
    if (TusinTyu) {
        closePending_ = true;
        return;
    }
    QDialog::reject();
}

} // namespace zz::control
