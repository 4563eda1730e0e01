/*
 * Builds the modal options dialog on three tabs, loads it from an OptionsState, and on OK gathers
 * the widgets back into a new OptionsState kept in result_. The dialog edits a private copy,
 * current_. Its portDevices map collects the device chosen for each port number as the user steps
 * between numbers: keepDeviceOf saves the combobox for the number leaving view, and showDeviceOf
 * loads the one coming in. refreshDevices rebuilds the device list every second from
 * deviceSource_, keeping whatever was typed. Cancel, Close and Escape reject and leave result_
 * empty.
 */
#include "options/optionsdialog.h"

#include "common/numeric.h"
#include "common/settingsstore.h"
#include "params/entryrules.h"
#include "widgets/entryfilter.h"
#include "widgets/updowncontrol.h"

#include "devices/devices.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace zz {

OptionsDialog::OptionsDialog(const OptionsState& current, const SettingsStore& settings,
                             QWidget* parent)
    : QDialog(parent)
    , current_(current)
    , settings_(settings) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(tr("ｵﾌﾟｼｮﾝ"));
    setModal(true);

    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabOptions"));

    // 通信: the port number.
    auto* tabPort = new QWidget;
    lblPortNo = new QLabel(tr("通信ポート設定：　COM"), tabPort);
    lblPortNo->setObjectName(QStringLiteral("lblPortNo"));
    txtPortNo = new QLineEdit(tabPort);
    txtPortNo->setObjectName(QStringLiteral("txtPortNo"));
    txtPortNo->setAccessibleName(tr("通信ポート設定"));
    txtPortNo->setAlignment(Qt::AlignRight);
    // Wide enough for three digits plus a margin for the frame.
    txtPortNo->setFixedWidth(txtPortNo->fontMetrics().horizontalAdvance(u'0') * 3 + 12);
    lblPortNo->setBuddy(txtPortNo);
    UpDown1 = new UpDownControl(tabPort);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    UpDown1->setAccessibleName(tr("通信ポート設定"));
    UpDown1->setRange(1, 3);
    // The up-down control reads and writes the line edit's text through these two callbacks.
    UpDown1->setBuddy([this] { return txtPortNo->text(); },
                      [this](const QString& v) { txtPortNo->setText(v); });
    // Each key is judged by judgePortKey: one character at most, and of the digits only 0 to 3.
    new EntryFilter(txtPortNo, txtPortNo,
                    [](int code, qsizetype length) { return params::judgePortKey(code, length); });
    lblPortComment = new QLabel(
        tr("使用する通信ポートを選択してください。COM １～３まで設定が可能です。"), tabPort);
    lblPortComment->setObjectName(QStringLiteral("lblPortComment"));
    lblPortComment->setWordWrap(true);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(lblPortNo);
    portRow->addWidget(txtPortNo);
    portRow->addWidget(UpDown1);
    portRow->addStretch();
    // The device the port number shown maps to: a serial device of this
    // machine, a typed path or a serial device server's address.
    lblPortDevice = new QLabel(tr("デバイス："), tabPort);
    lblPortDevice->setObjectName(QStringLiteral("lblPortDevice"));
    cboPortDevice = new QComboBox(tabPort);
    cboPortDevice->setObjectName(QStringLiteral("cboPortDevice"));
    cboPortDevice->setAccessibleName(tr("デバイス"));
    cboPortDevice->setEditable(true);
    // Typed text is never added as a list item; it stays only in the edit field.
    cboPortDevice->setInsertPolicy(QComboBox::NoInsert);
    cboPortDevice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cboPortDevice->setMinimumContentsLength(28);
    lblPortDevice->setBuddy(cboPortDevice);
    lblDeviceComment = new QLabel(tabPort);
    lblDeviceComment->setObjectName(QStringLiteral("lblDeviceComment"));
    lblDeviceComment->setWordWrap(true);
    auto* deviceRow = new QHBoxLayout;
    deviceRow->addWidget(lblPortDevice);
    deviceRow->addWidget(cboPortDevice, 1);
    auto* portLayout = new QVBoxLayout(tabPort);
    portLayout->addLayout(portRow);
    portLayout->addWidget(lblPortComment);
    portLayout->addLayout(deviceRow);
    portLayout->addWidget(lblDeviceComment);
    portLayout->addStretch();
    tabs->addTab(tabPort, tr("通信"));

    // 表示: the parameter group.
    auto* tabShow = new QWidget;
    lblHyoujiComment = new QLabel(tr("パラメーターを表示して編集を行う時は、下のチェック"
                                     "ボックスをクリックして、チェックを付けてください。"),
                                  tabShow);
    lblHyoujiComment->setObjectName(QStringLiteral("lblHyoujiComment"));
    lblHyoujiComment->setWordWrap(true);
    chkParametaShow = new QCheckBox(tr("ｾﾝｻﾊﾟﾗﾒｰﾀ・原点復帰ﾊﾟﾗﾒｰﾀを表示する"), tabShow);
    chkParametaShow->setObjectName(QStringLiteral("chkParametaShow"));
    framParaShow = new QGroupBox(tr("　　　　　　　　　"), tabShow);
    framParaShow->setObjectName(QStringLiteral("framParaShow"));
    chkHomeParaShow = new QCheckBox(tr("原点復帰ﾊﾟﾗﾒｰﾀｰを変更する"), framParaShow);
    chkHomeParaShow->setObjectName(QStringLiteral("chkHomeParaShow"));
    auto* paraLayout = new QVBoxLayout(framParaShow);
    paraLayout->addWidget(chkHomeParaShow);
    // Both stay disabled until chkParametaShow is ticked; chkParametaShow_Changed switches them.
    framParaShow->setEnabled(false);
    chkHomeParaShow->setEnabled(false);
    auto* showLayout = new QVBoxLayout(tabShow);
    showLayout->addWidget(lblHyoujiComment);
    showLayout->addWidget(chkParametaShow);
    showLayout->addWidget(framParaShow);
    showLayout->addStretch();
    tabs->addTab(tabShow, tr("表示"));

    auto* tabEtc = new QWidget;
    tabEtc->setObjectName(QStringLiteral("tabEtc"));
    chkSnapshotBeforeWrite =
        new QCheckBox(tr("書き込み前にコントローラのデータを履歴に保存する"), tabEtc);
    chkSnapshotBeforeWrite->setObjectName(QStringLiteral("chkSnapshotBeforeWrite"));
    chkSnapshotBeforeWrite->setAccessibleName(chkSnapshotBeforeWrite->text());
    chkSnapshotBeforeWrite->setToolTip(
        tr("転送の前にコントローラーのデータを読み込み、履歴に残します。"
           "読み込めないときは転送しません。"));
    chkSnapshotBeforeWrite->setChecked(current.snapshotBeforeWrite);
    chkRequireReason = new QCheckBox(tr("理由を必須にする"), tabEtc);
    chkRequireReason->setObjectName(QStringLiteral("chkRequireReason"));
    chkRequireReason->setAccessibleName(chkRequireReason->text());
    chkRequireReason->setToolTip(
        tr("理由を入力しないと、転送、書き戻し、ラインのレシピの書き込みを始めません。"));
    // A site-fixed rule is shown ticked and cannot be unticked.
    chkRequireReason->setChecked(current.requireReason || current.requireReasonFixed);
    chkRequireReason->setEnabled(!current.requireReasonFixed);
    chkSeparateApprover = new QCheckBox(tr("承認者と書き込み者を分ける"), tabEtc);
    chkSeparateApprover->setObjectName(QStringLiteral("chkSeparateApprover"));
    chkSeparateApprover->setAccessibleName(chkSeparateApprover->text());
    chkSeparateApprover->setToolTip(
        tr("レシピを承認した作業者は、そのレシピをラインに書き込めません。"));
    chkSeparateApprover->setChecked(current.separateApprover || current.separateApproverFixed);
    chkSeparateApprover->setEnabled(!current.separateApproverFixed);
    // The language of the texts, taken at the next start.
    lblLanguage = new QLabel(tr("表示言語："), tabEtc);
    lblLanguage->setObjectName(QStringLiteral("lblLanguage"));
    cboLanguage = new QComboBox(tabEtc);
    cboLanguage->setObjectName(QStringLiteral("cboLanguage"));
    cboLanguage->setAccessibleName(tr("表示言語"));
    // Each language is named in its own words.
    cboLanguage->addItem(tr("自動"), QVariant::fromValue(int(LanguageChoice::Automatic)));
    cboLanguage->addItem(QStringLiteral("日本語"),
                         QVariant::fromValue(int(LanguageChoice::Japanese)));
    cboLanguage->addItem(QStringLiteral("English"),
                         QVariant::fromValue(int(LanguageChoice::English)));
    cboLanguage->setToolTip(
        tr("自動では、システムの言語が英語のとき英語、それ以外のとき日本語で表示します。"));
    cboLanguage->setCurrentIndex(cboLanguage->findData(int(current.language)));
    lblLanguage->setBuddy(cboLanguage);
    lblLanguageNote = new QLabel(tr("次回の起動から有効になります。"), tabEtc);
    lblLanguageNote->setObjectName(QStringLiteral("lblLanguageNote"));
    lblLanguageNote->setWordWrap(true);
    auto* languageRow = new QHBoxLayout;
    languageRow->addWidget(lblLanguage);
    languageRow->addWidget(cboLanguage);
    languageRow->addStretch();
    auto* etcLayout = new QVBoxLayout(tabEtc);
    etcLayout->addWidget(chkSnapshotBeforeWrite);
    etcLayout->addWidget(chkRequireReason);
    etcLayout->addWidget(chkSeparateApprover);
    etcLayout->addLayout(languageRow);
    etcLayout->addWidget(lblLanguageNote);
    etcLayout->addStretch();
    tabs->addTab(tabEtc, tr("ｅｔｃ"));

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel = new QPushButton(tr("ｷｬﾝｾﾙ"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdApply = new QPushButton(tr("閉じる"), this);
    cmdApply->setObjectName(QStringLiteral("cmdApply"));
    for (QPushButton* b : {cmdOK, cmdCancel, cmdApply})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdApply);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
    setMinimumWidth(440);

    connect(chkParametaShow, &QCheckBox::toggled, this, &OptionsDialog::chkParametaShow_Changed);
    connect(cmdOK, &QPushButton::clicked, this, &OptionsDialog::cmdOK_Click);
    // Escape is the cancel button: QDialog rejects on Escape.
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdApply, &QPushButton::clicked, this, &QDialog::reject);

    // Loading: the port number, then the display options.
    const int port =
        (current_.portNo >= 1 && current_.portNo <= 3) ? current_.portNo : storedPortNo(settings_);
    txtPortNo->setText(QString::number(port));
    UpDown1->setValue(qBound(1, port, 3));
    // The device list follows the port number shown, and the machine's
    // devices as they come and go.
    connect(cboPortDevice, &QComboBox::activated, this, [this](int index) {
        // Choosing an item puts its device (the item data), not its description, into the edit
        // field.
        cboPortDevice->setEditText(cboPortDevice->itemData(index).toString());
    });
    // This is connected after the text was first set at load, so loading fires no switch; the
    // first port is shown explicitly below. A switch only happens for a valid number that differs
    // from the one shown, so retyping the same number keeps the edit.
    connect(txtPortNo, &QLineEdit::textChanged, this, [this](const QString& text) {
        const qint64 n = numericValue(text);
        if (n >= 1 && n <= 3 && n != shownPort_) {
            keepDeviceOf(shownPort_);
            showDeviceOf(int(n));
        }
    });
    timerDevices = new QTimer(this);
    timerDevices->setObjectName(QStringLiteral("timerDevices"));
    timerDevices->setInterval(1000);
    connect(timerDevices, &QTimer::timeout, this, &OptionsDialog::refreshDevices);
    // This must come before showDeviceOf: refreshDevices creates item 0, which showDeviceOf
    // relabels.
    setDeviceSource(&devices::serialDevices);
    showDeviceOf(qBound(1, port, 3));
    timerDevices->start();
    // Ticking first enables chkHomeParaShow through the toggled signal. If parametaShow is false,
    // homeParaShow is never shown ticked.
    if (current_.parametaShow) {
        chkParametaShow->setChecked(true);
        chkHomeParaShow->setChecked(current_.homeParaShow);
    }
}

