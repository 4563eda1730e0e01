#pragma once

#include "prompt/prompter.h"

#include <memory>

class QFileDialog;

namespace zz {

// The file dialog for a request, set up but not shown.
std::unique_ptr<QFileDialog> makeFileDialog(QWidget* parent, const FileDialogRequest& request);

// Prompts shown with Qt's own dialogs.
class QtPrompter : public Prompter {
public:
    PromptAnswer ask(QWidget* parent, const Prompt& prompt) override;
    PromptAnswer askText(QWidget* parent, const TextPrompt& request, QStringList* texts) override;
    void beep() override;
    std::optional<FileChoice> chooseFile(QWidget* parent,
                                         const FileDialogRequest& request) override;
    bool choosePrinter(QWidget* parent, QPrinter& printer,
                       const PrintDialogRequest& request) override;
    void setUpPrinter(QWidget* parent, QPrinter& printer) override;
};

} // namespace zz
