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

namespace {

// The comment beside a lit lamp for a code that the controller's table does
// not list, and for a link check that got no good answer.
const QString kUnknownCode = QStringLiteral("不明なエラー");
const QString kLinkFailedComment = QStringLiteral("通信エラー");

} // namespace

void MainWindow::setUpLink(session::Port& port) {
    session_ = new session::Session(port, PortNo, this);
    timerTimeout = session_->timerTimeout;
    timerTimeout->setObjectName(QStringLiteral("timerTimeout"));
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
    session_->PortNo = PortNo;
}

void MainWindow::PortOpen() {
    choosePort();
    if (const auto failure = session_->PortOpen())
        reportFailure(*failure, FailureTexts{});
    Timer1_Timer();
}

void MainWindow::reportFailure(const session::Failure& failure, const FailureTexts& texts) {
    using session::FailureKind;
    Trancefer_Error = true;
    QWidget* over = texts.over ? texts.over : this;
    auto say = [this](QWidget* parent, const QString& text) {
        if (!text.isEmpty())
            prompter_.inform(parent, text);
    };
    switch (failure.kind) {
    case FailureKind::CannotOpen:
        say(this, session_->openFailureText(failure));
        return;
    case FailureKind::CannotEncode:
        say(over, QStringLiteral("送信データを作成できませんでした。"));
        return;
    case FailureKind::ControllerError:
        MessageError = QString::fromLatin1(failure.reply);
        ErrorCheck();
        if (!failure.inLinkCheck())
            say(over, texts.controllerError);
        return;
    case FailureKind::EchoDiffers:
        // Worded as the verification against the controller words it.
        prompter_.ask(over,
                      {session::failureText(failure, session::Operation::Write), PromptIcon::None,
                       PromptButtons::Ok, session::failureDetails(failure)});
        return;
    case FailureKind::TimedOut:
    case FailureKind::PortLost:
    case FailureKind::Malformed:
    case FailureKind::Busy:
        break;
    }
    const bool malformed = failure.kind == FailureKind::Malformed;
    if (failure.inLinkCheck()) {
        if (failure.kind != FailureKind::Busy)
            say(this, malformed ? texts.checkWrongReply : session::timeoutText());
        showAlarm(QString(), kLinkFailedComment);
        return;
    }
    // A procedure refused before it sent anything says nothing.
    if (failure.kind == FailureKind::Busy && failure.command.isEmpty())
        return;
    say(over, malformed ? texts.wrongReply : texts.timeout);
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
    const QString hover = QStringLiteral("緑ランプ：通信ポートOPEN 　赤ランプ：通信ポートCLOSE\n"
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

session::Reply MainWindow::Exchange(const QByteArray& command, int timeoutMs) {
    if (isWaitingForReply())
        return {session::Outcome::Busy, {}, {}};
    TranceferTimeout = false;
    session::Reply reply = session_->Exchange(command, timeoutMs);
    switch (reply.outcome) {
    case session::Outcome::TimedOut:
        TranceferTimeout = true;
        break;
    case session::Outcome::PortLost:
    case session::Outcome::NotOpen:
        // No reply can come: the exchange ends as a time-out does, with the
        // port closed.
        session_->closePort();
        Trancefer_Error = true;
        TranceferTimeout = true;
        Timer1_Timer();
        break;
    default:
        break;
    }
    return reply;
}

void MainWindow::PortCheck(const QString& wrongReply) {
    if (isWaitingForReply() || !session_->isPortOpen()) {
        // Another exchange waits (it is left alone), or PortOpen could not
        // open the port and has said why.
        Trancefer_Error = true;
        return;
    }
    TranceferTimeout = false;
    const auto failure = session_->PortCheck();
    Trancefer_Error = false;
    if (failure) {
        TranceferTimeout = failure->kind == session::FailureKind::TimedOut ||
                           failure->kind == session::FailureKind::PortLost;
        FailureTexts texts;
        texts.checkWrongReply = wrongReply;
        reportFailure(*failure, texts);
    }
    Timer1_Timer();
}

void MainWindow::ErrorCheck() {
    const QByteArray code = MessageError.left(5).toLatin1();
    // A code the controller's table does not list still lights the lamp with
    // its digits; the comment never keeps an earlier state's text.
    showAlarm(session::errorDigits(code), session::errorComment(code).value_or(kUnknownCode));
}

// The lamp, the number and the comment always tell one state together.
void MainWindow::showAlarm(const QString& digits, const QString& comment) {
    lblAlarmNo->setText(digits);
    lblErrorComment->setText(comment);
    imgAlarmLed->show();
}

void MainWindow::showNoAlarm() {
    lblAlarmNo->setText(QString());
    lblErrorComment->setText(QStringLiteral("No Error"));
    imgAlarmLed->hide();
}

} // namespace zz
