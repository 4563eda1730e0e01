// link-bench: the exchanges of a full read (link check, then blocks "02",
// "04", "00", "01", "03", "05"), each through the session's exchange
// (session::Session, as the program runs it), over a pseudo-terminal against
// the emulated controller paced at 9600 baud, many times. Prints the wall
// time against the time the bytes take on the line, and the program's CPU
// time.
//
// With --monitor: the I/O monitor window of a real main window polls the
// emulated controller for a while; prints how many polls ran against the
// ticks of its 200 ms timer, how late each ended against its tick and the
// time its bytes take on the line, and the program's CPU time.
//
// With --via rfc2217 or --via tcp: the same through Debian's ser2net on
// the loopback in front of the pseudo-terminal, the port mapped to
// "rfc2217://127.0.0.1:PORT" (Telnet with Com Port Control) or
// "tcp://127.0.0.1:PORT" (raw TCP).
//
//   build/bench/link-bench [--via KIND] [runs]                  (default 50)
//   build/bench/link-bench [--via KIND] --monitor [seconds]     (default 60)

#include "app/mainwindow.h"
#include "common/settingsstore.h"
#include "control/inputoutputwindow.h"
#include "link/portfactory.h"
#include "prompt/prompter.h"
#include "session/session.h"
#include "tests/support/sessionaccess.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

using namespace zz;
using session::SessionTestAccess;

