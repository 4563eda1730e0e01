// kqctl monitor: the I/O lamps of every controller, five polls a second, a
// line whenever a controller's lamps change, or with --csv a CSV line a
// poll (--changes: a change).

#include "kqctl/kqctl.h"
#include "kqctl/runner.h"

#include "control/iobits.h"
#include "control/iocsv.h"
#include "control/iohistory.h"
#include "control/replies.h"

#include <QCoreApplication>
#include <QTimer>

namespace zz::kqctl {

using session::Operation;
using Result = ControllerReport::Result;

namespace {

// Where monitor --csv writes: stdout, or a file a line at a time. All the
// controllers of the run share it.
struct CsvOutput {
    std::unique_ptr<control::IoCsvFile> file; // none: stdout
    // A line could not be written: every controller ends.
    bool broken = false;
    QString reason;

    bool write(const QByteArray& line) {
        if (broken)
            return false;
        const bool written = file ? file->write(line, &reason) : writeStdout(line, &reason);
        broken = !written;
        return written;
    }
};

// The words a controller of the monitor ends with after `polls` polls.
QString monitorEnded(int polls) {
    return QCoreApplication::translate("Kqctl", "監視を終了しました（ポーリング%n回）", nullptr,
                                       polls);
}
QString stdoutUnwritten(int polls) {
    return QCoreApplication::translate(
               "Kqctl",
               "標準出力に書き込めないため、監視を終了しました（ポーリング%n回）。原因：%1",
               nullptr, polls)
        .arg(stdoutLostReason());
}
QString fileUnwritten(const control::IoCsvFile& file, int polls, const QString& reason) {
    return QCoreApplication::translate("Kqctl",
                                       "ファイル %1 に書き込めないため、監視を終了しました"
                                       "（ポーリング%n回、記録は%2件）。原因：%3",
                                       nullptr, polls)
        .arg(file.path(), QString::number(file.lines()), reason);
}

class Watch;

// What the command was given, and the watch of each controller.
struct MonitorJob {
    MonitorJob(const Options& options, const MonitorOptions& monitor)
        : o(options)
        , m(monitor) {}
    const Options& o;
    const MonitorOptions& m;
    CsvOutput csv;
    // Each line names its controller.
    bool prefix = false;
    std::vector<std::unique_ptr<Watch>> watches;
};

// One controller watched until the count of polls is reached or the user ends it.
class Watch {
public:
    Watch(Runner& run, Controller& c, MonitorJob& job)
        : run_(run)
        , c_(c)
        , job_(job)
        , linesToStdout_(!job.csv.file)
        , timer_(new QTimer(c.session)) {}

    void begin() {
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setInterval(control::kPollMs);
        // A signal ends the watch at once, or once the poll that waits has
        // been answered (and its line shown).
        run_.onStop(c_, [this] {
            if (!c_.session->isBusy())
                end();
        });
        QObject::connect(timer_, &QTimer::timeout, c_.session, [this] { poll(); });
        timer_->start();
        poll();
    }

private:
    void end() {
        timer_->stop();
        c_.message = monitorEnded(polls_);
        run_.finish(c_);
    }

    // Lines that cannot be written end the watch (a full disk, a closed
    // pipe); the port closes with it.
    void endUnwritten() {
        timer_->stop();
        c_.result = Result::Failed;
        c_.errorKind = QStringLiteral("output");
        c_.stdoutLost = linesToStdout_;
        c_.message = linesToStdout_ ? stdoutUnwritten(polls_)
                                    : fileUnwritten(*job_.csv.file, polls_, job_.csv.reason);
        run_.finish(c_);
    }

    void failed(const session::IoPollResult& r) {
        timer_->stop();
        run_.fail(c_, *r.failure, Operation::IoPoll);
        run_.finish(c_);
    }

    // The poll answered and told: the watch ends once --count polls were made.
    void counted() {
        if (c_.interrupted || (job_.m.count > 0 && polls_ >= job_.m.count))
            end();
    }

