// kqctl line: a line file's stations shown, added and removed; the
// stations checked against their recipes or changed over to them.

#include "kqctl/kqctl.h"
#include "kqctl/linewhole.h"
#include "kqctl/runner.h"

#include "files/kqdfile.h"
#include "line/linefile.h"
#include "line/plan.h"
#include "line/stationwork.h"

#include "common/settingsstore.h"
#include "devices/devices.h"
#include "verify/comparison.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace zz::kqctl {

using session::Operation;
using Result = ControllerReport::Result;

namespace {

// The line file a subcommand works on: its path, and for all but add its
// text and its stations.
struct LineFile {
    // The argument as given: messages name it, and station recipe paths are resolved against it by
    // line::recipePath.
    QString path;
    // The file's text as read, kept whole so remove can rewrite it with textWithoutStation and
    // leave everything else in place; empty for add, which reads the file itself.
    QString text;
    // The parsed stations; default-constructed, with no stations, for add.
    line::Line line;
};

// The line file could not be saved.
int lineUnsaved(const QString& path, const QString& error) {
    // A file that could not be saved is a failure of the work, not of the command line, so the
    // status is kFailed rather than kUsage.
    return failed(QCoreApplication::translate("KqctlLine",
                                              "ラインファイル %1 に保存できませんでした。原因：%2")
                      .arg(path, error));
}

// Prints the stations in the file's order. With --json, each station also carries its resolved
// recipe path, not just the recipe entry written in the file.
int show(const Options& o, const LineFile& file) {
    const QString& path = file.path;
    const line::Line& line = file.line;
    if (o.json) {
        QJsonArray stations;
        for (const line::Station& s : line.stations)
            stations.append(QJsonObject{{QStringLiteral("name"), s.name},
                                        {QStringLiteral("device"), s.device},
                                        {QStringLiteral("recipe"), s.recipe},
                                        {QStringLiteral("recipePath"), line::recipePath(path, s)}});
        // The status is 0 only when the whole JSON document reached stdout; a partial write gives
        // kFailed.
        return printJson({{QStringLiteral("command"), QStringLiteral("line show")},
                          {QStringLiteral("status"), 0},
                          {QStringLiteral("line"), path},
                          {QStringLiteral("stations"), stations}})
                   ? 0
                   : kFailed;
    }
    // An empty line is reported but is not an error: the loop below prints nothing and the status
    // stays 0.
    if (line.stations.empty())
        out(QCoreApplication::translate("KqctlLine", "ライン %1 にステーションはありません。")
                .arg(path));
    // Name, device and recipe entry, two spaces apart, with the entry as the file holds it rather
    // than resolved.
    for (const line::Station& s : line.stations)
        out(QStringLiteral("%1  %2  %3").arg(s.name, s.device, s.recipe));
    return 0;
}

// Add gets only the path, because its table entry does not need the line file and the file may not
// exist yet. Every check here runs before anything is written, so a refusal leaves the file
// untouched.
int add(const Options& o, const LineFile& file) {
    const QString& path = file.path;
    const QStringList& devices = o.part<LineOptions>().devices;
    // Four positionals are expected: "add", the line file, the name and the recipe. For example,
    // `line add a.kqline S1 -d 1 r.kqd` gives ["add", "a.kqline", "S1", "r.kqd"] and a single -d.
    if (o.positional.size() != 4 || devices.size() != 1)
        return usageError(QCoreApplication::translate(
            "KqctlLine", "line add LINE.kqline NAME -d DEV RECIPE.kqd の形で指定して"
                         "ください。"));
    // The name is trimmed, but the recipe path is used as typed.
    const QString name = o.positional[2].trimmed();
    const QString recipe = o.positional[3];
    // The name is checked first, so a bad name fails without reading any file. A name that is
    // empty after trimming, or that holds '[', ']' or a newline, is refused as a usage error.
    if (name.isEmpty() || name.contains(u'[') || name.contains(u']') || name.contains(u'\n'))
        return usageError(
            QCoreApplication::translate("KqctlLine", "ステーション名に使えない文字があります：%1")
                .arg(name));
    QString error;
    // The recipe must read as a kqd file. Only the success counts; its items are not kept. A
    // failure is a data error, with status kUsage.
    if (!files::readKqdFile(recipe, &error))
        return dataError(QCoreApplication::translate("KqctlLine", "レシピ %1 を読めません：%2")
                             .arg(recipe, error));
    // The station stores the recipe as recipeEntry turns it for this line file, not as typed, and
    // the device as the one -d value.
    const line::Station station{name, devices.first(), line::recipeEntry(path, recipe)};
    // What the file could not give back as it was given is not written.
    if (const auto why = line::unwritable(station))
        return usageError(*why);
    // The file's own text is kept, its comments included; a new file starts
    // with the heading a written line has.
    QString text = line::lineText({});
    line::Line line;
    // An existing file is read and parsed so its text and stations can be extended. A missing file
    // keeps the heading from lineText({}) and an empty station list.
    if (QFileInfo::exists(path)) {
        const auto read = line::readLineText(path, &error);
        if (!read)
            return dataError(error);
        text = *read;
        line::ParseError reason;
        const auto parsed = line::parseLine(text, &reason);
        if (!parsed)
            return dataError(line::lineFileErrorText(path, reason));
        line = *parsed;
    }
    // A duplicate name is refused, and so is a full line (kMaxStations stations already). Both
    // checks need the parsed file and so come after reading it.
    if (line.find(name))
        return dataError(QCoreApplication::translate(
                             "KqctlLine", "ライン %1 にはステーション「%2」が既にあります。")
                             .arg(path, name));
    if (line.stations.size() >= line::kMaxStations)
        return dataError(QCoreApplication::translate("KqctlLine", "ライン %1 に追加できません。%2")
                             .arg(path, line::tooManyStationsText()));
    // The new station is added both to the parsed line and, through textWithStation, to the kept
    // text; writeLineText receives both.
    line.stations.push_back(station);
    if (!line::writeLineText(path, line::textWithStation(text, station), line, &error))
        return lineUnsaved(path, error);
    out(QCoreApplication::translate("KqctlLine", "ステーション「%1」を %2 に追加しました。")
            .arg(name, path));
    return 0;
}

// A copy of the line, because erasing from it must not touch the file that runLine owns.
int remove(const Options& o, const LineFile& file) {
    const QString& path = file.path;
    line::Line line = file.line;
    // Three positionals are expected: "remove", the line file and the station name.
    if (o.positional.size() != 3)
        return usageError(QCoreApplication::translate(
            "KqctlLine", "取り除くステーションの名前を一つ指定してください。"));
    // The name is compared exactly, without the trimming that add applies.
    const QString name = o.positional[2];
    // The first station with that name is taken; add refuses duplicates, so a file written by add
    // has at most one.
    const auto at = std::find_if(line.stations.begin(), line.stations.end(),
                                 [&](const line::Station& s) { return s.name == name; });
    if (at == line.stations.end())
        return dataError(
            QCoreApplication::translate("KqctlLine", "ライン %1 にステーション「%2」はありません。")
                .arg(path, name));
    line.stations.erase(at);
    QString error;
    // The text comes from the file as read, so textWithoutStation keeps whatever else the file
    // holds.
    if (!line::writeLineText(path, line::textWithoutStation(file.text, name), line, &error))
        return lineUnsaved(path, error);
    out(QCoreApplication::translate("KqctlLine", "ステーション「%1」を %2 から取り除きました。")
            .arg(name, path));
    return 0;
}

// A station whose recipe was refused ends at once, the refusal and then
// `after` as its lines; false for a station that goes on.
bool refused(Runner& run, Controller& c, const line::Recipe& recipe, const QStringList& after) {
    // The recipe path goes into the station's JSON before the refusal test, so stations that go on
    // also name their recipe.
    c.json.insert(QStringLiteral("recipe"), recipe.path);
    // With no refusal, nothing else in `c` is changed and the caller carries on.
    if (recipe.refusal.isEmpty())
        return false;
    c.result = Result::Failed;
    c.errorKind = QStringLiteral("recipe");
    // The refusal lines, then `after`, joined with LF and passed through lines().
    c.message = lines((recipe.refusal + after).join(u'\n'));
    // finish is called here, so a caller that gets true must return at once and not touch `c`
    // again.
    run.finish(c);
    return true;
}

// The work for line check. `c.index` is the station's position in `recipes`, which follows the
// order of the stations chosen in onStations.
void checkStations(Runner& run, std::vector<line::Recipe>& recipes) {
    run.start([&](Controller& c) {
        const line::Recipe& recipe = recipes[c.index];
        c.station = recipe.station;
        // A refused recipe is reported without opening a read; check adds no note after the
        // refusal.
        if (refused(run, c, recipe, {}))
            return;
        // checkStation reports through the callback; `c` and `recipe` are captured by reference
        // and must stay valid until it runs.
        line::checkStation(
            *c.session, c.byNumber, recipe, &historyRecorder(), [&](line::CheckResult r) {
                // The verdict is set before the failure test, so a failed read also carries the
                // verdict of its outcome.
                c.result = line::verdictOf(line::outcomeOf(r));
                // A read that failed is told as a failed verify, and the station ends with no
                // differences in its JSON.
                if (!r.ok()) {
                    run.fail(c, *r.failure, Operation::Verify);
                    return run.finish(c);
                }
                // The JSON sides are the fixed keys "recipe" and "controller", while the lines for
                // people below use translated labels.
                c.json.insert(QStringLiteral("differences"),
                              differencesJson(r.differences, QStringLiteral("recipe"),
                                              QStringLiteral("controller")));
                // When there are no differences, the message names only the recipe's file name,
                // not its folder.
                if (r.differences.empty()) {
                    c.message =
                        QCoreApplication::translate("KqctlLine", "レシピ %1 と一致しています。")
                            .arg(QFileInfo(recipe.path).fileName());
                } else {
                    c.message = verify::differenceMessage(r.differences);
                    c.extra = differenceLines(
                        r.differences, QCoreApplication::translate("KqctlLine", "レシピ"),
                        QCoreApplication::translate("KqctlLine", "コントローラー"));
                }
                run.finish(c);
            });
    });
}

// What the plan of a station says of it: its state, then each differing
// value, then the blocks a changeover would send.
void reportPlan(Runner& run, Controller& c, const line::StationPlan& p) {
    using line::Outcome;
    // The verdict comes from the plan's state, whichever branch below then fills the message.
    c.result = line::verdictOf(p.state);
    switch (p.state) {
    case Outcome::Matches:
        c.message = QCoreApplication::translate(
                        "KqctlLine", "レシピ %1 と一致しています。送信するものはありません。")
                        .arg(QFileInfo(p.recipePath).fileName());
        break;
    case Outcome::Differs:
        c.message = verify::differenceMessage(p.differences);
        c.extra = differenceLines(p.differences, QCoreApplication::translate("KqctlLine", "レシピ"),
                                  QCoreApplication::translate("KqctlLine", "コントローラー"));
        c.extra << QCoreApplication::translate("KqctlLine", "  送信するブロック：%1")
                       .arg(QString::fromLatin1(p.blocks.join(", ")));
        break;
    case Outcome::Refused:
        c.errorKind = QStringLiteral("recipe");
        // A refused recipe's lines are followed by refusedNote, as in a changeover.
        c.message = lines((p.refusal + QStringList{line::refusedNote()}).join(u'\n'));
        break;
    // Other states come from the read. Only a plan carrying a failure is passed to run.fail;
    // otherwise the message stays as it was.
    default: // what the read came to
        if (p.failure)
            run.fail(c, *p.failure, Operation::Verify);
        break;
    }
    // Unless the error kind is "interrupted" (as run.fail may set), the message is prefixed with
    // the outcome's text, giving "<outcome>：<message>".
    if (c.errorKind != u"interrupted")
        c.message = QCoreApplication::translate("KqctlLine", "%1：%2")
                        .arg(line::outcomeText(p.state), c.message);
    // The plan's JSON minus station, device and failure is merged into the station's JSON,
    // replacing any key of the same name.
    QJsonObject json = line::stationPlanJson(p);
    json.remove(QStringLiteral("station"));
    json.remove(QStringLiteral("device"));
    json.remove(QStringLiteral("failure"));
    for (auto it = json.begin(); it != json.end(); ++it)
        c.json.insert(it.key(), it.value());
}

// The plan of every station at once: each read and compared with its recipe.
void planStations(Runner& run, const std::vector<line::Recipe>& recipes,
                  std::vector<line::StationPlan>& plans, bool groupInUse) {
    // `plans` is made.stations, one entry per recipe and in the same order, filled in before the
    // run starts.
    run.start([&](Controller& c) {
        const line::Recipe& recipe = recipes[c.index];
        c.station = recipe.station;
        line::planStation(*c.session, c.byNumber, recipe, groupInUse, &historyRecorder(),
                          [&](line::StationPlan p) {
                              // planStation's result does not carry the device and identity that
                              // onStations filled in; they are copied over first so that replacing
                              // the kept plan does not lose them.
                              line::StationPlan& kept = plans[c.index];
                              p.device = kept.device;
                              p.identity = kept.identity;
                              kept = std::move(p);
                              // `kept`, not `p`, is reported, because `p` has been moved from.
                              reportPlan(run, c, kept);
                              run.finish(c);
                          });
    });
}

// The plan saved as a whole (stdout for "-"); the status, `status` unless
// it could not be saved.
int savePlan(const line::Plan& plan, const QString& path, int status) {
    const QByteArray bytes = QJsonDocument(line::planJson(plan)).toJson(QJsonDocument::Indented);
    QString error;
    // "-" goes to stdout through writeStdout; any other path goes through saveWhole, which writes
    // the whole file or nothing.
    if (isStdio(path) ? writeStdout(bytes, &error) : saveWhole(path, bytes, &error))
        return status;
    // failed() tells the reason and gives kFailed, and the worse of the two statuses is kept. For
    // example, a pending plan (4) that could not be saved ends with 1, since 1 counts over 4.
    return worseStatus(status, failed(saveFailure(path, error)));
}

} // namespace

