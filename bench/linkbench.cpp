// link-bench: the exchanges of a full read (link check, then blocks "02",
// "04", "00", "01", "03", "05") over a pseudo-terminal against the emulated
// controller paced at 9600 baud, many times. Prints the wall time against
// the time the bytes take on the line, and the program's CPU time.
//
//   build/bench/link-bench [runs]        (default 50)

#include "link/commandlink.h"
#include "link/qtserialport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace zz;

namespace {

qint64 cpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// 10 bits a byte at 9600 baud.
double wireMs(qsizetype bytes) {
    return double(bytes) * 10.0 * 1000.0 / 9600.0;
}

struct Stats {
    double median, p10, p90, min, max;
};

Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) { return v[size_t(q * double(v.size() - 1) + 0.5)]; };
    return {at(0.5), at(0.1), at(0.9), v.front(), v.back()};
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 50;

    QProcess simulator;
    simulator.start(QStringLiteral(KQ_SIM_PATH), {QStringLiteral("--paced")});
    if (!simulator.waitForStarted() || !simulator.waitForReadyRead(5000)) {
        std::fprintf(stderr, "link-bench: cannot start kq-sim\n");
        return 1;
    }
    const QString device = QString::fromLocal8Bit(simulator.readLine()).trimmed();

    link::QtSerialPort port({{1, device}});
    QTimer timeout;
    timeout.setSingleShot(true);
    timeout.setTimerType(Qt::PreciseTimer);
    link::CommandLink commandLink(port, timeout);

    const QList<QByteArray> commands{"0CM1", "0RD02", "0RD04", "0RD00", "0RD01", "0RD03", "0RD05"};
    std::vector<double> readWall, readRatio, readCpuShare, exchangeRatio, exchangeCpuUs;
    double readWire = 0;
    for (int run = 0; run < runs; ++run) {
        if (!port.open(1)) {
            std::fprintf(stderr, "link-bench: cannot open %s: %s\n", qPrintable(device),
                         qPrintable(port.errorText()));
            return 1;
        }
        double wire = 0;
        QElapsedTimer wall;
        wall.start();
        const qint64 cpu0 = cpuNs();
        for (const QByteArray& command : commands) {
            const qint64 exchangeCpu0 = cpuNs();
            const qint64 exchangeWall0 = wall.nsecsElapsed();
            const link::Reply reply = commandLink.exchange(command);
            if (link::judge(command, reply) != link::Verdict::Good) {
                std::fprintf(stderr, "link-bench: bad reply to %s: %s\n", command.constData(),
                             reply.text.constData());
                return 1;
            }
            const double exchangeWire = wireMs(command.size() + 2 + reply.text.size());
            wire += exchangeWire;
            exchangeRatio.push_back(double(wall.nsecsElapsed() - exchangeWall0) / 1e6 /
                                    exchangeWire);
            exchangeCpuUs.push_back(double(cpuNs() - exchangeCpu0) / 1e3);
        }
        const double wallMs = double(wall.nsecsElapsed()) / 1e6;
        const double cpuMs = double(cpuNs() - cpu0) / 1e6;
        port.close();
        readWire = wire;
        readWall.push_back(wallMs);
        readRatio.push_back(wallMs / wire);
        readCpuShare.push_back(100.0 * cpuMs / wallMs);
    }
    simulator.terminate();
    simulator.waitForFinished(5000);

    const Stats w = stats(readWall), r = stats(readRatio), c = stats(readCpuShare);
    const Stats er = stats(exchangeRatio), ec = stats(exchangeCpuUs);
    std::printf("full read (7 exchanges, %d runs), wire time %.1f ms\n", runs, readWire);
    std::printf("  wall        median %.1f ms   p10 %.1f   p90 %.1f   min %.1f   max %.1f\n",
                w.median, w.p10, w.p90, w.min, w.max);
    std::printf("  wall/wire   median %.3fx     p10 %.3f   p90 %.3f   max %.3f\n", r.median, r.p10,
                r.p90, r.max);
    std::printf("  CPU/wall    median %.2f %%     p10 %.2f   p90 %.2f   max %.2f\n", c.median,
                c.p10, c.p90, c.max);
    std::printf("per exchange (%zu)\n", exchangeRatio.size());
    std::printf("  wall/wire   median %.3fx     p10 %.3f   p90 %.3f   max %.3f\n", er.median,
                er.p10, er.p90, er.max);
    std::printf("  CPU         median %.0f us     p10 %.0f   p90 %.0f   max %.0f\n", ec.median,
                ec.p10, ec.p90, ec.max);
    const bool met = r.median <= 1.02 && c.median <= 3.0;
    std::printf("targets (median within 1.02x wire, CPU at most 3%% of wall): %s\n",
                met ? "met" : "NOT met");
    return met ? 0 : 3;
}
