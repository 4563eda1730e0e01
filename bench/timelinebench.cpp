// timeline-bench: the I/O monitor's time line and recording over a long
// run, without a controller or a clock to wait for: polls made up at five a
// second on a clock of its own.
//
//   build/bench/timeline-bench [hours]          (default 8)
//
// Prints
// - the memory: the ring after each hour (it stops growing at one hour, the
//   most it keeps), against its bound, and the program's resident memory;
// - the time to draw one frame of the time line (QPainter into an image the
//   size of the window's time line), the median and the 90th percentile,
//   at the default span (3 minutes) following the latest poll, over the
//   whole hour, and over the whole hour with every signal changing at every
//   poll;
// - the recording: the bytes the CSV file grows by an hour, written through
//   the window's recorder a line at a time.
//
// Targets: the ring within its bound; a frame in at most 2 ms (median).

#include "control/iorecorder.h"
#include "control/iotimelineview.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace zz::control;

namespace {

// Resident memory in KiB.
long rssKiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// 2024-05-01 10:15:30 in Japan.
const QDateTime kStart(QDate(2024, 5, 1), QTime(10, 15, 30), Qt::OffsetFromUTC, 9 * 3600);

// A feeder at work: the run lamps on for a minute and off for twenty
// seconds, the leading work flickering every few seconds, pick-up OK
// following it, the full detection now and then, an alarm every 40 minutes.
IoBytes working(qint64 n) {
    const qint64 s = n / 5;
    quint8 b1 = 0x00;
    quint8 b2 = 0x00;
    quint8 b3 = 0x26;
    if (s % 80 < 60)
        b3 &= ~0x06; // running
    else
        b1 |= 0x20; // stopped
    if ((n % 23) < 3)
        b1 |= 0x10; // no work at the front for a moment
    else
        b2 |= 0x40; // pick-up OK
    if (s % 300 > 280)
        b3 &= ~0x20, b2 |= 0x80; // full
    if (s % 2400 >= 2390)
        b1 |= 0x08; // alarm
    return {b1, b2, b3};
}

// Every signal changing at every poll.
IoBytes flickering(qint64 n) {
    return n % 2 == 0 ? IoBytes{0x20, 0x40, 0x26} : IoBytes{0x18, 0x80, 0x00};
}

IoPoll pollAt(qint64 n, IoBytes (*bytes)(qint64)) {
    return IoPoll::of(kStart.addMSecs(200 * n), IoReading{bytes(n)});
}

struct Spread {
    double median;
    double p90;
};

Spread spread(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[ms.size() * 9 / 10]};
}

// Draws `frames` frames of `view` into an image its size, appending a poll
// before each when `live`.
Spread drawFrames(IoTimelineView& view, IoHistory& history, int frames, qint64& n, bool live,
                  IoBytes (*bytes)(qint64)) {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
        if (live) {
            history.append(pollAt(n++, bytes));
            view.historyChanged();
        }
        QElapsedTimer t;
        t.start();
        {
            QPainter painter(&image);
            view.paint(painter);
        }
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return spread(ms);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int hours = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    constexpr qint64 kPerHour = 5 * 60 * 60;

    QTemporaryDir dir;
    IoHistory history;
    IoRecorder recorder;
    const QString csv = dir.filePath(QStringLiteral("line1.csv"));
    QString error;
    if (!recorder.start(csv, &error)) {
        std::fprintf(stderr, "timeline-bench: %s\n", qPrintable(error));
        return 1;
    }

    std::printf("ring: %d polls at most, %zu bytes a poll, bound %zu KiB\n", history.capacity(),
                sizeof(IoPoll), IoHistory::boundBytes() / 1024);
    std::printf("%5s %10s %12s %10s %14s %12s\n", "hour", "polls", "ring (KiB)", "RSS (KiB)",
                "CSV (bytes)", "alarm files");
    const long rss0 = rssKiB();
    std::printf("%5d %10lld %12zu %10ld %14lld %12d\n", 0, 0LL, std::size_t(0), rss0,
                QFileInfo(csv).size(), 0);
    qint64 n = 0;
    qint64 csvBefore = QFileInfo(csv).size();
    std::vector<qint64> perHour;
    QElapsedTimer recording;
    recording.start();
    for (int h = 1; h <= hours; ++h) {
        for (; n < h * kPerHour; ++n) {
            history.append(pollAt(n, working));
            recorder.record(history);
        }
        const qint64 size = QFileInfo(csv).size();
        perHour.push_back(size - csvBefore);
        csvBefore = size;
        const int alarms =
            int(QDir(dir.path()).entryList({QStringLiteral("*-alarm-*")}, QDir::Files).size());
        std::printf("%5d %10lld %12zu %10ld %14lld %12d\n", h, n,
                    std::size_t(history.size()) * sizeof(IoPoll) / 1024, rssKiB(), size, alarms);
    }
    const double recordUs = double(recording.nsecsElapsed()) / 1e3 / double(n);
    std::printf("recording: %lld bytes an hour (header aside), %.1f us a poll (ring, line, "
                "alarm files)\n",
                perHour.back(), recordUs);

    // The view as the window has it.
    IoTimelineView view(history);
    view.resize(694, 240);
    std::printf("frame %dx%d, ms (median / p90):\n", view.width(), view.height());
    const Spread live = drawFrames(view, history, 300, n, true, working);
    std::printf("  default span (3 min), following     %.3f / %.3f\n", live.median, live.p90);
    view.zoomBy(1e9, 0);
    const Spread hour = drawFrames(view, history, 300, n, true, working);
    std::printf("  the whole hour                      %.3f / %.3f\n", hour.median, hour.p90);
    for (int i = 0; i < history.capacity(); ++i)
        history.append(pollAt(n++, flickering));
    const Spread worst = drawFrames(view, history, 300, n, true, flickering);
    std::printf("  the whole hour, every poll an edge  %.3f / %.3f\n", worst.median, worst.p90);
    view.zoomBy(0, 0);
    const Spread close = drawFrames(view, history, 300, n, true, flickering);
    std::printf("  10 s, every poll an edge            %.3f / %.3f\n", close.median, close.p90);
    std::printf("resident memory at the end: %ld KiB\n", rssKiB());
    return 0;
}
