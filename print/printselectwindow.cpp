/*
 * A modal dialog that lets the user print either the shown set or a saved .kqd file, and records
 * the choice in a copy of the caller's PrintSelection. The constructor builds the controls, then
 * clears the cancel flag and the file path and selects the shown-set option. Browsing fills the
 * path and title through the Prompter. "ＯＫ" sets at most one of GridPosiPrint and FilePosiPrint
 * and accepts, or refuses when no file is chosen. Every way of cancelling passes through reject,
 * which sets PrintCancel. The caller reads selection() once the dialog closes.
 */
#include "print/printselectwindow.h"

#include "prompt/prompter.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zz::print {

namespace {

// The label's text until a file is picked; "ＯＫ" compares the label with it to tell that no file
// was chosen.
QString noFileYet() {
    return PrintSelectWindow::tr("ＫＱデータ(xxxx.kqd)");
}

template <typename W> W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

PrintSelectWindow::PrintSelectWindow(Prompter& prompter, const PrintSelection& kept,
                                     QWidget* parent)
    : QDialog(parent)
    , prompter_(prompter)
    , selection_(kept) {
    setObjectName(QStringLiteral("frmPrintSelect"));
    setWindowTitle(tr("印刷設定"));
    setModal(true);

    lblPrintSet = named(new QLabel(tr("印刷するデータを選択して下さい。"), this), "lblPrintSet");
    frmPrintPosi = named(new QGroupBox(tr("印刷するﾃﾞｰﾀの選択"), this), "frmPrintPosi");
    optPrintPosi[0] =
        named(new QRadioButton(tr("ﾊﾟｿｺﾝ画面に表示されているﾃﾞｰﾀ"), frmPrintPosi), "optPrintPosi0");
    optPrintPosi[1] =
        named(new QRadioButton(tr("ﾌｧｲﾙに保存したﾃﾞｰﾀ"), frmPrintPosi), "optPrintPosi1");
    // The group keeps the two options exclusive; ids 0 and 1 match their places in optPrintPosi.
    auto* group = new QButtonGroup(this);
    group->addButton(optPrintPosi[0], 0);
    group->addButton(optPrintPosi[1], 1);
    lblPrintPosiName = named(new QLabel(noFileYet(), frmPrintPosi), "lblPrintPosiName");
    lblPrintPosiName->setFrameShape(QFrame::Panel);
    lblPrintPosiName->setFrameShadow(QFrame::Sunken);
    lblPrintPosiName->setMinimumWidth(220);
    cmdSelectPosiFile = named(new QPushButton(tr("参照"), frmPrintPosi), "cmdSelectPosiFile");
    cmdPrintSet = named(new QPushButton(tr("ＯＫ"), this), "cmdPrintSet");
    cmdPrintCancel = named(new QPushButton(tr("キャンセル"), this), "cmdPrintCancel");
    // Enter does not press a button by itself; Escape is "キャンセル".
    for (QPushButton* b : {cmdSelectPosiFile, cmdPrintSet, cmdPrintCancel})
        b->setAutoDefault(false);

    auto* frameLayout = new QGridLayout(frmPrintPosi);
    frameLayout->addWidget(optPrintPosi[0], 0, 0, 1, 2);
    frameLayout->addWidget(optPrintPosi[1], 1, 0, 1, 2);
    frameLayout->addWidget(lblPrintPosiName, 2, 0);
    frameLayout->addWidget(cmdSelectPosiFile, 2, 1);
    frameLayout->setColumnMinimumWidth(0, 220);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdPrintSet);
    buttons->addWidget(cmdPrintCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblPrintSet);
    layout->addWidget(frmPrintPosi);
    layout->addLayout(buttons);

    // On opening.
    selection_.PrintCancel = false;
    selection_.PrintPosiFileName.clear();
    // The option is checked before the toggled handlers are connected, so the file label and
    // button are disabled here by hand.
    optPrintPosi[0]->setChecked(true);
    lblPrintPosiName->setEnabled(false);
    cmdSelectPosiFile->setEnabled(false);

    // A switch toggles both options, so the handler runs twice; each run reads the same checked
    // state and sets the same result.
    for (QRadioButton* option : optPrintPosi)
        connect(option, &QRadioButton::toggled, this, &PrintSelectWindow::optPrintPosi_Click);
    connect(cmdSelectPosiFile, &QPushButton::clicked, this,
            &PrintSelectWindow::cmdSelectPosiFile_Click);
    connect(cmdPrintSet, &QPushButton::clicked, this, &PrintSelectWindow::cmdPrintSet_Click);
    connect(cmdPrintCancel, &QPushButton::clicked, this, &PrintSelectWindow::cmdPrintCancel_Click);
}

void PrintSelectWindow::optPrintPosi_Click() {
    const bool file = !optPrintPosi[0]->isChecked();
    lblPrintPosiName->setEnabled(file);
    cmdSelectPosiFile->setEnabled(file);
}

void PrintSelectWindow::cmdSelectPosiFile_Click() {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Open;
    request.title = tr("印刷するＫＱデータファイルを選択する");
    request.filter = tr("ＫＱデータファイル(*.kqd)|*.kqd|すべてのファイル(*.*)|*.*");
    request.fileMustExist = true;
    const auto choice = prompter_.chooseFile(this, request);
    // A cancelled or empty choice leaves the earlier path, title and label as they were.
    if (!choice || choice->path.isEmpty())
        return;
    // Picking a file makes its folder the program's current folder.
    QDir::setCurrent(QFileInfo(choice->path).absolutePath());
    selection_.PrintFileTitle = choice->fileName;
    lblPrintPosiName->setText(choice->fileName);
    selection_.PrintPosiFileName = choice->path;
}

void PrintSelectWindow::cmdPrintSet_Click() {
    // Both flags are cleared first, so a refused file leaves neither set.
    selection_.GridPosiPrint = false;
    selection_.FilePosiPrint = false;
    if (optPrintPosi[0]->isChecked()) {
        selection_.GridPosiPrint = true;
    } else {
        const QString shown = lblPrintPosiName->text();
        // An empty path, an empty label or the placeholder text all count as no file: the message
        // is shown and the dialog stays open.
        if (selection_.PrintPosiFileName.isEmpty() || shown.isEmpty() || shown == noFileYet()) {
            prompter_.inform(this, joinLines({tr("ＫＱデータのファイル名が適切でありません。"),
                                              tr("ファイル名を確認し、再度印刷して下さい。")}));
            return;
        }
        selection_.FilePosiPrint = true;
    }
    accept();
}

void PrintSelectWindow::cmdPrintCancel_Click() {
    reject();
}

// Escape, closing by the frame and "キャンセル" all end here, so each of them sets PrintCancel.
void PrintSelectWindow::reject() {
    selection_.PrintCancel = true;
    QDialog::reject();
}

} // namespace zz::print
