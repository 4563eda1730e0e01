// Reading the set from the controller and writing it to the controller.

#include "app/mainwindow.h"

#include "app/transferwindow.h"
#include "link/protocol.h"
#include "transfer/blocks.h"
#include "transfer/writecheck.h"

#include <QLabel>
#include <QScopeGuard>
#include <QTimer>

namespace zz {

using params::FieldId;

namespace {

const QString kControllerTitle = QStringLiteral("ｺﾝﾄﾛｰﾗ内ﾃﾞｰﾀ");

// The fields whose edits the read command asks about: the run and position
// fields, and the whole group while it is in use.
bool hasEditsBeforeRead(const params::ChangeMarks& marks, bool groupInUse) {
    for (const params::FieldRule& r : params::fieldTable()) {
        if (marks.isSet(r.id) && (!r.inGroup || groupInUse))
            return true;
    }
    return false;
}

} // namespace

void MainWindow::showTransferWindow(const QString& text) {
    frmTrance = std::make_unique<TransferWindow>(this);
    frmTrance->setText(text);
    frmTrance->show();
}

void MainWindow::closeTransferWindow() {
    if (frmTrance)
        frmTrance->finish();
    frmTrance.reset();
}

void MainWindow::cmdGetfromCt_Click() {
    const CommandLock lock(*this);
    if (hasEditsBeforeRead(marks_, parameterGroupInUse())) {
        // The user asked to keep the edits: without a save they stay on screen.
        if (!goOnAfterSaveFirst(
                QStringLiteral("データを読み込む前に、現在編集中のデータを保存しますか？"),
                &MainWindow::mnuFileSaveAs_Click))
            return;
        ReadCtBlocks();
        ShowCtBlocks();
        if (Trancefer_Error) {
            prompter_.inform(this, QStringLiteral("通信エラー！(データの読み込み）"));
            Trancefer_Error = false;
            return;
        }
    } else {
        const PromptAnswer answer =
            prompter_.ask(this, {QStringLiteral("コントローラーからデータを読み込みますか？"),
                                 PromptIcon::Question, PromptButtons::YesNo});
        if (answer != PromptAnswer::Yes)
            return;
        ReadCtBlocks();
        ShowCtBlocks();
        if (Trancefer_Error) {
            Trancefer_Error = false;
            return;
        }
    }
    TitleOfShowFile = kControllerTitle;
    ownFilePath_.clear();
    showTitle();
}

void MainWindow::ReadCtBlocks() {
    const auto done = qScopeGuard([this] { closeTransferWindow(); });
    showTransferWindow(QStringLiteral("通信チェックをしています。"));
    if (!openAndCheckLink(link::msg::badDataLength()))
        return;
    frmTrance->setText(QStringLiteral("コントローラーからデータを読み込んでいます。"));
    const QList<QByteArray> order = transfer::readOrder();
    frmTrance->setSteps(order.size());
    auto fail = [this](const QString& message) {
        PortClose();
        Trancefer_Error = true;
        if (!message.isEmpty())
            prompter_.inform(this, message);
    };
    for (int i = 0; i < order.size(); ++i) {
        const QByteArray command = transfer::readCommand(order[i]);
        const link::Reply reply = Exchange(command, 5000);
        switch (link::judge(command, reply)) {
        case link::Verdict::Good:
            // A block whose data part is not hexadecimal is as unusable as
            // one of the wrong length.
            if (!transfer::decodeReply(order[i], reply.text))
                return fail(link::msg::badDataLength());
            CtBlockText[i] = reply.text;
            frmTrance->setStep(i + 1);
            break;
        case link::Verdict::ControllerError:
            MessageError = QString::fromLatin1(reply.text);
            ErrorCheck();
            return fail({});
        case link::Verdict::Malformed:
            return fail(link::msg::badDataLength());
        case link::Verdict::TimedOut:
        case link::Verdict::Failed:
        case link::Verdict::Refused:
            return fail(link::msg::timeout());
        }
    }
    Trancefer_Error = false;
    PortClose();
}

void MainWindow::ShowCtBlocks() {
    if (Trancefer_Error)
        return;
    params::ParameterSet set = parameterSet();
    params::HeldValues held = Held;
    QList<FieldId> settled;
    const QList<QByteArray> order = transfer::readOrder();
    for (int i = 0; i < order.size(); ++i) {
        if (order[i] == "05") // a copy of block "03"
            continue;
        const auto decoded = transfer::decodeReply(order[i], CtBlockText[i]);
        if (!decoded)
            continue;
        const auto filled = transfer::showDecoded(*decoded, set, held);
        if (order[i] == "02" || order[i] == "04" || order[i] == "03")
            settled.append(QList<FieldId>(filled.begin(), filled.end()));
    }
    setParameterSet(set);
    Held = held;
    for (FieldId id : settled)
        marks_.clear(id);
}

void MainWindow::cmdLoadtoCt_Click() {
    const CommandLock lock(*this);
    const params::ParameterSet set = parameterSet();
    const transfer::WriteCheck check = transfer::checkForWrite(set);
    if (check.outcome != transfer::WriteCheckOutcome::Pass) {
        prompter_.inform(this, check.message);
        return;
    }
    if (prompter_.ask(this, {QStringLiteral("データをコントローラーに転送します。よろしいですか？"),
                             PromptIcon::Question, PromptButtons::OkCancel}) != PromptAnswer::Ok)
        return;

    if (!openAndCheckLink(link::msg::badLength())) {
        Trancefer_Error = false;
        return;
    }
    const QList<QByteArray> order = transfer::writeOrder(set.groupInUse);
    QList<QByteArray> commands;
    for (const QByteArray& block : order) {
        const transfer::EncodedBlock encoded = transfer::encodeBlock(block, set);
        if (!encoded.ok()) { // the checks above let no such value through
            PortClose();
            prompter_.inform(this, QStringLiteral("送信データを作成できませんでした。"));
            return;
        }
        commands.append(transfer::writeCommand(block, encoded.data));
    }

    showTransferWindow(QStringLiteral("データをコントローラへ転送しています。"));
    const auto done = qScopeGuard([this] { closeTransferWindow(); });
    frmTrance->setSteps(order.size());
    for (int i = 0; i < order.size(); ++i) {
        const link::Reply reply = Exchange(commands[i], 5000);
        switch (link::judge(commands[i], reply)) {
        case link::Verdict::Good:
            // The held values stand for what the controller holds: they take
            // a block's values as soon as the controller confirms it, also
            // when a later block fails.
            transfer::takeWrittenHeld(order[i], set, Held);
            frmTrance->setStep(i + 1);
            continue;
        case link::Verdict::ControllerError:
            MessageError = QString::fromLatin1(reply.text);
            ErrorCheck();
            PortClose();
            prompter_.inform(this, QStringLiteral("エラーが発生しました！"));
            return;
        case link::Verdict::Malformed:
            PortClose();
            prompter_.inform(this, link::msg::badLength());
            return;
        case link::Verdict::TimedOut:
        case link::Verdict::Failed:
        case link::Verdict::Refused:
            // The message comes up over the transfer window, which closes after it.
            prompter_.inform(this, link::msg::timeout());
            TranceferTimeout = false;
            PortClose();
            return;
        }
    }
    closeTransferWindow();
    PortClose();
    // A field edited while the write waited for the controller keeps its
    // mark: its new value is not in the controller.
    const params::ParameterSet now = parameterSet();
    for (const params::FieldRule& r : params::fieldTable()) {
        if ((!r.inGroup || set.groupInUse) && now[r.id] == set[r.id])
            marks_.clear(r.id);
    }

    if (prompter_.ask(
            this, {joinLines({QStringLiteral("データの転送が完了しました。"),
                              QStringLiteral("コントローラーをリセットします。よろしいですか？")}),
                   PromptIcon::Question, PromptButtons::OkCancel}) != PromptAnswer::Ok) {
        PortClose();
        timerTimeout->stop();
        return;
    }
    if (!openAndCheckLink(link::msg::badLength())) {
        Trancefer_Error = false;
        return;
    }
    // The reset is reported only once its command went out.
    if (SendCommand("0CM3"))
        prompter_.inform(this, QStringLiteral("コントローラーをリセットしました"));
    else
        prompter_.inform(this, link::msg::timeout());
    PortClose();
    timerTimeout->stop();
}

} // namespace zz
