#pragma once

#include "control/iocsv.h"
#include "control/iohistory.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace zz::control {

// The I/O monitor's recording: every poll into the CSV file the user named,
// and around each rise of the alarm signal the polls of the 30 seconds
// before and after it into a file of its own beside the recording, named
// with the alarm's time ("line1-alarm-20240501-101530.csv" beside
// "line1.csv"). A rise that comes while an alarm's file is still being
// written carries it on for 30 seconds after that rise. Each line goes to
// the system as it is written.
class IoRecorder {
public:
    static constexpr qint64 kAroundAlarmMs = 30'000;

    // What the window tells in its status line.
    struct Event {
        enum class Kind {
            AlarmFileStarted, // the alarm's file `path` holds the polls before it, and goes on
            AlarmFileSaved,   // the alarm's file `path` is complete
            AlarmFileFailed,  // the alarm's file `path` could not be written (`reason`);
                              // the recording goes on
            RecordingFailed,  // the recording `path` could not be written (`reason`) and has
                              // stopped, an alarm's file with it
        };
        Kind kind;
        QString path;
        QString reason{};
    };

    IoRecorder() = default;
    ~IoRecorder();
    IoRecorder(const IoRecorder&) = delete;
    IoRecorder& operator=(const IoRecorder&) = delete;

    // Starts recording into `path` (created, or emptied), the header
    // written; false, with the reason in `error`, when it cannot.
    bool start(const QString& path, QString* error);
    // Ends the recording and an alarm's file under way (AlarmFileSaved for it).
    std::vector<Event> stop();
    bool isRecording() const { return recording_.isOpen(); }
    QString path() const { return recording_.path(); }
    // The polls recorded so far (or until the recording ended).
    qint64 lines() const { return recording_.lines(); }
    // The system's error number of the last failure to write, 0 when none is known.
    int errorNumber() const { return errno_; }

    // Records the latest poll of `history`, whose earlier polls are those
    // an alarm's file begins with.
    std::vector<Event> record(const IoHistory& history);

    // The alarm's file for an alarm at `time` beside `recording`.
    static QString alarmFilePath(const QString& recording, const QDateTime& time);

private:
    void endAlarmFile(std::vector<Event>& events);
    void startAlarmFile(const IoHistory& history, std::vector<Event>& events);

    IoCsvFile recording_;
    IoCsvFile alarm_;
    // The alarm's file ends with the last poll at or before this time.
    qint64 alarmEndMs_ = 0;
    int errno_ = 0;
};

} // namespace zz::control
