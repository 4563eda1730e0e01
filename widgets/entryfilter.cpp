#include "widgets/entryfilter.h"

#include <QFocusEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace zz {

int charCodeOf(const QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return params::kEnterCode;
    case Qt::Key_Backspace:
        return params::kBackspaceCode;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        return -1;
    default:
        break;
    }
    if (event->matches(QKeySequence::Paste))
        return 22;
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll))
        return -1;
    const QString text = event->text();
    if (text.isEmpty())
        return -1;
    return text.at(0).unicode();
}

bool isLeavingReason(Qt::FocusReason reason) {
    switch (reason) {
    case Qt::PopupFocusReason:
    case Qt::ActiveWindowFocusReason:
    case Qt::MenuBarFocusReason:
        return false;
    default:
        return true;
    }
}

EntryFilter::EntryFilter(QWidget* focusTarget, QLineEdit* edit, Judge judge,
                         std::function<void()> onEnter, std::function<void()> onLeave)
    : QObject(focusTarget)
    , focusTarget_(focusTarget)
    , edit_(edit)
    , judge_(std::move(judge))
    , onEnter_(std::move(onEnter))
    , onLeave_(std::move(onLeave)) {
    edit_->setContextMenuPolicy(Qt::NoContextMenu);
    edit_->setAcceptDrops(false);
    // Input methods are off on the control that takes the focus too (an
    // editable list), as the platform asks that control, not its line edit.
    edit_->setAttribute(Qt::WA_InputMethodEnabled, false);
    focusTarget_->setAttribute(Qt::WA_InputMethodEnabled, false);
    focusTarget_->installEventFilter(this);
    if (edit_ != focusTarget_)
        edit_->installEventFilter(this);
}

bool EntryFilter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (watched != focusTarget_)
            break;
        auto* key = static_cast<QKeyEvent*>(event);
        const int code = charCodeOf(key);
        if (code < 0)
            break;
        switch (judge_(code, edit_->text().size())) {
        case params::KeyVerdict::Accept:
            break;
        case params::KeyVerdict::Drop:
            return true;
        case params::KeyVerdict::MoveNext:
            if (onEnter_)
                onEnter_();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        // The middle button pastes the selection on X11.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton)
            return true;
        break;
    case QEvent::InputMethodQuery: {
        // An editable list answers for its line edit, input method included:
        // the answer is made here, with the input method off.
        auto* query = static_cast<QInputMethodQueryEvent*>(event);
        if (!(query->queries() & Qt::ImEnabled))
            break;
        watched->event(event);
        query->setValue(Qt::ImEnabled, false);
        return true;
    }
    case QEvent::InputMethod:
        // Text that an input method commits anyway never reaches the field.
        return true;
    case QEvent::FocusOut:
        if (watched == focusTarget_ && onLeave_ &&
            isLeavingReason(static_cast<QFocusEvent*>(event)->reason())) {
            onLeave_();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zz
