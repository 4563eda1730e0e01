// Builds the controls, frames and menus of the main window.

#include "app/mainwindow.h"

#include "widgets/lamp.h"
#include "widgets/updowncontrol.h"
#include "widgets/valuelabel.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zz {

using params::FieldId;
using params::FieldRule;

namespace {

// Sets the object name from a Latin-1 C string and hands back the same pointer with its own type.
// This lets a widget be built, named and assigned in one expression, and the name can be found
// later through Qt's object-name lookup.
template <typename W> W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The parent may be null. Such a frame gets its parent only when layoutWindow puts it into a
// layout installed on the central widget.
QGroupBox* newFrame(const QString& caption, const char* name, QWidget* parent = nullptr) {
    return named(new QGroupBox(caption, parent), name);
}

QPushButton* newButton(const QString& caption, const char* name, QWidget* parent) {
    auto* b = named(new QPushButton(caption, parent), name);
    // Keeps the button from becoming the default button when it gets focus inside a dialog, so
    // Enter pressed in a field does not click it.
    b->setAutoDefault(false);
    return b;
}

QLabel* newLabel(const QString& text, const char* name, QWidget* parent) {
    return named(new QLabel(text, parent), name);
}

// A label that shows a value: framed, read by assistive tools for its text.
template <typename L> L* asValueLabel(L* label, const QString& description) {
    // Returns the label it was given, so a newLabel call can be wrapped in place. The accessible
    // description lets a screen reader say what the shown value means, since the text itself is
    // only a number or a name.
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    label->setAccessibleDescription(description);
    return label;
}

// Gives the width of digits+1 zero glyphs plus a 14 px margin, so the box holds one digit more
// than asked for. For example, with a 7 px wide '0' and digits = 3, the width is 7 * 4 + 14 = 42
// px. The width follows the widget's own font, so a changed font changes every fixed width built
// from this.
int digitsWidth(const QWidget* w, int digits) {
    return w->fontMetrics().horizontalAdvance(QLatin1Char('0')) * (digits + 1) + 14;
}

} // namespace

// Builds the line edit for one parameter rule: the object name, tooltip and accessible name all
// come from the rule, and the width fits three digits. It then stores the edit in fieldWidgets_ at
// the rule's index, where a later widget with the same id would replace it.
QLineEdit* MainWindow::newField(const FieldRule& r, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(r.objectNameQ());
    edit->setToolTip(params::fieldText(r.hover));
    edit->setAccessibleName(params::fieldText(r.name));
    edit->setFixedWidth(digitsWidth(edit, 3));
    fieldWidgets_[params::index(r.id)] = edit;
    return edit;
}

// newFieldLabel sets its buddy through fieldWidget(r.id), so the field for the same id is built
// first, as buildSensorFrame and buildHomeFrame do.
QLabel* MainWindow::newFieldLabel(const FieldRule& r, QWidget* parent) {
    QString name = r.objectNameQ();
    // Swaps the first three characters of the field's object name for "lbl". For example, a name
    // such as "txtHomePosi" becomes "lblHomePosi", so the label and field can be paired by name.
    name.replace(0, 3, QStringLiteral("lbl"));
    auto* label = new QLabel(params::fieldText(r.label), parent);
    label->setObjectName(name);
    label->setToolTip(params::fieldText(r.labelHover));
    // With a buddy set, the label's mnemonic moves keyboard focus to the field.
    label->setBuddy(fieldWidget(r.id));
    return label;
}

