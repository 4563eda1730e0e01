// kqctl version, mode, home, move and reset-alarm: one exchange or two
// each, on every controller.

#include "kqctl/kqctl.h"
#include "kqctl/runner.h"

#include <QCoreApplication>

namespace zz::kqctl {

using session::Failure;
using session::Operation;
using Result = ControllerReport::Result;

namespace {

// Filled by prepareControl and read by startControl; both lambdas in runControl hold it by
// reference, so it must outlive runOnControllers.
struct ControlJob {
    int position = 0;      // move
    bool external = false; // mode
};

// move and mode: their one argument; the others take none.
std::optional<int> prepareControl(const Options& o, ControlJob& job) {
    const bool move = o.command == Command::Move;
    // Any command other than move and mode lands here: no positional argument is the normal case,
    // and any extra words are a usage error that lists them all, joined by spaces.
    if (!move && o.command != Command::Mode) {
        if (o.positional.isEmpty())
            return std::nullopt;
        return usageError(QCoreApplication::translate("Kqctl", "余分な引数があります：%1")
                              .arg(o.positional.join(u' ')));
    }
    // Both zero arguments and two or more fail here, e.g. "move 1 2".
    if (o.positional.size() != 1)
        return usageError(
            move ? QCoreApplication::translate("Kqctl", "移動先（1 または 2）を指定してください。")
                 : QCoreApplication::translate(
                       "Kqctl", "モード（comm または external）を指定してください。"));
    const QString arg = o.positional[0];
    if (move) {
        // Only the exact strings "1" and "2" pass, so toInt below always succeeds; "01" or " 1"
        // are refused.
        if (arg != u"1" && arg != u"2")
            return usageError(
                QCoreApplication::translate("Kqctl", "移動先は 1 または 2 です：%1").arg(arg));
        job.position = arg.toInt();
        return std::nullopt;
    }
    if (arg != u"comm" && arg != u"external")
        return usageError(
            QCoreApplication::translate("Kqctl", "モードは comm または external です：%1")
                .arg(arg));
    // Only "comm" or "external" can reach here, so false means communication mode.
    job.external = arg == u"external";
    return std::nullopt;
}

// The end of an exchange that answers only with success or a failure.
std::function<void(std::optional<Failure>)> done(Runner& run, Controller& c, Operation operation,
                                                 QString success) {
    // Run and controller are captured by reference, so both must still exist when the session
    // answers; the success text is moved in by value.
    return [&run, &c, operation, success = std::move(success)](std::optional<Failure> f) {
        if (f)
            run.fail(c, *f, operation);
        else
            c.message = success;
        // finish runs on success and failure alike, so the controller is ended whichever way the
        // exchange goes.
        run.finish(c);
    };
}

void startVersion(Runner& run, Controller& c) {
    c.session->Version([&run, &c](session::VersionResult r) {
        // Only a link failure that carries its Failure goes through fail; a LinkFailed result
        // without one falls to the else branch and, not being Known, is marked Failed with kind
        // "version".
        if (r.kind == session::VersionResult::Kind::LinkFailed && r.failure) {
            run.fail(c, *r.failure, Operation::Version);
        } else {
            c.message = r.message();
            if (r.kind == session::VersionResult::Kind::Known) {
                c.json.insert(QStringLiteral("version"), r.version);
            } else {
                // The reply's own message stays as the text, but the controller counts as failed.
                c.result = Result::Failed;
                c.errorKind = QStringLiteral("version");
            }
        }
        run.finish(c);
    });
}

void startControl(const Options& o, const ControlJob& job, Runner& run, Controller& c) {
    switch (o.command) {
    case Command::Version:
        return startVersion(run, c);
    case Command::Mode:
        // The operation and the success text are chosen together, so a failure is reported under
        // the mode actually asked for.
        if (job.external)
            return c.session->ModeExternal(
                done(run, c, Operation::ModeExternal,
                     QCoreApplication::translate("Kqctl", "外部起動モードに変更されました。")));
        return c.session->ModeCommunication(
            done(run, c, Operation::ModeCommunication,
                 QCoreApplication::translate("Kqctl", "通信モードに変更されました。")));
    case Command::Home:
        return c.session->HomeReturn(
            done(run, c, Operation::Home,
                 QCoreApplication::translate("Kqctl", "原点復帰が完了しました。")));
    case Command::Move:
        return c.session->Move(
            job.position, true,
            done(run, c, Operation::Move,
                 QCoreApplication::translate("Kqctl", "位置%1への移動が完了しました。")
                     .arg(job.position)));
    // Any command without its own case lands here and sends an alarm reset, so a new command needs
    // a case of its own.
    default:
        return c.session->AlarmReset(
            done(run, c, Operation::AlarmReset,
                 QCoreApplication::translate("Kqctl", "アラームをリセットしました。")));
    }
}

} // namespace

int runControl(const Options& o) {
    ControlJob job;
    ControllerWork work;
    // The string list the hook receives is ignored; the options' own positional words are checked
    // instead.
    work.prepare = [&](const QStringList&) { return prepareControl(o, job); };
    // Called for each controller, with the one job shared by all of them.
    work.start = [&](Runner& run, Controller& c) { startControl(o, job, run, c); };
    return runOnControllers(o, o.part<ControlOptions>().controllers, work);
}

} // namespace zz::kqctl
