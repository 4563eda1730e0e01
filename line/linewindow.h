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
class QTimeEdit;
class QTableWidget;
class QTimer;
class QWidget;

namespace zz {

class Prompter;
namespace history {
class Recorder;
struct PendingChangeover;
} // namespace history
namespace line {
class LineChangeover;
struct CheckResult;
struct ChangeoverResult;
struct Recipe;
struct StationResult;
enum class UndoReason;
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
// fails) as one line::LineChangeover: "全体で元に戻す" rolls every station
// written back when one fails or the changeover is stopped; "確定まで試運転"
// keeps a good changeover in the history on trial until "確定" (or kqctl
// line confirm) confirms it, and rolls it back at its deadline. A line
// whose changeover was left overdue in the history is rolled back after a
// question before other work on it. The stations run side by side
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
    // The changeover on trial confirmed now ("確定").
    void confirmChangeover();
    // A changeover on trial waits for its confirmation.
    bool isOnTrial() const;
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
    // A good changeover is kept in the history on trial, waiting for "確定".
    void trialBegan();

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
    void showStation(int member, const line::StationResult& result);
    // What to do with the line's changeovers in the history before work on
    // it. Whether that work may go on.
    enum class Work { Open, Read, Write };
    bool settleKept(Work work);
    // `pending` (this window holds it) rolled back as a run of the window.
    void rollBackKept(const history::PendingChangeover& pending);
    // The changeover just written kept in the history on trial.
    void beginTrial();
    void pollTrial();
    // The trial decided: kept, or rolled back for `why`.
    void decideTrial(bool keep, line::UndoReason why);
    // A stop or a close while on trial: not confirmed, unless it was meanwhile.
    void abandonTrial();
    void showCountdown();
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
    QCheckBox* chkAtomic = nullptr;
    QCheckBox* chkTrial = nullptr;
    QTimeEdit* timTrial = nullptr; // how long the changeover is on trial
    QPushButton* cmdConfirm = nullptr;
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
    // The changeover running (the fleet's child), while it runs.
    line::LineChangeover* whole_ = nullptr;
    // The changeover on trial, as kept in the history; or the overdue one
    // being rolled back.
    std::unique_ptr<history::PendingChangeover> kept_;
    bool trialConfirmed_ = false;
    QTimer* trialPoll_ = nullptr;
    bool closeAfterRun_ = false; // the window closes once the run ends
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
