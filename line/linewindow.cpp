/*
 * A dialog that edits a production line's stations in a table and runs work against every
 * station's controller at once: checks against recipes, plans of what a write would change,
 * changeovers that write recipes, and rollbacks of earlier changeovers. Each run goes the same
 * way: the table is read into a line::Line, each recipe is loaded and refused stations are marked,
 * buildFleet maps each fleet member to its table row through memberRow_, the fleet's callbacks
 * fill the rows, and endRun turns the rows marked in inRun_ into report_ and unlocks editing.
 * states_ runs parallel to the table rows. plan_ lives from planAll until an edit or a write drops
 * it. A changeover on trial is kept in the history as kept_, polled by trialPoll_, and decided by
 * a confirmation, a rollback or its deadline. settleKept deals first with changeovers an earlier
 * run left in the history.
 */
#include "line/linewindow.h"

#include "line/approvals.h"

#include "common/systemerror.h"
#include "devices/devices.h"
#include "files/kqdfile.h"
#include "history/recording.h"
#include "line/linechangeover.h"
#include "line/stationwork.h"
#include "prompt/prompter.h"
#include "session/fleet.h"
#include "session/wording.h"
#include "transfer/writecheck.h"
#include "verify/comparison.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <unistd.h>

namespace zz {

namespace {

// Label and pattern pairs separated by "|", the form of every filter this window hands to the
// prompter's file dialogs.
QString lineFilter() {
    return LineWindow::tr("ラインファイル(*.kqline)|*.kqline|すべてのファイル(*.*)|*.*");
}
QString planFilter() {
    return LineWindow::tr("計画ファイル(*.json)|*.json|すべてのファイル(*.*)|*.*");
}
QString kqdFilter() {
    return LineWindow::tr("ＫＱデータファイル(*.kqd)|*.kqd|すべてのファイル(*.*)|*.*");
}

// A station's state with its progress while it works ("確認中 3/6").
QString progressText(const QString& state, int done, int total) {
    return QStringLiteral("%1 %2/%3").arg(state).arg(done).arg(total);
}

// The time a station last answered.
QString timeText(const QDateTime& when) {
    // Hours, minutes and seconds only, with no date, on a 24-hour clock.
    return when.toString(QStringLiteral("HH:mm:ss"));
}

// `text` with each digit the widest digit of `metrics`.
QString widestDigits(QString text, const QFontMetrics& metrics) {
    // Digits '1' to '9' are each compared with the widest so far, and a tie keeps the earlier
    // digit. With '0' widest, "12:34:56" becomes "00:00:00". fitColumns measures such a text, so
    // any real digits of the same count fit the column.
    QChar widest = u'0';
    // QChar has no increment, so the next digit is made from its code unit.
    for (QChar digit = u'1'; digit <= u'9'; digit = QChar(digit.unicode() + 1)) {
        if (metrics.horizontalAdvance(digit) > metrics.horizontalAdvance(widest))
            widest = digit;
    }
    for (QChar& c : text) {
        if (c.isDigit())
            c = widest;
    }
    return text;
}

QTableWidgetItem* fixedCell(const QString& text) {
    // The item is not given ItemIsEditable, so the cell stays read-only even while setEditing
    // turns the table's edit triggers on.
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

QString stateText(LineWindow::State state) {
    // These are the same words endRun puts into the report rows.
    return line::outcomeText(state);
}

// Why a station's device names no controller (none given, a port number
// other than 1 to 3, an address without its host or port), or nothing.
QString deviceFault(const line::Station& s) {
    // An empty device is answered here, before parseDevice is asked. An empty result means the
    // device names a controller.
    if (s.device.isEmpty())
        return LineWindow::tr("デバイスがありません。");
    return devices::parseDevice(s.device).refusal;
}

// The parts of a station's details as sentences, one after another: a part
// that does not end as a sentence does ("…EEPROM読み込みエラー") is ended, so
// that the next ("書き込み前のデータに戻しました。") does not run into it.
QString sentences(const QStringList& parts) {
    // Both full-width and ASCII sentence ends count.
    static const QString ends = QStringLiteral("。．！？.!?");
    QString said;
    for (const QString& part : parts) {
        QString text = part.trimmed();
        if (text.isEmpty())
            continue;
        // text.back() is valid here because empty parts were skipped above. For example,
        // {"EEPROM読み込みエラー", "戻しました。"} gives "EEPROM読み込みエラー。戻しました。".
        if (!ends.contains(text.back()))
            text = LineWindow::tr("%1。").arg(text);
        // Sentences are joined with no space between them, as Japanese text runs.
        said = said.isEmpty() ? text
                              : LineWindow::tr("%1%2", "a sentence, then the next").arg(said, text);
    }
    return said;
}

// A failure in a few words for the table: the first line of what the
// window's message says ("通信タイムアウトエラー！"), and the alarm the
// status area would show.
QString briefFailure(const session::Failure& f, session::Operation operation) {
    // Only the text before the first CRLF of the first message is kept, so "通信タイムアウトエラー！\r\n…"
    // gives "通信タイムアウトエラー！". Either part may be missing, and when both are the result is empty.
    const session::Wording wording = session::wordFailure(f, operation);
    QStringList words;
    if (!wording.messages.isEmpty())
        words << wording.messages.first().section(QStringLiteral("\r\n"), 0, 0);
    const QString alarm = session::alarmDisplayText(f, wording.alarm);
    if (!alarm.isEmpty())
        words << alarm;
    // The parts are joined with a full-width space.
    return words.join(LineWindow::tr("　"));
}

// How often the window looks for a confirmation from elsewhere.
constexpr int kTrialPollMs = 250;

QString localTime(const QDateTime& utc) {
    // The history keeps its times in UTC (the deadline is built from currentDateTimeUtc), and they
    // are shown in local time.
    return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The time left until `deadline` ("9:41").
QString timeLeft(const QDateTime& deadline) {
    // The seconds are rounded up, so 1 ms left shows "0:01" and a passed deadline shows "0:00".
    // For example, 581000 ms gives 581 s, which is "9:41".
    const qint64 ms = QDateTime::currentDateTimeUtc().msecsTo(deadline);
    const qint64 s = ms <= 0 ? 0 : (ms + 999) / 1000;
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// A trial's length in words ("10分", "1分30秒").
QString durationText(int seconds) {
    // For example, 90 gives 1 minute and 30 seconds, "1分30秒". 600 gives "10分", and 0 gives "0秒".
    // The %n forms let translations pluralise.
    const int minutes = seconds / 60;
    seconds %= 60;
    if (minutes == 0)
        return LineWindow::tr("%n秒", nullptr, seconds);
    if (seconds == 0)
        return LineWindow::tr("%n分", nullptr, minutes);
    return LineWindow::tr("%1%2", "minutes, then seconds")
        .arg(LineWindow::tr("%n分", nullptr, minutes), LineWindow::tr("%n秒", nullptr, seconds));
}

// The stations of a changeover kept in the history, a line each.
QString keptStations(const history::PendingChangeover& c) {
    // Each station goes on its own line, indented with a full-width space and joined with CRLF,
    // for the questions settleKept asks.
    QStringList names;
    for (const history::ChangeoverStation& s : c.stations)
        names << LineWindow::tr("　%1（%2）").arg(s.station, s.device);
    return names.join(QStringLiteral("\r\n"));
}

QColor stateColor(LineWindow::State state) {
    // Green is for a good result, orange for a difference or a completed rollback, and red for a
    // failure of any kind. Any other state, such as NotChecked, Checking or Writing, is grey.
    switch (state) {
    case LineWindow::State::Matches:
    case LineWindow::State::Written:
        return QColor(0, 160, 0);
    case LineWindow::State::Differs:
    case LineWindow::State::RolledBack:
        return QColor(230, 140, 0);
    case LineWindow::State::Alarm:
    case LineWindow::State::NoAnswer:
    case LineWindow::State::Failed:
    case LineWindow::State::RollbackFailed:
    case LineWindow::State::NotWritten:
    case LineWindow::State::Refused:
        return QColor(210, 0, 0);
    default:
        return QColor(128, 128, 128);
    }
}

// The state's cell: a tick box that cannot be ticked is drawn disabled.
class StateDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // After a plan, showPlan gives every state cell a check state, but only Differs rows get
    // ItemIsUserCheckable. The others would otherwise draw a white box that looks as if it could
    // be ticked.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if ((option->features & QStyleOptionViewItem::HasCheckIndicator) &&
            !(index.flags() & Qt::ItemIsUserCheckable)) {
            // This changes only how the cell is drawn. The item's own flags and its selection stay
            // as they were.
            option->state &= ~QStyle::State_Enabled;
            // Filled as a disabled control is, not white as one to tick.
            option->palette.setBrush(QPalette::Base, option->palette.brush(QPalette::Window));
        }
    }
};

} // namespace

// history may be null, and every use below checks history_ first. stored_ is handed to each fleet
// and to the device checks. The prompter is held by reference, so it must outlive the dialog.
LineWindow::LineWindow(QMap<int, QString> stored, history::Recorder* history, Prompter& prompter,
                       QWidget* parent)
    : QDialog(parent)
    , stored_(std::move(stored))
    , history_(history)
    , prompter_(prompter) {
    setObjectName(QStringLiteral("frmLine"));
    setWindowTitle(LineWindow::tr("ライン"));

    // There are seven columns, indexed by the Col constants. Only name, device and recipe are
    // editable (see setRow).
    tblStations = new QTableWidget(0, 7, this);
    tblStations->setObjectName(QStringLiteral("tblStations"));
    tblStations->setAccessibleName(LineWindow::tr("ステーションの一覧"));
    tblStations->setHorizontalHeaderLabels({LineWindow::tr("状態"), LineWindow::tr("ステーション"),
                                            LineWindow::tr("デバイス"), LineWindow::tr("レシピ"),
                                            LineWindow::tr("アラーム"), LineWindow::tr("時刻"),
                                            LineWindow::tr("詳細")});
    tblStations->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblStations->verticalHeader()->hide();
    tblStations->horizontalHeader()->setStretchLastSection(true);
    tblStations->setTabKeyNavigation(false);
    // The table owns the delegate.
    tblStations->setItemDelegateForColumn(ColState, new StateDelegate(tblStations));

    auto button = [this](const QString& text, const char* name, const QString& accessible) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1StringView(name));
        b->setAccessibleName(accessible);
        return b;
    };
    cmdOpen = button(LineWindow::tr("開く(&O)..."), "cmdOpen", LineWindow::tr("開く"));
    cmdSave = button(LineWindow::tr("保存(&S)..."), "cmdSave", LineWindow::tr("保存"));
    cmdAdd = button(LineWindow::tr("追加(&A)..."), "cmdAdd", LineWindow::tr("追加"));
    cmdRemove = button(LineWindow::tr("削除(&R)"), "cmdRemove", LineWindow::tr("削除"));
    cmdUp = button(LineWindow::tr("上へ(&U)"), "cmdUp", LineWindow::tr("上へ"));
    cmdDown = button(LineWindow::tr("下へ(&W)"), "cmdDown", LineWindow::tr("下へ"));
    cmdCheckAll = button(LineWindow::tr("全数確認(&C)"), "cmdCheckAll", LineWindow::tr("全数確認"));
    cmdCheckAll->setToolTip(
        LineWindow::tr("すべてのステーションのデータを読み込み、レシピと照合します。"));
    cmdPlan = button(LineWindow::tr("計画(&N)"), "cmdPlan", LineWindow::tr("計画"));
    cmdPlan->setToolTip(
        LineWindow::tr("すべてのステーションのデータを読み込んでレシピと比べ、書き込みで変わる値と"
                       "送信するブロックを示します。書き込むステーションにチェックを付けます。"));
    cmdSavePlan =
        button(LineWindow::tr("計画を保存(&V)..."), "cmdSavePlan", LineWindow::tr("計画を保存"));
    cmdSavePlan->setToolTip(
        LineWindow::tr("計画を kqctl line apply で書き込めるファイルに保存します。"));
    // This stays off until planAll leaves a plan and setEditing(true) at the run's end enables it.
    cmdSavePlan->setEnabled(false);
    cmdWriteSelected = button(LineWindow::tr("選択に書き込み(&L)..."), "cmdWriteSelected",
                              LineWindow::tr("選択に書き込み"));
    cmdWriteSelected->setToolTip(
        LineWindow::tr("選択したステーション（計画の後はチェックしたステーション）に"
                       "レシピを書き込み、読み戻して照合します。"
                       "失敗したステーションは書き込み前のデータに戻します。"));
    chkResetAfterWrite = new QCheckBox(LineWindow::tr("書き込み後にリセットする(&E)"), this);
    chkResetAfterWrite->setObjectName(QStringLiteral("chkResetAfterWrite"));
    chkResetAfterWrite->setAccessibleName(LineWindow::tr("書き込み後にリセットする"));
    chkResetAfterWrite->setToolTip(
        LineWindow::tr("書き込みと照合が済んだコントローラーをリセットします。"));
    chkAtomic = new QCheckBox(LineWindow::tr("全体で元に戻す(&H)"), this);
    chkAtomic->setObjectName(QStringLiteral("chkAtomic"));
    chkAtomic->setAccessibleName(LineWindow::tr("全体で元に戻す"));
    chkAtomic->setToolTip(
        LineWindow::tr("どれかのステーションが失敗したら（中止したら）、書き込んだすべての"
                       "ステーションを書き込み前のデータに戻します。"));
    chkTrial = new QCheckBox(LineWindow::tr("確定まで試運転(&Y)"), this);
    chkTrial->setObjectName(QStringLiteral("chkTrial"));
    chkTrial->setAccessibleName(LineWindow::tr("確定まで試運転"));
    chkTrial->setToolTip(
        LineWindow::tr("書き込み後、この時間のうちに「確定」しなければ、すべてのステーションを"
                       "書き込み前のデータに戻します。"));
    // The default trial is 10 minutes, and the range is 5 s to 23:59:59. writeSelected reads the
    // time as seconds since midnight, so 0:10:00 becomes 600.
    timTrial = new QTimeEdit(QTime(0, 10), this);
    timTrial->setObjectName(QStringLiteral("timTrial"));
    timTrial->setAccessibleName(LineWindow::tr("試運転の時間"));
    timTrial->setDisplayFormat(QStringLiteral("H:mm:ss"));
    timTrial->setTimeRange(QTime(0, 0, 5), QTime(23, 59, 59));
    // It is enabled only while chkTrial is ticked and no run is going (see the toggled handler and
    // setEditing).
    timTrial->setEnabled(false);
    cmdConfirm = button(LineWindow::tr("確定(&F)"), "cmdConfirm", LineWindow::tr("確定"));
    cmdConfirm->setToolTip(LineWindow::tr("試運転中の切り替えを確定します。"));
    cmdConfirm->setEnabled(false);
    // beginTrial starts this timer. pollTrial, decideTrial and the end of a changeover stop it.
    trialPoll_ = new QTimer(this);
    trialPoll_->setInterval(kTrialPollMs);
    cmdApprove = button(LineWindow::tr("承認(&A)..."), "cmdApprove", LineWindow::tr("承認"));
    cmdApprove->setToolTip(
        LineWindow::tr("選択したステーション（選択がなければすべて）のレシピを承認します。"
                       "承認の後に変わったレシピは書き込みません。"));
    cmdStop = button(LineWindow::tr("中止(&T)"), "cmdStop", LineWindow::tr("中止"));
    // setEditing turns it on only while a run goes.
    cmdStop->setEnabled(false);
    cmdReport = button(LineWindow::tr("報告書(&P)..."), "cmdReport", LineWindow::tr("報告書"));
    cmdReport->setToolTip(
        LineWindow::tr("最後の全数確認または書き込みの結果を PDF か CSV に保存します。"));
    // It is enabled once a run has ended and report_ holds its result.
    cmdReport->setEnabled(false);
    cmdClose = button(LineWindow::tr("閉じる"), "cmdClose", LineWindow::tr("閉じる"));

    auto* edit = new QHBoxLayout;
    for (QPushButton* b : {cmdOpen, cmdSave, cmdAdd, cmdRemove, cmdUp, cmdDown})
        edit->addWidget(b);
    edit->addStretch();
    // The opened row's plan: what differs, and what would be sent.
    planPane = new QWidget(this);
    planPane->setObjectName(QStringLiteral("planPane"));
    lblPlanDetails = new QLabel(planPane);
    lblPlanDetails->setObjectName(QStringLiteral("lblPlanDetails"));
    lblPlanDetails->setWordWrap(true);
    lblPlanDetails->setTextInteractionFlags(Qt::TextSelectableByMouse);
    tblPlanDetails = new QTableWidget(0, 3, planPane);
    tblPlanDetails->setObjectName(QStringLiteral("tblPlanDetails"));
    tblPlanDetails->setAccessibleName(LineWindow::tr("変わる値"));
    tblPlanDetails->setHorizontalHeaderLabels(
        {LineWindow::tr("項目"), LineWindow::tr("コントローラー"), LineWindow::tr("レシピ")});
    tblPlanDetails->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblPlanDetails->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblPlanDetails->verticalHeader()->hide();
    tblPlanDetails->horizontalHeader()->setStretchLastSection(true);
    tblPlanDetails->setTabKeyNavigation(false);
    auto* pane = new QVBoxLayout(planPane);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->addWidget(lblPlanDetails);
    pane->addWidget(tblPlanDetails, 1);
    planPane->hide();
    auto* splitter = new QSplitter(Qt::Vertical, this);
    // Neither pane can be dragged down to nothing. The station table gets three parts of spare
    // height for the plan pane's two.
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(tblStations);
    splitter->addWidget(planPane);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);

    auto* run = new QHBoxLayout;
    run->addWidget(cmdCheckAll);
    run->addWidget(cmdPlan);
    run->addWidget(cmdSavePlan);
    run->addWidget(cmdWriteSelected);
    run->addWidget(cmdApprove);
    run->addWidget(cmdStop);
    run->addStretch();
    run->addWidget(cmdReport);
    run->addWidget(cmdClose);
    // How the changeover goes.
    auto* how = new QHBoxLayout;
    how->addWidget(chkResetAfterWrite);
    how->addWidget(chkAtomic);
    how->addWidget(chkTrial);
    how->addWidget(timTrial);
    how->addWidget(cmdConfirm);
    how->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(edit);
    layout->addWidget(splitter, 1);
    layout->addLayout(run);
    layout->addLayout(how);
    resize(1040, 560);

    // The state and time columns are widened before any run, so they need not jump later when
    // progress or times appear.
    fitColumns();

    connect(cmdOpen, &QPushButton::clicked, this, &LineWindow::openChosen);
    connect(cmdSave, &QPushButton::clicked, this, &LineWindow::saveLine);
    connect(cmdAdd, &QPushButton::clicked, this, &LineWindow::addStation);
    connect(cmdRemove, &QPushButton::clicked, this, &LineWindow::removeStation);
    // Up and down swap the current row with its neighbour (moveStation).
    connect(cmdUp, &QPushButton::clicked, this, [this] { moveStation(-1); });
    connect(cmdDown, &QPushButton::clicked, this, [this] { moveStation(1); });
    connect(cmdCheckAll, &QPushButton::clicked, this, &LineWindow::checkAll);
    connect(cmdPlan, &QPushButton::clicked, this, &LineWindow::planAll);
    connect(cmdSavePlan, &QPushButton::clicked, this, &LineWindow::choosePlanFile);
    // cellChanged also fires when code sets a cell's text or check state. stationEdited ignores
    // all but the name, device and recipe columns, and acts only while a plan stands.
    connect(tblStations, &QTableWidget::cellChanged, this, &LineWindow::stationEdited);
    // showDetails ignores the signal's arguments and reads the current row itself.
    connect(tblStations, &QTableWidget::currentCellChanged, this, &LineWindow::showDetails);
    connect(cmdWriteSelected, &QPushButton::clicked, this, &LineWindow::writeSelected);
    connect(cmdApprove, &QPushButton::clicked, this, &LineWindow::approveSelected);
    connect(cmdStop, &QPushButton::clicked, this, &LineWindow::stop);
    // On trial is as a whole.
    connect(chkTrial, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            chkAtomic->setChecked(true);
        chkAtomic->setEnabled(!on && cmdWriteSelected->isEnabled());
        timTrial->setEnabled(on && cmdWriteSelected->isEnabled());
    });
    connect(cmdConfirm, &QPushButton::clicked, this, &LineWindow::confirmChangeover);
    connect(trialPoll_, &QTimer::timeout, this, &LineWindow::pollTrial);
    connect(cmdReport, &QPushButton::clicked, this, &LineWindow::chooseReport);
    // Close, like Escape, goes through reject, so the trial and run checks apply to both.
    connect(cmdClose, &QPushButton::clicked, this, &LineWindow::reject);
}

