#include "support/fixture.h"

#include <QApplication>

namespace zz::test {

namespace {

// The offscreen platform warns about window features it lacks (fixed sizes,
// raising, keyboard grabs); those lines say nothing about the program.
QtMessageHandler previousHandler = nullptr;

void quietPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text.startsWith(u"This plugin does not support"))
        return;
    if (previousHandler)
        previousHandler(type, context, text);
}

} // namespace

// Installed once the test framework has put its own handler in place.
void quietenPlatformNotes() {
    static const bool installed = [] {
        previousHandler = qInstallMessageHandler(quietPlatformNotes);
        return true;
    }();
    Q_UNUSED(installed);
}

void focusByClick(QWidget* widget) {
    widget->setFocus(Qt::MouseFocusReason);
    QTest::qWait(5);
}

void typeKeys(QWidget* window, const QString& keys) {
    for (QChar c : keys) {
        QWidget* target = QApplication::focusWidget();
        if (!target)
            target = window;
        switch (c.unicode()) {
        case '\b':
            QTest::keyClick(target, Qt::Key_Backspace);
            break;
        case '\r':
            QTest::keyClick(target, Qt::Key_Return);
            break;
        case '\t':
            QTest::keyClick(target, Qt::Key_Tab);
            break;
        default:
            if (c.unicode() < 128)
                QTest::keyClick(target, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
        QTest::qWait(1);
    }
}

} // namespace zz::test
