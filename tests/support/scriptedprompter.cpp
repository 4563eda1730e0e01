#include "support/scriptedprompter.h"

namespace zz::test {

PromptAnswer ScriptedPrompter::ask(QWidget*, const Prompt& prompt) {
    asked.append(prompt);
    if (!answers.isEmpty())
        return answers.takeFirst();
    ++unexpected;
    switch (prompt.buttons) {
    case PromptButtons::Ok:
        return PromptAnswer::Ok;
    case PromptButtons::YesNo:
        return PromptAnswer::No;
    case PromptButtons::OkCancel:
    case PromptButtons::YesNoCancel:
        break;
    }
    return PromptAnswer::Cancel;
}

std::optional<FileChoice> ScriptedPrompter::chooseFile(QWidget*, const FileDialogRequest& request) {
    fileRequests.append(request);
    if (!files.isEmpty())
        return files.takeFirst();
    ++unexpected;
    return std::nullopt;
}

} // namespace zz::test
