#pragma once

#include "params/entryrules.h"

#include <QObject>

#include <functional>

class QKeyEvent;
class QLineEdit;
class QWidget;

namespace zz {

// The character code a key press stands for (Enter 13, Backspace 8, a typed
// character its code, a paste 22 like Ctrl+V), or -1 for keys that type
// nothing (arrows, Delete, Tab, function keys): those are left alone.
int charCodeOf(const QKeyEvent* event);

// Binds entry rules to one numeric field. Key presses are judged by `judge`
// (given the character code and the field's current length); Enter runs
// `onEnter`; the field losing the focus to another control of its window
// runs `onLeave` (a menu, a message box or another window taking the focus
// for a moment is not leaving). Pasting, dropping text and the input method
// are shut off, so only judged keys change the text.
class EntryFilter : public QObject {
public:
    using Judge = std::function<params::KeyVerdict(int charCode, qsizetype length)>;

    // `focusTarget` receives the key and focus events (the field itself, or an
    // editable list); `edit` is the line edit that holds the text.
    EntryFilter(QWidget* focusTarget, QLineEdit* edit, Judge judge,
                std::function<void()> onEnter = {}, std::function<void()> onLeave = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* focusTarget_;
    QLineEdit* edit_;
    Judge judge_;
    std::function<void()> onEnter_;
    std::function<void()> onLeave_;
};

// Whether a focus change with this reason means the user left the field.
bool isLeavingReason(Qt::FocusReason reason);

} // namespace zz
