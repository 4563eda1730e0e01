#pragma once

#include <QDialog>

#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace zz {

class SettingsStore;
class UpDownControl;

// The user settings the dialog shows and changes.
struct OptionsState {
    int portNo = 1;
    bool parametaShow = false;
    bool homeParaShow = false;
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

    QTabWidget* tabs = nullptr;
    QLabel* lblPortNo = nullptr;
    QLineEdit* txtPortNo = nullptr;
    UpDownControl* UpDown1 = nullptr;
    QLabel* lblPortComment = nullptr;
    QLabel* lblHyoujiComment = nullptr;
    QCheckBox* chkParametaShow = nullptr;
    QGroupBox* framParaShow = nullptr;
    QCheckBox* chkHomeParaShow = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdApply = nullptr;

private:
    void cmdOK_Click();
    void chkParametaShow_Changed(bool ticked);

    OptionsState current_;
    const SettingsStore& settings_;
    std::optional<OptionsState> result_;
};

} // namespace zz
