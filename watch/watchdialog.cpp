/*
 * Builds a form for the broker's address, CA file, user, password, topic root and line, and gives
 * it back as settings with the text fields trimmed. "OK" checks those values first and stays open
 * on the first problem, saying why. A search for lines opens a short-lived MQTT client under the
 * topic root and collects the line name of each status message it receives. One single-shot timer
 * first bounds the wait for a connection, then is rewired to close the gathering window. Every
 * search, whatever its outcome, ends in endSearch, which drops the client and emits
 * searchFinished.
 */
#include "watch/watchdialog.h"

#include "agent/mqttclient.h"
#include "prompt/prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QVBoxLayout>

namespace zz {

namespace {

// How long the broker's kept statuses are gathered once connected, and how
// long a broker that does not answer is waited for.
constexpr int kGatherMs = 1500;
// If no connection is made within this time, the search ends with "no answer from the broker".
constexpr int kConnectWaitMs = 5000;

} // namespace

WatchDialog::WatchDialog(const watch::WatchSettings& initial, QString passwordPath,
                         Prompter& prompter, QWidget* parent)
    : QDialog(parent)
    , prompter_(prompter)
    , searchTimer_(new QTimer(this)) {
    setObjectName(QStringLiteral("frmWatchLine"));
    setWindowTitle(tr("ブローカー経由でラインを見る"));

    txtBroker = new QLineEdit(initial.broker, this);
    txtBroker->setObjectName(QStringLiteral("txtBroker"));
    txtBroker->setToolTip(tr("mqtt://ホスト:ポート、TLS は mqtts://ホスト:ポート"));
    txtCaFile = new QLineEdit(initial.caFile, this);
    txtCaFile->setObjectName(QStringLiteral("txtCaFile"));
    txtCaFile->setPlaceholderText(tr("mqtts:// のとき。空ならシステムの証明書"));
    cmdCaFile = new QPushButton(tr("参照..."), this);
    cmdCaFile->setObjectName(QStringLiteral("cmdCaFile"));
    auto* caRow = new QHBoxLayout;
    caRow->addWidget(txtCaFile, 1);
    caRow->addWidget(cmdCaFile);
    txtUser = new QLineEdit(initial.user, this);
    txtUser->setObjectName(QStringLiteral("txtUser"));
    txtPassword = new QLineEdit(initial.password, this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    chkKeepPassword = new QCheckBox(tr("パスワードを保存する"), this);
    chkKeepPassword->setObjectName(QStringLiteral("chkKeepPassword"));
    chkKeepPassword->setChecked(initial.keepPassword);
    // The path is shown with the platform's separators, so it reads as the actual file location.
    auto* keepNote =
        new QLabel(tr("保存すると、パスワードはこのユーザーだけが読み書きできるファイル"
                      "\n%1\nに暗号化せずに書かれます。保存しなければ、"
                      "どこにも残りません。")
                       .arg(QDir::toNativeSeparators(passwordPath)),
                   this);
    keepNote->setObjectName(QStringLiteral("lblKeepPassword"));
    keepNote->setWordWrap(true);
    txtTopicRoot = new QLineEdit(initial.line.root, this);
    txtTopicRoot->setObjectName(QStringLiteral("txtTopicRoot"));
    cboLine = new QComboBox(this);
    cboLine->setObjectName(QStringLiteral("cboLine"));
    // Editable with NoInsert, so typed text never becomes a list item; only names found on the
    // broker fill the list.
    cboLine->setEditable(true);
    cboLine->setInsertPolicy(QComboBox::NoInsert);
    cboLine->setEditText(initial.line.line);
    cboLine->setMinimumContentsLength(16);
    cmdFindLines = new QPushButton(tr("ブローカーから探す"), this);
    cmdFindLines->setObjectName(QStringLiteral("cmdFindLines"));
    auto* lineRow = new QHBoxLayout;
    lineRow->addWidget(cboLine, 1);
    lineRow->addWidget(cmdFindLines);
    lblFound = new QLabel(this);
    lblFound->setObjectName(QStringLiteral("lblFound"));
    lblFound->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(tr("ブローカー"), txtBroker);
    form->addRow(tr("CAファイル"), caRow);
    form->addRow(tr("ユーザー"), txtUser);
    form->addRow(tr("パスワード"), txtPassword);
    form->addRow(QString(), chkKeepPassword);
    form->addRow(QString(), keepNote);
    form->addRow(tr("トピックのルート"), txtTopicRoot);
    form->addRow(tr("ライン"), lineRow);
    form->addRow(QString(), lblFound);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("OK"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOk"));
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &WatchDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &WatchDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(cmdCaFile, &QPushButton::clicked, this, &WatchDialog::chooseCaFile);
    connect(cmdFindLines, &QPushButton::clicked, this, &WatchDialog::findLines);
    // Single shot; findLines connects the timeout to a different handler for each phase of a
    // search.
    searchTimer_->setSingleShot(true);
}

WatchDialog::~WatchDialog() = default;

// User and password are kept exactly as typed, so spaces inside a password survive; the other
// fields are trimmed.
watch::WatchSettings WatchDialog::settings() const {
    watch::WatchSettings s;
    s.broker = txtBroker->text().trimmed();
    s.caFile = txtCaFile->text().trimmed();
    s.user = txtUser->text();
    s.password = txtPassword->text();
    s.keepPassword = chkKeepPassword->isChecked();
    s.line.root = txtTopicRoot->text().trimmed();
    s.line.line = cboLine->currentText().trimmed();
    return s;
}

void WatchDialog::accept() {
    const watch::WatchSettings s = settings();
    QString why;
    if (!agent::parseBroker(s.broker, &why))
        return prompter_.inform(this, why);
    // + and # are MQTT wildcards, so the root must be a literal, non-empty topic prefix.
    if (s.line.root.isEmpty() || s.line.root.contains(u'+') || s.line.root.contains(u'#'))
        return prompter_.inform(this,
                                tr("トピックのルートには + と # を使えません。空にもできません。"));
    if (s.line.line.isEmpty())
        return prompter_.inform(this,
                                tr("ラインの名前を入力するか、ブローカーから探してください。"));
    QDialog::accept();
}

void WatchDialog::chooseCaFile() {
    FileDialogRequest r;
    r.title = tr("CAファイルを開く");
    r.filter = tr("証明書(*.crt;*.pem)|*.crt;*.pem|すべてのファイル(*.*)|*.*");
    r.fileMustExist = true;
    if (const auto choice = prompter_.chooseFile(this, r))
        txtCaFile->setText(choice->path);
}

void WatchDialog::findLines() {
    const watch::WatchSettings s = settings();
    QString why;
    const auto broker = agent::parseBroker(s.broker, &why);
    // A bad address reports parseBroker's own reason; a valid address with an empty root asks for
    // the root.
    if (!broker || s.line.root.isEmpty())
        return endSearch(broker ? tr("トピックのルートを入力してください。") : why);
    agent::MqttSettings m;
    m.broker = *broker;
    // The process id plus the low 16 bits of a random number, as 4 zero-padded hex digits. For
    // example, pid 4321 and a random value ending in 0x3a7 give a suffix of "4321-03a7".
    m.clientId = QStringLiteral("zozavado-find-%1-%2")
                     .arg(QCoreApplication::applicationPid())
                     .arg(QRandomGenerator::global()->generate() & 0xffff, 4, 16, QChar(u'0'));
    m.user = s.user;
    // A password is sent only together with a user name.
    if (!s.user.isEmpty())
        m.password = s.password;
    m.caFile = s.caFile;
    finder_ = std::make_unique<agent::MqttClient>(m);
    found_.clear();
    connect(finder_.get(), &agent::MqttClient::message, this,
            [this](const QString&, const QByteArray& payload) {
                // Payloads that yield no line name are ignored, and a line reported by several
                // messages is listed once.
                const auto line = watch::lineOfStatus(payload);
                if (line && !found_.contains(*line))
                    found_ << *line;
            });
    connect(finder_.get(), &agent::MqttClient::connected, this, [this] {
        // Drops the connect-wait timeout so it cannot end a search that has already connected.
        // start then restarts the same timer with the gathering time.
        searchTimer_->disconnect();
        connect(searchTimer_, &QTimer::timeout, this, [this] {
            found_.sort();
            const QString typed = cboLine->currentText();
            cboLine->clear();
            cboLine->addItems(found_);
            // The typed text survives clear(). If nothing was typed, the first name after sorting
            // is shown: found {"L2","L1"} with an empty field becomes the list L1, L2 with L1 in
            // the field.
            cboLine->setEditText(typed.isEmpty() && !found_.isEmpty() ? found_.first() : typed);
            endSearch(found_.isEmpty()
                          ? tr("ブローカーにラインの状態はありませんでした。")
                          : tr("%n 本のラインが見つかりました。", nullptr, int(found_.size())));
        });
        searchTimer_->start(kGatherMs);
    });
    // A disconnect at any point, before or after connecting, ends the search with the client's
    // reason.
    connect(finder_.get(), &agent::MqttClient::disconnected, this, [this](const QString& why) {
        endSearch(tr("ブローカーに接続できません：%1").arg(why));
    });
    finder_->subscribe(watch::linesFilter(s.line.root), 1);
    // A client that cannot start ends the search at once, before the button is disabled.
    if (!finder_->start(&why))
        return endSearch(why);
    cmdFindLines->setEnabled(false);
    lblFound->setText(tr("探しています…"));
    // Removes any timeout handler left from an earlier search, so only the connect-wait handler
    // fires.
    searchTimer_->disconnect();
    connect(searchTimer_, &QTimer::timeout, this,
            [this] { endSearch(tr("ブローカーから応答がありません。")); });
    searchTimer_->start(kConnectWaitMs);
}

// The single exit of a search. It is safe when finder_ is already null, because the client is only
// touched when present.
void WatchDialog::endSearch(const QString& said) {
    searchTimer_->stop();
    searchTimer_->disconnect();
    if (finder_) {
        // Cut first, so a message or disconnect still queued from this client cannot reach the
        // lambdas and run endSearch again.
        finder_->disconnect(this);
        // Gone once the event loop is back: this may be its own signal.
        finder_.release()->deleteLater();
    }
    cmdFindLines->setEnabled(true);
    lblFound->setText(said);
    // Emitted on every ending, failures included.
    emit searchFinished();
}

} // namespace zz
