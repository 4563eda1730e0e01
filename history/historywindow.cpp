/*
 * A dialog that lists recorded history entries from a store, filtered by device and operation, and
 * shows the values of one chosen entry or compares two entries, or one entry against the set on
 * screen. The constructor builds and wires the widgets and ends with refresh. refresh reloads
 * entries_ from the store and selects the first row, which drives showSelected and the button
 * states. selected() returns pointers into entries_, so they are valid only until the next refresh
 * replaces that vector. Loading, saving, the screen set and messages go through the hooks_
 * callbacks, while the chain check and the audit report write their outcome to lblChain.
 */
#include "history/historywindow.h"

#include "common/systemerror.h"
#include "files/kqdfile.h"
#include "history/audit.h"
#include "history/recording.h"
#include "verify/comparison.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPushButton>
#include <QSaveFile>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

namespace zz {

namespace {

// Builds a read-only cell: ItemIsEditable is left out of the flags, so nothing typed into either
// table changes an entry. The table takes ownership once setItem is called.
QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setToolTip(text); // the whole of a path the column shows shortened
    return item;
}

// Adds the port only when portNo is positive and prefixes the station only when it is non-empty.
// For example, station "A", device "x" and port 3 give "A：x（ポート3）", and port 0 with no station
// gives plain "x".
QString deviceText(const history::Entry& e) {
    const QString device =
        e.portNo > 0 ? HistoryWindow::tr("%1（ポート%2）").arg(e.device).arg(e.portNo) : e.device;
    return e.station.isEmpty() ? device : HistoryWindow::tr("%1：%2").arg(e.station, device);
}

// A value the entry does not know the controller held: shown as the set
// has it, greyed, and never compared.
void markUnknown(QTableWidgetItem* item) {
    item->setForeground(QColor(128, 128, 128));
    item->setToolTip(HistoryWindow::tr("この値はコントローラーの値として記録されていません。"));
}

// What an entry is called in the window's messages and titles.
QString entryTitle(const history::Entry& e) {
    return HistoryWindow::tr("履歴 %1").arg(e.id);
}

} // namespace

