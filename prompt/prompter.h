#pragma once

#include <QString>

#include <initializer_list>

class QWidget;

namespace zz {

enum class PromptIcon { None, Question, Stop };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No };

// One modal message: its text (lines joined with CR LF), icon and buttons.
// The title is always the application title.
struct Prompt {
    QString text;
    PromptIcon icon = PromptIcon::None;
    PromptButtons buttons = PromptButtons::Ok;
    bool operator==(const Prompt&) const = default;
};

// Everything the program asks or tells the user in a modal window, and the
// system beep. The real one shows Qt's dialogs; tests record each prompt and
// answer from a script.
class Prompter {
public:
    virtual ~Prompter() = default;
    virtual PromptAnswer ask(QWidget* parent, const Prompt& prompt) = 0;
    virtual void beep() = 0;

    // An information or error message: OK button, no icon.
    void inform(QWidget* parent, const QString& text) { ask(parent, {text}); }
};

// Joins message lines with CR LF.
QString joinLines(std::initializer_list<QString> lines);

} // namespace zz
