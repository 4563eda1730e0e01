// Verification of the shown set against a parameter file.

#include "app/mainwindow.h"

#include "files/kqdfile.h"
#include "verify/comparison.h"

#include <QAction>
#include <QPushButton>

namespace zz {

namespace {

FileDialogRequest shogoFileRequest() {
    FileDialogRequest r;
    r.kind = FileDialogRequest::Kind::Open;
    r.title = QStringLiteral("照合するＫＱデータファイルを選択する");
    // The same filter as the open command's: parameter files, all files.
    r.filter = QStringLiteral("ＫＱデータ") +
               QStringLiteral("ファイル(*.kqd)|*.kqd|すべてのファイル(*.*)|*.*");
    r.defaultExtension = QStringLiteral("kqd");
    r.fileMustExist = true;
    return r;
}

} // namespace

void MainWindow::bindVerifyAndPrintCommands() {
    connect(cmdShogoFile, &QPushButton::clicked, this, &MainWindow::cmdShogoFile_Click);
    connect(mnuShogoFile, &QAction::triggered, this, &MainWindow::PosiDataFileShogo);
    connect(mnuFilePrint, &QAction::triggered, this, &MainWindow::mnuFilePrint_Click);
    connect(mnuFilePageSetup, &QAction::triggered, this, &MainWindow::mnuFilePageSetup_Click);
}

void MainWindow::cmdShogoFile_Click() {
    CMDBTN_Muko();
    Menyu_Muko();
    PosiDataFileShogo();
    CMDBTN_Yuko();
    Menyu_Yuko();
}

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
    const auto choice = chooseFile(shogoFileRequest());
    if (!choice)
        return;
    const auto items = files::readKqdFile(choice->path);
    if (!items)
        return;
    const auto differences = verify::compareWithFile(taken.screen, *items);
    if (differences.empty()) {
        prompter_.inform(this, verify::fileMatchMessage(items->name));
        return;
    }
    prompter_.ask(this,
                  {verify::differenceMessage(differences), PromptIcon::None, PromptButtons::Ok,
                   verify::differenceDetails(differences, verify::OtherSide::File)});
}

} // namespace zz
