// A line of feeders: the line file, every station checked against its
// recipe at once, and a changeover that rolls a failing station back.

#include "app/linewindow.h"
#include "history/history.h"
#include "line/linefile.h"
#include "sim/engine.h"
#include "sim/ptyserver.h"
#include "support/exampleset.h"
#include "support/kqctlrun.h"
#include "support/ptycontroller.h"
#include "support/scriptedprompter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace zz;

namespace {

using Controller = test::PtyController;

using Run = test::KqctlRun;

Run kqctl(const QString& home, const QStringList& args) {
    return test::runKqctlIn(QStringLiteral(KQCTL_PATH), home, args);
}

const QList<QByteArray> kBlocks{"02", "04", "00", "01", "03", "05"};

} // namespace

class TestLine : public QObject {
    Q_OBJECT
private slots:
    void lineFile_data();
    void lineFile();
    void check();
    void changeover();
    void windowCheck();
    void windowStop();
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
    const Run r = kqctl(home.path(), {"line", "check", path, "--json", "--timeout", "400"});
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
    const Run r = kqctl(home.path(), {"line", "apply", path});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.out.contains(QStringLiteral("S3: エラーが発生しました！")), qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("書き込み前のデータに戻しました（読み戻して一致）。")),
             qPrintable(r.out));
    QVERIFY2(r.out.contains(QStringLiteral("S7: ")) &&
                 r.out.contains(QStringLiteral("このステーションには何も送信していません。")),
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
        steps[it->device] << QStringLiteral("%1/%2").arg(
            QString::fromLatin1(history::operationName(it->operation)),
            QString::fromLatin1(history::outcomeName(it->outcome)));
    for (int i = 0; i < 8; ++i) {
        const QStringList expected =
            i == 7   ? QStringList{}
            : i == 3 ? QStringList{"snapshot/ok", "write/stopped", "write/ok", "verify/matched"}
                     : QStringList{"snapshot/ok", "write/ok", "verify/matched"};
        QCOMPARE(steps.value(history::stableDevice(c[i].device())), expected);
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
    QTest::mouseClick(w.cmdCheckAll, Qt::LeftButton);
    QVERIFY(w.isChecking());
    QVERIFY(!w.cmdCheckAll->isEnabled() && w.cmdStop->isEnabled());
    QVERIFY(finished.wait(20000));
    ticks.stop();
    using S = LineWindow::State;
    const QList<S> expected{S::Matches, S::Differs, S::Matches,  S::Matches,
                            S::Differs, S::Alarm,   S::NoAnswer, S::Matches};
    for (int row = 0; row < 8; ++row)
        QCOMPARE(w.state(row), expected[row]);
    QCOMPARE(w.tblStations->item(1, LineWindow::ColDifferences)->text(), QStringLiteral("位置１"));
    QCOMPARE(w.tblStations->item(4, LineWindow::ColDifferences)->text(),
             QStringLiteral("ﾜｰｸなし検出ｶｳﾝﾀｰ"));
    QCOMPARE(w.tblStations->item(5, LineWindow::ColAlarm)->text(), QStringLiteral("03"));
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
    QTest::mouseClick(w.cmdCheckAll, Qt::LeftButton);
    QTRY_VERIFY(slow.engine.commands().contains("0RD04"));
    QTest::mouseClick(w.cmdStop, Qt::LeftButton);
    // Closing is refused while the station still answers.
    w.reject();
    QVERIFY(w.isVisible());
    QVERIFY(finished.wait(5000));
    QCOMPARE(w.state(0), LineWindow::State::Stopped);
    QCOMPARE(slow.engine.commands(), (QList<QByteArray>{"0CM1", "0RD02", "0RD04"}));
    QCOMPARE(prompter.beeps, 1);
}

QTEST_MAIN(TestLine)
#include "tst_line.moc"
