// Who and why: every write path refuses to start without a reason where one
// is required, and sends nothing; the operator, the computer and the reason
// recorded and shown; a line's approved recipes held to their approval.

#include "common/policy.h"
#include "common/settingsstore.h"
#include "history/history.h"
#include "line/approvals.h"
#include "line/linefile.h"
#include "line/linewindow.h"
#include "support/children.h"
#include "support/emulatorfixture.h"
#include "support/exampleset.h"
#include "support/kqctlrun.h"
#include "support/ptycontroller.h"
#include "support/scriptedprompter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace zz;
using namespace zz::test;

namespace {

// kqctl with its history in `home` and `env` ("NAME=VALUE") added.
KqctlRun kqctl(const QString& home, const QStringList& args, const QStringList& env = {}) {
    // The lambda edits the child's environment before it starts. The three rule and operator
    // variables are removed, so a value set in the shell that runs the tests cannot change a case.
    // The policy file is pointed at /nonexistent/policy. After that, only what a case passes in
    // `env` sets a rule.
    return runKqctlIn(QStringLiteral(KQCTL_PATH), home, args, [&env](QProcess& p) {
        QProcessEnvironment e = p.processEnvironment();
        e.remove(QStringLiteral("ZOZAVADO_REQUIRE_REASON"));
        e.remove(QStringLiteral("ZOZAVADO_SEPARATE_APPROVER"));
        e.remove(QStringLiteral("ZOZAVADO_OPERATOR"));
        e.insert(QStringLiteral("ZOZAVADO_POLICY_FILE"), QStringLiteral("/nonexistent/policy"));
        // Each entry is split at its first '=': section 0 is the name and section 1 onward is the
        // value. So "ZOZAVADO_POLICY_FILE=/a=b" sets the value "/a=b". Because these inserts come
        // after the removals, a case can put back any variable removed above.
        for (const QString& v : env)
            e.insert(v.section(u'=', 0, 0), v.section(u'=', 1));
        p.setProcessEnvironment(e);
    });
}

// The write commands a controller received ("0WD..."), in order.
QList<QByteArray> writes(const sim::Engine& engine) {
    QList<QByteArray> found;
    for (const QByteArray& c : engine.commands()) {
        // Only commands that begin with "0WD" count. Reads and link checks that the engine also
        // records are skipped, so an empty result means no write went out even if other traffic
        // did.
        if (c.startsWith("0WD"))
            found << c;
    }
    return found;
}

// A line of one station "S1" on an emulated controller that holds the
// example set with its first position changed, its recipe the example file.
struct OneStation {
    QTemporaryDir home;
    PtyController controller;
    QString path;
    // Members are built in declaration order, so `home` exists before the body fills `path` and
    // writes the recipe and line file into it.
    OneStation() {
        path = home.filePath(QStringLiteral("line.kqline"));
        storeExampleBlocks(controller.engine, false);
        // Block 02 is overwritten after the example blocks are stored. The controller then differs
        // from the recipe file in that block only.
        controller.engine.setBlock("02", "28010200007905FF");
        writeFile(recipe(), kExampleFile);
        line::Line l;
        l.stations.push_back(
            {QStringLiteral("S1"), controller.device(), QStringLiteral("recipe.kqd")});
        // A constructor has no test result to fail, so a line file that cannot be written stops
        // the whole run instead.
        if (!line::writeLineFile(path, l))
            qFatal("cannot write the line file");
    }
    QString recipe() const { return home.filePath(QStringLiteral("recipe.kqd")); }
    QString file(const QString& name) const { return home.filePath(name); }
};

// Parses kqctl's standard output as JSON and takes the "entries" array. Output that does not parse
// yields an empty array rather than a failure.
QJsonArray entriesOf(const KqctlRun& r) {
    return QJsonDocument::fromJson(r.out.toUtf8()).object()[QStringLiteral("entries")].toArray();
}

} // namespace

// No slot shares state with another: each one builds its own OneStation or EmulatorFixture, and
// each temporary directory goes away with it.
class TestOperators : public QObject {
    Q_OBJECT
private slots:
    void reasonRequired_data();
    void reasonRequired();
    void recordedAndShown();
    void approvals_data();
    void approvals();
    void approvalInTheWindow();
};

