// The history: what the window and kqctl record for each read, write and
// verification, the snapshot before a write, many writers at once, a
// process killed while recording, a history that cannot be written, a
// history another program holds, a database that cannot be read or is
// damaged, and the filter by the name the user gave.

#include "devices/devices.h"
#include "history/history.h"
#include "history/historywindow.h"
#include "line/linefile.h"
#include "line/linewindow.h"
#include "sim/engine.h"
#include "sim/ptyserver.h"
#include "support/children.h"
#include "support/emulatorfixture.h"
#include "support/exampleset.h"
#include "support/kqctlrun.h"
#include "support/ptycontroller.h"
#include "support/scriptedprompter.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace zz;
using namespace zz::test;

namespace {

// The window's control of that object name.
template <class T> T* child(const QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QLatin1StringView(name));
    if (!found)
        qFatal("no %s in the window", name);
    return found;
}

using Controller = test::PtyController;

using Run = test::KqctlRun;

// kqctl with its settings and history in `home`.
Run kqctl(const QString& home, const QStringList& args,
          const std::function<void(QProcess&)>& prepare = {}) {
    return test::runKqctlIn(QStringLiteral(KQCTL_PATH), home, args, prepare);
}

QString databaseIn(const QString& home) {
    return home + QStringLiteral("/zozavado/history.sqlite");
}

std::vector<history::Entry> entriesIn(const QString& home) {
    history::Store store(databaseIn(home));
    QString error;
    auto got = store.list({}, &error, true);
    if (!got)
        qWarning("cannot read the history: %s", qPrintable(error));
    std::vector<history::Entry> entries = got.value_or(std::vector<history::Entry>{});
    std::reverse(entries.begin(), entries.end()); // oldest first
    return entries;
}

// The main window on the emulated controller, recording into `database`.
struct RecordingWindow {
    EmulatorFixture f;
    history::Recorder recorder;
    MainWindow& w;
    explicit RecordingWindow(const QString& database)
        : recorder(std::make_unique<history::Store>(database), QStringLiteral("zozavado"))
        , w(f.open()) {
        w.setHistory(&recorder);
    }
};

// The example file with position No.2 at 310.
QByteArray otherFile() {
    QByteArray bytes = kExampleFile;
    bytes.replace("4,2,1,300,3", "4,2,1,310,3");
    return bytes;
}

// A set that differs from the example in every data block.
QByteArray changedFile() {
    return QByteArrayLiteral("kqdata1.kqd\r\n"
                             "12,1,2,130,6\r\n"
                             "12,1,2,6\r\n"
                             "5,2,1,310,4\r\n"
                             "5,2,1,4\r\n"
                             "9,500,5,60\r\n"
                             "21,31,11,0\r\n"
                             "7,8,90,90\r\n");
}

const QList<QByteArray> kDataBlocks{"02", "04", "00", "01", "03", "05"};

// The six data blocks a controller holds.
QMap<QByteArray, QByteArray> heldBlocks(const sim::Engine& engine) {
    QMap<QByteArray, QByteArray> held;
    for (const QByteArray& b : kDataBlocks)
        held.insert(b, engine.block(b));
    return held;
}

// The blocks the controller was sent a write of, in order.
QStringList writtenBlocks(const sim::Engine& engine) {
    QStringList blocks;
    for (const QByteArray& c : engine.commands()) {
        if (c.startsWith("0WD"))
            blocks << QString::fromLatin1(c.mid(3, 2));
    }
    return blocks;
}

using test::sentAny;

// The newest entry of `operation` ("write", ...).
std::optional<history::Entry> newest(const QString& home, const QString& operation) {
    const std::vector<history::Entry> got = entriesIn(home);
    for (auto it = got.rbegin(); it != got.rend(); ++it) {
        if (QLatin1StringView(history::operationName(it->operation)) == operation)
            return *it;
    }
    return std::nullopt;
}

QStringList operationsOf(const std::vector<history::Entry>& entries) {
    QStringList ops;
    for (const history::Entry& e : entries)
        ops << QString::fromLatin1(history::operationName(e.operation));
    return ops;
}

// A kqctl process started with its settings and history in `home`.
std::unique_ptr<QProcess> startKqctl(const QString& home, const QStringList& args) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home);
    p->setProcessEnvironment(env);
    p->start(QStringLiteral(KQCTL_PATH), args);
    return p;
}

// Another program holding the history's database: a connection of its own,
// in a thread of its own, in an exclusive transaction until released.
class LockHolder {
public:
    explicit LockHolder(const QString& database) {
        thread_ = std::thread([this, database] {
            {
                QSqlDatabase db =
                    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
                db.setDatabaseName(database);
                const bool held =
                    db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
                std::unique_lock lock(mutex_);
                held_ = held;
                ready_ = true;
                changed_.notify_all();
                changed_.wait(lock, [this] { return released_; });
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return ready_; });
    }
    ~LockHolder() { release(); }
    bool held() const { return held_; }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ready_ = false;
    bool held_ = false;
    bool released_ = false;
    std::thread thread_;
};

// The files of a database with entries in it, damaged as `how` says:
// "header" (its first bytes), "page" (every byte after its first page), or
// "page, stale wal" (so, with the -wal and -shm files a crash left beside it).
void makeDamaged(const QString& path, const QString& how) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString side = path + QStringLiteral(".copy");
    for (int round = 0; round < 2; ++round) {
        history::Store store(path);
        for (int i = 0; i < 40; ++i) {
            history::Entry e;
            e.device = QStringLiteral("/dev/ttyUSB%1").arg(i % 3);
            e.kqd = kExampleFile;
            QVERIFY(store.add(e));
        }
        // While it is open, its log holds the newer entries: a crash now
        // leaves both.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            if (round == 1)
                QVERIFY(QFile::copy(path + QLatin1StringView(suffix),
                                    side + QLatin1StringView(suffix)));
        }
    }
    if (how.contains(u"stale wal")) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            QFile::remove(path + QLatin1StringView(suffix));
            QVERIFY(
                QFile::rename(side + QLatin1StringView(suffix), path + QLatin1StringView(suffix)));
        }
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    QVERIFY(bytes.size() > 8192);
    QRandomGenerator random(27);
    const qsizetype from = how == u"header" ? 0 : 4096;
    const qsizetype to = how == u"header" ? 100 : bytes.size();
    for (qsizetype i = from; i < to; ++i)
        bytes[i] = char(random.bounded(256));
    QVERIFY(f.seek(0));
    QCOMPARE(f.write(bytes), bytes.size());
}

QStringList setAsideIn(const QString& home) {
    return QDir(home + QStringLiteral("/zozavado"))
        .entryList({QStringLiteral("history.sqlite.unreadable-*")}, QDir::Files);
}

struct Expected {
    QString operation;
    QString outcome;
    QStringList confirmed;
    QByteArray kqd;
    QString detail;
};

} // namespace

Q_DECLARE_METATYPE(QList<Expected>)

class TestHistory : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void entries_data();
    void entries();
    void snapshot_data();
    void snapshot();
    void manyWritersAtOnce();
    void killedWhileRecording();
    void cannotRecord_data();
    void cannotRecord();
    void unreadableDatabase_data();
    void unreadableDatabase();
    void damagedDatabase_data();
    void damagedDatabase();
    void lockHeldByAnother_data();
    void lockHeldByAnother();
    void filterByGivenName_data();
    void filterByGivenName();
    void restoreReadsBackEqual();
    void knownBlocks_data();
    void knownBlocks();
    void killedMidWrite_data();
    void killedMidWrite();
    void heldBackBeforeFirstBlock_data();
    void heldBackBeforeFirstBlock();
    void fileOnlyOnceWritten_data();
    void fileOnlyOnceWritten();
    void versionOneDatabase();
    void comparesKnownBlocks_data();
    void comparesKnownBlocks();
    void historyCommands_data();
    void historyCommands();
    void historyWindow();
    void historyWindowShowsTheNewest();

private:
    QTemporaryDir tmp_;
};

void TestHistory::initTestCase() {
    QVERIFY(tmp_.isValid());
    QVERIFY2(QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")),
             "Qt's SQLite driver is missing (scripts/setup-deps.sh installs it)");
}