LineWindow::~LineWindow() = default;

void LineWindow::reject() {
    // On trial: confirmed now, rolled back now, or left open.
    if (isOnTrial()) {
        // Yes confirms the changeover and closes, No rolls every station back and then closes, and
        // Cancel keeps the window open.
        const PromptAnswer answer = prompter_.ask(
            this, {LineWindow::tr("確定待ちの切り替えがあります（残り %1）。確定して閉じますか？"
                                  "\r\n「いいえ」を選ぶと、すべてのステーションを書き込み前の"
                                  "データに戻してから閉じます。")
                       .arg(timeLeft(kept_->deadline)),
                   PromptIcon::Question, PromptButtons::YesNoCancel});
        if (answer == PromptAnswer::Cancel)
            return;
        // The flag is set before deciding, so endRun closes the window when the decision's run
        // ends.
        closeAfterRun_ = true;
        if (answer == PromptAnswer::Yes)
            confirmChangeover();
        else
            abandonTrial();
        // Closed once the line is decided (endRun); at once when it already is.
        if (closeAfterRun_ && !isChecking()) {
            closeAfterRun_ = false;
            QDialog::reject();
        }
        return;
    }
    // Not while stations still answer: "中止" first.
    if (isChecking()) {
        // The window stays open.
        prompter_.beep();
        return;
    }
    QDialog::reject();
}

