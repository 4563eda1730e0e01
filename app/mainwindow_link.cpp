// The main window's side of the serial link: opening and closing the port,
// the link check, the exchange and the status area's alarm display. The
// protocol itself lives in link/.

#include "app/mainwindow.h"

#include "common/settingsstore.h"
#include "link/commandlink.h"
#include "link/portlist.h"
#include "link/serialport.h"
#include "prompt/prompter.h"

#include <QGroupBox>
#include <QLabel>
#include <QTimer>

namespace zz {

void MainWindow::setUpLink() {
    commandLink_ = new link::CommandLink(MSComm1, *timerTimeout, this);
    connect(timerTimeout, &QTimer::timeout, this, &MainWindow::timerTimeout_Timer);
    // A device that fails while no exchange waits: the port is closed so
    // that the next command opens it afresh (a waiting exchange ends on its
    // own and is closed by Exchange).
    connect(&MSComm1, &link::SerialPort::errorOccurred, this, [this] {
        if (!isWaitingForReply())
            PortClose();
    });
}

bool MainWindow::isWaitingForReply() const {
    return commandLink_ && commandLink_->isWaiting();
}

void MainWindow::timerTimeout_Timer() {
    TranceferTimeout = true;
    timerTimeout->stop();
}

void MainWindow::PortOpen() {
    if (PortNo < 1 || PortNo > 3) {
        PortNo = storedPortNo(settings_);
        // A stored number that is itself out of range opens port 1.
        if (PortNo < 1 || PortNo > 3)
            PortNo = 1;
    }
    if (MSComm1.isOpen())
        return;
    if (!MSComm1.open(PortNo)) {
        MSComm1.close();
        Trancefer_Error = true;
        const QString device = MSComm1.deviceName(PortNo);
        QString text =
            link::msg::cannotOpen(PortNo, device, MSComm1.openError(), MSComm1.errorText());
        // A device that is not there: what is there, to choose from.
        if (MSComm1.openError() == link::OpenError::NotFound && !link::isNetworkDevice(device))
            if (const auto present = MSComm1.presentDevices())
                text += QStringLiteral("\r\n") + link::presentDevicesText(*present);
        prompter_.inform(this, text);
    }
    Timer1_Timer();
}

void MainWindow::applyPortDevices(const QMap<int, QString>& before,
                                  const QMap<int, QString>& chosen) {
    for (int portNo = 1; portNo <= 3; ++portNo)
        if (chosen.value(portNo) != before.value(portNo))
            settings_.setValue(kSettingsSection, QStringLiteral("PortDevice%1").arg(portNo),
                               chosen.value(portNo));
    MSComm1.setDeviceOverrides(chosen);
    showPortDevice();
}

void MainWindow::showPortDevice() {
    const int portNo = (PortNo >= 1 && PortNo <= 3) ? PortNo : 1;
    const QString hover = QStringLiteral("緑ランプ：通信ポートOPEN 　赤ランプ：通信ポートCLOSE\n"
                                         "通信ポート%1：%2")
                              .arg(portNo)
                              .arg(MSComm1.deviceName(portNo));
    if (lblJotai->toolTip() != hover) {
        lblJotai->setToolTip(hover);
        frmTrancefer->setToolTip(hover);
    }
}

void MainWindow::PortClose() {
    if (isWaitingForReply())
        return;
    if (MSComm1.isOpen())
        MSComm1.close();
    Timer1_Timer();
}

link::Reply MainWindow::Exchange(const QByteArray& command, int timeoutMs) {
    if (isWaitingForReply())
        return {link::Outcome::Busy, {}, {}};
    TranceferTimeout = false;
    link::Reply reply = timeoutMs > 0 ? commandLink_->exchange(command, timeoutMs)
                                      : commandLink_->exchange(command);
    switch (reply.outcome) {
    case link::Outcome::TimedOut:
        TranceferTimeout = true;
        break;
    case link::Outcome::PortLost:
    case link::Outcome::NotOpen:
        // No reply can come: the exchange ends as a time-out does, with the
        // port closed.
        MSComm1.close();
        Trancefer_Error = true;
        TranceferTimeout = true;
        Timer1_Timer();
        break;
    default:
        break;
    }
    return reply;
}

bool MainWindow::SendCommand(const QByteArray& command) {
    return commandLink_->send(command);
}

void MainWindow::PortCheck(const QString& wrongReply) {
    if (isWaitingForReply() || !MSComm1.isOpen()) {
        // Another exchange waits (it is left alone), or PortOpen could not
        // open the port and has said why.
        Trancefer_Error = true;
        return;
    }
    Trancefer_Error = false;
    TranceferTimeout = false;
    const link::Reply reply = Exchange("0CM1", 5000);
    switch (link::judge("0CM1", reply)) {
    case link::Verdict::Good:
        imgAlarmLed->hide();
        lblErrorComment->setText(QStringLiteral("No Error"));
        Trancefer_Error = false;
        return;
    case link::Verdict::ControllerError:
        MessageError = QString::fromLatin1(reply.text);
        Trancefer_Error = true;
        ErrorCheck();
        PortClose();
        return;
    case link::Verdict::TimedOut:
    case link::Verdict::Failed:
        PortClose();
        prompter_.inform(this, link::msg::timeout());
        break;
    case link::Verdict::Malformed:
        PortClose();
        prompter_.inform(this, wrongReply);
        break;
    case link::Verdict::Refused:
        PortClose();
        break;
    }
    imgAlarmLed->show();
    Trancefer_Error = true;
}

bool MainWindow::openAndCheckLink(const QString& wrongReply) {
    Trancefer_Error = false;
    PortOpen();
    if (!Trancefer_Error)
        PortCheck(wrongReply);
    return !Trancefer_Error;
}

void MainWindow::ErrorCheck() {
    const QByteArray code = MessageError.left(5).toLatin1();
    lblAlarmNo->setText(link::errorDigits(code));
    imgAlarmLed->show();
    if (const auto comment = link::errorComment(code))
        lblErrorComment->setText(*comment);
}

} // namespace zz