// Each operation and outcome, through the window and through kqctl: the
// entry it leaves, with the set byte for byte. The controller holds the
// example set; the file written or verified is the example file or the
// other one (position No.2 at 310).
void TestHistory::entries_data() {
    QTest::addColumn<QString>("frontEnd");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<Expected>>("expected");
    const QStringList all{"02", "04", "03", "05", "1F", "00", "01"};
    const QStringList untilZero{"02", "04", "03", "05", "1F", "00"};
    for (const QString frontEnd : {"window", "kqctl"}) {
        QTest::addRow("%s, read", qPrintable(frontEnd))
            << frontEnd << "read"
            << "" << QByteArray() << QList<Expected>{{"read", "ok", {}, kExampleFile, ""}};
        QTest::addRow("%s, write", qPrintable(frontEnd))
            << frontEnd << "write"
            << "" << otherFile() << QList<Expected>{{"write", "ok", all, otherFile(), ""}};
        QTest::addRow("%s, write stopped after block 00", qPrintable(frontEnd))
            << frontEnd << "write"
            << "error=04,match=0WD01" << otherFile()
            << QList<Expected>{
                   {"write", "stopped", untilZero, otherFile(),
                    QStringLiteral("確認されたブロック：02, 04, 03, 05, 1F, 00（6/7）")}};
        QTest::addRow("%s, write failing its link check", qPrintable(frontEnd))
            << frontEnd << "write"
            << "error=04,match=0CM1" << otherFile() << QList<Expected>{};
        QTest::addRow("%s, verification matching", qPrintable(frontEnd))
            << frontEnd << "verify"
            << "" << kExampleFile << QList<Expected>{{"verify", "matched", {}, kExampleFile, ""}};
        QTest::addRow("%s, verification differing", qPrintable(frontEnd))
            << frontEnd << "verify"
            << "" << otherFile()
            << QList<Expected>{{"verify", "differs", {}, kExampleFile, QStringLiteral("位置No.2")}};
    }
}

void TestHistory::entries() {
    QFETCH(QString, frontEnd);
    QFETCH(QString, command);
    QFETCH(QString, fault);
    QFETCH(QByteArray, file);
    QFETCH(QList<Expected>, expected);
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("kqdata1.kqd"));
    if (!file.isEmpty())
        writeFile(path, file);
    QString device;
    if (frontEnd == u"kqctl") {
        Controller c;
        storeExampleBlocks(c.engine, false);
        if (!fault.isEmpty())
            c.engine.addFault(*sim::parseFault(fault));
        QStringList args{command, "-d", c.device()};
        if (command == u"write")
            args << path << "--group"
                 << "--no-snapshot";
        if (command == u"verify")
            args << path;
        const Run r = kqctl(home.path(), args);
        QVERIFY2(r.status >= 0 && !r.err.contains(QStringLiteral("履歴")), qPrintable(r.err));
        device = c.device();
    } else {
        RecordingWindow window(databaseIn(home.path()));
        EmulatorFixture& f = window.f;
        MainWindow& w = window.w;
        storeExampleBlocks(f.port.engine, false);
        if (!fault.isEmpty())
            f.port.engine.addFault(*sim::parseFault(fault));
        if (!file.isEmpty()) {
            f.prompter.files.append(FileChoice{path, QStringLiteral("kqdata1.kqd")});
            QTest::mouseClick(child<QPushButton>(w, "cmdFileOpen"), Qt::LeftButton);
        }
        f.showGroup(true, true);
        if (command == u"read") {
            f.prompter.script({PromptAnswer::Yes});
            QTest::mouseClick(child<QPushButton>(w, "cmdGetfromCt"), Qt::LeftButton);
        } else if (command == u"write") {
            f.prompter.script({PromptAnswer::Ok, PromptAnswer::Cancel});
            QTest::mouseClick(child<QPushButton>(w, "cmdLoadtoCt"), Qt::LeftButton);
        } else {
            child<QAction>(w, "mnuCtShogo")->trigger();
        }
        // The command's own messages; none about the history.
        for (const Prompt& p : f.prompter.asked())
            QVERIFY2(!p.text.contains(QStringLiteral("履歴")), qPrintable(p.text));
        device = f.session->deviceName(w.portNo());
    }
    const std::vector<history::Entry> got = entriesIn(home.path());
    QCOMPARE(qsizetype(got.size()), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const history::Entry& e = got[size_t(i)];
        const Expected& x = expected[i];
        QCOMPARE(QString::fromLatin1(history::operationName(e.operation)), x.operation);
        QCOMPARE(QString::fromLatin1(history::outcomeName(e.outcome)), x.outcome);
        QCOMPARE(e.confirmed, x.confirmed);
        QCOMPARE(e.kqd, x.kqd);
        // Recorded as facts, worded when shown.
        QCOMPARE(history::detailText(e), x.detail);
        QVERIFY2(!e.detail.contains(QRegularExpression(QStringLiteral("[^\\x{20}-\\x{7e}]"))),
                 qPrintable(e.detail));
        QCOMPARE(e.program,
                 frontEnd == u"kqctl" ? QStringLiteral("kqctl") : QStringLiteral("zozavado"));
        QCOMPARE(e.device, devices::stableDevice(device));
        QCOMPARE(e.file, command == u"read" ? QString() : QFileInfo(path).absoluteFilePath());
        QVERIFY(qAbs(e.time.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    }
}

// With the snapshot, a write reads the controller's blocks first and
// records them; when that read fails, nothing is written.
void TestHistory::snapshot_data() {
    QTest::addColumn<QString>("frontEnd");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("operations");
    for (const QString frontEnd : {"window", "kqctl"}) {
        QTest::addRow("%s, snapshot read", qPrintable(frontEnd))
            << frontEnd << "" << QStringList{"snapshot", "write"};
        QTest::addRow("%s, snapshot read failing", qPrintable(frontEnd))
            << frontEnd << "error=04,match=0RD00" << QStringList{};
    }
}

void TestHistory::snapshot() {
    QFETCH(QString, frontEnd);
    QFETCH(QString, fault);
    QFETCH(QStringList, operations);
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("kqdata1.kqd"));
    writeFile(path, otherFile());
    QList<QByteArray> sent;
    if (frontEnd == u"kqctl") {
        Controller c;
        storeExampleBlocks(c.engine, false);
        if (!fault.isEmpty())
            c.engine.addFault(*sim::parseFault(fault));
        const Run r = kqctl(home.path(), {"write", "-d", c.device(), path, "--group"});
        QCOMPARE(r.status, fault.isEmpty() ? 0 : 1);
        sent = c.engine.commands();
    } else {
        RecordingWindow window(databaseIn(home.path()));
        EmulatorFixture& f = window.f;
        MainWindow& w = window.w;
        changeOptions(w, [](OptionsState& o) { o.snapshotBeforeWrite = true; });
        storeExampleBlocks(f.port.engine, false);
        if (!fault.isEmpty())
            f.port.engine.addFault(*sim::parseFault(fault));
        f.prompter.files.append(FileChoice{path, QStringLiteral("kqdata1.kqd")});
        QTest::mouseClick(child<QPushButton>(w, "cmdFileOpen"), Qt::LeftButton);
        f.showGroup(true, true);
        f.prompter.script({PromptAnswer::Ok, PromptAnswer::Cancel});
        QTest::mouseClick(child<QPushButton>(w, "cmdLoadtoCt"), Qt::LeftButton);
        QVERIFY(!f.prompter.asked().isEmpty());
        sent = f.port.engine.commands();
    }
    const bool wrote = std::any_of(sent.begin(), sent.end(),
                                   [](const QByteArray& c) { return c.startsWith("0WD"); });
    QCOMPARE(wrote, fault.isEmpty());
    const std::vector<history::Entry> got = entriesIn(home.path());
    QStringList ops;
    for (const history::Entry& e : got)
        ops << QString::fromLatin1(history::operationName(e.operation));
    QCOMPARE(ops, operations);
    if (!got.empty()) {
        QCOMPARE(got[0].kqd, kExampleFile); // what the controller held
        QCOMPARE(got[1].kqd, otherFile());  // what replaced it
    }
}