// The store is held by reference, so it must outlive the dialog.
HistoryWindow::HistoryWindow(history::Store& store, Hooks hooks, QWidget* parent)
    : QDialog(parent)
    , store_(store)
    , hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(tr("履歴"));

    lblDevice = new QLabel(tr("デバイス(&D)"), this);
    lblDevice->setObjectName(QStringLiteral("lblDevice"));
    cboDevice = new QComboBox(this);
    cboDevice->setObjectName(QStringLiteral("cboDevice"));
    cboDevice->setAccessibleName(tr("デバイス"));
    cboDevice->setMinimumContentsLength(24);
    // A device is chosen, or named as kqctl's -d names it.
    cboDevice->setEditable(true);
    cboDevice->setInsertPolicy(QComboBox::NoInsert);
    cboDevice->setToolTip(tr("ポート番号、デバイスのパス、リンク、アドレスでも指定できます。"));
    lblDevice->setBuddy(cboDevice);
    lblOperation = new QLabel(tr("操作(&O)"), this);
    lblOperation->setObjectName(QStringLiteral("lblOperation"));
    cboOperation = new QComboBox(this);
    cboOperation->setObjectName(QStringLiteral("cboOperation"));
    cboOperation->setAccessibleName(tr("操作"));
    lblOperation->setBuddy(cboOperation);
    cboOperation->addItem(tr("すべて"));
    // The first item, "all", has no data, so its currentData() is an empty string. Every other
    // item carries the operation's name, which refresh passes to operationOf.
    for (history::Operation op : history::operations())
        cboOperation->addItem(history::operationText(op),
                              QString::fromLatin1(history::operationName(op)));

    // The eight columns are filled in this same order by refresh, one cell per column for each
    // entry.
    lstEntries = new QTableWidget(0, 8, this);
    lstEntries->setObjectName(QStringLiteral("lstEntries"));
    lstEntries->setAccessibleName(tr("履歴の一覧"));
    lstEntries->setHorizontalHeaderLabels({tr("番号"), tr("日時"), tr("操作"), tr("結果"),
                                           tr("ポート・デバイス"), tr("作業者"), tr("理由"),
                                           tr("ファイル")});
    lstEntries->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstEntries->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstEntries->verticalHeader()->hide();
    lstEntries->horizontalHeader()->setStretchLastSection(true);
    // A long path stays on its line, shortened in its middle: its file name shows.
    lstEntries->setWordWrap(false);
    lstEntries->setTextElideMode(Qt::ElideMiddle);
    // With Tab navigation off, Tab moves focus out of the table instead of stepping across its
    // cells.
    lstEntries->setTabKeyNavigation(false);

    lblValues = new QLabel(tr("値(&V)"), this);
    lblValues->setObjectName(QStringLiteral("lblValues"));
    tblValues = new QTableWidget(0, 2, this);
    tblValues->setObjectName(QStringLiteral("tblValues"));
    tblValues->setAccessibleName(tr("値"));
    tblValues->verticalHeader()->hide();
    tblValues->horizontalHeader()->setStretchLastSection(true);
    tblValues->setTabKeyNavigation(false);
    lblValues->setBuddy(tblValues);
    lblCompare = new QLabel(this);
    lblCompare->setObjectName(QStringLiteral("lblCompare"));
    lblCompare->setWordWrap(true);

    cmdCompare = new QPushButton(tr("比較(&C)"), this);
    cmdCompare->setObjectName(QStringLiteral("cmdCompare"));
    cmdCompare->setToolTip(tr("二つの記録、または記録と画面のデータを比べます。"));
    cmdLoad = new QPushButton(tr("画面に読み込む(&L)"), this);
    cmdLoad->setObjectName(QStringLiteral("cmdLoad"));
    cmdSave = new QPushButton(tr("ファイルに保存(&S)"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdVerify = new QPushButton(tr("検証(&E)"), this);
    cmdVerify->setObjectName(QStringLiteral("cmdVerify"));
    cmdVerify->setToolTip(
        tr("すべての記録の署名を確かめ、書き換え・追加・削除・入れ替えがないかを調べます。"));
    cmdClose = new QPushButton(tr("閉じる"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // Accessible names are the button texts without their mnemonic suffix. Only these four
    // suffixes are removed, so a new button with another mnemonic needs its suffix added here. 閉じる
    // has none and is used as it stands.
    for (QPushButton* b : {cmdCompare, cmdLoad, cmdSave, cmdVerify, cmdClose})
        b->setAccessibleName(b->text()
                                 .remove(QStringLiteral("(&C)"))
                                 .remove(QStringLiteral("(&L)"))
                                 .remove(QStringLiteral("(&S)"))
                                 .remove(QStringLiteral("(&E)")));
    lblChain = new QLabel(this);
    lblChain->setObjectName(QStringLiteral("lblChain"));
    lblChain->setWordWrap(true);
    lblChain->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The audit report: a period, the last 30 days unless chosen.
    lblPeriod = new QLabel(tr("監査報告書の期間(&P)"), this);
    lblPeriod->setObjectName(QStringLiteral("lblPeriod"));
    const QDate today = QDate::currentDate();
    // The period starts 30 days before today and ends today, and both can be changed before a
    // report is made.
    dteFrom = new QDateEdit(today.addDays(-30), this);
    dteFrom->setObjectName(QStringLiteral("dteFrom"));
    dteFrom->setAccessibleName(tr("期間の始め"));
    dteTo = new QDateEdit(today, this);
    dteTo->setObjectName(QStringLiteral("dteTo"));
    dteTo->setAccessibleName(tr("期間の終わり"));
    for (QDateEdit* d : {dteFrom, dteTo}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    }
    lblPeriod->setBuddy(dteFrom);
    auto* until = new QLabel(tr("～"), this);
    cmdAudit = new QPushButton(tr("監査報告書(&A)..."), this);
    cmdAudit->setObjectName(QStringLiteral("cmdAudit"));
    cmdAudit->setAccessibleName(tr("監査報告書"));
    cmdAudit->setToolTip(
        tr("期間中の転送・書き戻し・元に戻した記録を、作業者、理由、変えた値"
           "（変更前 → 変更後）と履歴の検証の結果とともに、PDF か CSV に保存します。"
           "デバイスは一覧の絞り込みのとおりです。"));

    auto* filters = new QHBoxLayout;
    filters->addWidget(lblDevice);
    filters->addWidget(cboDevice, 1);
    filters->addSpacing(12);
    filters->addWidget(lblOperation);
    filters->addWidget(cboOperation);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdCompare);
    buttons->addWidget(cmdLoad);
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdVerify);
    buttons->addStretch();
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(lstEntries, 3);
    layout->addWidget(lblValues);
    layout->addWidget(tblValues, 2);
    layout->addWidget(lblCompare);
    layout->addWidget(lblChain);
    auto* audit = new QHBoxLayout;
    audit->addWidget(lblPeriod);
    audit->addWidget(dteFrom);
    audit->addWidget(until);
    audit->addWidget(dteTo);
    audit->addWidget(cmdAudit);
    audit->addStretch();
    layout->addLayout(audit);
    layout->addLayout(buttons);
    resize(900, 640);

    // The devices that appear in the history, for the filter.
    cboDevice->addItem(tr("すべて"));
    // devices_ is a snapshot taken once. refresh never rebuilds the combo list, and chosenDevices
    // matches typed names against this snapshot.
    devices_ = store_.devices();
    for (const QString& d : devices_)
        cboDevice->addItem(d, d);

    // Because the combo is editable, both a changed choice and finished typing call refresh. One
    // action can end up triggering both.
    connect(cboDevice, &QComboBox::currentIndexChanged, this, &HistoryWindow::refresh);
    connect(cboDevice->lineEdit(), &QLineEdit::editingFinished, this, &HistoryWindow::refresh);
    connect(cboOperation, &QComboBox::currentIndexChanged, this, &HistoryWindow::refresh);
    connect(lstEntries, &QTableWidget::itemSelectionChanged, this, &HistoryWindow::showSelected);
    connect(cmdCompare, &QPushButton::clicked, this, &HistoryWindow::compare);
    connect(cmdLoad, &QPushButton::clicked, this, &HistoryWindow::loadSelected);
    connect(cmdSave, &QPushButton::clicked, this, &HistoryWindow::saveSelected);
    connect(cmdVerify, &QPushButton::clicked, this, &HistoryWindow::verifyChain);
    connect(cmdAudit, &QPushButton::clicked, this, &HistoryWindow::saveAuditReport);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
    refresh();
}

// Returns nullopt for "no device filter" when the text is empty or equals the first item's text.
// Otherwise devicesNamed turns the typed or chosen name into the matching device spellings, using
// devices_ and the ports hook.
std::optional<QStringList> HistoryWindow::chosenDevices() const {
    // Every spelling of the device chosen or typed.
    const QString name = cboDevice->currentText().trimmed();
    if (name.isEmpty() || name == cboDevice->itemText(0))
        return std::nullopt;
    return history::devicesNamed(name, devices_, hooks_.ports);
}

void HistoryWindow::refresh() {
    history::Store::Filter filter;
    filter.devices = chosenDevices();
    const bool byDevice = filter.devices.has_value();
    filter.operation = history::operationOf(cboOperation->currentData().toString());
    // The newest so many: a history of years stays quick to show.
    filter.limit = kShownEntries;
    QString error;
    // On failure got is empty, error holds the cause and entries_ becomes empty, so the table is
    // cleared rather than left showing old rows.
    const auto got = store_.list(filter, &error, true);
    entries_ = got ? *got : std::vector<history::Entry>{};
    // Dropping to zero rows first discards every old item before the table is sized for the new
    // list.
    lstEntries->setRowCount(0);
    lstEntries->setRowCount(int(entries_.size()));
    for (int row = 0; row < int(entries_.size()); ++row) {
        const history::Entry& e = entries_[size_t(row)];
        lstEntries->setItem(row, 0, cell(QString::number(e.id)));
        lstEntries->setItem(
            row, 1, cell(e.time.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))));
        lstEntries->setItem(row, 2, cell(history::operationText(e.operation)));
        lstEntries->setItem(row, 3, cell(history::outcomeText(e.outcome)));
        lstEntries->setItem(row, 4, cell(deviceText(e)));
        lstEntries->setItem(row, 5, cell(history::whoText(e)));
        lstEntries->setItem(row, 6, cell(e.who ? e.who->reason : QString()));
        lstEntries->setItem(row, 7, cell(e.file));
    }
    lstEntries->resizeColumnsToContents();
    // showSelected is also called directly below, because an empty list selects no row. The
    // buttons and the values table must still be reset in that case.
    if (!entries_.empty())
        lstEntries->selectRow(0);
    showSelected();
    // Said after the selection's own words.
    if (!got)
        lblCompare->setText(tr("履歴を読めません。原因：%1").arg(error));
    else if (entries_.size() == size_t(kShownEntries))
        lblCompare->setText(tr("新しい%n件を表示しています。", nullptr, kShownEntries));
    else if (entries_.empty())
        lblCompare->setText(byDevice || filter.operation ? tr("条件に合う記録は履歴にありません。")
                                                         : tr("履歴に記録はありません。"));
    // This also clears lblChain's style, so a red result from an earlier verification is not left
    // standing after a refresh.
    showNewestLink();
    // A database that could not be read and was set aside, told once.
    if (const QString notice = store_.takeSetAsideNotice(); !notice.isEmpty()) {
        // Without a tell hook the notice goes into lblCompare and replaces whatever message was
        // set just above.
        if (hooks_.tell)
            hooks_.tell(notice);
        else
            lblCompare->setText(notice);
    }
}

