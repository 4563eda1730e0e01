/*
 * Shows a modal window that polls the controller's input/output signals on a timer and lights one
 * lamp per signal. It keeps every poll in a history that the timeline view draws, and on request
 * records that history to a CSV file. TusinTyu is set while a poll runs and TusinStop while
 * monitoring is halted. Clicks and closes that arrive during a poll are held in recordPending_ and
 * closePending_, then carried out when the tick ends. The clock given, or the current time when
 * none is, stamps each poll and names the files.
 */
#include "control/inputoutputwindow.h"

#include "control/iotimelineview.h"
#include "prompt/prompter.h"
#include "widgets/lamp.h"

#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zz::control {

namespace {

// The object names of one signal's label and of its lit and dark pictures.
struct LampNames {
    IoSignal signal;
    const char* label;
    const char* red;
    const char* white;
};

// Top to bottom.
const LampNames kLampNames[kIoSignalCount] = {
    {IoSignal::Kyosei, "lblKyosei", "imgKyoseiRed", "imgKyoseiWhite"},
    {IoSignal::Unten, "lblUnten", "imgUntenRed", "imgUntenWhite"},
    {IoSignal::WorkKen, "lblWorkKen", "imgWorkKenRed", "imgWorkKenWhite"},
    {IoSignal::ManpaiKen, "lblManpaiKen", "imgManpaiKenRed", "imgManpaiKenWhite"},
    {IoSignal::Alarm, "lblAlarm", "imgAlarmRed", "imgAlarmWhite"},
    {IoSignal::Stop, "lblStop", "imgStopRed", "imgStopWhite"},
    {IoSignal::ToridasiOk, "lblToridasiOk", "imgToridasiOkRed", "imgToridasiOkWhite"},
    {IoSignal::Manpai, "lblManpai", "imgManpaiRed", "imgManpai"},
};

// The order a good reply sets the lamps in.
const IoSignal kSetOrder[kIoSignalCount] = {
    IoSignal::Alarm,  IoSignal::WorkKen, IoSignal::Stop,   IoSignal::ToridasiOk,
    IoSignal::Manpai, IoSignal::Unten,   IoSignal::Kyosei, IoSignal::ManpaiKen};

// The size given to each IndicatorLamp.
constexpr int kLampSize = 20;

QString monitor() {
    return InputOutputWindow::tr("モニター");
}
QString monitorStop() {
    return InputOutputWindow::tr("モニター停止");
}
QString monitorStopAgain() {
    return InputOutputWindow::tr("ﾓﾆﾀｰ停止");
}
QString record() {
    return InputOutputWindow::tr("記録");
}
QString recordStop() {
    return InputOutputWindow::tr("記録停止");
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

} // namespace

InputOutputWindow::InputOutputWindow(Poll poll, Prompter& prompter, QWidget* parent, Clock clock)
    : QDialog(parent)
    , poll_(std::move(poll))
    , prompter_(prompter)
    , clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {
    setObjectName(QStringLiteral("frmInputOutput"));
    setWindowTitle(QStringLiteral("Input/Output"));
    setModal(true);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    int row = 0;
    // row counts grid rows: after four lamps, row 4 becomes an 8-high spacer, so the last four
    // lamps sit in rows 5 to 8.
    for (const LampNames& n : kLampNames) {
        // Lamps are stored by signal value rather than by table order, so isLit and setLamp index
        // them directly.
        Lamp& lamp = lamps[size_t(n.signal)];
        auto* holder = new IndicatorLamp(QColor(230, 0, 0), QColor(250, 250, 250), kLampSize, this);
        lamp.red = holder->lit();
        lamp.white = holder->dark();
        lamp.red->setObjectName(QString::fromLatin1(n.red));
        lamp.white->setObjectName(QString::fromLatin1(n.white));
        lamp.label = new QLabel(ioSignalText(n.signal), this);
        lamp.label->setObjectName(QString::fromLatin1(n.label));
        // The accessible name goes on the dark picture, whose accessible state IndicatorLamp keeps
        // in step with the lamp.
        lamp.white->setAccessibleName(lamp.label->text());
        // The wider gap between the two groups.
        if (row == 4)
            grid->setRowMinimumHeight(row++, 8);
        grid->addWidget(holder, row, 0);
        grid->addWidget(lamp.label, row, 1);
        ++row;
    }
    grid->setColumnStretch(2, 1);

    cmdMonitor = new QPushButton(monitorStop(), this);
    cmdMonitor->setObjectName(QStringLiteral("cmdMonitor"));
    cmdMonitor->setAutoDefault(false);
    cmdKiroku = new QPushButton(recordStop(), this);
    cmdKiroku->setObjectName(QStringLiteral("cmdKiroku"));
    cmdKiroku->setAutoDefault(false);
    cmdTojiru = new QPushButton(tr("閉じる"), this);
    cmdTojiru->setObjectName(QStringLiteral("cmdTojiru"));
    cmdTojiru->setAutoDefault(false);
    // The close button is enabled only while the monitor button has monitoring halted, and is
    // disabled again when it resumes.
    cmdTojiru->setEnabled(false);
    // Room for the longest caption each button takes.
    cmdMonitor->setMinimumWidth(cmdMonitor->sizeHint().width());
    cmdKiroku->setMinimumWidth(cmdKiroku->sizeHint().width());
    // The width was measured with the longer caption "記録停止", so switching between the two captions
    // never resizes the button.
    cmdKiroku->setText(record());
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdMonitor);
    buttons->addWidget(cmdKiroku);
    buttons->addStretch(1);
    buttons->addWidget(cmdTojiru);