// The window and four kqctl processes record at the same time: no entry is
// lost, none is doubled.
void TestHistory::manyWritersAtOnce() {
    QTemporaryDir home;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < 4; ++i) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        p->setProcessEnvironment(env);
        // Three emulated controllers each, read at once: three entries.
        p->start(QStringLiteral(KQCTL_PATH),
                 {"read", "--simulate", "-d", "1", "-d", "2", "-d", "3"});
        processes.push_back(std::move(p));
    }
    RecordingWindow window(databaseIn(home.path()));
    EmulatorFixture& f = window.f;
    MainWindow& w = window.w;
    for (int i = 0; i < 3; ++i) {
        f.prompter.script({PromptAnswer::Yes});
        QTest::mouseClick(child<QPushButton>(w, "cmdGetfromCt"), Qt::LeftButton);
    }
    QVERIFY(f.prompter.asked().size() == 3);
    for (auto& p : processes) {
        QVERIFY(p->waitForFinished(60000));
        QCOMPARE(p->exitCode(), 0);
        QVERIFY2(!p->readAllStandardError().contains("履歴"), "a kqctl could not record");
    }
    const std::vector<history::Entry> got = entriesIn(home.path());
    QCOMPARE(got.size(), size_t(4 * 3 + 3));
    int fromWindow = 0;
    for (const history::Entry& e : got)
        fromWindow += e.program == u"zozavado";
    QCOMPARE(fromWindow, 3);
}

// kqctl killed at any moment of its recording leaves a database that reads,
// with every entry recorded before.
void TestHistory::killedWhileRecording() {
    QTemporaryDir home;
    {
        history::Store store(databaseIn(home.path()));
        for (int i = 0; i < 40; ++i) {
            history::Entry e;
            e.device = QStringLiteral("/dev/earlier%1").arg(i);
            e.kqd = kExampleFile;
            QVERIFY(store.add(e));
        }
    }
    for (int delay = 0; delay < 120; delay += 12) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        p.setProcessEnvironment(env);
        QStringList args{"read", "--simulate"};
        for (int d = 0; d < 8; ++d)
            args << "-d" << QString::number(d + 10);
        p.start(QStringLiteral(KQCTL_PATH), args);
        QVERIFY(p.waitForStarted());
        QTest::qWait(delay);
        // A process that already ended has no id (and 0 would be this group).
        if (p.state() == QProcess::Running && p.processId() > 0)
            ::kill(pid_t(p.processId()), SIGKILL);
        if (p.state() != QProcess::NotRunning)
            QVERIFY(p.waitForFinished(10000));
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
    db.setDatabaseName(databaseIn(home.path()));
    QVERIFY(db.open());
    {
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    const std::vector<history::Entry> got = entriesIn(home.path());
    QVERIFY(got.size() >= 40);
    for (int i = 0; i < 40; ++i) {
        QCOMPARE(got[size_t(i)].device, QStringLiteral("/dev/earlier%1").arg(i));
        QCOMPARE(got[size_t(i)].kqd, kExampleFile);
    }
    // Whatever was recorded after them is whole.
    for (size_t i = 40; i < got.size(); ++i)
        QVERIFY(files::readItems(got[i].kqd).has_value());
}

// When the history cannot be written the command still does its work and
// ends as it would, and one message says why the history was not written.
void TestHistory::cannotRecord_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    // A file size limit stands for a full disk (a real one needs a file
    // system of its own): the write fails, as the history's file is written.
    QTest::newRow("file size limit") << "full" << QStringLiteral("履歴のファイルの読み書きに失敗");
    QTest::newRow("folder cannot be made") << "no folder" << QStringLiteral("履歴のフォルダー（");
    // Each read-only place named for what it is: the folder, or the
    // database file in a folder that can be written.
    QTest::newRow("read-only folder") << "read-only" << QStringLiteral("フォルダー ");
    QTest::newRow("read-only database file")
        << "read-only file" << QStringLiteral("履歴のデータベースに書き込めません。ファイル ");
}

void TestHistory::cannotRecord() {
    QFETCH(QString, how);
    QFETCH(QString, reason);
    QTemporaryDir home;
    std::function<void(QProcess&)> prepare;
    if (how == u"full") {
        std::signal(SIGXFSZ, SIG_IGN);
        prepare = [](QProcess& p) {
            p.setChildProcessModifier([] {
                // Room for a lock file, none for the database's first page.
                const rlimit small{1024, 1024};
                ::setrlimit(RLIMIT_FSIZE, &small);
            });
        };
    } else if (how == u"no folder") {
        writeFile(home.filePath(QStringLiteral("zozavado")), "a file where the folder goes");
    } else if (how == u"read-only file") {
        if (::geteuid() == 0)
            QSKIP("root writes into a read-only file all the same");
        {
            history::Store store(databaseIn(home.path()));
            history::Entry e;
            e.device = QStringLiteral("/dev/earlier");
            e.kqd = kExampleFile;
            QVERIFY(store.add(e));
        }
        QVERIFY(QFile::setPermissions(databaseIn(home.path()), QFile::ReadOwner));
    } else {
        if (::geteuid() == 0)
            QSKIP("root writes into a read-only folder all the same");
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("zozavado")));
        QFile::setPermissions(home.filePath(QStringLiteral("zozavado")),
                              QFile::ReadOwner | QFile::ExeOwner);
    }
    Controller c;
    storeExampleBlocks(c.engine, false);
    const Run r = kqctl(home.path(), {"read", "-d", c.device()}, prepare);
    std::signal(SIGXFSZ, SIG_DFL);
    QFile::setPermissions(home.filePath(QStringLiteral("zozavado")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(r.status, 0);
    QCOMPARE(c.engine.commands().size(), 7); // the link check and six blocks
    QCOMPARE(r.err.count(QStringLiteral("履歴を保存できませんでした。")), 1);
    QVERIFY2(r.err.contains(QStringLiteral("原因：") + reason), qPrintable(r.err));

    // The window: the read ends as always; one message after it says why.
    RecordingWindow window(how == u"no folder" ? databaseIn(home.path())
                                               : QStringLiteral("/proc/zz-no-such/history.sqlite"));
    EmulatorFixture& f = window.f;
    MainWindow& w = window.w;
    storeExampleBlocks(f.port.engine, false);
    for (int i = 0; i < 2; ++i) {
        f.prompter.script({PromptAnswer::Yes});
        QTest::mouseClick(child<QPushButton>(w, "cmdGetfromCt"), Qt::LeftButton);
    }
    QCOMPARE(child<QLineEdit>(w, "txtPosi2")->text(), QStringLiteral("300"));
    QStringList told;
    for (const Prompt& p : f.prompter.asked()) {
        if (p.text.contains(QStringLiteral("履歴")))
            told << p.text;
    }
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].startsWith(QStringLiteral("履歴を保存できませんでした。\r\n原因：")),
             qPrintable(told[0]));
}

// A database that cannot be read is set aside under a dated name, never
// deleted, a new one started, and the user told once.
void TestHistory::unreadableDatabase_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("why");
    QTest::newRow("damaged") << QByteArray("SQLite format 3\0garbage", 23).repeated(300)
                             << QStringLiteral("壊れています");
    QTest::newRow("not a database")
        << QByteArray("just some text\n").repeated(400) << QStringLiteral("壊れています");
    QTest::newRow("from a newer program") << QByteArray() << QStringLiteral("新しいバージョン");
}

void TestHistory::unreadableDatabase() {
    QFETCH(QByteArray, content);
    QFETCH(QString, why);
    QTemporaryDir home;
    const QString path = databaseIn(home.path());
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    if (content.isEmpty()) {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery(db).exec(QStringLiteral("CREATE TABLE entries (what TEXT)"));
        QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 99"));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("newer"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        content = f.readAll();
    } else {
        writeFile(path, content);
    }
    Controller c;
    storeExampleBlocks(c.engine, false);
    const Run r = kqctl(home.path(), {"read", "-d", c.device()});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.err.count(QStringLiteral("履歴のデータベースを読めないため")), 1);
    QVERIFY2(r.err.contains(why), qPrintable(r.err));
    const QStringList aside = QDir(QFileInfo(path).absolutePath())
                                  .entryList({QStringLiteral("history.sqlite.unreadable-*")});
    QCOMPARE(aside.size(), 1);
    QFile kept(QFileInfo(path).absoluteDir().filePath(aside[0]));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), content);
    QCOMPARE(entriesIn(home.path()).size(), size_t(1));
    // Told once: the next command records without a word.
    const Run again = kqctl(home.path(), {"read", "-d", c.device()});
    QVERIFY2(!again.err.contains(QStringLiteral("履歴")), qPrintable(again.err));
    QCOMPARE(entriesIn(home.path()).size(), size_t(2));
}

