// Verification of the shown set against a parameter file and against the
// controller.

#include "app/mainwindow.h"

#include <QScopeGuard>

#include "files/kqdfile.h"
#include "verify/comparison.h"

#include <QAction>
#include <QPushButton>

namespace zz {

namespace {

// Asks the file dialog for an existing file to compare with, defaulting to the parameter-file
// extension.
FileDialogRequest shogoFileRequest() {
    FileDialogRequest r;
    r.kind = FileDialogRequest::Kind::Open;
    r.title = MainWindow::tr("照合するＫＱデータファイルを選択する");
    // The same filter as the open command's: parameter files, all files.
    r.filter = MainWindow::tr("ＫＱデータファイル(*.kqd)|*.kqd|すべてのファイル(*.*)|*.*");
    r.defaultExtension = QStringLiteral("kqd");
    r.fileMustExist = true;
    return r;
}

} // namespace

// The command lock is held for the whole verification, dialog and messages included.
void MainWindow::cmdShogoFile_Click() {
    const CommandLock lock(*this);
    PosiDataFileShogo();
}

// Both checks on the shown set come before the file dialog, so the user is never asked for a file
// when the screen cannot be compared. The order is completeness first, then the range of each
// value.
void MainWindow::PosiDataFileShogo() {
    const params::ParameterSet shown = parameterSet();
    if (verify::incompleteForFile(shown)) {
        prompter_.inform(this, verify::incompleteMessage());
        return;
    }
    // The screen values are taken once, before the dialog.
    const verify::TakenScreen taken = verify::takeScreenForFile(shown);
    if (taken.outOfRange) {
        prompter_.inform(this, verify::outOfRangeMessage(*taken.outOfRange));
        return;
    }
    // An empty choice means the dialog was cancelled; nothing is reported.
    const auto choice = chooseFile(shogoFileRequest());
    if (!choice)
        return;
    QString reason;
    // On failure readKqdFile leaves the cause in reason, which is reported together with the path.
    const auto items = files::readKqdFile(choice->path, &reason);
    if (!items) {
        reportUnreadableFile(choice->path, reason);
        return;
    }
    // An empty list of differences is a match. The message names the set as the file itself names
    // it, not by its path.
    const auto differences = verify::compareWithFile(taken.screen, *items);
    if (differences.empty()) {
        prompter_.inform(this, verify::fileMatchMessage(items->name));
        return;
    }
    // The prompt gives the summary, with the per-item details against the file side; its answer is
    // not used.
    prompter_.ask(this,
                  {verify::differenceMessage(differences), PromptIcon::None, PromptButtons::Ok,
                   verify::differenceDetails(differences, verify::OtherSide::File)});
}

void MainWindow::cmdShogoCt_Click() {
    const CommandLock lock(*this);
    // The guard is declared after the lock, so it is destroyed first. tellHistoryNotice therefore
    // runs on every exit, early returns included, while the command lock is still held.
    const auto tell = qScopeGuard([this] { tellHistoryNotice(); });
    PosiDataCtShogo();
}

void MainWindow::PosiDataCtShogo() {
    const params::ParameterSet shown = parameterSet();
    if (verify::incompleteForController(shown)) {
        prompter_.inform(this, verify::incompleteMessage());
        return;
    }
    const verify::TakenScreen taken = verify::takeScreenForController(shown);
    if (taken.outOfRange) {
        prompter_.inform(this, verify::outOfRangeMessage(*taken.outOfRange));
        return;
    }
    // On a failed read the user has already been told, so this method only returns.
    const auto blocks = ReadCtBlocks(session::Operation::Verify);
    // A failed read has said what went wrong.
    if (!blocks)
        return;
    // No value (as opposed to an empty list) means the comparison could not pair the blocks with
    // the screen; that case is told as a bad data length.
    const auto differences = verify::compareWithController(taken.screen, *blocks);
    // A verification is recorded whenever a history exists and a comparison came out, matches
    // included.
    if (history_ && differences)
        history::recordVerify(*history_, historyPlace(ownFilePath_), *blocks, *differences);
    if (!differences) // the read checked every block: not expected
        prompter_.inform(this, session::badDataLengthText());
    else if (differences->empty())
        prompter_.inform(this, verify::controllerMatchMessage());
    else
        prompter_.ask(this,
                      {verify::differenceMessage(*differences), PromptIcon::None, PromptButtons::Ok,
                       verify::differenceDetails(*differences, verify::OtherSide::Controller)});
    // Reached on every outcome once the blocks were read: mismatch, match or bad length.
    PortClose();
}

} // namespace zz
