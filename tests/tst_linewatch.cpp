// A line seen through the broker: Debian's mosquitto started here with users
// and an ACL, the line's messages published by mosquitto_pub or by kqctl
// agent itself on emulated controllers, the window connected as a user who
// may only read.

#include "common/settingsstore.h"
#include "support/children.h"
#include "support/fakeserialport.h"
#include "support/fixture.h"
#include "support/kqctlrun.h"
#include "support/mosquittobroker.h"
#include "support/ptycontroller.h"
#include "support/scriptedprompter.h"
#include "watch/linewatchwindow.h"
#include "watch/watchdialog.h"
#include "watch/watchsettings.h"

#include <QComboBox>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace zz;
using test::child;
using test::MosquittoBroker;
using test::ScriptedPrompter;

namespace {

// An agent's message: the schema's header, then `fields`.
QByteArray message(const QString& line, const QByteArray& fields) {
    // Parses `fields` as a JSON object; text that is not a JSON object yields an empty one, so the
    // message then holds only the header. The header keys are inserted afterwards, so a "schema",
    // "version" or "line" in `fields` is overwritten. For example, message("L1", {"online":true})
    // gives {"line":"L1","online":true,"schema":"kq-agent","version":1}, keys sorted as
    // QJsonObject keeps them.
    QJsonObject o = QJsonDocument::fromJson(fields).object();
    o.insert(QStringLiteral("schema"), QStringLiteral("kq-agent"));
    o.insert(QStringLiteral("version"), 1);
    o.insert(QStringLiteral("line"), line);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A cell that was never filled has no item and reads as an empty string, so rows expecting "" also
// pass when the window leaves the cell untouched.
QString cellText(const LineWatchWindow& w, int row, int column) {
    const QTableWidgetItem* item = child<QTableWidget>(w, "tblStations")->item(row, column);
    return item ? item->text() : QString();
}

// Truncates so a file written earlier is replaced whole; true only when the file opened and every
// byte was written.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

// QtTest runs the private slots in declaration order, each *_data slot feeding the rows of the
// slot named after it. All tests share one broker started in initTestCase, and each uses its own
// line name ("ret-…", "ev-…", "pair", "restart", "menu", "find-…") so states the broker kept from
// an earlier test never show up in another test's table.
class LineWatchTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void retainedStates_data();
    void retainedStates();
    void eventUpdatesRow_data();
    void eventUpdatesRow();
    void agentOnEmulatorsAndItsLastWill();
    void brokerRestarted();
    void menuOpensWatch();
    void findLines();
    void dialogRefuses_data();
    void dialogRefuses();
    void settingsKept_data();
    void settingsKept();

private:
    // The window on `line` as the viewer, started and shown.
    std::unique_ptr<LineWatchWindow> open(const QString& line);
    // Builds kq/<line>/station/<station>/state, e.g. ("ret-matches", "S1") gives
    // "kq/ret-matches/station/S1/state". The line goes in unescaped, so only names without '/'
    // suit this helper; findLines escapes its own.
    QString stateTopic(const QString& line, const QString& station) const {
        return QStringLiteral("kq/%1/station/%2/state").arg(line, station);
    }

    // Declared before broker_, so on destruction the broker goes first and the folder it runs from
    // is removed after it.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<MosquittoBroker> broker_;
};

void LineWatchTest::initTestCase() {
    // Times as the table shows them, whatever the machine's zone.
    qputenv("TZ", "UTC");
    // With a path list, findExecutable searches only /usr/sbin and /usr/bin, and the message names
    // the missing program.
    for (const char* program : {"mosquitto", "mosquitto_pub", "mosquitto_passwd"})
        QVERIFY2(!QStandardPaths::findExecutable(
                      QString::fromLatin1(program),
                      {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")})
                      .isEmpty(),
                 program);
    // The folder and everything in it is removed when dir_ is destroyed.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // The settings and the kept password in the test's folder, never the user's.
    qputenv("XDG_CONFIG_HOME", dir_->filePath(QStringLiteral("config")).toUtf8());
    // setUp must succeed before start; the broker lives in the test folder and runs for every
    // test.
    broker_ = std::make_unique<MosquittoBroker>(dir_->path());
    QVERIFY(broker_->setUp());
    QVERIFY(broker_->start());
}

void LineWatchTest::cleanupTestCase() {
    // Stops the broker while its folder still exists.
    broker_.reset();
}

// A failed start is only warned about, not a test failure, so the test then fails at its own
// comparison with the reason in the log. The viewer's user and password are used, so the window
// can only read.
std::unique_ptr<LineWatchWindow> LineWatchTest::open(const QString& line) {
    watch::WatchSettings s;
    s.broker = broker_->url();
    s.user = MosquittoBroker::kViewer;
    s.password = MosquittoBroker::kViewerPassword;
    s.line.line = line;
    auto w = std::make_unique<LineWatchWindow>(s);
    QString error;
    if (!w->start(&error))
        qWarning("%s", qPrintable(error));
    w->show();
    return w;
}

// Each station's retained state in its row, as the agent left it.
void LineWatchTest::retainedStates_data() {
    // An empty alarm or differences value expects an empty cell.
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("alarm");
    QTest::addColumn<QString>("differences");
    QTest::newRow("matches") << QByteArray(R"({"online":true,"matches":true})") << "● 一致"
                             << ""
                             << "";
    // Two differences are joined with "、", each as "label: recipe → controller"; the null recipe
    // value shows as "(空)" and the string "3" shows without quotes.
    QTest::newRow("differs")
        << QByteArray(
               R"({"online":true,"matches":false,"differences":[{"key":"workCount",)"
               R"("label":"ワーク数","recipe":10,"controller":12},{"key":"x","label":"速度",)"
               R"("recipe":null,"controller":"3"}]})")
        << "● 相違"
        << ""
        << "ワーク数: 10 → 12、速度: (空) → 3";
    QTest::newRow("alarm") << QByteArray(R"({"online":true,"alarm":"03","matches":true})")
                           << "● アラーム"
                           << "03"
                           << "";
    // An alarm the agent could not read ("unknown") shows as 不明 in the alarm column.
    QTest::newRow("alarm unread") << QByteArray(R"({"online":true,"alarm":"unknown"})")
                                  << "● アラーム"
                                  << "不明"
                                  << "";
    // online false decides the state even though matches is true.
    QTest::newRow("silent") << QByteArray(R"({"online":false,"reason":"timed-out","matches":true})")
                            << "● 応答なし"
                            << ""
                            << "";
    // matches null means not checked yet; the same with a checkFailure becomes an error instead.
    QTest::newRow("not checked yet")
        << QByteArray(R"({"online":true,"matches":null})") << "● 未確認"
        << ""
        << "";
    QTest::newRow("check failed")
        << QByteArray(R"({"online":true,"matches":null,"checkFailure":"timed-out"})") << "● エラー"
        << ""
        << "";
}

void LineWatchTest::retainedStates() {
    QFETCH(QByteArray, fields);
    QFETCH(QString, state);
    QFETCH(QString, alarm);
    QFETCH(QString, differences);
    // The data tag with spaces turned into '-' names the line, e.g. "alarm unread" gives
    // "ret-alarm-unread", so every row has its own topics.
    const QString line = QStringLiteral("ret-%1").arg(QTest::currentDataTag()).replace(u' ', u'-');
    // Station, device and both times are the same for every row, so only the row's fields decide
    // state, alarm and differences.
    QJsonObject o = QJsonDocument::fromJson(fields).object();
    o.insert(QStringLiteral("station"), QStringLiteral("S1"));
    o.insert(QStringLiteral("device"), QStringLiteral("/dev/ttyUSB0"));
    o.insert(QStringLiteral("lastPoll"), QStringLiteral("2025-03-04T10:11:12.345Z"));
    o.insert(QStringLiteral("lastCheck"), QStringLiteral("2025-03-04T10:01:02.000Z"));
    // Published before the window exists, with true as the last argument, so the window can see it
    // only through what the broker keeps.
    QVERIFY(broker_->publish(stateTopic(line, QStringLiteral("S1")),
                             message(line, QJsonDocument(o).toJson()), true));
    // The line's status, which feeds lblLineStatus below.
    QVERIFY(broker_->publish(QStringLiteral("kq/%1/status").arg(line),
                             message(line, R"({"agent":"kq-agent-7","online":true,)"
                                           R"("since":"2025-03-04T09:00:00.000Z"})"),
                             true));

    const auto w = open(line);
    // Waits for the state to arrive over the network; once it is there, the other cells of the
    // same message are compared without waiting.
    QTRY_COMPARE(cellText(*w, 0, LineWatchWindow::ColState), state);
    QCOMPARE(child<QTableWidget>(*w, "tblStations")->rowCount(), 1);
    QCOMPARE(cellText(*w, 0, LineWatchWindow::ColName), QStringLiteral("S1"));
    QCOMPARE(cellText(*w, 0, LineWatchWindow::ColDevice), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(cellText(*w, 0, LineWatchWindow::ColAlarm), alarm);
    QCOMPARE(cellText(*w, 0, LineWatchWindow::ColDifferences), differences);
    // The milliseconds are dropped and the time shown in UTC, because initTestCase set TZ.
    QCOMPARE(cellText(*w, 0, LineWatchWindow::ColPoll), QStringLiteral("2025-03-04 10:11:12"));
    QCOMPARE(cellText(*w, 0, LineWatchWindow::ColCheck), QStringLiteral("2025-03-04 10:01:02"));
    // Waits again because the status arrives on a different topic from the state.
    QTRY_COMPARE(child<QLabel>(*w, "lblLineStatus")->text(),
                 QStringLiteral("ライン %1：オンライン（エージェント kq-agent-7、2025-03-04 "
                                "09:00:00 から）")
                     .arg(line));
    QVERIFY(child<QLabel>(*w, "lblBroker")->text().contains(QStringLiteral("接続しました")));
}

// An event says at once what it changes of its station's row.
void LineWatchTest::eventUpdatesRow_data() {
    // column names which cell the event changes, and shown is what that cell must then hold.
    QTest::addColumn<QByteArray>("event");
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("logged");
    QTest::newRow("alarm raised") << QByteArray(R"({"type":"alarm-raised","alarm":"05"})")
                                  << "● アラーム" << int(LineWatchWindow::ColAlarm) << "05"
                                  << "S1  アラーム発生 05";
    // A lost station leaves the alarm cell empty.
    QTest::newRow("station lost") << QByteArray(R"({"type":"station-lost","reason":"timed-out"})")
                                  << "● 応答なし" << int(LineWatchWindow::ColAlarm) << ""
                                  << "S1  応答がありません：timed-out";
    // The event's time goes to the check column and its difference to the log.
    QTest::newRow("drift found")
        << QByteArray(R"({"type":"drift-found","time":"2025-03-04T11:00:00.000Z","differences":)"
                      R"([{"key":"a","label":"ワーク数","recipe":10,"controller":11}]})")
        << "● 相違" << int(LineWatchWindow::ColCheck) << "2025-03-04 11:00:00"
        << "S1  レシピとの相違を検出：ワーク数: 10 → 11";
}

void LineWatchTest::eventUpdatesRow() {
    QFETCH(QByteArray, event);
    QFETCH(QString, state);
    QFETCH(int, column);
    QFETCH(QString, shown);
    QFETCH(QString, logged);
    // Prefix "ev-" keeps these lines apart from retainedStates' lines.
    const QString line = QStringLiteral("ev-%1").arg(QTest::currentDataTag()).replace(u' ', u'-');
    // A matching starting state, so the event's change is visible against 一致.
    QVERIFY(broker_->publish(
        stateTopic(line, QStringLiteral("S1")),
        message(line, R"({"station":"S1","device":"tcp://ser2net:4001","online":true,)"
                      R"("matches":true})"),
        true));
    const auto w = open(line);
    // Once the kept state shows, the window is already receiving, so the event published next,
    // which the broker is not asked to keep, reaches it.
    QTRY_COMPARE(cellText(*w, 0, LineWatchWindow::ColState), QStringLiteral("● 一致"));

    // The event's station field is what ties it to row 0.
    QJsonObject o = QJsonDocument::fromJson(event).object();
    o.insert(QStringLiteral("station"), QStringLiteral("S1"));
    QVERIFY(broker_->publish(QStringLiteral("kq/%1/event").arg(line),
                             message(line, QJsonDocument(o).toJson()), false));
    QTRY_COMPARE(cellText(*w, 0, LineWatchWindow::ColState), state);
    QCOMPARE(cellText(*w, 0, column), shown);
    const QListWidget* log = child<QListWidget>(*w, "lstEvents");
    // Only the newest log entry is checked, and only its end, since the entry carries text before
    // the station name.
    QVERIFY2(log->item(log->count() - 1)->text().endsWith(logged),
             qPrintable(log->item(log->count() - 1)->text()));
}

// kqctl agent on two emulated controllers: the window shows what it
// publishes, and the broker's last will when it is killed.
void LineWatchTest::agentOnEmulatorsAndItsLastWill() {
    // home serves as kqctl's config and data folder, holding the recipe, line file and password
    // file.
    QTemporaryDir home;
    test::PtyController first;
    test::PtyController second;
    const QString recipe = home.filePath(QStringLiteral("recipe.kqd"));
    // Reads the first emulated controller into the recipe file that both stations use; exit status
    // 0 is required.
    QCOMPARE(test::runKqctlIn(KQCTL_PATH, home.path(),
                              {QStringLiteral("read"), QStringLiteral("-d"), first.device(),
                               QStringLiteral("-o"), recipe})
                 .status,
             0);
    // The second holds another set: it differs from the recipe.
    second.engine.setBlock("02", "50020200006505FF");
    const QString lineFile = home.filePath(QStringLiteral("pair.kqline"));
    // One section per station, each naming its device and the recipe relative to the line file's
    // folder.
    QVERIFY(writeFile(lineFile, "[S1]\ndevice = " + first.device().toUtf8() +
                                    "\nrecipe = recipe.kqd\n\n[S2]\ndevice = " +
                                    second.device().toUtf8() + "\nrecipe = recipe.kqd\n"));
    // The agent's password goes through a file, not the command line.
    QVERIFY(writeFile(home.filePath(QStringLiteral("agent.pw")),
                      MosquittoBroker::kAgentPassword.toUtf8() + "\n"));
    QProcess agent;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    agent.setProcessEnvironment(env);
    // The agent connects as the agent user, which may publish; the window below connects as the
    // viewer.
    agent.start(KQCTL_PATH,
                {QStringLiteral("agent"), lineFile, QStringLiteral("--broker"), broker_->url(),
                 QStringLiteral("--user"), MosquittoBroker::kAgent,
                 QStringLiteral("--password-file"), home.filePath(QStringLiteral("agent.pw"))});
    QVERIFY(agent.waitForStarted());

    const auto w = open(QStringLiteral("pair"));
    // 15 s because the agent must first poll and compare both controllers before anything is
    // published.
    QTRY_COMPARE_WITH_TIMEOUT(cellText(*w, 0, LineWatchWindow::ColState), QStringLiteral("● 一致"),
                              15000);
    QTRY_COMPARE_WITH_TIMEOUT(cellText(*w, 1, LineWatchWindow::ColState), QStringLiteral("● 相違"),
                              15000);
    QCOMPARE(cellText(*w, 0, LineWatchWindow::ColDevice), first.device());
    QVERIFY(!cellText(*w, 1, LineWatchWindow::ColDifferences).isEmpty());
    QVERIFY(!cellText(*w, 1, LineWatchWindow::ColPoll).isEmpty());
    QVERIFY(child<QLabel>(*w, "lblLineStatus")->text().contains(QStringLiteral("オンライン")));
    // The window only watched: the emulators were read by the agent alone,
    // and the second still holds what it held.
    QCOMPARE(second.engine.block("02"), QByteArray("50020200006505FF"));

    ::kill(pid_t(agent.processId()), SIGKILL);
    QVERIFY(agent.waitForFinished());
    QTRY_COMPARE(
        child<QLabel>(*w, "lblLineStatus")->text(),
        QStringLiteral("ライン pair：オフライン（エージェントとブローカーの接続が切れました）。"
                       "表示は最後に届いた状態です"));
    // After the agent is gone the row keeps the last state it received.
    QCOMPARE(cellText(*w, 0, LineWatchWindow::ColState), QStringLiteral("● 一致"));
}

// The broker gone: the window says so, connects again once it is back, and
// the states come back from what the broker keeps.
void LineWatchTest::brokerRestarted() {
    const QString line = QStringLiteral("restart");
    const QString topic = stateTopic(line, QStringLiteral("S1"));
    QVERIFY(broker_->publish(topic,
                             message(line, R"({"station":"S1","online":true,)"
                                           R"("matches":true})"),
                             true));
    const auto w = open(line);
    QTRY_COMPARE(cellText(*w, 0, LineWatchWindow::ColState), QStringLiteral("● 一致"));

    // The window's connection drops with the broker.
    broker_->kill();
    QTRY_VERIFY(
        child<QLabel>(*w, "lblBroker")->text().contains(QStringLiteral("接続し直しています")));
    // Exactly one entry, so repeated reconnect attempts do not each add a line.
    QVERIFY(child<QListWidget>(*w, "lstEvents")
                ->findItems(QStringLiteral("ブローカーとの接続がありません"), Qt::MatchContains)
                .size() == 1);
    QVERIFY(broker_->start());
    // The agent publishes every state again once it is back.
    QVERIFY(broker_->publish(topic,
                             message(line, R"({"station":"S1","online":true,)"
                                           R"("alarm":"07","matches":true})"),
                             true));
    // 15 s allows for the window's wait between reconnect attempts.
    QTRY_COMPARE_WITH_TIMEOUT(cellText(*w, 0, LineWatchWindow::ColState),
                              QStringLiteral("● アラーム"), 15000);
    QCOMPARE(cellText(*w, 0, LineWatchWindow::ColAlarm), QStringLiteral("07"));
    QVERIFY(child<QLabel>(*w, "lblBroker")->text().contains(QStringLiteral("接続しました")));
}

// "表示" → "ライン" → "ブローカー経由で見る": the dialog with the settings
// kept, then the window beside the main window; the main window's port is
// neither opened nor written.
void LineWatchTest::menuOpensWatch() {
    const QString line = QStringLiteral("menu");
    // matches false, so the window opened from the menu must show 相違.
    QVERIFY(broker_->publish(stateTopic(line, QStringLiteral("S1")),
                             message(line, R"({"station":"S1","online":true,"matches":false})"),
                             true));
    // A main window on a fake serial port, with broker, user and line preset in its settings but
    // no password.
    test::WindowFixture<test::FakeSerialPort> f;
    f.settings.setValue(QStringLiteral("LineWatch"), QStringLiteral("Broker"), broker_->url());
    f.settings.setValue(QStringLiteral("LineWatch"), QStringLiteral("User"),
                        MosquittoBroker::kViewer);
    f.settings.setValue(QStringLiteral("LineWatch"), QStringLiteral("Line"), line);
    MainWindow& w = f.open();
    // Cleared after the main window opened, so the checks below count only what happens while
    // watching.
    f.port.openedPort = 0;
    f.port.written.clear();
    QString shownBroker;
    // trigger() blocks while the modal dialog runs; a zero timer fires inside the dialog's event
    // loop, records the broker it was filled with, supplies the password and accepts. With no
    // modal dialog it returns and shownBroker stays empty, failing the comparison.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<WatchDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        shownBroker = child<QLineEdit>(*dialog, "txtBroker")->text();
        child<QLineEdit>(*dialog, "txtPassword")->setText(MosquittoBroker::kViewerPassword);
        dialog->accept();
    });
    child<QAction>(w, "mnuViewLineWatch")->trigger();
    QCOMPARE(shownBroker, broker_->url());
    // The watch window is found as a child of the main window.
    auto* watchWindow = w.findChild<LineWatchWindow*>();
    QVERIFY(watchWindow);
    QVERIFY(watchWindow->isVisible());
    QTRY_COMPARE(cellText(*watchWindow, 0, LineWatchWindow::ColState), QStringLiteral("● 相違"));
    QCOMPARE(f.port.openedPort, 0);
    QVERIFY(f.port.written.isEmpty());
    // The password was not asked to be kept: the settings hold none.
    QVERIFY(!f.settings.contains(QStringLiteral("LineWatch"), QStringLiteral("Password")));
    // The choice not to keep the password is itself stored, as "0".
    QCOMPARE(f.settings.value(QStringLiteral("LineWatch"), QStringLiteral("KeepPassword"), {}),
             QStringLiteral("0"));
}

// The lines whose status the broker keeps, offered in the dialog.
void LineWatchTest::findLines() {
    // A '/' in a line name is escaped as %2F in its topic level, since a raw '/' would split the
    // level; the dialog must offer the decoded "find/b".
    for (const QString& line : {QStringLiteral("find-a"), QStringLiteral("find/b")}) {
        QString level = line;
        level.replace(u'/', QStringLiteral("%2F"));
        QVERIFY(broker_->publish(QStringLiteral("kq/%1/status").arg(level),
                                 message(line, R"({"online":false,"reason":"stopped"})"), true));
    }
    watch::WatchSettings s;
    s.broker = broker_->url();
    s.user = MosquittoBroker::kViewer;
    s.password = MosquittoBroker::kViewerPassword;
    ScriptedPrompter prompter;
    WatchDialog dialog(s, QStringLiteral("/nowhere"), prompter);
    // The spy exists before both searches; each wait() waits for the next emission.
    QSignalSpy finished(&dialog, &WatchDialog::searchFinished);
    dialog.findLines();
    QVERIFY(finished.wait(10000));
    const QComboBox* lines = child<QComboBox>(dialog, "cboLine");
    QStringList offered;
    for (int i = 0; i < lines->count(); ++i)
        offered << lines->itemText(i);
    QVERIFY2(offered.contains(QStringLiteral("find-a")) &&
                 offered.contains(QStringLiteral("find/b")),
             qPrintable(offered.join(u',')));
    child<QComboBox>(dialog, "cboLine")->setCurrentText(QStringLiteral("find/b"));
    // Picking a line in the combo box changes the settings the dialog returns.
    QCOMPARE(dialog.settings().line.line, QStringLiteral("find/b"));

    // A password the broker refuses is said.
    child<QLineEdit>(dialog, "txtPassword")->setText(QStringLiteral("wrong"));
    dialog.findLines();
    QVERIFY(finished.wait(10000));
    QVERIFY2(child<QLabel>(dialog, "lblFound")
                 ->text()
                 .startsWith(QStringLiteral("ブローカーに接続できません：")),
             qPrintable(child<QLabel>(dialog, "lblFound")->text()));
}

void LineWatchTest::dialogRefuses_data() {
    // An empty "said" means the dialog must accept without asking anything.
    QTest::addColumn<QString>("broker");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("said");
    QTest::newRow("no broker address")
        << "http://plant:1883"
        << "kq"
        << "L1"
        << "ブローカーは mqtt://HOST[:PORT] または mqtts://HOST[:PORT] の形で指定してください："
           "http://plant:1883";
    QTest::newRow("wildcard root")
        << "mqtt://plant"
        << "kq/#"
        << "L1"
        << "トピックのルートには + と # を使えません。空にもできません。";
    // A line of only a space counts as no line.
    QTest::newRow("no line") << "mqtts://plant:8883"
                             << "kq"
                             << " "
                             << "ラインの名前を入力するか、ブローカーから探してください。";
    QTest::newRow("good") << "mqtts://plant:8883"
                          << "plant/kq"
                          << "L1"
                          << "";
}

void LineWatchTest::dialogRefuses() {
    QFETCH(QString, broker);
    QFETCH(QString, root);
    QFETCH(QString, line);
    QFETCH(QString, said);
    ScriptedPrompter prompter;
    // Starts from default settings, so only the three fields set below decide.
    WatchDialog dialog({}, QStringLiteral("/nowhere"), prompter);
    child<QLineEdit>(dialog, "txtBroker")->setText(broker);
    child<QLineEdit>(dialog, "txtTopicRoot")->setText(root);
    child<QComboBox>(dialog, "cboLine")->setEditText(line);
    // accept() checks the fields; when it refuses, the dialog's result stays Rejected and the
    // prompter records exactly one message.
    dialog.accept();
    if (said.isEmpty()) {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(prompter.asked().isEmpty());
    } else {
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(prompter.asked().size(), 1);
        QCOMPARE(prompter.asked().first().text, said);
    }
}

// The choice kept for the user; the password only when asked, and then in a
// file no one else may read.
void LineWatchTest::settingsKept_data() {
    QTest::addColumn<bool>("keep");
    QTest::newRow("kept") << true;
    QTest::newRow("not kept") << false;
}

void LineWatchTest::settingsKept() {
    QFETCH(bool, keep);
    const QString config = dir_->filePath(QStringLiteral("config"));
    // Checked to lie under the test's config folder, so the file scan below covers the password
    // file too.
    const QString passwordPath = watch::keptPasswordPath();
    QVERIFY(passwordPath.startsWith(config));
    // Kept once before, so that "not kept" has one to take away.
    {
        // Saved with a kept password first, so the "not kept" row must remove a password file that
        // exists.
        watch::WatchSettings before;
        before.password = QStringLiteral("earlier-pw");
        before.keepPassword = true;
        QString error;
        QVERIFY(watch::saveWatchSettings(*makeUserSettingsStore(), before, passwordPath, &error));
    }
    watch::WatchSettings s;
    s.broker = QStringLiteral("mqtts://plant:8883");
    s.caFile = QStringLiteral("/etc/ssl/plant-ca.pem");
    s.user = QStringLiteral("engineer");
    s.password = QStringLiteral("s3cret-pw");
    s.keepPassword = keep;
    s.line = {QStringLiteral("plant/kq"), QStringLiteral("L3")};
    QString error;
    QVERIFY2(watch::saveWatchSettings(*makeUserSettingsStore(), s, passwordPath, &error),
             qPrintable(error));

    // Both passwords contain "pw" ("earlier-pw", "s3cret-pw") while no other saved value does, so
    // any file holding either password is listed.
    QStringList holding;
    for (QDirIterator it(config, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        if (f.readAll().contains("pw"))
            holding << path;
    }
    QCOMPARE(holding, keep ? QStringList{passwordPath} : QStringList{});
    // Only the owner may read or write the kept file; Qt reports the current user's bits too,
    // since that user owns the file.
    if (keep)
        QCOMPARE(QFile::permissions(passwordPath),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // Loaded through a new store, so the values must come back from what was saved.
    const watch::WatchSettings back =
        watch::loadWatchSettings(*makeUserSettingsStore(), passwordPath);
    QCOMPARE(back.broker, s.broker);
    QCOMPARE(back.caFile, s.caFile);
    QCOMPARE(back.user, s.user);
    QCOMPARE(back.line.root, s.line.root);
    QCOMPARE(back.line.line, s.line.line);
    QCOMPARE(back.keepPassword, keep);
    QCOMPARE(back.password, keep ? s.password : QString());
}

QTEST_MAIN(LineWatchTest)
#include "tst_linewatch.moc"