void MainWindow::buildMenus() {
    // Each action gets an object name for lookup. The default shortcut is an empty key sequence,
    // which leaves the action without a shortcut.
    auto action = [this](QMenu* menu, const QString& caption, const char* name,
                         const QKeySequence& shortcut = {}) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(shortcut);
        return a;
    };
    // The '&' in each caption marks the Alt-key mnemonic letter.
    mnuFile = named(menuBar()->addMenu(tr("ファイル(&F)")), "mnuFile");
    mnuFileNew = action(mnuFile, tr("全消去＆新規作成(&N)"), "mnuFileNew",
                        QKeySequence(Qt::CTRL | Qt::Key_N));
    mnuFileOpen =
        action(mnuFile, tr("開く(&O)"), "mnuFileOpen", QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuFileGetfromCt = action(mnuFile, tr("ｺﾝﾄﾛｰﾗから読込み(&R)"), "mnuFileGetfromCt");
    mnuFile->addSeparator();
    mnuFileSave =
        action(mnuFile, tr("上書き保存(&S)"), "mnuFileSave", QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuFileSaveAs = action(mnuFile, tr("名前を付けて保存(&A)"), "mnuFileSaveAs");
    mnuFileLoadtoCt = action(mnuFile, tr("ｺﾝﾄﾛｰﾗへ書込み(&L)"), "mnuFileLoadtoCt");
    mnuFile->addSeparator();
    mnuFileShogo = named(mnuFile->addMenu(tr("データ照合")), "mnuFileShogo");
    // The submenu's own QAction gets a separate object name. That action is what editModeActions_
    // holds, so enabling or disabling it covers the whole submenu.
    mnuFileShogo->menuAction()->setObjectName(QStringLiteral("mnuFileShogoAction"));
    mnuCtShogo = action(mnuFileShogo, tr("ｺﾝﾄﾛｰﾗと照合"), "mnuCtShogo");
    mnuShogoFile = action(mnuFileShogo, tr("保存ﾃﾞｰﾀと照合"), "mnuShogoFile");
    mnuFile->addSeparator();
    mnuFilePageSetup = action(mnuFile, tr("プリンター設定(&U)"), "mnuFilePageSetup");
    mnuFilePrint =
        action(mnuFile, tr("印刷(&P)"), "mnuFilePrint", QKeySequence(Qt::CTRL | Qt::Key_P));
    mnuFileExit = action(mnuFile, tr("終了(&X)"), "mnuFileExit");

    mnuView = named(menuBar()->addMenu(tr("表示(&V)")), "mnuView");
    mnuViewOption = action(mnuView, tr("オプション(&O)"), "mnuViewOption");
    mnuViewCtVersion = action(mnuView, tr("ｺﾝﾄﾛｰﾗのﾊﾞｰｼﾞｮﾝ(&V)"), "mnuViewCtVersion");
    mnuShowInpOutp = action(mnuView, tr("I/Oモニター(&I)"), "mnuShowInpOutp");
    mnuViewHistory = action(mnuView, tr("履歴(&H)"), "mnuViewHistory");
    // A line worked on through its stations' ports, or one that an agent
    // watches, seen through the broker.
    mnuViewLines = named(mnuView->addMenu(tr("ライン(&L)")), "mnuViewLines");
    // Named like the comparison submenu's action, so the Lines submenu can be reached as a single
    // action by name.
    mnuViewLines->menuAction()->setObjectName(QStringLiteral("mnuViewLinesAction"));
    mnuViewLine = action(mnuViewLines, tr("ステーションを操作(&O)..."), "mnuViewLine");
    mnuViewLineWatch = action(mnuViewLines, tr("ブローカー経由で見る(&B)..."), "mnuViewLineWatch");

    mnuModeChnge = named(menuBar()->addMenu(tr("ｺﾝﾄﾛｰﾗﾓｰﾄﾞ変更(&M)")), "mnuModeChnge");
    mnuModeTrancefer = action(mnuModeChnge, tr("通信モード(&T)"), "mnuModeTrancefer");
    mnuModeGaibu = action(mnuModeChnge, tr("外部起動モード(&G)"), "mnuModeGaibu");

    // Collects the file actions except Exit, plus the comparison submenu and the I/O monitor, so
    // they can be handled as one set. The view, line and mode-change actions are left out of the
    // set.
    editModeActions_ = {
        mnuFileNew,    mnuFileOpen,     mnuFileGetfromCt,           mnuFileSave,
        mnuFileSaveAs, mnuFileLoadtoCt, mnuFileShogo->menuAction(), mnuFilePageSetup,
        mnuFilePrint,  mnuShowInpOutp};
}

void MainWindow::buildModeFrame() {
    frmJog = newFrame(tr("モード選択"), "frmJog");
    cmdModeChange = newButton(tr("モード切替"), "cmdModeChange", frmJog);
    cmdModeChange->setToolTip(tr("動作モードの切り替えを行います"));
    lblMoveMode = newLabel(tr("移動モード"), "lblMoveMode", frmJog);
    lblEditMode = newLabel(tr("編集モード"), "lblEditMode", frmJog);
    // Both mode labels get the same framing, and each is sized to its own text plus 24 px.
    // autoFillBackground lets a palette background color show behind the text.
    for (QLabel* l : {lblMoveMode, lblEditMode}) {
        l->setAutoFillBackground(true);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setAlignment(Qt::AlignCenter);
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(l->text()) + 24);
        l->setAccessibleDescription(tr("動作モード"));
    }
    auto* row = new QHBoxLayout(frmJog);
    row->addWidget(cmdModeChange);
    row->addSpacing(8);
    row->addWidget(lblEditMode);
    row->addWidget(lblMoveMode);
    row->addStretch();
    // Called only after both mode labels exist and sit in the row, because setModeLabels works on
    // them.
    setModeLabels(true);
}

