// kqctl: the controllers of a command, each on its own port and session,
// all of them at the same time in the one event loop of this thread.

#include "kqctl/runner.h"

#include "kqctl/kqctl.h"

#include "common/settingsstore.h"
#include "devices/devices.h"
#include "link/serialport.h"
#include "session/connection.h"
#include "sim/engine.h"
#include "sim/ptyserver.h"

#include <QCoreApplication>

namespace zz::kqctl {

using session::Failure;
using session::FailureKind;

Controller::Controller() = default;
Controller::~Controller() = default;

std::unique_ptr<Controller> makeController(const QString& n, const QMap<int, QString>& stored,
                                           bool simulate, int timeoutMs, QString* error) {
    auto c = std::make_unique<Controller>();
    c->name = n;
    QString device = n;
    if (simulate) {
        c->engine = std::make_unique<sim::Engine>();
        c->engine->setPaced(true);
        c->server = std::make_unique<sim::PtyServer>(*c->engine);
        if (!c->server->start()) {
            *error = QCoreApplication::translate("Kqctl", "模擬コントローラーを起動できません：%1")
                         .arg(c->server->errorText());
            return nullptr;
        }
        device = c->server->devicePath();
    }
    session::Connection connection = session::connectionTo(device, stored);
    c->byNumber = connection.byNumber;
    c->portNo = connection.session->portNo();
    c->port = std::move(connection.port);
    c->session = std::move(connection.session);
    c->session->setTimeoutMs(timeoutMs);
    return c;
}

Runner::Runner(Controllers& controllers, Reporter& reporter)
    : controllers_(controllers)
    , reporter_(reporter) {}

std::vector<const ControllerReport*> Runner::reports() const {
    std::vector<const ControllerReport*> list;
    for (const auto& c : controllers_)
        list.push_back(c.get());
    return list;
}

void Runner::watch(Controller& c) {
    QObject::connect(c.session.get(), &session::Session::progress,
                     [this, raw = &c](int done, int total) {
                         raw->step = done;
                         raw->steps = total;
                         reporter_.drawProgress(reports());
                         holdBack(*raw);
                     });
    QObject::connect(c.session.get(), &session::Session::phaseBegan,
                     [raw = &c](session::Phase phase) { raw->phase = phase; });
    QObject::connect(c.session.get(), &session::Session::linkChecked,
                     [this, raw = &c] { holdBack(*raw); });
}

void Runner::start(const std::function<void(Controller&)>& body) {
    pending_ = int(controllers_.size());
    catchStopSignals(&loop_, [this](int signal) { stop(signal); });
    for (auto& c : controllers_)
        watch(*c);
    for (auto& c : controllers_)
        body(*c);
    if (pending_ > 0)
        loop_.exec();
    reporter_.drawProgress(reports(), true);
}

void Runner::finish(Controller& c) {
    if (c.finished)
        return;
    c.finished = true;
    c.session->PortClose();
    if (--pending_ == 0)
        loop_.quit();
}

void Runner::stop(int signal) {
    stopSignal_ = signal;
    for (auto& c : controllers_) {
        if (c->finished)
            continue;
        c->interrupted = true;
        if (c->onStop)
            c->onStop();
        else if (!c->session->isWaiting())
            c->session->closePort();
    }
}

void Runner::fail(Controller& c, const Failure& failure, session::Operation operation) {
    // What the closed port stopped, after a signal, is no failure of the device.
    if (c.interrupted &&
        (failure.kind == FailureKind::PortLost || failure.kind == FailureKind::CannotOpen ||
         failure.kind == FailureKind::Stopped))
        return Reporter::interrupted(c);
    Reporter::failed(c, failure, operation, c.byNumber);
}

void Runner::holdBack(Controller& c) {
    if (c.interrupted && !c.onStop)
        c.session->closePort();
}

int runAndReport(Controllers& controllers, const Options& o, const QString& command,
                 const std::function<void(Runner&)>& start) {
    Reporter reporter(o.json, command, commandInfo(o.command).jsonLines);
    Runner run(controllers, reporter);
    start(run);
    return reporter.report(run.reports(), run.stopSignal(), historyNotice());
}

namespace {

// The names of -d, checked; nothing, with the status in `status`, when they
// cannot be used: none given (without --simulate), one device named twice.
std::optional<QStringList> controllerNames(const ControllerOptions& given,
                                           const QMap<int, QString>& stored, int* status) {
    auto names = deviceNames(given.devices, status);
    if (!names)
        return std::nullopt;
    if (names->isEmpty()) {
        if (!given.simulate) {
            *status = usageError(QCoreApplication::translate(
                "Kqctl", "コントローラーを -d DEV で指定してください。"));
            return std::nullopt;
        }
        names = QStringList{QStringLiteral("1")};
    }
    // One device under two names would be talked to twice at once.
    QMap<QString, QString> first; // the device -> the name it was first given as
    for (const QString& n : *names) {
        const QString device = devices::deviceIdentity(n, stored);
        if (first.contains(device)) {
            *status = usageError(
                QCoreApplication::translate("Kqctl", "同じデバイスが二度指定されています：%1 と %2")
                    .arg(first.value(device), n));
            return std::nullopt;
        }
        first.insert(device, n);
    }
    return names;
}

} // namespace

int runOnControllers(const Options& o, const ControllerOptions& given, const ControllerWork& work) {
    const QMap<int, QString> stored = storedPortDevices(*makeUserSettingsStore());
    int status = 0;
    const auto names = controllerNames(given, stored, &status);
    if (!names)
        return status;
    if ((commandInfo(o.command).needs & NeedsParameterFile) && !oneParameterFile(o, &status))
        return status;
    if (const auto ended = work.prepare(*names))
        return *ended;
    Controllers controllers;
    for (const QString& n : *names) {
        QString error;
        auto c = makeController(n, stored, given.simulate, given.timeoutMs, &error);
        if (!c)
            return failed(error);
        c->index = controllers.size();
        controllers.push_back(std::move(c));
    }
    return runAndReport(controllers, o, o.name, [&](Runner& run) {
        run.start([&](Controller& c) { work.start(run, c); });
    });
}

} // namespace zz::kqctl
