/*
 * Keeps the offscreen platform's unsupported-feature warnings out of the test log, through a
 * message handler installed while the program's statics initialize. It also provides the helpers
 * tests use to open the main window, show the parameter group, move focus and type keys as a user
 * would.
 */
#include "support/fixture.h"

#include <QApplication>

namespace zz::test {

namespace {

// The offscreen platform warns about window features it lacks (fixed sizes,
// raising, keyboard grabs); those lines say nothing about the program.
QtMessageHandler previousHandler = nullptr;

// Only warnings starting with that text are dropped; every other message goes on to the handler
// that was installed before, so default output or a test framework's logging still sees it.
void quietPlatformNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text.startsWith(u"This plugin does not support"))
        return;
    if (previousHandler)
        previousHandler(type, context, text);
}

// The lambda runs once during static initialization, before any test runs, so no call is needed;
// the flag only gives the initializer something to store.
const bool installed = [] {
    previousHandler = qInstallMessageHandler(quietPlatformNotes);
    return true;
}();

} // namespace

MainWindow& MainWindowFixture::open() {
    return open(port);
}

// The new window is built before the assignment destroys any earlier one. A window that never
// becomes active only warns, and focus and keys may then not reach it.
MainWindow& MainWindowFixture::open(link::SerialPort& otherPort) {
    window = std::make_unique<MainWindow>(settings, prompter, otherPort);
    window->show();
    QApplication::setActiveWindow(window.get());
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("main window did not become active");
    return *window;
}

// HomeParaShow and the home fields' editability are set only when the group is shown; hiding
// leaves them as they were.
void MainWindowFixture::showGroup(bool parametaShow, bool homeParaShow) {
    window->ParametaShow = parametaShow;
    if (parametaShow) {
        window->HomeParaShow = homeParaShow;
        window->setHomeFieldsEditable(homeParaShow);
    }
    window->showParameterGroup();
    QCoreApplication::processEvents();
}

void focusByClick(QWidget* widget) {
    widget->setFocus(Qt::MouseFocusReason);
    QTest::qWait(5);
}

// The focus widget is looked up again for each character, since Tab or Enter may move the focus;
// with none, keys go to the window.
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
            // keyClick takes a Latin-1 char, so other characters go as a key event carrying only
            // their text.
            if (c.unicode() < 128)
                QTest::keyClick(target, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
        // Lets the event loop handle what this key triggered before the next one is sent.
        QTest::qWait(1);
    }
}

} // namespace zz::test
