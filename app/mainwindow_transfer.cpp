// Reading the set from the controller and writing it to the controller.

#include "app/mainwindow.h"

#include "app/transferwindow.h"
#include "session/session.h"
#include "transfer/blocks.h"
#include "transfer/writecheck.h"

#include <QLabel>
#include <QScopeGuard>
#include <QTimer>

namespace zz {

using params::FieldId;

namespace {

QString controllerTitle() {
    return MainWindow::tr("ｺﾝﾄﾛｰﾗ内ﾃﾞｰﾀ");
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
    const auto tell = qScopeGuard([this] { tellHistoryNotice(); });
    // A read replaces every value of the set, the group's too, shown or not.
    if (changedTest()) {
        // The user asked to keep the edits: without a save they stay on screen.
        if (!goOnAfterSaveFirst(tr("データを読み込む前に、現在編集中のデータを保存しますか？"),
                                &MainWindow::mnuFileSaveAs_Click))
            return;
        const auto blocks = ReadCtBlocks(session::Operation::ReadAfterEdits);
        if (!blocks) {
            return;
        }
        ShowCtBlocks(*blocks);
    } else {
        const PromptAnswer answer =
            prompter_.ask(this, {tr("コントローラーからデータを読み込みますか？"),
                                 PromptIcon::Question, PromptButtons::YesNo});
        if (answer != PromptAnswer::Yes)
            return;
        const auto blocks = ReadCtBlocks();
        if (!blocks) {
            return;
        }
        ShowCtBlocks(*blocks);
    }
    TitleOfShowFile = controllerTitle();
    ownFilePath_.clear();
    showTitle();
}

std::optional<std::vector<transfer::DecodedBlock>>
MainWindow::ReadCtBlocks(session::Operation operation) {
    const auto done = qScopeGuard([this] { closeTransferWindow(); });
    showTransferWindow(tr("通信チェックをしています。"));
    // The link check passed (0 blocks done), then each block.
    const QMetaObject::Connection steps =
        connect(session_, &session::Session::progress, this, [this](int done, int total) {
            if (!frmTrance)
                return;
            if (done == 0) {
                frmTrance->setText(tr("コントローラーからデータを読み込んでいます。"));
                frmTrance->setSteps(total);
            } else {
                frmTrance->setStep(done);
            }
        });
    const session::ReadResult read =
        callSession([](session::Session& s) { return s.ReadCtBlocks(); }, false);
    disconnect(steps);
    if (read.failure) {
        reportFailure(*read.failure, operation);
        return std::nullopt;
    }
    // A verification records its read with its outcome.
    if (history_ && operation != session::Operation::Verify)
        history::recordRead(*history_, historyPlace(), read.blocks);
    return read.blocks;
}

history::Place MainWindow::historyPlace(const QString& file) const {
    return history::placeOf(*session_, true, file);
}

void MainWindow::tellHistoryNotice() {
    if (!history_)
        return;
    const QString notice = history_->takeNotice();
    if (!notice.isEmpty())
        prompter_.inform(this, notice);
}

void MainWindow::ShowCtBlocks(const std::vector<transfer::DecodedBlock>& blocks) {
    params::ParameterSet set = parameterSet();
    params::HeldValues held = Held;
    QList<FieldId> settled;
    for (const transfer::DecodedBlock& block : blocks) {
        if (QByteArrayView(block.layout->number) == "05") // a copy of block "03"
            continue;
        const auto filled = transfer::showDecoded(block, set, held);
        settled.append(QList<FieldId>(filled.begin(), filled.end()));
    }
    setParameterSet(set);
    Held = held;
    reverseConfirmed_ = false;
    // The set on screen is now the controller's, the group's values too:
    // nothing counts as an unsaved edit until the user edits.
    for (FieldId id : settled)
        marks_.clear(id);
}

void MainWindow::cmdLoadtoCt_Click() {
    const CommandLock lock(*this);
    const auto tell = qScopeGuard([this] { tellHistoryNotice(); });
    const params::ParameterSet set = parameterSet();
    const transfer::WriteCheck check = transfer::checkForWrite(set, homeFieldsEditable());
    if (check.outcome != transfer::WriteCheckOutcome::Pass) {
        prompter_.inform(this, check.message);
        return;
    }
    // A set that reverses the rotation direction goes out only once the user
    // answered Yes to the direction's question for this set, however the
    // direction came into it (a file, a read, the check box).
    if (transfer::writesReversedDirection(set) && !reverseConfirmed_) {
        if (prompter_.ask(this, {transfer::reverseDirectionQuestion(), PromptIcon::Stop,
                                 PromptButtons::YesNo}) != PromptAnswer::Yes)
            return;
        reverseConfirmed_ = true;
    }
    const auto reason = askReason(tr("データをコントローラーに転送します。よろしいですか？"),
                                  PromptButtons::OkCancel);
    if (!reason)
        return;
    // The snapshot and the write give the reason.
    const history::ReasonScope why(history_, *reason);

    // The transfer window comes up once the link check passed. Each sequence
    // of blocks says what it is: the snapshot read first, then the write, so
    // that the bar that starts again is not taken for the same work.
    session::Phase phase = session::Phase::Write;
    const QMetaObject::Connection phases =
        connect(session_, &session::Session::phaseBegan, this,
                [&phase](session::Phase began) { phase = began; });
    const QMetaObject::Connection steps =
        connect(session_, &session::Session::progress, this, [this, &phase](int done, int total) {
            if (done == 0) {
                const QString text =
                    phase == session::Phase::Write
                        ? tr("データをコントローラへ転送しています。")
                        : tr("転送の前に、コントローラーのデータを読み込んでいます。");
                if (frmTrance)
                    frmTrance->setText(text);
                else
                    showTransferWindow(text);
                frmTrance->setSteps(total);
            } else if (frmTrance) {
                frmTrance->setStep(done);
            }
        });
    const auto closeWindow = qScopeGuard([this] { closeTransferWindow(); });
    // The snapshot goes into the history before the first block goes out.
    session::WriteOptions options{
        .snapshot = SnapshotBeforeWrite,
        .snapshotTaken = history::snapshotRecorder(history_, historyPlace()),
    };
    const session::WriteResult written = callSession(
        [&set, &options](session::Session& s) { return s.WriteCtBlocks(set, std::move(options)); },
        false);
    disconnect(steps);
    disconnect(phases);
    if (history_)
        history::recordWrite(*history_, historyPlace(ownFilePath_), written.setSent, written);
    if (written.failure) {
        // The message comes up over the transfer window, which closes after it.
        reportFailure(*written.failure, session::Operation::Write);
        return;
    }
    closeTransferWindow();
    // The fields the write left to the controller show the values it kept,
    // unless typed meanwhile.
    for (const FieldId id : transfer::leftToController(set)) {
        if (fieldText(id) == set[id])
            setFieldText(id, written.setSent[id]);
    }
    // A field edited while the write waited for the controller keeps its
    // mark: its new value is not in the controller.
    const params::ParameterSet now = parameterSet();
    for (const params::FieldRule& r : params::fieldTable()) {
        if ((!r.inGroup || set.groupInUse) && now[r.id] == written.setSent[r.id])
            marks_.clear(r.id);
    }

    if (prompter_.ask(this, {joinLines({tr("データの転送が完了しました。"),
                                        tr("コントローラーをリセットします。よろしいですか？")}),
                             PromptIcon::Question, PromptButtons::OkCancel}) != PromptAnswer::Ok) {
        PortClose();
        return;
    }
    // The reset is reported only once its command went out.
    const auto reset = callSession([](session::Session& s) { return s.ResetController(); }, false);
    if (reset) {
        reportFailure(*reset, session::Operation::ResetAfterWrite);
        return;
    }
    prompter_.inform(this, tr("コントローラーをリセットしました"));
}

} // namespace zz