    // The view is told of each new poll through historyChanged().
    timeLine = new IoTimelineView(history_, this);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    // The window's width decides; a long path is shortened in the middle.
    lblStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    lblStatus->setMinimumHeight(lblStatus->fontMetrics().height() + 4);
    lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->addLayout(grid);
    layout->addSpacing(10);
    layout->addWidget(timeLine, 1);
    layout->addWidget(lblStatus);
    layout->addSpacing(4);
    layout->addLayout(buttons);
    // The window cannot be shrunk below what the lamps, timeline and buttons need.
    layout->setSizeConstraint(QLayout::SetMinimumSize);

    timerInputOutput = new QTimer(this);
    timerInputOutput->setObjectName(QStringLiteral("timerInputOutput"));
    timerInputOutput->setInterval(control::kPollMs);
    // Five polls a second, each on its tick.
    timerInputOutput->setTimerType(Qt::PreciseTimer);
    connect(timerInputOutput, &QTimer::timeout, this, &InputOutputWindow::timerInputOutput_Timer);
    connect(cmdMonitor, &QPushButton::clicked, this, &InputOutputWindow::cmdMonitor_Click);
    connect(cmdKiroku, &QPushButton::clicked, this, &InputOutputWindow::cmdKiroku_Click);
    connect(cmdTojiru, &QPushButton::clicked, this, &QWidget::close);
    // However the window goes, the recording ends with it.
    connect(this, &QDialog::finished, this, [this] { stopRecording(); });
    setStatus(tr("タイムライン：ホイールで拡大・縮小、Shift+ホイールかドラッグで"
                 "スクロール、Spaceで一時停止"));

    // Load: polling starts with the first tick.
    TusinTyu = false;
    TusinStop = false;
    // The first poll runs on the first tick, kPollMs after the window is built.
    timerInputOutput->start();
}

InputOutputWindow::~InputOutputWindow() = default;

bool InputOutputWindow::isLit(IoSignal signal) const {
    return !lamps[size_t(signal)].red->isHidden();
}

void InputOutputWindow::setLamp(IoSignal signal, bool lit) {
    Lamp& lamp = lamps[size_t(signal)];
    // When the red picture's hidden state differs from lit, the lamp already shows the wanted
    // state and nothing is changed.
    if (lamp.red->isHidden() != lit)
        return;
    // The dark picture's accessible state follows (IndicatorLamp).
    lamp.red->setVisible(lit);
}

void InputOutputWindow::stopPolling() {
    timerInputOutput->stop();
    TusinStop = true;
    cmdMonitor->setText(monitor());
    // A failed reading ends polling this way, and the button offers to start it again.
    cmdMonitor->setEnabled(true);
}

void InputOutputWindow::timerInputOutput_Timer() {
    // A tick that falls while a poll still waits is passed over.
    if (TusinTyu || closePending_)
        return;
    // Set before polling so that a tick or click arriving during the poll sees it running.
    TusinTyu = true;
    // A poll is stamped with its start: its tick.
    const QDateTime started = clock_();
    const IoReading reading = poll_();
    // Every poll, good or failed, enters the history and the recorder, so a failure also shows in
    // the timeline and the file.
    history_.append(IoPoll::of(started, reading));
    timeLine->historyChanged();
    tellRecording(recorder_.record(history_));
    if (reading.ok()) {
        // Lamps change only on a good reading; a failed one leaves them as they were.
        const IoLamps lamps = ioLamps(*reading.bytes);
        for (IoSignal signal : kSetOrder)
            setLamp(signal, lamps[size_t(signal)]);
    } else {
        stopPolling();
    }
    TusinTyu = false;
    // A close asked for during the poll wins over a pending recording, which is then never
    // started.
    if (closePending_) {
        close();
    } else if (recordPending_) {
        recordPending_ = false;
        // The zero-delay call opens the file dialog after this tick has returned rather than
        // inside the timer slot.
        QTimer::singleShot(0, this, &InputOutputWindow::startRecording);
    }
}