void LineWindow::fitColumns() {
    // Columns are first fitted to their contents. Then the state and time columns are widened to
    // the widest text they may ever show.
    tblStations->resizeColumnsToContents();
    const QFontMetrics metrics(tblStations->font());
    // The width a cell of the table needs for `text`, as its items measure it.
    auto cellWidth = [&](int column, const QString& text) {
        QStyleOptionViewItem option;
        option.font = tblStations->font();
        option.fontMetrics = metrics;
        option.text = text;
        option.features = QStyleOptionViewItem::HasDisplay;
        // After a plan the state's cell has its tick box too.
        if (plan_ && column == ColState)
            option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QSize size = tblStations->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option,
                                                                  QSize(), tblStations);
        return size.width() + (tblStations->showGrid() ? 1 : 0);
    };
    // This only widens a column: a column already wider keeps its width.
    auto atLeast = [&](int column, const QStringList& texts) {
        int width = tblStations->columnWidth(column);
        for (const QString& text : texts)
            width = std::max(width, cellWidth(column, text));
        tblStations->setColumnWidth(column, width);
    };
    // Each state, and a working one with its progress in two-digit numbers.
    QStringList states;
    for (const State s : line::outcomes())
        states << QStringLiteral("● ") + stateText(s);
    // Progress is measured at 88/88 with its digits made the widest digit, for example "確認中
    // 00/00". Progress with two digits on each side then never overflows the column.
    for (const State working : {State::Checking, State::Writing})
        states << QStringLiteral("● ") +
                      widestDigits(progressText(stateText(working), 88, 88), metrics);
    atLeast(ColState, states);
    // The current time stands in for any time, since timeText always gives the same HH:mm:ss
    // shape.
    atLeast(ColTime, {widestDigits(timeText(QDateTime::currentDateTime()), metrics)});
}

void LineWindow::setRow(int row, const line::Station& station) {
    // The row gets fresh items: a fresh, unchecked state, and empty alarm, time and details. Name,
    // device and recipe items keep the default flags, so they stay editable.
    tblStations->setItem(row, ColState, fixedCell(stateText(State::NotChecked)));
    tblStations->setItem(row, ColName, new QTableWidgetItem(station.name));
    tblStations->setItem(row, ColDevice, new QTableWidgetItem(station.device));
    tblStations->setItem(row, ColRecipe, new QTableWidgetItem(station.recipe));
    tblStations->setItem(row, ColAlarm, fixedCell(QString()));
    tblStations->setItem(row, ColTime, fixedCell(QString()));
    tblStations->setItem(row, ColDifferences, fixedCell(QString()));
    // states_ grows when the row lies beyond it, which keeps it parallel to the table for
    // showState.
    if (size_t(row) >= states_.size())
        states_.resize(size_t(row) + 1, State::NotChecked);
    states_[size_t(row)] = State::NotChecked;
    showState(row, State::NotChecked);
}

// When the file cannot be read, the prompter shows why and the table and path_ stay unchanged.
bool LineWindow::openLine(const QString& path) {
    QString error;
    const auto read = line::readLineFile(path, &error);
    if (!read) {
        prompter_.inform(this, error);
        return false;
    }
    dropPlan();
    path_ = path;
    // All rows are cleared first, so no item or state of the old line survives into the new one.
    tblStations->setRowCount(0);
    states_.clear();
    tblStations->setRowCount(int(read->stations.size()));
    for (int row = 0; row < int(read->stations.size()); ++row)
        setRow(row, read->stations[size_t(row)]);
    fitColumns();
    setWindowTitle(LineWindow::tr("ライン - %1").arg(QFileInfo(path).fileName()));
    // What an earlier changeover of the line left in the history.
    settleKept(Work::Open);
    return true;
}

// The table is the only copy of the line. Cells are trimmed, and a missing item reads as empty.
// Stations keep the table's order.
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

LineWindow::State LineWindow::state(int row) const {
    // Rows beyond states_ read as NotChecked, unlike showState, which needs the row to exist.
    return size_t(row) < states_.size() ? states_[size_t(row)] : State::NotChecked;
}

// When text is given it replaces the state's words (for example progress), but the colour always
// follows the state. The row's state item must exist and states_ must cover the row.
void LineWindow::showState(int row, State state, const QString& text) {
    states_[size_t(row)] = state;
    QTableWidgetItem* item = tblStations->item(row, ColState);
    item->setText(QStringLiteral("● ") + (text.isEmpty() ? stateText(state) : text));
    item->setForeground(stateColor(state));
}

// Nothing happens when the dialog is cancelled.
void LineWindow::openChosen() {
    FileDialogRequest r;
    r.title = LineWindow::tr("ラインファイルを開く");
    r.filter = lineFilter();
    r.defaultExtension = QStringLiteral("kqline");
    r.fileMustExist = true;
    if (const auto choice = prompter_.chooseFile(this, r))
        openLine(choice->path);
}

void LineWindow::saveLine() {
    const line::Line l = line();
    // A line that could not be read back is not written.
    if (const auto why = line::unwritable(l)) {
        prompter_.inform(this, LineWindow::tr("ラインを保存できません。\r\n%1").arg(*why));
        return;
    }
    QString error;
    FileDialogRequest r;
    r.kind = FileDialogRequest::Kind::Save;
    r.title = LineWindow::tr("ラインファイルを保存");
    r.filter = lineFilter();
    // An unsaved line is offered "line1.kqline", and a saved one its current file name.
    r.initialName = path_.isEmpty() ? QStringLiteral("line1.kqline") : QFileInfo(path_).fileName();
    r.defaultExtension = QStringLiteral("kqline");
    r.confirmOverwrite = true;
    r.pathMustExist = true;
    const auto choice = prompter_.chooseFile(this, r);
    if (!choice)
        return;
    // Recipes named relative to the old file's folder stay the same files.
    line::Line kept = l;
    if (!path_.isEmpty()) {
        for (line::Station& s : kept.stations)
            s.recipe = line::recipeEntry(choice->path, line::recipePath(path_, s));
    }
    // The file as it stands keeps its comments; what does not read back as
    // the line is written anew.
    QString text = line::lineText(kept);
    if (!path_.isEmpty()) {
        if (const auto before = line::readLineText(path_)) {
            const QString edited = line::textAs(*before, kept);
            if (auto read = line::parseLine(edited); read && *read == kept)
                text = edited;
        }
    }
    // writeLineText checks again that the text reads back as kept before anything is written.
    if (!line::writeLineText(choice->path, text, kept, &error)) {
        prompter_.inform(this, LineWindow::tr("ラインファイルに保存できませんでした。\r\n%1\r\n%2")
                                   .arg(QDir::toNativeSeparators(choice->path), error));
        return;
    }
    // The recipe cells take the rebased entries. The resulting cellChanged resolves each to the
    // same file as before, so a standing plan holds.
    path_ = choice->path;
    for (int row = 0; row < tblStations->rowCount(); ++row)
        tblStations->item(row, ColRecipe)->setText(kept.stations[size_t(row)].recipe);
    setWindowTitle(LineWindow::tr("ライン - %1").arg(QFileInfo(path_).fileName()));
}

void LineWindow::addStation() {
    // The limit is checked before the file dialog, so no recipe is chosen for a station that
    // cannot be added.
    if (size_t(tblStations->rowCount()) >= line::kMaxStations) {
        prompter_.inform(this, LineWindow::tr("ステーションを追加できません。\r\n%1")
                                   .arg(line::tooManyStationsText()));
        return;
    }
    FileDialogRequest r;
    r.title = LineWindow::tr("ステーションのレシピを選ぶ");
    r.filter = kqdFilter();
    r.defaultExtension = QStringLiteral("kqd");
    r.fileMustExist = true;
    const auto choice = prompter_.chooseFile(this, r);
    if (!choice)
        return;
    dropPlan();
    const int row = tblStations->rowCount();
    tblStations->setRowCount(row + 1);
    // An unsaved line has no folder, so the chosen path goes in as it is. Otherwise it becomes
    // relative when inside the line's folder.
    const QString recipe = path_.isEmpty() ? choice->path : line::recipeEntry(path_, choice->path);
    // The new station is named after its row number, for example "ステーション3" for the third row, and
    // gets device "1".
    setRow(row, {LineWindow::tr("ステーション%1").arg(row + 1), QStringLiteral("1"), recipe});
    fitColumns();
    tblStations->setCurrentCell(row, ColName);
    // The name cell opens for editing at once.
    tblStations->editItem(tblStations->item(row, ColName));
}

// This is reachable only outside runs, because setEditing disables the button during one.
void LineWindow::removeStation() {
    const int row = tblStations->currentRow();
    if (row < 0)
        return;
    dropPlan();
    tblStations->removeRow(row);
    // The state entry at the same index goes too, which keeps states_ parallel to the rows.
    states_.erase(states_.begin() + row);
}