// Each of the six write paths gets two rows, one with an empty reason and one with a reason. Both
// window paths take the rule from the settings and the four kqctl paths from the environment. The
// four extra rows cover kqctl's policy file, a reason of only spaces, and both kinds of write with
// no rule at all.
void TestOperators::reasonRequired_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("rule"); // where the rule comes from
    QTest::addColumn<QString>("reason");
    QTest::addColumn<bool>("sent");
    for (const char* path : {"window write", "line window", "kqctl write", "kqctl restore",
                             "kqctl line apply", "kqctl line apply PLAN"}) {
        // "line window" does not start with "window", so it needs its own check to be counted as a
        // window path.
        const bool window =
            QByteArray(path).startsWith("window") || QByteArray(path).startsWith("line window");
        QTest::addRow("%s without a reason", path)
            << path << (window ? "setting" : "environment") << "" << false;
        QTest::addRow("%s with a reason", path)
            << path << (window ? "setting" : "environment") << "段取り替え" << true;
    }
    QTest::newRow("kqctl write, the site's file") << "kqctl write"
                                                  << "file"
                                                  << "" << false;
    QTest::newRow("kqctl write, a blank reason") << "kqctl write"
                                                 << "environment"
                                                 << "  " << false;
    QTest::newRow("kqctl write, no rule") << "kqctl write"
                                          << "none"
                                          << "" << true;
    QTest::newRow("window write, no rule") << "window write"
                                           << "none"
                                           << "" << true;
}

