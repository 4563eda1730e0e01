// The main window's side of the serial link: the session it talks to the
// controller through, the port lamp, the status area's alarm display and the
// one place that turns the session's failures into the window's messages.
// The conversation itself, and its wording, live in session/.

#include "app/mainwindow.h"

#include "common/settingsstore.h"
#include "prompt/prompter.h"

#include <QGroupBox>
#include <QLabel>
#include <QTimer>

namespace zz {

void MainWindow::setUpLink() {
    // A good link check, and a good alarm reset, clear the alarm display;
    // while an alarm reset waits for its confirmation, only that clears it.
    connect(session_, &session::Session::linkChecked, this, [this] {
        if (!alarmResetRunning_)
            showNoAlarm();
    });
    connect(session_, &session::Session::alarmCleared, this, &MainWindow::showNoAlarm);
    // A device that fails while no exchange waits: the session closes the
    // port so that the next command opens it afresh; the lamp follows.
    connect(session_, &session::Session::portFailed, this, [this] {
        if (!isWaitingForReply())
            PortClose();
    });
}

bool MainWindow::isWaitingForReply() const {
    return session_ && session_->isWaiting();
}

void MainWindow::choosePort() {
    if (PortNo < 1 || PortNo > 3) {
        PortNo = storedPortNo(settings_);
        // A stored number that is itself out of range opens port 1.
        if (PortNo < 1 || PortNo > 3)
            PortNo = 1;
    }
    session_->setPortNo(PortNo);
}

void MainWindow::reportFailure(const session::Failure& failure, session::Operation operation,
                               QWidget* over) {
    using session::AlarmDisplay;
    const session::Wording wording = session::wordFailure(failure, operation);
    switch (wording.alarm) {
    case AlarmDisplay::ControllerError:
        showControllerError(failure.reply);
        break;
    case AlarmDisplay::LinkFailed:
        showAlarm(QString(), session::linkFailedComment());
        break;
    case AlarmDisplay::Unchanged:
    case AlarmDisplay::ResetUnconfirmed:
        break;
    }
    // The link check's message and an open failure's come up over the main
    // window; the rest over the command's own window.
    const bool first = failure.inLinkCheck() || failure.kind == session::FailureKind::CannotOpen;
    for (qsizetype i = 0; i < wording.messages.size(); ++i) {
        QWidget* parent = over && !(first && i == 0) ? over : this;
        const bool last = i == wording.messages.size() - 1;
        prompter_.ask(parent, {wording.messages[i], PromptIcon::None, PromptButtons::Ok,
                               last ? wording.details : QString()});
    }
}

void MainWindow::applyPortDevices(const QMap<int, QString>& before,
                                  const QMap<int, QString>& chosen) {
    for (int portNo = 1; portNo <= 3; ++portNo)
        if (chosen.value(portNo) != before.value(portNo))
            settings_.setValue(kSettingsSection, QStringLiteral("PortDevice%1").arg(portNo),
                               chosen.value(portNo));
    session_->setDeviceOverrides(chosen);
    showPortDevice();
}

void MainWindow::showPortDevice() {
    const int portNo = (PortNo >= 1 && PortNo <= 3) ? PortNo : 1;
    const QString hover = tr("緑ランプ：通信ポートOPEN 　赤ランプ：通信ポートCLOSE\n"
                             "通信ポート%1：%2")
                              .arg(portNo)
                              .arg(session_->deviceName(portNo));
    if (lblJotai->toolTip() != hover) {
        lblJotai->setToolTip(hover);
        frmTrancefer->setToolTip(hover);
    }
}

void MainWindow::PortClose() {
    session_->PortClose();
    Timer1_Timer();
}

void MainWindow::showControllerError(const QByteArray& reply) {
    const QByteArray code = reply.left(5);
    // A code the controller's table does not list still lights the lamp with
    // its digits; the comment never keeps an earlier state's text.
    showAlarm(session::errorDigits(code),
              session::errorComment(code).value_or(session::unknownCodeComment()));
}

// The lamp, the number and the comment always tell one state together.
void MainWindow::showAlarm(const QString& digits, const QString& comment) {
    lblAlarmNo->setText(digits);
    lblErrorComment->setText(comment);
    imgAlarmLed->show();
}

void MainWindow::showNoAlarm() {
    lblAlarmNo->setText(QString());
    lblErrorComment->setText(tr("No Error"));
    imgAlarmLed->hide();
}

} // namespace zz
