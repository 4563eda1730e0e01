#include "app/appsetup.h"
#include "app/commandline.h"
#include "app/mainwindow.h"
#include "app/splash.h"
#include "common/apptitle.h"
#include "common/settingsstore.h"
#include "link/portlist.h"
#include "link/portrouter.h"
#include "link/tracingport.h"
#include "prompt/qtprompter.h"
#include "sim/engine.h"
#include "sim/ptyserver.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    // Listing the ports shows no window: it needs no display.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--list-ports") == 0)
            qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(zz::appTitle());
    zz::setUpJapanese(app);

    const zz::CommandLine options = zz::parseCommandLine(QApplication::arguments());
    if (!options.error.isEmpty()) {
        std::fprintf(stderr,
                     "zozavado: %s\n"
                     "usage: zozavado [--simulate [--sim-move-ms MS] [--sim-io HEX]] [--trace FILE]"
                     " [--port-device N=PATH]... [--list-ports]\n",
                     qPrintable(options.error));
        return 2;
    }

    auto settings = zz::makeUserSettingsStore();
    if (options.listPorts) {
        for (const QString& line : zz::link::portListing(
                 zz::link::serialDevices(), zz::storedPortDevices(*settings), options.portDevices))
            std::printf("%s\n", qPrintable(line));
        return 0;
    }
    zz::QtPrompter prompter;

    // Port numbers map to devices: the platform's default, then the settings
    // store, then the command line (which the options dialog cannot change).
    QMap<int, QString> devices = options.portDevices;

    // --simulate: the emulated controller serves COM1 on a pseudo-terminal,
    // at the controller's own pace.
    zz::sim::Engine engine;
    zz::sim::PtyServer simulator(engine);
    if (options.simulate) {
        engine.setPaced(true);
        engine.setMoveTime(options.simMoveMs);
        if (options.simIo.size() == 3)
            engine.setIoBytes(quint8(options.simIo[0]), quint8(options.simIo[1]),
                              quint8(options.simIo[2]));
        if (!simulator.start()) {
            std::fprintf(stderr, "zozavado: cannot start the emulated controller: %s\n",
                         qPrintable(simulator.errorText()));
            return 1;
        }
        devices.insert(1, simulator.devicePath());
        std::fprintf(stderr, "zozavado: emulated controller on port 1 (%s)\n",
                     qPrintable(simulator.devicePath()));
    }

    zz::link::PortRouter serialPort(zz::storedPortDevices(*settings), devices);
    std::unique_ptr<zz::link::TracingPort> tracing;
    zz::link::SerialPort* port = &serialPort;
    if (!options.traceFile.isEmpty()) {
        tracing = std::make_unique<zz::link::TracingPort>(serialPort, options.traceFile);
        port = tracing.get();
    }

    // Start-up: the splash for its two seconds, then the main window.
    std::unique_ptr<zz::MainWindow> mainWindow;
    auto* splash = new zz::SplashWindow;
    splash->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(splash->timerSplash, &QTimer::timeout, splash, [&] {
        splash->close();
        mainWindow = std::make_unique<zz::MainWindow>(*settings, prompter, *port);
        mainWindow->show();
    });
    splash->show();
    splash->timerSplash->start();
    const int result = QApplication::exec();
    mainWindow.reset();
    return result;
}
