// The file commands (New, Open, Save, Save As) and closing the main window.

#include "app/mainwindow.h"

#include "history/historywindow.h"
#include "line/linewindow.h"
#include "watch/linewatchwindow.h"
#include "watch/watchdialog.h"

#include "common/apptitle.h"
#include "common/settingsstore.h"
#include "files/kqdfile.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

namespace zz {

using params::FieldId;

namespace {

QString newSetTitle() {
    return MainWindow::tr("新規作成");
}
QString controllerTitle() {
    return MainWindow::tr("ｺﾝﾄﾛｰﾗ内ﾃﾞｰﾀ");
}
QString saveFirst() {
    return MainWindow::tr("データが変更されています。ファイルに保存しますか？");
}

// The two filters of the file dialogs: parameter files and all files, or
// parameter files alone.
QString filterA() {
    return MainWindow::tr("ＫＱデータファイル(*.kqd)|*.kqd|すべてのファイル(*.*)|*.*");
}
QString filterB() {
    return MainWindow::tr("ＫＱデータファイル(*.kqd)|*.kqd|");
}

FileDialogRequest openRequest() {
    FileDialogRequest r;
    r.kind = FileDialogRequest::Kind::Open;
    r.title = MainWindow::tr("ＫＱデータファイルを開く");
    r.filter = filterA();
    r.defaultExtension = QStringLiteral("kqd");
    r.fileMustExist = true;
    return r;
}

FileDialogRequest saveAsRequest(const QString& filter) {
    FileDialogRequest r;
    r.kind = FileDialogRequest::Kind::Save;
    r.title = MainWindow::tr("名前を付けてファイルに保存");
    r.filter = filter;
    r.initialName = QStringLiteral("kqdata1.kqd");
    r.defaultExtension = QStringLiteral("kqd");
    r.confirmOverwrite = true;
    r.hideReadOnly = true;
    r.pathMustExist = true;
    return r;
}

} // namespace

std::optional<FileChoice> MainWindow::chooseFile(const FileDialogRequest& request) {
    auto choice = prompter_.chooseFile(this, request);
    if (choice && !choice->path.isEmpty()) {
        // Picking a file makes its folder the program's current folder.
        QDir::setCurrent(QFileInfo(choice->path).absolutePath());
        return choice;
    }
    return std::nullopt;
}

bool MainWindow::goOnAfterSaveFirst(const QString& question, bool (MainWindow::*save)()) {
    const PromptAnswer answer =
        prompter_.ask(this, {question, PromptIcon::Question, PromptButtons::YesNoCancel});
    if (answer == PromptAnswer::Cancel)
        return false;
    // The user asked to keep the set: if it was not saved, it stays.
    return answer != PromptAnswer::Yes || (this->*save)();
}

void MainWindow::mnuFileNew_Click() {
    if (changedTest() && !goOnAfterSaveFirst(saveFirst(), &MainWindow::cmdSaveFile_Click))
        return;
    applyNewSet();
    reverseConfirmed_ = false;
    TitleOfShowFile = newSetTitle();
    ownFilePath_.clear();
    showTitle();
}

void MainWindow::applyNewSet() {
    const params::ParameterSet fresh = params::ParameterSet::fresh();
    const bool group = parameterGroupInUse();
    for (const params::FieldRule& r : params::fieldTable()) {
        // A field the user cannot type (SP1 and SP2, the home-return fields
        // while they may not be changed) keeps its value: "全消去" clears what
        // the user can fill in again.
        if (!params::userCanFill(r.id, homeFieldsEditable()))
            continue;
        if (!r.inGroup || group)
            setFieldText(r.id, fresh[r.id]);
    }
}

void MainWindow::takeHeldFromFields() {
    if (const auto held = files::heldValuesOf(parameterSet()))
        Held = *held;
}

void MainWindow::cmdFileOpen_Click() {
    const CommandLock lock(*this);
    // Opening a file replaces the set as New does: unsaved edits are never
    // dropped unasked.
    if (changedTest() && !goOnAfterSaveFirst(saveFirst(), &MainWindow::cmdSaveFile_Click))
        return;
    if (const auto choice = chooseFile(openRequest()))
        openParameterFile(choice->path);
}

bool MainWindow::cmdSaveFile_Click() {
    const CommandLock lock(*this);
    bool saved = false;
    if (TitleOfShowFile != newSetTitle() && TitleOfShowFile != controllerTitle() &&
        !ownFilePath_.isEmpty()) {
        saved = SaveFileAs(ownFilePath_);
    } else if (const auto choice = chooseFile(saveAsRequest(filterA()))) {
        saved = SaveFileAs(choice->path);
    }
    return saved;
}

bool MainWindow::mnuFileSaveAs_Click() {
    const auto choice = chooseFile(saveAsRequest(filterB()));
    return choice && SaveFileAs(choice->path);
}

bool MainWindow::SaveFileAs(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    QString reason;
    const auto saved = files::composeKqdFile(parameterSet(), name, &reason);
    if (!saved || !files::writeFileAtomically(path, saved->bytes, &reason)) {
        prompter_.inform(this, joinLines({tr("ファイルに保存できませんでした。"),
                                          QDir::toNativeSeparators(path), reason}));
        return false;
    }
    Held = saved->held;
    ownFilePath_ = path;
    if (const auto shown = files::shownNameOf(name)) {
        TitleOfShowFile = *shown;
        showTitle();
        // The file holds the whole set, the group's values too.
        marks_.clearAll();
    }
    return true;
}

bool MainWindow::openParameterFile(const QString& path) {
    QString reason;
    const auto items = files::readKqdFile(path, &reason);
    if (!items) {
        reportUnreadableFile(path, reason);
        return false;
    }
    const files::LoadedSet loaded = files::applyItems(*items, parameterSet());
    setParameterSet(loaded.set);
    reverseConfirmed_ = false;
    // Lines 6 to 8 are the set's, shown or not: the group's fields (and the
    // held values with them) take them, so that a save writes them back.
    marks_.clearAll();
    // The window names the file that Save now writes: the file's own name,
    // never the name stored in its first line, which a file renamed on disk
    // still carries.
    const QString fileName = QFileInfo(path).fileName();
    TitleOfShowFile = files::shownNameOf(fileName).value_or(fileName);
    showTitle();
    ownFilePath_ = path;
    return true;
}

void MainWindow::mnuViewHistory_Click() {
    if (!history_) {
        prompter_.inform(this, tr("履歴は使えません。"));
        return;
    }
    HistoryWindow::Hooks hooks;
    hooks.screenSet = [this] { return parameterSet(); };
    hooks.load = [this](const QByteArray& kqd, const QString& title) {
        return loadHistorySet(kqd, title);
    };
    hooks.save = [this](const QByteArray& kqd) {
        const auto choice = chooseFile(saveAsRequest(filterB()));
        if (!choice)
            return;
        // The set as it was recorded, byte for byte.
        QString reason;
        if (!files::writeFileAtomically(choice->path, kqd, &reason))
            prompter_.inform(this, joinLines({tr("ファイルに保存できませんでした。"),
                                              QDir::toNativeSeparators(choice->path), reason}));
    };
    hooks.tell = [this](const QString& notice) { prompter_.inform(this, notice); };
    hooks.chooseReportFile = [this](const QString& suggested) {
        FileDialogRequest r;
        r.kind = FileDialogRequest::Kind::Save;
        r.title = tr("監査報告書を保存");
        r.filter = tr("PDF ファイル(*.pdf)|*.pdf|CSV ファイル(*.csv)|*.csv");
        r.initialName = suggested;
        r.defaultExtension = QStringLiteral("pdf");
        r.confirmOverwrite = true;
        r.pathMustExist = true;
        const auto choice = chooseFile(r);
        return choice ? choice->path : QString();
    };
    hooks.ports = storedPortDevices(settings_);
    HistoryWindow window(history_->store(), std::move(hooks), this);
    window.exec();
}

void MainWindow::mnuViewLine_Click() {
    // The window's own port stays closed meanwhile: the line's stations
    // are talked to on ports of their own.
    LineWindow window(storedPortDevices(settings_), history_, prompter_, this);
    window.setOperatorRules({[this] { return operatorField(); },
                             [this](const QString& name) { return takeOperator(name); },
                             reasonRequired(), approverSeparate()});
    window.exec();
}

void MainWindow::mnuViewLineWatch_Click() {
    // Read through the broker only: no port of this program is opened.
    const QString passwordPath = watch::keptPasswordPath();
    WatchDialog dialog(watch::loadWatchSettings(settings_, passwordPath), passwordPath, prompter_,
                       this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const watch::WatchSettings chosen = dialog.settings();
    QString error;
    if (!watch::saveWatchSettings(settings_, chosen, passwordPath, &error))
        prompter_.inform(this, error);
    auto* window = new LineWatchWindow(chosen, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (!window->start(&error)) {
        delete window;
        prompter_.inform(this, error);
        return;
    }
    window->show();
}

bool MainWindow::loadHistorySet(const QByteArray& kqd, const QString& title) {
    // As Open: unsaved edits are never dropped unasked.
    if (changedTest() && !goOnAfterSaveFirst(saveFirst(), &MainWindow::cmdSaveFile_Click))
        return false;
    QString reason;
    const auto items = files::readItems(kqd, &reason);
    if (!items) {
        prompter_.inform(this,
                         joinLines({tr("履歴のデータを読み込めませんでした。"), title, reason}));
        return false;
    }
    const files::LoadedSet loaded = files::applyItems(*items, parameterSet());
    setParameterSet(loaded.set);
    reverseConfirmed_ = false;
    // The set is in no file: every value counts as unsaved until it is.
    for (const params::FieldRule& r : params::fieldTable())
        marks_.set(r.id);
    TitleOfShowFile = title;
    ownFilePath_.clear();
    showTitle();
    return true;
}

void MainWindow::reportUnreadableFile(const QString& path, const QString& reason) {
    prompter_.inform(this, joinLines({tr("ファイルを読み込めませんでした。"),
                                      QDir::toNativeSeparators(path), reason}));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    auto refuse = [&] { event->ignore(); };
    // The window stays while a command waits for the controller's reply
    // (or while its port connects to a serial device server).
    if (isWaitingForReply() || session_->isBusy()) {
        prompter_.beep();
        return refuse();
    }
    if (changedTest()) {
        // The user asked to keep the set: without a save the program stays.
        if (!goOnAfterSaveFirst(tr("データが変更されています。終了前にファイルに保存しますか？"),
                                &MainWindow::cmdSaveFile_Click))
            return refuse();
    } else {
        const PromptAnswer answer =
            prompter_.ask(this, {appTitle() + tr(" を終了します。"), PromptIcon::Question,
                                 PromptButtons::OkCancel});
        if (answer != PromptAnswer::Ok)
            return refuse();
    }
    if (session_->isPortOpen())
        session_->closePort();
    settings_.setValue(kSettingsSection, kPortNoKey, QString::number(PortNo));
    event->accept();
}

void MainWindow::openFileNamed(const QString& path) {
    const CommandLock lock(*this);
    // As a file picked in the dialog: its folder becomes the current folder.
    QDir::setCurrent(QFileInfo(path).absolutePath());
    openParameterFile(path); // a file that cannot be read is reported there
}

} // namespace zz
