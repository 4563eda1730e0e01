// "全数確認" of a line of 1, 8 and 32 stations (paced emulated controllers
// on pseudo-terminals) in the real line window: the wall time against one
// station's, and the longest time the window's event loop was held up.
// line-bench [RUNS] (default 3); run by hand, not a test.

#include "app/appsetup.h"
#include "line/linefile.h"
#include "line/linewindow.h"
#include "prompt/qtprompter.h"
#include "sim/engine.h"
#include "sim/ptyserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

// Each line size gets its own stations, each with a paced engine and a pseudo-terminal server.
// Every station names the recipe only as "recipe.kqd", and the line file is written into the same
// temporary directory as the recipe.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int runs = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 3;
    QTemporaryDir home;
    QFile recipe(home.filePath(QStringLiteral("recipe.kqd")));
    recipe.open(QIODevice::WriteOnly);
    recipe.write("kqdata1.kqd\r\n20,2,2,100,10\r\n20,2,2,10\r\n5,1,1,300,10\r\n5,1,1,10\r\n"
                 "8,100,4,50\r\n10,10,10,0\r\n10,10,1,1\r\n");
    recipe.close();
    zz::QtPrompter prompter;
    // Holds the one-station median; because 1 comes first in the list, the ratios printed for 8
    // and 32 stations divide by it.
    double one = 0;
    for (int stations : {1, 8, 32}) {
        // The engines are declared before the servers, so each server, built on its engine, is
        // destroyed first.
        std::vector<std::unique_ptr<zz::sim::Engine>> engines;
        std::vector<std::unique_ptr<zz::sim::PtyServer>> servers;
        zz::line::Line line;
        for (int i = 0; i < stations; ++i) {
            engines.push_back(std::make_unique<zz::sim::Engine>());
            engines.back()->setPaced(true);
            servers.push_back(std::make_unique<zz::sim::PtyServer>(*engines.back()));
            if (!servers.back()->start())
                return std::fprintf(stderr, "cannot start an emulator\n"), 1;
            line.stations.push_back(
                {QStringLiteral("S%1").arg(i), servers.back()->devicePath(), "recipe.kqd"});
        }
        const QString path = home.filePath(QStringLiteral("line%1.kqline").arg(stations));
        zz::line::writeLineFile(path, line);
        zz::LineWindow window({}, nullptr, prompter);
        window.show();
        window.openLine(path);
        std::vector<double> walls;
        // The longest hold-up is kept per line size, over all its runs.
        qint64 longest = 0;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer clock;
            qint64 last = 0;
            QTimer ticks;
            // The timer asks for a tick every 2 ms; a larger gap between ticks is time the event
            // loop could not run. The first gap counts from the clock's start.
            QObject::connect(&ticks, &QTimer::timeout, [&] {
                longest = std::max(longest, clock.elapsed() - last);
                last = clock.elapsed();
            });
            QEventLoop wait;
            QObject::connect(&window, &zz::LineWindow::checkFinished, &wait, &QEventLoop::quit);
            clock.start();
            ticks.start(2);
            window.checkAll();
            // The check may already be over when checkAll returns; then checkFinished has been
            // emitted and waiting would never end.
            if (window.isChecking())
                wait.exec();
            walls.push_back(double(clock.nsecsElapsed()) / 1e6);
            ticks.stop();
        }
        std::sort(walls.begin(), walls.end());
        // The middle value after sorting. With the default 3 runs that is index 1; with an even
        // count it is the upper of the two middle values.
        const double median = walls[walls.size() / 2];
        if (stations == 1)
            one = median;
        std::printf("%2d stations: %.0f ms (median of %d), %.2f times one station's; "
                    "event loop held up at most %lld ms\n",
                    stations, median, runs, median / one, longest);
    }
    return 0;
}
