/*
 * Implements the line window's table of stations and its check of all stations against their
 * recipes. Rows hold name, device and recipe as editable cells, with states_ kept index for index
 * beside them; opening, adding, removing and moving rows keep both in step. checkAll starts one
 * Probe per station, each owning a port and session that read the controller's blocks and compare
 * them with the recipe. running_ counts the probes still out, and the last one through finishProbe
 * re-enables editing and emits checkFinished. stop sets stopping_ so that each session closes its
 * port at its next chance.
 */
#include "app/linewindow.h"

#include "files/kqdfile.h"
#include "history/recording.h"
#include "prompt/prompter.h"
#include "session/connection.h"
#include "verify/comparison.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace zz {

// One station's share of a run: its row, the recipe path after resolution, the parameter set built
// from that recipe, and its connection's port and session. session is declared after port, so it
// is destroyed first.
struct LineWindow::Probe {
    int row = 0;
    QString recipe;
    params::ParameterSet set;
    std::unique_ptr<link::SerialPort> port;
    std::unique_ptr<session::Session> session;
};

namespace {

// Display names and patterns alternate, separated by '|', as handed to the prompter's file dialog.
const QString kLineFilter =
    QStringLiteral("ラインファイル(*.kqline)|*.kqline|すべてのファイル(*.*)|*.*");
const QString kKqdFilter =
    QStringLiteral("ＫＱデータファイル(*.kqd)|*.kqd|すべてのファイル(*.*)|*.*");

// Selectable and enabled but not editable, so these cells stay read-only even while the table's
// edit triggers are on.
QTableWidgetItem* fixedCell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// States without a case here, such as Writing or Written, give an empty text.
QString stateText(LineWindow::State state) {
    switch (state) {
    case LineWindow::State::NotChecked:
        return QStringLiteral("未確認");
    case LineWindow::State::Checking:
        return QStringLiteral("確認中");
    case LineWindow::State::Matches:
        return QStringLiteral("一致");
    case LineWindow::State::Differs:
        return QStringLiteral("相違");
    case LineWindow::State::Alarm:
        return QStringLiteral("アラーム");
    case LineWindow::State::NoAnswer:
        return QStringLiteral("応答なし");
    case LineWindow::State::Failed:
        return QStringLiteral("エラー");
    case LineWindow::State::Stopped:
        return QStringLiteral("中止");
    }
    return {};
}

// Green for Matches, orange for Differs, red for Alarm, NoAnswer and Failed, grey for every other
// state.
QColor stateColor(LineWindow::State state) {
    switch (state) {
    case LineWindow::State::Matches:
        return QColor(0, 160, 0);
    case LineWindow::State::Differs:
        return QColor(230, 140, 0);
    case LineWindow::State::Alarm:
    case LineWindow::State::NoAnswer:
    case LineWindow::State::Failed:
        return QColor(210, 0, 0);
    default:
        return QColor(128, 128, 128);
    }
}

} // namespace

