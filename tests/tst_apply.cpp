// A changeover that sends as little as it can: nothing to a controller that
// holds its recipe, only the blocks that differ to one that does not; a
// saved plan applied as it was made, a station refused as stale when its
// controller or its recipe changed after the plan; the plan file read back.

#include "devices/devices.h"
#include "history/history.h"
#include "line/linefile.h"
#include "line/linewindow.h"
#include "line/plan.h"
#include "sim/engine.h"
#include "support/exampleset.h"
#include "support/kqctlrun.h"
#include "support/netservers.h"
#include "support/ptycontroller.h"
#include "support/scriptedprompter.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace zz;

namespace {

using Controller = test::PtyController;
using Run = test::KqctlRun;

// Runs the kqctl binary built into the tests with `home` as its home folder, so the history it
// records is the one steps() opens under that folder.
Run kqctl(const QString& home, const QStringList& args) {
    return test::runKqctlIn(QStringLiteral(KQCTL_PATH), home, args);
}

// The six blocks heldBlocks() reads, in this order; indices 2 and 3 are blocks "00" and "01", the
// pair onlyDifferingBlocks treats as the group's blocks.
const QList<QByteArray> kBlocks{"02", "04", "00", "01", "03", "05"};

// The six blocks a controller holds, in read order.
QStringList heldBlocks(const sim::Engine& engine) {
    // Each block's data becomes Latin-1 text, so two lists are equal only when every block holds
    // the same bytes.
    QStringList held;
    for (const QByteArray& b : kBlocks)
        held << QString::fromLatin1(engine.block(b));
    return held;
}

// The blocks of a fresh engine loaded with only the example set, which is what a station holds
// after its recipe has been written and read back.
QStringList exampleBlocks() {
    sim::Engine e;
    test::storeExampleBlocks(e, false);
    return heldBlocks(e);
}

// What the controller was sent since its record was cleared: "-" for
// nothing at all, else the blocks of its write commands in order
// ("02,1F"), empty when none was written.
QString written(const sim::Engine& engine) {
    // Commands are the ones recorded since clearRecord(): an untouched controller gives "-", while
    // one that was only read gives "" because none of its commands is a write.
    const QList<QByteArray> commands = engine.commands();
    if (commands.isEmpty())
        return QStringLiteral("-");
    QStringList blocks;
    // Only commands starting with "0WD" count, and the two characters after that prefix name the
    // block, so "0WD02…" contributes "02".
    for (const QByteArray& c : commands) {
        if (c.startsWith("0WD"))
            blocks << QString::fromLatin1(c.mid(3, 2));
    }
    return blocks.join(u',');
}

// Each "NN=DATA" of `changes` stored in the controller.
void change(sim::Engine& engine, const QStringList& changes) {
    // The entry is split at fixed offsets: the first two characters name the block and everything
    // from index 3 on is stored as its data; the separator at index 2 is never checked.
    for (const QString& c : changes)
        engine.setBlock(c.left(2).toLatin1(), c.mid(3).toLatin1());
}

// The history's entries for `device`, oldest first: "operation/outcome",
// a write's with its confirmed blocks ("write/ok 02,1F").
QStringList steps(const QString& home, const QString& device) {
    // Walked backwards to give oldest first, so list({}) is taken to return the newest entry
    // first.
    history::Store store(QDir(home).filePath(QStringLiteral("zozavado/history.sqlite")));
    QStringList found;
    const auto entries = store.list({});
    for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
        // The test's raw device path goes through devices::stableDevice before the comparison,
        // because entries are matched against that form.
        if (it->device != devices::stableDevice(device))
            continue;
        QString step =
            QStringLiteral("%1/%2").arg(QLatin1String(history::operationName(it->operation)),
                                        QLatin1String(history::outcomeName(it->outcome)));
        // Only writes get their confirmed blocks appended; every other entry stays as just
        // "operation/outcome", for example "verify/matched".
        if (it->operation == history::Operation::Write)
            step += u' ' + it->confirmed.join(u',');
        found << step;
    }
    return found;
}

// A station of the line: its controller holds the example set with
// `changes`.
struct Station {
    QString name;
    QString recipe; // its file in the home folder
    // NN=DATA edits applied on top of the example set; an empty list means the controller already
    // holds its recipe.
    QStringList changes;
};

