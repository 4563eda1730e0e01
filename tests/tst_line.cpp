// A line of feeders: the line file, every station checked against its
// recipe at once, and a changeover that rolls a failing station back.

#include "devices/devices.h"
#include "history/history.h"
#include "line/linefile.h"
#include "line/linewindow.h"
#include "line/outcome.h"
#include "line/report.h"
#include "line/stationwork.h"
#include "session/connection.h"
#include "sim/engine.h"
#include "sim/ptyserver.h"
#include "support/exampleset.h"
#include "support/kqctlrun.h"
#include "support/netservers.h"
#include "support/ptycontroller.h"
#include "support/scriptedprompter.h"
#include "support/windowaccess.h"
#include "transfer/writecheck.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyle>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>

using namespace zz;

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

// A line file with comments above, among and after its stations.
constexpr const char* kCommented = "# 第3ライン\n"
                                   "[A]\n"
                                   "device = /dev/ttyUSB0\n"
                                   "recipe = a.kqd\n"
                                   "\n"
                                   "; 二台目\n"
                                   "[B]\n"
                                   "# B の機械\n"
                                   "device = /dev/ttyUSB1\n"
                                   "recipe = b.kqd\n"
                                   "\n"
                                   "# B の後\n"
                                   "\n"
                                   "[C]\n"
                                   "device = /dev/ttyUSB2\n"
                                   "recipe = c.kqd\n"
                                   "# 終わり\n";

Run kqctl(const QString& home, const QStringList& args) {
    return test::runKqctlIn(QStringLiteral(KQCTL_PATH), home, args);
}

// kqctl under a system of the locale `lang`.
Run kqctlIn(const QString& lang, const QString& home, const QStringList& args) {
    return test::runKqctlIn(QStringLiteral(KQCTL_PATH), home, args, [&](QProcess& p) {
        QProcessEnvironment env = p.processEnvironment();
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.insert(QStringLiteral("LANG"), lang);
        p.setProcessEnvironment(env);
    });
}

const QList<QByteArray> kBlocks{"02", "04", "00", "01", "03", "05"};

// The six blocks a controller holds, in read order.
QStringList heldBlocks(const sim::Engine& engine) {
    QStringList held;
    for (const QByteArray& b : kBlocks)
        held << QString::fromLatin1(engine.block(b));
    return held;
}

using test::sentAny;

// The line window on the line at `path`, every station selected, the reset
// after a write asked for.
bool openAllSelected(LineWindow& w, const QString& path) {
    w.show();
    if (!w.openLine(path))
        return false;
    child<QCheckBox>(w, "chkResetAfterWrite")->setChecked(true);
    child<QTableWidget>(w, "tblStations")->selectAll();
    return true;
}

// The text of a PDF, as pdftotext reads it.
QString pdfText(const QString& pdf) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        qWarning("pdftotext is missing (scripts/setup-deps.sh installs poppler-utils)");
    QProcess p;
    p.start(tool, {pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A line of `n` stations S0.. on `c`, one recipe for all, in `home`.
QString writeLine(const QTemporaryDir& home, Controller* c, int n) {
    test::writeFile(home.filePath(QStringLiteral("recipe.kqd")), test::kExampleFile);
    line::Line l;
    for (int i = 0; i < n; ++i)
        l.stations.push_back({QStringLiteral("S%1").arg(i), c[i].device(), "recipe.kqd"});
    const QString path = home.filePath(QStringLiteral("line.kqline"));
    if (!line::writeLineFile(path, l))
        qFatal("cannot write the line file");
    return path;
}

// The history kqctl keeps under `home`, as the window records into it.
history::Recorder homeRecorder(const QTemporaryDir& home) {
    return history::Recorder(
        std::make_unique<history::Store>(home.filePath(QStringLiteral("zozavado/history.sqlite"))),
        QStringLiteral("zozavado"));
}

QStringList exampleHeld() {
    sim::Engine example;
    test::storeExampleBlocks(example, false);
    return heldBlocks(example);
}

} // namespace

class TestLine : public QObject {
    Q_OBJECT
private slots:
    void lineFile_data();
    void lineFile();
    void lineFileLanguage_data();
    void lineFileLanguage();
    void check();
    void plan();
    void planStatus_data();
    void planStatus();
    void changeover();
    void windowCheck();
    void windowStop();
    void windowColumnsWhileChecking();
    void windowChangeover();
    void windowPlan();
    void windowPlanDropped_data();
    void windowPlanDropped();
    void windowAtomic_data();
    void windowAtomic();
    void windowTrial_data();
    void windowTrial();
    void windowKept_data();
    void windowKept();
    void changeoverStopped_data();
    void changeoverStopped();
    void sameDeviceTwice_data();
    void sameDeviceTwice();
    void portNumberOutOfRange_data();
    void portNumberOutOfRange();
    void reversedDirection_data();
    void reversedDirection();
    void reportOfManyStations();
    void reportWords();
    void changeoverThroughServers_data();
    void changeoverThroughServers();
    void copiesOfBlocks_data();
    void copiesOfBlocks();
    void keptComments_data();
    void keptComments();
    void editedLine_data();
    void editedLine();
    void boundedLine_data();
    void boundedLine();
    void stationsUnderDescriptorLimit();
};

// A line file is read back as it was written; one that is not a line file
// is refused with the number of the line at fault.
void TestLine::lineFile_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error"); // empty: read
    const QString good =
        QStringLiteral("# 第3ライン\n[投入1]\ndevice = /dev/ttyUSB0\nrecipe = r/a.kqd\n\n"
                       "  [ A-03 ]  \n; comment\nrecipe=b.kqd\ndevice=rfc2217://10.0.0.5:4001\n");
    QTest::newRow("good") << good << QString();
    QTest::newRow("bracket not closed")
        << QStringLiteral("[投入1\ndevice = a\nrecipe = b\n")
        << QStringLiteral("1行目：ステーション名の「]」がありません。");
    QTest::newRow("empty name") << QStringLiteral("#\n[ ]\n")
                                << QStringLiteral("2行目：ステーション名が空です。");
    QTest::newRow("station twice")
        << QStringLiteral("[a]\ndevice=1\nrecipe=r\n[a]\ndevice=2\nrecipe=r\n")
        << QStringLiteral("4行目：ステーション「a」が二つあります。");
    QTest::newRow("key before any station")
        << QStringLiteral("device = 1\n")
        << QStringLiteral("1行目：device の前に「[ステーション名]」がありません。");
    QTest::newRow("unknown key")
        << QStringLiteral("[a]\ndevice=1\nspeed=3\n")
        << QStringLiteral("3行目：不明なキーです：speed（device と recipe だけです）");
    QTest::newRow("key twice") << QStringLiteral("[a]\ndevice=1\ndevice=2\n")
                               << QStringLiteral("3行目：device が二度あります。");
    QTest::newRow("empty value") << QStringLiteral("[a]\ndevice=\n")
                                 << QStringLiteral("2行目：device の値が空です。");
    QTest::newRow("recipe missing")
        << QStringLiteral("[a]\ndevice=1\n[b]\ndevice=2\nrecipe=r\n")
        << QStringLiteral("1行目：ステーション「a」に recipe がありません。");
    QTest::newRow("port number out of range") << QStringLiteral("[a]\nrecipe=r\ndevice=4\n")
                                              << QStringLiteral("3行目：ポート番号は1～3です：4");
    QTest::newRow("server address without its port")
        << QStringLiteral("[a]\ndevice=rfc2217://10.0.0.5\n")
        << QStringLiteral(
               "2行目：アドレスの形式が正しくありません（例：rfc2217://192.168.0.10:4001、"
               "tcp://192.168.0.10:4001）。");
    QTest::newRow("neither key nor station")
        << QStringLiteral("[a]\ndevice 1\n")
        << QStringLiteral("2行目：「キー = 値」でも「[ステーション名]」でもありません：device 1");
}

void TestLine::lineFile() {
    QFETCH(QString, text);
    QFETCH(QString, error);
    QString why;
    const auto got = line::parseLine(text, &why);
    QCOMPARE(why, error);
    QCOMPARE(got.has_value(), error.isEmpty());
    if (!got)
        return;
    const line::Line expected{
        {{QStringLiteral("投入1"), QStringLiteral("/dev/ttyUSB0"), QStringLiteral("r/a.kqd")},
         {QStringLiteral("A-03"), QStringLiteral("rfc2217://10.0.0.5:4001"),
          QStringLiteral("b.kqd")}}};
    QCOMPARE(*got, expected);
    // Written and read again, the same line; a recipe is found beside the file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("line3.kqline"));
    QVERIFY(line::writeLineFile(path, *got));
    QCOMPARE(line::readLineFile(path), got);
    QCOMPARE(line::recipePath(path, got->stations[0]), dir.filePath(QStringLiteral("r/a.kqd")));
    // A file with errors names itself and the line.
    test::writeFile(path, "[a]\ndevice=1\nrecipe=r\nbad\n");
    QString reason;
    QVERIFY(!line::readLineFile(path, &reason));
    QVERIFY2(reason.startsWith(QStringLiteral("ラインファイル %1 の 4行目：").arg(path)),
             qPrintable(reason));
}

// kqctl line add starts a line file with a heading in the user's language;
// the file reads the same in the other language, and a fault in it is named
// there in words that read as a sentence ("line 4", not "Line 4").
void TestLine::lineFileLanguage_data() {
    QTest::addColumn<QString>("writer"); // the locale of the kqctl that writes
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("fault"); // what a bad line 4 starts with; %1 the file
    QTest::newRow("written in English, read in Japanese")
        << "en_US.UTF-8"
        << "ja_JP.UTF-8"
        << "# A line of KQ parts-feeder controllers (a device and a recipe for each station)"
        << "ラインファイル %1 の 4行目：";
    QTest::newRow("written in Japanese, read in English")
        << "ja_JP.UTF-8"
        << "en_US.UTF-8"
        << "# KQ パーツフィーダコントローラのライン（ステーションごとに device と recipe）"
        << "Line file %1, line 4: ";
}

