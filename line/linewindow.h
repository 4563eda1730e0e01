#pragma once

#include "line/linefile.h"
#include "line/outcome.h"
#include "line/plan.h"
#include "line/report.h"

#include "history/history.h"
#include "prompt/prompter.h"

#include <QDateTime>
#include <QDialog>
#include <QMap>

#include <functional>

#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;

namespace zz {

class Prompter;
namespace history {
class Recorder;
}
namespace line {
class Changeover;
struct CheckResult;
struct ChangeoverResult;
struct Recipe;
} // namespace line
namespace session {
class Fleet;
}

// frmLine: the stations of a production line, each with its device and
// recipe, checked against their recipes all at once ("全数確認"), planned
// ("計画": read, compared, and what a changeover would send, reviewed with
// a tick a row and saved as kqctl's plan file) or changed over to them
// ("選択に書き込み": the ticked rows after a plan, else the selected ones;
// snapshot, write, read-back, and the snapshot written back when anything
// fails). The stations run side by side
// on a session::Fleet, so the window stays responsive while they answer;
// "中止" sends nothing more (an exchange that waits ends as it would; a write
// that began ends and is checked). Stations
// are added, removed, reordered and edited in the table; the line is kept
// in a line file; the last run's result is kept as a report (PDF, CSV).
class LineWindow : public QDialog {
    Q_OBJECT
public:
    // A station's state: what became of it (line::Outcome, its words and
    // its name in the report).
    using State = line::Outcome;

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
    // Every station read and compared with its recipe, as the changeover
    // checks it: the rows that differ are ticked, the others cannot be.
    void planAll();
    // The last plan, while the table still holds the stations it was made
    // for (an edit, a move or another line drops it, as does a changeover).
    const std::optional<line::Plan>& plan() const { return plan_; }
    // The changeover of the ticked stations after a plan, else of the
    // selected ones, after one confirmation.
    void writeSelected();
    // "承認": the selected stations' recipes (all when none is selected)
    // approved by the operator with a reason, beside the saved line file.
    void approveSelected();
    // Who works here and the rules for it.
    struct OperatorRules {
        // The operator's field for the question of a changeover or an
        // approval, while none is chosen; the name typed there taken
        // (false, the user told, when it cannot be).
        std::function<std::optional<TextField>()> operatorField;
        std::function<bool(const QString&)> takeOperator;
        // A changeover needs a reason.
        bool reasonRequired = false;
        // An approver may not apply the recipe approved.
        bool approverSeparate = false;
    };
    void setOperatorRules(OperatorRules rules) { rules_ = std::move(rules); }
    void stop();
    bool isChecking() const;
    State state(int row) const;
    // Writes the last report to `path`: CSV when it ends in ".csv", else a
    // PDF. False, the user told, when it cannot be written.
    bool saveReport(const QString& path);
    // Writes the plan as kqctl's plan file: the ticked stations that differ
    // and every station that has nothing to send; a differing station left
    // unticked is left out, so that `kqctl line apply` does not write it
    // either. False, the user told, when there is no plan or it cannot be
    // written.
    bool savePlan(const QString& path);

    // Columns of the table.
    enum Column { ColState, ColName, ColDevice, ColRecipe, ColAlarm, ColTime, ColDifferences };

signals:
    // "全数確認" or a changeover ended: every station answered, failed or
    // was stopped.
    void checkFinished();

public:
    void reject() override;

private:
    void addStation();
    void removeStation();
    void moveStation(int by);
    void saveLine();
    void openChosen();
    void chooseReport();
    void setRow(int row, const line::Station& station);
    void showState(int row, State state, const QString& text = {});
    void showResult(int row, State state, const QString& details, const QString& alarm = {});
    void beginRun(line::Report::Kind kind);
    // The stations of `rows` with their recipes (each good) on the fleet,
    // a member each; false, the user told, when two are one controller.
    bool buildFleet(const std::vector<int>& rows, std::vector<line::Recipe> recipes);
    void showCheck(int row, const line::CheckResult& result);
    void showChangeover(int member, const line::ChangeoverResult& result);
    void showPlan(int row, line::StationPlan plan);
    // The opened row's plan in the pane under the table.
    void showDetails();
    // The plan dropped: its ticks, its pane.
    void dropPlan();
    // The plan is dropped when the table no longer holds its stations.
    void stationEdited(int row, int column);
    bool ticked(int row) const;
    void choosePlanFile();
    void endRun();
    void setEditing(bool enabled);
    // The columns sized to their contents, the state and the time at least as
    // wide as the widest text they show while a run works.
    void fitColumns();

    QTableWidget* tblStations = nullptr;
    QPushButton* cmdOpen = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdRemove = nullptr;
    QPushButton* cmdUp = nullptr;
    QPushButton* cmdDown = nullptr;
    QPushButton* cmdCheckAll = nullptr;
    QPushButton* cmdPlan = nullptr;
    QPushButton* cmdSavePlan = nullptr;
    QPushButton* cmdWriteSelected = nullptr;
    QPushButton* cmdApprove = nullptr;
    QCheckBox* chkResetAfterWrite = nullptr;
    QPushButton* cmdStop = nullptr;
    QPushButton* cmdReport = nullptr;
    QPushButton* cmdClose = nullptr;
    QWidget* planPane = nullptr;
    QLabel* lblPlanDetails = nullptr;
    QTableWidget* tblPlanDetails = nullptr;

    QMap<int, QString> stored_;
    history::Recorder* history_;
    Prompter& prompter_;
    OperatorRules rules_;
    // The question of a changeover or an approval with the reason's field
    // (and the operator's, while none is chosen): the reason typed, or
    // nothing when cancelled or refused (told then).
    std::optional<QString> askWithReason(const QString& question, bool required,
                                         const QString& refusal);
    // The changeover's reason, on the entries it records while it runs.
    std::optional<history::ReasonScope> reason_;
    QString path_;
    // The run's stations, a member each; its jobs are its children.
    std::unique_ptr<session::Fleet> fleet_;
    std::vector<int> memberRow_;        // each member's row
    std::vector<line::Recipe> recipes_; // each member's recipe
    std::vector<State> states_;
    line::Report run_;                // the run going on
    std::vector<QDateTime> answered_; // each row's last answer
    std::vector<bool> inRun_;         // the rows the run takes
    // The plan being made or the last one made, a station a row.
    std::optional<line::Plan> plan_;
    // The last check's or changeover's result; empty before the first.
    std::optional<line::Report> report_;
    // What the tests read of the window's state (tests/support/windowaccess.h).
    friend struct LineWindowTestAccess;
};

} // namespace zz