// A line of stations on emulated controllers, written to `home`.
struct Line {
    // Used as kqctl's home folder, and it is deleted with all its files when the Line is
    // destroyed.
    QTemporaryDir home;
    // One controller per station, in the stations' order, so engine(i) belongs to the i-th station
    // given.
    std::vector<std::unique_ptr<Controller>> controllers;
    QString path;

    // Each station's controller gets the example set plus its changes, and its recipe file gets
    // the example file's bytes; the line file then lists each station's name, device and recipe
    // name.
    explicit Line(const std::vector<Station>& stations) {
        path = home.filePath(QStringLiteral("line.kqline"));
        line::Line l;
        for (const Station& s : stations) {
            auto& c = controllers.emplace_back(std::make_unique<Controller>());
            test::storeExampleBlocks(c->engine, false);
            change(c->engine, s.changes);
            // Stations that share a recipe name rewrite the same file with identical bytes.
            test::writeFile(file(s.recipe), test::kExampleFile);
            l.stations.push_back({s.name, c->device(), s.recipe});
        }
        // qFatal aborts the whole run, since no case can go on without the line file.
        if (!line::writeLineFile(path, l))
            qFatal("cannot write the line file");
    }
    QString file(const QString& name) const { return home.filePath(name); }
    sim::Engine& engine(int i) { return controllers[size_t(i)]->engine; }
    // Empties every controller's command record, so written() and commands() afterwards show only
    // what the next kqctl run sends.
    void clearRecords() {
        for (auto& c : controllers)
            c->engine.clearRecord();
    }
};

// The controllers of a kqctl JSON document, by station.
QMap<QString, QJsonObject> byStation(const Run& r) {
    // stdout is parsed as one JSON document and each entry of its "controllers" array is keyed by
    // "station". Output that does not parse gives an empty map, and a repeated station keeps its
    // last entry.
    QMap<QString, QJsonObject> found;
    for (const QJsonValue& v :
         QJsonDocument::fromJson(r.out.toUtf8()).object()["controllers"].toArray())
        found.insert(v["station"].toString(), v.toObject());
    return found;
}

// Block edits that make a controller differ from the recipe; the first two characters choose the
// block that change() writes.
const QString kPosition1At121 = QStringLiteral("02=28010200007905FF");
const QString kPosition2At301 = QStringLiteral("04=28010200012D05FF");
// This edit is to block 01, one of the group's blocks: with --group the write sends "1F,01", and
// without it nothing is written.
const QString kNoWorkAt31 = QStringLiteral("01=140A1F05066464FF");
// onlyDifferingBlocks expects this edit to be carried by block 05, which gives a write of "05,1F".
const QString kLowAccelerationCopyAt3 = QStringLiteral("05=10030103FFFFFFFF");
const QString kHomePulsesAt401 = QStringLiteral("00=080191040032FF00");

