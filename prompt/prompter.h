#pragma once

#include <QString>

#include <initializer_list>
#include <optional>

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

// A file dialog as a command wants it. The filter is written as
// "description|pattern|description|pattern" pairs.
struct FileDialogRequest {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    QString title;
    QString filter;
    QString initialName;
    QString defaultExtension;
    QString initialFolder;
    bool fileMustExist = false;    // open: the picked file must exist
    bool confirmOverwrite = false; // save: ask before overwriting
    bool hideReadOnly = false;     // save: no read-only box
    bool pathMustExist = false;    // save: the folder must exist
    bool operator==(const FileDialogRequest&) const = default;
};

// The picked file: its full path and its bare name.
struct FileChoice {
    QString path;
    QString fileName;
    bool operator==(const FileChoice&) const = default;
};

// Qt's form of a "description|pattern|..." filter ("description (pattern);;...").
QString qtFileFilter(const QString& filter);

// Everything the program asks or tells the user in a modal window, and the
// system beep. The real one shows Qt's dialogs; tests record each prompt and
// answer from a script.
class Prompter {
public:
    virtual ~Prompter() = default;
    virtual PromptAnswer ask(QWidget* parent, const Prompt& prompt) = 0;
    virtual void beep() = 0;
    // A file dialog; nothing when the user cancelled it.
    virtual std::optional<FileChoice> chooseFile(QWidget* parent,
                                                 const FileDialogRequest& request) = 0;

    // An information or error message: OK button, no icon.
    void inform(QWidget* parent, const QString& text) { ask(parent, {text}); }
};

// Joins message lines with CR LF.
QString joinLines(std::initializer_list<QString> lines);

} // namespace zz
