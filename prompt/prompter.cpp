/*
 * Helpers for prompts: the answer to assume for a set of buttons, joining message lines with CR
 * LF, and turning a "|"-separated file filter into Qt's ";;" form.
 */
#include "prompt/prompter.h"

#include <QStringList>

namespace zz {

// Ok when it is the only button, No for Yes/No, Cancel for any set that has a Cancel button.
PromptAnswer cautiousAnswer(PromptButtons buttons) {
    switch (buttons) {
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

QString joinLines(std::initializer_list<QString> lines) {
    return QStringList(lines).join(QStringLiteral("\r\n"));
}

// Pairs are read two parts at a time, and an odd last part is dropped.
// "ＫＱデータファイル(*.kqd)|*.kqd|すべてのファイル(*.*)|*.*" gives "ＫＱデータファイル(*.kqd);;すべてのファイル(*.*)".
QString qtFileFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString& pattern = parts[i + 1];
        if (description.isEmpty() && pattern.isEmpty())
            continue;
        // A description that already ends in "(pattern)" is what Qt reads.
        if (description.endsWith(u'(' + pattern + u')'))
            entries << description;
        else
            entries << description + QStringLiteral(" (") + pattern + u')';
    }
    return entries.join(QStringLiteral(";;"));
}

} // namespace zz