void MainWindow::buildEditFrame() {
    framPosiData = newFrame(tr("編集モード"), "framPosiData");
    framPosiData->setToolTip(tr("編集モードでは、各設定値の編集を行います"));
    setFrameCaptionBold(framPosiData, true);

    // 動作速度: one row for the high-speed run, one for the low-speed run.
    framDousaPara = newFrame(tr("動作速度"), "framDousaPara", framPosiData);
    lblVel = newLabel(tr("速度"), "lblVel", framDousaPara);
    lblAcc = newLabel(tr("加速"), "lblAcc", framDousaPara);
    lblGensoku = newLabel(tr("減速"), "lblGensoku", framDousaPara);
    lblTimer = newLabel(tr("停止時間"), "lblTimer", framDousaPara);
    lblPosi1 = newLabel(tr("高速"), "lblPosi1", framDousaPara);
    lblPosi2 = newLabel(tr("低速"), "lblPosi2", framDousaPara);

    // Builds an editable speed combo. NoInsert keeps typed text from being added as a new list
    // entry, and the null completer stops typing from auto-completing to an entry. The line edit
    // gets the accessible name too, because it is the part that takes focus while typing. The
    // extra 24 px over two digits leaves room for the drop-down arrow.
    auto newSpeed = [this](FieldId id) {
        const FieldRule& r = params::rule(id);
        auto* combo = new QComboBox(framDousaPara);
        combo->setObjectName(r.objectNameQ());
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);
        combo->setMaxVisibleItems(10);
        combo->setToolTip(params::fieldText(r.hover));
        combo->setAccessibleName(params::fieldText(r.name));
        combo->lineEdit()->setAccessibleName(params::fieldText(r.name));
        combo->setFixedWidth(digitsWidth(combo, 2) + 24);
        fieldWidgets_[params::index(id)] = combo;
        return combo;
    };
    comboVEL1 = newSpeed(FieldId::ComboVel1);
    comboVEL2 = newSpeed(FieldId::ComboVel2);

    // Pairs a read-only value label with an up/down control stepping over 1 to 3. The label starts
    // at "1" to match the control's start value. The control reads and writes the label only
    // through the two lambdas. fieldWidgets_ records the label, not the control, so the value is
    // read from the label.
    auto newStep = [this](FieldId id, const char* upDownName) {
        const FieldRule& r = params::rule(id);
        auto* label = new ValueLabel(QStringLiteral("1"), framDousaPara);
        label->setObjectName(r.objectNameQ());
        label->setToolTip(params::fieldText(r.hover));
        asValueLabel(label, params::fieldText(r.name));
        label->setFixedWidth(digitsWidth(label, 1) + 6);
        auto* upDown = named(new UpDownControl(framDousaPara), upDownName);
        upDown->setRange(1, 3);
        upDown->setValue(1);
        upDown->setToolTip(params::fieldText(r.hover));
        upDown->setAccessibleName(params::fieldText(r.name));
        upDown->setBuddy([label] { return label->value(); },
                         [label](const QString& v) { label->setValue(v); });
        fieldWidgets_[params::index(id)] = label;
        return std::pair{label, upDown};
    };
    // std::tie unpacks the returned pair into the two member pointers at once.
    std::tie(lblPosi1Acc, UpDown1) = newStep(FieldId::Posi1Acc, "UpDown1");
    std::tie(lblPosi2Acc, UpDown2) = newStep(FieldId::Posi2Acc, "UpDown2");
    std::tie(lblPosi1Gensoku, UpDownP1Gen) = newStep(FieldId::Posi1Gensoku, "UpDownP1Gen");
    std::tie(lblPosi2Gensoku, UpDownP2Gen) = newStep(FieldId::Posi2Gensoku, "UpDownP2Gen");
    txtPosi1Timer = newField(params::rule(FieldId::Posi1Timer), framDousaPara);
    txtPosi2Timer = newField(params::rule(FieldId::Posi2Timer), framDousaPara);

    // Spacing of 1 keeps the arrows right next to their value, and the trailing stretch keeps the
    // pair left-aligned in its cell.
    auto stepCell = [](ValueLabel* label, UpDownControl* upDown) {
        auto* cell = new QHBoxLayout;
        cell->setSpacing(1);
        cell->addWidget(label);
        cell->addWidget(upDown);
        cell->addStretch();
        return cell;
    };
    // Row 0 holds the column headers in columns 1 to 4, and column 0 holds the row captions. Rows
    // 1 and 2 are the high- and low-speed runs, each running speed, acceleration, deceleration and
    // then the stop-time field.
    auto* grid = new QGridLayout(framDousaPara);
    grid->setHorizontalSpacing(10);
    grid->addWidget(lblVel, 0, 1);
    grid->addWidget(lblAcc, 0, 2);
    grid->addWidget(lblGensoku, 0, 3);
    grid->addWidget(lblTimer, 0, 4);
    grid->addWidget(lblPosi1, 1, 0);
    grid->addWidget(comboVEL1, 1, 1);
    grid->addLayout(stepCell(lblPosi1Acc, UpDown1), 1, 2);
    grid->addLayout(stepCell(lblPosi1Gensoku, UpDownP1Gen), 1, 3);
    grid->addWidget(txtPosi1Timer, 1, 4);
    grid->addWidget(lblPosi2, 2, 0);
    grid->addWidget(comboVEL2, 2, 1);
    grid->addLayout(stepCell(lblPosi2Acc, UpDown2), 2, 2);
    grid->addLayout(stepCell(lblPosi2Gensoku, UpDownP2Gen), 2, 3);
    grid->addWidget(txtPosi2Timer, 2, 4);

    // 位置: positions No.1 and No.2 in pulses.
    framPosi = newFrame(tr("位置"), "framPosi", framPosiData);
    txtPosi1 = newField(params::rule(FieldId::Posi1), framPosi);
    txtPosi2 = newField(params::rule(FieldId::Posi2), framPosi);
    lblPosiNo1 = newLabel(tr("位置No.1"), "lblPosiNo1", framPosi);
    lblPosiNo2 = newLabel(tr("位置No.2"), "lblPosiNo2", framPosi);
    lblPulse1 = newLabel(tr("パルス"), "lblPulse1", framPosi);
    lblPulse2 = newLabel(tr("パルス"), "lblPulse2", framPosi);
    // The buddies let the position captions move focus into their fields.
    lblPosiNo1->setBuddy(txtPosi1);
    lblPosiNo2->setBuddy(txtPosi2);
    auto* posiGrid = new QGridLayout(framPosi);
    posiGrid->addWidget(lblPosiNo1, 0, 0);
    posiGrid->addWidget(txtPosi1, 0, 1);
    posiGrid->addWidget(lblPulse1, 0, 2);
    posiGrid->addWidget(lblPosiNo2, 1, 0);
    posiGrid->addWidget(txtPosi2, 1, 1);
    posiGrid->addWidget(lblPulse2, 1, 2);
    // Stretch on the empty row 2 keeps both position rows packed at the top when the frame is
    // taller than its contents.
    posiGrid->setRowStretch(2, 1);

    cmdFileOpen = newButton(tr("　ファイル　読み込み"), "cmdFileOpen", framPosiData);
    cmdSaveFile = newButton(tr("　ファイル　上書き保存"), "cmdSaveFile", framPosiData);
    cmdGetfromCt = newButton(tr("コントローラ読み込み"), "cmdGetfromCt", framPosiData);
    cmdLoadtoCt = newButton(tr("コントローラ書き込み"), "cmdLoadtoCt", framPosiData);
    cmdShogoCt = newButton(tr("コントローラと照合"), "cmdShogoCt", framPosiData);
    cmdShogoFile = newButton(tr("保存データと照合"), "cmdShogoFile", framPosiData);
    // The buttons form three columns (file, controller, comparison), each with a read or
    // compare-to-controller action on row 0 and its partner on row 1.
    auto* buttons = new QGridLayout;
    buttons->addWidget(cmdFileOpen, 0, 0);
    buttons->addWidget(cmdSaveFile, 1, 0);
    buttons->addWidget(cmdGetfromCt, 0, 1);
    buttons->addWidget(cmdLoadtoCt, 1, 1);
    buttons->addWidget(cmdShogoCt, 0, 2);
    buttons->addWidget(cmdShogoFile, 1, 2);

    auto* data = new QHBoxLayout;
    data->addWidget(framDousaPara);
    data->addWidget(framPosi);
    auto* layout = new QVBoxLayout(framPosiData);
    layout->addLayout(data);
    layout->addLayout(buttons);

    // Lists every widget of the edit frame, the frames themselves included, so the whole frame can
    // be switched as one set.
    editModeWidgets_ = {
        framPosiData,    framPosi,      framDousaPara, lblPosi1,    lblPosi2,    lblVel,
        lblAcc,          lblGensoku,    lblTimer,      lblPosiNo1,  lblPosiNo2,  lblPulse1,
        lblPulse2,       comboVEL1,     comboVEL2,     lblPosi1Acc, lblPosi2Acc, lblPosi1Gensoku,
        lblPosi2Gensoku, UpDown1,       UpDown2,       UpDownP1Gen, UpDownP2Gen, txtPosi1,
        txtPosi2,        txtPosi1Timer, txtPosi2Timer, cmdFileOpen, cmdSaveFile, cmdGetfromCt,
        cmdLoadtoCt,     cmdShogoFile,  cmdShogoCt};
}

