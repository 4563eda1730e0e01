#pragma once

#include "prompt/prompter.h"

#include <QList>

namespace zz::test {

// Records every prompt (text, icon, buttons) and answers from a script. A
// prompt with no scripted answer is recorded as unexpected and answered as
// cautiously as its buttons allow.
class ScriptedPrompter : public Prompter {
public:
    PromptAnswer ask(QWidget* parent, const Prompt& prompt) override;
    void beep() override { ++beeps; }
    // Answers the next file dialog from `files`; a dialog with no scripted
    // answer is recorded as unexpected and cancelled.
    std::optional<FileChoice> chooseFile(QWidget* parent,
                                         const FileDialogRequest& request) override;

    void script(std::initializer_list<PromptAnswer> next) { answers.append(next); }

    QList<Prompt> asked;
    QList<PromptAnswer> answers;
    QList<FileDialogRequest> fileRequests;
    QList<std::optional<FileChoice>> files;
    int beeps = 0;
    int unexpected = 0;
};

} // namespace zz::test