// A damaged database, whatever the damage, is set aside and a new one
// started by every command and window alike, the user told once; a command
// that records puts its entry into the new one.
void TestHistory::damagedDatabase_data() {
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("frontEnd");
    QTest::addColumn<int>("status");
    for (const QString damage : {"header", "page", "page, stale wal"}) {
        QTest::addRow("%s, kqctl history", qPrintable(damage)) << damage << "history" << 0;
        // The entry is gone with the damaged database: no fault of the command line.
        QTest::addRow("%s, kqctl history show", qPrintable(damage)) << damage << "show" << 1;
        QTest::addRow("%s, kqctl restore", qPrintable(damage)) << damage << "restore" << 1;
        QTest::addRow("%s, kqctl read", qPrintable(damage)) << damage << "read" << 0;
        QTest::addRow("%s, the history window", qPrintable(damage)) << damage << "window" << 0;
    }
}

void TestHistory::damagedDatabase() {
    QFETCH(QString, damage);
    QFETCH(QString, frontEnd);
    QFETCH(int, status);
    QTemporaryDir home;
    const QString path = databaseIn(home.path());
    makeDamaged(path, damage);
    const QByteArray damaged = test::readFile(path);
    const QString setAside = QStringLiteral("履歴のデータベースを読めないため");
    Controller c;
    storeExampleBlocks(c.engine, false);
    const auto run = [&] {
        QStringList told;
        int got = 0;
        if (frontEnd == u"window") {
            RecordingWindow window(path);
            QTimer::singleShot(0, &window.w, [&] {
                if (auto* h = window.w.findChild<HistoryWindow*>(QStringLiteral("frmHistory")))
                    h->reject();
            });
            child<QAction>(window.w, "mnuViewHistory")->trigger();
            for (const Prompt& p : window.f.prompter.asked())
                told << p.text;
        } else {
            QStringList args{"history"};
            if (frontEnd == u"show")
                args << "show"
                     << "3";
            else if (frontEnd == u"read")
                args = QStringList{"read", "-d", c.device()};
            else if (frontEnd == u"restore")
                args = QStringList{"restore", "3", "-d", c.device(), "--yes"};
            const Run r = kqctl(home.path(), args);
            told << r.err;
            got = r.status;
        }
        return std::pair{got, told.join(u'\n')};
    };
    const auto [got, told] = run();
    QVERIFY2(got == status, qPrintable(told));
    QCOMPARE(told.count(setAside), 1);
    // Set aside whole, never deleted, never the new one.
    const QStringList aside = setAsideIn(home.path());
    QCOMPARE(aside.size(), 1);
    // (Its log, when one was left beside it, is applied as SQLite opens it.)
    const QByteArray kept = test::readFile(home.filePath(QStringLiteral("zozavado/")) + aside[0]);
    if (damage.contains(u"wal"))
        QVERIFY(kept.size() >= damaged.size());
    else
        QCOMPARE(kept, damaged);
    QVERIFY2(told.contains(aside[0]), qPrintable(told));
    // What the recording command did is in the new database.
    const std::vector<history::Entry> entries = entriesIn(home.path());
    QCOMPARE(entries.size(), size_t(frontEnd == u"read" ? 1 : 0));
    if (frontEnd == u"read")
        QCOMPARE(entries[0].kqd, kExampleFile);
    // Told once: the next time says nothing of it.
    const auto [again, toldAgain] = run();
    QCOMPARE(again, status == 1 ? 2 : 0); // an entry the new history does not have
    QVERIFY2(!toldAgain.contains(setAside), qPrintable(toldAgain));
    QCOMPARE(setAsideIn(home.path()).size(), 1);
}

// Another program holds the history's database for the whole of a run over
// sixteen controllers: every station goes as if it were not there (no
// time-out, every step done), the history's words are told once, and the
// entries are in the history once the lock is let go.
void TestHistory::lockHeldByAnother_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("kqctl read") << "read";
    QTest::newRow("kqctl line apply") << "line apply";
    QTest::newRow("the line window") << "window";
}

void TestHistory::lockHeldByAnother() {
    QFETCH(QString, how);
    QTemporaryDir home;
    const QString recipe = home.filePath(QStringLiteral("recipe.kqd"));
    writeFile(recipe, kExampleFile);
    constexpr int kStations = 16;
    Controller c[kStations];
    line::Line l;
    QStringList args{"read"};
    for (int i = 0; i < kStations; ++i) {
        // At the line's own speed, as a real controller answers.
        c[i].engine.setPaced(true);
        l.stations.push_back({QStringLiteral("S%1").arg(i), c[i].device(), "recipe.kqd"});
        args << "-d" << c[i].device();
    }
    const QString linePath = home.filePath(QStringLiteral("line.kqline"));
    QVERIFY(line::writeLineFile(linePath, l));
    // The history made, then held.
    QVERIFY(history::Store(databaseIn(home.path())).list({}).has_value());
    LockHolder holder(databaseIn(home.path()));
    QVERIFY(holder.held());
    const QString busy = QStringLiteral("ほかのプログラムが履歴を使用中のため");

    std::optional<history::Recorder> recorder;
    if (how == u"window") {
        recorder.emplace(std::make_unique<history::Store>(databaseIn(home.path())),
                         QStringLiteral("zozavado"));
        test::ScriptedPrompter prompter;
        LineWindow w({}, &*recorder, prompter);
        w.show();
        QVERIFY(w.openLine(linePath));
        child<QTableWidget>(w, "tblStations")->selectAll();
        QSignalSpy finished(&w, &LineWindow::checkFinished);
        prompter.script({PromptAnswer::Yes});
        QTest::mouseClick(child<QPushButton>(w, "cmdWriteSelected"), Qt::LeftButton);
        QVERIFY(finished.wait(120000));
        for (int i = 0; i < kStations; ++i)
            QCOMPARE(w.state(i), LineWindow::State::Written);
        // The question, then the history's words, once, in the line window.
        QCOMPARE(prompter.asked().size(), 2);
        QVERIFY2(prompter.asked()[1].text.startsWith(busy), qPrintable(prompter.asked()[1].text));
    } else {
        const Run r =
            kqctl(home.path(), how == u"read" ? args : QStringList{"line", "apply", linePath});
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QCOMPARE(r.err.count(busy), 1);
    }
    for (const Controller& each : c)
        QVERIFY(!each.engine.commands().isEmpty());
    // Nothing went in while it was held.
    QVERIFY(history::Store(databaseIn(home.path())).queued().size() >= kStations);
    holder.release();
    if (recorder)
        QVERIFY(recorder->settle(10000));
    // Once let go: what each station did, in the history.
    const std::vector<history::Entry> got = entriesIn(home.path());
    const auto wanted = how == u"read" ? history::Operation::Read : history::Operation::Write;
    for (const Controller& each : c) {
        const auto it = std::find_if(got.begin(), got.end(), [&](const history::Entry& e) {
            return e.device == devices::stableDevice(each.device()) && e.operation == wanted;
        });
        QVERIFY2(it != got.end(), qPrintable(each.device()));
        QCOMPARE(it->outcome, history::Outcome::Ok);
    }
    QVERIFY(history::Store(databaseIn(home.path())).queued().isEmpty());
}

