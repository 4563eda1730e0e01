#include "app/appsetup.h"
#include "app/mainwindow.h"
#include "app/splash.h"
#include "common/apptitle.h"
#include "common/settingsstore.h"
#include "link/qtserialport.h"
#include "prompt/qtprompter.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(zz::appTitle());
    QApplication::setApplicationDisplayName(zz::appTitle());
    zz::setUpJapanese(app);

    auto settings = zz::makeUserSettingsStore();
    zz::QtPrompter prompter;
    zz::link::QtSerialPort port;

    // Start-up: the splash for its two seconds, then the main window.
    std::unique_ptr<zz::MainWindow> mainWindow;
    auto* splash = new zz::SplashWindow;
    splash->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(splash->timerSplash, &QTimer::timeout, splash, [&] {
        splash->close();
        mainWindow = std::make_unique<zz::MainWindow>(*settings, prompter, port);
        mainWindow->show();
    });
    splash->show();
    splash->timerSplash->start();
    return QApplication::exec();
}
