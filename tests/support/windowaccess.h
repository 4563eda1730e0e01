#pragma once

// What the tests read of a window's state that the window shows nowhere.

#include "app/mainwindow.h"
#include "control/inputoutputwindow.h"
#include "line/linewindow.h"

#include <optional>

namespace zz {

struct MainWindowTestAccess {
    // The file the shown set was opened from or last saved to; empty for a
    // new set or one read from the controller.
    static QString ownFilePath(const MainWindow& w) { return w.ownFilePath_; }
    // State a test sets up that the window's own commands reach only by a
    // long way round, or not at all: a port number outside 1 to 3, the group
    // chosen but the window not yet laid out for it, held values apart from
    // the fields, the shown set's name.
    static void setPortNo(MainWindow& w, int portNo) { w.PortNo = portNo; }
    static void setParametaShow(MainWindow& w, bool shown) { w.ParametaShow = shown; }
    static params::HeldValues& held(MainWindow& w) { return w.Held; }
    static void setTitleOfShowFile(MainWindow& w, const QString& title) {
        w.TitleOfShowFile = title;
    }
};

struct LineWindowTestAccess {
    // The last check's or changeover's result; empty before the first.
    static const std::optional<line::Report>& lastReport(const LineWindow& w) { return w.report_; }
};

} // namespace zz

namespace zz::control {

struct InputOutputWindowTestAccess {
    // A close asked for while a poll waits, to be carried out when it ends.
    static bool isClosePending(const InputOutputWindow& w) { return w.closePending_; }
};

} // namespace zz::control
