#pragma once

#include <QDialog>
#include <QString>

#include <array>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace zz {

class Prompter;

namespace print {

// What the print selection window leaves for the print command. The main
// window keeps it between uses: GridPosiPrint and FilePosiPrint change only
// with "ＯＫ".
struct PrintSelection {
    bool PrintCancel = false;   // the user cancelled
    bool GridPosiPrint = false; // print the shown set
    bool FilePosiPrint = false; // print the set of a file
    QString PrintPosiFileName;  // full path of the chosen file
    QString PrintFileTitle;     // its name without the folder
};

// frmPrintSelect "印刷設定": the choice between the shown set and a file.
// Closing it by its frame or with Escape counts as "キャンセル".
class PrintSelectWindow : public QDialog {
    Q_OBJECT
public:
    PrintSelectWindow(Prompter& prompter, const PrintSelection& kept, QWidget* parent = nullptr);

    const PrintSelection& selection() const { return selection_; }

    void optPrintPosi_Click();
    void cmdSelectPosiFile_Click();
    void cmdPrintSet_Click();
    void cmdPrintCancel_Click();

    void reject() override;

private:
    QLabel* lblPrintSet = nullptr;
    QGroupBox* frmPrintPosi = nullptr;
    std::array<QRadioButton*, 2> optPrintPosi{};
    QLabel* lblPrintPosiName = nullptr;
    QPushButton* cmdSelectPosiFile = nullptr;
    QPushButton* cmdPrintSet = nullptr;
    QPushButton* cmdPrintCancel = nullptr;

    Prompter& prompter_;
    PrintSelection selection_;
};

} // namespace print
} // namespace zz
