#pragma once

#include "control/iobits.h"
#include "control/iohistory.h"
#include "control/iorecorder.h"

#include <QDateTime>
#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;

namespace zz {
class Prompter;
}

namespace zz::control {

class IoTimelineView;

// frmInputOutput: the I/O monitor. Eight lamps show the controller's input
// and output signals; while polling, a status read runs every 200 ms. Polls
// never overlap, and a close (by the button, the frame or Escape) that comes
// while a poll waits for its reply takes effect once that poll has ended.
//
// Under the lamps the time line shows the polls of the last hour (the
// latest minutes at first), and "記録" records every poll into a CSV file
// the user names, with a file of its own around each alarm (IoRecorder); the
// status line under the time line tells what the recording did.
class InputOutputWindow : public QDialog {
    Q_OBJECT
public:
    // One status read: the bytes, or why it failed (the user has been told).
    using Poll = std::function<IoReading()>;
    // The time a poll is stamped with (its start), as local time.
    using Clock = std::function<QDateTime()>;

    // `clock` unset: the system's.
    InputOutputWindow(Poll poll, Prompter& prompter, QWidget* parent = nullptr, Clock clock = {});
    ~InputOutputWindow() override;

    // A poll is in progress.
    bool isPolling() const { return TusinTyu; }
    // Polling is stopped.
    bool isPollingStopped() const { return TusinStop; }
    bool isLit(IoSignal signal) const;

    // What the status line shows ("lblStatus"), shortened in the middle when
    // the window is too narrow for it.
    QString statusText() const { return statusText_; }

    void timerInputOutput_Timer();
    void cmdMonitor_Click();
    void cmdKiroku_Click();

    // The polls of the time line.
    const IoHistory& history() const { return history_; }
    bool isRecording() const { return recorder_.isRecording(); }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

    void resizeEvent(QResizeEvent* event) override;

private:
    bool TusinTyu = false;
    bool TusinStop = false;

    struct Lamp {
        QLabel* label = nullptr;
        QLabel* red = nullptr;   // lit: shown over the white one
        QLabel* white = nullptr; // dark; carries the lamp's accessible name and state
    };
    // Indexed by IoSignal.
    std::array<Lamp, kIoSignalCount> lamps;

    QPushButton* cmdMonitor = nullptr;
    // Starts and stops the recording: "記録", "記録停止" while recording.
    QPushButton* cmdKiroku = nullptr;
    QPushButton* cmdTojiru = nullptr;
    QTimer* timerInputOutput = nullptr;
    IoTimelineView* timeLine = nullptr;
    QLabel* lblStatus = nullptr;

    void setLamp(IoSignal signal, bool lit);
    void stopPolling();
    void startRecording();
    void stopRecording();
    void tellRecording(const std::vector<IoRecorder::Event>& events);
    void setStatus(const QString& text);

    Poll poll_;
    Prompter& prompter_;
    Clock clock_;
    IoHistory history_;
    IoRecorder recorder_;
    QString statusText_;
    // A close asked for while a poll waits: it is carried out when the poll ends.
    bool closePending_ = false;
    // What the tests read of the window's state (tests/support/windowaccess.h).
    friend struct InputOutputWindowTestAccess;
    // "記録" was clicked while a poll waited: its file dialog comes after.
    bool recordPending_ = false;
};

} // namespace zz::control
