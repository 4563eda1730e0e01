/*
 * Holds the parameter set in the window's field widgets and ties them to the field table: each
 * FieldId's rule picks the widget's kind, its entry checks and its focus order, and every change
 * sets that field's mark. It switches between edit and move mode by enabling the lists of controls
 * each mode owns. It runs one command at a time through runCommand, and CommandLock greys controls
 * while a command or a reply is under way. It also turns the options dialog's choices into
 * settings, layout and the operator and reason questions asked before a write.
 */
#include "app/mainwindow.h"

#include "common/policy.h"

#include "common/language.h"

#include "app/transferwindow.h"

#include "app/commandline.h"
#include "common/apptitle.h"
#include "common/settingsstore.h"
#include "options/optionsdialog.h"
#include "params/entryrules.h"
#include "prompt/prompter.h"
#include "transfer/writecheck.h"
#include "widgets/entryfilter.h"
#include "widgets/updowncontrol.h"
#include "widgets/valuelabel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimer>

namespace zz {

using params::FieldId;
using params::FieldRule;

MainWindow::MainWindow(SettingsStore& settings, Prompter& prompter, session::Session& session,
                       QWidget* parent)
    : QMainWindow(parent)
    , settings_(settings)
    , prompter_(prompter) {
    session_ = &session;
    setObjectName(QStringLiteral("frmMain"));

    // The binding steps further down connect to these controls, so every build step has to come
    // first.
    buildMenus();
    buildModeFrame();
    buildEditFrame();
    buildSensorFrame();
    buildHomeFrame();
    buildMoveFrame();
    buildStatusFrame();
    layoutWindow();
    bindFields();
    bindCommands();

    setUpLink();

    // Polls every 100 ms only to keep the port lamp and the port's device text current.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &MainWindow::Timer1_Timer);

    // Load.
    TitleOfShowFile = tr("新規作成");
    showTitle();
    setWindowTitle(appTitle());
    PortNo = storedPortNo(settings_);
    // The setting is the string "1" or "0". Anything else, an absent key included (default "0"),
    // reads as off.
    SnapshotBeforeWrite =
        settings_.value(kSettingsSection, kSnapshotKey, QStringLiteral("0")) == u"1";
    ParametaShow = false;
    HomeParaShow = false;
    Held = {};
    // Both speed lists get the items "1" to "30", and the first one, "1", is selected.
    for (QComboBox* combo : {comboVEL1, comboVEL2}) {
        for (int speed = 1; speed <= 30; ++speed)
            combo->addItem(QString::number(speed));
        combo->setCurrentIndex(0);
    }
    // The window opens with the parameter group hidden and disabled at the compact height, which
    // matches ParametaShow being false.
    framParameta->setEnabled(false);
    framParameta->hide();
    framHomePara->hide();
    fitHeight(kCompactHeightTwips);
    // Filling the lists above can fire the change signals that bindFields has already connected.
    // Clearing the marks afterwards makes the fresh window count as unchanged.
    marks_.clearAll();

    Timer1->start();
    // One direct call so the lamp is right before the first tick.
    Timer1_Timer();
}

MainWindow::~MainWindow() = default;

// --- The parameter set ------------------------------------------------------

QString MainWindow::fieldText(FieldId id) const {
    QWidget* w = fieldWidget(id);
    // The field's kind in the table decides which widget type the cast assumes. A check box reads
    // as "1" or "0", and any kind not listed reads as empty.
    switch (params::rule(id).kind) {
    case params::FieldKind::SpeedList:
        return static_cast<QComboBox*>(w)->currentText();
    case params::FieldKind::NumberLabel:
        return static_cast<ValueLabel*>(w)->value();
    case params::FieldKind::Text:
    case params::FieldKind::SpareText:
        return static_cast<QLineEdit*>(w)->text();
    case params::FieldKind::CheckBox:
        return static_cast<QCheckBox*>(w)->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    }
    return {};
}

void MainWindow::setFieldText(FieldId id, const QString& text) {
    QWidget* w = fieldWidget(id);
    switch (params::rule(id).kind) {
    case params::FieldKind::SpeedList:
        // setEditText shows the value even when it is not one of the items "1" to "30".
        static_cast<QComboBox*>(w)->setEditText(text);
        break;
    case params::FieldKind::NumberLabel:
        static_cast<ValueLabel*>(w)->setValue(text);
        break;
    case params::FieldKind::Text:
    case params::FieldKind::SpareText:
        static_cast<QLineEdit*>(w)->setText(text);
        break;
    case params::FieldKind::CheckBox:
        // Only the exact text "1" checks the box, so "", "0" or "yes" leave it unchecked.
        static_cast<QCheckBox*>(w)->setChecked(text == QLatin1String("1"));
        break;
    }
}

params::ParameterSet MainWindow::parameterSet() const {
    params::ParameterSet set;
    // Every field in the table goes into the set, including those of a hidden group. Whether the
    // group counts is stored separately in groupInUse.
    for (const FieldRule& r : params::fieldTable())
        set[r.id] = fieldText(r.id);
    set.groupInUse = parameterGroupInUse();
    return set;
}

void MainWindow::setParameterSet(const params::ParameterSet& set) {
    // groupInUse of the incoming set is not applied. Each value goes through setFieldText, so the
    // connected change handlers run as they do for typed edits.
    for (const FieldRule& r : params::fieldTable())
        setFieldText(r.id, set[r.id]);
}

bool MainWindow::parameterGroupInUse() const {
    // The group is enabled exactly while it is shown, except that move mode
    // disables it for the time being: its values stay part of the set then,
    // so that unsaved edits in it are not forgotten.
    return ParametaShow;
}

bool MainWindow::changedTest() const {
    return marks_.changedTest();
}

bool MainWindow::homeFieldsEditable() const {
    return HomeParaShow;
}

// --- Field entry --------------------------------------------------------------

void MainWindow::bindFields() {
    for (const FieldRule& r : params::fieldTable())
        bindField(r);
    connect(chkChangeDirect, &QCheckBox::toggled, this, &MainWindow::chkChangeDirect_Click);
}

void MainWindow::bindField(const FieldRule& r) {
    QWidget* w = fieldWidget(r.id);
    const FieldId id = r.id;
    // The mark captures the id and the group flag by value, so it does not depend on the table row
    // once bound.
    auto mark = [this, id, inGroup = r.inGroup] {
        marks_.set(id);
        // The held values follow the group's fields, shown or hidden.
        if (inGroup)
            takeHeldFromFields();
    };
    switch (r.kind) {
    case params::FieldKind::SpeedList: {
        auto* combo = static_cast<QComboBox*>(w);
        connect(combo, &QComboBox::editTextChanged, this, mark);
        // The filter receives three callbacks: one judging each key from its code, the current
        // length and the field's cap, one for Enter, and one run when the field is left.
        new EntryFilter(
            combo, combo->lineEdit(),
            [cap = r.cap](int code, qsizetype length) {
                return params::judgeKey(code, length, cap);
            },
            [this, &r] { moveFocusOnEnter(r); }, [this, &r] { checkOnLeaving(r); });
        break;
    }
    case params::FieldKind::NumberLabel:
        connect(static_cast<ValueLabel*>(w), &ValueLabel::valueChanged, this, mark);
        break;
    case params::FieldKind::Text: {
        auto* edit = static_cast<QLineEdit*>(w);
        connect(edit, &QLineEdit::textChanged, this, mark);
        new EntryFilter(
            edit, edit,
            [cap = r.cap](int code, qsizetype length) {
                return params::judgeKey(code, length, cap);
            },
            [this, &r] { moveFocusOnEnter(r); }, [this, &r] { checkOnLeaving(r); });
        break;
    }
    // Spare text fields, number labels and check boxes get no entry filter; their changes are only
    // marked.
    case params::FieldKind::SpareText:
        connect(static_cast<QLineEdit*>(w), &QLineEdit::textChanged, this, mark);
        break;
    case params::FieldKind::CheckBox:
        connect(static_cast<QCheckBox*>(w), &QCheckBox::toggled, this, mark);
        break;
    }
}

void MainWindow::moveFocusOnEnter(const FieldRule& r) {
    bool primary = true;
    // NextWhen chooses which of the two successor names applies. The target is looked up by object
    // name, and when no child has that name the focus stays where it is.
    switch (r.nextWhen) {
    case params::NextWhen::Always:
        break;
    case params::NextWhen::ParametaShow:
        primary = ParametaShow;
        break;
    case params::NextWhen::HomeFrameEnabled:
        primary = framHomePara->isEnabled();
        break;
    }
    const QString name = QString::fromLatin1(primary ? r.next : r.nextOtherwise);
    if (auto* target = findChild<QWidget*>(name))
        target->setFocus(Qt::OtherFocusReason);
}

void MainWindow::checkOnLeaving(const FieldRule& r) {
    // A rejected value is not corrected: the field is emptied and a beep sounds.
    if (params::acceptedOnLeaving(r, fieldText(r.id)))
        return;
    setFieldText(r.id, QString());
    prompter_.beep();
    // Put the focus back once the focus change under way has finished. The
    // emptied field is valid, so two invalid fields cannot pass the focus
    // back and forth for ever.
    QWidget* w = fieldWidget(r.id);
    // Using w as the context object drops the call if the field is destroyed first. Focus returns
    // only to a field that is still enabled and visible.
    QTimer::singleShot(0, w, [w] {
        if (w->isEnabled() && w->isVisible())
            w->setFocus(Qt::OtherFocusReason);
    });
}

void MainWindow::chkChangeDirect_Click(bool on) {
    if (on) {
        // Only an explicit Yes unlocks the reverse-direction box and records the confirmation.
        const PromptAnswer answer = prompter_.ask(
            this, {transfer::reverseDirectionQuestion(), PromptIcon::Stop, PromptButtons::YesNo});
        if (answer == PromptAnswer::Yes) {
            reverseConfirmed_ = true;
            framChangeDirect->setEnabled(true);
            chkRevDir->setEnabled(true);
            return;
        }
        framChangeDirect->setEnabled(false);
        chkRevDir->setEnabled(false);
        // Unchecking here emits toggled(false) and re-enters this slot, whose off branch disables
        // the same controls again and clears reverseConfirmed_.
        chkChangeDirect->setChecked(false);
        return;
    }
    reverseConfirmed_ = false;
    framChangeDirect->setEnabled(false);
    chkRevDir->setEnabled(false);
}

// --- Modes and command locking ----------------------------------------------------

bool MainWindow::isEditMode() const {
    // The mode is read from the edit label's enabled state, which setModeLabels maintains; there
    // is no separate flag.
    return lblEditMode->isEnabled();
}

void MainWindow::setFrameCaptionBold(QGroupBox* frame, bool bold) {
    // Only the frame's own caption: the controls inside keep their font.
    frame->setStyleSheet(
        bold ? QStringLiteral("QGroupBox#%1 { font-weight: bold; }").arg(frame->objectName())
             : QString());
    frame->setProperty("captionBold", bold);
}

void MainWindow::setModeLabels(bool edit) {
    // The active label is enabled, bold and drawn on the Base background; the inactive one is
    // disabled, plain and drawn on Button.
    auto style = [](QLabel* label, bool active) {
        label->setEnabled(active);
        QFont f = label->font();
        f.setBold(active);
        label->setFont(f);
        label->setBackgroundRole(active ? QPalette::Base : QPalette::Button);
    };
    style(lblEditMode, edit);
    style(lblMoveMode, !edit);
}

void MainWindow::cmdModeChange_Click() {
    // The mode flips each call. The move frame's caption is bold in move mode and the edit frame's
    // in edit mode.
    const bool toEdit = !isEditMode();
    setModeLabels(toEdit);
    setFrameCaptionBold(frmMove, !toEdit);
    for (QWidget* w : moveWidgets_)
        w->setEnabled(!toEdit);
    setFrameCaptionBold(framPosiData, toEdit);
    for (QWidget* w : editModeWidgets_)
        w->setEnabled(toEdit);
    for (QAction* a : editModeActions_)
        a->setEnabled(toEdit);
    // With the parameter group hidden, its sensor and home fields stay as showParameterGroup left
    // them, which is disabled.
    if (!ParametaShow)
        return;
    if (toEdit) {
        for (QWidget* w : sensorWidgets_)
            w->setEnabled(true);
        // Returning to edit mode enables the home fields only when their option allows it; leaving
        // edit mode disables them all regardless.
        if (HomeParaShow) {
            for (QWidget* w : homeWidgets_)
                w->setEnabled(true);
        }
    } else {
        for (QWidget* w : sensorWidgets_)
            w->setEnabled(false);
        for (QWidget* w : homeWidgets_)
            w->setEnabled(false);
    }
}

std::vector<QPushButton*> MainWindow::commandButtons() const {
    return {cmdFileOpen, cmdSaveFile,  cmdLoadtoCt,  cmdGetfromCt,
            cmdShogoCt,  cmdShogoFile, cmdModeChange};
}

std::vector<QAction*> MainWindow::commandMenuItems() const {
    return {mnuFileNew,    mnuFileOpen,     mnuFileGetfromCt, mnuFileSave,
            mnuFileSaveAs, mnuFileLoadtoCt, mnuFilePageSetup, mnuFilePrint};
}

// Records each control's state before disabling it, so the destructor can restore exactly what was
// there. Wait also covers Reset, Home, Move and three whole menus, but never Stop.
MainWindow::CommandLock::CommandLock(MainWindow& w, Scope scope) {
    std::vector<QWidget*> widgets;
    std::vector<QAction*> actions;
    switch (scope) {
    case Scope::Buttons:
        for (QPushButton* b : w.commandButtons())
            widgets.push_back(b);
        break;
    case Scope::Commands:
        for (QPushButton* b : w.commandButtons())
            widgets.push_back(b);
        actions = w.commandMenuItems();
        break;
    case Scope::Wait:
        // Everything but Stop, which ends a repeated run.
        widgets = {w.cmdFileOpen,  w.cmdSaveFile,   w.cmdGetfromCt, w.cmdLoadtoCt, w.cmdShogoCt,
                   w.cmdShogoFile, w.cmdModeChange, w.cmdReset,     w.cmdHome,     w.cmdSelectMove};
        actions = {w.mnuFile->menuAction(),
                   w.mnuView->menuAction(),
                   w.mnuModeChnge->menuAction(),
                   w.mnuFileNew,
                   w.mnuFileOpen,
                   w.mnuFileSave,
                   w.mnuFilePrint};
        break;
    }
    for (QWidget* widget : widgets) {
        // Its own state, not its frame's: a button inside a frame that move
        // mode disabled is enabled again with the frame.
        widgets_.push_back({widget, !widget->testAttribute(Qt::WA_ForceDisabled)});
        widget->setEnabled(false);
    }
    for (QAction* action : actions) {
        // Actions have no separate forced state, so isEnabled is what gets recorded and restored.
        actions_.push_back({action, action->isEnabled()});
        action->setEnabled(false);
    }
}

MainWindow::CommandLock::~CommandLock() {
    // QPointer turns null if a control was destroyed during the lock, and such entries are
    // skipped.
    for (auto& [widget, enabled] : widgets_) {
        if (widget)
            widget->setEnabled(enabled);
    }
    for (auto& [action, enabled] : actions_) {
        if (action)
            action->setEnabled(enabled);
    }
}

// --- Starting commands ---------------------------------------------------------------

bool MainWindow::isCommandRunning() const {
    // Any one of three things counts as running: a command started through runCommand, the session
    // being busy, or a reply still awaited.
    return commandDepth_ > 0 || session_->isBusy() || isWaitingForReply();
}

void MainWindow::runCommand(const std::function<void()>& command) {
    // One command at a time: whatever way a second one is asked for (a
    // button, a menu item, a shortcut, an assistive tool) while another runs
    // or waits for the controller, it is refused as a close request is.
    if (isCommandRunning()) {
        prompter_.beep();
        return;
    }
    ++commandDepth_;
    // The guard decrements the depth however the command ends, including by an exception, so later
    // commands are not refused for ever.
    const auto done = qScopeGuard([this] { --commandDepth_; });
    command();
}

void MainWindow::bindCommands() {
    // The handler is a member-function pointer. A handler's return value, such as Save's bool, is
    // discarded here.
    auto onClick = [this](QPushButton* button, auto handler) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { runCommand([this, handler] { (this->*handler)(); }); });
    };
    auto onTrigger = [this](QAction* action, auto handler) {
        connect(action, &QAction::triggered, this,
                [this, handler] { runCommand([this, handler] { (this->*handler)(); }); });
    };
    // Mode change also goes through runCommand, so it cannot be started while a transfer waits.
    onClick(cmdModeChange, &MainWindow::cmdModeChange_Click);
    onClick(cmdFileOpen, &MainWindow::cmdFileOpen_Click);
    onClick(cmdSaveFile, &MainWindow::cmdSaveFile_Click);
    onClick(cmdGetfromCt, &MainWindow::cmdGetfromCt_Click);
    onClick(cmdLoadtoCt, &MainWindow::cmdLoadtoCt_Click);
    onClick(cmdShogoFile, &MainWindow::cmdShogoFile_Click);
    onClick(cmdShogoCt, &MainWindow::cmdShogoCt_Click);
    onClick(cmdHome, &MainWindow::cmdHome_Click);
    onClick(cmdSelectMove, &MainWindow::cmdSelectMove_Click);
    onClick(cmdReset, &MainWindow::cmdReset_Click);
    // Stop is no command of its own: it asks a running repeated run to end.
    connect(cmdStop, &QPushButton::clicked, this, &MainWindow::cmdStop_Click);

    // Several menu items share the button handlers, so both paths pass the same single-command
    // check.
    onTrigger(mnuFileNew, &MainWindow::mnuFileNew_Click);
    onTrigger(mnuFileOpen, &MainWindow::cmdFileOpen_Click);
    onTrigger(mnuFileGetfromCt, &MainWindow::cmdGetfromCt_Click);
    onTrigger(mnuFileSave, &MainWindow::cmdSaveFile_Click);
    onTrigger(mnuFileSaveAs, &MainWindow::mnuFileSaveAs_Click);
    onTrigger(mnuFileLoadtoCt, &MainWindow::cmdLoadtoCt_Click);
    onTrigger(mnuCtShogo, &MainWindow::PosiDataCtShogo);
    onTrigger(mnuShogoFile, &MainWindow::PosiDataFileShogo);
    onTrigger(mnuFilePageSetup, &MainWindow::mnuFilePageSetup_Click);
    onTrigger(mnuFilePrint, &MainWindow::mnuFilePrint_Click);
    onTrigger(mnuFileExit, &MainWindow::mnuFileExit_Click);
    onTrigger(mnuViewOption, &MainWindow::mnuViewOption_Click);
    onTrigger(mnuViewCtVersion, &MainWindow::mnuViewCtVersion_Click);
    onTrigger(mnuShowInpOutp, &MainWindow::mnuShowInpOutp_Click);
    onTrigger(mnuViewHistory, &MainWindow::mnuViewHistory_Click);
    onTrigger(mnuViewLine, &MainWindow::mnuViewLine_Click);
    onTrigger(mnuViewLineWatch, &MainWindow::mnuViewLineWatch_Click);
    onTrigger(mnuModeTrancefer, &MainWindow::mnuModeTrancefer_Click);
    onTrigger(mnuModeGaibu, &MainWindow::mnuModeGaibu_Click);
}