// A plan file as planJson() writes it: a station that matches, one that
// differs, one refused, one in alarm.
QJsonObject goodPlanJson() {
    // Hashes are 64 copies of one hex digit, and this plan reads back without error; planRefused's
    // 64 'G's fail, so the reader checks the characters and not only the length.
    line::Plan plan;
    plan.linePath = QStringLiteral("/lines/line3.kqline");
    plan.lineSha256 = QString(64, u'a');
    // The time carries milliseconds and a +09:00 offset, so planRoundTrip shows that both survive.
    plan.made =
        QDateTime::fromString(QStringLiteral("2026-05-01T08:30:00.250+09:00"), Qt::ISODateWithMs);
    plan.groupInUse = true;
    line::StationPlan same;
    same.station = QStringLiteral("投入1");
    same.device = QStringLiteral("/dev/ttyUSB0");
    same.identity = QStringLiteral("/dev/serial/by-id/usb-a");
    same.version = QStringLiteral("1.0");
    same.state = line::Outcome::Matches;
    same.setSha256 = QString(64, u'1');
    same.recipePath = QStringLiteral("/recipes/a.kqd");
    same.recipeSha256 = QString(64, u'2');
    // Copied from `same`, so it keeps the same identity, version and hashes, and only the fields
    // set below differ.
    line::StationPlan differs = same;
    differs.station = QStringLiteral("A-03");
    differs.device = QStringLiteral("rfc2217://10.0.0.5:4001");
    differs.state = line::Outcome::Differs;
    // The second difference has its repeat flag set; planRoundTrip checks that the field and the
    // flag both come back.
    differs.differences = {
        {verify::differenceLabel(params::FieldId::Posi1, false), QStringLiteral("120"),
         QStringLiteral("121"), params::FieldId::Posi1, false},
        {verify::differenceLabel(params::FieldId::Posi2Acc, true), QStringLiteral("2"),
         QStringLiteral("3"), params::FieldId::Posi2Acc, true}};
    // planRefused replaces this list with "02", "20" and expects the reader to reject index 1.
    differs.blocks = {"02", "05", "1F"};
    line::StationPlan refused = same;
    refused.station = QStringLiteral("S3");
    refused.state = line::Outcome::Refused;
    // A refused station has no set hash and no version, yet a differing station with an empty
    // setSha256 is rejected, so what the reader requires depends on the station's state.
    refused.setSha256.clear();
    refused.version.clear();
    refused.refusal = {QStringLiteral("高速－速度、の数値が有効範囲にありません。")};
    line::StationPlan alarm = refused;
    alarm.station = QStringLiteral("S4");
    alarm.state = line::Outcome::Alarm;
    alarm.refusal.clear();
    // planRoundTrip expects errorCode() to give "03" for this failure after it has been read back.
    alarm.failure = session::Failure{
        .kind = session::FailureKind::ControllerError, .command = "0CM1", .reply = "0%%03\r\n"};
    // Order matters, because planRefused edits stations by index: 0 matches, 1 differs, 2 is
    // refused and 3 is in alarm.
    plan.stations = {same, differs, refused, alarm};
    return line::planJson(plan);
}

// Indented JSON bytes, in the form written to a plan file or passed to planOfBytes().
QByteArray bytesOf(const QJsonObject& o) {
    return QJsonDocument(o).toJson();
}

} // namespace

class TestApply : public QObject {
    Q_OBJECT
private slots:
    void onlyDifferingBlocks_data();
    void onlyDifferingBlocks();
    void savedPlan_data();
    void savedPlan();
    void planRefused_data();
    void planRefused();
    void planRoundTrip();
    void planThroughSer2net();
    void windowLeavesMatchingAlone_data();
    void windowLeavesMatchingAlone();
};

// line apply LINE.kqline: a station that holds its recipe is sent no write
// and no reset, and its read is in the history as a verification; another
// is sent the blocks that carry its differing values, the marker closing
// them, and the whole set is read back.
void TestApply::onlyDifferingBlocks_data() {
    // `group` adds --group to the command line; `blocks` uses written()'s form, with "" meaning
    // read but never written; `history` uses steps()' form.
    QTest::addColumn<bool>("group");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QString>("blocks"); // the write commands' blocks
    QTest::addColumn<QStringList>("history");
    const QStringList matched{"verify/matched"};
    // A changeover writes the entries snapshot, then the write with its confirmed blocks, then a
    // verify that matched.
    const auto wrote = [](const char* blocks) {
        return QStringList{"snapshot/ok", QStringLiteral("write/ok %1").arg(blocks),
                           "verify/matched"};
    };
    QTest::newRow("holds its recipe") << true << QStringList{} << "" << matched;
    QTest::newRow("position No.1")
        << true << QStringList{kPosition1At121} << "02,1F" << wrote("02,1F");
    QTest::newRow("a copy that block 05 carries")
        << true << QStringList{kLowAccelerationCopyAt3} << "05,1F" << wrote("05,1F");
    // For the group's block, 1F is written before 01; in the other rows 1F follows the data
    // blocks.
    QTest::newRow("the group's value, with the group")
        << true << QStringList{kNoWorkAt31} << "1F,01" << wrote("1F,01");
    // Without --group the edit to block 01 is ignored: nothing is written and the station is only
    // verified as matching.
    QTest::newRow("the group's value, without the group")
        << false << QStringList{kNoWorkAt31} << "" << matched;
    // Two data blocks: 02 is sent before the 1F marker and 00 after it.
    QTest::newRow("blocks 00 and 02") << true << QStringList{kHomePulsesAt401, kPosition1At121}
                                      << "02,1F,00" << wrote("02,1F,00");
}