LineWindow::LineWindow(QMap<int, QString> stored, history::Recorder* history, Prompter& prompter,
                       QWidget* parent)
    : QDialog(parent)
    , stored_(std::move(stored))
    , history_(history)
    , prompter_(prompter) {
    setObjectName(QStringLiteral("frmLine"));
    setWindowTitle(QStringLiteral("ライン"));

    // Seven columns in the order of the Column enum, which indexes them throughout.
    tblStations = new QTableWidget(0, 7, this);
    tblStations->setObjectName(QStringLiteral("tblStations"));
    tblStations->setAccessibleName(QStringLiteral("ステーションの一覧"));
    tblStations->setHorizontalHeaderLabels({QStringLiteral("状態"), QStringLiteral("ステーション"),
                                            QStringLiteral("デバイス"), QStringLiteral("レシピ"),
                                            QStringLiteral("アラーム"), QStringLiteral("確認時刻"),
                                            QStringLiteral("相違")});
    tblStations->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblStations->verticalHeader()->hide();
    tblStations->horizontalHeader()->setStretchLastSection(true);
    // Tab moves focus out of the table instead of from cell to cell, so the buttons stay reachable
    // by keyboard.
    tblStations->setTabKeyNavigation(false);

    auto button = [this](const QString& text, const char* name, const QString& accessible) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1StringView(name));
        b->setAccessibleName(accessible);
        return b;
    };
    cmdOpen = button(QStringLiteral("開く(&O)..."), "cmdOpen", QStringLiteral("開く"));
    cmdSave = button(QStringLiteral("保存(&S)..."), "cmdSave", QStringLiteral("保存"));
    cmdAdd = button(QStringLiteral("追加(&A)..."), "cmdAdd", QStringLiteral("追加"));
    cmdRemove = button(QStringLiteral("削除(&R)"), "cmdRemove", QStringLiteral("削除"));
    cmdUp = button(QStringLiteral("上へ(&U)"), "cmdUp", QStringLiteral("上へ"));
    cmdDown = button(QStringLiteral("下へ(&W)"), "cmdDown", QStringLiteral("下へ"));
    cmdCheckAll = button(QStringLiteral("全数確認(&C)"), "cmdCheckAll", QStringLiteral("全数確認"));
    cmdCheckAll->setToolTip(
        QStringLiteral("すべてのステーションのデータを読み込み、レシピと照合します。"));
    cmdStop = button(QStringLiteral("中止(&T)"), "cmdStop", QStringLiteral("中止"));
    // Stop is enabled only while a run goes on; setEditing switches it opposite to the other
    // buttons.
    cmdStop->setEnabled(false);
    cmdClose = button(QStringLiteral("閉じる"), "cmdClose", QStringLiteral("閉じる"));

    auto* edit = new QHBoxLayout;
    for (QPushButton* b : {cmdOpen, cmdSave, cmdAdd, cmdRemove, cmdUp, cmdDown})
        edit->addWidget(b);
    edit->addStretch();
    auto* run = new QHBoxLayout;
    run->addWidget(cmdCheckAll);
    run->addWidget(cmdStop);
    run->addStretch();
    run->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(edit);
    layout->addWidget(tblStations, 1);
    layout->addLayout(run);
    resize(960, 480);

    connect(cmdOpen, &QPushButton::clicked, this, &LineWindow::openChosen);
    connect(cmdSave, &QPushButton::clicked, this, &LineWindow::saveLine);
    connect(cmdAdd, &QPushButton::clicked, this, &LineWindow::addStation);
    connect(cmdRemove, &QPushButton::clicked, this, &LineWindow::removeStation);
    connect(cmdUp, &QPushButton::clicked, this, [this] { moveStation(-1); });
    connect(cmdDown, &QPushButton::clicked, this, [this] { moveStation(1); });
    connect(cmdCheckAll, &QPushButton::clicked, this, &LineWindow::checkAll);
    connect(cmdStop, &QPushButton::clicked, this, &LineWindow::stop);
    // Close goes through reject, which refuses while stations are still being checked.
    connect(cmdClose, &QPushButton::clicked, this, &LineWindow::reject);
}

LineWindow::~LineWindow() = default;

// Reached by the Close button and by Escape, so neither closes the window while sessions still
// hold callbacks into it.
void LineWindow::reject() {
    // Not while stations still answer: "中止" first.
    if (isChecking()) {
        prompter_.beep();
        return;
    }
    QDialog::reject();
}

// Writes a whole row: editable name, device and recipe, the other cells fixed and empty, and the
// state reset to NotChecked.
void LineWindow::setRow(int row, const line::Station& station) {
    tblStations->setItem(row, ColState, fixedCell(stateText(State::NotChecked)));
    tblStations->setItem(row, ColName, new QTableWidgetItem(station.name));
    tblStations->setItem(row, ColDevice, new QTableWidgetItem(station.device));
    tblStations->setItem(row, ColRecipe, new QTableWidgetItem(station.recipe));
    tblStations->setItem(row, ColAlarm, fixedCell(QString()));
    tblStations->setItem(row, ColTime, fixedCell(QString()));
    tblStations->setItem(row, ColDifferences, fixedCell(QString()));
    // states_ grows when row is past its end, so the showState below can index it; the ColState
    // item set first is what showState paints.
    if (size_t(row) >= states_.size())
        states_.resize(size_t(row) + 1, State::NotChecked);
    states_[size_t(row)] = State::NotChecked;
    showState(row, State::NotChecked);
}