void TestLine::lineFileLanguage() {
    QFETCH(QString, writer);
    QFETCH(QString, reader);
    QFETCH(QString, heading);
    QFETCH(QString, fault);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    test::writeFile(home.filePath(QStringLiteral("recipe.kqd")), test::kExampleFile);
    const QString path = home.filePath(QStringLiteral("line.kqline"));
    const Run added = kqctlIn(writer, home.path(),
                              {"line", "add", path, "投入1", "-d", "/dev/ttyUSB3",
                               home.filePath(QStringLiteral("recipe.kqd"))});
    QCOMPARE(added.status, 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    file.close();
    QCOMPARE(text.section(u'\n', 0, 0), heading);

    const Run shown = kqctlIn(reader, home.path(), {"line", "show", path});
    QVERIFY2(shown.status == 0, qPrintable(shown.out + shown.err));
    QVERIFY2(shown.out.contains(QStringLiteral("投入1")), qPrintable(shown.out));
    QCOMPARE(line::readLineFile(path), (line::Line{{{"投入1", "/dev/ttyUSB3", "recipe.kqd"}}}));

    test::writeFile(
        path, (text.section(u'\n', 0, 0) + QStringLiteral("\n[a]\ndevice=1\nbad\n")).toUtf8());
    const Run refused = kqctlIn(reader, home.path(), {"line", "show", path});
    QCOMPARE(refused.status, 2);
    QVERIFY2((refused.out + refused.err).contains(fault.arg(path)),
             qPrintable(refused.out + refused.err));
}

// Eight stations checked at once: two differ from their recipe, one is in
// alarm, one does not answer; the check names exactly those.
void TestLine::check() {
    QTemporaryDir home;
    const QString recipe = home.filePath(QStringLiteral("recipe.kqd"));
    test::writeFile(recipe, test::kExampleFile);
    Controller c[8];
    const QString path = home.filePath(QStringLiteral("line.kqline"));
    for (int i = 0; i < 8; ++i) {
        test::storeExampleBlocks(c[i].engine, false);
        QCOMPARE(kqctl(home.path(), {"line", "add", path, QStringLiteral("S%1").arg(i), "-d",
                                     c[i].device(), recipe})
                     .status,
                 0);
    }
    c[1].engine.setBlock("02", "28010200007905FF"); // position No.1 at 121
    c[4].engine.setBlock("01", "140A1F05066464FF"); // the no-work counter at 31
    c[5].engine.addFault(*sim::parseFault(QStringLiteral("error=03,match=0CM1")));
    c[6].engine.addFault(*sim::parseFault(QStringLiteral("silent")));
    const Run r =
        kqctl(home.path(), {"line", "check", path, "--group", "--json", "--timeout", "400"});
    QCOMPARE(r.status, 1);
    const QJsonObject doc = QJsonDocument::fromJson(r.out.toUtf8()).object();
    QCOMPARE(doc["command"].toString(), QStringLiteral("line check"));
    const QJsonArray stations = doc["controllers"].toArray();
    QCOMPARE(stations.size(), 8);
    QStringList outcomes;
    for (const QJsonValue& v : stations) {
        const QJsonObject s = v.toObject();
        QString what = s["station"].toString() + u'=' + s["outcome"].toString();
        for (const QJsonValue& d : s["differences"].toArray())
            what += u' ' + d.toObject()["key"].toString();
        if (s["outcome"].toString() == u"failed")
            what += u' ' + s["error"].toObject()["kind"].toString() + u' ' +
                    s["error"].toObject()["code"].toString();
        outcomes << what.trimmed();
    }
    QCOMPARE(outcomes, (QStringList{"S0=ok", "S1=differs position1", "S2=ok", "S3=ok",
                                    "S4=differs noWorkCounter", "S5=failed controller-error 03",
                                    "S6=failed timeout", "S7=ok"}));
    // Every read recorded as a verification against the recipe.
    history::Store store(home.filePath(QStringLiteral("zozavado/history.sqlite")));
    QCOMPARE(store.list({})->size(), size_t(6));
}

// The SHA-256 of `bytes`, in lower-case hexadecimal.
QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// What a controller holds, hashed as the plan hashes a set: its six blocks
// by number, each with its data and a line feed.
QString setSha256(const sim::Engine& engine) {
    QByteArray text;
    for (const char* b : {"00", "01", "02", "03", "04", "05"})
        text += QByteArray(b) + engine.block(b) + '\n';
    return sha256(text);
}

// The plan of eight stations: two match, three differ in named values, one
// is silent, one in alarm, one has a recipe that fails the write's checks.
// Each station's state, differing values and blocks; nothing is written;
// the saved plan holds the hashes of what was read and of the files.
void TestLine::plan() {
    QTemporaryDir home;
    const QString recipe = home.filePath(QStringLiteral("recipe.kqd"));
    test::writeFile(recipe, test::kExampleFile);
    const QString bad = home.filePath(QStringLiteral("bad.kqd"));
    QByteArray badBytes = test::kExampleFile;
    badBytes.replace("10,1,2,120,5", "99,1,2,120,5"); // a speed beyond 30
    test::writeFile(bad, badBytes);
    Controller c[8];
    const QString path = home.filePath(QStringLiteral("line.kqline"));
    for (int i = 0; i < 8; ++i) {
        test::storeExampleBlocks(c[i].engine, false);
        QCOMPARE(kqctl(home.path(), {"line", "add", path, QStringLiteral("S%1").arg(i), "-d",
                                     c[i].device(), i == 7 ? bad : recipe})
                     .status,
                 0);
    }
    c[2].engine.setBlock("02", "28010200007905FF"); // position No.1 at 121
    c[3].engine.setBlock("01", "140A1F05066464FF"); // the no-work counter at 31
    c[4].engine.setBlock("03", "14020103FFFFFFFF"); // low speed 5
    c[4].engine.setBlock("05", "10030103FFFFFFFF"); // the copy of the low acceleration at 3
    c[5].engine.addFault(*sim::parseFault(QStringLiteral("silent")));
    c[6].engine.addFault(*sim::parseFault(QStringLiteral("error=03,match=0CM1")));
    const QString saved = home.filePath(QStringLiteral("line.plan"));
    const QStringList args{"line", "plan", path, "--group", "--timeout", "400"};
    const Run r = kqctl(home.path(), args + QStringList{"--json", "-o", saved});
    QCOMPARE(r.status, 1); // a station failed
    const QJsonObject doc = QJsonDocument::fromJson(r.out.toUtf8()).object();
    QCOMPARE(doc["command"].toString(), QStringLiteral("line plan"));
    QCOMPARE(doc["status"].toInt(), 1);
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject plan = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(plan["format"].toString(), QStringLiteral("kqctl-plan"));
    QCOMPARE(plan["version"].toInt(), 1);
    QCOMPARE(plan["line"].toString(), QFileInfo(path).absoluteFilePath());
    QCOMPARE(plan["lineSha256"].toString(), sha256(test::readFile(path)));
    QVERIFY(QDateTime::fromString(plan["made"].toString(), Qt::ISODateWithMs).isValid());
    // The output and the file tell the same of each station.
    const QJsonArray fromFile = plan["stations"].toArray();
    const QJsonArray fromOutput = doc["controllers"].toArray();
    QCOMPARE(fromFile.size(), 8);
    QCOMPARE(fromOutput.size(), 8);
    QStringList states;
    for (int i = 0; i < 8; ++i) {
        const QJsonObject s = fromFile[i].toObject();
        for (const char* key : {"state", "differences", "blocks", "setSha256", "recipeSha256"})
            QCOMPARE(fromOutput[i].toObject()[QLatin1String(key)], s[QLatin1String(key)]);
        QString what = s["station"].toString() + u'=' + s["state"].toString();
        for (const QJsonValue& d : s["differences"].toArray())
            what += u' ' + d.toObject()["key"].toString();
        QStringList blocks;
        for (const QJsonValue& b : s["blocks"].toArray())
            blocks << b.toString();
        if (!blocks.isEmpty())
            what += QStringLiteral(" [%1]").arg(blocks.join(u','));
        states << what;
        QCOMPARE(s["device"].toString(), c[i].device());
        QVERIFY(!s["identity"].toString().isEmpty());
        QCOMPARE(s["recipe"].toString(), i == 7 ? bad : recipe);
        QCOMPARE(s["recipeSha256"].toString(), sha256(test::readFile(i == 7 ? bad : recipe)));
        const bool read = i < 5;
        QCOMPARE(s["setSha256"].toString(), read ? setSha256(c[i].engine) : QString());
        QCOMPARE(s["version"].toString(), read ? QStringLiteral("1.0") : QString());
        // A plan sends no block.
        QVERIFY(!sentAny(c[i].engine, "0WD"));
    }
    QCOMPARE(states, (QStringList{"S0=matches", "S1=matches", "S2=differs position1 [02,1F]",
                                  "S3=differs noWorkCounter [1F,01]",
                                  "S4=differs lowSpeed lowAccelerationRepeat [03,05,1F]",
                                  "S5=no-answer", "S6=alarm", "S7=refused"}));
    QCOMPARE(fromFile[6].toObject()["failure"].toObject()["code"].toString(), QStringLiteral("03"));
    QCOMPARE(fromFile[3].toObject()["differences"].toArray()[0].toObject(),
             (QJsonObject{{"key", "noWorkCounter"},
                          {"label", params::fieldLabel(params::FieldId::NoWorkCount)},
                          {"controller", 31},
                          {"recipe", 30}}));

    // In words: the state, each differing value, the blocks to send.
    const Run text = kqctl(home.path(), args);
    QCOMPARE(text.status, 1);
    QVERIFY2(text.out.contains(QStringLiteral(
                 "S2: 相違：照合の結果、位置No.1、の値がちがっています。\n"
                 "  位置No.1：レシピ=120　コントローラー=121\n  送信するブロック：02, 1F\n")),
             qPrintable(text.out));
    QVERIFY2(text.out.contains(QStringLiteral("S0: 一致：")), qPrintable(text.out));
    QVERIFY2(text.err.contains(QStringLiteral("S7: 書き込めません：")), qPrintable(text.err));
    QVERIFY2(text.err.contains(QStringLiteral("S6: アラーム：")), qPrintable(text.err));
    // Each station's words are the station outcome's whose key the plan keeps.
    for (int i = 0; i < 8; ++i) {
        const QString state = fromFile[i].toObject()["state"].toString();
        const auto named = std::ranges::find_if(line::outcomes(), [&](line::Outcome o) {
            return QLatin1String(line::outcomeKey(o)) == state;
        });
        QVERIFY2(named != line::outcomes().end(), qPrintable(state));
        const QString said = QStringLiteral("S%1: %2：").arg(i).arg(line::outcomeText(*named));
        QVERIFY2(text.out.contains(said) || text.err.contains(said), qPrintable(said));
    }

    // Planned again, the same hashes; one value changed, that station's alone changes.
    c[1].engine.setBlock("04", "28010200012D05FF"); // position No.2 at 301
    const QString again = home.filePath(QStringLiteral("again.plan"));
    QCOMPARE(kqctl(home.path(), args + QStringList{"-o", again}).status, 1);
    QFile second(again);
    QVERIFY(second.open(QIODevice::ReadOnly));
    const QJsonArray replanned =
        QJsonDocument::fromJson(second.readAll()).object()["stations"].toArray();
    for (int i = 0; i < 8; ++i) {
        const QJsonObject was = fromFile[i].toObject();
        const QJsonObject is = replanned[i].toObject();
        QCOMPARE(is["recipeSha256"], was["recipeSha256"]);
        if (i == 1)
            QVERIFY(is["setSha256"] != was["setSha256"]);
        else
            QCOMPARE(is["setSha256"], was["setSha256"]);
    }
    // An existing plan is replaced only with --force.
    QCOMPARE(kqctl(home.path(), args + QStringList{"-o", again}).status, 2);
    QCOMPARE(kqctl(home.path(), args + QStringList{"-o", again, "--force"}).status, 1);
}

// line plan and line check end alike: nothing to change, changes pending,
// a station failed (or could not be opened), each with its own status.
void TestLine::planStatus_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("second"); // what the second station is: "matches", "differs", ...
    QTest::addColumn<int>("status");
    for (const char* command : {"plan", "check"}) {
        const auto row = [&](const char* second, int status) {
            QTest::addRow("%s, %s", command, second) << command << second << status;
        };
        row("matches", 0);
        row("differs", 4);
        row("silent", 1);
        row("missing", 3);
    }
}

void TestLine::planStatus() {
    QFETCH(QString, command);
    QFETCH(QString, second);
    QFETCH(int, status);
    QTemporaryDir home;
    const QString recipe = home.filePath(QStringLiteral("recipe.kqd"));
    test::writeFile(recipe, test::kExampleFile);
    Controller c[2];
    const QString path = home.filePath(QStringLiteral("line.kqline"));
    for (int i = 0; i < 2; ++i) {
        test::storeExampleBlocks(c[i].engine, false);
        const QString device =
            i == 1 && second == u"missing" ? home.filePath(QStringLiteral("none")) : c[i].device();
        QCOMPARE(kqctl(home.path(),
                       {"line", "add", path, QStringLiteral("S%1").arg(i), "-d", device, recipe})
                     .status,
                 0);
    }
    c[0].engine.setBlock("02", "28010200007905FF"); // a difference on the first, in every row
    if (second == u"matches")
        c[0].engine.setBlock("02", "28010200007805FF");
    if (second == u"silent")
        c[1].engine.addFault(*sim::parseFault(QStringLiteral("silent")));
    const Run r = kqctl(home.path(), {"line", command, path, "--timeout", "400", "--json"});
    QCOMPARE(r.status, status);
    QCOMPARE(QJsonDocument::fromJson(r.out.toUtf8()).object()["status"].toInt(), status);
}