void TestApply::onlyDifferingBlocks() {
    QFETCH(bool, group);
    QFETCH(QStringList, changes);
    QFETCH(QString, blocks);
    QFETCH(QStringList, history);
    // A one-station line whose controller differs from its recipe by `changes`.
    Line l({{QStringLiteral("S0"), QStringLiteral("recipe.kqd"), changes}});
    // Taken before kqctl runs, so the matching case can show the controller was left exactly as it
    // was.
    const QStringList before = heldBlocks(l.engine(0));
    // --reset is always asked for; the check below shows that a reset goes out only when something
    // was written.
    QStringList args{"line", "apply", l.path, "--reset"};
    if (group)
        args << "--group";
    const Run r = kqctl(l.home.path(), args);
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
    QCOMPARE(written(l.engine(0)), blocks);
    // "0CM3" is the command taken as the reset here, and it must appear exactly when `blocks` is
    // not empty.
    const QList<QByteArray> commands = l.engine(0).commands();
    // The reset follows a write, and nothing else.
    QCOMPARE(commands.contains("0CM3"), !blocks.isEmpty());
    QCOMPARE(steps(l.home.path(), l.controllers[0]->device()), history);
    // The matching case must print exactly one line, and the controller's blocks must be
    // unchanged.
    if (blocks.isEmpty()) {
        QCOMPARE(r.out, QStringLiteral("S0: レシピと一致しているため、何も書き込んでいません。\n"));
        QCOMPARE(heldBlocks(l.engine(0)), before);
    } else {
        // Only the first line of output is fixed; anything printed after it is allowed.
        QVERIFY2(r.out.startsWith(QStringLiteral(
                     "S0: レシピ recipe.kqd を書き込み、読み戻して一致しました。\n")),
                 qPrintable(r.out));
        // After a write and read-back the controller must hold the example set.
        QStringList expected = exampleBlocks();
        if (!group) { // the group's blocks as they were
            expected[2] = before[2];
            expected[3] = before[3];
        }
        QCOMPARE(heldBlocks(l.engine(0)), expected);
    }
}

// line apply PLAN after the plan was saved: the stations the plan found
// differing are changed over, each refused as stale (nothing written)
// when its controller's set or its recipe file changed since; the
// others are left alone. The exit status tells a stale station apart.
void TestApply::savedPlan_data() {
    // Several changes can apply at once: "controller, failure" both starts with "controller" and
    // ends with "failure".
    QTest::addColumn<QString>("after"); // what happens after the plan
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<QStringList>("blocks"); // each station's (see written())
    QTest::addColumn<QString>("said");       // a stale station's words
    QTest::addColumn<int>("status");
    // With nothing changed, S0 is sent nothing at all ("-"), S1 and S3 get block 02 and the
    // marker, and S2 gets the group's "1F,01".
    const QStringList good{"matches", "written", "written", "written"};
    const QStringList sent{"-", "02,1F", "1F,01", "02,1F"};
    QTest::newRow("nothing") << "" << good << sent << "" << 0;
    // S1's controller is edited after the plan: it is reported stale and only read (""), the other
    // stations are still written, and the run exits 6.
    QTest::newRow("a controller changed")
        << "controller" << QStringList{"matches", "stale", "written", "written"}
        << QStringList{"-", "", "1F,01", "02,1F"}
        << "S1: コントローラーのデータが計画の後に変わりました。\n"
           "  このステーションには何も書き込んでいません。"
        << 6;
    // An edit that brings S1 to its recipe's value is still reported stale, because what counts is
    // a change since the plan.
    QTest::newRow("a controller changed to its recipe")
        << "controller to recipe" << QStringList{"matches", "stale", "written", "written"}
        << QStringList{"-", "", "1F,01", "02,1F"}
        << "S1: コントローラーのデータが計画の後に変わりました。" << 6;
    // Editing r3.kqd makes S3 stale with "-", meaning no command at all; a stale controller is at
    // least read, but a stale recipe is caught before its controller is contacted.
    QTest::newRow("a recipe edited")
        << "recipe" << QStringList{"matches", "written", "written", "stale"}
        << QStringList{"-", "02,1F", "1F,01", "-"}
        << "S3: レシピ r3.kqd が計画の後に変わりました。\n"
           "  このステーションには何も送信していません。"
        << 6;
    // Writing the recipe again with the same bytes is not stale, so what is compared is the file's
    // content.
    QTest::newRow("a recipe saved again as it was") << "recipe saved" << good << sent << "" << 0;
    // S0 was planned as matching, so a change to its controller after the plan goes unnoticed: it
    // is sent nothing and the run succeeds.
    QTest::newRow("the matching controller changed")
        << "matching controller" << good << sent << "" << 0;
    // S2 also fails its write once and is rolled back, which its command list shows as the failed
    // "1F,01" followed by further writes. The run then exits 1 and not 6, so a failed station
    // outranks a stale one.
    QTest::newRow("stale and failed")
        << "controller, failure" << QStringList{"matches", "stale", "rolled-back", "written"}
        << QStringList{"-", "", "1F,01,02,04,03,05,1F,00,01", "02,1F"}
        << "S1: コントローラーのデータが計画の後に変わりました。" << 1;
}

