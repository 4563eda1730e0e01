#pragma once

#include "control/iobits.h"
#include "control/iohistory.h"
#include "history/recording.h"
#include "options/optionsdialog.h"
#include "params/changemarks.h"
#include "params/fields.h"
#include "params/heldvalues.h"
#include "params/parameterset.h"
#include "print/printselectwindow.h"
#include "session/session.h"
#include "transfer/blocks.h"

#include <QMainWindow>
#include <QPointer>

#include "prompt/prompter.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPrinter;
class QPushButton;
class QRadioButton;
class QTimer;

namespace zz {

class Prompter;
class SettingsStore;
class TransferWindow;
class HistoryWindow;
class UpDownControl;
class ValueLabel;

// frmMain: the main window. It holds the parameter set in its fields, the
// shared state of the running commands, every command button and menu item,
// and calls into the subsystems for the work of each command.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The window talks to the controller through `session`, which stays the
    // caller's and outlives the window.
    MainWindow(SettingsStore& settings, Prompter& prompter, session::Session& session,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // --- What the window shows and keeps ------------------------------------
    // The name of the set shown ("新規作成" for a new one).
    QString titleOfShowFile() const { return TitleOfShowFile; }
    // The port number the controller commands use.
    int portNo() const { return PortNo; }
    // The held values of the home-return, offset and sensor group.
    const params::HeldValues& held() const { return Held; }
    // A repeating move was told to stop.
    bool isMoveStopped() const { return IdouTeisi; }
    // The print selection window's results, kept between uses.
    const print::PrintSelection& printSelection() const { return PrintSelect; }
    // The settings the options dialog shows, as they stand.
    OptionsState options() const;
    // What the options dialog's "OK" does with the settings chosen: the port,
    // its device, the group shown, the snapshot before a write, the language
    // of the next start; the window laid out for them.
    void applyOptions(const OptionsState& chosen);

    // --- Modes and command locking -----------------------------------------
    bool isEditMode() const;
    void cmdModeChange_Click();
    // The command buttons and the menu commands that a running command
    // disables (see CommandLock).
    std::vector<QPushButton*> commandButtons() const;
    std::vector<QAction*> commandMenuItems() const;
    // Disables controls for its lifetime; at its end each gets back the state
    // it had, whatever way the command ended, so that a command run in move
    // mode never makes the edit commands usable.
    class CommandLock {
    public:
        enum class Scope {
            Buttons,  // the command buttons
            Commands, // the command buttons and the menu commands
            Wait,     // every button but Stop and the menus, while a reply is awaited
        };
        explicit CommandLock(MainWindow& window, Scope scope = Scope::Commands);
        ~CommandLock();
        CommandLock(const CommandLock&) = delete;
        CommandLock& operator=(const CommandLock&) = delete;

    private:
        std::vector<std::pair<QPointer<QWidget>, bool>> widgets_;
        std::vector<std::pair<QPointer<QAction>, bool>> actions_;
    };
    // True while a command started from a button, a menu item or a shortcut
    // runs, or while an exchange waits for the controller's reply: another
    // command asked for then is refused with a beep.
    bool isCommandRunning() const;

    // --- The parameter set ---------------------------------------------------
    QString fieldText(params::FieldId id) const;
    // Sets a field's value as another command would; a change sets its mark.
    void setFieldText(params::FieldId id, const QString& text);
    params::ParameterSet parameterSet() const;
    void setParameterSet(const params::ParameterSet& set);
    QWidget* fieldWidget(params::FieldId id) const { return fieldWidgets_[params::index(id)]; }

    params::ChangeMarks& marks() { return marks_; }
    const params::ChangeMarks& marks() const { return marks_; }
    // The sensor, home-return and offset fields take part in the set.
    bool parameterGroupInUse() const;
    // Whether unsaved changes exist: any value that the next save would
    // write changed, the group's too, shown or not.
    bool changedTest() const;
    // Whether the user may type the home-return and offset fields (the
    // option that lets them be changed).
    bool homeFieldsEditable() const;

    // --- Options and layout ----------------------------------------------------
    // Keeps and applies the devices chosen in the options dialog.
    void applyPortDevices(const QMap<int, QString>& before, const QMap<int, QString>& chosen);
    // The RS-232C lamp's hover text names the device of the current port.
    void showPortDevice();
    void mnuViewOption_Click();
    // Height and frames after the options dialog: tall with the parameter
    // group shown, compact without.
    void showParameterGroup();
    void setHomeFieldsEditable(bool editable);
    static constexpr int kCompactHeightTwips = 6585;
    static constexpr int kTallHeightTwips = 8950;
    int twipsToPixels(int twips) const;

    void showTitle();

    // --- File commands and closing -------------------------------------------
    void mnuFileNew_Click();
    void cmdFileOpen_Click();
    // Save and Save As tell whether the set was written.
    bool cmdSaveFile_Click();
    bool mnuFileSaveAs_Click();
    // Writes the shown set to `path` (its bare name goes into the file); on
    // success the set takes that name and counts as unchanged. A failure is
    // reported to the user and leaves the old file as it was.
    bool SaveFileAs(const QString& path);
    // Reads the file at `path` into the fields. A file that cannot be read
    // or holds no parameter set is reported and leaves them unchanged (false).
    bool openParameterFile(const QString& path);
    // Says that the file at `path` could not be read, and why.
    void reportUnreadableFile(const QString& path, const QString& reason);
    // Asks `question` (Yes, No, Cancel) before a command replaces the set:
    // Yes saves with `save`. True when the command goes on: No, or Yes and
    // the set was saved.
    bool goOnAfterSaveFirst(const QString& question, bool (MainWindow::*save)());
    // Opens the parameter file named on the command line (or by the desktop)
    // as "開く" opens the one chosen in its dialog; a file that cannot be
    // read is reported and the fields stay as they were.
    void openFileNamed(const QString& path);

    // --- Controller transfer (mainwindow_transfer.cpp) -----------------------------
    // Read and write commands of the buttons and menu items.
    void cmdGetfromCt_Click();
    void cmdLoadtoCt_Click();
    // Reads the six blocks, decoded, in read order ("02", "04", "00", "01",
    // "03", "05"), with the transfer window showing the steps. Nothing when
    // the read failed (the user has been told). The
    // port and the transfer window are closed after.
    // `operation`: whose words a failure is reported in.
    std::optional<std::vector<transfer::DecodedBlock>>
    ReadCtBlocks(session::Operation operation = session::Operation::Read);
    // Puts the blocks of a read into the fields and the held values.
    void ShowCtBlocks(const std::vector<transfer::DecodedBlock>& blocks);

    // --- Serial link (mainwindow_link.cpp) ----------------------------------------
    // The conversation itself is the session's (session/); the window asks
    // it and shows the results.
    //
    // True while an exchange of the session waits for its reply.
    bool isWaitingForReply() const;

    // The one place that turns a failure of the session into the window's
    // messages (the session's wording for `operation`, over `over` or the
    // window) and the alarm display. The link check's
    // messages and an open failure's come up over the window.
    void reportFailure(const session::Failure& failure, session::Operation operation,
                       QWidget* over = nullptr);

    // --- Verification and printing (mainwindow_verify.cpp, mainwindow_print.cpp) ---
    void cmdShogoFile_Click();
    // Compares the shown set with a file the user picks; changes nothing.
    void PosiDataFileShogo();
    void cmdShogoCt_Click();
    // Compares the shown set with the controller's blocks; changes nothing.
    void PosiDataCtShogo();
    void mnuFilePrint_Click();
    void mnuFilePageSetup_Click();

    // --- Controller operation (mainwindow_control.cpp) -------------------------------
    void cmdHome_Click();
    // Moves to the chosen position, or back and forth until Stop (ending at 1).
    void cmdSelectMove_Click();
    void cmdStop_Click();
    void cmdReset_Click();
    // Gives the move buttons and the mode switch back at the end of a move.
    void MoveHomeYuko();
    void mnuModeTrancefer_Click();
    void mnuModeGaibu_Click();
    void mnuViewCtVersion_Click();
    // Opens the I/O monitor (frmInputOutput), modal.
    void mnuShowInpOutp_Click();
    // One poll of the I/O monitor: link check and status read, the port
    // closed after. The status bytes, or the failure's name when it failed
    // (the user has been told).
    control::IoReading InputOutputPoll();

    // --- History ------------------------------------------------------------------
    // Where the sets read, written and verified are recorded; none: nothing
    // is recorded and the history window shows nothing.
    void setHistory(history::Recorder* recorder);
    history::Recorder* history() const { return history_; }
    // The history's place for the current port and `file`.
    history::Place historyPlace(const QString& file = {}) const;
    // Tells, once, what the history could not do (at a command's end).
    void tellHistoryNotice();
    void mnuViewHistory_Click();
    void mnuViewLine_Click();
    void mnuViewLineWatch_Click();
    // Puts a set from the history on screen as an unsaved set, asking first
    // about unsaved edits as Open does; false when the user kept the screen.
    bool loadHistorySet(const QByteArray& kqd, const QString& title);

private:
    // Binds every command to its buttons, menu items and shortcuts through
    // runCommand, the one place that keeps commands from running inside
    // each other.
    void bindCommands();
    void runCommand(const std::function<void()>& command);
    void mnuFileExit_Click();
    int commandDepth_ = 0;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The printer the setup and print commands share; made on first use.
    QPrinter& printer();
    std::shared_ptr<QPrinter> printer_;
    void setUpLink();
    void showTransferWindow(const QString& text);
    void closeTransferWindow();
    // Sets the session's port number from PortNo (reloaded from the settings
    // store when outside 1 to 3).
    void choosePort();
    // Runs one waiting procedure of the session: the port chosen, the other
    // commands greyed while it waits unless `lock` is false (a modal window
    // keeps them out of reach, or the command holds its own lock), the port
    // lamp brought up to date after.
    template <class Call> auto callSession(Call call, bool lock = true) {
        choosePort();
        std::optional<CommandLock> locked;
        if (lock)
            locked.emplace(*this, CommandLock::Scope::Wait);
        auto result = call(*session_);
        locked.reset();
        Timer1_Timer();
        return result;
    }
    session::Session* session_ = nullptr;

    // Closes the port; never while an exchange waits for its reply.
    void PortClose();
    // Shows a controller error reply ("0%%03") in the status area.
    void showControllerError(const QByteArray& reply);

    // The operator's field ("作業者") for the first question before a
    // write of this start (the names used before offered, the last or the
    // login name filled in); none once the operator is chosen.
    std::optional<TextField> operatorField() const;
    // The name typed there: kept for every entry recorded from now on and
    // shown in the status area; false, the user told, when it is empty.
    bool takeOperator(const QString& name);
    // `question` asked with the reason's field (and the operator's, the
    // first time): the reason, or nothing when the user cancelled, or gave
    // no operator or no reason where the settings require one (told then).
    std::optional<QString> askReason(const QString& question, PromptButtons buttons);
    // Whether a reason is required, and an approver may not apply: the
    // user's settings, the environment, the site's rules.
    bool reasonRequired() const;
    bool approverSeparate() const;

private:
    void buildMenus();
    void buildModeFrame();
    void buildEditFrame();
    void buildSensorFrame();
    void buildHomeFrame();
    void buildMoveFrame();
    void buildStatusFrame();
    void layoutWindow();
    void bindFields();
    void bindField(const params::FieldRule& rule);
    void moveFocusOnEnter(const params::FieldRule& rule);
    void checkOnLeaving(const params::FieldRule& rule);
    void chkChangeDirect_Click(bool on);
    // The user answered Yes to the rotation-direction question for the set
    // on screen (through "回転方向を変更する" or before a write); a set
    // opened, read or made new needs the answer again.
    bool reverseConfirmed_ = false;
    void setModeLabels(bool edit);
    void setFrameCaptionBold(QGroupBox* frame, bool bold);
    void fitHeight(int twips);
    void Timer1_Timer();

    QLineEdit* newField(const params::FieldRule& rule, QWidget* parent);
    QLabel* newFieldLabel(const params::FieldRule& rule, QWidget* parent);

    std::optional<FileChoice> chooseFile(const FileDialogRequest& request);
    void applyNewSet();
    // The status area's alarm display: lit with a code's digits and comment,
    // or dark with "No Error".
    void showAlarm(const QString& digits, const QString& comment);
    void showNoAlarm();
    // True while an alarm reset runs: its link check does not clear the
    // alarm display, only the controller's confirmation of the reset does.
    bool alarmResetRunning_ = false;
    // The held values take the group's fields (each rounded to its width),
    // so that both stand for the same set; fields that do not fit leave them.
    // Called whenever a group field changes.
    void takeHeldFromFields();

    // What the tests read and set up of the window's state (tests/support/windowaccess.h).
    friend struct MainWindowTestAccess;

    // --- Shared state -----------------------------------------------------
    QString TitleOfShowFile;
    int PortNo = 1;
    bool ParametaShow = false;
    bool HomeParaShow = false;
    // A write first reads the controller's set into the history (the
    // "SnapshotBeforeWrite" setting).
    bool SnapshotBeforeWrite = false;
    // The held values of the home-return, offset and sensor group
    // (Held.HomeVel, Held.RevOppoDir, ...): the integer forms of the group's
    // fields, which hold the set's values whether the group is shown or not.
    params::HeldValues Held;
    bool IdouTeisi = false;

    // --- Controls (names as the people who know the tool use them) --------------
    // Mode selection.
    QGroupBox* frmJog = nullptr;
    QPushButton* cmdModeChange = nullptr;
    QLabel* lblMoveMode = nullptr;
    QLabel* lblEditMode = nullptr;
    // Edit mode.
    QGroupBox* framPosiData = nullptr;
    QGroupBox* framDousaPara = nullptr;
    QGroupBox* framPosi = nullptr;
    QLabel* lblPosi1 = nullptr;
    QLabel* lblPosi2 = nullptr;
    QLabel* lblVel = nullptr;
    QLabel* lblAcc = nullptr;
    QLabel* lblGensoku = nullptr;
    QLabel* lblTimer = nullptr;
    QLabel* lblPosiNo1 = nullptr;
    QLabel* lblPosiNo2 = nullptr;
    QLabel* lblPulse1 = nullptr;
    QLabel* lblPulse2 = nullptr;
    QComboBox* comboVEL1 = nullptr;
    QComboBox* comboVEL2 = nullptr;
    ValueLabel* lblPosi1Acc = nullptr;
    ValueLabel* lblPosi2Acc = nullptr;
    ValueLabel* lblPosi1Gensoku = nullptr;
    ValueLabel* lblPosi2Gensoku = nullptr;
    UpDownControl* UpDown1 = nullptr;
    UpDownControl* UpDown2 = nullptr;
    UpDownControl* UpDownP1Gen = nullptr;
    UpDownControl* UpDownP2Gen = nullptr;
    QLineEdit* txtPosi1Timer = nullptr;
    QLineEdit* txtPosi2Timer = nullptr;
    QLineEdit* txtPosi1 = nullptr;
    QLineEdit* txtPosi2 = nullptr;
    QPushButton* cmdFileOpen = nullptr;
    QPushButton* cmdSaveFile = nullptr;
    QPushButton* cmdGetfromCt = nullptr;
    QPushButton* cmdLoadtoCt = nullptr;
    QPushButton* cmdShogoCt = nullptr;
    QPushButton* cmdShogoFile = nullptr;
    // Sensor group.
    QGroupBox* framParameta = nullptr;
    QLabel* lblSentanCount = nullptr;
    QLabel* lblNoWorkCount = nullptr;
    QLabel* lblRestartDelay = nullptr;
    QLabel* lblLowKaijoCnt = nullptr;
    QLabel* lblXXXCnt = nullptr;
    QLabel* lblHensu1 = nullptr;
    QLabel* lblHensu2 = nullptr;
    QLineEdit* txtSentanCount = nullptr;
    QLineEdit* txtNoWorkCount = nullptr;
    QLineEdit* txtRestartDelay = nullptr;
    QLineEdit* txtLowKaijoCnt = nullptr;
    QLineEdit* txtXXXCnt = nullptr;
    QLineEdit* txtHensu1 = nullptr;
    QLineEdit* txtHensu2 = nullptr;
    QCheckBox* chkChangeDirect = nullptr;
    QFrame* framChangeDirect = nullptr;
    QCheckBox* chkRevDir = nullptr;
    // Home-return group.
    QGroupBox* framHomePara = nullptr;
    QLabel* lblHomeSokudo = nullptr;
    QLabel* lblHomePosi = nullptr;
    QLabel* lblOffsetSokudo = nullptr;
    QLabel* lblOffsetPosi = nullptr;
    QLineEdit* txtHomeSokudo = nullptr;
    QLineEdit* txtHomePosi = nullptr;
    QLineEdit* txtOffsetSokudo = nullptr;
    QLineEdit* txtOffsetPosi = nullptr;
    // Move mode.
    QGroupBox* frmMove = nullptr;
    QPushButton* cmdHome = nullptr;
    QPushButton* cmdSelectMove = nullptr;
    QPushButton* cmdStop = nullptr;
    QGroupBox* framSelectPosi = nullptr;
    std::array<QRadioButton*, 3> optPosiNo{};
    QButtonGroup* optPosiNoGroup = nullptr;
    QLabel* lblKanryoiti = nullptr;
    QLabel* lblKanryoNo = nullptr;
    // Status.
    QGroupBox* frmTrancefer = nullptr;
    QPushButton* cmdReset = nullptr;
    QLabel* lblJotai = nullptr;
    QLabel* imgPortWhite = nullptr;
    QLabel* imgPortGreen = nullptr;
    QLabel* imgAlarmGreen = nullptr;
    QLabel* imgAlarmLed = nullptr;
    QLabel* lblError = nullptr;
    QLabel* lblNo = nullptr;
    QLabel* lblAlarmNo = nullptr;
    QLabel* lblErrorComment = nullptr;
    QLabel* lblFileName = nullptr;
    QLabel* lblShowName = nullptr;
    QLabel* lblOperator = nullptr;
    QLabel* lblOperatorName = nullptr;
    bool operatorChosen_ = false;
    // Menus.
    QMenu* mnuFile = nullptr;
    QAction* mnuFileNew = nullptr;
    QAction* mnuFileOpen = nullptr;
    QAction* mnuFileGetfromCt = nullptr;
    QAction* mnuFileSave = nullptr;
    QAction* mnuFileSaveAs = nullptr;
    QAction* mnuFileLoadtoCt = nullptr;
    QMenu* mnuFileShogo = nullptr;
    QAction* mnuCtShogo = nullptr;
    QAction* mnuShogoFile = nullptr;
    QAction* mnuFilePageSetup = nullptr;
    QAction* mnuFilePrint = nullptr;
    QAction* mnuFileExit = nullptr;
    QMenu* mnuView = nullptr;
    QAction* mnuViewOption = nullptr;
    QAction* mnuViewCtVersion = nullptr;
    QAction* mnuShowInpOutp = nullptr;
    QAction* mnuViewHistory = nullptr;
    QMenu* mnuViewLines = nullptr;
    QAction* mnuViewLine = nullptr;
    QAction* mnuViewLineWatch = nullptr;
    QMenu* mnuModeChnge = nullptr;
    QAction* mnuModeTrancefer = nullptr;
    QAction* mnuModeGaibu = nullptr;
    // Timers.
    QTimer* Timer1 = nullptr;

    // The transfer window while a transfer runs.
    std::unique_ptr<TransferWindow> frmTrance;
    // The print selection window's results, kept between uses.
    print::PrintSelection PrintSelect;

    // The file the shown set was opened from or last saved to; empty for a
    // new set or one read from the controller. Save writes there and only there.
    QString ownFilePath_;
    history::Recorder* history_ = nullptr;
    SettingsStore& settings_;
    Prompter& prompter_;

    std::array<QWidget*, params::kFieldCount> fieldWidgets_{};
    params::ChangeMarks marks_;

    // What the mode switch enables in edit mode and disables in move mode.
    std::vector<QWidget*> editModeWidgets_;
    std::vector<QAction*> editModeActions_;
    std::vector<QWidget*> sensorWidgets_;
    std::vector<QWidget*> homeWidgets_;
    std::vector<QWidget*> moveWidgets_;
};

} // namespace zz