void MainWindow::mnuFileExit_Click() {
    // close() goes through closeEvent, so Exit asks there about unsaved edits or a running command
    // just as closing the window does.
    close();
}

// --- Options and layout ---------------------------------------------------------------

OptionsState MainWindow::options() const {
    // The requireReason and separateApprover flags come from settings stored as "1" or "0". The
    // two Fixed flags report whether policy has locked them.
    OptionsState state{PortNo, ParametaShow, HomeParaShow};
    state.snapshotBeforeWrite = SnapshotBeforeWrite;
    state.requireReason =
        settings_.value(kSettingsSection, policy::kRequireReasonKey, QStringLiteral("0")) == u"1";
    state.separateApprover = settings_.value(kSettingsSection, policy::kSeparateApproverKey,
                                             QStringLiteral("0")) == u"1";
    state.requireReasonFixed = policy::reasonRequiredBySystem();
    state.separateApproverFixed = policy::approverSeparateBySystem();
    state.language = storedLanguageChoice(settings_);
    state.portDevices = storedPortDevices(settings_);
    state.fixedDevices = session_->fixedDevices();
    return state;
}

void MainWindow::applyOptions(const OptionsState& chosen) {
    // The settings are written only for values that differ from what is stored, and the language
    // takes effect at the next start.
    PortNo = chosen.portNo;
    applyPortDevices(storedPortDevices(settings_), chosen.portDevices);
    ParametaShow = chosen.parametaShow;
    if (chosen.snapshotBeforeWrite != SnapshotBeforeWrite) {
        SnapshotBeforeWrite = chosen.snapshotBeforeWrite;
        settings_.setValue(kSettingsSection, kSnapshotKey,
                           SnapshotBeforeWrite ? QStringLiteral("1") : QStringLiteral("0"));
    }
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    // options() reads the store again, so the comparison is against the value stored now, not
    // against the dialog's starting state.
    if (chosen.requireReason != options().requireReason)
        settings_.setValue(kSettingsSection, policy::kRequireReasonKey, flag(chosen.requireReason));
    if (chosen.separateApprover != options().separateApprover)
        settings_.setValue(kSettingsSection, policy::kSeparateApproverKey,
                           flag(chosen.separateApprover));
    // Taken at the next start.
    if (chosen.language != storedLanguageChoice(settings_))
        settings_.setValue(kSettingsSection, kLanguageKey, languageChoiceValue(chosen.language));
    // With the group hidden, the home-field choice is ignored and HomeParaShow keeps its previous
    // value.
    if (chosen.parametaShow) {
        HomeParaShow = chosen.homeParaShow;
        setHomeFieldsEditable(HomeParaShow);
    }
    showParameterGroup();
}