void MainWindow::buildSensorFrame() {
    framParameta = newFrame(tr("ｾﾝｻ"), "framParameta");
    // These helpers fix the parent to framParameta. All fields are built before any label, so each
    // label's buddy lookup finds its field.
    auto field = [this](FieldId id) { return newField(params::rule(id), framParameta); };
    txtSentanCount = field(FieldId::SentanCount);
    txtNoWorkCount = field(FieldId::NoWorkCount);
    txtRestartDelay = field(FieldId::RestartDelay);
    txtLowKaijoCnt = field(FieldId::LowKaijoCnt);
    txtXXXCnt = field(FieldId::XXXCnt);
    txtHensu1 = field(FieldId::Hensu1);
    txtHensu2 = field(FieldId::Hensu2);
    auto label = [this](FieldId id) { return newFieldLabel(params::rule(id), framParameta); };
    lblSentanCount = label(FieldId::SentanCount);
    lblNoWorkCount = label(FieldId::NoWorkCount);
    lblRestartDelay = label(FieldId::RestartDelay);
    lblLowKaijoCnt = label(FieldId::LowKaijoCnt);
    lblXXXCnt = label(FieldId::XXXCnt);
    lblHensu1 = label(FieldId::Hensu1);
    lblHensu2 = label(FieldId::Hensu2);
    // SP1 and SP2 are shown, never edited.
    for (QWidget* w : std::initializer_list<QWidget*>{txtHensu1, txtHensu2, lblHensu1, lblHensu2})
        w->setEnabled(false);

    // The "change direction" check box is not stored in fieldWidgets_. Only chkRevDir, inside the
    // framed panel below it, is registered as the RevDir parameter.
    chkChangeDirect =
        named(new QCheckBox(tr("回転方向を変更する"), framParameta), "chkChangeDirect");
    framChangeDirect = named(new QFrame(framParameta), "framChangeDirect");
    framChangeDirect->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    chkRevDir = named(new QCheckBox(tr("回転方向逆転"), framChangeDirect), "chkRevDir");
    fieldWidgets_[params::index(FieldId::RevDir)] = chkRevDir;
    auto* revLayout = new QHBoxLayout(framChangeDirect);
    revLayout->setContentsMargins(8, 2, 8, 2);
    revLayout->addWidget(chkRevDir);
    // The panel and the reverse-direction box both start disabled.
    framChangeDirect->setEnabled(false);
    chkRevDir->setEnabled(false);

    auto* grid = new QGridLayout(framParameta);
    grid->setVerticalSpacing(3);
    // The five counters fill rows 0 to 4 in columns 0 and 1. Column 2 is a gap at least 12 px
    // wide. The two read-only values sit in rows 0 and 1 of columns 3 and 4. Row 2 of those
    // columns stays empty, and the direction widgets span both columns in rows 3 and 4.
    const std::pair<QLabel*, QLineEdit*> counters[] = {{lblSentanCount, txtSentanCount},
                                                       {lblNoWorkCount, txtNoWorkCount},
                                                       {lblRestartDelay, txtRestartDelay},
                                                       {lblLowKaijoCnt, txtLowKaijoCnt},
                                                       {lblXXXCnt, txtXXXCnt}};
    int row = 0;
    for (const auto& [l, f] : counters) {
        grid->addWidget(l, row, 0);
        grid->addWidget(f, row, 1);
        ++row;
    }
    grid->addWidget(lblHensu1, 0, 3);
    grid->addWidget(txtHensu1, 0, 4);
    grid->addWidget(lblHensu2, 1, 3);
    grid->addWidget(txtHensu2, 1, 4);
    grid->addWidget(chkChangeDirect, 3, 3, 1, 2);
    grid->addWidget(framChangeDirect, 4, 3, 1, 2);
    grid->setColumnMinimumWidth(2, 12);

    // Holds the frame and the five editable counters only. The read-only pair and the direction
    // widgets are left out of this set.
    sensorWidgets_ = {framParameta,   lblSentanCount,  txtSentanCount,  lblNoWorkCount,
                      txtNoWorkCount, lblRestartDelay, txtRestartDelay, lblLowKaijoCnt,
                      txtLowKaijoCnt, lblXXXCnt,       txtXXXCnt};
}