void TestOperators::reasonRequired() {
    QFETCH(QString, path);
    QFETCH(QString, rule);
    QFETCH(QString, reason);
    QFETCH(bool, sent);
    const QString refusal = QStringLiteral("理由が必須に設定されています。");

    // `texts` answers the one text request with an operator name and the reason. Either way two
    // prompts are asked: first the write question, answered Ok. Then comes either the refusal or
    // the reset question, which Cancel answers when the write goes out.
    if (path == u"window write") {
        EmulatorFixture f;
        MainWindow& w = f.open();
        showExampleSet(w, false);
        if (rule == u"setting")
            f.settings.setValue(kSettingsSection, policy::kRequireReasonKey, QStringLiteral("1"));
        f.prompter.texts = {QStringLiteral("山田"), reason};
        f.prompter.script({PromptAnswer::Ok});
        if (sent)
            f.prompter.script({PromptAnswer::Cancel}); // no reset
        QTest::mouseClick(child<QPushButton>(w, "cmdLoadtoCt"), Qt::LeftButton);
        QCOMPARE(!writes(f.port.engine).isEmpty(), sent);
        const QList<Prompt>& asked = f.prompter.asked();
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[1].text.startsWith(refusal), !sent);
        // The first write of the start asks the operator with the reason.
        QCOMPARE(f.prompter.textRequests.size(), 1);
        QCOMPARE(f.prompter.textRequests[0].fields.size(), 2);
        // The reason's label carries "（必須）" only when the settings require a reason. With no rule
        // the same request is made with the plain label.
        QCOMPARE(f.prompter.textRequests[0].fields[1].label,
                 rule == u"setting" ? QStringLiteral("理由（必須）：") : QStringLiteral("理由："));
        QCOMPARE(child<QLabel>(w, "lblOperatorName")->text(), QStringLiteral("山田"));
        return;
    }

    OneStation s;
    if (path == u"line window") {
        ScriptedPrompter prompter;
        LineWindow w({}, nullptr, prompter);
        // The third value is true only for the "setting" rows, which is what makes the window
        // refuse an empty reason.
        w.setOperatorRules({{}, {}, rule == u"setting", false});
        w.show();
        QVERIFY(w.openLine(s.path));
        w.findChild<QTableWidget*>(QStringLiteral("tblStations"))->selectAll();
        prompter.texts = {reason};
        prompter.script({PromptAnswer::Yes});
        // Only a case that sends waits for checkFinished. A refusal is checked right after the
        // click.
        QSignalSpy finished(&w, &LineWindow::checkFinished);
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("cmdWriteSelected")),
                          Qt::LeftButton);
        if (sent)
            QVERIFY(finished.wait(30000));
        QCOMPARE(!writes(s.controller.engine).isEmpty(), sent);
        // A write asks one question, answered Yes. A refusal adds its message as a second prompt.
        QCOMPARE(prompter.asked().size(), sent ? 1 : 2);
        if (!sent)
            QVERIFY(prompter.asked()[1].text.startsWith(refusal));
        return;
    }

    // kqctl: the entry a restore writes back, the plan a changeover applies.
    const QString home = s.home.path();
    const QString device = s.controller.device();
    // The restore row first reads the controller, so that history entry 1 exists for "restore 1"
    // to write back.
    if (path == u"kqctl restore")
        QCOMPARE(kqctl(home, {"read", "-d", device}).status, 0);
    const QString plan = s.file(QStringLiteral("line.plan"));
    // Writes the plan that the PLAN row's apply reads. This step must end with status 4.
    if (path == u"kqctl line apply PLAN")
        QCOMPARE(kqctl(home, {"line", "plan", s.path, "-o", plan}).status, 4);
    // Clears the commands the preparatory read and plan sent. The empty-commands check below then
    // sees only what the run under test sends.
    s.controller.engine.clearRecord();

    QStringList env;
    if (rule == u"environment")
        env << QStringLiteral("ZOZAVADO_REQUIRE_REASON=1");
    // The file rule replaces the /nonexistent path set in kqctl() with a policy file that requires
    // a reason.
    if (rule == u"file") {
        writeFile(s.file(QStringLiteral("policy.conf")), "[Policy]\nRequireReason=true\n");
        env << QStringLiteral("ZOZAVADO_POLICY_FILE=") + s.file(QStringLiteral("policy.conf"));
    }
    QStringList args = path == u"kqctl write"     ? QStringList{"write", "-d", device, s.recipe()}
                       : path == u"kqctl restore" ? QStringList{"restore", "1", "-d", device}
                       : path == u"kqctl line apply" ? QStringList{"line", "apply", s.path}
                                                     : QStringList{"line", "apply", plan};
    // An empty reason passes no --reason flag. The "  " row passes the flag with spaces, and the
    // refusal shows that spaces count as no reason.
    if (!reason.isEmpty())
        args << QStringLiteral("--reason") << reason;
    const KqctlRun r = kqctl(home, args, env);
    // A write that goes out ends with status 0 and a refusal with status 2.
    QCOMPARE(r.status, sent ? 0 : 2);
    QCOMPARE(!writes(s.controller.engine).isEmpty(), sent);
    // A refusal comes before any traffic: the whole command list must be empty, not just free of
    // writes.
    if (!sent) {
        QVERIFY2(r.err.contains(refusal), qPrintable(r.err));
        // Not even a link check went out.
        QCOMPARE(s.controller.engine.commands(), QList<QByteArray>{});
    }
}