// When the file cannot be read, the user is told and the table, states and path stay as they were.
bool LineWindow::openLine(const QString& path) {
    QString error;
    const auto read = line::readLineFile(path, &error);
    if (!read) {
        prompter_.inform(this, error);
        return false;
    }
    path_ = path;
    // Clearing to zero rows first drops every old item and state, so no old cell survives into the
    // new rows.
    tblStations->setRowCount(0);
    states_.clear();
    tblStations->setRowCount(int(read->stations.size()));
    for (int row = 0; row < int(read->stations.size()); ++row)
        setRow(row, read->stations[size_t(row)]);
    tblStations->resizeColumnsToContents();
    setWindowTitle(QStringLiteral("ライン - %1").arg(QFileInfo(path).fileName()));
    return true;
}

// One Station per table row in row order, each text trimmed; a missing cell reads as empty.
line::Line LineWindow::line() const {
    line::Line l;
    for (int row = 0; row < tblStations->rowCount(); ++row) {
        auto text = [&](int column) {
            const QTableWidgetItem* item = tblStations->item(row, column);
            return item ? item->text().trimmed() : QString();
        };
        l.stations.push_back({text(ColName), text(ColDevice), text(ColRecipe)});
    }
    return l;
}

// Rows outside states_ read as NotChecked instead of indexing past its end.
LineWindow::State LineWindow::state(int row) const {
    return size_t(row) < states_.size() ? states_[size_t(row)] : State::NotChecked;
}

// Needs row inside states_ and an item in its ColState cell. A non-empty text replaces the state's
// label, as the progress counts do, while the colour still follows the state.
void LineWindow::showState(int row, State state, const QString& text) {
    states_[size_t(row)] = state;
    QTableWidgetItem* item = tblStations->item(row, ColState);
    item->setText(QStringLiteral("● ") + (text.isEmpty() ? stateText(state) : text));
    item->setForeground(stateColor(state));
}

void LineWindow::openChosen() {
    FileDialogRequest r;
    r.title = QStringLiteral("ラインファイルを開く");
    r.filter = kLineFilter;
    r.defaultExtension = QStringLiteral("kqline");
    r.fileMustExist = true;
    if (const auto choice = prompter_.chooseFile(this, r))
        openLine(choice->path);
}

void LineWindow::saveLine() {
    const line::Line l = line();
    // A line that could not be read back is not written.
    QString error;
    // Serialises the table and parses it back; any error that parse reports is shown, and no file
    // is asked for or written.
    if (!line::parseLine(line::lineText(l), &error)) {
        prompter_.inform(this, QStringLiteral("ラインを保存できません。\r\n%1").arg(error));
        return;
    }
    FileDialogRequest r;
    r.kind = FileDialogRequest::Kind::Save;
    r.title = QStringLiteral("ラインファイルを保存");
    r.filter = kLineFilter;
    // Suggests the current file's name, or line1.kqline for a line never saved.
    r.initialName = path_.isEmpty() ? QStringLiteral("line1.kqline") : QFileInfo(path_).fileName();
    r.defaultExtension = QStringLiteral("kqline");
    r.confirmOverwrite = true;
    r.pathMustExist = true;
    const auto choice = prompter_.chooseFile(this, r);
    if (!choice)
        return;
    // Recipes named relative to the old file's folder stay the same files.
    line::Line kept = l;
    // recipePath resolves each recipe against the old file, and recipeEntry names that same file
    // from the new one; a line never saved keeps its entries, which addStation made full paths.
    if (!path_.isEmpty()) {
        for (line::Station& s : kept.stations)
            s.recipe = line::recipeEntry(choice->path, line::recipePath(path_, s));
    }
    if (!line::writeLineFile(choice->path, kept, &error)) {
        prompter_.inform(this, QStringLiteral("ラインファイルに保存できませんでした。\r\n%1\r\n%2")
                                   .arg(QDir::toNativeSeparators(choice->path), error));
        return;
    }
    path_ = choice->path;
    // The table shows the rewritten entries; kept holds one station per row because line() built
    // it from every row.
    for (int row = 0; row < tblStations->rowCount(); ++row)
        tblStations->item(row, ColRecipe)->setText(kept.stations[size_t(row)].recipe);
    setWindowTitle(QStringLiteral("ライン - %1").arg(QFileInfo(path_).fileName()));
}