void LineWindow::moveStation(int by) {
    const int row = tblStations->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= tblStations->rowCount())
        return;
    dropPlan();
    // Items are taken out and put back rather than copied, so each keeps its text, colour, tooltip
    // and check state. states_ is swapped to match.
    for (int column = 0; column < tblStations->columnCount(); ++column) {
        QTableWidgetItem* a = tblStations->takeItem(row, column);
        QTableWidgetItem* b = tblStations->takeItem(to, column);
        tblStations->setItem(row, column, b);
        tblStations->setItem(to, column, a);
    }
    std::swap(states_[size_t(row)], states_[size_t(to)]);
    // The current cell follows the moved row, so repeated clicks keep moving the same station.
    tblStations->setCurrentCell(to, tblStations->currentColumn());
}

// With false, everything that edits or starts work is locked during a run and only Stop is on.
// With true, the controls that depend on something come back only when it holds: chkAtomic while
// not on trial, the trial time while on trial, the plan save with a plan, and the report with a
// report.
void LineWindow::setEditing(bool enabled) {
    for (QPushButton* b : {cmdOpen, cmdSave, cmdAdd, cmdRemove, cmdUp, cmdDown, cmdCheckAll,
                           cmdPlan, cmdWriteSelected, cmdApprove})
        b->setEnabled(enabled);
    chkResetAfterWrite->setEnabled(enabled);
    chkTrial->setEnabled(enabled);
    chkAtomic->setEnabled(enabled && !chkTrial->isChecked());
    timTrial->setEnabled(enabled && chkTrial->isChecked());
    cmdSavePlan->setEnabled(enabled && plan_.has_value());
    cmdReport->setEnabled(enabled && report_.has_value());
    tblStations->setEditTriggers(enabled ? QAbstractItemView::DoubleClicked |
                                               QAbstractItemView::EditKeyPressed |
                                               QAbstractItemView::AnyKeyPressed
                                         : QAbstractItemView::NoEditTriggers);
    cmdStop->setEnabled(!enabled);
}

// Must come before buildFleet, which reads run_.kind to choose between Checking and Writing. Each
// caller marks in inRun_ the rows its run covers. Only those rows reach the report.
void LineWindow::beginRun(line::Report::Kind kind) {
    // The last run's fleet has gone (endRun); its members are forgotten.
    memberRow_.clear();
    recipes_.clear();
    setEditing(false);
    run_ = line::Report{kind, path_, QDateTime::currentDateTime(), {}};
    // Without history the operator and computer are taken from history::Who::here().
    const history::Who who = history_ ? history_->who() : history::Who::here();
    run_.operatorName = who.operatorName;
    run_.computer = who.computer;
    answered_.assign(size_t(tblStations->rowCount()), QDateTime());
    inRun_.assign(size_t(tblStations->rowCount()), false);
}

// Member i is the station at row rows[i], and recipes[i] is its recipe, so the two vectors must be
// the same size. Each recipe is stamped with its station's name.
bool LineWindow::buildFleet(const std::vector<int>& rows, std::vector<line::Recipe> recipes) {
    const line::Line l = line();
    std::vector<session::MemberSpec> members;
    for (size_t i = 0; i < rows.size(); ++i) {
        const line::Station& s = l.stations[size_t(rows[i])];
        members.push_back({s.name, s.device});
        recipes[i].station = s.name;
    }
    auto fleet = std::make_unique<session::Fleet>(stored_);
    // A returned text is the reason the members cannot run together. It is shown, and nothing of
    // this fleet is kept.
    if (const auto shared = fleet->setMembers(members)) {
        prompter_.inform(this, *shared);
        return false;
    }
    fleet_ = std::move(fleet);
    memberRow_ = rows;
    recipes_ = std::move(recipes);
    // A plan counts as a Check run, so its rows show Checking. A changeover's rows show Writing.
    const State running = run_.kind == line::Report::Kind::Check ? State::Checking : State::Writing;
    // These connections go when the fleet is deleted at endRun, since Qt drops a deleted sender's
    // connections.
    connect(fleet_.get(), &session::Fleet::started, this,
            [this, running](int member) { showState(memberRow_[size_t(member)], running); });
    connect(fleet_.get(), &session::Fleet::progress, this,
            [this, running](int member, session::Phase, int done, int total) {
                showState(memberRow_[size_t(member)], running,
                          progressText(stateText(running), done, total));
            });
    return true;
}

// The name aside, this is true during any run: checks, plans, changeovers and rollbacks.
bool LineWindow::isChecking() const {
    return fleet_ && fleet_->isRunning();
}

// The answer time is stored for the report and shown in the time column. The details also go to
// the tooltip, since they may be longer than the column.
void LineWindow::showResult(int row, State state, const QString& details, const QString& alarm) {
    const QDateTime now = QDateTime::currentDateTime();
    answered_[size_t(row)] = now;
    tblStations->item(row, ColTime)->setText(timeText(now));
    tblStations->item(row, ColAlarm)->setText(alarm);
    tblStations->item(row, ColDifferences)->setText(details);
    tblStations->item(row, ColDifferences)->setToolTip(details);
    showState(row, state);
}

void LineWindow::checkAll() {
    if (isChecking())
        return;
    // With Work::Read this returns false only when the user chose to roll back an overdue
    // changeover. That rollback is then the run, so the check does not start.
    if (!settleKept(Work::Read))
        return;
    const line::Line l = line();
    if (l.stations.empty())
        return;
    std::vector<int> rows;
    std::vector<line::Recipe> recipes;
    std::vector<std::pair<int, QString>> refused;
    for (int row = 0; row < int(l.stations.size()); ++row) {
        const line::Station& s = l.stations[size_t(row)];
        // With a saved line, recipes are resolved against its folder. An unsaved line's recipes
        // are taken as written.
        line::Recipe recipe =
            line::loadRecipe(path_.isEmpty() ? s.recipe : line::recipePath(path_, s), false);
        const QString fault = deviceFault(s);
        if (!fault.isEmpty() || !recipe.refusal.isEmpty()) {
            // A device fault is reported before a refused recipe.
            refused.emplace_back(row, !fault.isEmpty() ? fault : sentences(recipe.refusal));
            continue;
        }
        rows.push_back(row);
        recipes.push_back(std::move(recipe));
    }
    // Two stations on one controller would be asked twice at once.
    std::vector<session::MemberSpec> members;
    for (const int row : rows)
        members.push_back({l.stations[size_t(row)].name, l.stations[size_t(row)].device});
    if (const auto shared = session::sameDevice(members, stored_)) {
        prompter_.inform(this, *shared);
        return;
    }
    dropPlan();
    beginRun(line::Report::Kind::Check);
    // Every row is in the run, the refused ones included, so the report lists all stations.
    for (int row = 0; row < int(l.stations.size()); ++row)
        inRun_[size_t(row)] = true;
    // Refused rows are marked only once the fleet is built. If building fails the run ends with
    // them untouched.
    if (!buildFleet(rows, std::move(recipes)))
        return endRun();
    for (const auto& [row, why] : refused)
        showResult(row, State::Failed, why);
    // With every station refused there is nothing to ask, and the run ends at once.
    if (rows.empty())
        return endRun();
    // The first callback starts each member's check, the second shows each result on its row, and
    // the last ends the run once all have answered.
    fleet_->run<line::CheckResult>(
        [this](int member, std::function<void(line::CheckResult)> done) {
            line::checkStation(fleet_->session(member), fleet_->byNumber(member),
                               recipes_[size_t(member)], history_, std::move(done));
        },
        [this](int member, line::CheckResult r) { showCheck(memberRow_[size_t(member)], r); },
        [this] { endRun(); });
}

void LineWindow::showCheck(int row, const line::CheckResult& r) {
    // outcomeOf turns the result into the row's state.
    const State state = line::outcomeOf(r);
    if (!r.ok()) {
        const session::Failure& f = *r.failure;
        // A stopped station gets no details. A station in Alarm also gets the controller's error
        // code in the alarm column.
        if (state == State::Stopped)
            showResult(row, state, {});
        else
            showResult(row, state, briefFailure(f, session::Operation::Verify),
                       state == State::Alarm ? f.errorCode() : QString());
        return;
    }
    // On success the details list the field labels that differ, joined with "、". It stays empty
    // when all match.
    QStringList labels;
    for (const verify::Difference& d : r.differences)
        labels << params::fieldLabel(d.field, d.repeat);
    showResult(row, state, labels.join(LineWindow::tr("、")));
}

