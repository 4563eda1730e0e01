#pragma once

#include "prompt/prompter.h"

namespace zz {

// Prompts shown with Qt's own dialogs.
class QtPrompter : public Prompter {
public:
    PromptAnswer ask(QWidget* parent, const Prompt& prompt) override;
    void beep() override;
};

} // namespace zz