void MainWindow::buildHomeFrame() {
    framHomePara = newFrame(tr("原点復帰"), "framHomePara");
    // Fields are built before labels, for the same buddy reason as in the sensor frame.
    auto field = [this](FieldId id) { return newField(params::rule(id), framHomePara); };
    txtHomeSokudo = field(FieldId::HomeSokudo);
    txtHomePosi = field(FieldId::HomePosi);
    txtOffsetSokudo = field(FieldId::OffsetSokudo);
    txtOffsetPosi = field(FieldId::OffsetPosi);
    auto label = [this](FieldId id) { return newFieldLabel(params::rule(id), framHomePara); };
    lblHomeSokudo = label(FieldId::HomeSokudo);
    lblHomePosi = label(FieldId::HomePosi);
    lblOffsetSokudo = label(FieldId::OffsetSokudo);
    lblOffsetPosi = label(FieldId::OffsetPosi);
    auto* grid = new QGridLayout(framHomePara);
    grid->setVerticalSpacing(3);
    grid->addWidget(lblHomeSokudo, 0, 0);
    grid->addWidget(txtHomeSokudo, 0, 1);
    grid->addWidget(lblHomePosi, 1, 0);
    grid->addWidget(txtHomePosi, 1, 1);
    grid->addWidget(lblOffsetSokudo, 2, 0);
    grid->addWidget(txtOffsetSokudo, 2, 1);
    grid->addWidget(lblOffsetPosi, 3, 0);
    grid->addWidget(txtOffsetPosi, 3, 1);
    // Stretch on row 4 and column 2 holds the four label–field rows in the top-left corner.
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(2, 1);
    // Gathers the home-return frame and its widgets so they can be switched together.
    homeWidgets_ = {framHomePara,    lblHomeSokudo,   txtHomeSokudo, lblHomePosi,  txtHomePosi,
                    lblOffsetSokudo, txtOffsetSokudo, lblOffsetPosi, txtOffsetPosi};
}

