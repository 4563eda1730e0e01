// Operating the controller: home return, moves and repeated runs, stop and
// alarm reset in move mode; the controller's mode and version; the I/O
// monitor.

#include "app/mainwindow.h"

#include "control/inputoutputwindow.h"
#include "control/replies.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimer>

#include <optional>

namespace zz {

// --- Move mode ----------------------------------------------------------------------

void MainWindow::MoveHomeYuko() {
    cmdHome->setEnabled(true);
    cmdSelectMove->setEnabled(true);
    cmdModeChange->setEnabled(true);
}

void MainWindow::cmdHome_Click() {
    cmdHome->setEnabled(false);
    cmdSelectMove->setEnabled(false);
    cmdModeChange->setEnabled(false);
    const auto done = qScopeGuard([this] { MoveHomeYuko(); });
    const auto failure = callSession([](session::Session& s) { return s.HomeReturn(); });
    if (failure) {
        reportFailure(*failure, session::Operation::Home);
        return;
    }
    lblKanryoNo->setText(tr("原点"));
}

void MainWindow::cmdSelectMove_Click() {
    cmdHome->setEnabled(false);
    cmdSelectMove->setEnabled(false);
    cmdModeChange->setEnabled(false);
    framSelectPosi->setEnabled(false);
    IdouTeisi = false;
    // Every end of the run gives the buttons and the choice of target back.
    const auto done = qScopeGuard([this] {
        MoveHomeYuko();
        framSelectPosi->setEnabled(true);
    });
    const bool repeat = optPosiNo[2]->isChecked();
    int target = optPosiNo[0]->isChecked() ? 1 : 2;
    // The first move follows a link check; the port stays open between moves,
    // and after a time-out or a controller error (for the alarm reset).
    for (bool first = true;; first = false) {
        const auto failure =
            callSession([target, first](session::Session& s) { return s.Move(target, first); });
        if (failure) {
            reportFailure(*failure, session::Operation::Move);
            return;
        }
        lblKanryoNo->setText(QString::number(target));
        if (!repeat)
            break;
        const int reached = target;
        target = reached == 1 ? 2 : 1;
        if (reached == 1 && IdouTeisi)
            break;
    }
    PortClose();
}

void MainWindow::cmdStop_Click() {
    // A stop request counts only while a home return or move runs; a
    // repeating run ends at its next arrival at position 1.
    if (!cmdSelectMove->isEnabled())
        IdouTeisi = true;
}

void MainWindow::cmdReset_Click() {
    // A good answer to the reset clears the alarm display (alarmCleared); a
    // wrong one is passed over without a message and leaves the alarm
    // showing; the link check follows either.
    alarmResetRunning_ = true;
    const auto failure = callSession([](session::Session& s) { return s.AlarmReset(); });
    alarmResetRunning_ = false;
    if (failure)
        reportFailure(*failure, session::Operation::AlarmReset);
}

// --- Controller mode and version ------------------------------------------------------

void MainWindow::mnuModeTrancefer_Click() {
    // The link check is the switch to communication mode. The port stays open.
    const auto failure = callSession([](session::Session& s) { return s.ModeCommunication(); });
    if (failure)
        reportFailure(*failure, session::Operation::ModeCommunication);
    else
        prompter_.inform(this, tr("通信モードに変更されました。"));
}

void MainWindow::mnuModeGaibu_Click() {
    const auto failure = callSession([](session::Session& s) { return s.ModeExternal(); });
    if (!failure) {
        showNoAlarm();
        prompter_.inform(this, tr("外部起動モードに変更されました。"));
        return;
    }
    reportFailure(*failure, session::Operation::ModeExternal);
}

void MainWindow::mnuViewCtVersion_Click() {
    const CommandLock lock(*this);
    const session::VersionResult version =
        callSession([](session::Session& s) { return s.Version(); });
    if (version.kind == session::VersionResult::Kind::LinkFailed) {
        if (version.failure)
            reportFailure(*version.failure, session::Operation::Version);
        return;
    }
    // The controller answered the version query with an alarm: a confirmed
    // reset clears the display, any other answer leaves the alarm showing.
    using Kind = session::VersionResult::Kind;
    if (version.kind == Kind::AlarmReset) {
        showNoAlarm();
    } else if ((version.kind == Kind::AlarmStays || version.kind == Kind::AlarmOther) &&
               version.failure) {
        showControllerError(version.failure->reply);
    }
    prompter_.inform(this, version.message());
}

// --- I/O monitor ------------------------------------------------------------------

void MainWindow::mnuShowInpOutp_Click() {
    control::InputOutputWindow monitor([this] { return InputOutputPoll(); }, prompter_, this);
    monitor.exec();
}

control::IoReading MainWindow::InputOutputPoll() {
    // The monitor is modal: the main window is out of reach meanwhile. The
    // port is closed after each poll.
    const session::IoPollResult poll =
        callSession([](session::Session& s) { return s.IoPoll(); }, false);
    if (!poll.failure)
        return {poll.bytes};
    // A wrong reply to the check stops the polling as a wrong status reply
    // does; the poll's own failures are shown over the monitor, which stays
    // open.
    reportFailure(*poll.failure, session::Operation::IoPoll,
                  findChild<control::InputOutputWindow*>());
    return {std::nullopt, poll.failure->name()};
}

} // namespace zz