// kqctl history -d and the window's device filter take the name the user
// gave: a symbolic link to the device, a port number through the mapping, a
// line's station; every spelling of the device matches, and a filter that
// matches nothing says so.
void TestHistory::filterByGivenName_data() {
    QTest::addColumn<QStringList>("filter"); // {link} the link, {dev} the device
    QTest::addColumn<bool>("found");
    QTest::newRow("the device") << QStringList{"-d", "{dev}"} << true;
    QTest::newRow("a symbolic link to it") << QStringList{"-d", "{link}"} << true;
    QTest::newRow("a port number through the mapping") << QStringList{"-d", "2"} << true;
    QTest::newRow("a line's station") << QStringList{"-d", "投入1", "--line", "{line}"} << true;
    QTest::newRow("a port number mapped elsewhere") << QStringList{"-d", "3"} << false;
    QTest::newRow("a station of no device recorded")
        << QStringList{"-d", "投入2", "--line", "{line}"} << false;
}

void TestHistory::filterByGivenName() {
    QFETCH(QStringList, filter);
    QFETCH(bool, found);
    QTemporaryDir home;
    Controller c;
    Controller other;
    storeExampleBlocks(c.engine, false);
    const QString link = home.filePath(QStringLiteral("feeder-a"));
    QVERIFY(QFile::link(c.device(), link));
    writeFile(home.filePath(QStringLiteral("DU VE-Zozavado.conf")),
              ("[Settings]\nPortDevice2=" + link + "\nPortDevice3=/dev/zz-elsewhere\n").toUtf8());
    line::Line l;
    l.stations.push_back({QStringLiteral("投入1"), link, "a.kqd"});
    l.stations.push_back({QStringLiteral("投入2"), QStringLiteral("/dev/zz-elsewhere"), "a.kqd"});
    const QString linePath = home.filePath(QStringLiteral("line.kqline"));
    QVERIFY(line::writeLineFile(linePath, l));
    // Recorded by the link, by the device, and another device.
    QCOMPARE(kqctl(home.path(), {"read", "-d", link}).status, 0);
    QCOMPARE(kqctl(home.path(), {"read", "-d", c.device()}).status, 0);
    QCOMPARE(kqctl(home.path(), {"read", "-d", other.device()}).status, 0);
    for (QString& a : filter)
        a.replace(QStringLiteral("{link}"), link)
            .replace(QStringLiteral("{dev}"), c.device())
            .replace(QStringLiteral("{line}"), linePath);
    const Run r = kqctl(home.path(), QStringList{"history"} + filter);
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QStringList shown = r.out.split(u'\n', Qt::SkipEmptyParts);
    // Filtered or not, the listing ends with the chain's newest link.
    QVERIFY2(!shown.isEmpty() && shown.takeLast().startsWith(QStringLiteral("最新の署名：#3 ")),
             qPrintable(r.out));
    if (found) {
        QCOMPARE(shown.size(), 2);
        for (const QString& line : shown)
            QVERIFY2(line.contains(devices::stableDevice(c.device())), qPrintable(line));
    } else {
        QCOMPARE(shown, QStringList{QStringLiteral("条件に合う記録は履歴にありません。（%1）")
                                        .arg(databaseIn(home.path()))});
    }
    // The window's filter, given the same name.
    if (filter[0] != u"-d" || filter.contains(QStringLiteral("--line")))
        return;
    history::Store store(databaseIn(home.path()));
    HistoryWindow::Hooks hooks;
    hooks.ports = {{2, link}, {3, QStringLiteral("/dev/zz-elsewhere")}};
    HistoryWindow w(store, hooks);
    child<QComboBox>(w, "cboDevice")->setEditText(filter[1]);
    emit child<QComboBox>(w, "cboDevice")->lineEdit()->editingFinished();
    QCOMPARE(child<QTableWidget>(w, "lstEntries")->rowCount(), found ? 2 : 0);
    if (!found)
        QCOMPARE(child<QLabel>(w, "lblCompare")->text(),
                 QStringLiteral("条件に合う記録は履歴にありません。"));
}

// An entry written back with kqctl restore reads back from the controller
// equal to the entry.
void TestHistory::restoreReadsBackEqual() {
    QTemporaryDir home;
    Controller c;
    storeExampleBlocks(c.engine, false);
    QCOMPARE(kqctl(home.path(), {"read", "-d", c.device()}).status, 0);
    const qint64 id = entriesIn(home.path()).back().id;
    // Another set replaces it.
    const QString path = home.filePath(QStringLiteral("kqdata1.kqd"));
    QByteArray changed = kExampleFile;
    changed.replace("8,400,4,50", "9,500,5,60");
    changed.replace("4,2,1,300,3", "4,2,1,310,3");
    writeFile(path, changed);
    QCOMPARE(kqctl(home.path(), {"write", "-d", c.device(), path, "--group"}).status, 0);
    QCOMPARE(kqctl(home.path(), {"restore", QString::number(id), "-d", c.device()}).status, 0);
    QCOMPARE(kqctl(home.path(), {"read", "-d", c.device()}).status, 0);
    const std::vector<history::Entry> got = entriesIn(home.path());
    QStringList ops;
    for (const history::Entry& e : got)
        ops << QString::fromLatin1(history::operationName(e.operation));
    QCOMPARE(ops, (QStringList{"read", "snapshot", "write", "snapshot", "restore", "read"}));
    QCOMPARE(got[2].kqd, changed);
    QCOMPARE(got[3].kqd, changed); // the controller before the restore
    QCOMPARE(got[4].source, id);
    QCOMPARE(got.back().kqd, got.front().kqd);
    QCOMPARE(got.back().kqd, kExampleFile);
}

// Each operation's entry knows only the blocks it read, or that the
// controller confirmed; a restore of it sends exactly those (and the
// marker), so that the controller, read back, holds the entry's values in
// those blocks and its own in the others. An entry that knows no block is
// refused, naming the snapshot before it.
void TestHistory::knownBlocks_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("operation"); // of the entry restored
    QTest::addColumn<QStringList>("known");
    QTest::addColumn<QStringList>("restored"); // the blocks the restore sends; none: refused
    const QStringList six{"02", "04", "00", "01", "03", "05"};
    const QStringList all{"02", "04", "03", "05", "1F", "00", "01"};
    const QStringList runs{"02", "04", "03", "05", "1F"};
    QTest::newRow("read") << "read" << QStringList{} << ""
                          << "read" << six << all;
    QTest::newRow("verify") << "verify" << QStringList{} << ""
                            << "verify" << six << all;
    QTest::newRow("write without the group") << "write" << QStringList{} << ""
                                             << "write" << runs << runs;
    QTest::newRow("write with the group") << "write" << QStringList{"--group"} << ""
                                          << "write" << all << all;
    QTest::newRow("write stopped at block 05")
        << "write" << QStringList{"--group"} << "error=04,match=0WD05,times=1"
        << "write" << QStringList{"02", "04", "03"} << QStringList{"02", "04", "03", "1F"};
    QTest::newRow("write whose block 03 went unconfirmed")
        << "write" << QStringList{"--group", "--timeout", "300"} << "silent,match=0WD03,times=1"
        << "write" << QStringList{"02", "04"} << QStringList{"02", "04", "1F"};
    QTest::newRow("write stopped at its first block")
        << "write" << QStringList{"--group"} << "error=04,match=0WD02,times=1"
        << "write" << QStringList{} << QStringList{};
    QTest::newRow("rollback of a line's station")
        << "line" << QStringList{} << "error=04,match=0WD01,times=1"
        << "rollback" << all << all;
    QTest::newRow("restore of a stopped write")
        << "restore" << QStringList{"--group"} << "error=04,match=0WD05,times=1"
        << "restore" << QStringList{"02", "04", "03", "1F"} << QStringList{"02", "04", "03", "1F"};
}