void LineWindow::addStation() {
    FileDialogRequest r;
    r.title = QStringLiteral("ステーションのレシピを選ぶ");
    r.filter = kKqdFilter;
    r.defaultExtension = QStringLiteral("kqd");
    r.fileMustExist = true;
    const auto choice = prompter_.chooseFile(this, r);
    if (!choice)
        return;
    const int row = tblStations->rowCount();
    tblStations->setRowCount(row + 1);
    // With a saved line the chosen file is entered as recipeEntry names it from the line file;
    // otherwise as the full chosen path.
    const QString recipe = path_.isEmpty() ? choice->path : line::recipeEntry(path_, choice->path);
    // A new row is named with its 1-based row number and starts on device "1".
    setRow(row, {QStringLiteral("ステーション%1").arg(row + 1), QStringLiteral("1"), recipe});
    tblStations->setCurrentCell(row, ColName);
    tblStations->editItem(tblStations->item(row, ColName));
}

void LineWindow::removeStation() {
    const int row = tblStations->currentRow();
    if (row < 0)
        return;
    tblStations->removeRow(row);
    // states_ loses the same index, so it stays in step with the rows.
    states_.erase(states_.begin() + row);
}

void LineWindow::moveStation(int by) {
    const int row = tblStations->currentRow();
    const int to = row + by;
    // Nothing happens without a current row or when the move would leave the table, as Up on the
    // first row.
    if (row < 0 || to < 0 || to >= tblStations->rowCount())
        return;
    for (int column = 0; column < tblStations->columnCount(); ++column) {
        // takeItem detaches the items without deleting them, so each cell's item, with its text
        // and colour, simply changes row.
        QTableWidgetItem* a = tblStations->takeItem(row, column);
        QTableWidgetItem* b = tblStations->takeItem(to, column);
        tblStations->setItem(row, column, b);
        tblStations->setItem(to, column, a);
    }
    std::swap(states_[size_t(row)], states_[size_t(to)]);
    // The current cell follows the moved row, so repeated clicks keep moving the same station.
    tblStations->setCurrentCell(to, tblStations->currentColumn());
}

// Editing and running exclude each other: the edit buttons, the check button and the table's edit
// triggers turn on together while Stop turns off, and the reverse during a run.
void LineWindow::setEditing(bool enabled) {
    for (QPushButton* b : {cmdOpen, cmdSave, cmdAdd, cmdRemove, cmdUp, cmdDown, cmdCheckAll})
        b->setEnabled(enabled);
    tblStations->setEditTriggers(enabled ? QAbstractItemView::DoubleClicked |
                                               QAbstractItemView::EditKeyPressed |
                                               QAbstractItemView::AnyKeyPressed
                                         : QAbstractItemView::NoEditTriggers);
    cmdStop->setEnabled(!enabled);
}