void OptionsDialog::setDeviceSource(std::function<QList<devices::SerialDevice>()> source) {
    deviceSource_ = std::move(source);
    // Emptying devices_ makes the next refresh rebuild the list even when the new source returns
    // the same devices.
    devices_.clear();
    refreshDevices();
}

void OptionsDialog::refreshDevices() {
    QList<devices::SerialDevice> devices =
        deviceSource_ ? deviceSource_() : QList<devices::SerialDevice>{};
    // An unchanged list is left alone. The count check makes the very first call build item 0 even
    // when no device is found.
    if (devices == devices_ && cboPortDevice->count() > 0)
        return;
    devices_ = std::move(devices);
    // clear() wipes the edit text, so what the user typed is saved here and put back after the
    // rebuild.
    const QString typed = cboPortDevice->currentText();
    // Before the first showDeviceOf, shownPort_ is 0, so port 1's default labels item 0 until
    // showDeviceOf relabels it.
    const int portNo = shownPort_ >= 1 ? shownPort_ : 1;
    // Signals stay blocked so that clearing and refilling do not fire activated and overwrite the
    // edit text.
    cboPortDevice->blockSignals(true);
    cboPortDevice->clear();
    cboPortDevice->addItem(tr("%1（既定）").arg(devices::deviceForPort(portNo)),
                           devices::deviceForPort(portNo));
    for (const devices::SerialDevice& d : devices_) {
        cboPortDevice->addItem(devices::describe(d), d.device);
        cboPortDevice->setItemData(cboPortDevice->count() - 1, devices::describe(d),
                                   Qt::ToolTipRole);
    }
    // The list opens as wide as its longest line, so that nothing of a
    // device's description is cut off.
    QAbstractItemView* list = cboPortDevice->view();
    list->setMinimumWidth(list->sizeHintForColumn(0) + list->frameWidth() * 2 +
                          list->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // No item is selected, so the edit field shows the typed text rather than the first item.
    cboPortDevice->setCurrentIndex(-1);
    cboPortDevice->setEditText(typed);
    cboPortDevice->blockSignals(false);
}

QString OptionsDialog::chosenDevice() const {
    const QString text = cboPortDevice->currentText().trimmed();
    // An item's own text stands for its device.
    const int index = cboPortDevice->findText(text, Qt::MatchExactly);
    // For example, picking the default item leaves "device（既定）" in the field, and this returns the
    // bare device instead of that label.
    return index >= 0 ? cboPortDevice->itemData(index).toString() : text;
}

void OptionsDialog::keepDeviceOf(int portNo) {
    // Ports fixed on the command line are never written back. shownPort_ 0 (nothing shown yet) is
    // out of range and ignored.
    if (portNo < 1 || portNo > 3 || current_.fixedDevices.contains(portNo))
        return;
    QString device = chosenDevice();
    // A typed path of a device with a stable name is kept by that name.
    if (const QString stable =
            devices::isNetworkDevice(device) ? QString() : devices::stableDeviceName(device);
        !stable.isEmpty())
        device = stable;
    // An empty choice or the port's own default removes the mapping, so the number follows the
    // platform default again.
    if (device.isEmpty() || device == devices::deviceForPort(portNo))
        current_.portDevices.remove(portNo);
    else
        current_.portDevices.insert(portNo, device);
}

void OptionsDialog::showDeviceOf(int portNo) {
    // Recorded first, so that later refreshes and the next keepDeviceOf act on this port.
    shownPort_ = portNo;
    cboPortDevice->setItemText(0, tr("%1（既定）").arg(devices::deviceForPort(portNo)));
    cboPortDevice->setItemData(0, devices::deviceForPort(portNo));
    // A fixed device is shown read-only with an explanation. portDevices is not consulted or
    // changed for it.
    if (current_.fixedDevices.contains(portNo)) {
        cboPortDevice->setEditText(current_.fixedDevices.value(portNo));
        cboPortDevice->setEnabled(false);
        lblDeviceComment->setText(tr("通信ポート%1のデバイスは、起動時のコマンドライン"
                                     "（--port-device または --simulate）で指定されているため"
                                     "変更できません。")
                                      .arg(portNo));
        return;
    }
    cboPortDevice->setEnabled(true);
    // Shows the user's stored mapping, or the platform default when there is none.
    cboPortDevice->setEditText(current_.portDevices.value(portNo, devices::deviceForPort(portNo)));
    lblDeviceComment->setText(
        tr("一覧から選ぶか、デバイスのパス、またはシリアルデバイスサーバーのアドレス"
           "（rfc2217://ホスト:ポート、tcp://ホスト:ポート）を入力してください。"));
}

void OptionsDialog::chkParametaShow_Changed(bool ticked) {
    if (ticked) {
        chkHomeParaShow->setEnabled(true);
        framParaShow->setEnabled(true);
    } else {
        chkHomeParaShow->setEnabled(false);
        // Unticking also clears the home option, so it cannot be left on while the group is
        // hidden.
        chkHomeParaShow->setChecked(false);
        framParaShow->setEnabled(false);
    }
}

void OptionsDialog::cmdOK_Click() {
    // Starting from a copy carries the fixed devices, fixed rules and anything not shown on to the
    // result unchanged.
    OptionsState chosen = current_;
    const qint64 port = numericValue(txtPortNo->text());
    // Text that is empty or out of range falls back to the stored port number rather than failing.
    chosen.portNo = (port >= 1 && port <= 3) ? static_cast<int>(port) : storedPortNo(settings_);
    // keepDeviceOf updates current_, not chosen, which was copied earlier, so the map has to be
    // copied again afterwards.
    keepDeviceOf(shownPort_);
    chosen.portDevices = current_.portDevices;
    if (chkParametaShow->isChecked()) {
        chosen.parametaShow = true;
        chosen.homeParaShow = chkHomeParaShow->isChecked();
    } else {
        chosen.parametaShow = false;
    }
    chosen.snapshotBeforeWrite = chkSnapshotBeforeWrite->isChecked();
    // The site's rule stays the site's: the user's own setting is kept as it was.
    chosen.requireReason =
        chosen.requireReasonFixed ? current_.requireReason : chkRequireReason->isChecked();
    chosen.separateApprover =
        chosen.separateApproverFixed ? current_.separateApprover : chkSeparateApprover->isChecked();
    chosen.language = LanguageChoice(cboLanguage->currentData().toInt());
    // result_ is set only here; every other way of closing leaves it empty.
    result_ = chosen;
    accept();
}

} // namespace zz
