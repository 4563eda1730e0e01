#include "support/scriptedprompter.h"

#include <QPrinter>

namespace zz::test {

PromptAnswer ScriptedPrompter::ask(QWidget*, const Prompt& prompt) {
    if (onPrompt)
        onPrompt();
    asked.append(prompt);
    if (!answers.isEmpty())
        return answers.takeFirst();
    ++unexpected;
    return cautiousAnswer(prompt.buttons);
}

std::optional<FileChoice> ScriptedPrompter::chooseFile(QWidget*, const FileDialogRequest& request) {
    if (onPrompt)
        onPrompt();
    fileRequests.append(request);
    if (!files.isEmpty())
        return files.takeFirst();
    ++unexpected;
    return std::nullopt;
}

bool ScriptedPrompter::choosePrinter(QWidget*, QPrinter& printer,
                                     const PrintDialogRequest& request) {
    if (onPrompt)
        onPrompt();
    printRequests.append(request);
    if (printers.isEmpty()) {
        ++unexpected;
        return false;
    }
    const std::optional<QString> pdf = printers.takeFirst();
    if (!pdf)
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(*pdf);
    return true;
}

} // namespace zz::test
