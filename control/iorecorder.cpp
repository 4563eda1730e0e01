/*
 * Writes each poll to the user's recording file. When the alarm lamp rises, it also opens a
 * separate alarm file that runs from kAroundAlarmMs before the rise to kAroundAlarmMs after the
 * latest rise. record() reads only history.last(), plus the earlier polls on a rise, so it belongs
 * right after each append. Each call returns the events it caused for the caller to report, and
 * errno_ keeps the system error of the latest failure.
 */
#include "control/iorecorder.h"

#include <QDir>
#include <QFileInfo>

namespace zz::control {

namespace {

// The alarm's lamp came on with the latest poll: the good poll before it
// had it dark.
bool alarmRose(const IoHistory& history) {
    // Only a good latest poll with the alarm lit counts. Failed polls in between are skipped, and
    // with no earlier good poll there is no rise.
    if (history.isEmpty() || !history.last().ok() || !history.last().lit(IoSignal::Alarm))
        return false;
    for (int i = history.size() - 2; i >= 0; --i) {
        if (history.at(i).ok())
            return !history.at(i).lit(IoSignal::Alarm);
    }
    return false;
}

} // namespace

IoRecorder::~IoRecorder() {
    stop();
}

bool IoRecorder::start(const QString& path, QString* error) {
    // A recording already open is closed first and its alarm file saved; the events from that are
    // dropped here.
    stop();
    errno_ = 0;
    if (recording_.open(path, ioCsvHeader(), error))
        return true;
    errno_ = recording_.errorNumber();
    return false;
}

std::vector<IoRecorder::Event> IoRecorder::stop() {
    std::vector<Event> events;
    endAlarmFile(events);
    recording_.close();
    return events;
}

QString IoRecorder::alarmFilePath(const QString& recording, const QDateTime& time) {
    const QFileInfo info(recording);
    const QString stem =
        QStringLiteral("%1-alarm-%2")
            .arg(info.completeBaseName(), time.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QDir folder = info.dir();
    // completeBaseName drops only the last suffix, so "run.v2.csv" gives "run.v2-alarm-" plus the
    // time stamp. When the name is taken, "-2", "-3" and so on go before ".csv".
    QString path = folder.filePath(stem + QStringLiteral(".csv"));
    // Never over a file already there (an earlier run's alarm in the same second).
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = folder.filePath(QStringLiteral("%1-%2.csv").arg(stem).arg(n));
    return path;
}

std::vector<IoRecorder::Event> IoRecorder::record(const IoHistory& history) {
    std::vector<Event> events;
    if (!isRecording() || history.isEmpty())
        return events;
    const IoPoll& poll = history.last();
    // The alarm file closes on the first poll past alarmEndMs_, before that poll is written, so
    // that poll lands only in the recording.
    if (alarm_.isOpen() && poll.timeMs > alarmEndMs_)
        endAlarmFile(events);

    const QByteArray line = ioCsvLine(poll);
    QString reason;
    if (!recording_.write(line, &reason)) {
        errno_ = recording_.errorNumber();
        // A recording failure also closes the alarm file, without a saved event, and this poll
        // goes no further.
        alarm_.close();
        events.push_back({Event::Kind::RecordingFailed, recording_.path(), reason});
        return events;
    }
    if (alarmRose(history)) {
        if (alarm_.isOpen()) {
            // A new rise while the file is open extends its end to kAroundAlarmMs after this poll.
            alarmEndMs_ = poll.timeMs + kAroundAlarmMs;
        } else {
            startAlarmFile(history, events);
            // startAlarmFile has already written this poll as the history's last, so going on
            // would write it twice.
            return events;
        }
    }
    // A failed write closes the alarm file, so later calls skip it and no saved event follows.
    if (alarm_.isOpen() && !alarm_.write(line, &reason)) {
        errno_ = alarm_.errorNumber();
        events.push_back({Event::Kind::AlarmFileFailed, alarm_.path(), reason});
    }
    return events;
}

void IoRecorder::startAlarmFile(const IoHistory& history, std::vector<Event>& events) {
    const IoPoll& rise = history.last();
    const QString path = alarmFilePath(recording_.path(), rise.time());
    QString reason;
    alarmEndMs_ = rise.timeMs + kAroundAlarmMs;
    bool written = alarm_.open(path, ioCsvHeader(), &reason);
    // The loop starts at the first kept poll within kAroundAlarmMs before the rise, runs through
    // the rise itself, and stops at the first failure; a failed open skips it entirely.
    for (int i = history.lowerBound(rise.timeMs - kAroundAlarmMs); written && i < history.size();
         ++i)
        written = alarm_.write(ioCsvLine(history.at(i)), &reason);
    if (!written) {
        errno_ = alarm_.errorNumber();
        events.push_back({Event::Kind::AlarmFileFailed, path, reason});
        return;
    }
    events.push_back({Event::Kind::AlarmFileStarted, path});
}

void IoRecorder::endAlarmFile(std::vector<Event>& events) {
    if (!alarm_.isOpen())
        return;
    alarm_.close();
    events.push_back({Event::Kind::AlarmFileSaved, alarm_.path()});
}

} // namespace zz::control