void TestHistory::knownBlocks() {
    QFETCH(QString, how);
    QFETCH(QStringList, args);
    QFETCH(QString, fault);
    QFETCH(QString, operation);
    QFETCH(QStringList, known);
    QFETCH(QStringList, restored);
    QTemporaryDir home;
    const QString file = home.filePath(QStringLiteral("changed.kqd"));
    writeFile(file, changedFile());
    Controller c;
    storeExampleBlocks(c.engine, false);
    const sim::Engine fresh; // a third set, neither the example nor the changed one
    if (!fault.isEmpty())
        c.engine.addFault(*sim::parseFault(fault));
    if (how == u"line") {
        const QString line = home.filePath(QStringLiteral("line.kqline"));
        QCOMPARE(kqctl(home.path(), {"line", "add", line, "S1", "-d", c.device(), file}).status, 0);
        QCOMPARE(kqctl(home.path(), {"line", "apply", line, "--group"}).status, 1);
    } else if (how == u"restore") {
        QCOMPARE(kqctl(home.path(), QStringList{"write", "-d", c.device(), file} + args).status, 1);
        const auto written = newest(home.path(), QStringLiteral("write"));
        QVERIFY(written);
        for (const QByteArray& b : kDataBlocks)
            c.engine.setBlock(b, fresh.block(b));
        QCOMPARE(
            kqctl(home.path(), {"restore", QString::number(written->id), "-d", c.device()}).status,
            0);
        QCOMPARE(newest(home.path(), QStringLiteral("restore"))->source, written->id);
    } else {
        QStringList command{how, "-d", c.device()};
        if (how != u"read")
            command << file;
        const Run r = kqctl(home.path(), command + args);
        QVERIFY2(r.status >= 0, qPrintable(r.err));
    }
    const auto entry = newest(home.path(), operation);
    QVERIFY(entry);
    QCOMPARE(history::knownBlocks(*entry), known);
    if (how == u"line") {
        QCOMPARE(entry->station, QStringLiteral("S1"));
        const auto snapshot = newest(home.path(), QStringLiteral("snapshot"));
        QCOMPARE(entry->source, snapshot->id);
        QCOMPARE(snapshot->station, QStringLiteral("S1"));
    }

    // The controller holds a third set; the entry is written back.
    const QMap<QByteArray, QByteArray> after = heldBlocks(c.engine);
    for (const QByteArray& b : kDataBlocks)
        c.engine.setBlock(b, fresh.block(b));
    c.engine.clearFaults();
    c.engine.clearRecord();
    const Run r = kqctl(home.path(), {"restore", QString::number(entry->id), "-d", c.device()});
    QCOMPARE(writtenBlocks(c.engine), restored);
    if (restored.isEmpty()) {
        QCOMPARE(r.status, 2);
        const auto snapshot = newest(home.path(), QStringLiteral("snapshot"));
        QVERIFY(snapshot && snapshot->id < entry->id);
        QVERIFY2(r.err.contains(QStringLiteral("kqctl restore %1 ").arg(snapshot->id)),
                 qPrintable(r.err));
        QCOMPARE(heldBlocks(c.engine), heldBlocks(fresh));
        return;
    }
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
    const auto restore = newest(home.path(), QStringLiteral("restore"));
    QCOMPARE(restore->source, entry->id);
    QCOMPARE(restore->kqd, entry->kqd);
    // Read back: the entry's values where it knew them, the controller's own elsewhere.
    for (const QByteArray& b : kDataBlocks) {
        const bool sent = restored.contains(QString::fromLatin1(b));
        if (sent)
            QVERIFY2(after.value(b) != fresh.block(b), b.constData()); // a change to see
        QVERIFY2(c.engine.block(b) == (sent ? after.value(b) : fresh.block(b)), b.constData());
    }
}

// kqctl write killed (SIGKILL) while the controller works on one of its
// blocks: the controller is half written, and the set it held before is in
// the history, recorded before the first block went out.
void TestHistory::killedMidWrite_data() {
    QTest::addColumn<bool>("line");
    QTest::addColumn<QByteArray>("block"); // the block it is killed waiting for
    for (const char* block : {"02", "04", "03", "05", "1F", "00", "01"})
        QTest::addRow("write, block %s", block) << false << QByteArray(block);
    for (const char* block : {"02", "00"})
        QTest::addRow("line apply, block %s", block) << true << QByteArray(block);
}

void TestHistory::killedMidWrite() {
    QFETCH(bool, line);
    QFETCH(QByteArray, block);
    QTemporaryDir home;
    const QString file = home.filePath(QStringLiteral("changed.kqd"));
    writeFile(file, changedFile());
    Controller c;
    c.engine.setPaced(true);
    storeExampleBlocks(c.engine, false);
    c.engine.addFault(
        *sim::parseFault(QStringLiteral("answer,match=0WD%1,delay=20000").arg(block)));
    QStringList args{"write", "-d", c.device(), file, "--group"};
    if (line) {
        const QString path = home.filePath(QStringLiteral("line.kqline"));
        QCOMPARE(kqctl(home.path(), {"line", "add", path, "S1", "-d", c.device(), file}).status, 0);
        args = QStringList{"line", "apply", path, "--group"};
    }
    const auto p = startKqctl(home.path(), args);
    QVERIFY(p->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(sentAny(c.engine, "0WD" + block), 20000);
    QVERIFY(p->processId() > 0);
    ::kill(pid_t(p->processId()), SIGKILL);
    QVERIFY(p->waitForFinished(10000));
    const std::vector<history::Entry> got = entriesIn(home.path());
    QCOMPARE(operationsOf(got), QStringList{"snapshot"});
    QCOMPARE(got[0].kqd, kExampleFile);
    QCOMPARE(history::knownBlocks(got[0]), (QStringList{"02", "04", "00", "01", "03", "05"}));
    QCOMPARE(got[0].station, line ? QStringLiteral("S1") : QString());
}

// Stopped (SIGINT) while the snapshot's last block is read: the port
// closes before the first block, nothing is written, and the history has
// the snapshot and no write.
void TestHistory::heldBackBeforeFirstBlock_data() {
    QTest::addColumn<bool>("line");
    QTest::newRow("write") << false;
    QTest::newRow("line apply") << true;
}

void TestHistory::heldBackBeforeFirstBlock() {
    QFETCH(bool, line);
    QTemporaryDir home;
    const QString file = home.filePath(QStringLiteral("changed.kqd"));
    writeFile(file, changedFile());
    Controller c;
    storeExampleBlocks(c.engine, false);
    c.engine.addFault(*sim::parseFault(QStringLiteral("answer,match=0RD05,delay=1500,times=1")));
    QStringList args{"write", "-d", c.device(), file, "--group"};
    if (line) {
        const QString path = home.filePath(QStringLiteral("line.kqline"));
        QCOMPARE(kqctl(home.path(), {"line", "add", path, "S1", "-d", c.device(), file}).status, 0);
        args = QStringList{"line", "apply", path};
    }
    const auto p = startKqctl(home.path(), args);
    QVERIFY(p->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(sentAny(c.engine, "0RD05"), 10000);
    ::kill(pid_t(p->processId()), SIGINT);
    QVERIFY(p->waitForFinished(20000));
    QCOMPARE(p->exitCode(), 130);
    QVERIFY(!sentAny(c.engine, "0WD"));
    const std::vector<history::Entry> got = entriesIn(home.path());
    QCOMPARE(operationsOf(got), QStringList{"snapshot"});
    QCOMPARE(got[0].kqd, kExampleFile);
}

// kqctl read -o records the file only once it was written: a file that
// cannot be made, or standard output on a full disk, leaves the read
// without a file.
void TestHistory::fileOnlyOnceWritten_data() {
    QTest::addColumn<QString>("output"); // relative to the home folder; "-": standard output
    QTest::addColumn<bool>("full");      // standard output goes to /dev/full
    QTest::addColumn<bool>("written");
    QTest::newRow("a file") << "r.kqd" << false << true;
    QTest::newRow("a file in a folder that is a file") << "plain/r.kqd" << false << false;
    QTest::newRow("standard output") << "-" << false << true;
    QTest::newRow("standard output on a full disk") << "-" << true << false;
}

void TestHistory::fileOnlyOnceWritten() {
    QFETCH(QString, output);
    QFETCH(bool, full);
    QFETCH(bool, written);
    QTemporaryDir home;
    writeFile(home.filePath(QStringLiteral("plain")), "a file where a folder would be");
    const QString path = output == u"-" ? output : home.filePath(output);
    Controller c;
    storeExampleBlocks(c.engine, false);
    const Run r = kqctl(home.path(), {"read", "-d", c.device(), "-o", path}, [full](QProcess& p) {
        if (full)
            p.setStandardOutputFile(QStringLiteral("/dev/full"));
    });
    QCOMPARE(r.status, written ? 0 : 1);
    const std::vector<history::Entry> got = entriesIn(home.path());
    QCOMPARE(operationsOf(got), QStringList{"read"});
    QCOMPARE(got[0].file, written ? path : QString());
    if (output != u"-")
        QCOMPARE(QFileInfo::exists(path), written);
    // The set as the file written holds it, or under a new file's name.
    if (!written)
        QCOMPARE(got[0].kqd, kExampleFile);
    else
        QCOMPARE(got[0].kqd, output == u"-" ? r.out.toLatin1() : readFile(path));
}

// A history of the first schema: its entries stay, each knowing what its
// operation knew (a write its confirmed blocks), and new entries go in.
void TestHistory::versionOneDatabase() {
    QTemporaryDir home;
    const QString path = databaseIn(home.path());
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v1"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral(
            "CREATE TABLE entries (id INTEGER PRIMARY KEY AUTOINCREMENT, "
            "time TEXT NOT NULL, operation TEXT NOT NULL, outcome TEXT NOT NULL, "
            "port INTEGER NOT NULL, device TEXT NOT NULL, version TEXT, file TEXT, "
            "program TEXT NOT NULL, confirmed TEXT, detail TEXT, kqd BLOB NOT NULL)")));
        const char* rows[][3] = {{"read", "ok", ""},
                                 {"write", "stopped", "02,04,03"},
                                 {"snapshot", "ok", ""},
                                 {"write", "stopped", ""},
                                 {"verify", "differs", ""}};
        for (const auto& row : rows) {
            q.prepare(QStringLiteral("INSERT INTO entries (time, operation, outcome, port, device, "
                                     "program, confirmed, detail, kqd) VALUES "
                                     "('2026-01-01T00:00:00.000Z', ?, ?, 1, '/dev/ttyS0', "
                                     "'kqctl', ?, '', ?)"));
            q.addBindValue(QString::fromLatin1(row[0]));
            q.addBindValue(QString::fromLatin1(row[1]));
            q.addBindValue(QString::fromLatin1(row[2]));
            q.addBindValue(kExampleFile);
            QVERIFY(q.exec());
        }
        QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = 1")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v1"));
    const QStringList six{"02", "04", "00", "01", "03", "05"};
    const QList<QStringList> known{six, {"02", "04", "03"}, six, {}, six};
    std::vector<history::Entry> got = entriesIn(home.path());
    QCOMPARE(got.size(), size_t(known.size()));
    for (qsizetype i = 0; i < known.size(); ++i) {
        QVERIFY(got[size_t(i)].blocks.has_value()); // the column itself, not a guess
        QCOMPARE(history::knownBlocks(got[size_t(i)]), known[i]);
    }
    history::Store store(path);
    history::Entry e;
    e.operation = history::Operation::Rollback;
    e.device = QStringLiteral("/dev/ttyS0");
    e.kqd = kExampleFile;
    e.blocks = QStringList{"02", "04"};
    e.source = 3;
    e.station = QStringLiteral("A-03");
    const auto id = store.add(e);
    QVERIFY(id);
    const auto back = store.get(*id);
    QVERIFY(back);
    QCOMPARE(back->operation, history::Operation::Rollback);
    QCOMPARE(history::knownBlocks(*back), (QStringList{"02", "04"}));
    QCOMPARE(back->source, qint64(3));
    QCOMPARE(back->station, QStringLiteral("A-03"));
    QCOMPARE(store.before(*id, e.device, history::Operation::Snapshot)->id, qint64(3));
}