void MainWindow::buildMoveFrame() {
    frmMove = newFrame(tr("移動モード"), "frmMove");
    frmMove->setToolTip(tr("移動モードでは、KQを指定したポジションへ移動させることができます"));
    cmdHome = newButton(tr("原点復帰"), "cmdHome", frmMove);
    cmdHome->setToolTip(tr("原点復帰を行います"));
    cmdSelectMove = newButton(tr("移動"), "cmdSelectMove", frmMove);
    cmdSelectMove->setToolTip(tr("選択したポジションへ移動します"));
    cmdStop = newButton(tr("停止"), "cmdStop", frmMove);
    framSelectPosi = newFrame(tr("移動ポジション選択"), "framSelectPosi", frmMove);
    framSelectPosi->setToolTip(tr("移動するポジションを選択します"));
    // The group is owned by the window, because a QButtonGroup is not a widget and does not take
    // part in the frame's layout.
    optPosiNoGroup = new QButtonGroup(this);
    optPosiNoGroup->setObjectName(QStringLiteral("optPosiNoGroup"));
    const QString captions[3] = {tr("ポジション１"), tr("ポジション２"), tr("くり返し")};
    auto* choices = new QVBoxLayout(framSelectPosi);
    choices->setSpacing(2);
    // The loop bound of 3 matches both captions[3] and the three optPosiNo slots. Each button's id
    // equals its index, so the group's checked id maps straight back to optPosiNo.
    for (int i = 0; i < 3; ++i) {
        optPosiNo[i] = new QRadioButton(captions[i], framSelectPosi);
        optPosiNo[i]->setObjectName(QStringLiteral("optPosiNo_%1").arg(i));
        optPosiNoGroup->addButton(optPosiNo[i], i);
        choices->addWidget(optPosiNo[i]);
    }
    // Checking the first position keeps one choice always selected, because the exclusive group
    // then never returns to no selection.
    optPosiNo[0]->setChecked(true);
    lblKanryoiti = newLabel(tr("移動完了位置"), "lblKanryoiti", frmMove);
    // lblKanryoNo starts empty, and its minimum width keeps the frame from jumping when a value
    // first appears.
    lblKanryoNo = asValueLabel(newLabel(QString(), "lblKanryoNo", frmMove), tr("移動完了位置"));
    lblKanryoNo->setMinimumWidth(56);

    auto* layout = new QGridLayout(frmMove);
    layout->addWidget(cmdHome, 0, 0);
    // The selection frame spans rows 1 to 3 of column 0, with Move and Stop beside it in column 1.
    // The completed-position row spans both columns at row 4.
    layout->addWidget(framSelectPosi, 1, 0, 3, 1);
    layout->addWidget(cmdSelectMove, 1, 1);
    layout->addWidget(cmdStop, 2, 1);
    auto* result = new QHBoxLayout;
    result->addWidget(lblKanryoiti);
    result->addWidget(lblKanryoNo);
    result->addStretch();
    layout->addLayout(result, 4, 0, 1, 2);

    moveWidgets_ = {frmMove,       framSelectPosi, optPosiNo[0], optPosiNo[1], optPosiNo[2],
                    cmdSelectMove, cmdStop,        cmdHome,      lblKanryoiti, lblKanryoNo};
    // Every move-frame widget, the frame included, starts disabled, so nothing in it can be used
    // until it is enabled again.
    for (QWidget* w : moveWidgets_)
        w->setEnabled(false);
}