// Three runs record who and why in three ways. The first gives both on the command line, the
// second gives only the operator through ZOZAVADO_OPERATOR, and the third gives neither.
void TestOperators::recordedAndShown() {
    OneStation s;
    const QString home = s.home.path();
    const QString device = s.controller.device();
    QCOMPARE(kqctl(home, {"write", "-d", device, s.recipe(), "--operator", "山田 花子", "--reason",
                          "位置No.1 の補正"})
                 .status,
             0);
    QCOMPARE(kqctl(home, {"read", "-d", device}, {"ZOZAVADO_OPERATOR=佐藤"}).status, 0);
    QCOMPARE(kqctl(home, {"read", "-d", device}).status, 0);

    // Each history entry becomes "operation/operator/computer/reason". An entry with no reason
    // ends in a slash.
    const QJsonArray all = entriesOf(kqctl(home, {"history", "--json"}));
    QStringList seen;
    for (const QJsonValue& e : all) {
        seen << QStringLiteral("%1/%2/%3/%4")
                    .arg(e["operation"].toString(), e["operator"].toString(),
                         e["computer"].toString(), e["reason"].toString());
    }
    const QString host = QSysInfo::machineHostName();
    const QString login = policy::loginName();
    // The expected list has the last run first. The write adds a snapshot entry with the same
    // operator and reason, listed after the write.
    QCOMPARE(seen,
             (QStringList{QStringLiteral("read/%1/%2/").arg(login, host),
                          QStringLiteral("read/佐藤/%1/").arg(host),
                          QStringLiteral("write/山田 花子/%1/位置No.1 の補正").arg(host),
                          QStringLiteral("snapshot/山田 花子/%1/位置No.1 の補正").arg(host)}));

    const QJsonArray mine =
        entriesOf(kqctl(home, {"history", "--operator", "山田 花子", "--json"}));
    // The filter matches the whole name: both of 山田 花子's entries are found, while "山田" alone
    // matches none.
    QCOMPARE(mine.size(), 2);
    for (const QJsonValue& e : mine)
        QCOMPARE(e["operator"].toString(), QStringLiteral("山田 花子"));
    QVERIFY(entriesOf(kqctl(home, {"history", "--operator", "山田", "--json"})).isEmpty());

    const KqctlRun text = kqctl(home, {"history", "--operator", "山田 花子"});
    QVERIFY2(text.out.contains(QStringLiteral("山田 花子（%1）  理由：位置No.1 の補正").arg(host)),
             qPrintable(text.out));
    // Who and why are signed with the rest of the entry.
    QCOMPARE(kqctl(home, {"history", "verify"}).status, 0);
}

// `said` is text that must appear on kqctl's error output when the apply is refused. When it is
// empty, the apply must write and end with status 0.
void TestOperators::approvals_data() {
    QTest::addColumn<QString>("approver");
    QTest::addColumn<QString>("after"); // what happens after the approval
    QTest::addColumn<QString>("applier");
    QTest::addColumn<bool>("separate");
    QTest::addColumn<QString>("said"); // empty: written
    QTest::newRow("approved, applied by another") << "佐藤"
                                                  << ""
                                                  << "鈴木" << true << "";
    QTest::newRow("recipe changed after approval")
        << "佐藤"
        << "recipe"
        << "鈴木" << false << "は承認の後に変わりました（佐藤（";
    QTest::newRow("recipe saved again unchanged") << "佐藤"
                                                  << "same"
                                                  << "鈴木" << false << "";
    QTest::newRow("approver applies, kept apart") << "佐藤"
                                                  << ""
                                                  << "佐藤" << true << "佐藤 自身が承認しました";
    QTest::newRow("approver applies, not kept apart") << "佐藤"
                                                      << ""
                                                      << "佐藤" << false << "";
    QTest::newRow("another recipe named") << "佐藤"
                                          << "renamed"
                                          << "鈴木" << false << "で承認されたレシピは";
}