// A station that a saved plan leaves alone. A plan that found a match is a success; any other
// planned state (refused, unreadable and so on) is a failure of kind "not-applied", because
// nothing was sent.
void reportLeftAlone(Runner& run, Controller& c, line::Outcome planned) {
    if (planned == line::Outcome::Matches) {
        c.result = Result::Ok;
        c.message = QCoreApplication::translate(
            "KqctlLine", "計画でレシピと一致していたため、何も送信していません。");
    } else {
        c.result = Result::Failed;
        c.errorKind = QStringLiteral("not-applied");
        c.message = QCoreApplication::translate("KqctlLine",
                                                "計画で「%1」だったため、何も送信していません。")
                        .arg(line::outcomeText(planned));
    }
    // In the JSON, a match keeps its state and every other planned state becomes NotWritten.
    const line::Outcome state =
        planned == line::Outcome::Matches ? planned : line::Outcome::NotWritten;
    c.json.insert(QStringLiteral("state"), QLatin1String(line::outcomeKey(state)));
    run.finish(c);
}

void reportChangeover(Runner& run, Controller& c, const QString& path,
                      const line::ChangeoverResult& r) {
    using Stage = line::ChangeoverResult::Stage;
    // The verdict and the JSON state come from the result, unless a state was already set on this
    // station.
    const line::Outcome outcome = line::outcomeOf(r);
    c.result = line::verdictOf(outcome);
    // The line's own state (a station rolled back with the line) is kept.
    if (!c.json.contains(QStringLiteral("state")))
        c.json.insert(QStringLiteral("state"), QLatin1String(line::outcomeKey(outcome)));
    // A stale station gets kind "stale". Otherwise a failure is told through run.fail with the
    // operation of the stage that failed. A result that is not ok without a failure gets kind
    // "read-back".
    if (r.failedAt == Stage::Stale)
        c.errorKind = QStringLiteral("stale");
    else if (r.failure)
        run.fail(c, *r.failure, line::operationOf(r.failedAt));
    else if (!r.ok())
        c.errorKind = QStringLiteral("read-back");
    QStringList said;
    // The done note is given for a changeover that succeeded or that failed only at the Reset
    // stage.
    if (r.ok() || r.failedAt == Stage::Reset)
        said << line::doneNote(r, path);
    if (r.reset)
        said << line::resetNote();
    said << line::changeoverNotes(r);
    // A newline goes between a message already set (for example by run.fail) and the notes only
    // when both exist.
    if (!c.message.isEmpty() && !said.isEmpty())
        c.message += u'\n';
    c.message += said.join(u'\n');
    // rollbackKey gives null when there is no rollback to report, and then the "rollback" key is
    // absent.
    if (const char* rollback = line::rollbackKey(r.rollback))
        c.json.insert(QStringLiteral("rollback"),
                      QJsonObject{{QStringLiteral("held"), r.rollback == line::Rollback::Held},
                                  {QStringLiteral("outcome"), QLatin1String(rollback)}});
}