// A changeover of eight: one station fails after block "00" was confirmed
// and is rolled back to what it held; one whose recipe fails the write's
// checks is not touched; the others hold the new recipe. Every step is in
// the history.
void TestLine::changeover() {
    QTemporaryDir home;
    const QString recipe = home.filePath(QStringLiteral("recipe.kqd"));
    test::writeFile(recipe, test::kExampleFile);
    const QString bad = home.filePath(QStringLiteral("bad.kqd"));
    QByteArray badBytes = test::kExampleFile;
    badBytes.replace("10,1,2,120,5", "99,1,2,120,5"); // a speed beyond 30
    test::writeFile(bad, badBytes);
    Controller c[8];
    QMap<QByteArray, QByteArray> before; // what a fresh controller holds
    for (const QByteArray& b : kBlocks)
        before.insert(b, c[0].engine.block(b));
    const QString path = home.filePath(QStringLiteral("line.kqline"));
    for (int i = 0; i < 8; ++i)
        QCOMPARE(kqctl(home.path(), {"line", "add", path, QStringLiteral("S%1").arg(i), "-d",
                                     c[i].device(), i == 7 ? bad : recipe})
                     .status,
                 0);
    c[3].engine.addFault(*sim::parseFault(QStringLiteral("error=04,match=0WD01,times=1")));
    const Run r = kqctl(home.path(), {"line", "apply", path, "--group"});
    QCOMPARE(r.status, 1);
    // The stations that failed on stderr, the others on stdout.
    QVERIFY2(r.err.contains(QStringLiteral("S3: エラーが発生しました！")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("書き込み前のデータに戻しました（読み戻して一致）。")),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("S7: ")) &&
                 r.err.contains(QStringLiteral("このステーションには何も送信していません。")),
             qPrintable(r.err));
    QVERIFY2(r.out.contains(QStringLiteral("S0: ")) && !r.out.contains(QStringLiteral("S3: ")),
             qPrintable(r.out));
    QStringList example;
    {
        sim::Engine e;
        test::storeExampleBlocks(e, false);
        for (const QByteArray& b : kBlocks)
            example << QString::fromLatin1(e.block(b));
    }
    for (int i = 0; i < 8; ++i) {
        QStringList held;
        for (const QByteArray& b : kBlocks)
            held << QString::fromLatin1(c[i].engine.block(b));
        QStringList old;
        for (const QByteArray& b : kBlocks)
            old << QString::fromLatin1(before.value(b));
        QCOMPARE(held, i == 3 || i == 7 ? old : example);
    }
    QVERIFY(c[7].engine.commands().isEmpty());
    // Each station's steps, oldest first.
    history::Store store(home.filePath(QStringLiteral("zozavado/history.sqlite")));
    QMap<QString, QStringList> steps;
    const auto entries = store.list({});
    for (auto it = entries->rbegin(); it != entries->rend(); ++it)
        steps[it->device] << QStringLiteral("%1/%2 %3")
                                 .arg(QString::fromLatin1(history::operationName(it->operation)),
                                      QString::fromLatin1(history::outcomeName(it->outcome)),
                                      it->station);
    for (int i = 0; i < 8; ++i) {
        const QStringList expected = i == 7 ? QStringList{}
                                     : i == 3
                                         ? QStringList{"snapshot/ok S3", "write/stopped S3",
                                                       "rollback/ok S3", "verify/matched S3"}
                                         : QStringList{QStringLiteral("snapshot/ok S%1").arg(i),
                                                       QStringLiteral("write/ok S%1").arg(i),
                                                       QStringLiteral("verify/matched S%1").arg(i)};
        QCOMPARE(steps.value(devices::stableDevice(c[i].device())), expected);
    }
}

// "表示" -> "ライン": the same check in the window, each row's state, the
// event loop never held up while the stations answer.
void TestLine::windowCheck() {
    QTemporaryDir home;
    const QString recipe = home.filePath(QStringLiteral("recipe.kqd"));
    test::writeFile(recipe, test::kExampleFile);
    Controller c[8];
    line::Line l;
    for (int i = 0; i < 8; ++i) {
        test::storeExampleBlocks(c[i].engine, false);
        l.stations.push_back({QStringLiteral("S%1").arg(i), c[i].device(), "recipe.kqd"});
    }
    const QString path = home.filePath(QStringLiteral("line.kqline"));
    QVERIFY(line::writeLineFile(path, l));
    c[1].engine.setBlock("02", "28010200007905FF");
    c[4].engine.setBlock("01", "140A1F05066464FF");
    c[5].engine.addFault(*sim::parseFault(QStringLiteral("error=03,match=0CM1")));
    c[6].engine.addFault(*sim::parseFault(QStringLiteral("silent")));
    test::ScriptedPrompter prompter;
    history::Recorder recorder(
        std::make_unique<history::Store>(home.filePath(QStringLiteral("history.sqlite"))),
        QStringLiteral("zozavado"));
    LineWindow w({}, &recorder, prompter);
    w.show();
    QVERIFY(w.openLine(path));
    QCOMPARE(w.line(), l);

    // The longest time the event loop was held up, by a timer's ticks.
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    QSignalSpy finished(&w, &LineWindow::checkFinished);
    clock.start();
    ticks.start(5);
    QTest::mouseClick(child<QPushButton>(w, "cmdCheckAll"), Qt::LeftButton);
    QVERIFY(w.isChecking());
    QVERIFY(!child<QPushButton>(w, "cmdCheckAll")->isEnabled() &&
            child<QPushButton>(w, "cmdStop")->isEnabled());
    QVERIFY(finished.wait(20000));
    ticks.stop();
    using S = LineWindow::State;
    const QList<S> expected{S::Matches, S::Differs, S::Matches,  S::Matches,
                            S::Differs, S::Alarm,   S::NoAnswer, S::Matches};
    for (int row = 0; row < 8; ++row)
        QCOMPARE(w.state(row), expected[row]);
    QCOMPARE(child<QTableWidget>(w, "tblStations")->item(1, LineWindow::ColDifferences)->text(),
             QStringLiteral("位置No.1"));
    QCOMPARE(child<QTableWidget>(w, "tblStations")->item(4, LineWindow::ColDifferences)->text(),
             QStringLiteral("ﾜｰｸなしｶｳﾝﾀ"));
    QCOMPARE(child<QTableWidget>(w, "tblStations")->item(5, LineWindow::ColAlarm)->text(),
             QStringLiteral("03"));
    // Waiting for the stations in turn would hold it up for the silent
    // station's whole time-out (5 s); a loaded machine may delay a tick a
    // little.
    QVERIFY2(longest < 1000, qPrintable(QStringLiteral("held up for %1 ms").arg(longest)));
    QCOMPARE(recorder.store().list({})->size(), size_t(6));
}

// "中止": nothing more is sent; the exchange that waits ends as it would.
void TestLine::windowStop() {
    QTemporaryDir home;
    const QString recipe = home.filePath(QStringLiteral("recipe.kqd"));
    test::writeFile(recipe, test::kExampleFile);
    Controller slow;
    test::storeExampleBlocks(slow.engine, false);
    slow.engine.addFault(*sim::parseFault(QStringLiteral("answer,match=0RD04,delay=800")));
    const QString path = home.filePath(QStringLiteral("line.kqline"));
    QVERIFY(line::writeLineFile(path, {{{QStringLiteral("S0"), slow.device(), "recipe.kqd"}}}));
    test::ScriptedPrompter prompter;
    LineWindow w({}, nullptr, prompter);
    w.show();
    QVERIFY(w.openLine(path));
    QSignalSpy finished(&w, &LineWindow::checkFinished);
    QTest::mouseClick(child<QPushButton>(w, "cmdCheckAll"), Qt::LeftButton);
    QTRY_VERIFY(slow.engine.commands().contains("0RD04"));
    QTest::mouseClick(child<QPushButton>(w, "cmdStop"), Qt::LeftButton);
    // Closing is refused while the station still answers.
    w.reject();
    QVERIFY(w.isVisible());
    QVERIFY(finished.wait(5000));
    QCOMPARE(w.state(0), LineWindow::State::Stopped);
    QCOMPARE(slow.engine.commands(), (QList<QByteArray>{"0CM1", "0RD02", "0RD04"}));
    QCOMPARE(prompter.beeps, 1);
}

// While a slow station is still being checked and a quick one has
// answered, every cell's text fits its column: the state with its progress,
// the time of the answer.
void TestLine::windowColumnsWhileChecking() {
    QTemporaryDir home;
    const QString recipe = home.filePath(QStringLiteral("recipe.kqd"));
    test::writeFile(recipe, test::kExampleFile);
    Controller quick;
    Controller slow;
    test::storeExampleBlocks(quick.engine, false);
    test::storeExampleBlocks(slow.engine, false);
    slow.engine.addFault(*sim::parseFault(QStringLiteral("answer,match=0RD00,delay=1500")));
    const QString path = home.filePath(QStringLiteral("line.kqline"));
    QVERIFY(line::writeLineFile(path, {{{QStringLiteral("S0"), quick.device(), "recipe.kqd"},
                                        {QStringLiteral("S1"), slow.device(), "recipe.kqd"}}}));
    test::ScriptedPrompter prompter;
    LineWindow w({}, nullptr, prompter);
    w.show();
    QVERIFY(w.openLine(path));
    QSignalSpy finished(&w, &LineWindow::checkFinished);
    QTest::mouseClick(child<QPushButton>(w, "cmdCheckAll"), Qt::LeftButton);
    QTRY_VERIFY(slow.engine.commands().contains("0RD00"));
    QTRY_COMPARE(w.state(0), LineWindow::State::Matches);
    QCOMPARE(w.state(1), LineWindow::State::Checking);
    QVERIFY(child<QTableWidget>(w, "tblStations")
                ->item(1, LineWindow::ColState)
                ->text()
                .contains(u'/'));
    QVERIFY(!child<QTableWidget>(w, "tblStations")->item(0, LineWindow::ColTime)->text().isEmpty());
    if (!qEnvironmentVariableIsEmpty("ZZ_LINE_SHOT"))
        w.grab().save(qEnvironmentVariable("ZZ_LINE_SHOT"));
    const QTableWidget& table = *child<QTableWidget>(w, "tblStations");
    const int margins =
        2 * (table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1);
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int column = 0; column < LineWindow::ColDifferences; ++column) {
            const QString text = table.item(row, column)->text();
            const int needed = table.fontMetrics().horizontalAdvance(text) + margins;
            QVERIFY2(needed <= table.columnWidth(column),
                     qPrintable(QStringLiteral("\"%1\" needs %2, its column is %3 wide")
                                    .arg(text)
                                    .arg(needed)
                                    .arg(table.columnWidth(column))));
        }
    }
    QVERIFY(finished.wait(10000));
}

