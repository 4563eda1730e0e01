/*
 * Rewrites text for display: control characters other than newline and tab, and the C1 range
 * 0x7f–0x9f, become \x escapes.
 */
#include "kqctl/messages.h"

#include "common/language.h"

namespace zz::kqctl {

QString escaped(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // For example, an escape character (0x1b) is shown as \x1b.
        if ((u < 0x20 && u != u'\n' && u != u'\t') || (u >= 0x7f && u <= 0x9f))
            shown += QStringLiteral("\\x%1").arg(int(u), 2, 16, QChar(u'0'));
        else
            shown += c;
    }
    return shown;
}

void installSystemLanguage() {
    installLanguage(systemLanguage());
}

} // namespace zz::kqctl
