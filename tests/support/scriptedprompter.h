#pragma once

#include "prompt/prompter.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace zz::test {

// Records every prompt (text, icon, buttons) and answers from a script. A
// prompt with no scripted answer is recorded as unexpected and answered as
// cautiously as its buttons allow. The window fixture fails a test that met
// a question or dialog it did not script, or a message it never looked at
// (through asked()).
class ScriptedPrompter : public Prompter {
public:
    PromptAnswer ask(QWidget* parent, const Prompt& prompt) override;
    // Asked as ask() is (its prompt recorded and answered from the
    // script); the text typed into each field is the next of `texts`, or
    // the one offered when none is scripted. Each request is kept in
    // `textRequests`.
    PromptAnswer askText(QWidget* parent, const TextPrompt& request, QStringList* typed) override;
    void beep() override { ++beeps; }
    // Answers the next file dialog from `files`; a dialog with no scripted
    // answer is recorded as unexpected and cancelled.
    std::optional<FileChoice> chooseFile(QWidget* parent,
                                         const FileDialogRequest& request) override;

    // Answers the next printer dialog from `printers`: a PDF file the printer
    // then prints into, or nothing to cancel; a dialog with no scripted
    // answer is recorded as unexpected and cancelled.
    bool choosePrinter(QWidget* parent, QPrinter& printer,
                       const PrintDialogRequest& request) override;
    void setUpPrinter(QWidget*, QPrinter&) override { ++printerSetups; }

    void script(std::initializer_list<PromptAnswer> next) { answers.append(next); }

    // Called as each prompt or dialog comes up, to look at the window behind it.
    std::function<void()> onPrompt;

    // Every prompt so far; reading them counts as having looked at them.
    const QList<Prompt>& asked() const {
        looked_ = true;
        return asked_;
    }
    void clearAsked() { asked_.clear(); }
    // What went unexpected in a way the test could not have meant: a
    // question or dialog without a scripted answer, or an unscripted message
    // while the test never looked at the prompts.
    QStringList surprises() const;

    QList<PromptAnswer> answers;
    QList<TextPrompt> textRequests;
    QStringList texts;
    QList<FileDialogRequest> fileRequests;
    QList<std::optional<FileChoice>> files;
    QList<PrintDialogRequest> printRequests;
    QList<std::optional<QString>> printers;
    int printerSetups = 0;
    int beeps = 0;
    int unexpected = 0;

private:
    QList<Prompt> asked_;
    mutable bool looked_ = false;
    QStringList unscriptedDecisions_;
    QStringList unscriptedMessages_;
};

} // namespace zz::test
