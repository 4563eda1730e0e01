// Draws the program's windows into PNG files, for looking at them without
// clicking through the program: zozavado-shots OUTPUT_DIR
// Runs on any Qt platform (offscreen included); the windows are real.

#include "app/appsetup.h"
#include "app/mainwindow.h"
#include "app/splash.h"
#include "common/settingsstore.h"
#include "control/inputoutputwindow.h"
#include "link/portfactory.h"
#include "options/optionsdialog.h"
#include "print/listingprinter.h"
#include "print/printselectwindow.h"
#include "prompt/qtprompter.h"
#include "verify/comparison.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

namespace {

void save(QWidget& w, const QString& dir, const QString& name) {
    w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    zz::setUpJapanese(app);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(dir);

    zz::MemorySettingsStore settings;
    zz::QtPrompter prompter;
    const std::unique_ptr<zz::link::SerialPort> port = zz::link::makePort({});

    zz::SplashWindow splash;
    splash.show();
    save(splash, dir, QStringLiteral("splash"));
    splash.close();

    zz::session::Session session(*port);
    zz::MainWindow w(settings, prompter, session);
    w.show();
    QCoreApplication::sendPostedEvents();
    save(w, dir, QStringLiteral("main-compact"));

    w.ParametaShow = true;
    w.HomeParaShow = false;
    w.setHomeFieldsEditable(false);
    w.showParameterGroup();
    QCoreApplication::sendPostedEvents();
    save(w, dir, QStringLiteral("main-tall-home-locked"));

    w.HomeParaShow = true;
    w.setHomeFieldsEditable(true);
    w.chkChangeDirect->setChecked(false);
    QCoreApplication::sendPostedEvents();
    save(w, dir, QStringLiteral("main-tall"));

    w.cmdModeChange_Click();
    QCoreApplication::sendPostedEvents();
    save(w, dir, QStringLiteral("main-tall-move-mode"));
    w.cmdModeChange_Click();

    zz::OptionsDialog options({1, true, true}, settings, &w);
    // A machine with a USB serial adapter.
    options.setDeviceSource([] {
        return QList<zz::link::SerialDevice>{
            {QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KX3QZ-if00-port0"),
             QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART"),
             QStringLiteral("FTDI"), QStringLiteral("A10KX3QZ"), 0x0403, 0x6001}};
    });
    options.show();
    QCoreApplication::sendPostedEvents();
    save(options, dir, QStringLiteral("options-port"));
    options.cboPortDevice->showPopup();
    QCoreApplication::sendPostedEvents();
    save(*options.cboPortDevice->view()->window(), dir, QStringLiteral("options-port-list"));
    options.cboPortDevice->hidePopup();
    {
        zz::OptionsDialog fixed(
            {2, true, true, {}, {{2, QStringLiteral("rfc2217://192.168.0.10:4001")}}}, settings,
            &w);
        fixed.show();
        QCoreApplication::sendPostedEvents();
        save(fixed, dir, QStringLiteral("options-port-fixed"));
    }
    options.tabs->setCurrentIndex(1);
    QCoreApplication::sendPostedEvents();
    save(options, dir, QStringLiteral("options-display"));

    zz::FileDialogRequest request;
    request.kind = zz::FileDialogRequest::Kind::Save;
    request.title = QStringLiteral("名前を付けてファイルに保存");
    request.filter = QStringLiteral("ＫＱデータファイル(*.kqd)|*.kqd|すべてのファイル(*.*)|*.*");
    request.initialName = QStringLiteral("kqdata1.kqd");
    const auto fileDialog = zz::makeFileDialog(&w, request);
    fileDialog->show();
    QCoreApplication::sendPostedEvents();
    save(*fileDialog, dir, QStringLiteral("file-dialog"));
    fileDialog->close();

    zz::print::PrintSelectWindow select(prompter, {}, &w);
    select.show();
    QCoreApplication::sendPostedEvents();
    save(select, dir, QStringLiteral("print-select"));
    select.optPrintPosi[1]->click();
    select.lblPrintPosiName->setText(QStringLiteral("kqdata1.kqd"));
    QCoreApplication::sendPostedEvents();
    save(select, dir, QStringLiteral("print-select-file"));
    select.close();

    // A verification's message with its details unfolded.
    const std::vector<zz::verify::Difference> differences{
        {QStringLiteral("高速－速度、"), QStringLiteral("10"), QStringLiteral("12"),
         zz::params::FieldId::ComboVel1, false},
        {QStringLiteral("位置２、"), QStringLiteral("301"), QStringLiteral("300"),
         zz::params::FieldId::Posi2, false}};
    QTimer::singleShot(200, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        for (QAbstractButton* b : box->buttons()) {
            if (box->buttonRole(b) == QMessageBox::ActionRole)
                b->click();
        }
        QCoreApplication::sendPostedEvents();
        save(*box, dir, QStringLiteral("verify-details"));
        box->done(QMessageBox::Ok);
    });
    prompter.ask(&w, {zz::verify::differenceMessage(differences), zz::PromptIcon::None,
                      zz::PromptButtons::Ok,
                      zz::verify::differenceDetails(differences, zz::verify::OtherSide::File)});

    // The I/O monitor after a status read of 08 00 00, polling stopped.
    zz::control::InputOutputWindow monitor(
        [] {
            return zz::control::IoReading{zz::control::IoBytes{0x08, 0x00, 0x00}};
        },
        prompter, &w);
    monitor.timerInputOutput_Timer();
    monitor.cmdMonitor_Click();
    monitor.show();
    QCoreApplication::sendPostedEvents();
    save(monitor, dir, QStringLiteral("io-monitor"));
    monitor.close();

    // The listing of a sample set, as it goes to paper.
    zz::params::ParameterSet set;
    const char* texts[] = {"10", "4",  "1", "2", "2",   "1",   "5", "3",   "120", "300", "20",
                           "30", "10", "5", "6", "100", "100", "8", "400", "4",   "50",  "0"};
    for (std::size_t i = 0; i < zz::params::kFieldCount; ++i)
        set.text[i] = QString::fromLatin1(texts[i]);
    set.groupInUse = true;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QDir(dir).filePath(QStringLiteral("listing.pdf")));
    zz::print::printListing(printer, zz::print::valuesOfShownSet(set),
                            QStringLiteral("kqdata1.kqd"), QDateTime::currentDateTime());
    return 0;
}
