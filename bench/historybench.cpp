// The history's cost: what recording an entry adds to a command, what
// listing takes over a large history, and the bytes an entry takes.
// history-bench [ENTRIES] (default 100,000); run by hand, not a test.

#include "history/history.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QByteArray kSet = "kqdata1.kqd\r\n10,1,2,120,5\r\n10,1,2,5\r\n4,2,1,300,3\r\n4,2,1,3\r\n"
                        "8,400,4,50\r\n20,30,10,0\r\n5,6,100,100\r\n";

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

zz::history::Entry entry(int i) {
    zz::history::Entry e;
    e.operation = i % 3 == 0 ? zz::history::Operation::Write : zz::history::Operation::Read;
    e.portNo = 1;
    e.device =
        QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A%1-if00-port0").arg(i % 40);
    e.file = QStringLiteral("/home/kq/line3/feeder%1.kqd").arg(i % 40);
    e.program = QStringLiteral("kqctl");
    e.kqd = kSet;
    return e;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int total = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("zozavado/history.sqlite"));

    // Recording as a command does it: one entry, one transaction.
    std::vector<double> adds;
    {
        zz::history::Store store(path);
        for (int i = 0; i < 1000; ++i) {
            QElapsedTimer t;
            t.start();
            if (!store.add(entry(i)))
                return std::fprintf(stderr, "cannot record\n"), 1;
            adds.push_back(double(t.nsecsElapsed()) / 1e6);
        }
    }
    std::printf("recording an entry: median %.3f ms, slowest %.3f ms (1,000 entries)\n",
                median(adds), *std::max_element(adds.begin(), adds.end()));
    // A kqctl command opens the history for its one entry.
    std::vector<double> opens;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer t;
        t.start();
        zz::history::Store store(path);
        store.add(entry(i));
        opens.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("opening the history and recording an entry: median %.3f ms (50 times)\n",
                median(opens));
    // What a command waits for: the entry queued on disk (written, synced,
    // renamed); the recorder's thread moves it in meanwhile.
    std::vector<double> queued;
    {
        zz::history::Recorder recorder(std::make_unique<zz::history::Store>(path),
                                       QStringLiteral("history-bench"));
        for (int i = 0; i < 200; ++i) {
            QElapsedTimer t;
            t.start();
            if (!recorder.record(entry(i)))
                return std::fprintf(stderr, "cannot queue\n"), 1;
            queued.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        recorder.settle(10000);
    }
    std::printf("queueing an entry, what a command waits for: median %.3f ms, slowest %.3f ms "
                "(200 entries)\n",
                median(queued), *std::max_element(queued.begin(), queued.end()));

    // The rest as recorded, each signed after the one before it.
    {
        zz::history::Store store(path);
        for (int i = 1250; i < total; ++i) {
            if (!store.add(entry(i)))
                return std::fprintf(stderr, "cannot record\n"), 1;
        }
    }
    std::printf("%d entries: %lld bytes, %lld bytes an entry\n", total, QFileInfo(path).size(),
                QFileInfo(path).size() / total);

    // kqctl history over them, as a user starts it, a whole process each.
    const QString kqctl =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../kqctl/kqctl");
    for (const QStringList& args :
         {QStringList{"history"}, QStringList{"history", "-d", "A7-if00", "--op", "read"},
          QStringList{"history", "show", QString::number(total / 2)},
          QStringList{"history", "verify"}}) {
        std::vector<double> runs;
        for (int i = 0; i < 11; ++i) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
            p.setProcessEnvironment(env);
            QElapsedTimer t;
            t.start();
            p.start(kqctl, args);
            p.waitForFinished(60000);
            runs.push_back(double(t.nsecsElapsed()) / 1e6);
            if (p.exitCode() != 0)
                return std::fprintf(stderr, "kqctl %s failed\n", qPrintable(args.join(u' '))), 1;
        }
        std::printf("kqctl %s: median %.1f ms (11 runs)\n", qPrintable(args.join(u' ')),
                    median(runs));
    }
    return 0;
}