// The label is left empty when the store has no recorded link.
void HistoryWindow::showNewestLink() {
    lblChain->setStyleSheet(QString());
    const auto link = store_.recordedLink();
    lblChain->setText(link ? tr("最新の署名：%1").arg(history::chainLinkText(*link)) : QString());
}

// The text turns red whenever the check could not run or found the chain not intact. The latest
// signature is added only when the recorded link has a positive id.
void HistoryWindow::verifyChain() {
    QString error;
    const auto report = store_.verifyChain(&error);
    QString text = report ? history::chainReportText(*report)
                          : tr("履歴を検証できません。原因：%1").arg(error);
    if (report && report->recorded && report->recorded->id > 0)
        text += u'\n' + tr("最新の署名：%1").arg(history::chainLinkText(*report->recorded));
    lblChain->setText(text);
    lblChain->setStyleSheet(report && report->intact() ? QString()
                                                       : QStringLiteral("color: #b00000;"));
}

// Without a chooseReportFile hook the button does nothing. The period runs from the start of the
// first day to the end of the last, so the same date in both fields covers that whole day.
void HistoryWindow::saveAuditReport() {
    if (!hooks_.chooseReportFile)
        return;
    history::AuditScope scope;
    scope.from = dteFrom->date().startOfDay();
    scope.to = dteTo->date().endOfDay();
    if (scope.from > scope.to) {
        lblChain->setText(tr("期間の始めが終わりより後です。"));
        return;
    }
    scope.devices = chosenDevices();
    // The device text goes into the report only when a device filter is in force.
    if (scope.devices)
        scope.devicesText = cboDevice->currentText().trimmed();
    const QString path =
        hooks_.chooseReportFile(tr("監査報告書_%1-%2.pdf")
                                    .arg(dteFrom->date().toString(QStringLiteral("yyyyMMdd")),
                                         dteTo->date().toString(QStringLiteral("yyyyMMdd"))));
    // An empty path means no file was chosen, and nothing is read or written.
    if (path.isEmpty())
        return;
    QString error;
    const auto report = history::makeAuditReport(store_, scope, &error);
    const auto tell = [this](const QString& text) {
        if (hooks_.tell)
            hooks_.tell(text);
        else
            lblChain->setText(text);
    };
    if (!report) {
        tell(tr("履歴を読めません。原因：%1").arg(error));
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failed write
    // therefore leaves any existing file at that path as it was.
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        // CSV is chosen only by a ".csv" suffix, in any case. Every other name, including the
        // proposed ".pdf" one, gets a PDF.
        if (path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
            written = file.write(history::auditCsv(*report)) >= 0;
        } else {
            // The PDF writer lives only in this block, so it is destroyed before the commit below.
            QPdfWriter pdf(&file);
            pdf.setTitle(tr("監査報告書"));
            pdf.setCreator(QStringLiteral("DU VE-Zozavado"));
            pdf.setPageSize(QPageSize(QPageSize::A4));
            pdf.setPageOrientation(QPageLayout::Landscape);
            pdf.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
            written = history::printAuditReport(pdf, *report);
        }
        // Commit happens only if the content was written. Otherwise QSaveFile discards the
        // temporary file when it goes out of scope.
        written = written && file.commit();
    }
    // A file error is reported when there is one. A failure with no file error means
    // printAuditReport returned false.
    if (!written) {
        tell(tr("監査報告書を保存できませんでした。\r\n%1\r\n%2")
                 .arg(QDir::toNativeSeparators(path), file.error() != QFileDevice::NoError
                                                          ? fileErrorText(file, true)
                                                          : tr("PDF を作れませんでした。")));
        return;
    }
    // What the check found, as 検証 says it.
    lblChain->setText(tr("監査報告書（%n件）を保存しました。", nullptr, int(report->rows.size())) +
                      u'\n' + report->chainText);
    // Red follows the report's own intact flag, the same rule verifyChain uses for its result.
    lblChain->setStyleSheet(report->intact ? QString() : QStringLiteral("color: #b00000;"));
}