    void poll() {
        if (c_.finished || c_.session->isBusy())
            return; // a tick that falls while a poll still waits is passed over
        // Another controller's line could not be written: the output is gone.
        if (job_.csv.broken || (linesToStdout_ && probeStdout()))
            return endUnwritten();
        // A poll is stamped with its start.
        const QDateTime started = QDateTime::currentDateTime();
        c_.session->IoPoll([this, started](session::IoPollResult r) {
            ++polls_;
            if (job_.m.csv)
                return csvLine(started, r);
            lampsLine(r);
        });
    }

    // One poll as a CSV line.
    void csvLine(const QDateTime& started, const session::IoPollResult& r) {
        control::IoReading reading;
        if (r.ok())
            reading.bytes = r.bytes;
        else
            reading.failure = r.failure->name();
        const bool changed = !r.ok() || !last_ || *last_ != r.lamps;
        if (r.ok())
            last_ = r.lamps;
        if (changed || !job_.m.changes) {
            const QByteArray line = control::ioCsvLine(control::IoPoll::of(started, reading),
                                                       job_.prefix ? c_.name : QString());
            if (!job_.csv.write(line))
                return endUnwritten();
        }
        if (!r.ok())
            return failed(r);
        counted();
    }

    // The lamps, a line when they changed.
    void lampsLine(const session::IoPollResult& r) {
        if (!r.ok())
            return failed(r);
        if (last_ && *last_ == r.lamps)
            return counted();
        last_ = r.lamps;
        QStringList parts;
        QJsonObject lamps;
        for (int i = 0; i < control::kIoSignalCount; ++i) {
            const auto s = control::IoSignal(i);
            parts << control::ioSignalText(s) + u':' +
                         (r.lamps[i] ? QCoreApplication::translate("Kqctl", "点灯")
                                     : QCoreApplication::translate("Kqctl", "消灯"));
            lamps.insert(QString::fromLatin1(control::ioSignalKey(s)), r.lamps[i]);
        }
        if (job_.o.json)
            printJson({{QStringLiteral("device"), c_.name}, {QStringLiteral("lamps"), lamps}},
                      QJsonDocument::Compact);
        else
            out((job_.prefix ? c_.name + QStringLiteral(": ") : QString()) + parts.join(u' '));
        QString reason;
        if (!flushStdout(&reason))
            return endUnwritten();
        counted();
    }

    Runner& run_;
    Controller& c_;
    MonitorJob& job_;
    const bool linesToStdout_;
    QTimer* timer_;
    // The polls answered (or failed) so far: --count counts them.
    int polls_ = 0;
    std::optional<control::IoLamps> last_;
};

// monitor --csv: the header on stdout, or a file for the lines; the
// messages then go to stderr, or stay on stdout.
std::optional<int> prepareMonitor(MonitorJob& job, const QStringList& names) {
    const Options& o = job.o;
    if (!o.positional.isEmpty())
        return usageError(QCoreApplication::translate("Kqctl", "余分な引数があります：%1")
                              .arg(o.positional.join(u' ')));
    job.prefix = names.size() > 1;
    if (!job.m.csv)
        return std::nullopt;
    QString reason;
    const QByteArray header = control::ioCsvHeader(names.size() > 1);
    const OutputOptions& given = job.m.output;
    if (given.output.isEmpty() || isStdio(given.output)) {
        messagesToStderr();
        if (!writeStdout(header, &reason))
            return failed(
                QCoreApplication::translate("Kqctl", "標準出力に書き込めませんでした。原因：%1")
                    .arg(reason));
        return std::nullopt;
    }
    if (const auto refused = refuseExisting(given.output, given.force))
        return dataError(*refused);
    job.csv.file = std::make_unique<control::IoCsvFile>();
    if (!job.csv.file->open(given.output, header, &reason))
        return failed(QCoreApplication::translate("Kqctl", "ファイル %1 に書き込めません。原因：%2")
                          .arg(given.output, reason));
    return std::nullopt;
}

} // namespace

int runMonitor(const Options& o) {
    const MonitorOptions& m = o.part<MonitorOptions>();
    MonitorJob job(o, m);
    ControllerWork work;
    work.prepare = [&](const QStringList& names) { return prepareMonitor(job, names); };
    work.start = [&](Runner& run, Controller& c) {
        job.watches.push_back(std::make_unique<Watch>(run, c, job));
        job.watches.back()->begin();
    };
    return runOnControllers(o, m.controllers, work);
}

} // namespace zz::kqctl