void TestApply::savedPlan() {
    QFETCH(QString, after);
    QFETCH(QStringList, states);
    QFETCH(QStringList, blocks);
    QFETCH(QString, said);
    QFETCH(int, status);
    // S0 matches, S1 and S3 differ in block 02, and S2 differs only in the group's block 01; only
    // S3 uses r3.kqd, so its recipe can be edited without touching the others.
    Line l({{QStringLiteral("S0"), QStringLiteral("recipe.kqd"), {}},
            {QStringLiteral("S1"), QStringLiteral("recipe.kqd"), {kPosition1At121}},
            {QStringLiteral("S2"), QStringLiteral("recipe.kqd"), {kNoWorkAt31}},
            {QStringLiteral("S3"), QStringLiteral("r3.kqd"), {kPosition1At121}}});
    const QString plan = l.file(QStringLiteral("line.plan"));
    // Planning with differences present exits 4, and --group is needed for S2's group block to be
    // part of the plan.
    QCOMPARE(kqctl(l.home.path(), {"line", "plan", l.path, "--group", "-o", plan}).status, 4);

    // Edits made after the plan was saved, chosen by `after`.
    if (after.startsWith(u"controller"))
        change(l.engine(1),
               {after == u"controller to recipe" ? QStringLiteral("02=28010200007805FF")
                                                 : kPosition2At301});
    if (after.endsWith(u"failure"))
        l.engine(2).addFault(*sim::parseFault(QStringLiteral("error=04,match=0WD01,times=1")));
    if (after == u"recipe") {
        QByteArray edited = test::kExampleFile;
        edited.replace("10,1,2,120,5", "10,1,2,130,5");
        test::writeFile(l.file(QStringLiteral("r3.kqd")), edited);
    }
    if (after == u"recipe saved")
        test::writeFile(l.file(QStringLiteral("r3.kqd")), test::kExampleFile);
    if (after == u"matching controller")
        change(l.engine(0), {kPosition1At121});
    // Taken after the edits, so stations that are not written can be compared with what they held
    // just before apply.
    QList<QStringList> before;
    for (int i = 0; i < 4; ++i)
        before << heldBlocks(l.engine(i));
    // Cleared after the edits, so written() reports only what apply sends.
    l.clearRecords();

    // --json puts a document on stdout, which byStation() splits by station.
    const Run r = kqctl(l.home.path(), {"line", "apply", plan, "--json"});
    QCOMPARE(r.status, status);
    const QJsonObject doc = QJsonDocument::fromJson(r.out.toUtf8()).object();
    QCOMPARE(doc["command"].toString(), QStringLiteral("line apply"));
    QCOMPARE(doc["status"].toInt(), status);
    const QMap<QString, QJsonObject> stations = byStation(r);
    QStringList gotStates;
    QStringList gotBlocks;
    for (int i = 0; i < 4; ++i) {
        const QJsonObject s = stations.value(QStringLiteral("S%1").arg(i));
        gotStates << s["state"].toString();
        gotBlocks << written(l.engine(i));
        const QString state = s["state"].toString();
        const bool stale = state == u"stale";
        // Each station's status follows the exit codes: 6 for stale, 1 for a failed outcome, and 0
        // otherwise.
        QCOMPARE(s["status"].toInt(), stale ? 6 : s["outcome"].toString() == u"failed" ? 1 : 0);
        // error.kind is "stale" only for stale stations; when the key is absent it reads as "",
        // which is not "stale".
        QCOMPARE(s["error"]["kind"].toString() == u"stale", stale);
        // A station written holds its recipe; any other holds what it held.
        QCOMPARE(heldBlocks(l.engine(i)), state == u"written" ? exampleBlocks() : before[i]);
    }
    QCOMPARE(gotStates, states);
    QCOMPARE(gotBlocks, blocks);
    // In words, on stderr as every failed station.
    if (!said.isEmpty())
        QVERIFY2(r.err.contains(said), qPrintable(r.err));
}

