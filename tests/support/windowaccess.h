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