void LineWindow::planAll() {
    if (isChecking())
        return;
    if (!settleKept(Work::Read))
        return;
    const line::Line l = line();
    if (l.stations.empty())
        return;
    // Every recipe read and checked as the changeover checks it; a station
    // whose recipe is refused or whose device names no controller is not read.
    line::Plan plan;
    // The plan records the line file's absolute path and its hash, so a saved plan names the exact
    // file it came from.
    plan.linePath = path_.isEmpty() ? QString() : QFileInfo(path_).absoluteFilePath();
    plan.lineSha256 = path_.isEmpty() ? QString() : line::fileHash(path_);
    plan.made = QDateTime::currentDateTime();
    // groupInUse is true for every plan made here. It goes to loadRecipe, stationPlan and
    // planStation alike.
    plan.groupInUse = true;
    std::vector<int> rows;
    std::vector<line::Recipe> recipes;
    std::vector<std::pair<int, QString>> faults;
    for (int row = 0; row < int(l.stations.size()); ++row) {
        const line::Station& s = l.stations[size_t(row)];
        line::Recipe recipe = line::loadRecipe(
            path_.isEmpty() ? s.recipe : line::recipePath(path_, s), true, plan.groupInUse);
        recipe.station = s.name;
        // This is the plan from the recipe alone, before any controller is read. Rows whose plan
        // comes out Refused are shown as soon as the fleet is built.
        line::StationPlan p = line::stationPlan(recipe, nullptr, plan.groupInUse);
        p.device = s.device;
        // A station whose device names no controller is Failed and gets no identity.
        if (const QString fault = deviceFault(s); !fault.isEmpty()) {
            p.state = State::Failed;
            faults.emplace_back(row, fault);
        } else {
            p.identity = devices::deviceIdentity(s.device, stored_);
            // Only a station with a valid device and an accepted recipe is read. It waits as
            // Checking.
            if (recipe.refusal.isEmpty()) {
                p.state = State::Checking;
                rows.push_back(row);
                recipes.push_back(std::move(recipe));
            }
        }
        // plan.stations has one entry per table row, in order, so plan_->stations[row] always
        // matches row.
        plan.stations.push_back(std::move(p));
    }
    std::vector<session::MemberSpec> members;
    for (const int row : rows)
        members.push_back({l.stations[size_t(row)].name, l.stations[size_t(row)].device});
    if (const auto shared = session::sameDevice(members, stored_)) {
        prompter_.inform(this, *shared);
        return;
    }
    dropPlan();
    beginRun(line::Report::Kind::Check);
    inRun_.assign(l.stations.size(), true);
    // plan_ is set only after the fleet is built, so a refused fleet leaves no plan behind.
    if (!buildFleet(rows, std::move(recipes)))
        return endRun();
    plan_ = std::move(plan);
    planPane->show();
    for (const auto& [row, why] : faults)
        showResult(row, State::Failed, why);
    // Refused rows go through showPlan so they get their notes. Rows with faults were shown
    // plainly above and get no tick box.
    for (int row = 0; row < int(l.stations.size()); ++row) {
        if (plan_->stations[size_t(row)].state == State::Refused)
            showPlan(row, plan_->stations[size_t(row)]);
    }
    if (rows.empty())
        return endRun();
    fleet_->run<line::StationPlan>(
        [this](int member, std::function<void(line::StationPlan)> done) {
            line::planStation(fleet_->session(member), fleet_->byNumber(member),
                              recipes_[size_t(member)], plan_->groupInUse, history_,
                              std::move(done));
        },
        [this](int member, line::StationPlan p) {
            // Device and identity are carried over from the entry made above, so the saved plan
            // keeps them whatever planStation returns.
            const int row = memberRow_[size_t(member)];
            const line::StationPlan& was = plan_->stations[size_t(row)];
            p.device = was.device;
            p.identity = was.identity;
            showPlan(row, std::move(p));
        },
        [this] { endRun(); });
}

// The details text is chosen by state. The plan entry is then replaced, and the row shown with its
// tick box.
void LineWindow::showPlan(int row, line::StationPlan p) {
    QString details;
    QString alarm;
    switch (p.state) {
    case State::Differs: {
        QStringList labels;
        for (const verify::Difference& d : p.differences)
            labels << params::fieldLabel(d.field, d.repeat);
        details = labels.join(LineWindow::tr("、"));
        break;
    }
    case State::Matches:
        details = LineWindow::tr("送信するものはありません。");
        break;
    case State::Refused:
        details = sentences(p.refusal + QStringList{line::refusedNote()});
        break;
    // A stopped read gets no details. Any other failure gets a brief text, and an Alarm also gets
    // its error code.
    default: // what the read came to
        if (p.failure && p.state != State::Stopped) {
            details = briefFailure(*p.failure, session::Operation::Verify);
            if (p.state == State::Alarm)
                alarm = p.failure->errorCode();
        }
        break;
    }
    plan_->stations[size_t(row)] = std::move(p);
    const State state = plan_->stations[size_t(row)].state;
    showResult(row, state, details, alarm);
    // Only a station with values to change can be ticked; it is, at first.
    QTableWidgetItem* item = tblStations->item(row, ColState);
    const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Setting the check state fires cellChanged for the state column, which stationEdited ignores.
    item->setFlags(state == State::Differs ? flags | Qt::ItemIsUserCheckable : flags);
    item->setCheckState(state == State::Differs ? Qt::Checked : Qt::Unchecked);
    // The open pane is refreshed when it shows this row.
    if (row == tblStations->currentRow())
        showDetails();
}

// Fills the plan pane for the current row. Without a plan, or on a row the plan does not cover,
// the pane is emptied.
void LineWindow::showDetails() {
    const int row = tblStations->currentRow();
    tblPlanDetails->setRowCount(0);
    if (!plan_ || row < 0 || size_t(row) >= plan_->stations.size()) {
        lblPlanDetails->clear();
        return;
    }
    const line::StationPlan& p = plan_->stations[size_t(row)];
    QString said;
    switch (p.state) {
    // Rows still waiting show the table's state words.
    case State::NotChecked:
    case State::Checking:
        said = stateText(states_[size_t(row)]);
        break;
    case State::Differs:
        // The text says how many values change and lists the blocks to be sent, joined with ", ".
        said = LineWindow::tr("%n個の値が変わります。送信するブロック：%1", nullptr,
                              int(p.differences.size()))
                   .arg(QString::fromLatin1(p.blocks.join(", ")));
        break;
    case State::Matches:
        said = LineWindow::tr("レシピと一致しています。送信するものはありません。");
        break;
    // Failed, refused and stopped rows repeat their state and the row's details, and say that
    // nothing will be sent.
    default:
        said = sentences({stateText(p.state), tblStations->item(row, ColDifferences)->text(),
                          LineWindow::tr("このステーションには何も送信しません。")});
        break;
    }
    lblPlanDetails->setText(LineWindow::tr("%1：%2").arg(p.station, said));
    tblPlanDetails->setRowCount(int(p.differences.size()));
    // Each changed field is shown with the controller's value (other) and the recipe's value
    // (screen).
    for (int i = 0; i < int(p.differences.size()); ++i) {
        const verify::Difference& d = p.differences[size_t(i)];
        tblPlanDetails->setItem(i, 0, fixedCell(params::fieldLabel(d.field, d.repeat)));
        tblPlanDetails->setItem(i, 1, fixedCell(d.other));
        tblPlanDetails->setItem(i, 2, fixedCell(d.screen));
    }
    tblPlanDetails->resizeColumnsToContents();
}

// Does nothing without a plan. Otherwise it clears the plan, the pane and every tick box.
void LineWindow::dropPlan() {
    if (!plan_)
        return;
    plan_.reset();
    cmdSavePlan->setEnabled(false);
    planPane->hide();
    tblPlanDetails->setRowCount(0);
    lblPlanDetails->clear();
    for (int row = 0; row < tblStations->rowCount(); ++row) {
        if (QTableWidgetItem* item = tblStations->item(row, ColState)) {
            // Clearing the check-state data removes the tick box itself, not just the tick.
            item->setData(Qt::CheckStateRole, QVariant());
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        }
    }
}

void LineWindow::stationEdited(int row, int column) {
    // Edits to other columns, or edits made without a plan, change nothing.
    if (!plan_ || (column != ColName && column != ColDevice && column != ColRecipe))
        return;
    // Still the station that was planned (a line saved elsewhere names the
    // same recipe otherwise): the plan holds.
    const line::Line l = line();
    if (size_t(row) < plan_->stations.size() && size_t(row) < l.stations.size()) {
        const line::Station& s = l.stations[size_t(row)];
        const line::StationPlan& p = plan_->stations[size_t(row)];
        const QString recipe = path_.isEmpty() ? s.recipe : line::recipePath(path_, s);
        // The plan holds when name and device are unchanged and the recipe resolves to the same
        // file. For example, "./recipes/a.kqd" and "recipes/a.kqd" clean to one path. Any other
        // edit drops the plan.
        if (s.name == p.station && s.device == p.device &&
            QDir::cleanPath(QFileInfo(recipe).absoluteFilePath()) ==
                QDir::cleanPath(QFileInfo(p.recipePath).absoluteFilePath()))
            return;
    }
    dropPlan();
}

// A row counts as ticked only when it is planned as Differs and its box is checked.
bool LineWindow::ticked(int row) const {
    if (!plan_ || size_t(row) >= plan_->stations.size() ||
        plan_->stations[size_t(row)].state != State::Differs)
        return false;
    const QTableWidgetItem* item = tblStations->item(row, ColState);
    return item && item->checkState() == Qt::Checked;
}

void LineWindow::choosePlanFile() {
    if (!plan_)
        return;
    FileDialogRequest r;
    r.kind = FileDialogRequest::Kind::Save;
    r.title = LineWindow::tr("計画を保存");
    r.filter = planFilter();
    const QString base =
        path_.isEmpty() ? QStringLiteral("line") : QFileInfo(path_).completeBaseName();
    // The initial name is the line file's base name and the plan's time, in the form
    // yyyyMMdd-HHmm, with ".json" after it.
    r.initialName = QStringLiteral("%1_%2.json")
                        .arg(base, plan_->made.toString(QStringLiteral("yyyyMMdd-HHmm")));
    r.defaultExtension = QStringLiteral("json");
    r.confirmOverwrite = true;
    r.pathMustExist = true;
    if (const auto choice = prompter_.chooseFile(this, r))
        savePlan(choice->path);
}

