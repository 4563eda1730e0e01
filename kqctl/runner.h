#pragma once

// kqctl's controllers: each on its own port and session, all of them at the
// same time in the one event loop of this thread; a signal stops them. What
// is said of them is the reporter's.

#include "kqctl/options.h"
#include "kqctl/reporter.h"

#include "session/session.h"

#include <QEventLoop>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zz::link {
class SerialPort;
}
namespace zz::sim {
class Engine;
class PtyServer;
} // namespace zz::sim

namespace zz::kqctl {

// One controller of the run: its port and session, and its report.
struct Controller : ControllerReport {
    Controller();
    ~Controller();
    std::size_t index = 0; // its place among the run's controllers
    int portNo = 1;
    bool byNumber = false;
    std::unique_ptr<sim::Engine> engine;
    std::unique_ptr<sim::PtyServer> server;
    std::unique_ptr<link::SerialPort> port;
    std::unique_ptr<session::Session> session;
    // What the command does on a signal; unset: nothing more is sent, the
    // exchange that waits ends, and the procedure with it.
    std::function<void()> onStop;
};

using Controllers = std::vector<std::unique_ptr<Controller>>;

// The controller of device `n` on its own port and session: a port number
// through the stored mapping, anything else as the port factory takes it;
// with `simulate` an emulated controller of its own. Nothing, with the
// reason, when the emulator cannot start.
std::unique_ptr<Controller> makeController(const QString& n, const QMap<int, QString>& stored,
                                           bool simulate, int timeoutMs, QString* error);

class Runner {
public:
    Runner(Controllers& controllers, Reporter& reporter);

    // How many controllers the run has.
    std::size_t size() const { return controllers_.size(); }

    // Starts `body` on every controller and waits until all have finished.
    void start(const std::function<void(Controller&)>& body);
    // `c` has ended: its port closes.
    void finish(Controller& c);
    // `c` failed with `failure` during `operation`.
    void fail(Controller& c, const session::Failure& failure, session::Operation operation);

    // A signal came: 0 until then.
    int stopSignal() const { return stopSignal_; }

    // The controllers' reports, in their order.
    std::vector<const ControllerReport*> reports() const;

private:
    // The first SIGINT or SIGTERM: nothing more is sent. The exchange that
    // waits ends; each controller then reports what was done.
    void stop(int signal);
    // After a signal, the exchange that ended is the last: the port closes
    // before the procedure sends the next.
    void holdBack(Controller& c);
    void watch(Controller& c);

    Controllers& controllers_;
    Reporter& reporter_;
    QEventLoop loop_;
    int pending_ = 0;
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
// the ports opened, `work` run on every controller, and the report; the
// exit status.
int runOnControllers(const Options& o, const ControllerOptions& given, const ControllerWork& work);

// `controllers`, opened, run by `start` and reported as `command`; the exit status.
int runAndReport(Controllers& controllers, const Options& o, const QString& command,
                 const std::function<void(Runner&)>& start);

} // namespace zz::kqctl