namespace {

// The changeover of every station at once. A signal stops a station before
// the recipe's first block, or lets its write end and be checked. `leftAlone`:
// the state in a saved plan of each station it leaves alone (empty without
// a plan).
void changeOver(Runner& run, std::vector<line::Recipe>& recipes,
                std::vector<std::unique_ptr<line::Changeover>>& changeovers, bool reset,
                const std::vector<std::optional<line::Outcome>>& leftAlone = {}) {
    // The work for line apply without --atomic. Each station runs its own Changeover, so one
    // station failing does not stop the others.
    run.start([&](Controller& c) {
        const line::Recipe& recipe = recipes[c.index];
        c.station = recipe.station;
        // When `leftAlone` is empty or shorter than `recipes`, every station is changed over; a
        // station whose entry is set is only reported, with nothing sent.
        if (c.index < leftAlone.size() && leftAlone[c.index]) {
            c.json.insert(QStringLiteral("recipe"), recipe.path);
            return reportLeftAlone(run, c, *leftAlone[c.index]);
        }
        // A refused station's JSON state is set to NotWritten before refused() ends it, and
        // reportChangeover never runs for it.
        if (!recipe.refusal.isEmpty())
            c.json.insert(QStringLiteral("state"),
                          QLatin1String(line::outcomeKey(line::Outcome::NotWritten)));
        if (refused(run, c, recipe, {line::refusedNote()}))
            return;
        c.json.insert(QStringLiteral("recipe"), recipe.path);
        // The Changeover is owned by `changeovers`, outside this callback, so it outlives the
        // callback while its work goes on.
        auto& changeover = changeovers[c.index];
        changeover = std::make_unique<line::Changeover>(*c.session, c.byNumber, recipe, reset,
                                                        &historyRecorder());
        // The raw pointer stays valid as long as `changeovers`, which lives through the whole
        // runAndReport call.
        run.onStop(c, [raw = changeover.get()] { raw->stop(); });
        // The changeover names its read-back and rollback; it hears the
        // session's phase after the fleet does, so its name is the one kept.
        QObject::connect(changeover.get(), &line::Changeover::phaseBegan,
                         [&run, &c](session::Phase phase) { run.namePhase(c, phase); });
        // The recipe path is captured by value for the done note.
        changeover->start([&run, &c, path = recipe.path](line::ChangeoverResult r) {
            reportChangeover(run, c, path, r);
            run.finish(c);
        });
    });
}

// line check and line apply on the stations of the line.
int onStations(const Options& o, const LineFile& file) {
    // Check, plan and apply on the stations of a line file. Everything that can be refused is
    // refused before the fleet is made, so nothing is sent on a usage or data error.
    const LineOptions& l = o.part<LineOptions>();
    const QString& linePath = file.path;
    const line::Line& line = file.line;
    // The stations asked for, each named once.
    std::vector<line::Station> chosen;
    // Each --station must name a station of the line. Then `chosen` is filled in the line's own
    // order, so repeats collapse: `--station B --station A --station B` on A, B, C gives A, B.
    for (const QString& name : l.stations) {
        const line::Station* s = line.find(name);
        if (!s)
            return usageError(QCoreApplication::translate(
                                  "KqctlLine", "ライン %1 にステーション「%2」はありません。")
                                  .arg(linePath, name));
    }
    for (const line::Station& s : line.stations) {
        if (l.stations.isEmpty() || l.stations.contains(s.name))
            chosen.push_back(s);
    }
    // Reached only when the line has no stations, since every named station was found above.
    if (chosen.empty())
        return dataError(
            QCoreApplication::translate("KqctlLine", "ライン %1 にステーションがありません。")
                .arg(linePath));
    const QMap<int, QString> stored = storedPortDevices(*makeUserSettingsStore());
    const QString what = o.positional.value(0);
    const bool apply = what == u"apply";
    // --atomic and --confirm-within are refused for check and plan; when both are given,
    // --confirm-within is the one named.
    if (!apply && (l.atomic || l.confirmWithinS > 0))
        return usageError(
            QCoreApplication::translate("KqctlLine", "%1 は line apply だけに指定できます。")
                .arg(l.confirmWithinS > 0 ? QStringLiteral("--confirm-within")
                                          : QStringLiteral("--atomic")));
    // What an earlier changeover left overdue goes back first; one still on
    // trial is not written over.
    if (const auto ended = settleChangeovers(linePath, stored, apply))
        return *ended;
    // Two stations on the same device, as sameDevice finds it with the stored ports, are refused
    // before any is opened.
    std::vector<session::MemberSpec> members;
    for (const line::Station& s : chosen)
        members.push_back({s.name, s.device});
    if (const auto shared = session::sameDevice(members, stored))
        return dataError(*shared);

    // Every recipe read, and for a changeover checked as a write checks it,
    // before anything is sent. A plan checks them as the changeover will.
    const bool plan = what == u"plan";
    const QString& output = l.output.output;
    // -o and --force are plan's alone; when -o is given it is the one named.
    if (!plan && (!output.isEmpty() || l.output.force))
        return usageError(
            QCoreApplication::translate("KqctlLine", "%1 は line plan だけに指定できます。")
                .arg(output.isEmpty() ? QStringLiteral("--force") : QStringLiteral("-o")));
    // -o - and --json would both write to stdout.
    if (plan && isStdio(output) && o.json)
        return usageError(
            QCoreApplication::translate("KqctlLine", "-o - と --json は同時に指定できません。"));
    // An existing output is refused before any controller is asked, unless --force is given.
    if (!output.isEmpty() && !isStdio(output)) {
        if (const auto refusal = refuseExisting(output, l.output.force))
            return dataError(*refusal);
    }
    // With the plan going to stdout, the messages move to stderr.
    if (isStdio(output))
        messagesToStderr();
    std::vector<line::Recipe> recipes;
    for (const line::Station& s : chosen) {
        // Apply and plan load each recipe checked as a write would check it; check loads it
        // without that.
        line::Recipe recipe =
            line::loadRecipe(line::recipePath(linePath, s), apply || plan, l.groupInUse);
        recipe.station = s.name;
        // A recipe that would reverse the direction is refused without --yes, but only when
        // nothing else has already refused it, so the first reason is kept.
        if (apply && recipe.refusal.isEmpty() && recipe.reversesDirection && !l.yes)
            recipe.refusal = QStringList{
                reverseRefusal(),
                QCoreApplication::translate("KqctlLine", "  レシピ：%1").arg(recipe.path)};
        recipes.push_back(std::move(recipe));
    }
    // Approvals hold only for apply; check and plan skip them.
    if (const auto refused = apply ? holdToApprovals(linePath, recipes) : std::nullopt)
        return *refused;

    session::Fleet fleet(stored);
    fleet.setMembers(members);
    // One slot per chosen station, indexed as `recipes`.
    std::vector<std::unique_ptr<line::Changeover>> changeovers(chosen.size());
    std::unique_ptr<line::LineChangeover> whole;
    line::Plan made;
    // The plan records the absolute line path and the line file's hash, together with the time and
    // whether the group is in use.
    made.linePath = QFileInfo(linePath).absoluteFilePath();
    made.lineSha256 = line::fileHash(linePath);
    made.made = QDateTime::currentDateTime();
    made.groupInUse = l.groupInUse;
    // Each station's plan starts with its name, device and device identity, in the same order as
    // the recipes; planStations fills in the rest.
    for (const line::Station& s : chosen) {
        line::StationPlan p;
        p.station = s.name;
        p.device = s.device;
        p.identity = devices::deviceIdentity(s.device, stored);
        made.stations.push_back(std::move(p));
    }
    // A station that differs is a change to make for a check or a plan, a
    // failure for a changeover.
    const int status = runAndReport(
        fleet, o, QStringLiteral("line ") + what, l.timeoutMs,
        [&](Runner& run) {
            // --atomic hands the whole line to changeOverWhole; otherwise each subcommand has its
            // own work.
            if (apply && l.atomic)
                changeOverWhole(run, fleet, recipes, l, linePath, whole);
            else if (apply)
                changeOver(run, recipes, changeovers, l.reset);
            else if (plan)
                planStations(run, recipes, made.stations, l.groupInUse);
            else
                checkStations(run, recipes);
        },
        apply ? kFailed : kPending);
    // A plan that a signal cut short is not kept.
    if (!plan || output.isEmpty() || status > 128)
        return status;
    // Only a plan with -o, not cut short by a signal (status above 128), reaches this point; its
    // status stays unless saving fails.
    return savePlan(made, output, status);
}

// line apply PLAN: the stations a saved plan found differing changed over
// to their recipes, each refused as stale when its controller or its recipe
// changed after the plan; the others are left alone.
int applyPlan(const Options& o, const QString& path) {
    const LineOptions& l = o.part<LineOptions>();
    // A plan fixes the stations and the group, and writes no output, so these options are refused.
    if (!l.stations.isEmpty() || l.groupInUse || !l.output.output.isEmpty() || l.output.force)
        return usageError(QCoreApplication::translate(
            "KqctlLine", "計画ファイルは計画のとおりに書き込みます。--station、--group、-o は"
                         "指定できません。"));
    QString error;
    const auto plan = line::readPlan(path, &error);
    if (!plan)
        return dataError(error);
    if (plan->stations.empty())
        return dataError(
            QCoreApplication::translate("KqctlLine", "計画ファイル %1 にステーションがありません。")
                .arg(path));
    const QMap<int, QString> stored = storedPortDevices(*makeUserSettingsStore());
    std::vector<session::MemberSpec> members;
    // The members are the stations and devices the plan recorded, not those of the line file as it
    // is now.
    for (const line::StationPlan& s : plan->stations)
        members.push_back({s.station, s.device});
    if (const auto shared = session::sameDevice(members, stored))
        return dataError(*shared);
    // On trial or overdue, the line's changeover is settled first, as a
    // changeover of the line file settles it.
    if (!plan->linePath.isEmpty()) {
        // Settled as for apply, since this is a changeover too.
        if (const auto ended = settleChangeovers(plan->linePath, stored, true))
            return *ended;
    } else if (l.confirmWithinS > 0) {
        return dataError(QCoreApplication::translate(
                             "KqctlLine", "計画ファイル %1 はラインファイルを記録していないため、"
                                          "--confirm-within を指定できません。")
                             .arg(path));
    }
    std::vector<line::Recipe> recipes;
    std::vector<std::optional<line::Outcome>> leftAlone;
    for (const line::StationPlan& s : plan->stations) {
        line::Recipe recipe;
        // Only stations the plan found differing are loaded and changed over; each keeps the
        // hashes from the plan so its changeover can find it stale.
        if (s.state == line::Outcome::Differs) {
            recipe = line::loadRecipe(s.recipePath, true, plan->groupInUse);
            recipe.planned = line::Planned{s.setSha256, s.recipeSha256};
            // A recipe edited after the plan is refused as stale by its
            // changeover, whatever it now holds.
            if (line::fileHash(recipe.path) != s.recipeSha256)
                recipe.refusal.clear();
            else if (recipe.refusal.isEmpty() && recipe.reversesDirection && !l.yes)
                recipe.refusal = QStringList{
                    reverseRefusal(),
                    QCoreApplication::translate("KqctlLine", "  レシピ：%1").arg(recipe.path)};
            // An empty entry means the station is changed over.
            leftAlone.emplace_back();
        } else {
            // A left-alone station gets only its recipe path, which is reported in its JSON;
            // nothing else is loaded.
            recipe.path = s.recipePath;
            leftAlone.push_back(s.state);
        }
        recipe.station = s.station;
        recipes.push_back(std::move(recipe));
    }
    // Unlike onStations, approvals are always checked here, against the plan's line path.
    if (const auto refused = holdToApprovals(plan->linePath, recipes))
        return *refused;
    session::Fleet fleet(stored);
    fleet.setMembers(members);
    std::vector<std::unique_ptr<line::Changeover>> changeovers(recipes.size());
    std::unique_ptr<line::LineChangeover> whole;
    return runAndReport(fleet, o, QStringLiteral("line apply"), l.timeoutMs, [&](Runner& run) {
        // Here --confirm-within alone also chooses the whole-line changeover, not only --atomic.
        if (l.atomic || l.confirmWithinS > 0)
            changeOverWhole(run, fleet, recipes, l, plan->linePath, whole, leftAlone);
        else
            changeOver(run, recipes, changeovers, l.reset, leftAlone);
    });
}

// The file is a saved plan rather than a line file.
bool isPlanFile(const QString& path) {
    // Only the first 4096 bytes are looked at. A file that cannot be opened counts as no plan, so
    // the line-file read then tells why.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && line::looksLikePlan(file.read(4096));
}

// line confirm: the line's changeover on trial kept.
int confirm(const Options& o, const LineFile& file) {
    // Settled with apply false before the trial is confirmed.
    const QMap<int, QString> stored = storedPortDevices(*makeUserSettingsStore());
    if (const auto ended = settleChangeovers(file.path, stored, false))
        return *ended;
    return confirmLine(file.path, o.json);
}

// The subcommands: show, check and apply take the line file alone.
struct Subcommand {
    const char* name;
    // The flags for what is read before the work; add has none, because its file may not exist.
    unsigned needs; // NeedsLineFile: the file read before the work
    // When true, the command takes exactly the subcommand and the line file; add and remove take
    // more.
    bool lineFileOnly;
    int (*run)(const Options&, const LineFile&);
};

// runLine takes the first entry whose name matches the first positional.
const Subcommand kSubcommands[] = {
    {"show", NeedsLineFile, true, show},
    {"check", NeedsLineFile, true, onStations},
    {"plan", NeedsLineFile, true, onStations},
    {"apply", NeedsLineFile, true, onStations},
    {"confirm", NeedsLineFile, true, confirm},
    {"approve", NeedsLineFile, true,
     [](const Options& o, const LineFile& f) { return approveRecipes(o, f.path, f.line); }},
    {"add", 0, false, add},
    {"remove", NeedsLineFile, false, remove},
};

} // namespace

