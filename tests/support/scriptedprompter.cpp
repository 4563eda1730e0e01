/*
 * Answers prompts and dialogs from queues the test fills, one queue per kind, always taking the
 * front entry; an empty queue raises unexpected and files the prompt's text or dialog title as a
 * message or a decision. surprises() later joins those lists, leaving out unscripted messages once
 * the test has read asked().
 */
#include "support/scriptedprompter.h"

#include <QPrinter>

namespace zz::test {

PromptAnswer ScriptedPrompter::ask(QWidget*, const Prompt& prompt) {
    // Runs before anything is recorded, so the callback sees the window as it stood when the
    // prompt came up.
    if (onPrompt)
        onPrompt();
    asked_.append(prompt);
    if (!answers.isEmpty())
        return answers.takeFirst();
    ++unexpected;
    (prompt.buttons == PromptButtons::Ok ? unscriptedMessages_ : unscriptedDecisions_)
        << prompt.text;
    return cautiousAnswer(prompt.buttons);
}

PromptAnswer ScriptedPrompter::askText(QWidget* parent, const TextPrompt& request,
                                       QStringList* typed) {
    textRequests.append(request);
    // Refilled with one entry per field: trimmed scripted texts while any remain, then each
    // remaining field's offered value.
    typed->clear();
    for (const TextField& f : request.fields)
        *typed << (texts.isEmpty() ? f.initial : texts.takeFirst().trimmed());
    // The answer comes from the same answers queue as ask(), after the typed texts are set.
    return ask(parent, request.prompt);
}

std::optional<FileChoice> ScriptedPrompter::chooseFile(QWidget*, const FileDialogRequest& request) {
    if (onPrompt)
        onPrompt();
    fileRequests.append(request);
    if (!files.isEmpty())
        return files.takeFirst();
    ++unexpected;
    unscriptedDecisions_ << request.title;
    return std::nullopt;
}

bool ScriptedPrompter::choosePrinter(QWidget*, QPrinter& printer,
                                     const PrintDialogRequest& request) {
    if (onPrompt)
        onPrompt();
    printRequests.append(request);
    if (printers.isEmpty()) {
        ++unexpected;
        unscriptedDecisions_ << QStringLiteral("(printer dialog)");
        return false;
    }
    // A scripted nullopt cancels the dialog without counting as unexpected.
    const std::optional<QString> pdf = printers.takeFirst();
    if (!pdf)
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(*pdf);
    return true;
}

QStringList ScriptedPrompter::surprises() const {
    QStringList all = unscriptedDecisions_;
    // Unscripted messages count only while the test never read asked().
    if (!looked_)
        all << unscriptedMessages_;
    return all;
}

} // namespace zz::test
