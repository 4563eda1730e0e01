#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

class QPrinter;
class QWidget;

namespace zz {

enum class PromptIcon { None, Question, Stop };
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No };

// One modal message: its text (lines joined with CR LF), icon and buttons,
// and optional details the user can unfold below the text. The title is
// always the application title.
struct Prompt {
    QString text;
    PromptIcon icon = PromptIcon::None;
    PromptButtons buttons = PromptButtons::Ok;
    QString details = {};
    bool operator==(const Prompt&) const = default;
};

// A text field of a question: the reason for a write, the operator's name.
// With `choices` the field is an editable list of them.
struct TextField {
    QString label; // before the field: "理由：", "作業者："
    QStringList choices = {};
    QString initial = {};
    bool operator==(const TextField&) const = default;
};
// A question with text fields below it.
struct TextPrompt {
    Prompt prompt;
    QList<TextField> fields;
    bool operator==(const TextPrompt&) const = default;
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

// The printer dialog as a command wants it: the options it offers besides
// choosing the printer (the copy count is the printer's own).
struct PrintDialogRequest {
    bool printSelection = false; // offer printing the selection only
    bool printToFile = false;    // offer printing into a file
    bool operator==(const PrintDialogRequest&) const = default;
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
    // The printer dialog: sets up `printer` as the user chose; false when
    // the user cancelled it.
    virtual bool choosePrinter(QWidget* parent, QPrinter& printer,
                               const PrintDialogRequest& request) = 0;
    // The printer setup dialog; cancelling it is not an error.
    virtual void setUpPrinter(QWidget* parent, QPrinter& printer) = 0;

    // A question with text fields: the answer, the text typed (trimmed)
    // into each field in `texts`. Without fields of its own, the prompt is
    // asked and the texts left as they were offered.
    virtual PromptAnswer askText(QWidget* parent, const TextPrompt& request, QStringList* texts) {
        texts->clear();
        for (const TextField& f : request.fields)
            *texts << f.initial;
        return ask(parent, request.prompt);
    }

    // An information or error message: OK button, no icon.
    void inform(QWidget* parent, const QString& text) { ask(parent, {text}); }
};

// The answer of a box closed by its frame or Escape: the most cautious of
// its buttons (No, Cancel, or the lone OK).
PromptAnswer cautiousAnswer(PromptButtons buttons);

// Joins message lines with CR LF.
QString joinLines(std::initializer_list<QString> lines);

} // namespace zz