// A plan file that is not one this program wrote, or a command line that
// asks for more than the plan, is refused before anything is sent.
void TestApply::planRefused_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("error"); // what the error begins with; "{plan}" is the file
    const QJsonObject good = goodPlanJson();
    // Copies the valid plan, applies one edit and serialises it, so each row is a valid plan with
    // a single change.
    const auto with = [&](const std::function<void(QJsonObject&)>& edit) {
        QJsonObject o = good;
        edit(o);
        return bytesOf(o);
    };
    // The plan's station `i` edited.
    const auto station = [&](int i, const std::function<void(QJsonObject&)>& edit) {
        return with([&](QJsonObject& o) {
            QJsonArray list = o["stations"].toArray();
            QJsonObject s = list[i].toObject();
            edit(s);
            list[i] = s;
            o["stations"] = list;
        });
    };
    // `options` defaults to none; `error` is matched as a prefix after "{plan}" is replaced by the
    // file's path.
    const auto row = [](const char* name, const QByteArray& bytes, const char* error,
                        const QStringList& options = {}) {
        QTest::newRow(name) << bytes << options << QString::fromUtf8(error);
    };
    // Truncated JSON, a file that cannot be parsed at all.
    row("not JSON", "{\"format\": \"kqctl-plan\",", "計画ファイル {plan} を JSON として読めません");
    row("no format", with([](QJsonObject& o) { o.remove("format"); }),
        "{plan} は計画ファイルではありません（\"format\": \"kqctl-plan\" がありません）。");
    row("another format", with([](QJsonObject& o) { o["format"] = "kqctl-line"; }),
        "{plan} は計画ファイルではありません");
    row("version 2", with([](QJsonObject& o) { o["version"] = 2; }),
        "計画ファイル {plan} の版（2）には対応していません。対応している版は 1 です。");
    // The version must be a JSON number; the string "1" is refused and shown with its quotes.
    row("version as text", with([](QJsonObject& o) { o["version"] = "1"; }),
        "計画ファイル {plan} の版（\"1\"）には対応していません。");
    row("no stations", with([](QJsonObject& o) { o.remove("stations"); }),
        "計画ファイル {plan} の stations がないか、正しくありません。");
    // group must be a boolean, so "yes" is rejected.
    row("no group", with([](QJsonObject& o) { o["group"] = "yes"; }),
        "計画ファイル {plan} の group がないか、正しくありません。");
    row("a time that is none", with([](QJsonObject& o) { o["made"] = "yesterday"; }),
        "計画ファイル {plan} の made がないか、正しくありません。");
    // The differing station, at index 1, is rejected with an empty set hash, although the refused
    // station is allowed to have none.
    row("a differing station without its set's hash",
        station(1, [](QJsonObject& s) { s["setSha256"] = ""; }),
        "計画ファイル {plan} の stations[1].setSha256 がないか、正しくありません。");
    row("a hash that is not one",
        station(0, [](QJsonObject& s) { s["recipeSha256"] = QString(64, u'G'); }),
        "計画ファイル {plan} の stations[0].recipeSha256 がないか、正しくありません。");
    // "written" is a state that apply reports but that a plan never holds.
    row("a state a plan does not give", station(0, [](QJsonObject& s) { s["state"] = "written"; }),
        "計画ファイル {plan} の stations[0].state がないか、正しくありません。");
    row("an unknown value",
        station(1,
                [](QJsonObject& s) {
                    QJsonArray d = s["differences"].toArray();
                    QJsonObject first = d[0].toObject();
                    first["key"] = "position9";
                    d[0] = first;
                    s["differences"] = d;
                }),
        "計画ファイル {plan} の stations[1].differences[0].key がないか、正しくありません。");
    // Every listed block name is checked; "20" fails at index 1.
    row("a block the write does not send",
        station(1,
                [](QJsonObject& s) {
                    s["blocks"] = QJsonArray{"02", "20"};
                }),
        "計画ファイル {plan} の stations[1].blocks[1] がないか、正しくありません。");
    row("a failure of no known kind",
        station(3,
                [](QJsonObject& s) {
                    s["failure"] = QJsonObject{{"kind", "fire"}};
                }),
        "計画ファイル {plan} の stations[3].failure.kind がないか、正しくありません。");
    // Giving station 1 station 0's name is reported at the second occurrence.
    row("a station twice", station(1, [](QJsonObject& s) { s["station"] = "投入1"; }),
        "計画ファイル {plan} の stations[1].station がないか、正しくありません。");
    // kMaxStations + 1 copies of station 0, each given its own name, so that only the count is at
    // fault.
    row("more stations than a line has", with([](QJsonObject& o) {
            QJsonArray many;
            for (int i = 0; i <= int(line::kMaxStations); ++i) {
                QJsonObject s = o["stations"][0].toObject();
                s["station"] = QStringLiteral("S%1").arg(i);
                many.append(s);
            }
            o["stations"] = many;
        }),
        "計画ファイル {plan} の stations がないか、正しくありません。");
    // An empty stations array has its own message, separate from a missing or malformed one.
    row("no station at all", with([](QJsonObject& o) { o["stations"] = QJsonArray{}; }),
        "計画ファイル {plan} にステーションがありません。");
    // Options that would change what the plan writes are refused even when the file is valid.
    row("stations chosen", bytesOf(good),
        "計画ファイルは計画のとおりに書き込みます。--station、--group、-o は指定できません。",
        {"--station", "A-03"});
    row("the group asked for", bytesOf(good), "計画ファイルは計画のとおりに書き込みます。",
        {"--group"});
}

