#pragma once

#include "app/mainwindow.h"
#include "common/settingsstore.h"
#include "support/fakeserialport.h"
#include "support/scriptedprompter.h"

#include <QTest>

#include <memory>

namespace zz::test {

// A real main window wired to scripted prompts, an in-memory settings store
// and an in-memory port, shown and active so that focus and keys behave as
// they do for a user.
struct MainWindowFixture {
    MemorySettingsStore settings;
    ScriptedPrompter prompter;
    FakeSerialPort port;
    std::unique_ptr<MainWindow> window;

    MainWindow& open();
    // The same with another port than the in-memory one (the emulator).
    MainWindow& open(link::SerialPort& otherPort);

    // What the options dialog's "OK" does for these display settings.
    void showGroup(bool parametaShow, bool homeParaShow);

    template <typename W = QWidget> W* find(const char* name) const {
        auto* w = window->findChild<W*>(QString::fromLatin1(name));
        if (!w)
            qWarning("no control named %s", name);
        return w;
    }
};

// Moves the focus to `widget` as a click would, and lets the focus change
// and whatever it queued run.
void focusByClick(QWidget* widget);

// Types `keys` into the focus widget of `window`, one key at a time as a
// user would: '\b' is Backspace, '\r' Enter, '\t' Tab.
void typeKeys(QWidget* window, const QString& keys);

} // namespace zz::test
