// long-run: 10,000 exchanges of the real main window with the emulated
// controller on a pseudo-terminal, without pacing: I/O monitor polls, reads
// from the controller and writes to it, mixed, through the window's own
// commands and the real QSerialPort; every hundredth exchange meets a fault
// of the emulator (an error code, garbage, a wrong echo, an endless line,
// the line dropped, silence, a reply in pieces, in turn). Prints the
// program's resident memory and open file descriptors at the start, after
// the first thousand exchanges and at the end.
//
//   build/bench/long-run [exchanges]          (default 10000)
//
// Targets: less than 1 MB growth of resident memory and not one descriptor
// more at the end than at the start.

#include "app/mainwindow.h"
#include "common/settingsstore.h"
#include "link/qtserialport.h"
#include "prompt/prompter.h"
#include "sim/ptyserver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace zz;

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

int openDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot).size());
}

// The real port; every hundredth command sent meets the next fault.
class FaultingPort : public link::SerialPort {
public:
    FaultingPort(link::SerialPort& inner, sim::Engine& engine)
        : inner_(inner)
        , engine_(engine) {
        connect(&inner_, &SerialPort::readyRead, this, &SerialPort::readyRead);
        connect(&inner_, &SerialPort::errorOccurred, this, &SerialPort::errorOccurred);
    }
    bool open(int portNo) override { return inner_.open(portNo); }
    bool isOpen() const override { return inner_.isOpen(); }
    void close() override { inner_.close(); }
    qint64 write(const QByteArray& data) override {
        ++exchanges;
        if (exchanges % 100 == 0) {
            using K = sim::Fault::Kind;
            static const sim::Fault kFaults[] = {
                {.match = {}, .kind = K::Error, .code = "04", .times = 1},
                {.match = {}, .kind = K::Garbage, .times = 1},
                {.match = {}, .kind = K::WrongEcho, .times = 1},
                {.match = {}, .kind = K::Endless, .times = 1},
                {.match = {}, .kind = K::Drop, .times = 1},
                {.match = {}, .kind = K::Silent, .times = 1},
                {.match = {}, .kind = K::None, .pieces = 4, .pieceGapMs = 3, .times = 1},
            };
            const sim::Fault& fault = kFaults[faults++ % std::size(kFaults)];
            // The emulator's own record would grow with the run: keep it short.
            engine_.clearFaults();
            engine_.clearRecord();
            engine_.addFault(fault);
        }
        return inner_.write(data);
    }
    qint64 bytesAvailable() const override { return inner_.bytesAvailable(); }
    QByteArray readAll() override { return inner_.readAll(); }
    QString errorText() const override { return inner_.errorText(); }
    QString deviceName(int portNo) const override { return inner_.deviceName(portNo); }
    link::OpenError openError() const override { return inner_.openError(); }

    long exchanges = 0;
    int faults = 0;

private:
    link::SerialPort& inner_;
    sim::Engine& engine_;
};

// Answers every question so that the command goes on, and counts the
// messages by text.
class AnsweringPrompter : public Prompter {
public:
    PromptAnswer ask(QWidget*, const Prompt& prompt) override {
        switch (prompt.buttons) {
        case PromptButtons::Ok:
            ++messages[prompt.text];
            return PromptAnswer::Ok;
        case PromptButtons::OkCancel:
            return PromptAnswer::Ok;
        case PromptButtons::YesNo:
            return PromptAnswer::Yes;
        case PromptButtons::YesNoCancel:
            return PromptAnswer::No; // read without saving first
        }
        return PromptAnswer::Cancel;
    }
    void beep() override {}
    std::optional<FileChoice> chooseFile(QWidget*, const FileDialogRequest&) override {
        return std::nullopt;
    }
    bool choosePrinter(QWidget*, QPrinter&, const PrintDialogRequest&) override { return false; }
    void setUpPrinter(QWidget*, QPrinter&) override {}
    QMap<QString, int> messages;
};

struct Sample {
    long exchanges;
    long rss;
    int fds;
    double seconds;
};

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long total = argc > 1 ? std::max(1L, std::atol(argv[1])) : 10000;

    QTemporaryDir dir;
    sim::Engine engine;
    sim::PtyServer server(engine);
    // Through a link, so that a dropped line comes back at the same path.
    if (!server.start(dir.filePath(QStringLiteral("ttyKQ")))) {
        std::fprintf(stderr, "long-run: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    link::QtSerialPort serial({{1, server.devicePath()}});
    FaultingPort port(serial, engine);
    MemorySettingsStore settings;
    AnsweringPrompter prompter;
    MainWindow window(settings, prompter, port);
    window.show();
    QCoreApplication::sendPostedEvents();

    QElapsedTimer clock;
    clock.start();
    std::vector<Sample> samples;
    const auto sample = [&] {
        samples.push_back(
            {port.exchanges, rssKiB(), openDescriptors(), double(clock.elapsed()) / 1000});
    };
    sample();
    // The mix: three monitor polls, a read, three polls, a write.
    int reads = 0, writes = 0, polls = 0;
    for (int step = 0; port.exchanges < total; ++step) {
        switch (step % 8) {
        case 3:
            window.cmdGetfromCt_Click();
            ++reads;
            break;
        case 7:
            window.cmdLoadtoCt_Click();
            ++writes;
            break;
        default:
            window.InputOutputPoll();
            ++polls;
            break;
        }
        if (samples.size() == 1 && port.exchanges >= 1000)
            sample();
    }
    QCoreApplication::sendPostedEvents();
    sample();

    std::printf("long run: %ld exchanges (%d polls, %d reads, %d writes), %d faults, %d line "
                "drops, %.1f s\n",
                port.exchanges, polls, reads, writes, port.faults, server.drops(),
                samples.back().seconds);
    for (const Sample& s : samples)
        std::printf("  after %5ld exchanges: RSS %6ld KiB, open descriptors %d\n", s.exchanges,
                    s.rss, s.fds);
    std::printf("messages shown:\n");
    for (auto it = prompter.messages.cbegin(); it != prompter.messages.cend(); ++it)
        std::printf("  %4d x %s\n", it.value(),
                    qPrintable(QString(it.key()).replace("\r\n", " / ")));
    const long growth = samples.back().rss - samples.front().rss;
    const int moreFds = samples.back().fds - samples.front().fds;
    std::printf("growth: RSS %+ld KiB from the start (%+ld KiB after the first 1000 exchanges), "
                "descriptors %+d\n",
                growth, samples.back().rss - samples[1 % samples.size()].rss, moreFds);
    const bool met = growth < 1024 && moreFds <= 0;
    std::printf("targets (less than 1 MB growth, no descriptor more): %s\n",
                met ? "met" : "NOT met");
    return met ? 0 : 3;
}