void MainWindow::buildStatusFrame() {
    frmTrancefer = newFrame(tr("ステータス"), "frmTrancefer");
    cmdReset = newButton(tr("ﾘｾｯﾄ"), "cmdReset", frmTrancefer);
    lblJotai = newLabel(QStringLiteral("RS-232C"), "lblJotai", frmTrancefer);
    const QString lampHover = tr("緑ランプ：通信ポートOPEN 　赤ランプ：通信ポートCLOSE");
    lblJotai->setToolTip(lampHover);
    frmTrancefer->setToolTip(lampHover);
    // The port lamp: green while the port is open; the alarm lamp: red over
    // green while an alarm stands.
    auto* portLamp = new IndicatorLamp(QColor(0, 200, 0), QColor(250, 250, 250), 16, frmTrancefer);
    auto* alarmLamp = new IndicatorLamp(QColor(230, 0, 0), QColor(0, 200, 0), 16, frmTrancefer);
    imgPortGreen = named(portLamp->lit(), "imgPortGreen");
    imgPortWhite = named(portLamp->dark(), "imgPortWhite");
    imgAlarmLed = named(alarmLamp->lit(), "imgAlarmLed");
    imgAlarmGreen = named(alarmLamp->dark(), "imgAlarmGreen");
    // The accessible names go on the dark widgets, which stand for the port-closed and no-alarm
    // states.
    imgPortWhite->setAccessibleName(QStringLiteral("RS-232C"));
    imgAlarmGreen->setAccessibleName(QStringLiteral("ALARM"));
    lblError = newLabel(QStringLiteral("ALARM"), "lblError", frmTrancefer);
    lblNo = newLabel(QStringLiteral("No."), "lblNo", frmTrancefer);
    // The alarm number starts empty, and the comment starts as "No Error".
    lblAlarmNo = asValueLabel(newLabel(QString(), "lblAlarmNo", frmTrancefer), tr("アラーム番号"));
    lblAlarmNo->setMinimumWidth(32);
    lblErrorComment =
        asValueLabel(newLabel(tr("No Error"), "lblErrorComment", frmTrancefer), tr("アラーム内容"));
    lblFileName = newLabel(tr("ファイル名"), "lblFileName", frmTrancefer);
    lblShowName = asValueLabel(newLabel(QString(), "lblShowName", frmTrancefer), tr("ファイル名"));
    // File and operator names are left-aligned, unlike the centered numeric value labels, so long
    // text reads from its start.
    lblShowName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblOperator = newLabel(tr("作業者"), "lblOperator", frmTrancefer);
    lblOperatorName =
        asValueLabel(newLabel(QString(), "lblOperatorName", frmTrancefer), tr("作業者"));
    lblOperatorName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // Column 2 carries the only stretch, so it absorbs spare width between the lamp column and the
    // reset/No. columns. The alarm comment spans all five columns, and the file and operator
    // values span columns 1 to 4.
    auto* grid = new QGridLayout(frmTrancefer);
    grid->setVerticalSpacing(4);
    grid->addWidget(lblJotai, 0, 0);
    grid->addWidget(portLamp, 0, 1);
    grid->addWidget(cmdReset, 0, 3, 1, 2);
    grid->addWidget(lblError, 1, 0);
    grid->addWidget(alarmLamp, 1, 1);
    grid->addWidget(lblNo, 1, 3, Qt::AlignRight);
    grid->addWidget(lblAlarmNo, 1, 4);
    grid->addWidget(lblErrorComment, 2, 0, 1, 5);
    grid->addWidget(lblFileName, 3, 0);
    grid->addWidget(lblShowName, 3, 1, 1, 4);
    grid->addWidget(lblOperator, 4, 0);
    grid->addWidget(lblOperatorName, 4, 1, 1, 4);
    grid->setColumnStretch(2, 1);
}

// Must run after every build…Frame method, because it places their frames. Frames made without a
// parent become children of the central widget once its layout is installed, and setCentralWidget
// gives the window ownership of that widget.
void MainWindow::layoutWindow() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    auto* left = new QVBoxLayout;
    left->addWidget(frmJog);
    left->addWidget(framPosiData);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(frmMove);
    right->addWidget(frmTrancefer);
    right->addStretch();
    auto* top = new QHBoxLayout;
    // The 3:2 stretch factors here and in the bottom row split extra width about 60/40. For
    // example, 500 px of spare width gives about 300 px to the left column or sensor frame and 200
    // px to the right.
    top->addLayout(left, 3);
    top->addLayout(right, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(framParameta, 3);
    bottom->addWidget(framHomePara, 2);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->addLayout(top);
    layout->addLayout(bottom);
    // The final stretch takes extra height below both rows, so the frames keep their natural
    // heights.
    layout->addStretch();
    setCentralWidget(central);
}

} // namespace zz