void InputOutputWindow::cmdKiroku_Click() {
    if (recorder_.isRecording()) {
        stopRecording();
        return;
    }
    // The file dialog would hold up the poll that waits: it comes once that
    // poll has ended.
    if (TusinTyu) {
        recordPending_ = true;
        return;
    }
    startRecording();
}

void InputOutputWindow::startRecording() {
    // The window may have closed between the click and this queued call, so nothing opens then.
    if (recorder_.isRecording() || !isVisible())
        return;
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Save;
    request.title = tr("記録するファイル");
    request.filter = tr("CSVファイル(*.csv)|*.csv|すべてのファイル(*.*)|*.*");
    // The clock gives a name such as "io-yyyyMMdd-HHmmss.csv"; at 14:05:09 it ends in
    // "-140509.csv".
    request.initialName = clock_().toString(QStringLiteral("'io-'yyyyMMdd-HHmmss'.csv'"));
    request.defaultExtension = QStringLiteral("csv");
    request.confirmOverwrite = true;
    request.hideReadOnly = true;
    request.pathMustExist = true;
    const auto choice = prompter_.chooseFile(this, request);
    // Nothing is started when the dialog was cancelled or the window closed while it was open.
    if (!choice || !isVisible())
        return;
    QString reason;
    if (!recorder_.start(choice->path, &reason)) {
        prompter_.inform(this,
                         joinLines({tr("ファイル %1 に記録できません。").arg(shown(choice->path)),
                                    tr("原因：%1").arg(reason)}));
        return;
    }
    cmdKiroku->setText(recordStop());
    setStatus(tr("記録を開始しました：%1").arg(shown(choice->path)));
}

void InputOutputWindow::stopRecording() {
    if (!recorder_.isRecording())
        return;
    const QString path = recorder_.path();
    const qint64 lines = recorder_.lines();
    recorder_.stop();
    cmdKiroku->setText(record());
    // %n takes the count of lines written, read before stop() and used for the plural form.
    setStatus(tr("記録を停止しました：%1（%n件）", nullptr, int(lines)).arg(shown(path)));
}

// Reports what the recorder did on the latest poll, in order, each event replacing the status
// text.
void InputOutputWindow::tellRecording(const std::vector<IoRecorder::Event>& events) {
    using Kind = IoRecorder::Event::Kind;
    for (const IoRecorder::Event& e : events) {
        switch (e.kind) {
        case Kind::AlarmFileStarted:
            setStatus(
                tr("アラームを検出しました。前後30秒を記録しています：%1").arg(shown(e.path)));
            break;
        case Kind::AlarmFileSaved:
            setStatus(tr("アラームの前後30秒を記録しました：%1").arg(shown(e.path)));
            break;
        case Kind::AlarmFileFailed:
            setStatus(tr("アラームの前後の記録をファイル %1 に書き込めません。原因：%2")
                          .arg(shown(e.path), e.reason));
            break;
        case Kind::RecordingFailed:
            // Recording has ended with the failure, so the button goes back to its start caption.
            cmdKiroku->setText(record());
            setStatus(
                tr("ファイル %1 に書き込めないため、記録を停止しました（%n件を記録）。原因：%2",
                   nullptr, int(recorder_.lines()))
                    .arg(shown(e.path), e.reason));
            break;
        }
    }
}

void InputOutputWindow::setStatus(const QString& text) {
    statusText_ = text;
    lblStatus->setToolTip(text);
    // The text is shortened in the middle to the label's width, at least 40, while the tooltip
    // keeps it whole; statusText_ keeps it for a later resize.
    lblStatus->setText(lblStatus->fontMetrics().elidedText(text, Qt::ElideMiddle,
                                                           std::max(40, lblStatus->width())));
}

void InputOutputWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // A new width needs the status text shortened again from its full form.
    setStatus(statusText_);
}

void InputOutputWindow::cmdMonitor_Click() {
    cmdMonitor->setEnabled(false);
    // Each click toggles between halting and resuming; the close button is usable only while
    // halted.
    if (TusinStop) {
        TusinStop = false;
        cmdMonitor->setText(monitorStopAgain());
        timerInputOutput->start();
        cmdTojiru->setEnabled(false);
    } else {
        TusinStop = true;
        cmdMonitor->setText(monitor());
        timerInputOutput->stop();
        cmdTojiru->setEnabled(true);
    }
    cmdMonitor->setEnabled(true);
}

void InputOutputWindow::closeEvent(QCloseEvent* event) {
    timerInputOutput->stop();
    // Closing during a poll is put off: the event is ignored, and the tick closes the window when
    // the poll ends.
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
        // As in closeEvent, the tick finishing the poll carries out the close.
        closePending_ = true;
        return;
    }
    QDialog::reject();
}

} // namespace zz::control