void TestApply::planRefused() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, options);
    QFETCH(QString, error);
    // A fresh home with no line file and no recipes, since every refusal is expected before any
    // station is used.
    QTemporaryDir home;
    const QString plan = home.filePath(QStringLiteral("line.plan"));
    test::writeFile(plan, bytes);
    const Run r = kqctl(home.path(), QStringList{"line", "apply", plan} + options);
    // Every refusal exits 2, prints its message after "kqctl: " on stderr, and leaves stdout
    // empty.
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.startsWith(QStringLiteral("kqctl: ") +
                              QString(error).replace(QStringLiteral("{plan}"), plan)),
             qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

// A plan read back is the plan written: every key, each station's
// differences, failure and refusal.
void TestApply::planRoundTrip() {
    // This local `written` hides the helper written() inside this function.
    const QJsonObject written = goodPlanJson();
    QString error;
    const auto read = line::planOfBytes(bytesOf(written), QStringLiteral("p.plan"), &error);
    QVERIFY2(read, qPrintable(error));
    // Serialising what was read and comparing it with the original shows that every key survives
    // the round trip.
    QCOMPARE(line::planJson(*read), written);
    QCOMPARE(read->stations[1].differences[1].field, params::FieldId::Posi2Acc);
    QVERIFY(read->stations[1].differences[1].repeat);
    // The alarm's failure comes back complete enough for errorCode() to give "03".
    QCOMPARE(read->stations[3].failure->errorCode(), QStringLiteral("03"));
    // From the file, as kqctl reads it.
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("p.plan"));
    test::writeFile(path, bytesOf(written));
    const auto fromFile = line::readPlan(path, &error);
    QVERIFY2(fromFile, qPrintable(error));
    QCOMPARE(line::planJson(*fromFile), written);
    // A missing file fails, with an error that begins with the cannot-read message and the path.
    QVERIFY(!line::readPlan(home.filePath(QStringLiteral("none.plan")), &error));
    QVERIFY2(error.startsWith(QStringLiteral("計画ファイル %1 を読めません：")
                                  .arg(home.filePath(QStringLiteral("none.plan")))),
             qPrintable(error));
}

