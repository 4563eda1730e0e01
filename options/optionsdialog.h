#pragma once

#include "common/language.h"
#include "devices/serialdevices.h"

#include <QDialog>
#include <QMap>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace zz {

class SettingsStore;
class UpDownControl;

// The user settings the dialog shows and changes.
struct OptionsState {
    int portNo = 1;
    bool parametaShow = false;
    bool homeParaShow = false;
    // The device each port number maps to by the user's choice (the
    // "PortDeviceN" settings); a number not in it opens the platform's
    // default device.
    QMap<int, QString> portDevices = {};
    // Mappings given on the command line: shown, not changed.
    QMap<int, QString> fixedDevices = {};
    // A write first reads the controller's set into the history.
    bool snapshotBeforeWrite = false;
    // A write, a restore and a changeover need a reason ("RequireReason");
    // the operator who approved a recipe may not apply it ("SeparateApprover").
    bool requireReason = false;
    bool separateApprover = false;
    // The site's rules (/etc/zozavado/policy.conf) set them: shown ticked, not changed.
    bool requireReasonFixed = false;
    bool separateApproverFixed = false;
    // The language of the texts from the next start on ("Language").
    LanguageChoice language = LanguageChoice::Automatic;
    bool operator==(const OptionsState&) const = default;
};

// frmOptions: a modal dialog that reads its starting state from the main
// window's settings and, on "OK", hands back the new ones. It never touches
// the main window itself.
class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    OptionsDialog(const OptionsState& current, const SettingsStore& settings,
                  QWidget* parent = nullptr);

    // The settings chosen with "OK"; nothing after "ｷｬﾝｾﾙ", "閉じる" or Escape.
    std::optional<OptionsState> result() const { return result_; }

    // Where the list of serial devices comes from (devices::serialDevices() by
    // default); asked again every second while the dialog is open.
    void setDeviceSource(std::function<QList<devices::SerialDevice>()> source);
    // Looks for devices plugged in or pulled out.
    void refreshDevices();

private:
    QTabWidget* tabs = nullptr;
    QLabel* lblPortNo = nullptr;
    QLineEdit* txtPortNo = nullptr;
    UpDownControl* UpDown1 = nullptr;
    QLabel* lblPortComment = nullptr;
    QLabel* lblHyoujiComment = nullptr;
    QCheckBox* chkParametaShow = nullptr;
    QGroupBox* framParaShow = nullptr;
    QLabel* lblPortDevice = nullptr;
    QComboBox* cboPortDevice = nullptr;
    QLabel* lblDeviceComment = nullptr;
    QTimer* timerDevices = nullptr;
    QCheckBox* chkHomeParaShow = nullptr;
    QCheckBox* chkSnapshotBeforeWrite = nullptr;
    QCheckBox* chkRequireReason = nullptr;
    QCheckBox* chkSeparateApprover = nullptr;
    QLabel* lblLanguage = nullptr;
    QComboBox* cboLanguage = nullptr;
    QLabel* lblLanguageNote = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdApply = nullptr;

    void cmdOK_Click();
    void chkParametaShow_Changed(bool ticked);
    void showDeviceOf(int portNo);
    void keepDeviceOf(int portNo);
    QString chosenDevice() const;

    OptionsState current_;
    const SettingsStore& settings_;
    std::optional<OptionsState> result_;
    std::function<QList<devices::SerialDevice>()> deviceSource_;
    QList<devices::SerialDevice> devices_;
    int shownPort_ = 0;
};

} // namespace zz
