#include "app/appsetup.h"
#include "app/commandline.h"
#include "app/mainwindow.h"
#include "app/splash.h"
#include "common/apptitle.h"
#include "common/settingsstore.h"
#include "devices/serialdevices.h"
#include "history/history.h"
#include "link/portfactory.h"
#include "prompt/qtprompter.h"
#include "sim/engine.h"
#include "sim/ptyserver.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>

#include <cstdio>

int main(int argc, char* argv[]) {
    // The command line first: --help, --version and a wrong option need no
    // display and never open a window.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const zz::CommandLine options = zz::parseCommandLine(arguments);
    if (!options.error.isEmpty() || options.help || options.version) {
        // Worded in the window's language, read again once its texts are in.
        QCoreApplication core(argc, argv);
        zz::installLanguage(zz::windowLanguage(*zz::makeUserSettingsStore()));
        const zz::CommandLine worded = zz::parseCommandLine(arguments);
        if (!worded.error.isEmpty()) {
            std::fprintf(stderr, "zozavado: %s\n%s\n", qPrintable(worded.error),
                         qPrintable(zz::commandLineUsage()));
            return 2;
        }
        if (worded.help)
            std::fputs(qPrintable(zz::commandLineHelp()), stdout);
        else
            std::printf("%s\n", qPrintable(zz::commandLineVersion()));
        return 0;
    }
    // A file named on the command line, as the folder it was started in sees it.
    const QString file =
        options.file.isEmpty() ? QString() : QFileInfo(options.file).absoluteFilePath();

    // Listing the ports shows no window: it needs no display.
    if (options.listPorts)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(zz::appTitle());
    // The installed desktop entry and icon (packaging/) name the windows.
    QGuiApplication::setDesktopFileName(zz::desktopId());
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("zozavado")));
    auto settings = zz::makeUserSettingsStore();
    // The language chosen in the options, or the system's.
    zz::setUpApplication(app, zz::windowLanguage(*settings));

    if (options.listPorts) {
        for (const QString& line :
             zz::devices::portListing(zz::devices::serialDevices(),
                                      zz::storedPortDevices(*settings), options.portDevices))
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
            std::fprintf(stderr, "zozavado: %s\n",
                         qPrintable(QCoreApplication::translate(
                                        "CommandLine", "模擬コントローラーを起動できません：%1")
                                        .arg(simulator.errorText())));
            return 1;
        }
        devices.insert(1, simulator.devicePath());
        std::fprintf(stderr, "zozavado: %s\n",
                     qPrintable(QCoreApplication::translate(
                                    "CommandLine", "通信ポート1は模擬コントローラーです（%1）")
                                    .arg(simulator.devicePath())));
    }

    const std::unique_ptr<zz::link::SerialPort> port =
        zz::link::makePort(zz::storedPortDevices(*settings), devices, options.traceFile);

    // The one conversation with the controller, which the window asks.
    zz::session::Session session(*port, zz::storedPortNo(*settings));

    // The history of the sets read, written and verified, shared with kqctl.
    zz::history::Recorder history(std::make_unique<zz::history::Store>(),
                                  QStringLiteral("zozavado"));

    // Start-up: the splash for its two seconds, then the main window.
    std::unique_ptr<zz::MainWindow> mainWindow;
    auto* splash = new zz::SplashWindow;
    splash->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(splash, &zz::SplashWindow::timedOut, splash, [&] {
        splash->close();
        mainWindow = std::make_unique<zz::MainWindow>(*settings, prompter, session);
        mainWindow->setHistory(&history);
        mainWindow->show();
        // A file named on the command line opens as "開く" would open it.
        if (!file.isEmpty())
            mainWindow->openFileNamed(file);
    });
    splash->showForAWhile();
    const int result = QApplication::exec();
    mainWindow.reset();
    return result;
}