void MainWindow::setHistory(history::Recorder* recorder) {
    history_ = recorder;
    // A null recorder leaves the operator label unchanged.
    if (history_)
        lblOperatorName->setText(history_->who().operatorName);
}

bool MainWindow::reasonRequired() const {
    return policy::reasonRequired(&settings_);
}

bool MainWindow::approverSeparate() const {
    return policy::approverSeparate(&settings_);
}

namespace {
const QString kOperatorsKey = QStringLiteral("Operators");
} // namespace

std::optional<TextField> MainWindow::operatorField() const {
    // The operator is asked for only once per start; after takeOperator succeeds, no field is
    // offered.
    if (operatorChosen_)
        return std::nullopt;
    // The names used here before, the last first.
    const QStringList known = settings_.value(kSettingsSection, kOperatorsKey, QString())
                                  .split(u'\t', Qt::SkipEmptyParts);
    // The default text is the most recent known name, or the login name when no names are stored.
    return TextField{tr("作業者："), known, known.value(0, policy::loginName())};
}

bool MainWindow::takeOperator(const QString& name) {
    // An empty name is refused with a message, and operatorChosen_ stays false, so the field is
    // offered again next time.
    if (name.isEmpty()) {
        prompter_.inform(this, tr("作業者の名前を入力してください。\r\n何も送信していません。"));
        return false;
    }
    QStringList known = settings_.value(kSettingsSection, kOperatorsKey, QString())
                            .split(u'\t', Qt::SkipEmptyParts);
    // The name moves to the front without a duplicate, and at most 20 names are kept, separated by
    // tabs. For example, "B\tA" with "A" typed becomes "A\tB".
    known.removeAll(name);
    known.prepend(name);
    settings_.setValue(kSettingsSection, kOperatorsKey, known.mid(0, 20).join(u'\t'));
    operatorChosen_ = true;
    history::Who who = history::Who::here();
    who.operatorName = name;
    if (history_)
        history_->setWho(who);
    lblOperatorName->setText(name);
    return true;
}

