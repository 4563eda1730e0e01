// Draws the program's windows into PNG files, for looking at them without
// clicking through the program: zozavado-shots OUTPUT_DIR [ja|en]
// (the language, Japanese by default)
// Runs on any Qt platform (offscreen included); the windows are real.

#include "app/appsetup.h"
#include "app/mainwindow.h"
#include "app/splash.h"
#include "common/settingsstore.h"
#include "control/inputoutputwindow.h"
#include "control/iotimelineview.h"
#include "history/historywindow.h"
#include "line/linefile.h"
#include "line/linewindow.h"

#include "link/portfactory.h"
#include "options/optionsdialog.h"
#include "print/listingprinter.h"
#include "print/printselectwindow.h"
#include "prompt/qtprompter.h"
#include "sim/engine.h"
#include "sim/ptyserver.h"
#include "verify/comparison.h"
#include "watch/linewatchwindow.h"
#include "watch/watchdialog.h"
#include <QCheckBox>
#include <QTableWidget>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

namespace {

// The window's control of that object name.
template <class T> T* child(const QWidget& window, const char* name) {
    // Looks the control up by object name among all the window's descendants. If none is found,
    // qFatal ends the run, so a renamed control stops the tool instead of letting it save a
    // picture of the wrong state.
    T* found = window.findChild<T*>(QLatin1StringView(name));
    if (!found)
        qFatal("no %s in the window", name);
    return found;
}

void save(QWidget& w, const QString& dir, const QString& name) {
    // Renders the widget as it stands into a pixmap and writes it to DIR/NAME.png. The image
    // format follows from the ".png" suffix.
    w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Qt's prompts, but "記録" records into `path` without a dialog.
class RecordingPrompter : public zz::QtPrompter {
public:
    // Every file question gets the same answer: the path given here.
    explicit RecordingPrompter(QString path)
        : path_(std::move(path)) {}
    // Returns the fixed path and its bare file name as the user's choice, without showing any
    // dialog, so recording starts straight away.
    std::optional<zz::FileChoice> chooseFile(QWidget*, const zz::FileDialogRequest&) override {
        return zz::FileChoice{path_, QFileInfo(path_).fileName()};
    }

private:
    // Full path of the file that recording writes to.
    QString path_;
};

// Answers every question as scripted, without showing it.
class AnsweringPrompter : public zz::QtPrompter {
public:
    // Returns `answer` for any question; the question is never shown.
    zz::PromptAnswer ask(QWidget*, const zz::Prompt&) override { return answer; }
    // The fields as they are offered (the operator's name), no dialog.
    zz::PromptAnswer askText(QWidget* parent, const zz::TextPrompt& request,
                             QStringList* texts) override {
        // Calls the base `zz::Prompter` version, not the `QtPrompter` one, so the text fields are
        // answered as offered.
        return zz::Prompter::askText(parent, request, texts);
    }
    // Public so the script can change the reply between steps, as it does before a write that
    // needs confirming.
    zz::PromptAnswer answer = zz::PromptAnswer::Ok;
};

// The status bytes of poll `n` of a feeder at work: running for a while,
// then stopped; the leading work coming and going with pick-up OK, the full
// detection and the full lamp for a moment, an alarm once.
zz::control::IoBytes workingFeeder(qint64 n) {
    // Starts from b1 = b2 = 0, b3 = 0x26, and each condition below only sets or clears bits. For n
    // = 0 (s = 0, n % 37 = 0) the result is {0x10, 0x00, 0x24}. For n = 250 (s = 50, n % 37 = 28)
    // it is {0x20, 0x40, 0x26}.
    quint8 b1 = 0x00;
    quint8 b2 = 0x00;
    quint8 b3 = 0x26;
    // s advances once every 5 polls, so one 70-step cycle of s spans 350 polls.
    const qint64 s = n / 5;
    if (s % 70 < 50)
        b3 &= ~0x02; // running
    else
        b1 |= 0x20; // stopped
    if (s % 70 >= 20 && s % 70 < 28)
        b3 &= ~0x04; // forced run
    if (n % 37 < 6)
        b1 |= 0x10; // no work at the front for a moment
    else
        b2 |= 0x40; // pick-up OK
    // Both changes happen together in one comma expression under the single `if`.
    if (s % 70 >= 40 && s % 70 < 46)
        b3 &= ~0x20, b2 |= 0x80; // full
    // Only s from 150 to 155 raises the alarm, which is polls 750 to 779. The script polls 900
    // times, so the alarm shows once.
    if (s >= 150 && s < 156)
        b1 |= 0x08; // alarm
    return {b1, b2, b3};
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Only a second argument of exactly "en" picks English. A missing or other value keeps
    // Japanese.
    const bool english = argc > 2 && qstrcmp(argv[2], "en") == 0;
    zz::setUpApplication(app, english ? zz::Language::English : zz::Language::Japanese);
    // Without an output directory argument, pictures go to the current directory. mkpath also
    // creates any missing parent directories.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(dir);

    zz::MemorySettingsStore settings;
    zz::QtPrompter prompter;
    // One port built from an empty configuration, shared by the session and everything that talks
    // through the main window.
    const std::unique_ptr<zz::link::SerialPort> port = zz::link::makePort({});

    zz::SplashWindow splash;
    splash.show();
    save(splash, dir, QStringLiteral("splash"));
    splash.close();

    zz::session::Session session(*port);
    zz::MainWindow w(settings, prompter, session);
    w.show();
    // Delivers queued events (layout, polish, updates) so the grab shows the window after its
    // latest change rather than before it.
    QCoreApplication::sendPostedEvents();
    save(w, dir, QStringLiteral("main-compact"));

    // The options are copied, changed and applied back. The same copy is reused for the next
    // picture, so its settings build on each other.
    zz::OptionsState shown = w.options();
    shown.parametaShow = true;
    shown.homeParaShow = false;
    w.applyOptions(shown);
    QCoreApplication::sendPostedEvents();
    // This state has the parameter area shown but homeParaShow off.
    save(w, dir, QStringLiteral("main-tall-home-locked"));

    shown.homeParaShow = true;
    w.applyOptions(shown);
    // Unchecked after homeParaShow is turned back on, so the "main-tall" picture shows both
    // changes.
    w.findChild<QCheckBox*>(QStringLiteral("chkChangeDirect"))->setChecked(false);
    QCoreApplication::sendPostedEvents();
    save(w, dir, QStringLiteral("main-tall"));

    // Called once to enter the other mode for the picture, then again to leave it, so later
    // windows start from the normal mode.
    w.cmdModeChange_Click();
    QCoreApplication::sendPostedEvents();
    save(w, dir, QStringLiteral("main-tall-move-mode"));
    w.cmdModeChange_Click();

    zz::OptionsDialog options({1, true, true}, settings, &w);
    // A machine with a USB serial adapter.
    options.setDeviceSource([] {
        // Replaces the real device scan with one fixed serial adapter, so the port list looks the
        // same on any machine.
        return QList<zz::devices::SerialDevice>{
            {QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KX3QZ-if00-port0"),
             QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART"),
             QStringLiteral("FTDI"), QStringLiteral("A10KX3QZ"), 0x0403, 0x6001}};
    });
    options.show();
    QCoreApplication::sendPostedEvents();
    save(options, dir, QStringLiteral("options-port"));
    // The popup list is a separate top-level window. Grabbing the dialog would miss it, so its
    // view's own window is grabbed.
    options.findChild<QComboBox*>(QStringLiteral("cboPortDevice"))->showPopup();
    QCoreApplication::sendPostedEvents();
    save(*options.findChild<QComboBox*>(QStringLiteral("cboPortDevice"))->view()->window(), dir,
         QStringLiteral("options-port-list"));
    options.findChild<QComboBox*>(QStringLiteral("cboPortDevice"))->hidePopup();
    {
        // Scoped so this second dialog is destroyed before the first one is used again.
        zz::OptionsDialog fixed(
            {2, true, true, {}, {{2, QStringLiteral("rfc2217://192.168.0.10:4001")}}}, settings,
            &w);
        fixed.show();
        QCoreApplication::sendPostedEvents();
        save(fixed, dir, QStringLiteral("options-port-fixed"));
    }
    // Tab indices 1 and 2 are the display and "etc" pages, as the saved names record.
    options.findChild<QTabWidget*>(QStringLiteral("tabOptions"))->setCurrentIndex(1);
    QCoreApplication::sendPostedEvents();
    save(options, dir, QStringLiteral("options-display"));
    options.findChild<QTabWidget*>(QStringLiteral("tabOptions"))->setCurrentIndex(2);
    QCoreApplication::sendPostedEvents();
    save(options, dir, QStringLiteral("options-etc"));

    zz::FileDialogRequest request;
    request.kind = zz::FileDialogRequest::Kind::Save;
    request.title = QCoreApplication::translate("zz::MainWindow", "名前を付けてファイルに保存");
    request.filter = QCoreApplication::translate(
        "zz::MainWindow", "ＫＱデータファイル(*.kqd)|*.kqd|すべてのファイル(*.*)|*.*");
    request.initialName = QStringLiteral("kqdata1.kqd");
    // The dialog is shown modelessly instead of being run, so it can be grabbed and closed without
    // a user.
    const auto fileDialog = zz::makeFileDialog(&w, request);
    fileDialog->show();
    QCoreApplication::sendPostedEvents();
    save(*fileDialog, dir, QStringLiteral("file-dialog"));
    fileDialog->close();

    zz::print::PrintSelectWindow select(prompter, {}, &w);
    select.show();
    QCoreApplication::sendPostedEvents();
    save(select, dir, QStringLiteral("print-select"));
    // Clicking the radio button runs its normal handlers. The file-name label is then set by hand,
    // because no file is chosen.
    select.findChild<QRadioButton*>(QStringLiteral("optPrintPosi1"))->click();
    select.findChild<QLabel*>(QStringLiteral("lblPrintPosiName"))
        ->setText(QStringLiteral("kqdata1.kqd"));
    QCoreApplication::sendPostedEvents();
    save(select, dir, QStringLiteral("print-select-file"));
    select.close();

    // A verification's message with its details unfolded.
    const std::vector<zz::verify::Difference> differences{
        {zz::verify::differenceLabel(zz::params::FieldId::ComboVel1, false), QStringLiteral("10"),
         QStringLiteral("12"), zz::params::FieldId::ComboVel1, false},
        {zz::verify::differenceLabel(zz::params::FieldId::Posi2, false), QStringLiteral("301"),
         QStringLiteral("300"), zz::params::FieldId::Posi2, false}};
    // `prompter.ask` below blocks in a modal loop. This timer, queued first, fires inside that
    // loop. It clicks every ActionRole button to unfold the details, grabs the box, and ends the
    // box with Ok so `ask` returns. If no message box is the active modal widget, it does nothing.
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
    // Two differences: ComboVel1 reads 10 against 12, and Posi2 reads 301 against 300. Both are
    // described as against a file.
    prompter.ask(&w, {zz::verify::differenceMessage(differences), zz::PromptIcon::None,
                      zz::PromptButtons::Ok,
                      zz::verify::differenceDetails(differences, zz::verify::OtherSide::File)});

    // The I/O monitor after a status read of 08 00 00, polling stopped.
    {
        zz::control::InputOutputWindow monitor(
            [] {
                // Every poll of this monitor reads the same three bytes.
                return zz::control::IoReading{zz::control::IoBytes{0x08, 0x00, 0x00}};
            },
            prompter, &w);
        // One poll is made by hand, then the monitor button is pressed, which leaves the reading
        // on screen with polling stopped.
        monitor.timerInputOutput_Timer();
        monitor.cmdMonitor_Click();
        monitor.show();
        QCoreApplication::sendPostedEvents();
        save(monitor, dir, QStringLiteral("io-monitor"));
        monitor.close();
    }

    // Three minutes of a feeder at work on the time line, recorded, an
    // alarm's file being written, and a poll that failed; then the pointer
    // over the lanes.
    {
        RecordingPrompter recording(QDir(dir).filePath(QStringLiteral("io-record.csv")));
        // A fake clock: the monitor is given a lambda returning `now`, so every timestamp follows
        // the loop below instead of the wall clock.
        QDateTime now(QDate(2024, 5, 1), QTime(10, 15, 30), Qt::OffsetFromUTC, 9 * 3600);
        qint64 n = 0;
        zz::control::InputOutputWindow monitor(
            [&n] {
                // Poll 640 alone fails with a "timeout" reason and no bytes.
                if (n == 640)
                    return zz::control::IoReading{std::nullopt, QStringLiteral("timeout")};
                return zz::control::IoReading{workingFeeder(n)};
            },
            recording, &w, [&now] { return now; });
        // The window's own timer is stopped, so only the loop's calls poll, each at its scripted
        // time.
        monitor.findChild<QTimer*>(QStringLiteral("timerInputOutput"))->stop();
        monitor.resize(760, 620);
        monitor.show();
        for (n = 0; n < 900; ++n) {
            // Each poll is 200 ms after the previous one, so 900 polls cover 180 s. Polls after
            // the failed one are shifted a further 4000 ms, which leaves a gap on the time line.
            now = QDateTime(QDate(2024, 5, 1), QTime(10, 15, 30), Qt::OffsetFromUTC, 9 * 3600)
                      .addMSecs(200 * n + (n > 640 ? 4000 : 0));
            // Recording starts at poll 60, which is 12 s in, into the file the RecordingPrompter
            // supplies.
            if (n == 60)
                monitor.cmdKiroku_Click();
            // If polling stopped (after the failed poll), the monitor button restarts it. The
            // window's timer is stopped again because the restart may start it.
            if (monitor.isPollingStopped()) {
                monitor.cmdMonitor_Click();
                monitor.findChild<QTimer*>(QStringLiteral("timerInputOutput"))->stop();
            }
            monitor.timerInputOutput_Timer();
        }
        QCoreApplication::sendPostedEvents();
        save(monitor, dir, QStringLiteral("io-monitor-time-line"));
        zz::control::IoTimelineView& view =
            *monitor.findChild<zz::control::IoTimelineView*>(QStringLiteral("timeLine"));
        // The pointer goes 2 px right of history entry 760's time, at the vertical middle of the
        // plot.
        const QPoint at(view.xOf(monitor.history().at(760).timeMs) + 2,
                        view.plotRect().center().y());
        // A synthetic mouse move sent straight to the view, so the hover readout appears without a
        // real pointer.
        QMouseEvent hover(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &hover);
        QCoreApplication::sendPostedEvents();
        save(monitor, dir, QStringLiteral("io-monitor-hover"));
        monitor.close();
    }

    // The history window with four entries, the last two compared.
    {
        // The temporary directory, and the database inside it, are deleted when this block ends.
        QTemporaryDir home;
        zz::history::Store store(home.filePath(QStringLiteral("history.sqlite")));
        const QByteArray before = "kqdata1.kqd\r\n20,2,2,100,10\r\n20,2,2,10\r\n5,1,1,300,10\r\n"
                                  "5,1,1,10\r\n8,100,4,50\r\n10,10,10,0\r\n10,10,1,1\r\n";
        QByteArray after = before;
        // The changed copy differs only in one line: 300 becomes 310.
        after.replace("5,1,1,300,10", "5,1,1,310,10");
        const QDateTime at(QDate(2026, 12, 13), QTime(8, 30), Qt::UTC);
        const struct {
            zz::history::Operation op;
            zz::history::Outcome outcome;
            QByteArray kqd;
            QString file;
        } entries[] = {
            {zz::history::Operation::Read, zz::history::Outcome::Ok, before,
             QStringLiteral("/home/kq/line3/feeder1.kqd")},
            {zz::history::Operation::Snapshot, zz::history::Outcome::Ok, before, QString()},
            {zz::history::Operation::Write, zz::history::Outcome::Ok, after,
             QStringLiteral("/home/kq/line3/feeder1-310.kqd")},
            {zz::history::Operation::Verify, zz::history::Outcome::Matched, after,
             QStringLiteral("/home/kq/line3/feeder1-310.kqd")},
        };
        int minute = 0;
        for (const auto& e : entries) {
            zz::history::Entry entry;
            // The post-increment gives the entries times 0, 1, 2 and 3 minutes after `at`, in list
            // order.
            entry.time = at.addSecs(60 * minute++);
            entry.operation = e.op;
            entry.outcome = e.outcome;
            entry.portNo = 1;
            entry.device =
                QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KX3QZ-if00-port0");
            entry.program = QStringLiteral("zozavado");
            entry.file = e.file;
            entry.kqd = e.kqd;
            // Only the write entry carries a list of confirmed blocks.
            if (e.op == zz::history::Operation::Write)
                entry.confirmed = QStringList{"02", "04", "03", "05", "1F"};
            store.add(entry);
        }
        // The first callback hands the history window the main window's current parameter set. The
        // second always returns false and the third ignores its bytes.
        zz::HistoryWindow history(store,
                                  {[&w] { return w.parameterSet(); },
                                   [](const QByteArray&, const QString&) { return false; },
                                   [](const QByteArray&) {},
                                   {},
                                   {},
                                   {}},
                                  &w);
        history.show();
        // Rows 2 and 3 are the write and the verify. The compare button then runs on those two.
        history.selectEntries({2, 3});
        history.findChild<QPushButton*>(QStringLiteral("cmdCompare"))->click();
        QCoreApplication::sendPostedEvents();
        save(history, dir, QStringLiteral("history"));
        history.close();
    }

    // A line of four checked against their recipes: one differs, one is in alarm.
    {
        QTemporaryDir home;
        const QByteArray recipeBytes = "kqdata1.kqd\r\n20,2,2,100,10\r\n20,2,2,10\r\n"
                                       "5,1,1,300,10\r\n5,1,1,10\r\n8,100,4,50\r\n"
                                       "10,10,10,0\r\n10,10,1,1\r\n";
        QFile recipe(home.filePath(QStringLiteral("hopper.kqd")));
        recipe.open(QIODevice::WriteOnly);
        recipe.write(recipeBytes);
        recipe.close();
        // `engines` is declared before `servers`, so the servers, which refer to the engines, are
        // destroyed first when the block ends.
        std::vector<std::unique_ptr<zz::sim::Engine>> engines;
        std::vector<std::unique_ptr<zz::sim::PtyServer>> servers;
        zz::line::Line line;
        const char* names[] = {"投入1", "投入2", "A-03", "A-04"};
        for (int i = 0; i < 4; ++i) {
            engines.push_back(std::make_unique<zz::sim::Engine>());
            servers.push_back(std::make_unique<zz::sim::PtyServer>(*engines.back()));
            servers.back()->start();
            // Each station's device is the pseudo-terminal its server opened. All four name the
            // same recipe file.
            line.stations.push_back({QString::fromUtf8(names[i]), servers.back()->devicePath(),
                                     QStringLiteral("hopper.kqd")});
        }
        // Block "02" of the second station is given different contents, so it no longer matches
        // the recipe.
        engines[1]->setBlock("02", "50020200006505FF");
        // The fourth station is given a fault with error 03. The block comment calls this station
        // the one in alarm.
        engines[3]->addFault(*zz::sim::parseFault(QStringLiteral("error=03,match=0CM1")));
        const QString path = home.filePath(QStringLiteral("line3.kqline"));
        zz::line::writeLineFile(path, line);
        AnsweringPrompter answering;
        zz::LineWindow lineWindow({}, nullptr, answering, &w);
        lineWindow.show();
        lineWindow.openLine(path);
        QEventLoop wait;
        QObject::connect(&lineWindow, &zz::LineWindow::checkFinished, &wait, &QEventLoop::quit);
        lineWindow.checkAll();
        // The loop runs only while a check is still going. If `checkAll` finished before
        // returning, its signal has already fired and `exec` would never end.
        if (lineWindow.isChecking())
            wait.exec();
        QCoreApplication::sendPostedEvents();
        save(lineWindow, dir, QStringLiteral("line"));
        // The first three changed over, the third failing after block "00"
        // and rolled back.
        engines[2]->addFault(*zz::sim::parseFault(QStringLiteral("error=04,match=0WD01,times=1")));
        child<QCheckBox>(lineWindow, "chkResetAfterWrite")->setChecked(true);
        child<QTableWidget>(lineWindow, "tblStations")->clearSelection();
        for (int row = 0; row < 3; ++row)
            child<QTableWidget>(lineWindow, "tblStations")
                ->selectionModel()
                ->select(child<QTableWidget>(lineWindow, "tblStations")->model()->index(row, 0),
                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Later confirmations are answered Yes, so the write to the three selected rows goes
        // ahead.
        answering.answer = zz::PromptAnswer::Yes;
        lineWindow.writeSelected();
        if (lineWindow.isChecking())
            wait.exec();
        child<QTableWidget>(lineWindow, "tblStations")->clearSelection();
        QCoreApplication::sendPostedEvents();
        save(lineWindow, dir, QStringLiteral("line-changeover"));
        // Planned after it: the first and the third have had values changed
        // by hand; the first opened.
        engines[0]->setBlock("02", "50020200006505FF");
        // The first and third stations get differing block "02" contents, as if changed by hand,
        // before the plan is made.
        engines[2]->setBlock("02", "14020200006505FF");
        lineWindow.planAll();
        if (lineWindow.isChecking())
            wait.exec();
        // Row 0 is made current, which opens the first station in the picture.
        child<QTableWidget>(lineWindow, "tblStations")->setCurrentCell(0, 1);
        QCoreApplication::sendPostedEvents();
        save(lineWindow, dir, QStringLiteral("line-plan"));
        lineWindow.close();
        // The plan's ticked stations changed over as a whole and on trial,
        // "確定" counting down.
        zz::history::Recorder recorder(
            std::make_unique<zz::history::Store>(home.filePath(QStringLiteral("history.sqlite"))),
            QStringLiteral("zozavado"));
        // Unlike the first window, this one is given a history recorder writing to a database in
        // the same temporary directory.
        zz::LineWindow trialWindow({}, &recorder, answering, &w);
        QObject::connect(&trialWindow, &zz::LineWindow::checkFinished, &wait, &QEventLoop::quit);
        // `wait` also quits when a trial begins. A trial write keeps the window busy while "確定"
        // counts down, so waiting only for checkFinished would not return in time for the picture.
        QObject::connect(&trialWindow, &zz::LineWindow::trialBegan, &wait, &QEventLoop::quit);
        trialWindow.show();
        trialWindow.openLine(path);
        trialWindow.planAll();
        if (trialWindow.isChecking())
            wait.exec();
        child<QCheckBox>(trialWindow, "chkTrial")->setChecked(true);
        trialWindow.writeSelected();
        if (trialWindow.isChecking() && !trialWindow.isOnTrial())
            wait.exec();
        // Clears the current cell so no station is opened in the trial picture.
        child<QTableWidget>(trialWindow, "tblStations")->setCurrentCell(-1, -1);
        QCoreApplication::sendPostedEvents();
        save(trialWindow, dir, QStringLiteral("line-trial"));
        // The trial is confirmed and waited out before the window closes.
        trialWindow.confirmChangeover();
        if (trialWindow.isChecking())
            wait.exec();
        trialWindow.close();
    }

    // A line seen through the broker, against a mosquitto of its own on the
    // loopback (anonymous, local only), when one is installed.
    if (!QStandardPaths::findExecutable(QStringLiteral("mosquitto"),
                                        {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")})
             .isEmpty()) {
        QTcpServer probe;
        // Listening on port 0 lets the system pick a free loopback port. The port is then released
        // for the broker to take.
        probe.listen(QHostAddress::LocalHost, 0);
        const QString port = QString::number(probe.serverPort());
        probe.close();
        QProcess broker;
        broker.start(QStringLiteral("mosquitto"), {QStringLiteral("-p"), port});
        QTcpSocket knock;
        // Tries to connect up to 50 times, waiting up to 100 ms each time, until the broker
        // accepts connections.
        for (int i = 0; i < 50 && knock.state() != QAbstractSocket::ConnectedState; ++i) {
            knock.connectToHost(QStringLiteral("127.0.0.1"), quint16(port.toInt()));
            knock.waitForConnected(100);
        }
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        const QString header =
            QStringLiteral(R"("schema":"kq-agent","version":1,"line":"第3ライン")");
        // Each message is "{" + header + "," + body + "}", sent with QoS 1 through mosquitto_pub.
        // Retained messages stay on the broker, so a subscriber that connects later still receives
        // them.
        auto publish = [&](const QString& topic, const QString& body, bool retain) {
            QStringList args{QStringLiteral("-p"), port,
                             QStringLiteral("-q"), QStringLiteral("1"),
                             QStringLiteral("-t"), topic,
                             QStringLiteral("-m"), QStringLiteral("{%1,%2}").arg(header, body)};
            if (retain)
                args << QStringLiteral("-r");
            // The broker may still be starting.
            for (int i = 0; i < 20 && QProcess::execute(QStringLiteral("mosquitto_pub"), args) != 0;
                 ++i)
                QThread::msleep(100);
        };
        const QString root = QStringLiteral("kq/第3ライン/");
        publish(root + QStringLiteral("status"),
                QStringLiteral(R"("agent":"kq-agent-line3","online":true,"since":"%1")").arg(now),
                true);
        const char* states[] = {
            R"("station":"投入1","device":"/dev/ttyUSB0","online":true,"alarm":null,"matches":true)",
            R"("station":"投入2","device":"/dev/ttyUSB1","online":true,"alarm":null,"matches":false,)"
            R"("differences":[{"key":"a","label":"ワーク数","recipe":20,"controller":50}])",
            R"("station":"A-03","device":"rfc2217://192.168.0.10:4001","online":true,)"
            R"("alarm":"03","matches":true)",
            R"("station":"A-04","device":"tcp://192.168.0.11:4001","online":false,)"
            R"("reason":"timed-out","matches":true)"};
        for (const char* state : states) {
            const QString body = QString::fromUtf8(state) +
                                 QStringLiteral(R"(,"lastPoll":"%1","lastCheck":"%1")").arg(now);
            // Splitting on '"' gives section 3 as the station's value. For `"station":"投入1",...`
            // the sections are "", station, :, 投入1.
            const QString station = body.section(u'"', 3, 3);
            publish(root + QStringLiteral("station/%1/state").arg(station), body, true);
        }
        zz::watch::WatchSettings settings;
        settings.broker = QStringLiteral("mqtt://127.0.0.1:%1").arg(port);
        settings.line.line = QStringLiteral("第3ライン");
        AnsweringPrompter answering;
        {
            zz::watch::WatchSettings shown = settings;
            shown.user = QStringLiteral("engineer");
            shown.password = QStringLiteral("password");
            zz::WatchDialog dialog(shown, zz::watch::keptPasswordPath(), answering, &w);
            dialog.show();
            QEventLoop found;
            QObject::connect(&dialog, &zz::WatchDialog::searchFinished, &found, &QEventLoop::quit);
            // User and password are blanked while the line search runs. They are put back before
            // the grab, so the picture shows them filled in.
            child<QLineEdit>(dialog, "txtUser")->clear();
            child<QLineEdit>(dialog, "txtPassword")->clear();
            dialog.findLines();
            // Waits without a time limit until the dialog reports that its search has finished.
            found.exec();
            child<QLineEdit>(dialog, "txtUser")->setText(shown.user);
            child<QLineEdit>(dialog, "txtPassword")->setText(shown.password);
            QCoreApplication::sendPostedEvents();
            save(dialog, dir, QStringLiteral("line-watch-dialog"));
        }
        zz::LineWatchWindow watchWindow(settings, &w);
        QString error;
        watchWindow.start(&error);
        watchWindow.show();
        QEventLoop arrived;
        QTimer look;
        // Checked every 50 ms. The loop quits once all four stations have rows, or after 5 s at
        // most.
        QObject::connect(&look, &QTimer::timeout, &arrived, [&] {
            if (child<QTableWidget>(watchWindow, "tblStations")->rowCount() == 4)
                arrived.quit();
        });
        look.start(50);
        QTimer::singleShot(5000, &arrived, &QEventLoop::quit);
        arrived.exec();
        // The event is not retained. It is published only after the window is watching, so the
        // window sees it live.
        publish(root + QStringLiteral("event"),
                QStringLiteral(R"("type":"alarm-raised","station":"A-03","alarm":"03","time":"%1")")
                    .arg(now),
                false);
        // The loop runs again so the event can be delivered. The row-count timer is still running
        // and can end this wait earlier.
        QTimer::singleShot(500, &arrived, &QEventLoop::quit);
        arrived.exec();
        QCoreApplication::sendPostedEvents();
        save(watchWindow, dir, QStringLiteral("line-watch"));
        watchWindow.close();
        // The broker is killed and reaped before the block ends, so it does not outlive the run.
        broker.kill();
        broker.waitForFinished();
    }

    // The listing of a sample set, as it goes to paper.
    zz::params::ParameterSet set;
    const char* texts[] = {"10", "4",  "1", "2", "2",   "1",   "5", "3",   "120", "300", "20",
                           "30", "10", "5", "6", "100", "100", "8", "400", "4",   "50",  "0"};
    // Each field of the set takes its text from the table above, in order.
    for (std::size_t i = 0; i < zz::params::kFieldCount; ++i)
        set.text[i] = QString::fromLatin1(texts[i]);
    set.groupInUse = true;
    QPrinter printer(QPrinter::HighResolution);
    // Printing goes to a PDF file in the output directory instead of to a printer.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QDir(dir).filePath(QStringLiteral("listing.pdf")));
    zz::print::printListing(printer, zz::print::valuesOfShownSet(set),
                            QStringLiteral("kqdata1.kqd"), QDateTime::currentDateTime());
    return 0;
}