// "選択に書き込み" in the window: one question names the stations and their
// recipes; a station that fails after block "00" was confirmed is rolled
// back, one whose recipe fails the write's checks is not touched, the
// others hold the recipe and are reset; the report keeps each outcome.
void TestLine::windowChangeover() {
    QTemporaryDir home;
    const QString recipe = home.filePath(QStringLiteral("recipe.kqd"));
    test::writeFile(recipe, test::kExampleFile);
    QByteArray badBytes = test::kExampleFile;
    badBytes.replace("10,1,2,120,5", "99,1,2,120,5"); // a speed beyond 30
    test::writeFile(home.filePath(QStringLiteral("bad.kqd")), badBytes);
    Controller c[8];
    const QStringList before = heldBlocks(c[0].engine);
    line::Line l;
    for (int i = 0; i < 8; ++i)
        l.stations.push_back(
            {QStringLiteral("S%1").arg(i), c[i].device(), i == 7 ? "bad.kqd" : "recipe.kqd"});
    const QString path = home.filePath(QStringLiteral("line.kqline"));
    QVERIFY(line::writeLineFile(path, l));
    c[3].engine.addFault(*sim::parseFault(QStringLiteral("error=04,match=0WD01,times=1")));
    test::ScriptedPrompter prompter;
    history::Recorder recorder(
        std::make_unique<history::Store>(home.filePath(QStringLiteral("history.sqlite"))),
        QStringLiteral("zozavado"));
    LineWindow w({}, &recorder, prompter);
    QVERIFY(openAllSelected(w, path));
    QSignalSpy finished(&w, &LineWindow::checkFinished);

    // Answered No: nothing is sent.
    prompter.script({PromptAnswer::No});
    QTest::mouseClick(child<QPushButton>(w, "cmdWriteSelected"), Qt::LeftButton);
    QVERIFY(!w.isChecking());
    for (const Controller& each : c)
        QVERIFY(each.engine.commands().isEmpty());
    QVERIFY(!LineWindowTestAccess::lastReport(w) &&
            !child<QPushButton>(w, "cmdReport")->isEnabled());
    const Prompt asked = prompter.asked().value(0);
    QCOMPARE(asked.icon, PromptIcon::Question);
    QCOMPARE(asked.buttons, PromptButtons::YesNo);
    QCOMPARE(
        asked.text.split(QStringLiteral("\r\n")),
        (QStringList{"選択した8台のステーションにレシピを書き込みますか？", "　S0：recipe.kqd",
                     "　S1：recipe.kqd", "　S2：recipe.kqd", "　S3：recipe.kqd", "　S4：recipe.kqd",
                     "　S5：recipe.kqd", "　S6：recipe.kqd", "　S7：bad.kqd（書き込めません）",
                     "レシピを書き込めない1台には何も送信しません。",
                     "書き込みに失敗したステーションは、書き込み前のデータに戻します。",
                     "書き込んだコントローラーはリセットします。"}));

    prompter.clearAsked();
    prompter.script({PromptAnswer::Yes});
    QTest::mouseClick(child<QPushButton>(w, "cmdWriteSelected"), Qt::LeftButton);
    QVERIFY(w.isChecking());
    QVERIFY(finished.wait(30000));
    QCOMPARE(prompter.asked().size(), 1);
    using S = LineWindow::State;
    const QList<S> states{S::Written, S::Written, S::Written, S::RolledBack,
                          S::Written, S::Written, S::Written, S::NotWritten};
    sim::Engine example;
    test::storeExampleBlocks(example, false);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(w.state(i), states[i]);
        QCOMPARE(heldBlocks(c[i].engine), i == 3 || i == 7 ? before : heldBlocks(example));
        // Only a good write is followed by the reset.
        QCOMPARE(c[i].engine.commands().endsWith("0CM3"), states[i] == S::Written);
    }
    QVERIFY(c[7].engine.commands().isEmpty());
    const QString rolledBack =
        child<QTableWidget>(w, "tblStations")->item(3, LineWindow::ColDifferences)->text();
    QVERIFY2(
        // The alarm's words end as a sentence before the rollback's begin.
        rolledBack.contains(QStringLiteral(
            "EEPROM読み取りエラー。書き込み前のデータに戻しました（読み戻して一致）。")),
        qPrintable(rolledBack));
    QCOMPARE(child<QTableWidget>(w, "tblStations")->item(3, LineWindow::ColAlarm)->text(),
             QStringLiteral("04"));
    QVERIFY(child<QTableWidget>(w, "tblStations")
                ->item(7, LineWindow::ColDifferences)
                ->text()
                .contains(QStringLiteral("このステーションには何も送信していません。")));
    // The rolled-back station's steps in the history, oldest first.
    QStringList steps;
    const auto entries = recorder.store().list({});
    for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
        if (it->device == devices::stableDevice(c[3].device()))
            steps << QStringLiteral("%1/%2 %3")
                         .arg(QString::fromLatin1(history::operationName(it->operation)),
                              QString::fromLatin1(history::outcomeName(it->outcome)), it->station);
    }
    QCOMPARE(steps, (QStringList{"snapshot/ok S3", "write/stopped S3", "rollback/ok S3",
                                 "verify/matched S3"}));

    // "報告書": the last changeover as CSV and as a PDF.
    QVERIFY(child<QPushButton>(w, "cmdReport")->isEnabled());
    const QString csvPath = home.filePath(QStringLiteral("report.csv"));
    prompter.files << FileChoice{csvPath, QStringLiteral("report.csv")};
    QTest::mouseClick(child<QPushButton>(w, "cmdReport"), Qt::LeftButton);
    QFile csvFile(csvPath);
    QVERIFY(csvFile.open(QIODevice::ReadOnly));
    const QByteArray csv = csvFile.readAll();
    QVERIFY(
        csv.startsWith("\xEF\xBB\xBF"
                       "station,device,recipe,outcome,state,alarm,time,details,operator,computer,"
                       "reason\r\n"));
    QStringList outcomes;
    for (const QByteArray& row : csv.split('\n').mid(1, 8))
        outcomes << QString::fromUtf8(row.split(',').value(0) + '=' + row.split(',').value(3));
    QCOMPARE(outcomes, (QStringList{"S0=written", "S1=written", "S2=written", "S3=rolled-back",
                                    "S4=written", "S5=written", "S6=written", "S7=not-written"}));
    const QString pdfPath = home.filePath(QStringLiteral("report.pdf"));
    QVERIFY(w.saveReport(pdfPath));
    const QString text = pdfText(pdfPath);
    for (const QString& words :
         {QStringLiteral("書き込みの結果"), QStringLiteral("元に戻しました"),
          QStringLiteral("書き込みなし"), QStringLiteral("何も送信していません。")})
        QVERIFY2(text.contains(words), qPrintable(words + QStringLiteral(" not in:\n") + text));
    // A report that cannot be written is said so.
    prompter.clearAsked();
    QVERIFY(!w.saveReport(home.filePath(QStringLiteral("missing/report.csv"))));
    QVERIFY(prompter.asked().value(0).text.startsWith(
        QStringLiteral("報告書を保存できませんでした。")));
}

// The plan in the window is the review: "計画" reads every station at
// once; the rows that differ are ticked, the others cannot be; a row opened
// shows its differing values and the blocks that would go out; the plan is
// saved as kqctl's plan file, and "書き込み" changes over exactly the ticked
// rows after a question that counts the values.
void TestLine::windowPlan() {
    QTemporaryDir home;
    test::writeFile(home.filePath(QStringLiteral("recipe.kqd")), test::kExampleFile);
    Controller c[4];
    line::Line l;
    for (int i = 0; i < 4; ++i) {
        test::storeExampleBlocks(c[i].engine, false);
        l.stations.push_back({QStringLiteral("S%1").arg(i), c[i].device(), "recipe.kqd"});
    }
    const QString path = home.filePath(QStringLiteral("line.kqline"));
    QVERIFY(line::writeLineFile(path, l));
    c[1].engine.setBlock("02", "28010200007905FF"); // position No.1 at 121
    c[2].engine.setBlock("03", "14020103FFFFFFFF"); // low speed 5
    c[2].engine.setBlock("05", "10030103FFFFFFFF"); // the copy of the low acceleration at 3
    c[3].engine.addFault(*sim::parseFault(QStringLiteral("silent")));
    test::ScriptedPrompter prompter;
    LineWindow w({}, nullptr, prompter);
    w.show();
    QVERIFY(w.openLine(path));
    QTableWidget& table = *child<QTableWidget>(w, "tblStations");
    QVERIFY(!child<QPushButton>(w, "cmdSavePlan")->isEnabled());
    QSignalSpy finished(&w, &LineWindow::checkFinished);
    QTest::mouseClick(child<QPushButton>(w, "cmdPlan"), Qt::LeftButton);
    QVERIFY(w.isChecking());
    QVERIFY(!child<QPushButton>(w, "cmdPlan")->isEnabled() &&
            child<QPushButton>(w, "cmdStop")->isEnabled());
    QVERIFY(finished.wait(20000));
    QVERIFY(w.plan());

    // Ticked where values differ; a matching or silent station cannot be.
    using S = LineWindow::State;
    const QList<S> states{S::Matches, S::Differs, S::Differs, S::NoAnswer};
    for (int row = 0; row < 4; ++row) {
        const QTableWidgetItem& state = *table.item(row, LineWindow::ColState);
        QCOMPARE(w.state(row), states[row]);
        const bool differs = states[row] == S::Differs;
        QCOMPARE(state.checkState(), differs ? Qt::Checked : Qt::Unchecked);
        QCOMPARE(bool(state.flags() & Qt::ItemIsUserCheckable), differs);
        QVERIFY(!sentAny(c[row].engine, "0WD"));
    }

    // A row opened: its values as the verification words them, and the blocks.
    const QTableWidget& details = *child<QTableWidget>(w, "tblPlanDetails");
    auto opened = [&](int row) {
        table.setCurrentCell(row, LineWindow::ColName);
        QStringList shown{child<QLabel>(w, "lblPlanDetails")->text()};
        for (int i = 0; i < details.rowCount(); ++i)
            shown << QStringLiteral("%1|%2|%3")
                         .arg(details.item(i, 0)->text(), details.item(i, 1)->text(),
                              details.item(i, 2)->text());
        return shown;
    };
    QVERIFY(child<QWidget>(w, "planPane")->isVisible());
    QCOMPARE(opened(2), (QStringList{"S2：2個の値が変わります。送信するブロック：03, 05, 1F",
                                     "低速－速度|5|4", "低速－加速②|3|2"}));
    QCOMPARE(opened(1), (QStringList{"S1：1個の値が変わります。送信するブロック：02, 1F",
                                     "位置No.1|121|120"}));
    QCOMPARE(opened(0), (QStringList{"S0：レシピと一致しています。送信するものはありません。"}));
    QVERIFY2(opened(3).value(0).contains(QStringLiteral("このステーションには何も送信しません。")),
             qPrintable(opened(3).value(0)));

    // The question counts the values of the ticked rows.
    prompter.script({PromptAnswer::No});
    QTest::mouseClick(child<QPushButton>(w, "cmdWriteSelected"), Qt::LeftButton);
    QCOMPARE(prompter.asked().value(0).text.split(QStringLiteral("\r\n")),
             (QStringList{"チェックした2台のステーションにレシピを書き込みますか？",
                          "　S1：recipe.kqd", "　S2：recipe.kqd", "3個の値を変更します。",
                          "書き込みに失敗したステーションは、書き込み前のデータに戻します。"}));
    table.item(2, LineWindow::ColState)->setCheckState(Qt::Unchecked);

    // Saved, it is kqctl's plan of the same line, less the row left unticked.
    const QString saved = home.filePath(QStringLiteral("window.json"));
    prompter.files << FileChoice{saved, QStringLiteral("window.json")};
    QTest::mouseClick(child<QPushButton>(w, "cmdSavePlan"), Qt::LeftButton);
    const QString planned = home.filePath(QStringLiteral("kqctl.json"));
    QCOMPARE(
        kqctl(home.path(), {"line", "plan", path, "--group", "--timeout", "400", "-o", planned})
            .status,
        1);
    const QJsonObject fromWindow = QJsonDocument::fromJson(test::readFile(saved)).object();
    const QJsonObject fromKqctl = QJsonDocument::fromJson(test::readFile(planned)).object();
    for (const char* key : {"format", "version", "line", "lineSha256", "group"})
        QCOMPARE(fromWindow[QLatin1String(key)], fromKqctl[QLatin1String(key)]);
    QJsonArray expected = fromKqctl["stations"].toArray();
    expected.removeAt(2);
    QCOMPARE(fromWindow["stations"].toArray(), expected);

    // Written: exactly the ticked row.
    prompter.clearAsked();
    prompter.script({PromptAnswer::Yes});
    QTest::mouseClick(child<QPushButton>(w, "cmdWriteSelected"), Qt::LeftButton);
    QVERIFY(finished.wait(20000));
    QCOMPARE(prompter.asked().value(0).text.split(QStringLiteral("\r\n")).mid(0, 3),
             (QStringList{"チェックした1台のステーションにレシピを書き込みますか？",
                          "　S1：recipe.kqd", "1個の値を変更します。"}));
    QCOMPARE(w.state(1), S::Written);
    sim::Engine example;
    test::storeExampleBlocks(example, false);
    QCOMPARE(heldBlocks(c[1].engine), heldBlocks(example));
    for (const int row : {0, 2, 3})
        QVERIFY2(!sentAny(c[row].engine, "0WD"), qPrintable(QString::number(row)));
    QCOMPARE(c[2].engine.block("03"), QByteArray("14020103FFFFFFFF"));
    // The plan is used up: no ticks, nothing to save.
    QVERIFY(!w.plan());
    QVERIFY(!table.item(1, LineWindow::ColState)->data(Qt::CheckStateRole).isValid());
    QVERIFY(!child<QPushButton>(w, "cmdSavePlan")->isEnabled());
}

