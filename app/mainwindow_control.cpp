// Operating the controller: home return, moves and repeated runs, stop and
// alarm reset in move mode; the controller's mode and version; the I/O
// monitor.

#include "app/mainwindow.h"

#include "control/inputoutputwindow.h"
#include "control/replies.h"
#include "link/protocol.h"

#include <QAction>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimer>

#include <optional>

namespace zz {

namespace {

const QString kResetTimeout =
    joinLines({QStringLiteral("通信タイムアウトエラー！（アラームリセット）"),
               QStringLiteral("以下の項目を確認してください。"),
               QStringLiteral("１．コントローラーの電源が入っていますか？"),
               QStringLiteral("２．通信ケーブルが接続されていますか？")});
const QString kErrorOccurred = QStringLiteral("エラー発生！");
const QString kLit = QStringLiteral("点灯");
const QString kDark = QStringLiteral("消灯");

// While a command waits for the controller's reply the window's other
// commands are greyed (Stop stays usable); each control gets back the state
// it had.
using WaitLock = MainWindow::CommandLock;
constexpr auto kWait = MainWindow::CommandLock::Scope::Wait;

link::Reply lockedExchange(MainWindow& w, const QByteArray& command, int timeoutMs) {
    const WaitLock lock(w, kWait);
    return w.Exchange(command, timeoutMs);
}

// Opens the port and runs the link check; true when the link is good.
// Trancefer_Error tells the same and is left for the caller to clear. The
// window's commands are locked during the check unless a modal window
// already keeps them out of reach. A wrong reply to the check is reported
// with `wrongReply`.
bool openAndCheck(MainWindow& w, const QString& wrongReply = link::msg::badLength(),
                  bool lock = true) {
    std::optional<WaitLock> locked;
    if (lock)
        locked.emplace(w, kWait);
    const bool linked = w.openAndCheckLink(wrongReply);
    // A time-out of the check has been reported by the check itself.
    w.TranceferTimeout = false;
    return linked;
}

// The alarm lamp's state for assistive tools follows the lamp picture,
// whoever shows or hides it.
class LampStateFollower : public QObject {
public:
    LampStateFollower(QWidget* lamp, QWidget* described)
        : QObject(lamp)
        , described_(described) {
        lamp->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ShowToParent)
            described_->setAccessibleDescription(kLit);
        else if (event->type() == QEvent::HideToParent)
            described_->setAccessibleDescription(kDark);
        return false;
    }

private:
    QWidget* described_;
};

} // namespace

