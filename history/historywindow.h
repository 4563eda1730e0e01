#pragma once

#include "history/history.h"
#include "params/parameterset.h"

#include <QDialog>
#include <QMap>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;

namespace zz {

// frmHistory: the sets read from, written to and verified against the
// controllers, newest first. The values of the entry selected; two entries,
// or one and the set on screen, side by side with the verification's words
// for what differs; an entry put on screen or saved as a parameter file.
// Modal, as the program's other windows.
class HistoryWindow : public QDialog {
    Q_OBJECT
public:
    struct Hooks {
        // The set on screen.
        std::function<params::ParameterSet()> screenSet;
        // Puts an entry's set on screen; false when the user kept the screen.
        std::function<bool(const QByteArray& kqd, const QString& title)> load;
        // Saves an entry's set as a parameter file the user names.
        std::function<void(const QByteArray& kqd)> save;
        // Tells the user what the history has to say (a database set aside).
        std::function<void(const QString& notice)> tell;
        // The devices the port numbers 1 to 3 stand for, for a typed name.
        QMap<int, QString> ports;
        // The file the audit report goes to, chosen by the user (a name
        // ending in .pdf or .csv) from `suggested`; empty when cancelled.
        std::function<QString(const QString& suggested)> chooseReportFile;
    };
    HistoryWindow(history::Store& store, Hooks hooks, QWidget* parent = nullptr);

    // Reads the entries again, with the filters.
    void refresh();
    // The most entries the list shows, the newest.
    static constexpr int kShownEntries = 2000;
    // The entries listed, in the list's order.
    const std::vector<history::Entry>& entries() const { return entries_; }
    // Selects the rows of the entries with these ids.
    void selectEntries(const QList<qint64>& ids);

private:
    QLabel* lblDevice = nullptr;
    QComboBox* cboDevice = nullptr;
    QLabel* lblOperation = nullptr;
    QComboBox* cboOperation = nullptr;
    QTableWidget* lstEntries = nullptr;
    QLabel* lblValues = nullptr;
    QTableWidget* tblValues = nullptr;
    QLabel* lblCompare = nullptr;
    QPushButton* cmdCompare = nullptr;
    QPushButton* cmdLoad = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdVerify = nullptr;
    QPushButton* cmdClose = nullptr;
    QLabel* lblChain = nullptr; // the chain's newest link, a check's result
    QLabel* lblPeriod = nullptr;
    QDateEdit* dteFrom = nullptr;
    QDateEdit* dteTo = nullptr;
    QPushButton* cmdAudit = nullptr;

    std::vector<const history::Entry*> selected() const;
    void showSelected();
    void compare();
    void loadSelected();
    void saveSelected();
    // Checks the whole chain and says what it found in lblChain.
    void verifyChain();
    void showNewestLink();
    // The audit report of the period and the device chosen, saved as a PDF
    // or a CSV file the user names.
    void saveAuditReport();
    // The device filter as chosen or typed; nothing for every device.
    std::optional<QStringList> chosenDevices() const;
    // The values of a set, side by side with another's when given; a
    // value outside the blocks a side knows is greyed and not compared.
    void showValues(const QStringList& headers, const QByteArray& a, const QStringList& knowsA,
                    const std::optional<QByteArray>& b, const QStringList& knowsB);

    history::Store& store_;
    Hooks hooks_;
    std::vector<history::Entry> entries_;
    QStringList devices_; // the devices the history has entries of
};

} // namespace zz