// A plan holds only while the table holds the stations it read: an edit,
// a move or another line drops it; a recipe changed on disk since is not
// written.
void TestLine::windowPlanDropped_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("kept"); // the plan is still there after the change
    QTest::newRow("device edited") << "device" << false;
    QTest::newRow("name edited") << "name" << false;
    QTest::newRow("row moved") << "move" << false;
    QTest::newRow("line opened again") << "open" << false;
    QTest::newRow("recipe rewritten") << "recipe" << true;
    QTest::newRow("controller changed") << "controller" << true;
    QTest::newRow("line saved elsewhere") << "save" << true;
}

void TestLine::windowPlanDropped() {
    QFETCH(QString, change);
    QFETCH(bool, kept);
    QTemporaryDir home;
    const QString recipe = home.filePath(QStringLiteral("recipe.kqd"));
    test::writeFile(recipe, test::kExampleFile);
    Controller c[2];
    const QString path = home.filePath(QStringLiteral("line.kqline"));
    QVERIFY(line::writeLineFile(path, {{{QStringLiteral("S0"), c[0].device(), "recipe.kqd"},
                                        {QStringLiteral("S1"), c[1].device(), "recipe.kqd"}}}));
    test::ScriptedPrompter prompter;
    LineWindow w({}, nullptr, prompter);
    w.show();
    QVERIFY(w.openLine(path));
    QTableWidget& table = *child<QTableWidget>(w, "tblStations");
    QSignalSpy finished(&w, &LineWindow::checkFinished);
    w.planAll();
    QVERIFY(finished.wait(20000));
    QCOMPARE(w.state(0), LineWindow::State::Differs);
    QCOMPARE(table.item(0, LineWindow::ColState)->checkState(), Qt::Checked);

    if (change == u"device") {
        table.item(0, LineWindow::ColDevice)->setText(c[0].device() + u'x');
    } else if (change == u"name") {
        table.item(1, LineWindow::ColName)->setText(QStringLiteral("S9"));
    } else if (change == u"move") {
        table.setCurrentCell(1, LineWindow::ColName);
        QTest::mouseClick(child<QPushButton>(w, "cmdUp"), Qt::LeftButton);
    } else if (change == u"open") {
        QVERIFY(w.openLine(path));
    } else if (change == u"controller") {
        c[0].engine.setBlock("02", "28010200007905FF"); // position No.1 at 121
    } else if (change == u"recipe") {
        QByteArray changed = test::kExampleFile;
        changed.replace("10,1,2,120,5", "10,1,2,121,5");
        test::writeFile(recipe, changed);
    } else if (change == u"save") {
        QDir(home.path()).mkdir(QStringLiteral("elsewhere"));
        const QString other = home.filePath(QStringLiteral("elsewhere/line.kqline"));
        prompter.files << FileChoice{other, QStringLiteral("line.kqline")};
        QTest::mouseClick(child<QPushButton>(w, "cmdSave"), Qt::LeftButton);
        // Named otherwise from there, still the same recipe.
        QCOMPARE(table.item(0, LineWindow::ColRecipe)->text(), recipe);
    }
    QCOMPARE(w.plan().has_value(), kept);
    QCOMPARE(child<QPushButton>(w, "cmdSavePlan")->isEnabled(), kept);
    for (int row = 0; row < 2; ++row)
        QCOMPARE(table.item(row, LineWindow::ColState)->data(Qt::CheckStateRole).isValid(), kept);
    if (change != u"recipe" && change != u"controller")
        return;
    // The recipe reviewed is not the one on disk, or the controller read is
    // not the one there now: that station gets nothing.
    table.item(1, LineWindow::ColState)->setCheckState(Qt::Unchecked);
    prompter.script({PromptAnswer::Yes});
    QTest::mouseClick(child<QPushButton>(w, "cmdWriteSelected"), Qt::LeftButton);
    if (change == u"recipe") {
        QVERIFY(!w.isChecking());
        QCOMPARE(w.state(0), LineWindow::State::NotWritten);
        QVERIFY(table.item(0, LineWindow::ColDifferences)
                    ->text()
                    .contains(QStringLiteral("は計画の後に変わりました。計画し直してください。")));
    } else {
        QVERIFY(finished.wait(20000));
        QCOMPARE(w.state(0), LineWindow::State::Stale);
        QVERIFY2(table.item(0, LineWindow::ColDifferences)
                     ->text()
                     .contains(QStringLiteral("コントローラーのデータが計画の後に変わりました。")),
                 qPrintable(table.item(0, LineWindow::ColDifferences)->text()));
        QCOMPARE(c[0].engine.block("02"), QByteArray("28010200007905FF"));
    }
    for (const Controller& each : c)
        QVERIFY(!sentAny(each.engine, "0WD"));
}

// "全体で元に戻す": when one station fails, or "中止" comes while a block
// goes out, every station written is back, and its row says why. S1 answers
// slowly, so that the others have written theirs before it fails or the
// stop comes.
void TestLine::windowAtomic_data() {
    QTest::addColumn<QString>("fault"); // S1's
    QTest::addColumn<bool>("stop");     // "中止" once the others are written and S1 writes
    QTest::addColumn<QString>("said");  // S0's row
    QTest::newRow("one refuses a block") << "error=04,match=0WD01,times=1;answer,delay=100" << false
                                         << "他のステーションが失敗したため、書き込み前のデータに戻"
                                            "しました。読み戻して一致しました。";
    QTest::newRow("stopped mid-write")
        << "answer,delay=100" << true
        << "切り替えが中断されたため、書き込み前のデータに戻しました。読み戻して一致しました。";
}

void TestLine::windowAtomic() {
    QFETCH(QString, fault);
    QFETCH(bool, stop);
    QFETCH(QString, said);
    QTemporaryDir home;
    Controller c[3];
    const QString path = writeLine(home, c, 3);
    const QStringList before = heldBlocks(c[0].engine);
    for (const QString& each : fault.split(u';'))
        c[1].engine.addFault(*sim::parseFault(each));
    test::ScriptedPrompter prompter;
    LineWindow w({}, nullptr, prompter);
    QVERIFY(openAllSelected(w, path));
    child<QCheckBox>(w, "chkAtomic")->setChecked(true);
    QSignalSpy finished(&w, &LineWindow::checkFinished);
    prompter.script({PromptAnswer::Yes});
    QTest::mouseClick(child<QPushButton>(w, "cmdWriteSelected"), Qt::LeftButton);
    QVERIFY(prompter.asked().value(0).text.contains(
        QStringLiteral("どれかのステーションが失敗したら、書き込んだすべてのステーションを書き込み"
                       "前のデータに戻します。")));
    if (stop) {
        QTRY_VERIFY_WITH_TIMEOUT(sentAny(c[0].engine, "0WD1F") && sentAny(c[2].engine, "0WD1F") &&
                                     sentAny(c[1].engine, "0WD"),
                                 20000);
        QVERIFY2(!sentAny(c[1].engine, "0WD1F"), "S1 ended its write before the stop");
        QTest::mouseClick(child<QPushButton>(w, "cmdStop"), Qt::LeftButton);
    }
    QVERIFY(finished.wait(30000));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(w.state(i), LineWindow::State::RolledBack);
        QCOMPARE(heldBlocks(c[i].engine), before);
        QVERIFY(sentAny(c[i].engine, "0WD"));
    }
    const QString row0 =
        child<QTableWidget>(w, "tblStations")->item(0, LineWindow::ColDifferences)->text();
    QVERIFY2(row0.contains(said), qPrintable(row0));
}

// "確定まで試運転": a good changeover waits in the history with its
// deadline, "確定" counting down; confirmed by the button, by kqctl line
// confirm or on closing, it is kept; not confirmed by the deadline, or
// rolled back on closing, every station is back.
void TestLine::windowTrial_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("kept");
    QTest::newRow("the button") << "button" << true;
    QTest::newRow("kqctl line confirm") << "kqctl" << true;
    QTest::newRow("the deadline passes") << "deadline" << false;
    QTest::newRow("closed, confirmed") << "close yes" << true;
    QTest::newRow("closed, rolled back") << "close no" << false;
}

void TestLine::windowTrial() {
    QFETCH(QString, how);
    QFETCH(bool, kept);
    QTemporaryDir home;
    Controller c[2];
    const QString path = writeLine(home, c, 2);
    const QStringList before = heldBlocks(c[0].engine);
    test::ScriptedPrompter prompter;
    history::Recorder recorder = homeRecorder(home);
    LineWindow w({}, &recorder, prompter);
    QVERIFY(openAllSelected(w, path));
    child<QCheckBox>(w, "chkTrial")->setChecked(true);
    QVERIFY(child<QCheckBox>(w, "chkAtomic")->isChecked());
    child<QTimeEdit>(w, "timTrial")->setTime(QTime(0, 0, 5));
    QSignalSpy finished(&w, &LineWindow::checkFinished);
    QSignalSpy trial(&w, &LineWindow::trialBegan);
    prompter.script({PromptAnswer::Yes});
    QTest::mouseClick(child<QPushButton>(w, "cmdWriteSelected"), Qt::LeftButton);
    QVERIFY(prompter.asked().value(0).text.contains(QStringLiteral(
        "5秒のうちに確定しなければ、すべてのステーションを書き込み前のデータに戻します。")));
    QVERIFY(trial.wait(30000));
    // On trial: written, kept in the history, "確定" counting down.
    QPushButton& confirm = *child<QPushButton>(w, "cmdConfirm");
    QVERIFY(confirm.isEnabled());
    QVERIFY2(QRegularExpression(QStringLiteral("^確定（残り 0:0[1-5]）"))
                 .match(confirm.text())
                 .hasMatch(),
             qPrintable(confirm.text()));
    for (const Controller& each : c)
        QCOMPARE(heldBlocks(each.engine), exampleHeld());
    const auto open = recorder.store().openChangeovers(QFileInfo(path).absoluteFilePath());
    QVERIFY(open && open->size() == 1);
    const QString id = open->front().id;
    QCOMPARE(open->front().program, QStringLiteral("zozavado"));

    if (how == u"button") {
        QTest::mouseClick(&confirm, Qt::LeftButton);
    } else if (how == u"kqctl") {
        QCOMPARE(kqctl(home.path(), {"line", "confirm", path}).status, 0);
    } else if (how.startsWith(u"close")) {
        prompter.script({how == u"close yes" ? PromptAnswer::Yes : PromptAnswer::No});
        w.close();
        QVERIFY(prompter.asked().last().text.startsWith(
            QStringLiteral("確定待ちの切り替えがあります")));
    }
    // Decided by the button or the close at once, else by the poll.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    if (how.startsWith(u"close"))
        QTRY_VERIFY(!w.isVisible());
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(w.state(i), kept ? LineWindow::State::Written : LineWindow::State::RolledBack);
        QCOMPARE(heldBlocks(c[i].engine), kept ? exampleHeld() : before);
    }
    QVERIFY(!confirm.isEnabled());
    const auto decided = recorder.store().changeover(id);
    QVERIFY(decided);
    QCOMPARE(decided->state,
             kept ? history::ChangeoverState::Confirmed : history::ChangeoverState::RolledBack);
}

// What another program left in the history for the line: an overdue
// changeover (its kqctl killed while waiting) is rolled back after the
// question; one still on trial elsewhere is said and refuses a write.
void TestLine::windowKept_data() {
    QTest::addColumn<QString>("how"); // what became of kqctl's changeover
    QTest::addColumn<QString>("asked");
    QTest::newRow("overdue, its kqctl killed") << "overdue"
                                               << "を過ぎた確定待ちの切り替え";
    QTest::newRow("cut short, its kqctl killed mid-write") << "cut"
                                                           << "書き込みの途中で終わった切り替え";
    // Taken over to be rolled back by a program that died in its turn.
    QTest::newRow("its rollback cut short too") << "cut rolling-back"
                                                << "書き込み前のデータに戻す途中で終わった切り替え";
    QTest::newRow("on trial elsewhere") << "trial"
                                        << "確定待ちの切り替え";
}