// Two entries compared, in kqctl and in the history window: only the
// values both know the controller held; none in common is refused.
// An older entry with a value beyond its integer is refused by both, in the
// same words.
void TestHistory::comparesKnownBlocks_data() {
    QTest::addColumn<QStringList>("writeKnows");
    QTest::addColumn<QByteArray>("older"); // the read's set; the write's differs from it
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("said"); // the comparison's words, or the refusal's
    const QStringList all{"02", "04", "03", "05", "1F", "00", "01"};
    QTest::newRow("every block")
        << all << kExampleFile << false
        << QStringLiteral("照合の結果、位置No.2、原点復帰速度、の値がちがっています。");
    QTest::newRow("the run blocks")
        << QStringList{"02", "04", "03", "05", "1F"} << kExampleFile << false
        << QStringLiteral("照合の結果、位置No.2、の値がちがっています。");
    QTest::newRow("block 00 only")
        << QStringList{"00"} << kExampleFile << false
        << QStringLiteral("照合の結果、原点復帰速度、の値がちがっています。");
    QTest::newRow("none") << QStringList{} << kExampleFile << true << QString();
    QTest::newRow("a value beyond its integer")
        << all << QByteArray(kExampleFile).replace("4,2,1,300,3", "4,2,1,300,70000") << true
        << QStringLiteral("「低速－停止時間」の値が照合できる範囲を超えています。\n"
                          "値を確認してから実行して下さい。");
}

void TestHistory::comparesKnownBlocks() {
    QFETCH(QStringList, writeKnows);
    QFETCH(QByteArray, older);
    QFETCH(bool, refused);
    QFETCH(QString, said);
    QTemporaryDir home;
    history::Store store(databaseIn(home.path()));
    history::Entry read;
    read.device = QStringLiteral("/dev/ttyUSB0");
    read.kqd = older;
    QVERIFY(store.add(read));
    history::Entry write = read;
    write.operation = history::Operation::Write;
    write.outcome = history::Outcome::Stopped;
    write.kqd = QByteArray(older) // position No.2, home speed
                    .replace("4,2,1,300,", "4,2,1,310,")
                    .replace("8,400,4,50", "9,400,4,50");
    write.confirmed = writeKnows;
    QVERIFY(store.add(write));

    const Run r = kqctl(home.path(), {"history", "diff", "2", "1"});
    if (refused) {
        QCOMPARE(r.status, 2);
        if (!said.isEmpty())
            QCOMPARE(r.err.trimmed(), QStringLiteral("kqctl: ") + said);
    } else {
        QCOMPARE(r.status, 1);
        QVERIFY2(r.out.split(u'\n').contains(said), qPrintable(r.out));
    }
    HistoryWindow w(store, {});
    w.selectEntries({1, 2});
    QTest::mouseClick(child<QPushButton>(w, "cmdCompare"), Qt::LeftButton);
    const QString shown = child<QLabel>(w, "lblCompare")->text();
    if (said.isEmpty())
        QVERIFY2(shown.contains(QStringLiteral("比べられません")), qPrintable(shown));
    else if (refused)
        QCOMPARE(shown, said);
    else
        QCOMPARE(shown.split(u'\n').first(), said);
}

// kqctl history: the entries newest first, filtered by device, operation
// and time, as many as asked; one shown, two compared, one saved.
void TestHistory::historyCommands_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<qint64>>("ids"); // the entries listed, or the lines' start
    QTest::addColumn<QString>("out");       // a line of the output
    QTest::newRow("all") << QStringList{"history"} << 0 << QList<qint64>{4, 3, 2, 1} << "";
    QTest::newRow("a device, by a part of its name")
        << QStringList{"history", "-d", "ttyUSB1"} << 0 << QList<qint64>{4, 2} << "";
    QTest::newRow("an operation") << QStringList{"history", "--op", "write"} << 0
                                  << QList<qint64>{3, 2} << "";
    QTest::newRow("since a time") << QStringList{"history", "--since", "2026-12-02T00:00"} << 0
                                  << QList<qint64>{4, 3} << "";
    QTest::newRow("the newest so many")
        << QStringList{"history", "--limit", "1"} << 0 << QList<qint64>{4} << "";
    QTest::newRow("a rollback, of which there is none")
        << QStringList{"history", "--op", "rollback"} << 0 << QList<qint64>{} << "";
    QTest::newRow("an operation unknown")
        << QStringList{"history", "--op", "erase"} << 2 << QList<qint64>{} << "";
    QTest::newRow("show") << QStringList{"history", "show", "2"} << 0 << QList<qint64>{}
                          << QStringLiteral("  位置No.2：310");
    QTest::newRow("diff with the device's entry before")
        << QStringList{"history", "diff", "4"} << 1 << QList<qint64>{}
        << QStringLiteral("  位置No.2：#4=300　#2=310");
    QTest::newRow("an entry not there")
        << QStringList{"history", "show", "9"} << 2 << QList<qint64>{} << "";
}