bool LineWindow::savePlan(const QString& path) {
    // A plan is not saved while a run goes.
    if (!plan_ || isChecking())
        return false;
    line::Plan kept = *plan_;
    kept.stations.clear();
    // Stations that differ are kept only when ticked. Every other station is kept, so the file
    // still says what became of it.
    for (int row = 0; row < int(plan_->stations.size()); ++row) {
        const line::StationPlan& p = plan_->stations[size_t(row)];
        if (p.state != State::Differs || ticked(row))
            kept.stations.push_back(p);
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves any old file as it was.
    QSaveFile file(path);
    const bool written =
        file.open(QIODevice::WriteOnly) &&
        file.write(QJsonDocument(line::planJson(kept)).toJson(QJsonDocument::Indented)) >= 0 &&
        file.commit();
    if (!written) {
        prompter_.inform(this, LineWindow::tr("計画を保存できませんでした。\r\n%1\r\n%2")
                                   .arg(QDir::toNativeSeparators(path), fileErrorText(file, true)));
        return false;
    }
    return true;
}

void LineWindow::writeSelected() {
    if (isChecking())
        return;
    const bool trial = chkTrial->isChecked();
    // A trial is always decided for the whole line.
    const bool atomic = trial || chkAtomic->isChecked();
    // On trial, the changeover is kept in the history under the line's file.
    if (trial && (!history_ || path_.isEmpty())) {
        prompter_.inform(this, !history_ ? LineWindow::tr("履歴を使えないため、確定まで試運転"
                                                          "できません。")
                                         : LineWindow::tr("確定まで試運転するには、先にライン"
                                                          "をファイルに保存してください。"));
        return;
    }
    // With Work::Write this refuses while the history cannot be read, while an overdue changeover
    // is not rolled back, or while one awaits confirmation.
    if (!settleKept(Work::Write))
        return;
    // After a plan, the ticked rows; else the selected ones.
    const bool planned = plan_.has_value();
    QList<int> rows;
    if (planned) {
        for (int row = 0; row < tblStations->rowCount(); ++row) {
            if (ticked(row))
                rows << row;
        }
    } else {
        for (const QModelIndex& index : tblStations->selectionModel()->selectedRows())
            rows << index.row();
        // Selected rows are put in table order, so members, recipes and the question follow the
        // line.
        std::sort(rows.begin(), rows.end());
    }
    if (rows.isEmpty()) {
        prompter_.inform(
            this, planned ? LineWindow::tr("書き込むステーションにチェックを付けてください。")
                          : LineWindow::tr("書き込むステーションを選んでください。"));
        return;
    }
    const line::Line l = line();
    // Two stations on one controller would write it twice at once.
    std::vector<session::MemberSpec> chosen;
    for (const int row : std::as_const(rows))
        chosen.push_back({l.stations[size_t(row)].name, l.stations[size_t(row)].device});
    if (const auto shared = session::sameDevice(chosen, stored_)) {
        prompter_.inform(this, *shared);
        return;
    }
    // With approvals beside the line file, only the recipes approved go.
    std::optional<line::Approvals> approvals;
    if (!path_.isEmpty()) {
        QString error;
        bool missing = false;
        approvals = line::readApprovals(path_, &error, &missing);
        if (!approvals && !missing) {
            prompter_.inform(this, error + LineWindow::tr("\r\n何も送信していません。"));
            return;
        }
    }
    // Every recipe read and checked as a write checks it before anything is
    // asked or sent; a station whose recipe fails is left alone.
    std::vector<line::Recipe> recipes;
    QStringList named;
    QStringList reversed;
    int refused = 0;
    int values = 0; // after a plan: the values that change
    constexpr int kNamedAtMost = 16;
    // The checks run in order: the recipe's own refusal, the device, the plan's hash, then
    // approval. Each later check runs only while no refusal is held, so a station carries reasons
    // of one kind.
    for (const int row : std::as_const(rows)) {
        const line::Station& s = l.stations[size_t(row)];
        line::Recipe recipe =
            line::loadRecipe(path_.isEmpty() ? s.recipe : line::recipePath(path_, s), true);
        if (const QString fault = deviceFault(s); !fault.isEmpty() && recipe.refusal.isEmpty())
            recipe.refusal << fault;
        // The recipe reviewed is the one written.
        if (planned && recipe.refusal.isEmpty() &&
            line::fileHash(recipe.path) != plan_->stations[size_t(row)].recipeSha256)
            recipe.refusal << LineWindow::tr(
                                  "レシピ %1 は計画の後に変わりました。計画し直してください。")
                                  .arg(QDir::toNativeSeparators(recipe.path));
        // The approval check uses the operator the history knows now. It is checked again after
        // the question, which may change the operator.
        if (approvals && recipe.refusal.isEmpty())
            recipe.refusal = line::approvalRefusal(
                *approvals, s.name, recipe.path,
                history_ ? history_->who().operatorName : QString(), rules_.approverSeparate);
        if (planned && recipe.refusal.isEmpty()) {
            const line::StationPlan& p = plan_->stations[size_t(row)];
            // Only accepted stations add their changed values to the count the question states.
            values += int(p.differences.size());
            // The controller read when the plan was made is the one written.
            recipe.planned = line::Planned{p.setSha256, p.recipeSha256};
        }
        QString note;
        if (!recipe.refusal.isEmpty()) {
            note = LineWindow::tr("（書き込めません）");
            ++refused;
        } else if (recipe.reversesDirection) {
            note = LineWindow::tr("（回転方向逆転）");
            reversed << s.name;
        }
        // At most 16 stations are named. For example, 20 rows list 16 and add "ほか4台".
        if (named.size() < kNamedAtMost)
            named << LineWindow::tr("　%1：%2%3")
                         .arg(s.name, QFileInfo(recipe.path).fileName(), note);
        recipes.push_back(std::move(recipe));
    }
    QStringList question{
        planned ? LineWindow::tr("チェックした%n台のステーションにレシピを書き込みますか？",
                                 nullptr, int(rows.size()))
                : LineWindow::tr("選択した%n台のステーションにレシピを書き込みますか？", nullptr,
                                 int(rows.size()))};
    question << named;
    if (rows.size() > kNamedAtMost)
        question << LineWindow::tr("　ほか%n台", nullptr, int(rows.size() - kNamedAtMost));
    if (planned && values > 0)
        question << LineWindow::tr("%n個の値を変更します。", nullptr, values);
    if (refused > 0)
        question << LineWindow::tr("レシピを書き込めない%n台には何も送信しません。", nullptr,
                                   refused);
    question << (atomic ? LineWindow::tr("どれかのステーションが失敗したら、書き込んだすべての"
                                         "ステーションを書き込み前のデータに戻します。")
                        : LineWindow::tr(
                              "書き込みに失敗したステーションは、書き込み前のデータに戻します。"));
    if (trial)
        question << LineWindow::tr("%1のうちに確定しなければ、すべてのステーションを書き込み前の"
                                   "データに戻します。")
                        .arg(durationText(timTrial->time().msecsSinceStartOfDay() / 1000));
    if (chkResetAfterWrite->isChecked())
        question << LineWindow::tr("書き込んだコントローラーはリセットします。");
    // The result is empty when the user answers No, when the operator typed is not taken, or when
    // a required reason is empty. Nothing has been sent at that point.
    const auto reason =
        askWithReason(question.join(QStringLiteral("\r\n")), rules_.reasonRequired,
                      LineWindow::tr("理由が必須に設定されています。理由を入力してください。\r\n"
                                     "何も送信していません。"));
    if (!reason)
        return;
    // The operator chosen with the question may be the approver.
    if (approvals && rules_.approverSeparate && history_) {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            line::Recipe& recipe = recipes[size_t(i)];
            if (recipe.refusal.isEmpty())
                recipe.refusal =
                    line::approvalRefusal(*approvals, l.stations[size_t(rows[i])].name, recipe.path,
                                          history_->who().operatorName, true);
        }
    }
    // Reversing the direction is asked as the window always asks it.
    if (!reversed.isEmpty() &&
        prompter_.ask(this,
                      {transfer::reverseDirectionQuestion() +
                           LineWindow::tr("\r\n（%1）").arg(reversed.join(LineWindow::tr("、"))),
                       PromptIcon::Stop, PromptButtons::YesNo}) != PromptAnswer::Yes)
        return;

    // The plan is used up: the changeover's own rows say what became of each.
    dropPlan();
    beginRun(line::Report::Kind::Changeover);
    run_.reason = *reason;
    // reason_ is held for the run, and endRun releases it.
    reason_.emplace(history_, *reason);
    std::vector<int> members;
    std::vector<line::Recipe> good;
    // Refused rows join the run as NotWritten, so the report lists them, but they are not fleet
    // members.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const int row = rows[i];
        line::Recipe& recipe = recipes[size_t(i)];
        inRun_[size_t(row)] = true;
        if (!recipe.refusal.isEmpty()) {
            showResult(row, State::NotWritten,
                       sentences(recipe.refusal + QStringList{line::refusedNote()}));
            continue;
        }
        members.push_back(row);
        good.push_back(std::move(recipe));
    }
    // As a whole, a line of which a station cannot be written is not begun.
    if (atomic && refused > 0) {
        // Every good station is shown with the outcome and notes of a held-back result. No fleet
        // is built.
        line::StationResult held;
        held.heldBack = true;
        for (const int row : members)
            showResult(row, held.outcome(), sentences(held.undoneNotes()));
        return endRun();
    }
    // With no good station, or a fleet that cannot be built, the run ends at once.
    if (members.empty() || !buildFleet(members, std::move(good)))
        return endRun();
    session::Fleet& fleet = *fleet_;
    // The changeover goes with the fleet.
    whole_ = new line::LineChangeover(fleet, recipes_,
                                      {.atomic = atomic,
                                       .reset = chkResetAfterWrite->isChecked(),
                                       .hold = trial,
                                       .linePath = path_,
                                       .program = QStringLiteral("zozavado")},
                                      history_, history::newChangeoverId(), &fleet);
    // The trial state of the previous run is cleared.
    trialConfirmed_ = false;
    kept_.reset();
    if (trial) {
        // Only on trial: once the stations are written, the deadline is set from now and
        // beginTrial records the changeover. The seconds are taken at the start, so changing the
        // time later does not count.
        connect(whole_, &line::LineChangeover::written, this,
                [this, seconds = timTrial->time().msecsSinceStartOfDay() / 1000] {
                    kept_ = std::make_unique<history::PendingChangeover>();
                    kept_->deadline = QDateTime::currentDateTimeUtc().addSecs(seconds);
                    beginTrial();
                });
    }
    // No per-result callback is given, because each station's result is shown in the changeover's
    // own callback before the fleet is told that member is done.
    fleet.run<int>(
        [this, &fleet](int member, std::function<void(int)> each) {
            // Stopped, each changeover finishes the write it began; as a
            // whole, what was written goes back.
            fleet.onStop(member, [this] { whole_->stop(); });
            whole_->startStation(member, [this, member, each](const line::StationResult& r) {
                showStation(member, r);
                each(member);
            });
        },
        {},
        [this] {
            // Not confirmed: the changeover kept in the history is decided.
            if (kept_ && !kept_->id.isEmpty() && !trialConfirmed_) {
                QMap<QString, QString> keys;
                for (size_t i = 0; i < whole_->results().size(); ++i) {
                    if (const auto& undone = whole_->results()[i].undone)
                        keys.insert(whole_->recipes()[i].station,
                                    QLatin1String(line::rollbackKey(undone->rollback)));
                }
                QString error;
                if (!history_->store().finishRollback(kept_->id, keys, &error))
                    prompter_.inform(
                        this, LineWindow::tr("履歴に記録できませんでした。\r\n%1").arg(error));
            }
            // Everything of the trial is cleared before endRun, so isOnTrial is false when the
            // window unlocks.
            trialPoll_->stop();
            kept_.reset();
            whole_ = nullptr;
            cmdConfirm->setText(LineWindow::tr("確定(&F)"));
            cmdConfirm->setEnabled(false);
            endRun();
        });
}