void TestLine::windowKept() {
    QFETCH(QString, how);
    QFETCH(QString, asked);
    const bool killed = how != u"trial";
    QTemporaryDir home;
    Controller c[2];
    const QString path = writeLine(home, c, 2);
    const QStringList before = heldBlocks(c[0].engine);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
    p.setProcessEnvironment(env);
    if (how.startsWith(u"cut")) {
        // S1 answers slowly: S0 is written while S1 still writes.
        c[1].engine.addFault(*sim::parseFault(QStringLiteral("answer,delay=100")));
        p.start(QStringLiteral(KQCTL_PATH),
                {"line", "apply", path, "--group", "--yes", "--atomic"});
        QTRY_VERIFY_WITH_TIMEOUT(sentAny(c[0].engine, "0WD1F") && sentAny(c[1].engine, "0WD"),
                                 20000);
        QVERIFY2(!sentAny(c[1].engine, "0WD1F"), "S1 ended its write before kqctl was killed");
        p.kill();
        QVERIFY(p.waitForFinished(5000));
        c[1].engine.clearFaults();
        QTest::qWait(300); // S1's late answer to the killed kqctl is gone by
        QCOMPARE(heldBlocks(c[0].engine), exampleHeld());
        QVERIFY(heldBlocks(c[1].engine) != before);
        if (how.endsWith(u"rolling-back"))
            QCOMPARE(QProcess::execute(
                         QStringLiteral("sqlite3"),
                         {home.filePath(QStringLiteral("zozavado/history.sqlite")),
                          QStringLiteral("UPDATE changeovers SET state = 'rolling-back'")}),
                     0);
    } else {
        p.start(QStringLiteral(KQCTL_PATH), {"line", "apply", path, "--group", "--yes",
                                             "--confirm-within", killed ? "2s" : "60s"});
        QString said;
        p.setReadChannel(QProcess::StandardError);
        while (!said.contains(QStringLiteral("を書き込みました")) && p.waitForReadyRead(30000))
            said += QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("kqctl line confirm")), qPrintable(said));
        if (killed) {
            p.kill();
            QVERIFY(p.waitForFinished(5000));
            QTest::qWait(2500); // past the deadline
        }
        for (const Controller& each : c)
            QCOMPARE(heldBlocks(each.engine), exampleHeld());
    }
    for (Controller& each : c)
        each.engine.clearRecord();

    test::ScriptedPrompter prompter;
    history::Recorder recorder = homeRecorder(home);
    LineWindow w({}, &recorder, prompter);
    w.show();
    QSignalSpy finished(&w, &LineWindow::checkFinished);
    if (killed)
        prompter.script({PromptAnswer::Yes});
    QVERIFY(w.openLine(path));
    const QString question = prompter.asked().value(0).text;
    QVERIFY2(question.contains(asked), qPrintable(question));
    if (killed) {
        QVERIFY2(question.contains(how.endsWith(u"rolling-back")
                                       ? QStringLiteral("もう一度戻しますか？")
                                       : QStringLiteral("書き込み前のデータに戻しますか？")) &&
                     question.contains(QStringLiteral("S1（")),
                 qPrintable(question));
        QVERIFY(finished.wait(30000));
        const QString why = how.startsWith(u"cut")
                                ? QStringLiteral("切り替えが中断されたため")
                                : QStringLiteral("期限までに確定されなかったため");
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(w.state(i), LineWindow::State::RolledBack);
            QCOMPARE(heldBlocks(c[i].engine), before);
            const QString row =
                child<QTableWidget>(w, "tblStations")->item(i, LineWindow::ColDifferences)->text();
            QVERIFY2(row.contains(why), qPrintable(row));
        }
        // Decided: the next opening finds nothing.
        prompter.clearAsked();
        QVERIFY(w.openLine(path));
        QVERIFY(prompter.asked().isEmpty());
        return;
    }
    QVERIFY2(question.startsWith(asked), qPrintable(question));
    // A write is refused while the line is on trial elsewhere.
    prompter.clearAsked();
    child<QTableWidget>(w, "tblStations")->selectAll();
    QTest::mouseClick(child<QPushButton>(w, "cmdWriteSelected"), Qt::LeftButton);
    QVERIFY(!w.isChecking());
    QVERIFY(prompter.asked().value(0).text.startsWith(QStringLiteral("確定待ちの切り替え")));
    for (const Controller& each : c)
        QVERIFY(each.engine.commands().isEmpty());
    QCOMPARE(kqctl(home.path(), {"line", "confirm", path}).status, 0);
    QVERIFY(p.waitForFinished(30000));
}

// Stopped during a changeover ("中止" in the window, SIGINT to kqctl): a
// station still reading its snapshot is left as it was; one whose write
// began ends it and is checked, so no controller is left half written; the
// reset is left out.
void TestLine::changeoverStopped_data() {
    QTest::addColumn<bool>("window");
    QTest::newRow("window, 中止") << true;
    QTest::newRow("kqctl, SIGINT") << false;
}

void TestLine::changeoverStopped() {
    QFETCH(bool, window);
    QTemporaryDir home;
    test::writeFile(home.filePath(QStringLiteral("recipe.kqd")), test::kExampleFile);
    Controller reading;
    Controller writing;
    const QStringList before = heldBlocks(reading.engine);
    reading.engine.addFault(
        *sim::parseFault(QStringLiteral("answer,match=0RD04,delay=2000,times=1")));
    writing.engine.addFault(*sim::parseFault(QStringLiteral("answer,match=0WD04,delay=1500")));
    const QString path = home.filePath(QStringLiteral("line.kqline"));
    QVERIFY(line::writeLineFile(path, {{{QStringLiteral("A"), reading.device(), "recipe.kqd"},
                                        {QStringLiteral("B"), writing.device(), "recipe.kqd"}}}));
    if (window) {
        test::ScriptedPrompter prompter;
        LineWindow w({}, nullptr, prompter);
        QVERIFY(openAllSelected(w, path));
        QSignalSpy finished(&w, &LineWindow::checkFinished);
        prompter.script({PromptAnswer::Yes});
        QTest::mouseClick(child<QPushButton>(w, "cmdWriteSelected"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(sentAny(writing.engine, "0WD04"), 10000);
        QVERIFY(!sentAny(reading.engine, "0WD"));
        QTest::mouseClick(child<QPushButton>(w, "cmdStop"), Qt::LeftButton);
        QVERIFY(finished.wait(20000));
        QCOMPARE(w.state(0), LineWindow::State::Stopped);
        QCOMPARE(w.state(1), LineWindow::State::Written);
        QCOMPARE(prompter.asked().size(), 1);
    } else {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KQCTL_PATH), {"line", "apply", path, "--group", "--reset"});
        QVERIFY(p.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(sentAny(writing.engine, "0WD04"), 10000);
        QVERIFY(!sentAny(reading.engine, "0WD"));
        QVERIFY(p.processId() > 0);
        ::kill(pid_t(p.processId()), SIGINT);
        QVERIFY(p.waitForFinished(20000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 130);
        // The station stopped is told on stderr, the one that finished on stdout.
        QVERIFY2(err.contains(QStringLiteral(
                     "A: 中断しました。\n  このステーションには何も書き込んでいません。")),
                 qPrintable(err));
        QVERIFY2(out.contains(
                     QStringLiteral("B: レシピ recipe.kqd を書き込み、読み戻して一致しました。")),
                 qPrintable(out));
    }
    QVERIFY(!sentAny(reading.engine, "0WD"));
    QCOMPARE(heldBlocks(reading.engine), before);
    sim::Engine example;
    test::storeExampleBlocks(example, false);
    QCOMPARE(heldBlocks(writing.engine), heldBlocks(example));
    QVERIFY(!sentAny(writing.engine, "0CM3"));
}

// Two stations on one controller, the second naming it by a link to it: a
// changeover is refused before anything is sent, in both front ends.
void TestLine::sameDeviceTwice_data() {
    QTest::addColumn<bool>("window");
    QTest::newRow("window") << true;
    QTest::newRow("kqctl") << false;
}

void TestLine::sameDeviceTwice() {
    QFETCH(bool, window);
    QTemporaryDir home;
    test::writeFile(home.filePath(QStringLiteral("recipe.kqd")), test::kExampleFile);
    Controller c;
    const QString alias = home.filePath(QStringLiteral("feeder"));
    QVERIFY(QFile::link(c.device(), alias));
    const QString path = home.filePath(QStringLiteral("line.kqline"));
    QVERIFY(line::writeLineFile(path, {{{QStringLiteral("A"), c.device(), "recipe.kqd"},
                                        {QStringLiteral("B"), alias, "recipe.kqd"}}}));
    const QString said =
        QStringLiteral("ステーション「A」と「B」が同じデバイスです：%1").arg(alias);
    if (window) {
        test::ScriptedPrompter prompter;
        LineWindow w({}, nullptr, prompter);
        QVERIFY(openAllSelected(w, path));
        QTest::mouseClick(child<QPushButton>(w, "cmdWriteSelected"), Qt::LeftButton);
        QVERIFY(!w.isChecking());
        QCOMPARE(prompter.asked().value(0).text, said);
    } else {
        const Run r = kqctl(home.path(), {"line", "apply", path, "--group"});
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains(said), qPrintable(r.err));
    }
    QVERIFY(c.engine.commands().isEmpty());
}

// A station on port number 4 is refused as kqctl's -d 4 is, with the line
// of the file named, before anything is sent; it is never opened as a path.
void TestLine::portNumberOutOfRange_data() {
    QTest::addColumn<bool>("window");
    QTest::newRow("window") << true;
    QTest::newRow("kqctl") << false;
}

void TestLine::portNumberOutOfRange() {
    QFETCH(bool, window);
    QTemporaryDir home;
    test::writeFile(home.filePath(QStringLiteral("recipe.kqd")), test::kExampleFile);
    Controller c;
    const QString path = home.filePath(QStringLiteral("line.kqline"));
    test::writeFile(path, QStringLiteral("[A]\ndevice = %1\nrecipe = recipe.kqd\n"
                                         "[B]\ndevice = 4\nrecipe = recipe.kqd\n")
                              .arg(c.device())
                              .toUtf8());
    const QString said =
        QStringLiteral("ラインファイル %1 の 5行目：ポート番号は1～3です：4").arg(path);
    if (window) {
        test::ScriptedPrompter prompter;
        LineWindow w({}, nullptr, prompter);
        w.show();
        QVERIFY(!w.openLine(path));
        QVERIFY2(prompter.asked().value(0).text.contains(said),
                 qPrintable(prompter.asked().value(0).text));
    } else {
        const Run r = kqctl(home.path(), {"line", "check", path, "--group"});
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains(said), qPrintable(r.err));
    }
    QVERIFY(c.engine.commands().isEmpty());
}

// A recipe that reverses the rotation direction goes out only once the
// user has agreed: in the window the question a write asks, in kqctl --yes.
void TestLine::reversedDirection_data() {
    QTest::addColumn<bool>("window");
    QTest::addColumn<bool>("agreed");
    QTest::newRow("window, answered No") << true << false;
    QTest::newRow("window, answered Yes") << true << true;
    QTest::newRow("kqctl") << false << false;
    QTest::newRow("kqctl --yes") << false << true;
}

