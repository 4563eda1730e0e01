/*
 * Shows the Prompter's messages, text questions, file dialogs and printer dialogs with Qt widgets.
 * Message boxes and text questions carry the application title and show their text as plain text,
 * with the CR LF that joinLines puts between lines turned into LF. Each dialog lives on the stack
 * for the call and runs modally through exec(). Its outcome is mapped back to a PromptAnswer, and
 * cautiousAnswer covers a box closed without one of its buttons. makeFileDialog builds the file
 * dialog apart from chooseFile, so it can be set up without being shown.
 */
#include "prompt/qtprompter.h"

#include "common/apptitle.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QStyle>
#include <QVBoxLayout>

namespace zz {

namespace {

// PromptIcon::None, and any value outside the enum, fall through to NoIcon.
QMessageBox::Icon toIcon(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::Question:
        return QMessageBox::Question;
    case PromptIcon::Stop:
        return QMessageBox::Critical;
    case PromptIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Each named value maps to exactly the buttons its name lists; the final return only covers a
// value outside the enum.
QMessageBox::StandardButtons toButtons(PromptButtons buttons) {
    switch (buttons) {
    case PromptButtons::Ok:
        return QMessageBox::Ok;
    case PromptButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case PromptButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case PromptButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

} // namespace

PromptAnswer QtPrompter::ask(QWidget* parent, const Prompt& prompt) {
    QString shown = prompt.text;
    // Turns the CR LF line ends into the LF used for display.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(toIcon(prompt.icon), appTitle(), shown, toButtons(prompt.buttons), parent);
    // Plain text, so characters in the message are never read as rich-text markup.
    box.setTextFormat(Qt::PlainText);
    // An empty details string adds no details section at all.
    if (!prompt.details.isEmpty()) {
        QString details = prompt.details;
        details.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        box.setDetailedText(details);
    }
    // Each standard button maps to its answer; any other result of exec(), such as a box closed by
    // its frame or Escape, gets the most cautious answer its buttons allow.
    switch (box.exec()) {
    case QMessageBox::Ok:
        return PromptAnswer::Ok;
    case QMessageBox::Cancel:
        return PromptAnswer::Cancel;
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    default:
        return cautiousAnswer(prompt.buttons);
    }
}

// A QDialog laid out like a message box: an optional icon beside the text, then one editable combo
// box per field in a form, then the buttons.
PromptAnswer QtPrompter::askText(QWidget* parent, const TextPrompt& request, QStringList* texts) {
    QDialog dialog(parent);
    dialog.setWindowTitle(appTitle());
    auto* layout = new QVBoxLayout(&dialog);
    QString shown = request.prompt.text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    auto* message = new QLabel(shown, &dialog);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    // Any icon other than Stop is drawn as the question icon; the choice only matters when an icon
    // is shown below.
    const QStyle::StandardPixmap pixmap = request.prompt.icon == PromptIcon::Stop
                                              ? QStyle::SP_MessageBoxCritical
                                              : QStyle::SP_MessageBoxQuestion;
    auto* top = new QHBoxLayout;
    if (request.prompt.icon != PromptIcon::None) {
        auto* icon = new QLabel(&dialog);
        // The icon is sized by the style's metric for message-box icons.
        const int size = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
        icon->setPixmap(dialog.style()->standardIcon(pixmap).pixmap(size, size));
        icon->setAlignment(Qt::AlignTop);
        top->addWidget(icon);
    }
    // Stretch factor 1 gives the text all the width the icon does not take.
    top->addWidget(message, 1);
    layout->addLayout(top);
    auto* form = new QFormLayout;
    QList<QComboBox*> fields;
    for (const TextField& f : request.fields) {
        auto* field = new QComboBox(&dialog);
        // Names each field by its position (promptText0, promptText1, ...), so each one can be
        // found by name.
        field->setObjectName(QStringLiteral("promptText%1").arg(fields.size()));
        field->setEditable(true);
        // The choices are added first and the initial text set after, so an initial text that is
        // not among the choices still shows in the editable field.
        field->addItems(f.choices);
        field->setCurrentText(f.initial);
        field->setMinimumWidth(320);
        field->setAccessibleName(f.label);
        // The label serves twice: as the row's text and, above, as the field's accessible name.
        form->addRow(f.label, field);
        fields << field;
    }
    layout->addLayout(form);
    // YesNo and YesNoCancel both show only Yes and No here; Ok shows Ok alone, and OkCancel shows
    // Ok and Cancel.
    const bool yesNo = request.prompt.buttons == PromptButtons::YesNo ||
                       request.prompt.buttons == PromptButtons::YesNoCancel;
    auto* buttons =
        new QDialogButtonBox(yesNo ? QDialogButtonBox::Yes | QDialogButtonBox::No
                                   : (request.prompt.buttons == PromptButtons::Ok
                                          ? QDialogButtonBox::Ok
                                          : QDialogButtonBox::Ok | QDialogButtonBox::Cancel),
                             &dialog);
    // accepted() comes from Ok or Yes, and rejected() from Cancel or No; Escape also rejects.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // With fields present, the first one takes the focus so typing starts there.
    if (!fields.isEmpty())
        fields.first()->setFocus();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The texts are collected trimmed, in field order, even after a cancel. The list is cleared
    // first so that it holds exactly one entry per field.
    texts->clear();
    for (QComboBox* field : fields)
        *texts << field->currentText().trimmed();
    // An accept is Yes for the Yes/No kinds and Ok otherwise; a reject by button, Escape or the
    // frame gets the cautious answer.
    if (accepted)
        return yesNo ? PromptAnswer::Yes : PromptAnswer::Ok;
    return cautiousAnswer(request.prompt.buttons);
}

void QtPrompter::beep() {
    QApplication::beep();
}

std::unique_ptr<QFileDialog> makeFileDialog(QWidget* parent, const FileDialogRequest& request) {
    const bool save = request.kind == FileDialogRequest::Kind::Save;
    auto dialog = std::make_unique<QFileDialog>(parent, request.title);
    // Qt's own dialog, so that it speaks the program's language everywhere.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Open accepts only an existing file; save accepts any name.
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The overwrite question is Qt's own, switched off unless the request asks for it.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    dialog->setNameFilter(qtFileFilter(request.filter));
    // Qt adds the default extension when the typed name has none.
    dialog->setDefaultSuffix(request.defaultExtension);
    // An empty initial folder starts in the process's current directory.
    dialog->setDirectory(request.initialFolder.isEmpty() ? QDir::currentPath()
                                                         : request.initialFolder);
    // A name is preselected only when the request gives one.
    if (!request.initialName.isEmpty())
        dialog->selectFile(request.initialName);
    return dialog;
}

std::optional<FileChoice> QtPrompter::chooseFile(QWidget* parent,
                                                 const FileDialogRequest& request) {
    const auto dialog = makeFileDialog(parent, request);
    // A cancel, or an accept with no file selected, yields nothing.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog->selectedFiles().constFirst();
    if (path.isEmpty())
        return std::nullopt;
    // The path uses the platform's separators; the bare name is taken from the path as Qt returned
    // it.
    return FileChoice{QDir::toNativeSeparators(path), QFileInfo(path).fileName()};
}

bool QtPrompter::choosePrinter(QWidget* parent, QPrinter& printer,
                               const PrintDialogRequest& request) {
    // The dialog works on the caller's printer, so an accepted dialog leaves the user's choices in
    // `printer`.
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, request.printSelection);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, request.printToFile);
    // Page ranges are never offered, whatever the request says.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    return dialog.exec() == QDialog::Accepted;
}

void QtPrompter::setUpPrinter(QWidget* parent, QPrinter& printer) {
    QPageSetupDialog dialog(&printer, parent);
    // The result of exec() is dropped, so a cancel is not reported to the caller.
    dialog.exec();
}

} // namespace zz