// The operator field comes first when rules_ provides one, and the reason follows. The reason is
// then typed[1], else typed[0]. A reason marked required must be non-empty, and the refusal text
// says why not.
std::optional<QString> LineWindow::askWithReason(const QString& question, bool required,
                                                 const QString& refusal) {
    TextPrompt request{{question, PromptIcon::Question, PromptButtons::YesNo}, {}};
    const std::optional<TextField> who =
        rules_.operatorField ? rules_.operatorField() : std::nullopt;
    if (who)
        request.fields << *who;
    request.fields << TextField{required ? LineWindow::tr("理由（必須）：")
                                         : LineWindow::tr("理由：")};
    QStringList typed;
    if (prompter_.askText(this, request, &typed) != PromptAnswer::Yes)
        return std::nullopt;
    // takeOperator may refuse the name typed, and then nothing goes on.
    if (who && rules_.takeOperator && !rules_.takeOperator(typed.value(0)))
        return std::nullopt;
    const QString reason = typed.value(who ? 1 : 0);
    if (required && reason.isEmpty()) {
        prompter_.inform(this, refusal);
        return std::nullopt;
    }
    return reason;
}

void LineWindow::approveSelected() {
    if (isChecking())
        return;
    // Approvals are kept in a file beside the line file, so the line must be saved first.
    if (path_.isEmpty()) {
        prompter_.inform(this, LineWindow::tr("承認の前にラインを保存してください。"));
        return;
    }
    QList<int> rows;
    for (const QModelIndex& index : tblStations->selectionModel()->selectedRows())
        rows << index.row();
    const line::Line l = line();
    // With nothing selected, every station is approved. An empty table returns below.
    if (rows.isEmpty()) {
        for (int row = 0; row < int(l.stations.size()); ++row)
            rows << row;
    }
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty())
        return;
    QString error;
    bool missing = false;
    auto approvals = line::readApprovals(path_, &error, &missing);
    if (!approvals && !missing) {
        prompter_.inform(this, error);
        return;
    }
    // A missing approvals file starts empty. One that cannot be read stops everything.
    if (!approvals)
        approvals = line::Approvals{};
    // A recipe that a changeover would refuse is not approved, nor is any.
    QStringList named;
    QStringList refused;
    // A recipe a changeover would refuse is listed here. One such recipe stops all approvals.
    for (const int row : std::as_const(rows)) {
        const line::Station& s = l.stations[size_t(row)];
        const line::Recipe recipe = line::loadRecipe(line::recipePath(path_, s), true);
        if (!recipe.refusal.isEmpty())
            refused << LineWindow::tr("　%1：%2").arg(s.name, recipe.refusal.join(u' '));
        named << LineWindow::tr("　%1：%2").arg(s.name, QFileInfo(recipe.path).fileName());
    }
    if (!refused.isEmpty()) {
        prompter_.inform(this, (QStringList{LineWindow::tr("承認できないレシピがあります。"
                                                           "何も承認していません。")} +
                                refused)
                                   .join(QStringLiteral("\r\n")));
        return;
    }
    const auto reason =
        askWithReason((QStringList{LineWindow::tr("%n台のステーションのレシピを承認しますか？",
                                                  nullptr, int(rows.size()))} +
                       named)
                          .join(QStringLiteral("\r\n")),
                      true, LineWindow::tr("承認には理由が必要です。何も承認していません。"));
    if (!reason)
        return;
    const history::Who who = history_ ? history_->who() : history::Who::here();
    std::vector<line::Approval> made;
    // All approvals are made before any is stored. One that fails leaves the approvals file
    // unchanged.
    for (const int row : std::as_const(rows)) {
        const line::Station& s = l.stations[size_t(row)];
        auto approval = line::approve(s.name, line::recipePath(path_, s), who.operatorName,
                                      who.computer, *reason, &error);
        if (!approval) {
            prompter_.inform(this, error + LineWindow::tr("\r\n何も承認していません。"));
            return;
        }
        made.push_back(std::move(*approval));
    }
    for (const line::Approval& a : made)
        approvals->put(a);
    // The whole set is written back, old approvals with the new ones put in.
    if (!line::writeApprovals(path_, *approvals, &error)) {
        prompter_.inform(this,
                         LineWindow::tr("承認ファイルに保存できませんでした。\r\n%1\r\n%2")
                             .arg(QDir::toNativeSeparators(line::approvalsPath(path_)), error));
        return;
    }
    if (history_) {
        for (const line::Approval& a : made)
            line::recordApproval(*history_, a, l.find(a.station)->device);
        if (const QString notice = history_->takeNotice(); !notice.isEmpty())
            prompter_.inform(this, notice);
    }
    prompter_.inform(this, LineWindow::tr("%n台のステーションのレシピを承認しました。", nullptr,
                                          int(made.size())));
}

void LineWindow::showStation(int member, const line::StationResult& result) {
    const line::ChangeoverResult& r = result.changeover;
    const int row = memberRow_[size_t(member)];
    // A station that never began, such as one held back, shows only its outcome and undo notes.
    if (!result.started) {
        showResult(row, result.outcome(), sentences(result.undoneNotes()));
        return;
    }
    QStringList details;
    QString alarm;
    // A stopped station gets no failure text. Only a controller error fills the alarm column.
    if (r.failure && !r.stopped) {
        details << briefFailure(*r.failure, line::operationOf(r.failedAt));
        if (r.failure->kind == session::FailureKind::ControllerError)
            alarm = r.failure->errorCode();
    }
    // A controller that already held its recipe was sent nothing: it is
    // said so, never that it was written.
    if (r.ok() || r.failedAt == line::ChangeoverResult::Stage::Reset) {
        details.prepend(line::doneNote(r, recipes_[size_t(member)].path));
        if (r.reset)
            details << line::resetNote();
    }
    details << line::changeoverNotes(r) << result.undoneNotes();
    // Added only after a confirmation, and only for stations not undone.
    if (trialConfirmed_ && !result.undone)
        details << LineWindow::tr("確定しました。");
    showResult(row, result.outcome(), sentences(details), alarm);
}

bool LineWindow::isOnTrial() const {
    // kept_ has an id only once beginTrial has stored the changeover in the history.
    return whole_ && whole_->awaitingDecision() && kept_ && !kept_->id.isEmpty();
}

// Member m of the changeover's results is fleet member m and table row memberRow_[m]. Each
// station's snapshot from before the write is stored with it, so a later run can roll it back.
void LineWindow::beginTrial() {
    history::PendingChangeover& p = *kept_;
    p.id = whole_->id();
    p.line = QFileInfo(path_).absoluteFilePath();
    p.made = QDateTime::currentDateTimeUtc();
    // The process id marks which program owns the changeover, for claimRollback.
    p.owner = ::getpid();
    p.program = QStringLiteral("zozavado");
    for (size_t m = 0; m < whole_->results().size(); ++m) {
        const line::ChangeoverResult& r = whole_->results()[m].changeover;
        p.stations.push_back({whole_->recipes()[m].station,
                              fleet_->spec(int(m)).device,
                              r.snapshot,
                              r.snapshotQueued,
                              {}});
    }
    QString error;
    // A changeover that cannot be kept there does not wait: it goes back.
    if (!history_->store().addChangeover(p, &error)) {
        // The id is cleared so isOnTrial stays false. Then the stations are rolled back at once.
        p.id.clear();
        prompter_.inform(this, LineWindow::tr("確定待ちの切り替えを履歴に記録できないため、"
                                              "書き込み前のデータに戻します。\r\n%1")
                                   .arg(error));
        return whole_->decide(false, line::UndoReason::NotConfirmed);
    }
    for (size_t m = 0; m < whole_->results().size(); ++m) {
        const line::ChangeoverResult& r = whole_->results()[m].changeover;
        showResult(memberRow_[m], State::Written,
                   sentences({line::doneNote(r, recipes_[m].path),
                              LineWindow::tr("%1 までに確定してください。")
                                  .arg(timeText(p.deadline.toLocalTime()))}));
    }
    // The confirm button and the poll start only after the changeover is stored.
    cmdConfirm->setEnabled(true);
    showCountdown();
    trialPoll_->start();
    // trialBegan is emitted last, when every row shows its deadline.
    emit trialBegan();
}

void LineWindow::showCountdown() {
    if (isOnTrial())
        cmdConfirm->setText(LineWindow::tr("確定（残り %1）(&F)").arg(timeLeft(kept_->deadline)));
}

// When no trial is going the timer stops. A trial confirmed elsewhere is kept. Before the deadline
// only the countdown is refreshed.
void LineWindow::pollTrial() {
    if (!isOnTrial())
        return trialPoll_->stop();
    history::Store& store = history_->store();
    // Confirmed from elsewhere (kqctl line confirm).
    const auto now = store.changeover(kept_->id);
    if (now && now->state == history::ChangeoverState::Confirmed)
        return decideTrial(true, line::UndoReason::NotConfirmed);
    if (QDateTime::currentDateTimeUtc() < kept_->deadline)
        return showCountdown();
    // After the deadline the window claims the rollback. It keeps the changeover only when the
    // claim is refused. A granted claim, or no answer, rolls it back.
    const auto claimed = store.claimRollback(kept_->id, kept_->owner);
    // Confirmed just before the deadline, it is kept.
    decideTrial(claimed && !*claimed, line::UndoReason::NotConfirmed);
}

void LineWindow::confirmChangeover() {
    if (!isOnTrial())
        return;
    QString error;
    // When the confirmation cannot be recorded, the trial stays open.
    const auto done = history_->store().confirmChangeover(kept_->id, &error);
    if (!done) {
        prompter_.inform(this,
                         LineWindow::tr("確定を履歴に記録できませんでした。\r\n%1").arg(error));
        return;
    }
    // Past its deadline it cannot be confirmed: the poll rolls it back.
    if (*done)
        return decideTrial(true, line::UndoReason::NotConfirmed);
    // When confirmation is refused, pollTrial decides at once whether to keep or roll back.
    pollTrial();
}

void LineWindow::abandonTrial() {
    if (!isOnTrial())
        return;
    history::Store& store = history_->store();
    // The changeover is kept only when the claim is refused and the history says it was confirmed,
    // which happens when it was confirmed elsewhere first. Otherwise it is rolled back as stopped.
    const auto claimed = store.claimRollback(kept_->id, kept_->owner);
    const auto now = store.changeover(kept_->id);
    decideTrial(claimed && !*claimed && now && now->state == history::ChangeoverState::Confirmed,
                line::UndoReason::Stopped);
}