// Only rows currently in entries_ can be selected, so ids filtered out or beyond the shown limit
// are ignored. Each selection change triggers showSelected.
void HistoryWindow::selectEntries(const QList<qint64>& ids) {
    lstEntries->clearSelection();
    for (int row = 0; row < int(entries_.size()); ++row) {
        if (ids.contains(entries_[size_t(row)].id))
            lstEntries->selectionModel()->select(lstEntries->model()->index(row, 0),
                                                 QItemSelectionModel::Select |
                                                     QItemSelectionModel::Rows);
    }
}

// Rows are sorted so the result follows table order: front() is the highest selected row and
// back() the lowest, which compare depends on.
std::vector<const history::Entry*> HistoryWindow::selected() const {
    QList<int> rows;
    for (const QModelIndex& index : lstEntries->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    std::vector<const history::Entry*> chosen;
    for (int row : rows)
        chosen.push_back(&entries_[size_t(row)]);
    return chosen;
}

// Load and save need exactly one entry, and compare needs one or two. With one entry the table
// shows two columns, the field and that entry's value.
void HistoryWindow::showSelected() {
    const auto chosen = selected();
    cmdLoad->setEnabled(chosen.size() == 1);
    cmdSave->setEnabled(chosen.size() == 1);
    cmdCompare->setEnabled(chosen.size() == 1 || chosen.size() == 2);
    lblCompare->clear();
    if (chosen.size() != 1) {
        tblValues->setRowCount(0);
        return;
    }
    const history::Entry& e = *chosen.front();
    const QStringList known = history::knownBlocks(e);
    showValues({tr("項目"), entryTitle(e)}, e.kqd, known, std::nullopt, {});
    QStringList said;
    if (!e.detail.isEmpty())
        said << (e.operation == history::Operation::Verify
                     ? tr("照合で値がちがっていた項目：%1").arg(history::detailText(e))
                     : history::detailText(e));
    // The list of recorded blocks is added only when the entry knows fewer blocks than all of
    // them, so a fully known entry shows no such line.
    if (history::commonBlocks(known, history::allBlocks()).size() < history::allBlocks().size())
        said << tr("コントローラーの値として記録されているブロック：%1")
                    .arg(known.isEmpty() ? tr("なし") : known.join(QStringLiteral(", ")));
    lblCompare->setText(said.join(u'\n'));
}

// The header count sets the column count: two for one entry, three for a comparison. If a cannot
// be read, the table keeps its headers with no rows. Rows follow verify::fileTable's order. A row
// is highlighted only when both sides know the value and the numbers differ, so matching numbers
// shown as different text are not marked.
void HistoryWindow::showValues(const QStringList& headers, const QByteArray& a,
                               const QStringList& knowsA, const std::optional<QByteArray>& b,
                               const QStringList& knowsB) {
    const auto left = files::readItems(a);
    const auto right = b ? files::readItems(*b) : std::nullopt;
    tblValues->setColumnCount(int(headers.size()));
    tblValues->setHorizontalHeaderLabels(headers);
    tblValues->setRowCount(0);
    if (!left)
        return;
    const auto rows = verify::fileTable();
    tblValues->setRowCount(int(rows.size()));
    int row = 0;
    int firstDifference = -1;
    for (const verify::FileRow& r : rows) {
        const files::FileValue& mine = left->at(r.item);
        tblValues->setItem(row, 0, cell(params::fieldLabel(r.item.field, r.item.repeat)));
        tblValues->setItem(row, 1, cell(mine.text));
        const bool leftKnows = history::knowsItem(knowsA, r.item.field, r.item.repeat);
        if (!leftKnows)
            markUnknown(tblValues->item(row, 1));
        if (right) {
            const files::FileValue& theirs = right->at(r.item);
            tblValues->setItem(row, 2, cell(theirs.text));
            const bool rightKnows = history::knowsItem(knowsB, r.item.field, r.item.repeat);
            if (!rightKnows)
                markUnknown(tblValues->item(row, 2));
            if (leftKnows && rightKnows && theirs.number != mine.number) {
                if (firstDifference < 0)
                    firstDifference = row;
                // This loop runs only when right exists, so the third column it touches is always
                // present.
                for (int column = 0; column < 3; ++column) {
                    QFont bold = tblValues->item(row, column)->font();
                    bold.setBold(true);
                    tblValues->item(row, column)->setFont(bold);
                    tblValues->item(row, column)->setBackground(QColor(255, 236, 179));
                }
            }
        }
        ++row;
    }
    tblValues->resizeColumnsToContents();
    // The first value that differs in sight.
    if (firstDifference >= 0)
        tblValues->scrollToItem(tblValues->item(firstDifference, 0),
                                QAbstractItemView::PositionAtCenter);
}

// The entry from the lowest selected row goes on the left. With one entry, the other side is the
// screen's set, which is taken to know every block.
void HistoryWindow::compare() {
    const auto chosen = selected();
    if (chosen.empty() || chosen.size() > 2)
        return;
    // The older entry on the left; one entry against the set on screen.
    const history::Entry& older = *chosen.back();
    QString otherTitle = tr("画面");
    QByteArray other;
    // Only the values both sides know the controller held are compared;
    // the screen's are all its own.
    const QStringList olderKnows = history::knownBlocks(older);
    QStringList otherKnows = history::allBlocks();
    if (chosen.size() == 2) {
        other = chosen.front()->kqd;
        otherTitle = entryTitle(*chosen.front());
        otherKnows = history::knownBlocks(*chosen.front());
    } else {
        // An empty encoding of the screen's set stops the comparison with a message, and the table
        // is left unchanged.
        other = files::kqdOf(hooks_.screenSet());
        if (other.isEmpty()) {
            lblCompare->setText(tr("画面のデータに比べられない値があります。"));
            return;
        }
    }
    showValues({tr("項目"), entryTitle(older), otherTitle}, older.kqd, olderKnows, other,
               otherKnows);
    // Both sides are read again for the check. If either cannot be read, the table from showValues
    // stays without any message.
    const auto a = files::readItems(older.kqd);
    const auto b = files::readItems(other);
    if (!a || !b)
        return;
    const QStringList both = history::commonBlocks(olderKnows, otherKnows);
    if (both.isEmpty()) {
        lblCompare->setText(tr("%1 と %2 には、どちらもコントローラーの値として記録されている"
                               "ブロックがないため、比べられません。")
                                .arg(entryTitle(older), otherTitle));
        return;
    }
    // Compared as a verification against a file compares, refused as it refuses.
    const verify::SetComparison compared = verify::compareSets(files::setOfItems(*a, true), *b);
    if (compared.outOfRange) {
        // The message's CRLF breaks are turned into LF for the label.
        lblCompare->setText(verify::outOfRangeMessage(*compared.outOfRange)
                                .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        return;
    }
    // Differences in blocks that either side does not know are dropped. For example, the older
    // entry knowing only block A against the screen leaves only A's differences.
    const auto differences =
        history::knownDifferences(compared.differences, olderKnows, otherKnows);
    QString said =
        differences.empty()
            ? tr("照合の結果、%1 と %2 の値は一致しました。").arg(entryTitle(older), otherTitle)
            : verify::differenceMessage(differences);
    QStringList uncompared;
    // Blocks that are not compared are listed in allBlocks order, with those both sides know left
    // out.
    for (const QString& block : history::allBlocks()) {
        if (!both.contains(block))
            uncompared << block;
    }
    if (!uncompared.isEmpty())
        said += u'\n' + tr("ブロック %1 の値は比べていません（コントローラーの値として"
                           "記録されていません）。")
                            .arg(uncompared.join(QStringLiteral(", ")));
    lblCompare->setText(said);
}

// The dialog closes as accepted only if the load hook returns true. Otherwise it stays open on the
// same selection.
void HistoryWindow::loadSelected() {
    const auto chosen = selected();
    if (chosen.size() != 1)
        return;
    if (hooks_.load(chosen.front()->kqd, entryTitle(*chosen.front())))
        accept();
}

// The entry's stored bytes are handed to the save hook as they are, and no status is shown here.
void HistoryWindow::saveSelected() {
    const auto chosen = selected();
    if (chosen.size() == 1)
        hooks_.save(chosen.front()->kqd);
}

} // namespace zz