std::optional<QString> MainWindow::askReason(const QString& question, PromptButtons buttons) {
    const bool required = reasonRequired();
    TextPrompt request{{question, PromptIcon::Question, buttons}, {}};
    const std::optional<TextField> who = operatorField();
    if (who)
        request.fields << *who;
    // The reason field is always last, so its answer sits at index 1 when the operator field was
    // asked and at 0 otherwise.
    request.fields << TextField{required ? tr("理由（必須）：") : tr("理由：")};
    QStringList typed;
    const PromptAnswer answer = prompter_.askText(this, request, &typed);
    // Only OK or Yes go on; any other answer returns nothing.
    if (answer != PromptAnswer::Ok && answer != PromptAnswer::Yes)
        return std::nullopt;
    if (who && !takeOperator(typed.value(0)))
        return std::nullopt;
    const QString reason = typed.value(who ? 1 : 0);
    // An empty reason passes when reasons are not required.
    if (required && reason.isEmpty()) {
        prompter_.inform(this, tr("理由が必須に設定されています。理由を入力してください。\r\n"
                                  "何も送信していません。"));
        return std::nullopt;
    }
    return reason;
}

void MainWindow::mnuViewOption_Click() {
    OptionsDialog dialog(options(), settings_, this);
    dialog.exec();
    // Even after Cancel the group is laid out again, because the dialog may have disturbed what
    // was shown.
    if (const auto chosen = dialog.result())
        applyOptions(*chosen);
    else
        showParameterGroup();
}