namespace {

qint64 cpuNs(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
    timespec t{};
    clock_gettime(clock, &t);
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

// The emulated controller on a pseudo-terminal; its device, or empty.
QString startSimulator(QProcess& simulator) {
    simulator.start(QStringLiteral(KQ_SIM_PATH), {QStringLiteral("--paced")});
    if (!simulator.waitForStarted() || !simulator.waitForReadyRead(5000)) {
        std::fprintf(stderr, "link-bench: cannot start kq-sim\n");
        return {};
    }
    return QString::fromLocal8Bit(simulator.readLine()).trimmed();
}

// "rfc2217", "tcp" or empty (the pseudo-terminal itself).
QString via;

// What the port is mapped to: the emulator's device, or ser2net started in
// front of it. Empty on failure.
QString portTarget(const QString& device, QProcess& ser2net) {
    if (via.isEmpty())
        return device;
    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    static QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("ser2net.yaml"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(
        QStringLiteral("connection: &kq\n"
                       "  accepter: %1,127.0.0.1,%2\n"
                       "  connector: serialdev,%3,9600n81,local\n"
                       "  options:\n"
                       "    chardelay: %4\n")
            .arg(via == u"rfc2217" ? QStringLiteral("telnet(rfc2217),tcp") : QStringLiteral("tcp"))
            .arg(port)
            .arg(device)
            // ser2net holds bytes from the line back until it has been quiet
            // for a while (its "chardelay"); off, as on a server set up for
            // a request-reply protocol. LINKBENCH_CHARDELAY=1 keeps it on.
            .arg(qEnvironmentVariableIsSet("LINKBENCH_CHARDELAY") ? QStringLiteral("true")
                                                                  : QStringLiteral("false"))
            .toUtf8());
    file.close();
    ser2net.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ser2net.setStandardOutputFile(QProcess::nullDevice());
    ser2net.start(QStringLiteral("ser2net"),
                  {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-u"),
                   QStringLiteral("-P"), dir.filePath(QStringLiteral("pid")), QStringLiteral("-c"),
                   config});
    if (!ser2net.waitForStarted(5000)) {
        std::fprintf(stderr, "link-bench: cannot start ser2net\n");
        return {};
    }
    for (int i = 0; i < 50; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200)) {
            probe.abort();
            return QStringLiteral("%1://127.0.0.1:%2").arg(via).arg(port);
        }
        QThread::msleep(50);
    }
    std::fprintf(stderr, "link-bench: ser2net does not listen\n");
    return {};
}

// The real port, with the moments each poll opens and closes it.
class TimedPort : public link::SerialPort {
public:
    TimedPort(link::SerialPort& inner, const QElapsedTimer& clock)
        : inner_(inner)
        , clock_(clock) {
        connect(&inner_, &SerialPort::readyRead, this, &SerialPort::readyRead);
        connect(&inner_, &SerialPort::errorOccurred, this, &SerialPort::errorOccurred);
        connect(&inner_, &SerialPort::openFinished, this, &SerialPort::openFinished);
    }
    // The CPU of an open counts until startOpen returns: a serial device
    // opens there; a network connection's own steps follow in the event
    // loop.
    void startOpen(int portNo) override {
        if (!inner_.isOpen())
            opened.push_back(double(clock_.nsecsElapsed()) / 1e6);
        const qint64 cpu0 = cpuNs(CLOCK_THREAD_CPUTIME_ID);
        inner_.startOpen(portNo);
        openCloseCpuNs += cpuNs(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    }
    bool open(int portNo) override {
        if (!inner_.isOpen())
            opened.push_back(double(clock_.nsecsElapsed()) / 1e6);
        const qint64 cpu0 = cpuNs(CLOCK_THREAD_CPUTIME_ID);
        const bool ok = inner_.open(portNo);
        openCloseCpuNs += cpuNs(CLOCK_THREAD_CPUTIME_ID) - cpu0;
        return ok;
    }
    bool isOpen() const override { return inner_.isOpen(); }
    void close() override {
        if (inner_.isOpen())
            closed.push_back(double(clock_.nsecsElapsed()) / 1e6);
        const qint64 cpu0 = cpuNs(CLOCK_THREAD_CPUTIME_ID);
        inner_.close();
        openCloseCpuNs += cpuNs(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    }
    qint64 write(const QByteArray& data) override { return inner_.write(data); }
    qint64 bytesAvailable() const override { return inner_.bytesAvailable(); }
    QByteArray readAll() override { return inner_.readAll(); }
    QString errorText() const override { return inner_.errorText(); }

    std::vector<double> opened, closed; // ms on the clock
    qint64 openCloseCpuNs = 0;          // spent in opening and closing the device

private:
    link::SerialPort& inner_;
    const QElapsedTimer& clock_;
};

// One exchange of the session, with the command's own time-out, waited for
// in a local event loop.
link::Reply exchange(session::Session& session, const QByteArray& command) {
    const auto rule = link::replyRule(command);
    std::optional<link::Reply> reply;
    QEventLoop loop;
    SessionTestAccess::exchange(session, command, rule ? rule->timeoutMs : 5000,
                                [&](link::Reply r) {
                                    reply = std::move(r);
                                    loop.quit();
                                });
    if (!reply)
        loop.exec();
    return std::move(*reply);
}

// Counts the messages instead of showing them.
class CountingPrompter : public Prompter {
public:
    PromptAnswer ask(QWidget*, const Prompt& prompt) override {
        std::fprintf(stderr, "link-bench: message: %s\n", qPrintable(prompt.text));
        ++messages;
        return PromptAnswer::Ok;
    }
    void beep() override {}
    std::optional<FileChoice> chooseFile(QWidget*, const FileDialogRequest&) override {
        return std::nullopt;
    }
    bool choosePrinter(QWidget*, QPrinter&, const PrintDialogRequest&) override { return false; }
    void setUpPrinter(QWidget*, QPrinter&) override {}
    int messages = 0;
};

int monitorBench(int seconds) {
    QProcess simulator;
    const QString device = startSimulator(simulator);
    if (device.isEmpty())
        return 1;
    QProcess ser2net;
    const QString target = portTarget(device, ser2net);
    if (target.isEmpty())
        return 1;
    const std::unique_ptr<link::SerialPort> serial = link::makePort({}, {{1, target}});
    QElapsedTimer clock;
    clock.start();
    TimedPort port(*serial, clock);
    MemorySettingsStore settings;
    CountingPrompter prompter;
    session::Session session(port);
    MainWindow window(settings, prompter, session);
    window.show();
    QCoreApplication::sendPostedEvents();

    constexpr double kTickMs = 200;
    // "0CM1" and "0RD20" with their replies: 6 + 6 + 7 + 23 bytes.
    const double wire = wireMs(42);
    const qint64 cpu0 = cpuNs();
    const double start = double(clock.nsecsElapsed()) / 1e6;
    control::InputOutputWindow monitor([&window] { return window.InputOutputPoll(); }, prompter,
                                       &window);
    monitor.show();
    QTimer end;
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    double endAt = 0;
    QObject::connect(&end, &QTimer::timeout, &monitor, [&] {
        endAt = double(clock.nsecsElapsed()) / 1e6;
        monitor.close();
    });
    QEventLoop loop;
    QObject::connect(&monitor, &QDialog::finished, &loop, &QEventLoop::quit);
    end.start(seconds * 1000 + int(kTickMs / 2));
    loop.exec();
    const double wallMs = double(clock.nsecsElapsed()) / 1e6 - start;
    const double cpuMs = double(cpuNs() - cpu0) / 1e6;
    simulator.terminate();
    simulator.waitForFinished(5000);
    ser2net.kill();
    ser2net.waitForFinished(5000);

    // Each poll belongs to the tick nearest its start; it should end within
    // its wire time after that tick.
    const int ticks = int((endAt - start) / kTickMs);
    std::vector<int> tickOf;
    std::vector<double> late, duration;
    for (size_t i = 0; i < port.opened.size() && i < port.closed.size(); ++i) {
        const int tick = std::max(1, int((port.opened[i] - start) / kTickMs + 0.5));
        tickOf.push_back(tick);
        late.push_back(port.closed[i] - (start + tick * kTickMs) - wire);
        duration.push_back(port.closed[i] - port.opened[i]);
    }
    std::sort(tickOf.begin(), tickOf.end());
    const int distinct = int(std::unique(tickOf.begin(), tickOf.end()) - tickOf.begin());
    const int polls = int(late.size());
    const int skipped = ticks - distinct;
    if (polls == 0) {
        std::fprintf(stderr, "link-bench: the monitor did not poll\n");
        return 1;
    }
    for (size_t i = 0; i < late.size(); ++i) {
        if (late[i] > 20)
            std::printf("  late: poll %zu at %.0f ms, %.1f ms beyond tick + wire, took %.1f ms\n",
                        i, port.opened[i] - start, late[i], duration[i]);
    }
    const Stats l = stats(late), d = stats(duration);
    const int overLate =
        int(std::count_if(late.begin(), late.end(), [](double v) { return v > 20; }));
    const double cpuShare = 100.0 * cpuMs / wallMs;
    const double openCloseShare = 100.0 * double(port.openCloseCpuNs) / 1e6 / wallMs;
    std::printf("I/O monitor over %.1f s, poll wire time %.1f ms\n", wallMs / 1000, wire);
    std::printf("  polls       %d of %d ticks (%.2f a second), skipped %d, messages %d\n", polls,
                ticks, polls * 1000.0 / wallMs, skipped, prompter.messages);
    std::printf("  poll time   median %.1f ms   p10 %.1f   p90 %.1f   max %.1f\n", d.median, d.p10,
                d.p90, d.max);
    std::printf(
        "  end beyond tick + wire   median %.1f ms   p90 %.1f   max %.1f   over 20 ms: %d\n",
        l.median, l.p90, l.max, overLate);
    std::printf("  CPU/wall    %.2f %% of one core (%.0f ms), of which opening and closing the "
                "device %.2f %%\n",
                cpuShare, cpuMs, openCloseShare);
    const bool met = skipped == 0 && overLate == 0 && prompter.messages == 0 && cpuShare <= 2.0;
    std::printf("targets (every tick polled, none more than 20 ms late, CPU at most 2%%): %s\n",
                met ? "met" : "NOT met");
    return met ? 0 : 3;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc > 2 && std::strcmp(argv[1], "--via") == 0) {
        via = QString::fromLatin1(argv[2]);
        if (via != u"rfc2217" && via != u"tcp") {
            std::fprintf(stderr, "link-bench: --via takes rfc2217 or tcp\n");
            return 2;
        }
        argv[2] = argv[0];
        argc -= 2;
        argv += 2;
    }
    const bool monitor = argc > 1 && std::strcmp(argv[1], "--monitor") == 0;
    if (monitor) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return monitorBench(argc > 2 ? std::max(1, atoi(argv[2])) : 60);
    }
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 50;