void LineWindow::checkAll() {
    // A call while a run goes on is ignored, and so is a line without stations.
    if (isChecking())
        return;
    const line::Line l = line();
    if (l.stations.empty())
        return;
    stopping_ = false;
    // Drops the previous run's probes, destroying their ports and sessions, before new ones are
    // made.
    probes_.clear();
    setEditing(false);
    for (int row = 0; row < int(l.stations.size()); ++row) {
        const line::Station& s = l.stations[size_t(row)];
        tblStations->item(row, ColAlarm)->setText(QString());
        tblStations->item(row, ColDifferences)->setText(QString());
        auto probe = std::make_unique<Probe>();
        probe->row = row;
        // With a saved line the entry is resolved against the line file; otherwise it is used as
        // written.
        probe->recipe = path_.isEmpty() ? s.recipe : line::recipePath(path_, s);
        QString error;
        const auto items = files::readKqdFile(probe->recipe, &error);
        // An unreadable recipe or an empty device fails the row without starting a session, and
        // running_ is not counted for it.
        if (!items || s.device.isEmpty()) {
            showState(row, State::Failed);
            tblStations->item(row, ColDifferences)
                ->setText(s.device.isEmpty() ? QStringLiteral("デバイスがありません。")
                                             : QStringLiteral("レシピを読めません：%1").arg(error));
            continue;
        }
        // The recipe's items are applied onto a fresh parameter set; this set is what the read
        // blocks are compared with.
        probe->set = files::applyItems(*items, params::ParameterSet::fresh()).set;
        probe->set.groupInUse = true;
        // A port number through the user's mapping, anything else as it is.
        session::Connection connection = session::connectionTo(s.device, stored_);
        // byNumber is kept for the history record of where the read came from.
        const bool byNumber = connection.byNumber;
        probe->port = std::move(connection.port);
        probe->session = std::move(connection.session);
        // The Probe keeps its address after probe is moved into probes_, so the callbacks can hold
        // p while probes_ keeps it.
        Probe* p = probe.get();
        // After "中止" the exchange that waits ends; nothing more is sent.
        auto holdBack = [this, p] {
            // Runs at every linkChecked and progress signal; once stopping_ is set, the next one
            // closes this station's port.
            if (stopping_)
                p->session->closePort();
        };
        connect(p->session.get(), &session::Session::linkChecked, this, holdBack);
        connect(p->session.get(), &session::Session::progress, this,
                [this, p, holdBack](int done, int total) {
                    // Progress replaces the state label with a done/total count, such as 3/12.
                    showState(p->row, State::Checking,
                              QStringLiteral("確認中 %1/%2").arg(done).arg(total));
                    holdBack();
                });
        showState(row, State::Checking);
        // Counted before ReadCtBlocks, so the count already includes this station whenever its
        // callback runs.
        ++running_;
        p->session->ReadCtBlocks([this, p, byNumber](session::ReadResult r) {
            const int row = p->row;
            // The time column gets the clock time of each answer, failed or not.
            tblStations->item(row, ColTime)
                ->setText(QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")));
            if (!r.ok()) {
                const session::Failure& f = *r.failure;
                // After stop, a lost or unopened port comes from the stop itself and shows
                // Stopped; otherwise a controller error becomes Alarm with its code, a timeout or
                // port problem NoAnswer, and anything else Failed.
                if (stopping_ && (f.kind == session::FailureKind::PortLost ||
                                  f.kind == session::FailureKind::CannotOpen)) {
                    showState(row, State::Stopped);
                } else if (f.kind == session::FailureKind::ControllerError) {
                    showState(row, State::Alarm);
                    tblStations->item(row, ColAlarm)->setText(f.errorCode());
                } else if (f.kind == session::FailureKind::TimedOut ||
                           f.kind == session::FailureKind::CannotOpen ||
                           f.kind == session::FailureKind::PortLost) {
                    showState(row, State::NoAnswer);
                    tblStations->item(row, ColDifferences)
                        ->setText(f.kind == session::FailureKind::CannotOpen
                                      ? QStringLiteral("通信ポートを開けませんでした。")
                                      : QStringLiteral("通信タイムアウトエラー"));
                } else {
                    showState(row, State::Failed);
                    tblStations->item(row, ColDifferences)
                        ->setText(QStringLiteral("受信データが異常です。"));
                }
                // Each outcome of this callback, failed or not, passes through finishProbe once.
                return finishProbe(*p);
            }
            // The read blocks become a parameter set, then KQD data, then items, which are
            // compared with the screen the recipe's set gives.
            const auto items = files::readItems(history::kqdOf(history::setOfBlocks(r.blocks)));
            std::vector<verify::Difference> differences;
            if (items)
                differences =
                    verify::compareWithFile(verify::takeScreenForFile(p->set).screen, *items);
            if (history_)
                history::recordVerify(*history_, history::placeOf(*p->session, byNumber, p->recipe),
                                      r.blocks, differences);
            QStringList labels;
            for (const verify::Difference& d : differences)
                labels << verify::itemLabel(d.field, d.repeat);
            // Matches needs an empty difference list; the labels of any differences are joined in
            // the last column.
            showState(row, differences.empty() ? State::Matches : State::Differs);
            tblStations->item(row, ColDifferences)->setText(labels.join(u'、'));
            finishProbe(*p);
        });
        probes_.push_back(std::move(probe));
    }
    // Every station failed before starting, so no callback will come; editing returns and
    // checkFinished is emitted here.
    if (running_ == 0) {
        setEditing(true);
        emit checkFinished();
    }
}

void LineWindow::finishProbe(Probe&) {
    // Only the last outstanding probe goes on; earlier ones just lower the count.
    if (--running_ > 0)
        return;
    // The sessions go once their last callbacks have returned.
    QTimer::singleShot(0, this, [this] {
        if (!isChecking())
            probes_.clear();
    });
    tblStations->resizeColumnsToContents();
    setEditing(true);
    emit checkFinished();
}

void LineWindow::stop() {
    if (!isChecking())
        return;
    stopping_ = true;
    for (auto& p : probes_) {
        // Sessions that are not waiting close their port now; waiting ones finish that exchange
        // and close at their next signal through holdBack.
        if (p->session && !p->session->isWaiting())
            p->session->closePort();
    }
}

} // namespace zz