// trialConfirmed_ is set before decide, because showStation and the run's last callback read it as
// the stations' results come.
void LineWindow::decideTrial(bool keep, line::UndoReason why) {
    trialPoll_->stop();
    cmdConfirm->setEnabled(false);
    cmdConfirm->setText(LineWindow::tr("確定(&F)"));
    trialConfirmed_ = keep;
    whole_->decide(keep, why);
}

// Returns true when the caller may go on. Without a history, or for an unsaved line, nothing is
// kept, so it always may.
bool LineWindow::settleKept(Work work) {
    if (!history_ || path_.isEmpty())
        return true;
    history::Store& store = history_->store();
    QString error;
    const auto open = line::openChangeoversOf(store, path_, false, &error);
    // With Open and Read the caller goes on without the history. A write is refused.
    if (!open) {
        // Without the history a changeover on trial cannot be found: the
        // line is not written over.
        if (work != Work::Write)
            return true;
        prompter_.inform(this,
                         LineWindow::tr("履歴を読めないため、書き込めません。\r\n%1").arg(error));
        return false;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const history::PendingChangeover& c : *open) {
        // For an overdue changeover the question differs by state: left while writing, left while
        // rolling back, or past the deadline of a trial.
        if (c.overdue(now)) {
            // Left writing or rolling back by a program that is gone: cut short.
            const bool cut = c.state != history::ChangeoverState::Pending;
            const QString question =
                c.state == history::ChangeoverState::Writing
                    ? LineWindow::tr("書き込みの途中で終わった切り替え %1 があります。"
                                     "書き込み前のデータに戻しますか？\r\n%2")
                          .arg(c.id, keptStations(c))
                : cut ? LineWindow::tr("書き込み前のデータに戻す途中で終わった切り替え %1 が"
                                       "あります。もう一度戻しますか？\r\n%2")
                            .arg(c.id, keptStations(c))
                      : LineWindow::tr("期限（%1）を過ぎた確定待ちの切り替え %2 があります。"
                                       "書き込み前のデータに戻しますか？\r\n%3")
                            .arg(localTime(c.deadline), c.id, keptStations(c));
            const PromptAnswer answer =
                prompter_.ask(this, {question, PromptIcon::Question, PromptButtons::YesNo});
            if (answer == PromptAnswer::Yes) {
                // Another program may have taken it meanwhile.
                if (!store.claimRollback(c.id, c.owner).value_or(false))
                    continue;
                rollBackKept(c);
                // Once a rollback starts it is the run, and the caller's work does not go on.
                return false;
            }
            // A refused rollback blocks only writing. Opening and reading go on to the next
            // changeover.
            if (work == Work::Write) {
                prompter_.inform(
                    this, cut ? LineWindow::tr("途中で終わった切り替えを書き込み前のデータに戻す"
                                               "まで、このラインには書き込めません。")
                              : LineWindow::tr("期限を過ぎた確定待ちの切り替えを書き込み前の"
                                               "データに戻すまで、このラインには書き込め"
                                               "ません。"));
                return false;
            }
            continue;
        }
        // A trial still within its deadline is reported when opening or writing. Only writing is
        // refused.
        if (c.state == history::ChangeoverState::Pending && work != Work::Read) {
            prompter_.inform(this,
                             LineWindow::tr("確定待ちの切り替え %1 があります（期限 %2）。"
                                            "kqctl line confirm で確定するか、期限を過ぎて"
                                            "書き込み前のデータに戻るのを待ってください。\r\n%3")
                                 .arg(c.id, localTime(c.deadline), keptStations(c)));
            if (work == Work::Write)
                return false;
        }
    }
    return true;
}

// Rolls back a changeover kept in the history, as a changeover run of its own. Each kept station
// is matched to a table row by name, the last match winning. It gets -1 when the table no longer
// has it, and then it is rolled back but not shown in the table.
void LineWindow::rollBackKept(const history::PendingChangeover& pending) {
    beginRun(line::Report::Kind::Changeover);
    kept_ = std::make_unique<history::PendingChangeover>(pending);
    std::vector<session::MemberSpec> members;
    const line::Line l = line();
    for (const history::ChangeoverStation& s : pending.stations) {
        members.push_back({s.station, s.device});
        int row = -1;
        for (int r = 0; r < int(l.stations.size()); ++r) {
            if (l.stations[size_t(r)].name == s.station)
                row = r;
        }
        memberRow_.push_back(row);
        if (row >= 0)
            inRun_[size_t(row)] = true;
    }
    fleet_ = std::make_unique<session::Fleet>(stored_);
    // Members are set as the history recorded them, and the result is not checked.
    fleet_->setMembers(members);
    // Only progress is shown. Rows outside the table are skipped.
    connect(fleet_.get(), &session::Fleet::progress, this,
            [this](int member, session::Phase, int done, int total) {
                if (const int row = memberRow_[size_t(member)]; row >= 0)
                    showState(row, State::Writing,
                              progressText(stateText(State::Writing), done, total));
            });
    line::undoChangeover(*fleet_, *kept_, history_, [this](std::vector<line::RestoreResult> r) {
        const history::PendingChangeover& c = *kept_;
        QMap<QString, QString> keys;
        QStringList elsewhere; // stations no longer in the table
        // memberRow_[i] belongs to kept station i, since both were filled in the same order.
        for (size_t i = 0; i < c.stations.size() && i < r.size(); ++i) {
            keys.insert(c.stations[i].station, QLatin1String(line::rollbackKey(r[i].rollback)));
            const QString note = line::undoneNote(line::undoReasonOf(c), r[i]);
            if (const int row = memberRow_[i]; row >= 0)
                showResult(row, r[i].ok() ? State::RolledBack : State::RollbackFailed, note);
            else
                elsewhere << LineWindow::tr("%1（%2）：%3")
                                 .arg(c.stations[i].station, c.stations[i].device, note);
        }
        QString error;
        // A failure to record is told with the stations outside the table.
        if (!history_->store().finishRollback(c.id, keys, &error))
            elsewhere << LineWindow::tr("履歴に記録できませんでした。%1").arg(error);
        kept_.reset();
        if (!elsewhere.isEmpty())
            prompter_.inform(this, elsewhere.join(QStringLiteral("\r\n")));
        endRun();
    });
}

// Ends every run. Each row in the run becomes a report row with its resolved recipe path, outcome
// key and words, alarm, answer time and details. Rows not in the run are left out.
void LineWindow::endRun() {
    const line::Line l = line();
    run_.rows.clear();
    for (int row = 0; row < int(l.stations.size()); ++row) {
        if (!inRun_[size_t(row)])
            continue;
        const line::Station& s = l.stations[size_t(row)];
        const State st = state(row);
        run_.rows.push_back({s.name, s.device,
                             path_.isEmpty() ? s.recipe : line::recipePath(path_, s),
                             QString::fromLatin1(line::outcomeKey(st)), stateText(st),
                             tblStations->item(row, ColAlarm)->text(), answered_[size_t(row)],
                             tblStations->item(row, ColDifferences)->text()});
    }
    report_ = run_;
    reason_.reset();
    // The sessions and the jobs go once their last callbacks have returned.
    if (fleet_)
        fleet_.release()->deleteLater();
    fitColumns();
    setEditing(true);
    // What the history could not do in this run, told here and once.
    if (history_) {
        if (const QString notice = history_->takeNotice(); !notice.isEmpty())
            prompter_.inform(this, notice);
    }
    emit checkFinished();
    // The flag is cleared before closing, so a later run cannot close the window again.
    if (std::exchange(closeAfterRun_, false))
        QDialog::reject();
}

void LineWindow::chooseReport() {
    if (!report_)
        return;
    FileDialogRequest r;
    r.kind = FileDialogRequest::Kind::Save;
    r.title = LineWindow::tr("報告書を保存");
    r.filter = LineWindow::tr("PDF ファイル(*.pdf)|*.pdf|CSV ファイル(*.csv)|*.csv");
    const QString base =
        path_.isEmpty() ? QStringLiteral("line") : QFileInfo(path_).completeBaseName();
    // The initial name is the line's base name and the report's time, with ".pdf". The filter also
    // allows CSV.
    r.initialName = QStringLiteral("%1_%2.pdf")
                        .arg(base, report_->when.toString(QStringLiteral("yyyyMMdd-HHmm")));
    r.defaultExtension = QStringLiteral("pdf");
    r.confirmOverwrite = true;
    r.pathMustExist = true;
    if (const auto choice = prompter_.chooseFile(this, r))
        saveReport(choice->path);
}

bool LineWindow::saveReport(const QString& path) {
    if (!report_)
        return false;
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        // Only a name ending in ".csv", in any case, gives CSV. Anything else gives a PDF.
        if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
            written = file.write(line::reportCsv(*report_)) >= 0;
        } else {
            QPdfWriter pdf(&file);
            pdf.setTitle(LineWindow::tr("ライン報告書"));
            pdf.setCreator(QStringLiteral("DU VE-Zozavado"));
            // The page is A4 landscape with 15 mm margins, and it is written straight into the
            // save file.
            pdf.setPageSize(QPageSize(QPageSize::A4));
            pdf.setPageOrientation(QPageLayout::Landscape);
            pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
            written = line::printReport(pdf, *report_);
        }
        // The file replaces any old one only when everything was written.
        written = written && file.commit();
    }
    if (!written) {
        // When the file itself reports no error, the fault lay in making the PDF.
        prompter_.inform(this, LineWindow::tr("報告書を保存できませんでした。\r\n%1\r\n%2")
                                   .arg(QDir::toNativeSeparators(path),
                                        file.error() != QFileDevice::NoError
                                            ? fileErrorText(file, true)
                                            : LineWindow::tr("PDF を作れませんでした。")));
        return false;
    }
    return true;
}

// On trial, Stop rolls the stations back unless the changeover was confirmed elsewhere first.
// During a run it stops the fleet, which calls each changeover's stop hook set in writeSelected.
void LineWindow::stop() {
    // On trial: not confirmed, every station back.
    if (isOnTrial())
        return abandonTrial();
    if (isChecking())
        fleet_->stop();
}

} // namespace zz
