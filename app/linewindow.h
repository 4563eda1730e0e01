#pragma once

#include "line/linefile.h"
#include "line/report.h"

#include <QDateTime>
#include <QDialog>
#include <QMap>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QPushButton;
class QTableWidget;

namespace zz {

class Prompter;
namespace history {
class Recorder;
}
namespace line {
struct ChangeoverResult;
struct Recipe;
} // namespace line
namespace link {
class SerialPort;
}
namespace session {
class Session;
}

// frmLine: the stations of a production line, each with its device and
// recipe, checked against their recipes all at once ("全数確認") or changed
// over to them ("選択に書き込み": snapshot, write, read-back, and the
// snapshot written back when anything fails). The window stays responsive
// while the stations answer; "中止" sends nothing more (an exchange that
// waits ends as it would; a write that began ends and is checked). Stations
// are added, removed, reordered and edited in the table; the line is kept
// in a line file; the last run's result is kept as a report (PDF, CSV).
class LineWindow : public QDialog {
    Q_OBJECT
public:
    enum class State {
        NotChecked,
        Checking,
        Matches,
        Differs,
        Alarm,
        NoAnswer,
        Failed,
        Stopped,
        Writing,
        Written,        // the recipe written and read back equal
        RolledBack,     // failed, and the snapshot is back (read back equal)
        RollbackFailed, // failed, and the snapshot could not be confirmed back
        NotWritten,     // refused or failed before the first block: untouched
    };

    // `stored`: the devices the port numbers 1 to 3 stand for; `history`
    // (may be null) records each read.
    LineWindow(QMap<int, QString> stored, history::Recorder* history, Prompter& prompter,
               QWidget* parent = nullptr);
    ~LineWindow() override;

    // The line file at `path` in the table; false, the user told, when it
    // cannot be read.
    bool openLine(const QString& path);
    // The stations as the table holds them.
    line::Line line() const;
    void checkAll();
    // The changeover of the selected stations, after one confirmation.
    void writeSelected();
    void stop();
    bool isChecking() const { return running_ > 0; }
    State state(int row) const;
    // Writes the last report to `path`: CSV when it ends in ".csv", else a
    // PDF. False, the user told, when it cannot be written.
    bool saveReport(const QString& path);

    QTableWidget* tblStations = nullptr;
    QPushButton* cmdOpen = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdRemove = nullptr;
    QPushButton* cmdUp = nullptr;
    QPushButton* cmdDown = nullptr;
    QPushButton* cmdCheckAll = nullptr;
    QPushButton* cmdWriteSelected = nullptr;
    QCheckBox* chkResetAfterWrite = nullptr;
    QPushButton* cmdStop = nullptr;
    QPushButton* cmdReport = nullptr;
    QPushButton* cmdClose = nullptr;

    // Columns of the table.
    enum Column { ColState, ColName, ColDevice, ColRecipe, ColAlarm, ColTime, ColDifferences };

signals:
    // "全数確認" or a changeover ended: every station answered, failed or
    // was stopped.
    void checkFinished();

public:
    void reject() override;

private:
    struct Probe;
    void addStation();
    void removeStation();
    void moveStation(int by);
    void saveLine();
    void openChosen();
    void chooseReport();
    void setRow(int row, const line::Station& station);
    void showState(int row, State state, const QString& text = {});
    void showResult(int row, State state, const QString& details, const QString& alarm = {});
    // A station's port and session for a run; its row shows it started.
    Probe& startProbe(int row, const line::Station& station, line::Recipe recipe);
    void beginRun(line::Report::Kind kind);
    void showChangeover(const Probe& probe, const line::ChangeoverResult& result);
    void finishProbe(Probe& probe);
    void endRun();
    void setEditing(bool enabled);
    // The columns sized to their contents, the state and the time at least as
    // wide as the widest text they show while a run works.
    void fitColumns();

    QMap<int, QString> stored_;
    history::Recorder* history_;
    Prompter& prompter_;
    QString path_;
    std::vector<std::unique_ptr<Probe>> probes_;
    std::vector<State> states_;
    int running_ = 0;
    bool stopping_ = false;
    line::Report run_;                // the run going on
    std::vector<QDateTime> answered_; // each row's last answer
    std::vector<bool> inRun_;         // the rows the run takes
    // The last check's or changeover's result; empty before the first.
    std::optional<line::Report> report_;
    // What the tests read of the window's state (tests/support/windowaccess.h).
    friend struct LineWindowTestAccess;
};

} // namespace zz
