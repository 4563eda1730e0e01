/*
 * Read-only dialog for one watched line. `start` connects to the broker through MqttClient,
 * subscribes to `watchFilters`, and hands each message to a LineWatch; the dialog then shows
 * whatever changed. Table rows match `watch_.stations()` by index: a new station grows the table
 * in `showStation`, and a removed one deletes the same row, so the two stay in step. The event
 * list copies each new LineWatch log entry, including the connect and disconnect notes, and is
 * trimmed to the same limit. Until `start` succeeds and a status arrives, the window shows the
 * line as not yet reported.
 */
#include "watch/linewatchwindow.h"

#include "agent/mqttclient.h"

#include <QColor>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSplitter>
#include <QSysInfo>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zz {

namespace {

// Green means matches, orange means differs, and red means any trouble. Every other outcome, such
// as NotChecked, is grey.
QColor outcomeColor(line::Outcome outcome) {
    switch (outcome) {
    case line::Outcome::Matches:
        return QColor(0, 160, 0);
    case line::Outcome::Differs:
        return QColor(230, 140, 0);
    case line::Outcome::Alarm:
    case line::Outcome::NoAnswer:
    case line::Outcome::Failed:
    case line::Outcome::Refused:
        return QColor(210, 0, 0);
    default:
        return QColor(128, 128, 128);
    }
}

// A time as the table shows it: the time of day, with the date when it is
// not today.
QString timeText(const QDateTime& t) {
    if (!t.isValid())
        return {};
    // A time from today shows as "14:03:09"; a time from an earlier day also shows "yyyy-MM-dd" in
    // front.
    return t.date() == QDate::currentDate() ? t.toString(QStringLiteral("HH:mm:ss"))
                                            : t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    // ItemIsEditable is left out of the flags, so cells stay read-only even without the
    // edit-trigger setting.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

void setLook(QLabel* label, const QColor& color) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

} // namespace

LineWatchWindow::LineWatchWindow(watch::WatchSettings settings, QWidget* parent)
    : QDialog(parent)
    , settings_(std::move(settings))
    , watch_(settings_.line) {
    setObjectName(QStringLiteral("frmLineWatch"));
    setWindowTitle(tr("ライン %1（ブローカー経由・表示のみ）").arg(settings_.line.line));

    lblBroker = new QLabel(this);
    lblBroker->setObjectName(QStringLiteral("lblBroker"));
    lblBroker->setWordWrap(true);
    lblLineStatus = new QLabel(this);
    lblLineStatus->setObjectName(QStringLiteral("lblLineStatus"));
    lblLineStatus->setWordWrap(true);
    QFont bold = lblLineStatus->font();
    bold.setBold(true);
    lblLineStatus->setFont(bold);

    // Seven columns, matching the header labels; the Col* constants index them.
    tblStations = new QTableWidget(0, 7, this);
    tblStations->setObjectName(QStringLiteral("tblStations"));
    tblStations->setAccessibleName(tr("ステーションの一覧"));
    tblStations->setHorizontalHeaderLabels({tr("状態"), tr("ステーション"), tr("デバイス"),
                                            tr("アラーム"), tr("最終ポーリング"), tr("最終確認"),
                                            tr("相違")});
    tblStations->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblStations->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblStations->verticalHeader()->hide();
    tblStations->horizontalHeader()->setStretchLastSection(true);
    // The differences column takes the spare width, and `fitColumns` sizes the others to their
    // contents.
    tblStations->horizontalHeader()->setSectionResizeMode(ColDifferences, QHeaderView::Stretch);
    // Tab moves focus out of the table instead of from cell to cell.
    tblStations->setTabKeyNavigation(false);

    lstEvents = new QListWidget(this);
    lstEvents->setObjectName(QStringLiteral("lstEvents"));
    lstEvents->setAccessibleName(tr("イベント"));
    auto* events = new QWidget(this);
    auto* eventsLayout = new QVBoxLayout(events);
    eventsLayout->setContentsMargins(0, 0, 0, 0);
    eventsLayout->addWidget(new QLabel(tr("イベント"), events));
    eventsLayout->addWidget(lstEvents);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(tblStations);
    splitter->addWidget(events);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    cmdClose = new QPushButton(tr("閉じる"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(tr("コントローラには何も送りません。"), this));
    buttons->addStretch();
    buttons->addWidget(cmdClose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblLineStatus);
    layout->addWidget(lblBroker);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
    resize(1040, 560);
    // This shows the Unknown status before any message arrives.
    showStatus();
    fitColumns();
}

LineWatchWindow::~LineWatchWindow() = default;

bool LineWatchWindow::start(QString* error) {
    const auto broker = agent::parseBroker(settings_.broker, error);
    // When the broker cannot be parsed, no client is created and `client_` stays empty.
    if (!broker)
        return false;
    brokerText_ = broker->text();
    agent::MqttSettings m;
    m.broker = *broker;
    // The client id combines the host, the process id and a random value of 4 hex digits (0x3a
    // gives "003a"), so two watchers get different ids, and MQTT brokers drop an older session
    // whose id is reused.
    m.clientId = QStringLiteral("zozavado-watch-%1-%2-%3")
                     .arg(QSysInfo::machineHostName())
                     .arg(QCoreApplication::applicationPid())
                     .arg(QRandomGenerator::global()->generate() & 0xffff, 4, 16, QChar(u'0'));
    m.user = settings_.user;
    // The password is sent only together with a user name.
    if (!settings_.user.isEmpty())
        m.password = settings_.password;
    m.caFile = settings_.caFile;
    m.retryMaxMs = 5000;
    client_ = std::make_unique<agent::MqttClient>(m);
    connect(client_.get(), &agent::MqttClient::message, this, &LineWatchWindow::onMessage);
    connect(client_.get(), &agent::MqttClient::connected, this, &LineWatchWindow::onConnected);
    connect(client_.get(), &agent::MqttClient::disconnected, this,
            &LineWatchWindow::onDisconnected);
    // Subscriptions are registered before `start`, in the order `watchFilters` gives them, events
    // first.
    for (const QString& filter : watch::watchFilters(settings_.line))
        client_->subscribe(filter, 1);
    if (!client_->start(error)) {
        // A failed start drops the client, so a later `start` builds a fresh one.
        client_.reset();
        return false;
    }
    lblBroker->setText(tr("ブローカー %1 に接続しています…").arg(brokerText_));
    setLook(lblBroker, QColor(128, 128, 128));
    return true;
}

void LineWatchWindow::onConnected() {
    lblBroker->setText(tr("ブローカー %1 に接続しました。").arg(brokerText_));
    setLook(lblBroker, QColor(0, 160, 0));
    watch_.note(tr("ブローカーに接続しました"));
    // `note` has just appended to the watch log, so `back()` is that note.
    logEvent(watch_.events().back());
}

void LineWatchWindow::onDisconnected(const QString& why) {
    lblBroker->setText(
        tr("ブローカー %1 との接続がありません（%2）。接続し直しています…").arg(brokerText_, why));
    setLook(lblBroker, QColor(210, 0, 0));
    watch_.note(tr("ブローカーとの接続がありません：%1").arg(why));
    logEvent(watch_.events().back());
}

void LineWatchWindow::onMessage(const QString& topic, const QByteArray& payload) {
    const watch::LineWatch::Taken taken = watch_.take(topic, payload);
    using C = watch::LineWatch::Change;
    switch (taken.change) {
    case C::None:
        return;
    case C::Status:
        return showStatus();
    case C::Removed:
        // The index is the one LineWatch erased, which keeps the table rows aligned with
        // `stations()`.
        tblStations->removeRow(taken.station);
        return;
    case C::Station:
        showStation(taken.station);
        return fitColumns();
    case C::Event:
        // An event with no station returns -1 and only adds a log line.
        if (taken.station >= 0)
            showStation(taken.station);
        logEvent(watch_.events().back());
        return fitColumns();
    }
}

void LineWatchWindow::showStatus() {
    const watch::LineStatus& s = watch_.status();
    const QString name = settings_.line.line;
    switch (s.kind) {
    case watch::LineStatus::Kind::Unknown:
        lblLineStatus->setText(tr("ライン %1：状態はまだ届いていません").arg(name));
        setLook(lblLineStatus, QColor(128, 128, 128));
        break;
    case watch::LineStatus::Kind::Online:
        lblLineStatus->setText(tr("ライン %1：オンライン（エージェント %2、%3 から）")
                                   .arg(name, s.agent, timeText(s.since)));
        setLook(lblLineStatus, QColor(0, 160, 0));
        break;
    case watch::LineStatus::Kind::Offline: {
        QString why = s.reason;
        // The two known reasons are put into words; any other reason is shown as it came.
        if (s.reason == u"stopped")
            why = tr("エージェントが停止しました");
        else if (s.reason == u"connection-lost")
            why = tr("エージェントとブローカーの接続が切れました");
        lblLineStatus->setText(
            tr("ライン %1：オフライン（%2）。表示は最後に届いた状態です").arg(name, why));
        setLook(lblLineStatus, QColor(210, 0, 0));
        break;
    }
    }
}

void LineWatchWindow::showStation(int row) {
    const watch::StationView& s = watch_.stations()[size_t(row)];
    // `stationIndex` only appends at the end, so a new row is exactly `rowCount()`. The table
    // grows by one row and empty cells are added for every column.
    if (row >= tblStations->rowCount()) {
        tblStations->setRowCount(row + 1);
        for (int column = 0; column < tblStations->columnCount(); ++column)
            tblStations->setItem(row, column, cell({}));
    }
    const line::Outcome outcome = watch::outcomeOf(s);
    QTableWidgetItem* state = tblStations->item(row, ColState);
    state->setText(QStringLiteral("● ") + line::outcomeText(outcome));
    state->setForeground(outcomeColor(outcome));
    // For the tooltip, a recipe refusal takes precedence over a check failure, and a check failure
    // over the reason an offline station gives.
    QString details = s.online ? QString() : s.reason;
    if (!s.checkFailure.isEmpty())
        details = s.checkFailure;
    if (!s.recipeRefusal.isEmpty())
        details = s.recipeRefusal;
    state->setToolTip(details);
    tblStations->item(row, ColName)->setText(s.name);
    tblStations->item(row, ColDevice)->setText(s.device);
    // The stored marker "unknown" is shown in words.
    tblStations->item(row, ColAlarm)->setText(s.alarm == u"unknown" ? tr("不明") : s.alarm);
    tblStations->item(row, ColPoll)->setText(timeText(s.lastPoll));
    tblStations->item(row, ColCheck)->setText(timeText(s.lastCheck));
    tblStations->item(row, ColDifferences)->setText(s.differences.join(tr("、")));
}

void LineWatchWindow::logEvent(const watch::WatchEvent& event) {
    // The station column is left out of notes that have no station.
    const QString text =
        event.station.isEmpty()
            ? tr("%1  %2").arg(timeText(event.time), event.text)
            : tr("%1  %2  %3").arg(timeText(event.time), event.station, event.text);
    lstEvents->addItem(text);
    // The list is trimmed to the same limit as the watch log, so the two hold the same entries.
    while (lstEvents->count() > watch::LineWatch::kEventsKept)
        delete lstEvents->takeItem(0);
    lstEvents->scrollToBottom();
}

void LineWatchWindow::fitColumns() {
    // The differences take the width that is left.
    for (int column = 0; column < ColDifferences; ++column)
        tblStations->resizeColumnToContents(column);
}

} // namespace zz