void TestLine::reversedDirection() {
    QFETCH(bool, window);
    QFETCH(bool, agreed);
    QTemporaryDir home;
    QByteArray reversed = test::kExampleFile;
    reversed.replace("20,30,10,0", "20,30,10,1");
    test::writeFile(home.filePath(QStringLiteral("reversed.kqd")), reversed);
    Controller c;
    const QString path = home.filePath(QStringLiteral("line.kqline"));
    QVERIFY(line::writeLineFile(path, {{{QStringLiteral("A"), c.device(), "reversed.kqd"}}}));
    if (window) {
        test::ScriptedPrompter prompter;
        LineWindow w({}, nullptr, prompter);
        QVERIFY(openAllSelected(w, path));
        QSignalSpy finished(&w, &LineWindow::checkFinished);
        prompter.script({PromptAnswer::Yes, agreed ? PromptAnswer::Yes : PromptAnswer::No});
        QTest::mouseClick(child<QPushButton>(w, "cmdWriteSelected"), Qt::LeftButton);
        if (agreed)
            QVERIFY(finished.wait(20000));
        const QList<Prompt> asked = prompter.asked();
        QCOMPARE(asked.size(), 2);
        QVERIFY(asked[0].text.contains(QStringLiteral("　A：reversed.kqd（回転方向逆転）")));
        QVERIFY(asked[1].text.startsWith(transfer::reverseDirectionQuestion()));
        QCOMPARE(asked[1].icon, PromptIcon::Stop);
    } else {
        QStringList args{"line", "apply", path, "--group"};
        if (agreed)
            args << "--yes";
        const Run r = kqctl(home.path(), args);
        QCOMPARE(r.status, agreed ? 0 : 1);
        QVERIFY2(agreed || r.err.contains(QStringLiteral("--yes")), qPrintable(r.err));
    }
    QCOMPARE(sentAny(c.engine, "0WD"), agreed);
    if (agreed) {
        sim::Engine example;
        test::storeExampleBlocks(example, true);
        QCOMPARE(heldBlocks(c.engine), heldBlocks(example));
    }
}

// A report of more stations than a page holds goes on over as many pages
// as they need, every station in it; its CSV quotes what would split a field.
void TestLine::reportOfManyStations() {
    line::Report report;
    report.kind = line::Report::Kind::Check;
    report.when = QDateTime::currentDateTime();
    const QString kana = QStringLiteral("アイウエオカキクケコサシスセソタチツテトナニヌネノ");
    for (int i = 0; i < 50; ++i) {
        const QString name = QStringLiteral("ステーション") + kana[i % 25] + kana[i / 25];
        report.rows.push_back({name, QStringLiteral("/dev/ttyUSB0"), QStringLiteral("recipe.kqd"),
                               QStringLiteral("differs"), QStringLiteral("相違"), QString(),
                               report.when, QStringLiteral("位置No.1、高速－速度")});
    }
    report.rows[3].details = QStringLiteral("a \"quoted\", text\nover two lines");
    QTemporaryDir dir;
    const QString pdfPath = dir.filePath(QStringLiteral("report.pdf"));
    {
        QPdfWriter pdf(pdfPath);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        QVERIFY(line::printReport(pdf, report));
    }
    const QString text = pdfText(pdfPath);
    QVERIFY2(text.count(u'\f') >= 2, qPrintable(text)); // pages end in form feeds
    for (const line::ReportRow& row : report.rows)
        QVERIFY2(text.contains(row.station), qPrintable(row.station));

    const QList<QByteArray> lines = line::reportCsv(report).split('\n');
    QVERIFY(lines[4].endsWith(",\"a \"\"quoted\"\", text"));
    // The run's operator, computer and reason follow, empty here.
    QCOMPARE(lines[5], QByteArray("over two lines\",,,\r"));
}

// The report's cells break between words; its times are on one 24-hour clock, the run's
// date and time in the heading.
void TestLine::reportWords() {
    line::Report report;
    report.kind = line::Report::Kind::Changeover;
    report.when = QDateTime(QDate(2026, 12, 13), QTime(21, 22, 39));
    for (int i = 0; i < 6; ++i)
        report.rows.push_back({QStringLiteral("Hopper feeder %1").arg(i),
                               QStringLiteral("/dev/ttyUSB3"), QStringLiteral("recipe.kqd"),
                               QStringLiteral("rollback-failed"), QStringLiteral("Rollback failed"),
                               QStringLiteral("04"), report.when.addSecs(2),
                               QStringLiteral("EEPROM read error. Could not roll back to the data "
                                              "from before the write: communication time-out "
                                              "error.")});
    QTemporaryDir dir;
    const QString pdfPath = dir.filePath(QStringLiteral("report.pdf"));
    {
        QPdfWriter pdf(pdfPath);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        QVERIFY(line::printReport(pdf, report));
    }
    const QString text = pdfText(pdfPath);
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")));
    const line::ReportRow& row = report.rows.front();
    for (const QString& cell : {row.state, row.alarm, row.details}) {
        for (const QString& word : cell.split(u' '))
            QVERIFY2(words.contains(word), qPrintable(word + QStringLiteral(" in\n") + text));
    }
    QVERIFY2(text.contains(QStringLiteral("2026-12-13 21:22:39")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("21:22:41")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("PM")) && !text.contains(QStringLiteral("AM")),
             qPrintable(text));
}

// A station behind a serial device server (Debian's ser2net in front of
// the emulator, by rfc2217:// or tcp://) is changed over as one on a
// serial port is, from the window and from kqctl.
void TestLine::changeoverThroughServers_data() {
    QTest::addColumn<bool>("window");
    QTest::addColumn<QString>("accepter");
    QTest::addColumn<QString>("scheme");
    for (const bool window : {true, false}) {
        for (const auto& [accepter, scheme] :
             {std::pair{"telnet(rfc2217),tcp", "rfc2217"}, std::pair{"tcp", "tcp"}})
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(window ? QStringLiteral("window")
                                                                         : QStringLiteral("kqctl"),
                                                                  QLatin1String(scheme))))
                << window << QString::fromLatin1(accepter) << QString::fromLatin1(scheme);
    }
}

void TestLine::changeoverThroughServers() {
    if (!test::haveSer2net())
        QSKIP("ser2net is not installed (scripts/setup-deps.sh installs it)");
    QFETCH(bool, window);
    QFETCH(QString, accepter);
    QFETCH(QString, scheme);
    QTemporaryDir home;
    test::writeFile(home.filePath(QStringLiteral("recipe.kqd")), test::kExampleFile);
    Controller c;
    test::Ser2net server;
    QVERIFY(server.start(accepter, c.device(), QStringLiteral("9600n81")));
    const QString net = QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(server.port);
    const QString path = home.filePath(QStringLiteral("line.kqline"));
    QVERIFY(line::writeLineFile(path, {{{QStringLiteral("投入1"), net, "recipe.kqd"}}}));
    if (window) {
        test::ScriptedPrompter prompter;
        LineWindow w({}, nullptr, prompter);
        QVERIFY(openAllSelected(w, path));
        child<QCheckBox>(w, "chkResetAfterWrite")->setChecked(false);
        QSignalSpy finished(&w, &LineWindow::checkFinished);
        prompter.script({PromptAnswer::Yes});
        QTest::mouseClick(child<QPushButton>(w, "cmdWriteSelected"), Qt::LeftButton);
        QVERIFY(finished.wait(30000));
        QVERIFY2(w.state(0) == LineWindow::State::Written,
                 qPrintable(child<QTableWidget>(w, "tblStations")
                                ->item(0, LineWindow::ColDifferences)
                                ->text()));
        QCOMPARE(prompter.asked().size(), 1);
    } else {
        const Run r = kqctl(home.path(), {"line", "apply", path, "--group"});
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral(
                     "投入1: レシピ recipe.kqd を書き込み、読み戻して一致しました。")),
                 qPrintable(r.out));
    }
    sim::Engine example;
    test::storeExampleBlocks(example, false);
    QCOMPARE(heldBlocks(c.engine), heldBlocks(example));
}

QTEST_MAIN(TestLine)
#include "tst_line.moc"

// Blocks "04" and "05" carry the high-speed run values and block "03" again.
// A check, a changeover's read-back and its rollback compare those copies
// as a verification does, and a rollback writes them back as they were.
void TestLine::copiesOfBlocks_data() {
    QTest::addColumn<QString>("step");
    QTest::newRow("check") << "check";
    QTest::newRow("read-back") << "read-back";
    QTest::newRow("rollback") << "rollback";
}

void TestLine::copiesOfBlocks() {
    QFETCH(QString, step);
    // The example set, but with copies in "04" and "05" of their own: speed
    // 11, 3, 4, stop 7 after position No.2; speed 5, 3, 2, stop 4.
    const QByteArray otherCopies04 = "2C030400012C07FF";
    const QByteArray otherCopies05 = "14030204FFFFFFFF";
    QTemporaryDir home;
    const QString recipe = home.filePath(QStringLiteral("recipe.kqd"));
    test::writeFile(recipe, test::kExampleFile);
    Controller c;
    // For the read-back, a controller that differs in every block: the
    // changeover writes all seven.
    if (step != u"read-back")
        test::storeExampleBlocks(c.engine, false);

    if (step == u"check") {
        c.engine.setBlock("04", otherCopies04);
        c.engine.setBlock("05", otherCopies05);
        const QString path = home.filePath(QStringLiteral("line.kqline"));
        QVERIFY(line::writeLineFile(path, {{{QStringLiteral("S0"), c.device(), "recipe.kqd"}}}));
        const Run check = kqctl(home.path(), {"line", "check", path, "--json"});
        const Run verify = kqctl(home.path(), {"verify", "-d", c.device(), recipe, "--json"});
        QCOMPARE(check.status, 4); // a change pending
        QCOMPARE(verify.status, 1);
        const QJsonArray found = QJsonDocument::fromJson(check.out.toUtf8())
                                     .object()["controllers"][0]["differences"]
                                     .toArray();
        const QJsonArray verified = QJsonDocument::fromJson(verify.out.toUtf8())
                                        .object()["controllers"][0]["differences"]
                                        .toArray();
        QCOMPARE(verified.size(), 8);
        QStringList keys;
        QStringList verifiedKeys;
        for (const QJsonValue& d : found)
            keys << d["key"].toString() + u'=' + d["controller"].toVariant().toString();
        for (const QJsonValue& d : verified)
            verifiedKeys << d["key"].toString() + u'=' + d["controller"].toVariant().toString();
        QCOMPARE(keys, verifiedKeys);
        return;
    }

    // A changeover on a session of this process, to add a fault between the
    // snapshot and the write. Only the copies differ: "04" and "05" are
    // written, and the marker after them fails.
    if (step == u"rollback") {
        c.engine.setBlock("04", otherCopies04);
        c.engine.setBlock("05", otherCopies05);
        c.engine.addFault(*sim::parseFault(QStringLiteral("error=04,match=0WD1F,times=1")));
    }
    const QStringList before = heldBlocks(c.engine);
    session::Connection connection = session::connectionTo(c.device(), {});
    bool faulted = false;
    QObject::connect(
        connection.session.get(), &session::Session::progress, [&](int done, int total) {
            // The recipe's blocks begin: the read-back finds other copies in "04".
            if (step == u"read-back" && done == 0 && total == 7 && !std::exchange(faulted, true))
                c.engine.addFault(
                    *sim::parseFault(QStringLiteral("other-data=%1,match=0RD04,times=1")
                                         .arg(QString::fromLatin1(otherCopies04))));
        });
    line::Changeover changeover(*connection.session, false, line::loadRecipe(recipe, true), false,
                                nullptr);
    std::optional<line::ChangeoverResult> result;
    changeover.start([&](line::ChangeoverResult r) { result = std::move(r); });
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
    using Stage = line::ChangeoverResult::Stage;
    QCOMPARE(result->failedAt, step == u"read-back" ? Stage::ReadBack : Stage::Write);
    if (step == u"read-back") {
        QStringList labels;
        for (const verify::Difference& d : result->readBack)
            labels << params::fieldLabel(d.field, d.repeat) + u'=' + d.other;
        QCOMPARE(labels, (QStringList{"高速－速度②=11", "高速－加速②=3", "高速－減速②=4",
                                      "高速－停止時間②=7"}));
    }
    // Rolled back to what the controller held, the copies included.
    QCOMPARE(result->rollback, line::ChangeoverResult::Rollback::Held);
    QCOMPARE(heldBlocks(c.engine), before);
}