void TestHistory::historyCommands() {
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QList<qint64>, ids);
    QFETCH(QString, out);
    QTemporaryDir home;
    {
        history::Store store(databaseIn(home.path()));
        const struct {
            const char* device;
            history::Operation op;
            QByteArray kqd;
            int day;
        } entries[] = {{"/dev/ttyUSB0", history::Operation::Read, kExampleFile, 1},
                       {"/dev/ttyUSB1", history::Operation::Write, otherFile(), 1},
                       {"/dev/ttyUSB0", history::Operation::Write, kExampleFile, 2},
                       {"/dev/ttyUSB1", history::Operation::Verify, kExampleFile, 3}};
        for (const auto& x : entries) {
            history::Entry e;
            e.time = QDateTime(QDate(2026, 12, x.day), QTime(12, 0), QTimeZone::utc());
            e.device = QString::fromLatin1(x.device);
            e.operation = x.op;
            e.kqd = x.kqd;
            // A write whose every block the controller confirmed.
            if (x.op == history::Operation::Write)
                e.confirmed = QStringList{"02", "04", "03", "05", "1F", "00", "01"};
            QVERIFY(store.add(e));
        }
    }
    const Run r = kqctl(home.path(), args);
    QVERIFY2(r.status == status, qPrintable(r.out + r.err));
    if (!ids.isEmpty()) {
        QList<qint64> listed;
        QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        // The listing ends with the chain's newest link, the newest entry's.
        QVERIFY2(!lines.isEmpty() && lines.takeLast().startsWith(QStringLiteral("最新の署名：#4 ")),
                 qPrintable(r.out));
        for (const QString& line : lines)
            listed << line.trimmed().section(u' ', 0, 0).toLongLong();
        QCOMPARE(listed, ids);
        const Run json = kqctl(home.path(), args << "--json");
        QList<qint64> inJson;
        for (const QJsonValue& e : QJsonDocument::fromJson(json.out.toUtf8())["entries"].toArray())
            inJson << e.toObject()["id"].toInteger();
        QCOMPARE(inJson, ids);
    }
    if (!out.isEmpty())
        QVERIFY2(r.out.split(u'\n').contains(out), qPrintable(r.out));
}

// "表示" -> "履歴": the entries newest first, filtered; two compared in the
// verification's words; one put on screen as an unsaved set; one saved as a
// parameter file byte for byte.
void TestHistory::historyWindow() {
    QTemporaryDir home;
    RecordingWindow window(databaseIn(home.path()));
    EmulatorFixture& f = window.f;
    MainWindow& w = window.w;
    storeExampleBlocks(f.port.engine, false);
    f.prompter.script({PromptAnswer::Yes});
    QTest::mouseClick(child<QPushButton>(w, "cmdGetfromCt"), Qt::LeftButton);
    const QString other = home.filePath(QStringLiteral("kqdata1.kqd"));
    test::writeFile(other, otherFile());
    f.prompter.files.append(FileChoice{other, QStringLiteral("kqdata1.kqd")});
    QTest::mouseClick(child<QPushButton>(w, "cmdFileOpen"), Qt::LeftButton);
    f.showGroup(true, true);
    f.prompter.script({PromptAnswer::Ok, PromptAnswer::Cancel});
    QTest::mouseClick(child<QPushButton>(w, "cmdLoadtoCt"), Qt::LeftButton);
    f.prompter.clearAsked();
    QCOMPARE(entriesIn(home.path()).size(), size_t(2));

    const QString saved = home.filePath(QStringLiteral("saved.kqd"));
    bool drove = false;
    QTimer::singleShot(0, &w, [&] {
        auto* h = w.findChild<HistoryWindow*>(QStringLiteral("frmHistory"));
        QVERIFY(h);
        const auto close = qScopeGuard([h] { h->reject(); });
        // Newest first.
        QCOMPARE(child<QTableWidget>(h, "lstEntries")->rowCount(), 2);
        QCOMPARE(h->entries().front().operation, history::Operation::Write);
        QCOMPARE(child<QTableWidget>(h, "lstEntries")->item(0, 2)->text(), QStringLiteral("転送"));
        QCOMPARE(child<QTableWidget>(h, "lstEntries")->item(1, 2)->text(),
                 QStringLiteral("読み込み"));
        // Filtered by operation, then by device.
        child<QComboBox>(h, "cboOperation")
            ->setCurrentIndex(
                child<QComboBox>(h, "cboOperation")->findText(QStringLiteral("読み込み")));
        QCOMPARE(child<QTableWidget>(h, "lstEntries")->rowCount(), 1);
        child<QComboBox>(h, "cboOperation")->setCurrentIndex(0);
        QCOMPARE(child<QComboBox>(h, "cboDevice")->count(), 2);
        child<QComboBox>(h, "cboDevice")->setCurrentIndex(1);
        QCOMPARE(child<QTableWidget>(h, "lstEntries")->rowCount(), 2);
        // One entry's values, in the listing's order.
        h->selectEntries({h->entries().back().id});
        QCOMPARE(child<QTableWidget>(h, "tblValues")->item(13, 0)->text(),
                 QStringLiteral("低速－停止時間"));
        QCOMPARE(child<QTableWidget>(h, "tblValues")->item(12, 1)->text(), QStringLiteral("300"));
        // Two compared.
        h->selectEntries({h->entries().front().id, h->entries().back().id});
        QTest::mouseClick(child<QPushButton>(h, "cmdCompare"), Qt::LeftButton);
        QCOMPARE(child<QLabel>(h, "lblCompare")->text(),
                 QStringLiteral("照合の結果、位置No.2、の値がちがっています。"));
        QCOMPARE(child<QTableWidget>(h, "tblValues")->columnCount(), 3);
        QVERIFY(child<QTableWidget>(h, "tblValues")->item(12, 0)->font().bold());
        QVERIFY(!child<QTableWidget>(h, "tblValues")->item(11, 0)->font().bold());
        // One saved, byte for byte.
        h->selectEntries({h->entries().back().id});
        f.prompter.files.append(FileChoice{saved, QStringLiteral("saved.kqd")});
        QTest::mouseClick(child<QPushButton>(h, "cmdSave"), Qt::LeftButton);
        // Every control is named for a screen reader, or labelled by a buddy.
        for (const char* name : {"cboDevice", "cboOperation", "lstEntries", "tblValues",
                                 "cmdCompare", "cmdLoad", "cmdSave", "cmdClose"}) {
            const QWidget* c = child<QWidget>(h, name);
            QVERIFY2(!c->accessibleName().isEmpty(), qPrintable(c->objectName()));
        }
        // The read put on screen, as a set in no file.
        QTest::mouseClick(child<QPushButton>(h, "cmdLoad"), Qt::LeftButton);
        drove = true;
    });
    child<QAction>(w, "mnuViewHistory")->trigger();
    QVERIFY(drove);
    QCOMPARE(test::readFile(saved), kExampleFile);
    QCOMPARE(w.fieldText(params::FieldId::Posi2), QStringLiteral("300"));
    QCOMPARE(child<QLabel>(w, "lblShowName")->text(), QStringLiteral("履歴 1"));
    QVERIFY(w.changedTest());
}

// A long history: the window lists the newest entries and says so; every
// device is offered in the filter all the same.
void TestHistory::historyWindowShowsTheNewest() {
    QTemporaryDir home;
    history::Store store(databaseIn(home.path()));
    const int total = HistoryWindow::kShownEntries + 5;
    for (int i = 0; i < total; ++i) {
        history::Entry e;
        e.device = QStringLiteral("/dev/ttyUSB%1").arg(i < 3 ? i : 9);
        e.kqd = kExampleFile;
        QVERIFY(store.add(e));
    }
    HistoryWindow w(store, {});
    QCOMPARE(child<QTableWidget>(w, "lstEntries")->rowCount(), HistoryWindow::kShownEntries);
    QCOMPARE(w.entries().front().id, qint64(total));
    QCOMPARE(child<QLabel>(w, "lblCompare")->text(),
             QStringLiteral("新しい%1件を表示しています。").arg(HistoryWindow::kShownEntries));
    QCOMPARE(child<QComboBox>(w, "cboDevice")->count(), 5); // "すべて" and four devices
}

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