int runLine(const Options& o) {
    const QString what = o.positional.value(0);
    // The first positional is the subcommand and the second is the file; both are needed before
    // the table is searched.
    if (what.isEmpty() || o.positional.size() < 2)
        return usageError(QCoreApplication::translate(
            "KqctlLine",
            "line の後には show、check、plan、apply、confirm、approve、add、remove のどれかと"
            "ラインファイルを指定してください。"));
    const auto sub = std::ranges::find_if(
        kSubcommands, [&](const Subcommand& s) { return what == QLatin1String(s.name); });
    if (sub == std::end(kSubcommands))
        return usageError(
            QCoreApplication::translate(
                "KqctlLine",
                "line の後には show、check、plan、apply、confirm、approve、add、remove の"
                "どれかを指定してください：%1")
                .arg(what));
    // Extra positionals are shown joined with spaces.
    if (sub->lineFileOnly && o.positional.size() != 2)
        return usageError(QCoreApplication::translate("KqctlLine", "余分な引数があります：%1")
                              .arg(o.positional.mid(2).join(u' ')));
    // apply takes a saved plan as well as a line file.
    if (what == u"apply" && isPlanFile(o.positional[1]))
        return applyPlan(o, o.positional[1]);
    LineFile file;
    file.path = o.positional[1];
    // The file is read and parsed once here; show, check, plan, apply, confirm, approve and remove
    // all get its text and stations.
    if (sub->needs & NeedsLineFile) {
        QString error;
        const auto text = line::readLineText(file.path, &error);
        if (!text)
            return dataError(error);
        line::ParseError reason;
        const auto parsed = line::parseLine(*text, &reason);
        if (!parsed)
            return dataError(line::lineFileErrorText(file.path, reason));
        file.text = *text;
        file.line = *parsed;
    }
    // The subcommand's status is returned as it stands.
    return sub->run(o, file);
}

} // namespace zz::kqctl
