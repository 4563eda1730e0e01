// long-run: 10,000 exchanges of the real main window with the emulated
// controller on a pseudo-terminal, without pacing: I/O monitor polls, reads
// from the controller and writes to it, mixed, through the window's own
// commands and the real QSerialPort; every hundredth exchange meets a fault
// of the emulator (an error code, garbage, a wrong echo, an endless line,
// the line dropped, silence, a reply in pieces, in turn). Prints the
// program's resident memory and open file descriptors at the start, after
// the first round of commands (one poll, read and write: what their first
// use loads stays), after the first thousand exchanges and at the end, and
// the messages the window showed.
//
//   build/bench/long-run [exchanges]          (default 10000)
//
// Targets, from the first round to the end: less than 1 MB growth of
// resident memory and not one descriptor more.

#include "app/mainwindow.h"
#include "common/settingsstore.h"
#include "link/portfactory.h"
#include "prompt/prompter.h"
#include "sim/ptyserver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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

// The open descriptors, each with what it refers to.
QStringList openDescriptors() {
    QStringList list;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System))
        list << fd + QStringLiteral(" -> ") + QFile::symLinkTarget(fds.filePath(fd));
    return list;
}

// The real port; every hundredth command sent meets the next fault.
class FaultingPort : public link::SerialPort {
public:
    FaultingPort(link::SerialPort& inner, sim::Engine& engine)
        : inner_(inner)
        , engine_(engine) {
        connect(&inner_, &SerialPort::readyRead, this, &SerialPort::readyRead);
        connect(&inner_, &SerialPort::errorOccurred, this, &SerialPort::errorOccurred);
        connect(&inner_, &SerialPort::openFinished, this, &SerialPort::openFinished);
    }
    bool open(int portNo) override { return inner_.open(portNo); }
    void startOpen(int portNo) override { inner_.startOpen(portNo); }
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
    const char* label;
    long exchanges;
    long rss;
    QStringList fds;
    double seconds;
};

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The offscreen platform's notes about window features it lacks say
    // nothing about the program.
    static const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (!text.contains(QLatin1String("This plugin does not support")))
                previous(type, context, text);
        });
    const long total = argc > 1 ? std::max(1L, std::atol(argv[1])) : 10000;

    QTemporaryDir dir;
    sim::Engine engine;
    sim::PtyServer server(engine);
    // Through a link, so that a dropped line comes back at the same path.
    if (!server.start(dir.filePath(QStringLiteral("ttyKQ")))) {
        std::fprintf(stderr, "long-run: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    const std::unique_ptr<link::SerialPort> serial = link::makePort({{1, server.devicePath()}});
    FaultingPort port(*serial, engine);
    MemorySettingsStore settings;
    AnsweringPrompter prompter;
    session::Session session(port);
    MainWindow window(settings, prompter, session);
    window.show();
    QCoreApplication::sendPostedEvents();

    QElapsedTimer clock;
    clock.start();
    std::vector<Sample> samples;
    const auto sample = [&](const char* label) {
        samples.push_back(
            {label, port.exchanges, rssKiB(), openDescriptors(), double(clock.elapsed()) / 1000});
    };
    sample("start, nothing sent yet");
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
        // After one of each command (their first use loads what stays).
        if (step == 7)
            sample("after the first round (8 commands)");
        if (samples.size() == 2 && port.exchanges >= 1000)
            sample("after 1000 exchanges");
    }
    QCoreApplication::sendPostedEvents();
    sample("end");

    std::printf("long run: %ld exchanges (%d polls, %d reads, %d writes), %d faults, %d line "
                "drops, %.1f s\n",
                port.exchanges, polls, reads, writes, port.faults, server.drops(),
                samples.back().seconds);
    for (const Sample& s : samples)
        std::printf("  %-36s %5ld exchanges  RSS %6ld KiB  open descriptors %lld\n", s.label,
                    s.exchanges, s.rss, qlonglong(s.fds.size()));
    const auto newDescriptors = [](const Sample& from, const Sample& to) {
        QStringList added;
        for (const QString& fd : to.fds) {
            if (!from.fds.contains(fd))
                added << fd;
        }
        return added;
    };
    for (const Sample& s : {samples[1], samples.back()}) {
        for (const QString& fd : newDescriptors(samples.front(), s))
            std::printf("  descriptor new at \"%s\": %s\n", s.label, qPrintable(fd));
    }
    std::printf("messages shown:\n");
    for (auto it = prompter.messages.cbegin(); it != prompter.messages.cend(); ++it)
        std::printf("  %4d x %s\n", it.value(),
                    qPrintable(QString(it.key()).replace("\r\n", " / ")));
    const Sample& warm = samples[1];
    const long growth = samples.back().rss - warm.rss;
    // Counted, not compared by target: the emulator's own terminal, which
    // lives in this process, changes its name when the line is dropped.
    const qsizetype moreFds = samples.back().fds.size() - warm.fds.size();
    std::printf("from the first round to the end: RSS %+ld KiB, descriptors %+lld "
                "(from the very start: %+ld KiB, %+lld)\n",
                growth, qlonglong(moreFds), samples.back().rss - samples.front().rss,
                qlonglong(samples.back().fds.size() - samples.front().fds.size()));
    const bool met = growth < 1024 && moreFds <= 0;
    std::printf("targets (less than 1 MB growth, no descriptor more): %s\n",
                met ? "met" : "NOT met");
    return met ? 0 : 3;
}