void TestOperators::approvals() {
    QFETCH(QString, approver);
    QFETCH(QString, after);
    QFETCH(QString, applier);
    QFETCH(bool, separate);
    QFETCH(QString, said);
    OneStation s;
    const QString home = s.home.path();
    QCOMPARE(
        kqctl(home, {"line", "approve", s.path, "--operator", approver, "--reason", "初回"}).status,
        0);
    // Changes the first line's position from 120 to 130 after the approval, which the apply must
    // refuse.
    if (after == u"recipe") {
        QByteArray edited = kExampleFile;
        edited.replace("10,1,2,120,5", "10,1,2,130,5");
        writeFile(s.recipe(), edited);
    }
    // Rewrites the recipe with the same bytes. The apply still goes through, so only a change of
    // content undoes an approval.
    if (after == u"same")
        writeFile(s.recipe(), kExampleFile);
    // Points S1 at another file with the same content. The approval names the recipe, so this
    // apply is refused.
    if (after == u"renamed") {
        writeFile(s.file(QStringLiteral("other.kqd")), kExampleFile);
        line::Line l;
        l.stations.push_back(
            {QStringLiteral("S1"), s.controller.device(), QStringLiteral("other.kqd")});
        QVERIFY(line::writeLineFile(s.path, l));
    }
    s.controller.engine.clearRecord();
    QStringList env;
    if (separate)
        env << QStringLiteral("ZOZAVADO_SEPARATE_APPROVER=1");
    // Refusals end with status 1 and send no write to the station.
    const KqctlRun r = kqctl(home, {"line", "apply", s.path, "--operator", applier}, env);
    QCOMPARE(r.status, said.isEmpty() ? 0 : 1);
    QCOMPARE(writes(s.controller.engine).isEmpty(), !said.isEmpty());
    if (!said.isEmpty()) {
        QVERIFY2(r.err.contains(said), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("このステーションには何も送信していません。")),
                 qPrintable(r.err));
    }
    // The approval is in the history, signed, by its approver.
    const QJsonArray approved = entriesOf(kqctl(home, {"history", "--op", "approve", "--json"}));
    QCOMPARE(approved.size(), 1);
    QCOMPARE(approved[0]["operator"].toString(), approver);
    QCOMPARE(approved[0]["reason"].toString(), QStringLiteral("初回"));
    QCOMPARE(approved[0]["station"].toString(), QStringLiteral("S1"));
    QCOMPARE(approved[0]["blocks"].toArray(), QJsonArray());
}

// "承認" in the line window writes the approvals kqctl holds a changeover to.
void TestOperators::approvalInTheWindow() {
    OneStation s;
    ScriptedPrompter prompter;
    LineWindow w({}, nullptr, prompter);
    w.show();
    QVERIFY(w.openLine(s.path));
    // No reason: nothing approved.
    prompter.script({PromptAnswer::Yes});
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("cmdApprove")), Qt::LeftButton);
    QVERIFY(!QFile::exists(line::approvalsPath(s.path)));
    QCOMPARE(prompter.asked().last().text,
             QStringLiteral("承認には理由が必要です。何も承認していません。"));

    // This time the reason is given. Yes confirms, and Ok closes the message that follows.
    prompter.texts = {QStringLiteral("量産開始")};
    prompter.script({PromptAnswer::Yes, PromptAnswer::Ok});
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("cmdApprove")), Qt::LeftButton);
    QString error;
    const auto approvals = line::readApprovals(s.path, &error);
    QVERIFY2(approvals, qPrintable(error));
    QCOMPARE(approvals->approvals.size(), size_t(1));
    const line::Approval& a = approvals->approvals[0];
    QCOMPARE(a.station, QStringLiteral("S1"));
    QCOMPARE(a.recipe, s.recipe());
    QCOMPARE(a.reason, QStringLiteral("量産開始"));
    // No operator was entered, so the approval records the login name.
    QCOMPARE(a.operatorName, policy::loginName());
    // A SHA-256 digest written in hex is 64 characters long.
    QCOMPARE(a.sha256.size(), 64);

    // Changed after it: the window's changeover refuses it too.
    QByteArray edited = kExampleFile;
    edited.replace("10,1,2,120,5", "10,1,2,130,5");
    writeFile(s.recipe(), edited);
    s.controller.engine.clearRecord();
    w.findChild<QTableWidget*>(QStringLiteral("tblStations"))->selectAll();
    prompter.script({PromptAnswer::Yes});
    QSignalSpy finished(&w, &LineWindow::checkFinished);
    QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("cmdWriteSelected")),
                      Qt::LeftButton);
    // The refusal can finish during the click itself. The spy's count is checked first, so a
    // signal that has already fired is not waited for.
    QVERIFY(finished.count() > 0 || finished.wait(30000));
    QCOMPARE(w.state(0), LineWindow::State::NotWritten);
    QVERIFY(writes(s.controller.engine).isEmpty());
    const QString details = w.findChild<QTableWidget*>(QStringLiteral("tblStations"))
                                ->item(0, LineWindow::ColDifferences)
                                ->text();
    // The reason for the refusal is shown in the station's differences column.
    QVERIFY2(details.contains(QStringLiteral("は承認の後に変わりました")), qPrintable(details));
}

QTEST_MAIN(TestOperators)
#include "tst_operators.moc"
