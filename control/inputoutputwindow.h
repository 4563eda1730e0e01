#pragma once

#include "control/iobits.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;

namespace zz::control {

// frmInputOutput: the I/O monitor. Eight lamps show the controller's input
// and output signals; while polling, a status read runs every 200 ms. Polls
// never overlap, and a close (by the button, the frame or Escape) that comes
// while a poll waits for its reply takes effect once that poll has ended.
class InputOutputWindow : public QDialog {
    Q_OBJECT
public:
    // One status read: the lamps, or nothing when it failed (the user has
    // been told why).
    using Poll = std::function<std::optional<IoLamps>()>;

    explicit InputOutputWindow(Poll poll, QWidget* parent = nullptr);
    ~InputOutputWindow() override;

    // A poll is in progress.
    bool TusinTyu = false;
    // Polling is stopped.
    bool TusinStop = false;

    struct Lamp {
        QLabel* label = nullptr;
        QLabel* red = nullptr;   // lit: shown over the white one
        QLabel* white = nullptr; // dark; carries the lamp's accessible name and state
    };
    // Indexed by IoSignal.
    std::array<Lamp, kIoSignalCount> lamps;
    bool isLit(IoSignal signal) const;

    QPushButton* cmdMonitor = nullptr;
    QPushButton* cmdTojiru = nullptr;
    QTimer* timerInputOutput = nullptr;

    void timerInputOutput_Timer();
    void cmdMonitor_Click();

    // A close asked for while a poll waits: it is carried out when the poll ends.
    bool isClosePending() const { return closePending_; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setLamp(IoSignal signal, bool lit);
    void stopPolling();

    Poll poll_;
    bool closePending_ = false;
};

} // namespace zz::control
