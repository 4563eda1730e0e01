#pragma once

#include "app/mainwindow.h"
#include "common/settingsstore.h"
#include "support/fakeserialport.h"
#include "support/scriptedprompter.h"

#include <QApplication>
#include <QTest>

#include <memory>

namespace zz::test {

// Lets the offscreen platform's notes about window features it lacks pass
// unprinted; they say nothing about the program.
void quietenPlatformNotes();

// What the options dialog's "OK" does with the window's settings as
// `change` leaves them.
template <typename Change> void changeOptions(MainWindow& window, Change change) {
    OptionsState chosen = window.options();
    change(chosen);
    window.applyOptions(chosen);
}

// A real main window wired to scripted prompts, an in-memory settings store
// and a serial port of type `Port`, shown and active so that focus and keys
// behave as they do for a user.
template <typename Port> struct WindowFixture {
    MemorySettingsStore settings;
    ScriptedPrompter prompter;
    Port port;
    // The window's session, on `port` or the port open() was given.
    std::unique_ptr<session::Session> session;
    std::unique_ptr<MainWindow> window;

    // A message box or dialog that the test did not expect fails the test,
    // with what it said: a question or dialog it did not script, or a
    // message it did not script and never looked at.
    ~WindowFixture() {
        window.reset();
        const QStringList surprises = prompter.surprises();
        if (!surprises.isEmpty() && !QTest::currentTestFailed()) {
            QTest::qFail(qPrintable(QStringLiteral("unexpected prompt: ") +
                                    surprises.join(QStringLiteral(" | "))),
                         __FILE__, __LINE__);
        }
    }

    MainWindow& open() { return open(port); }

    // The same with another port than the fixture's own.
    MainWindow& open(link::SerialPort& otherPort) {
        quietenPlatformNotes();
        window.reset();
        session = std::make_unique<session::Session>(otherPort);
        window = std::make_unique<MainWindow>(settings, prompter, *session);
        window->show();
        QApplication::setActiveWindow(window.get());
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("main window did not become active");
        return *window;
    }

    // What the options dialog's "OK" does for these display settings.
    void showGroup(bool parametaShow, bool homeParaShow) {
        changeOptions(*window, [&](OptionsState& o) {
            o.parametaShow = parametaShow;
            o.homeParaShow = homeParaShow;
        });
        QCoreApplication::processEvents();
    }

    template <typename W = QWidget> W* find(const char* name) const {
        auto* w = window->findChild<W*>(QString::fromLatin1(name));
        if (!w)
            qWarning("no control named %s", name);
        return w;
    }
};

// The main window on an in-memory port that a test fills by hand.
using MainWindowFixture = WindowFixture<FakeSerialPort>;

// Moves the focus to `widget` as a click would, and lets the focus change
// and whatever it queued run.
void focusByClick(QWidget* widget);

// Types `keys` into the focus widget of `window`, one key at a time as a
// user would: '\b' is Backspace, '\r' Enter, '\t' Tab.
void typeKeys(QWidget* window, const QString& keys);

} // namespace zz::test