void MainWindow::bindLamps() {
    new LampStateFollower(imgAlarmLed, imgAlarmGreen);
    imgAlarmGreen->setAccessibleDescription(imgAlarmLed->isHidden() ? kDark : kLit);
}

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
    if (!openAndCheck(*this)) {
        Trancefer_Error = false;
        return;
    }
    const link::Reply reply = lockedExchange(*this, "0MP0", 15000);
    switch (link::judge("0MP0", reply)) {
    case link::Verdict::Good:
        lblKanryoNo->setText(QStringLiteral("原点"));
        PortClose();
        return;
    case link::Verdict::ControllerError:
        MessageError = QString::fromLatin1(reply.text);
        ErrorCheck();
        PortClose();
        return;
    case link::Verdict::Malformed:
        prompter_.inform(this, link::msg::badLength());
        PortClose();
        return;
    case link::Verdict::TimedOut:
    case link::Verdict::Failed:
    case link::Verdict::Refused:
        PortClose();
        prompter_.inform(this, link::msg::timeout());
        TranceferTimeout = false;
        return;
    }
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
    if (!openAndCheck(*this)) {
        Trancefer_Error = false;
        prompter_.inform(this, QStringLiteral("エラーが発生しました！"));
        return;
    }
    const bool repeat = optPosiNo[2]->isChecked();
    int target = optPosiNo[0]->isChecked() ? 1 : 2;
    for (;;) {
        const QByteArray command = control::moveCommand(target);
        const link::Reply reply = lockedExchange(*this, command, 15000);
        switch (link::judge(command, reply)) {
        case link::Verdict::Good:
            break;
        case link::Verdict::TimedOut:
        case link::Verdict::Failed:
        case link::Verdict::Refused:
            // The port stays open for the next command.
            prompter_.inform(this, link::msg::timeout());
            TranceferTimeout = false;
            return;
        case link::Verdict::ControllerError:
            // The port stays open for the alarm reset.
            imgAlarmLed->show();
            MessageError = QString::fromLatin1(reply.text);
            ErrorCheck();
            prompter_.inform(this, kErrorOccurred);
            return;
        case link::Verdict::Malformed:
            PortClose();
            prompter_.inform(this, link::msg::badLength());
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
    Trancefer_Error = false;
    PortOpen();
    if (Trancefer_Error) { // PortOpen has said why
        Trancefer_Error = false;
        return;
    }
    const link::Reply reply = lockedExchange(*this, "0%C", 1000);
    switch (link::judge("0%C", reply)) {
    case link::Verdict::TimedOut:
    case link::Verdict::Failed:
    case link::Verdict::Refused:
        PortClose();
        prompter_.inform(this, kResetTimeout);
        TranceferTimeout = false;
        return;
    case link::Verdict::ControllerError:
        MessageError = QString::fromLatin1(reply.text);
        ErrorCheck();
        prompter_.inform(this, kErrorOccurred);
        PortClose();
        return;
    case link::Verdict::Good:
        imgAlarmLed->hide();
        lblErrorComment->setText(QStringLiteral("No Error"));
        lblAlarmNo->setText(QString());
        break;
    case link::Verdict::Malformed:
        // Passed over without a message; the link check below still runs.
        break;
    }
    {
        const WaitLock lock(*this, kWait);
        PortCheck(link::msg::badLength());
    }
    Trancefer_Error = false;
    TranceferTimeout = false;
    PortClose();
}

// --- Controller mode and version ------------------------------------------------------

void MainWindow::mnuModeTrancefer_Click() {
    // The link check is the switch to communication mode. The port stays open.
    if (openAndCheck(*this))
        prompter_.inform(this, QStringLiteral("通信モードに変更されました。"));
    Trancefer_Error = false;
}

void MainWindow::mnuModeGaibu_Click() {
    const bool linked = openAndCheck(*this);
    Trancefer_Error = false;
    if (!linked)
        return;
    const link::Reply reply = lockedExchange(*this, "0CM0", 5000);
    // A set Trancefer_Error stays until the next link check clears it.
    switch (link::judge("0CM0", reply)) {
    case link::Verdict::Good:
        imgAlarmLed->hide();
        prompter_.inform(this, QStringLiteral("外部起動モードに変更されました。"));
        return;
    case link::Verdict::ControllerError:
        MessageError = QString::fromLatin1(reply.text);
        Trancefer_Error = true;
        ErrorCheck();
        return;
    case link::Verdict::TimedOut:
    case link::Verdict::Failed:
    case link::Verdict::Refused:
        // Whatever came before the time-out is no answer.
        prompter_.inform(this, link::msg::timeout());
        TranceferTimeout = false;
        PortClose();
        Trancefer_Error = true;
        return;
    case link::Verdict::Malformed:
        PortClose();
        Trancefer_Error = true;
        return;
    }
}

void MainWindow::mnuViewCtVersion_Click() {
    const CommandLock lock(*this);
    const auto done = qScopeGuard([this] { PortClose(); });
    const bool linked = openAndCheck(*this);
    Trancefer_Error = false;
    if (!linked)
        return;
    const link::Reply reply = lockedExchange(*this, "0RV", 1000);
    const link::Verdict verdict = link::judge("0RV", reply);
    if (verdict == link::Verdict::TimedOut || verdict == link::Verdict::Failed ||
        verdict == link::Verdict::Refused) {
        PortClose();
        TranceferTimeout = false;
        prompter_.inform(this, QStringLiteral("コントローラーのバージョン情報がありません。"));
        return;
    }
    if (verdict == link::Verdict::ControllerError) {
        // The controller is in alarm: one reset, judged by what came back.
        Trancefer_Error = false;
        const link::Reply reset = lockedExchange(*this, "0%C", 1000);
        TranceferTimeout = false;
        PortClose();
        if (reset.text.startsWith("0%C00")) {
            prompter_.inform(this, QStringLiteral("コントローラのバージョン情報がありません。"));
        } else if (reset.text.startsWith("0%%")) {
            prompter_.inform(
                this,
                joinLines({QStringLiteral("コントローラのバージョン情報の収得に失敗しました。"),
                           QStringLiteral("リセットボタンを押してアラームが解除できないときは、"
                                          "一度電源を切ってから再投入してください。")}));
        } else {
            prompter_.inform(
                this,
                joinLines({QStringLiteral("エラーが発生しました。"),
                           QStringLiteral("リセットボタンを押し、アラームを解除してください。"),
                           QStringLiteral("リセット後アラームランプが消えないときは、"
                                          "電源を一度切ってから再度電源を投入してください。")}));
        }
        return;
    }
    if (const auto version = control::versionOf(reply.text)) {
        PortClose();
        prompter_.inform(this, QStringLiteral("このコントローラーのバージョンは、") + *version +
                                   QStringLiteral("です。"));
        return;
    }
    // Any other answer: the controller is reset without waiting for it.
    SendCommand("0%C");
    PortClose();
    prompter_.inform(this, QStringLiteral("このコントローラのﾊﾞｰｼﾞｮﾝ情報がありませんでした。"));
}

// --- I/O monitor ------------------------------------------------------------------

void MainWindow::mnuShowInpOutp_Click() {
    control::InputOutputWindow monitor([this] { return InputOutputPoll(); }, this);
    monitor.exec();
}

std::optional<control::IoLamps> MainWindow::InputOutputPoll() {
    // The monitor is modal: the main window is out of reach meanwhile.
    // A wrong reply to the check stops the polling as a wrong status reply does.
    if (!openAndCheck(*this, link::msg::timeout(), false)) {
        Trancefer_Error = false;
        PortClose();
        return std::nullopt;
    }
    TranceferTimeout = false;
    const link::Reply reply = Exchange("0RD20", 5000);
    const link::Verdict verdict = link::judge("0RD20", reply);
    if (verdict == link::Verdict::Good) {
        // A byte that is not hexadecimal makes the reply as unusable as a
        // short one.
        if (const auto lamps = control::ioLampsFromReply(reply.text)) {
            PortClose();
            return lamps;
        }
    }
    if (verdict == link::Verdict::ControllerError) {
        MessageError = QString::fromLatin1(reply.text);
        ErrorCheck();
    }
    PortClose();
    TranceferTimeout = false;
    // Shown over the monitor, which stays open.
    auto* monitor = findChild<control::InputOutputWindow*>();
    prompter_.inform(monitor ? static_cast<QWidget*>(monitor) : this, link::msg::timeout());
    return std::nullopt;
}

} // namespace zz