// A station behind ser2net: planned and applied through the network, only
// its differing blocks sent.
void TestApply::planThroughSer2net() {
    // The test is skipped, not failed, when ser2net is missing.
    if (!test::haveSer2net())
        QSKIP("ser2net is not installed (scripts/setup-deps.sh installs it)");
    QTemporaryDir home;
    test::writeFile(home.filePath(QStringLiteral("recipe.kqd")), test::kExampleFile);
    Controller c;
    test::storeExampleBlocks(c.engine, false);
    change(c.engine, {kPosition1At121});
    test::Ser2net server;
    // ser2net forwards TCP connections to the emulated controller's device at 9600 baud, no
    // parity, 8 data bits and 1 stop bit.
    QVERIFY(server.start(QStringLiteral("tcp"), c.device(), QStringLiteral("9600n81")));
    const QString net = QStringLiteral("tcp://127.0.0.1:%1").arg(server.port);
    const QString path = home.filePath(QStringLiteral("line.kqline"));
    QVERIFY(line::writeLineFile(path, {{{QStringLiteral("投入1"), net, "recipe.kqd"}}}));
    const QString plan = home.filePath(QStringLiteral("line.plan"));
    // Planning exits 4 because block 02 differs.
    QCOMPARE(kqctl(home.path(), {"line", "plan", path, "-o", plan}).status, 4);
    // Cleared after planning, so only apply's commands are counted.
    c.engine.clearRecord();
    const Run r = kqctl(home.path(), {"line", "apply", plan});
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
    QCOMPARE(written(c.engine), QStringLiteral("02,1F"));
    QCOMPARE(heldBlocks(c.engine), exampleBlocks());
}

// The window's changeover ("選択に書き込み") is the same: the station that
// holds its recipe ends "一致" and was sent no write, the other its
// differing blocks; as a whole ("全体で元に戻す") too.
void TestApply::windowLeavesMatchingAlone_data() {
    QTest::addColumn<bool>("atomic");
    QTest::newRow("station by station") << false;
    QTest::newRow("as a whole") << true;
}

void TestApply::windowLeavesMatchingAlone() {
    QFETCH(bool, atomic);
    Line l({{QStringLiteral("S0"), QStringLiteral("recipe.kqd"), {}},
            {QStringLiteral("S1"), QStringLiteral("recipe.kqd"), {kPosition1At121}}});
    // The prompter answers the window's confirmation; a single Yes is scripted before the click.
    test::ScriptedPrompter prompter;
    LineWindow w({}, nullptr, prompter);
    w.show();
    QVERIFY(w.openLine(l.path));
    // Reset after write is on, so the absence of "0CM3" below shows that the matching station was
    // not reset.
    w.findChild<QCheckBox*>(QStringLiteral("chkResetAfterWrite"))->setChecked(true);
    QCheckBox* whole = w.findChild<QCheckBox*>(QStringLiteral("chkAtomic"));
    QVERIFY(whole);
    whole->setChecked(atomic);
    auto* table = w.findChild<QTableWidget*>(QStringLiteral("tblStations"));
    // Both rows are selected, so the write-selected button acts on both stations.
    table->selectAll();
    // The spy is set up before the click, and the test waits up to 30 seconds for checkFinished,
    // since the changeover finishes later.
    QSignalSpy finished(&w, &LineWindow::checkFinished);
    prompter.script({PromptAnswer::Yes});
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("cmdWriteSelected")),
                      Qt::LeftButton);
    QVERIFY(finished.wait(30000));
    QCOMPARE(w.state(0), LineWindow::State::Matches);
    QCOMPARE(w.state(1), LineWindow::State::Written);
    QVERIFY2(table->item(0, LineWindow::ColDifferences)
                 ->text()
                 .contains(QStringLiteral("レシピと一致しているため、何も書き込んでいません。")),
             qPrintable(table->item(0, LineWindow::ColDifferences)->text()));
    // QString() and not "-": the matching station was sent commands, but none of them was a write.
    QCOMPARE(written(l.engine(0)), QString());
    QVERIFY(!l.engine(0).commands().contains("0CM3"));
    QCOMPARE(written(l.engine(1)), QStringLiteral("02,1F"));
    QCOMPARE(heldBlocks(l.engine(1)), exampleBlocks());
}

QTEST_MAIN(TestApply)
#include "tst_apply.moc"
