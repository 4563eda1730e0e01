#pragma once

#include "line/linefile.h"

#include <QDateTime>
#include <QDialog>
#include <QMap>

#include <memory>
#include <vector>

class QPushButton;
class QTableWidget;

namespace zz {

class Prompter;
namespace history {
class Recorder;
}
namespace link {
class SerialPort;
}
namespace session {
class Session;
}

// frmLine: the stations of a production line, each with its device and
// recipe, checked against their recipes all at once ("全数確認"). The window
// stays responsive while the stations answer; "中止" sends nothing more
// (an exchange that waits ends as it would). Stations are added, removed,
// reordered and edited in the table; the line is kept in a line file.
class LineWindow : public QDialog {
    Q_OBJECT
public:
    enum class State { NotChecked, Checking, Matches, Differs, Alarm, NoAnswer, Failed, Stopped };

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
    void stop();
    bool isChecking() const { return running_ > 0; }
    State state(int row) const;

    QTableWidget* tblStations = nullptr;
    QPushButton* cmdOpen = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdRemove = nullptr;
    QPushButton* cmdUp = nullptr;
    QPushButton* cmdDown = nullptr;
    QPushButton* cmdCheckAll = nullptr;
    QPushButton* cmdStop = nullptr;
    QPushButton* cmdClose = nullptr;

    // Columns of the table.
    enum Column { ColState, ColName, ColDevice, ColRecipe, ColAlarm, ColTime, ColDifferences };

signals:
    // "全数確認" ended: every station answered, failed or was stopped.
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
    void setRow(int row, const line::Station& station);
    void showState(int row, State state, const QString& text = {});
    void finishProbe(Probe& probe);
    void setEditing(bool enabled);

    QMap<int, QString> stored_;
    history::Recorder* history_;
    Prompter& prompter_;
    QString path_;
    std::vector<std::unique_ptr<Probe>> probes_;
    std::vector<State> states_;
    int running_ = 0;
    bool stopping_ = false;
};

} // namespace zz
