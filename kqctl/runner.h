#pragma once

// kqctl's controllers: the members of one session::Fleet, which owns their
// ports and sessions, runs them all at the same time in the one event loop
// of this thread, and stops them. The runner keeps what is kqctl's own: the
// emulated controllers of --simulate, the signals that stop a run, and each
// controller's report, handed to the reporter. What is said of them is the
// reporter's.

#include "kqctl/kqctl.h"
#include "kqctl/options.h"
#include "kqctl/reporter.h"

#include "session/fleet.h"

#include <QEventLoop>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zz::kqctl {

// One controller of the run: the fleet's member `index`, and its report.
struct Controller : ControllerReport {
    std::size_t index = 0;               // its member of the fleet
    session::Session* session = nullptr; // the member's, the fleet's own
    bool byNumber = false;               // named by its port number (1 to 3)
};

class Runner {
public:
    // A controller each member of `fleet`, named by its device text.
    Runner(session::Fleet& fleet, Reporter& reporter);
    ~Runner();

    // How many controllers the run has.
    std::size_t size() const { return controllers_.size(); }

    // Starts `body` on every controller and waits until all have finished.
    void start(const std::function<void(Controller&)>& body);
    // `c` has ended: its port closes, and its report is the run's.
    void finish(Controller& c);
    // `c` failed with `failure` during `operation`.
    void fail(Controller& c, const session::Failure& failure, session::Operation operation);
    // What `c`'s work does on a signal, instead of its session's stop():
    // for this run.
    void onStop(Controller& c, std::function<void()> stop);
    // `c`'s work names its own sequence of blocks (a read-back, a rollback).
    void namePhase(Controller& c, session::Phase phase);

    // A signal came: 0 until then.
    int stopSignal() const { return stopSignal_; }

    // The controllers' reports, in their order.
    std::vector<const ControllerReport*> reports() const;

private:
    // The first SIGINT or SIGTERM: the fleet stops. Nothing more is sent;
    // the exchange that waits ends, and each controller then reports what
    // was done.
    void stop(int signal);

    session::Fleet& fleet_;
    Reporter& reporter_;
    std::vector<std::unique_ptr<Controller>> controllers_;
    // Each member's report, as its job handed it back.
    std::vector<ControllerReport> finished_;
    // The job's end of each member, called by finish().
    std::vector<std::function<void(ControllerReport)>> done_;
    QEventLoop loop_;
    int stopSignal_ = 0;
};

// A family's work on controllers.
struct ControllerWork {
    // The command's own checks, before any port is opened, given the
    // controllers' names: the status to end with, or nothing to go on.
    std::function<std::optional<int>(const QStringList& names)> prepare;
    // The work on each controller, started by the runner.
    std::function<void(Runner&, Controller&)> start;
};

// A command on the controllers of -d (or --simulate): their names read and
// checked (one device named twice is refused), the command's own checks,
// the fleet's members made (each an emulated controller with --simulate),
// `work` run on every controller, and the report; the exit status.
int runOnControllers(const Options& o, const ControllerOptions& given, const ControllerWork& work);

// The members of `fleet`, run by `start` and reported as `command`, each
// exchange timed out after `timeoutMs` (0: each command's own); the exit
// status, a controller that differs counting `differsStatus`.
int runAndReport(session::Fleet& fleet, const Options& o, const QString& command, int timeoutMs,
                 const std::function<void(Runner&)>& start, int differsStatus = kFailed);

} // namespace zz::kqctl