void MainWindow::setHomeFieldsEditable(bool editable) {
    // Move mode keeps the whole set out of reach; the fields are enabled
    // when the window returns to edit mode.
    const bool enable = editable && isEditMode();
    for (QWidget* w : homeWidgets_)
        w->setEnabled(enable);
    const QColor background = editable ? QColor(255, 255, 255) : QColor(224, 224, 224);
    for (QLineEdit* field : {txtHomeSokudo, txtHomePosi, txtOffsetSokudo, txtOffsetPosi}) {
        QPalette pal = field->palette();
        pal.setColor(QPalette::All, QPalette::Base, background);
        field->setPalette(pal);
    }
}

void MainWindow::showParameterGroup() {
    // Showing or hiding the group changes what is shown, never the set: the
    // fields keep their values either way.
    if (ParametaShow) {
        // Shown in edit mode, the group's fields are usable, whatever was
        // disabled while the window was in move mode; the home-return fields
        // follow their own option.
        for (QWidget* w : sensorWidgets_)
            w->setEnabled(isEditMode());
        setHomeFieldsEditable(HomeParaShow);
        framParameta->show();
        framHomePara->show();
        fitHeight(kTallHeightTwips);
    } else {
        // Hiding also disables both frames, so their fields cannot take focus or keys while out of
        // view.
        framParameta->setEnabled(false);
        framParameta->hide();
        framHomePara->setEnabled(false);
        framHomePara->hide();
        fitHeight(kCompactHeightTwips);
    }
    update();
}

int MainWindow::twipsToPixels(int twips) const {
    // Twips are 1440 per inch. At 96 dpi, 6585 twips gives 6585*96/1440 = 439 pixels, and 8950
    // twips gives 596.67, rounded to 597.
    return qRound(twips * logicalDpiY() / 1440.0);
}

void MainWindow::fitHeight(int twips) {
    // The window takes its designed height; should the fonts of this machine
    // need more room, it grows rather than clip a caption.
    centralWidget()->layout()->activate();
    layout()->activate();
    const int needed = minimumSizeHint().height();
    setFixedHeight(qMax(twipsToPixels(twips), needed));
}

void MainWindow::showTitle() {
    lblShowName->setText(TitleOfShowFile);
}

void MainWindow::Timer1_Timer() {
    showPortDevice();
    const bool open = session_->isPortOpen();
    // The lamp's visibility is set only when it differs from the port's open state, so a steady
    // state causes no change on each 100 ms tick.
    if (imgPortGreen->isHidden() == open)
        imgPortGreen->setVisible(open);
}

} // namespace zz