// kqctl line add and remove: what the file could not give back as given is
// refused and nothing is written; the user's comments stay in place.
// The window saves a line edited in its table as the file it came from,
// each station's comments with it: moved, renamed, given another recipe,
// taken out or added.
void TestLine::keptComments_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("as it was") << "" << QByteArray(kCommented);
    QTest::newRow("B moved up") << "up B"
                                << QByteArray("# 第3ライン\n"
                                              "\n"
                                              "; 二台目\n"
                                              "[B]\n"
                                              "# B の機械\n"
                                              "device = /dev/ttyUSB1\n"
                                              "recipe = b.kqd\n"
                                              "\n"
                                              "[A]\n"
                                              "device = /dev/ttyUSB0\n"
                                              "recipe = a.kqd\n"
                                              "\n"
                                              "# B の後\n"
                                              "\n"
                                              "[C]\n"
                                              "device = /dev/ttyUSB2\n"
                                              "recipe = c.kqd\n"
                                              "# 終わり\n");
    QTest::newRow("B renamed, its device changed")
        << "rename B"
        << QByteArray(kCommented)
               .replace("[B]", "[B2]")
               .replace("device = /dev/ttyUSB1", "device = /dev/ttyUSB9");
    QTest::newRow("A taken out") << "remove A"
                                 << QByteArray("# 第3ライン\n"
                                               "\n"
                                               "; 二台目\n"
                                               "[B]\n"
                                               "# B の機械\n"
                                               "device = /dev/ttyUSB1\n"
                                               "recipe = b.kqd\n"
                                               "\n"
                                               "# B の後\n"
                                               "\n"
                                               "[C]\n"
                                               "device = /dev/ttyUSB2\n"
                                               "recipe = c.kqd\n"
                                               "# 終わり\n");
    QTest::newRow("D added") << "add D"
                             << QByteArray(kCommented)
                                    .replace(
                                        "recipe = c.kqd\n# 終わり\n",
                                        "recipe = c.kqd\n\n[D]\ndevice = /dev/ttyUSB3\nrecipe = "
                                        "d.kqd\n# 終わり\n");
}

void TestLine::keptComments() {
    QFETCH(QString, edit);
    QFETCH(QByteArray, after);
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("line.kqline"));
    test::writeFile(path, kCommented);
    test::ScriptedPrompter prompter;
    LineWindow w({}, nullptr, prompter);
    w.show();
    QVERIFY(w.openLine(path));
    QTableWidget& table = *child<QTableWidget>(w, "tblStations");
    const QString what = edit.section(u' ', 0, 0);
    const QString name = edit.section(u' ', 1);
    int row = -1;
    for (int r = 0; r < table.rowCount(); ++r) {
        if (table.item(r, LineWindow::ColName)->text() == name)
            row = r;
    }
    if (what == u"up") {
        table.setCurrentCell(row, LineWindow::ColName);
        QTest::mouseClick(child<QPushButton>(w, "cmdUp"), Qt::LeftButton);
    } else if (what == u"rename") {
        table.item(row, LineWindow::ColName)->setText(QStringLiteral("B2"));
        table.item(row, LineWindow::ColDevice)->setText(QStringLiteral("/dev/ttyUSB9"));
    } else if (what == u"remove") {
        table.setCurrentCell(row, LineWindow::ColName);
        QTest::mouseClick(child<QPushButton>(w, "cmdRemove"), Qt::LeftButton);
    } else if (what == u"add") {
        test::writeFile(home.filePath(QStringLiteral("d.kqd")), test::kExampleFile);
        prompter.files << FileChoice{home.filePath(QStringLiteral("d.kqd")),
                                     QStringLiteral("d.kqd")};
        QTest::mouseClick(child<QPushButton>(w, "cmdAdd"), Qt::LeftButton);
        // Its name typed into the cell the window opened for it.
        auto* editor = table.viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("D"));
        table.setCurrentCell(0, LineWindow::ColName); // another cell taken: the name is kept
        const int added = table.rowCount() - 1;
        QCOMPARE(table.item(added, LineWindow::ColName)->text(), QStringLiteral("D"));
        table.item(added, LineWindow::ColDevice)->setText(QStringLiteral("/dev/ttyUSB3"));
    }
    prompter.files << FileChoice{path, QStringLiteral("line.kqline")};
    QTest::mouseClick(child<QPushButton>(w, "cmdSave"), Qt::LeftButton);
    QCOMPARE(test::readFile(path), after);
}

void TestLine::editedLine_data() {
    QTest::addColumn<QByteArray>("file");  // empty: no file yet
    QTest::addColumn<QStringList>("args"); // after "line"; {line} is the file, {recipe} a recipe
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("said");     // a part of the output
    QTest::addColumn<QByteArray>("after"); // the file after; "-": as it was
    const QByteArray commented = "# 第3ライン\n"
                                 "[A]\n"
                                 "device = /dev/ttyUSB0\n"
                                 "recipe = a.kqd\n"
                                 "\n"
                                 "; 二台目\n"
                                 "[B]\n"
                                 "# B の機械\n"
                                 "device = /dev/ttyUSB1\n"
                                 "recipe = b.kqd\n"
                                 "# B の後\n"
                                 "\n"
                                 "[C]\n"
                                 "device = /dev/ttyUSB2\n"
                                 "recipe = c.kqd\n";
    QTest::newRow("line break in the device")
        << QByteArray()
        << QStringList{"add", "{line}", "S1", "-d", "/dev/pts/3\n[injected]", "{recipe}"} << 2
        << "デバイスに改行や制御文字は使えません" << QByteArray("-");
    QTest::newRow("line break in the recipe")
        << commented << QStringList{"add", "{line}", "S1", "-d", "/dev/ttyUSB3", "{recipe}\n"} << 2
        << "レシピに改行や制御文字は使えません" << QByteArray("-");
    QTest::newRow("blank after the device")
        << commented << QStringList{"add", "{line}", "S1", "-d", "/dev/ttyUSB3 ", "{recipe}"} << 2
        << "デバイスの前後に空白は使えません" << QByteArray("-");
    QTest::newRow("control character in the name")
        << commented
        << QStringList{"add",
                       "{line}",
                       "S\x1b"
                       "1",
                       "-d",
                       "/dev/ttyUSB3",
                       "{recipe}"}
        << 2 << "ステーション名に改行や制御文字は使えません" << QByteArray("-");
    QTest::newRow("added after the comments")
        << commented << QStringList{"add", "{line}", "D=1;#", "-d", "tcp://h:1#x", "{recipe}"} << 0
        << "追加しました" << commented + "\n[D=1;#]\ndevice = tcp://h:1#x\nrecipe = recipe.kqd\n";
    QTest::newRow("removed, the comments outside it kept")
        << commented << QStringList{"remove", "{line}", "B"} << 0 << "取り除きました"
        << QByteArray("# 第3ライン\n"
                      "[A]\n"
                      "device = /dev/ttyUSB0\n"
                      "recipe = a.kqd\n"
                      "\n"
                      "; 二台目\n"
                      "# B の後\n"
                      "\n"
                      "[C]\n"
                      "device = /dev/ttyUSB2\n"
                      "recipe = c.kqd\n");
    QTest::newRow("the last removed")
        << commented << QStringList{"remove", "{line}", "C"} << 0 << "取り除きました"
        << commented.left(commented.indexOf("\n\n[C]") + 1);
}

void TestLine::editedLine() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, said);
    QFETCH(QByteArray, after);
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("line.kqline"));
    const QString recipe = home.filePath(QStringLiteral("recipe.kqd"));
    test::writeFile(recipe, test::kExampleFile);
    test::writeFile(recipe + u'\n', test::kExampleFile);
    if (!file.isEmpty())
        test::writeFile(path, file);
    for (QString& a : args)
        a.replace(QStringLiteral("{line}"), path).replace(QStringLiteral("{recipe}"), recipe);
    const Run r = kqctl(home.path(), QStringList{"line"} + args);
    QVERIFY2(r.status == status, qPrintable(r.out + r.err));
    QVERIFY2((r.out + r.err).contains(said), qPrintable(r.out + r.err));
    QCOMPARE(test::readFile(path), after == "-" ? (file.isEmpty() ? "<missing>" : file) : after);
    // Whatever was written reads back.
    if (QFile::exists(path))
        QVERIFY(line::readLineFile(path));
}

// A line holds at most 64 stations, each talked to at once on a port of its
// own: a longer one is refused at once, by kqctl and by the window alike.
void TestLine::boundedLine_data() {
    QTest::addColumn<int>("stations");
    QTest::addColumn<QString>("command");
    QTest::newRow("10,000 checked") << 10000 << "check";
    QTest::newRow("2,000 servers changed over") << 2000 << "apply";
    QTest::newRow("65 shown") << 65 << "show";
    QTest::newRow("a 65th added") << 64 << "add";
}

void TestLine::boundedLine() {
    QFETCH(int, stations);
    QFETCH(QString, command);
    QTemporaryDir home;
    const QString recipe = home.filePath(QStringLiteral("recipe.kqd"));
    test::writeFile(recipe, test::kExampleFile);
    QByteArray text;
    for (int i = 0; i < stations; ++i)
        text += QStringLiteral("[S%1]\ndevice = tcp://127.0.0.1:%2\nrecipe = recipe.kqd\n")
                    .arg(i)
                    .arg(20000 + i)
                    .toUtf8();
    const QString path = home.filePath(QStringLiteral("line.kqline"));
    test::writeFile(path, text);
    QStringList args{"line", command, path};
    if (command == u"add")
        args << "S64"
             << "-d"
             << "tcp://127.0.0.1:1" << recipe;
    QElapsedTimer clock;
    clock.start();
    const Run r = kqctl(home.path(), args);
    QVERIFY2(r.status == 2, qPrintable(r.out + r.err));
    QVERIFY2(r.err.contains(QStringLiteral("一つのラインのステーションは 64 までです。")),
             qPrintable(r.err));
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(test::readFile(path), text);
    // The window refuses to open it, or to add a 65th.
    test::ScriptedPrompter prompter;
    LineWindow w({}, nullptr, prompter);
    w.show();
    if (stations > int(line::kMaxStations)) {
        QVERIFY(!w.openLine(path));
    } else {
        QVERIFY(w.openLine(path));
        QTest::mouseClick(child<QPushButton>(w, "cmdAdd"), Qt::LeftButton);
        QCOMPARE(child<QTableWidget>(w, "tblStations")->rowCount(), stations);
        QVERIFY(prompter.fileRequests.isEmpty());
    }
    QCOMPARE(prompter.asked().size(), 1);
    QVERIFY(prompter.asked().first().text.contains(
        QStringLiteral("一つのラインのステーションは 64 までです。")));
}

// As many stations as a line holds, each on a server address, under the
// usual limit of 1,024 descriptors: none fails for lack of them.
void TestLine::stationsUnderDescriptorLimit() {
    QTemporaryDir home;
    const QString recipe = home.filePath(QStringLiteral("recipe.kqd"));
    test::writeFile(recipe, test::kExampleFile);
    // A port nobody listens on: every station is refused at once.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    line::Line l;
    for (std::size_t i = 0; i < line::kMaxStations; ++i)
        l.stations.push_back({QStringLiteral("S%1").arg(i),
                              QStringLiteral("tcp://127.0.0.1:%1").arg(port), "recipe.kqd"});
    // One device for all would be refused as shared: each its own spelling.
    for (std::size_t i = 0; i < l.stations.size(); ++i)
        l.stations[i].device = QStringLiteral("tcp://127.0.0.%1:%2").arg(i + 1).arg(port);
    const QString path = home.filePath(QStringLiteral("line.kqline"));
    QVERIFY(line::writeLineFile(path, l));
    const Run r = test::runKqctlIn(QStringLiteral(KQCTL_PATH), home.path(),
                                   {"line", "check", path, "--json"}, [](QProcess& p) {
                                       p.setChildProcessModifier([] {
                                           const rlimit limit{1024, 1024};
                                           ::setrlimit(RLIMIT_NOFILE, &limit);
                                       });
                                   });
    QCOMPARE(r.status, 3);
    const QJsonArray controllers =
        QJsonDocument::fromJson(r.out.toUtf8()).object()["controllers"].toArray();
    QCOMPARE(controllers.size(), qsizetype(line::kMaxStations));
    for (const QJsonValue& c : controllers) {
        const QString text = c["error"]["text"].toString();
        QVERIFY2(text.contains(QStringLiteral("接続を拒否されました。")), qPrintable(text));
    }
}
