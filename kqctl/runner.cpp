// kqctl: the controllers of a command, the members of one fleet, all of them
// at the same time in the one event loop of this thread.

#include "kqctl/runner.h"

#include "kqctl/kqctl.h"

#include "common/settingsstore.h"
#include "sim/engine.h"
#include "sim/ptyserver.h"

#include <QCoreApplication>

namespace zz::kqctl {

using session::Failure;
using session::FailureKind;

// Builds one Controller for each fleet member, in member order, so that index m names the same
// member in controllers_, finished_ and done_. The two parallel vectors are sized to match here,
// and the callbacks later index them directly by m. The progress connection uses loop_ as its
// context object, so it is dropped when the Runner's own loop is destroyed.
Runner::Runner(session::Fleet& fleet, Reporter& reporter)
    : fleet_(fleet)
    , reporter_(reporter) {
    for (int m = 0; m < fleet.size(); ++m) {
        auto c = std::make_unique<Controller>();
        c->name = fleet.spec(m).device;
        c->index = std::size_t(m);
        c->session = &fleet.session(m);
        c->byNumber = fleet.byNumber(m);
        controllers_.push_back(std::move(c));
    }
    finished_.resize(controllers_.size());
    done_.resize(controllers_.size());
    QObject::connect(&fleet, &session::Fleet::progress, &loop_,
                     [this](int m, session::Phase phase, int done, int total) {
                         // Progress updates only the live Controller. The list passed on holds
                         // every controller, finished or not, and drawProgress decides whether
                         // this call is frequent enough to redraw.
                         Controller& c = *controllers_[std::size_t(m)];
                         c.phase = phase;
                         c.step = done;
                         c.steps = total;
                         std::vector<const ControllerReport*> live;
                         for (const auto& each : controllers_)
                             live.push_back(each.get());
                         reporter_.drawProgress(live);
                     });
}

Runner::~Runner() = default;

// Points into finished_, so the pointers stay valid only while the Runner lives. A member whose
// job never handed back its report keeps a default-built ControllerReport.
std::vector<const ControllerReport*> Runner::reports() const {
    std::vector<const ControllerReport*> list;
    for (const ControllerReport& r : finished_)
        list.push_back(&r);
    return list;
}

void Runner::start(const std::function<void(Controller&)>& body) {
    // The handler is installed before any member starts, so a signal during the run calls stop().
    catchStopSignals(&loop_, [this](int signal) { stop(signal); });
    // Three callbacks are passed: one stores the member's done and runs body, one stores the
    // handed-back report at finished_[m], and one quits the loop once all have ended.
    fleet_.run<ControllerReport>(
        [this, &body](int m, std::function<void(ControllerReport)> done) {
            done_[std::size_t(m)] = std::move(done);
            body(*controllers_[std::size_t(m)]);
        },
        [this](int m, ControllerReport report) { finished_[std::size_t(m)] = std::move(report); },
        [this] { loop_.quit(); });
    // If every member already ended inside run(), the quit has already passed, and exec() would
    // then wait forever.
    if (fleet_.isRunning())
        loop_.exec();
    // The closing draw uses the finished reports, not the live controllers.
    reporter_.drawProgress(reports(), true);
}

void Runner::finish(Controller& c) {
    // Finishing twice does nothing. The port closes before the report is handed back.
    if (c.finished)
        return;
    c.finished = true;
    c.session->PortClose();
    // std::exchange clears the stored done, so it is called at most once. Passing c copies only
    // its ControllerReport part.
    if (auto done = std::exchange(done_[c.index], nullptr))
        done(c);
}

void Runner::stop(int signal) {
    // Once set, stopSignal() is non-zero for the rest of the run. Only controllers still running
    // are marked interrupted.
    stopSignal_ = signal;
    for (auto& c : controllers_) {
        if (!c->finished)
            c->interrupted = true;
    }
    fleet_.stop();
}

void Runner::onStop(Controller& c, std::function<void()> stop) {
    fleet_.onStop(int(c.index), std::move(stop));
}

void Runner::namePhase(Controller& c, session::Phase phase) {
    fleet_.namePhase(int(c.index), phase);
}

void Runner::fail(Controller& c, const Failure& failure, session::Operation operation) {
    // What the stop ended, after a signal, is no failure of the device.
    if (failure.kind == FailureKind::Stopped)
        return Reporter::interrupted(c);
    Reporter::failed(c, failure, operation, c.byNumber);
}

int runAndReport(session::Fleet& fleet, const Options& o, const QString& command, int timeoutMs,
                 const std::function<void(Runner&)>& start, int differsStatus) {
    // The timeout is set on every session before the runner exists. After start returns, the
    // reports and the signal are read for the exit status.
    for (int m = 0; m < fleet.size(); ++m)
        fleet.session(m).setTimeoutMs(timeoutMs);
    Reporter reporter(o.json, command, commandInfo(o.command).jsonLines, differsStatus);
    Runner run(fleet, reporter);
    start(run);
    return reporter.report(run.reports(), run.stopSignal(), historyNotice());
}

namespace {

// The names of -d, checked; nothing, with the status in `status`, when they
// cannot be used: none given (without --simulate), one device named twice.
std::optional<std::vector<session::MemberSpec>>
controllerNames(const ControllerOptions& given, const QMap<int, QString>& stored, int* status) {
    auto names = deviceNames(given.devices, status);
    if (!names)
        return std::nullopt;
    // With --simulate and no -d, a single member named "1" is used.
    if (names->isEmpty()) {
        if (!given.simulate) {
            *status = usageError(QCoreApplication::translate(
                "Kqctl", "コントローラーを -d DEV で指定してください。"));
            return std::nullopt;
        }
        names = QStringList{QStringLiteral("1")};
    }
    std::vector<session::MemberSpec> members;
    // Each member starts with its name as the device it opens.
    for (const QString& n : *names)
        members.push_back({n, n});
    // One device under two names would be talked to twice at once.
    const auto twice = session::sameDevice(
        members, stored, [](const session::MemberSpec& first, const session::MemberSpec& again) {
            return QCoreApplication::translate("Kqctl",
                                               "同じデバイスが二度指定されています：%1 と %2")
                .arg(first.name, again.name);
        });
    if (twice) {
        *status = usageError(*twice);
        return std::nullopt;
    }
    return members;
}

// kqctl --simulate: an emulated controller of its own for each member, on a
// pseudo-terminal, which the member's connection opens.
struct Emulator {
    sim::Engine engine;
    std::unique_ptr<sim::PtyServer> server;
};

// Each member gets its own paced engine and pty server, and its device becomes the pty's path. On
// the first failure the error is returned, and the emulators already started stay in the caller's
// vector.
std::optional<QString> emulate(std::vector<session::MemberSpec>& members,
                               std::vector<std::unique_ptr<Emulator>>& emulators) {
    for (session::MemberSpec& m : members) {
        auto e = std::make_unique<Emulator>();
        e->engine.setPaced(true);
        e->server = std::make_unique<sim::PtyServer>(e->engine);
        if (!e->server->start())
            return QCoreApplication::translate("Kqctl", "模擬コントローラーを起動できません：%1")
                .arg(e->server->errorText());
        m.opens = e->server->devicePath();
        emulators.push_back(std::move(e));
    }
    return std::nullopt;
}

} // namespace

// Every refusal returns before any port is opened, in this order: names, parameter file, then the
// command's prepare.
int runOnControllers(const Options& o, const ControllerOptions& given, const ControllerWork& work) {
    const QMap<int, QString> stored = storedPortDevices(*makeUserSettingsStore());
    int status = 0;
    auto members = controllerNames(given, stored, &status);
    if (!members)
        return status;
    if ((commandInfo(o.command).needs & NeedsParameterFile) && !oneParameterFile(o, &status))
        return status;
    QStringList names;
    for (const session::MemberSpec& m : *members)
        names << m.name;
    if (const auto ended = work.prepare(names))
        return *ended;
    // emulators is declared before fleet, so it is destroyed after it: the pseudo-terminals
    // outlive the connections that open them.
    std::vector<std::unique_ptr<Emulator>> emulators;
    if (given.simulate) {
        if (const auto error = emulate(*members, emulators))
            return failed(*error);
    }
    session::Fleet fleet(stored);
    // Each device was named once: nothing is refused.
    fleet.setMembers(*members);
    return runAndReport(fleet, o, o.name, given.timeoutMs, [&](Runner& run) {
        run.start([&](Controller& c) { work.start(run, c); });
    });
}

} // namespace zz::kqctl