    QProcess simulator;
    const QString device = startSimulator(simulator);
    if (device.isEmpty())
        return 1;

    QProcess ser2net;
    const QString target = portTarget(device, ser2net);
    if (target.isEmpty())
        return 1;
    const std::unique_ptr<link::SerialPort> port = link::makePort({}, {{1, target}});
    session::Session session(*port, 1);

    const QList<QByteArray> commands{"0CM1", "0RD02", "0RD04", "0RD00", "0RD01", "0RD03", "0RD05"};
    std::vector<double> readWall, readRatio, readCpuShare, exchangeRatio, exchangeCpuUs;
    double readWire = 0;
    for (int run = 0; run < runs; ++run) {
        if (const auto failure = session.PortOpen()) {
            std::fprintf(stderr, "link-bench: cannot open %s: %s\n", qPrintable(target),
                         qPrintable(failure->reason));
            return 1;
        }
        double wire = 0;
        QElapsedTimer wall;
        wall.start();
        const qint64 cpu0 = cpuNs();
        for (const QByteArray& command : commands) {
            const qint64 exchangeCpu0 = cpuNs();
            const qint64 exchangeWall0 = wall.nsecsElapsed();
            const link::Reply reply = exchange(session, command);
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
        port->close();
        readWire = wire;
        readWall.push_back(wallMs);
        readRatio.push_back(wallMs / wire);
        readCpuShare.push_back(100.0 * cpuMs / wallMs);
    }
    simulator.terminate();
    simulator.waitForFinished(5000);
    ser2net.kill();
    ser2net.waitForFinished(5000);

    const Stats w = stats(readWall), r = stats(readRatio), c = stats(readCpuShare);
    const Stats er = stats(exchangeRatio), ec = stats(exchangeCpuUs);
    std::printf("full read (7 exchanges, %d runs) over %s, wire time %.1f ms\n", runs,
                qPrintable(target), readWire);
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
    // Through a server the bytes cross two more hops (socket, server).
    const double ratioTarget = via.isEmpty() ? 1.02 : 1.05;
    const bool met = r.median <= ratioTarget && c.median <= 3.0;
    std::printf("targets (median within %.2fx wire, CPU at most 3%% of wall): %s\n", ratioTarget,
                met ? "met" : "NOT met");
    return met ? 0 : 3;
}
