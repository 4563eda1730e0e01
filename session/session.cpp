// The session itself: the port it opens, the one exchange it runs at a time
// (framing, the time-out, a device lost), and the results as values.

#include "session/session.h"

#include "devices/devices.h"
#include "link/portlist.h"

#include <QCoreApplication>
#include <QStringList>

#include <chrono>
#include <memory>

namespace zz::session {

namespace {

// Nanoseconds on the monotonic clock, so wall-clock changes do not stretch or cut the settle limit
// or the framer's deadlines.
qint64 steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString joinLines(const QStringList& lines) {
    return lines.join(QStringLiteral("\r\n"));
}

} // namespace

// --- Results ----------------------------------------------------------------------------

const char* phaseKey(Phase phase) {
    switch (phase) {
    case Phase::Read:
        return "read";
    case Phase::Snapshot:
        return "snapshot";
    case Phase::Write:
        return "write";
    case Phase::ReadBack:
        return "readBack";
    case Phase::Rollback:
        return "rollback";
    }
    // Each enumerator returns above, so this is reached only for a value outside the enum, which
    // is given the key "read".
    return "read";
}

QString phaseText(Phase phase) {
    switch (phase) {
    case Phase::Read:
        return QCoreApplication::translate("Session", "読み込み");
    case Phase::Snapshot:
        return QCoreApplication::translate("Session", "転送前の保存");
    case Phase::Write:
        return QCoreApplication::translate("Session", "転送");
    case Phase::ReadBack:
        return QCoreApplication::translate("Session", "読み戻し");
    case Phase::Rollback:
        return QCoreApplication::translate("Session", "ロールバック");
    }
    // A value outside the enum gets empty words.
    return {};
}

QString VersionResult::message() const {
    switch (kind) {
    case Kind::Known:
        return QCoreApplication::translate("Session", "このコントローラーのバージョンは、%1です。")
            .arg(version);
    case Kind::NoAnswer:
        return QCoreApplication::translate("Session",
                                           "コントローラーのバージョン情報がありません。");
    case Kind::AlarmReset:
        return QCoreApplication::translate("Session", "コントローラのバージョン情報がありません。");
    case Kind::AlarmStays:
        return joinLines({QCoreApplication::translate(
                              "Session", "コントローラのバージョン情報の収得に失敗しました。"),
                          QCoreApplication::translate(
                              "Session", "リセットボタンを押してアラームが解除できないときは、"
                                         "一度電源を切ってから再投入してください。")});
    case Kind::AlarmOther:
        return joinLines({QCoreApplication::translate("Session", "エラーが発生しました。"),
                          QCoreApplication::translate(
                              "Session", "リセットボタンを押し、アラームを解除してください。"),
                          QCoreApplication::translate(
                              "Session", "リセット後アラームランプが消えないときは、"
                                         "電源を一度切ってから再度電源を投入してください。")});
    case Kind::Unknown:
        return QCoreApplication::translate("Session",
                                           "このコントローラのﾊﾞｰｼﾞｮﾝ情報がありませんでした。");
    case Kind::LinkFailed:
        // A LinkFailed result without a failure gives an empty message.
        return failure ? wordFailure(*failure, Operation::Version).messages.join(u"\r\n")
                       : QString();
    }
    return {};
}

// --- The session ----------------------------------------------------------------------

Session::Session(Port& port, int portNo, QObject* parent)
    : QObject(parent)
    , port_(port)
    , portNo_(portNo >= 1 && portNo <= 3 ? portNo : 1)
    , timer_(new QTimer(this))
    , quiet_(new QTimer(this)) {
    // Single-shot: each exchange arms it anew, and onTimeout rearms it itself when the framer is
    // still waiting.
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &Session::onTimeout);
    quiet_->setSingleShot(true);
    quiet_->setTimerType(Qt::PreciseTimer);
    connect(quiet_, &QTimer::timeout, this, &Session::onQuiet);
    connect(&port_, &link::SerialPort::openFinished, this, &Session::onOpenFinished);
    connect(&port_, &link::SerialPort::readyRead, this, &Session::onReadyRead);
    connect(&port_, &link::SerialPort::errorOccurred, this, &Session::onPortError);
    // Told once the session has dealt with the failure.
    connect(&port_, &link::SerialPort::errorOccurred, this, &Session::portFailed);
}

Session::~Session() {
    timer_->stop();
    quiet_->stop();
}

bool Session::setPortNo(int portNo) {
    if (portNo < 1 || portNo > 3)
        return false;
    // The known version belongs to the device on the old port. Moving from 1 to 2 clears it;
    // setting 1 again while on 1 keeps it.
    if (portNo != portNo_)
        knownVersion_.clear();
    portNo_ = portNo;
    return true;
}

// --- Port ------------------------------------------------------------------------------

void Session::openPort(Done done) {
    // An open port skips the quiet wait, and `done` runs before this returns.
    if (port_.isOpen())
        return done(std::nullopt);
    opening_ = std::move(done);
    port_.startOpen(portNo_);
}

void Session::onOpenFinished(bool ok) {
    // Taking the callback out means a second openFinished is not answered twice. An openFinished
    // that no openPort of this session asked for is ignored.
    Done done = std::exchange(opening_, nullptr);
    if (!done)
        return; // nobody of this session opened it
    if (ok && port_.isOpen()) {
        // What the line still carries (the rest of a reply to a command of
        // before, which a program ended before it came) is nobody's answer:
        // it is let pass until the line has been quiet for a while.
        settling_ = std::move(done);
        // The start time caps the settle; what is already buffered is dropped, and the quiet of
        // kQuietMs (20 ms) starts.
        settleStartNs_ = steadyNs();
        port_.readAll();
        quiet_->start(kQuietMs);
        return;
    }
    // Device, open error and reason are read before close() below.
    Failure f{.kind = FailureKind::CannotOpen,
              .portNo = portNo_,
              .device = port_.deviceName(portNo_),
              .openError = port_.openError(),
              .reason = port_.errorText()};
    // A device that is not there: what is there, to choose from.
    if (f.openError == link::OpenError::NotFound && !devices::isNetworkDevice(f.device))
        if (const auto present = port_.presentDevices())
            f.presentDevices = link::presentDevicesText(*present);
    port_.close();
    done(std::move(f));
}

void Session::onQuiet() {
    // The line stayed quiet for kQuietMs: the open succeeds, and the next command meets an empty
    // line.
    Done done = std::exchange(settling_, nullptr);
    if (done)
        done(std::nullopt);
}

void Session::PortClose() {
    // Unlike closePort(), this leaves a waiting exchange and its open port alone.
    if (isWaiting())
        return;
    if (port_.isOpen())
        port_.close();
}

// --- Exchange --------------------------------------------------------------------------

void Session::exchange(const QByteArray& command, int timeoutMs,
                       std::function<void(link::Reply)> done) {
    // Stopped: refused as nothing was sent (failureOf names it Stopped).
    if (framer_.waiting() || stopping_)
        return done({link::Outcome::Busy, {}, {}});
    if (!port_.isOpen())
        return done({link::Outcome::NotOpen, {}, {}});
    // Whatever is still waiting belongs to an earlier exchange.
    port_.readAll();
    // A non-zero override replaces the command's own time-out before scaling; for example, with
    // 1000 set, a 15 s move waits scaledTimeout(1000).
    if (timeoutOverrideMs_ > 0)
        timeoutMs = timeoutOverrideMs_;
    timeoutMs = link::scaledTimeout(timeoutMs);
    // The callback and the framer are set before the write, so a failed write can end the exchange
    // through lose() and finishExchange.
    pending_ = std::move(done);
    framer_.start(timeoutMs, steadyNs());
    timer_->start(timeoutMs);
    const QByteArray bytes = link::frame(command);
    // A short write counts as a lost port; `done` then runs before exchange() returns.
    if (port_.write(bytes) != bytes.size()) {
        if (auto reply = framer_.lose(port_.errorText()))
            finishExchange(std::move(*reply));
        return;
    }
    // Bytes already buffered are handed to the framer now rather than at the next readyRead.
    if (port_.bytesAvailable() > 0)
        onReadyRead();
}

void Session::onReadyRead() {
    const QByteArray bytes = port_.readAll();
    // During the settle every byte is dropped. With bytes at 290 ms the quiet restarts and ends at
    // 310 ms. Bytes at 305 ms no longer restart it, so the settle lasts at most about 320 ms.
    if (settling_) {
        // Another byte of what was under way: the quiet begins again, as
        // long as the line lets it end at all.
        if (steadyNs() - settleStartNs_ < qint64(kSettleLimitMs) * 1000000)
            quiet_->start(kQuietMs);
        return;
    }
    // The bytes were already read above, so they are dropped rather than left for the next
    // exchange.
    if (!framer_.waiting())
        return; // no exchange waits: nobody's answer
    // The framer hands back a reply only once it is complete.
    if (auto reply = framer_.receive(bytes, steadyNs()))
        finishExchange(std::move(*reply));
}

void Session::onPortError(const QString& message) {
    // An error while settling fails the open as PortLost. The quiet timer is stopped, and the port
    // closed, before `done` runs.
    if (Done done = std::exchange(settling_, nullptr)) {
        quiet_->stop();
        if (port_.isOpen())
            port_.close();
        return done(Failure{
            .kind = FailureKind::PortLost, .device = port_.deviceName(portNo_), .reason = message});
    }
    // lose() gives a reply only when an exchange was waiting.
    if (auto reply = framer_.lose(message)) {
        finishExchange(std::move(*reply));
        return;
    }
    // A device that fails while no exchange waits: the next procedure
    // opens it afresh.
    if (port_.isOpen())
        port_.close();
}

void Session::onTimeout() {
    const qint64 now = steadyNs();
    // The framer's own clock decides the expiry. If it still waits, the timer is rearmed for the
    // remaining time, at least 1 ms so it never fires at once with nothing due.
    if (auto reply = framer_.expire(now)) {
        finishExchange(std::move(*reply));
        return;
    }
    if (framer_.waiting())
        timer_->start(std::max(1, framer_.remainingMs(now)));
}

void Session::finishExchange(link::Reply reply) {
    // The exchange is over, so its time-out must not fire for it.
    timer_->stop();
    // A device that went away cannot answer: it is closed at once.
    if (reply.outcome == link::Outcome::PortLost && port_.isOpen())
        port_.close();
    // pending_ is emptied before the call, so `done` may start the next exchange, which sets
    // pending_ anew.
    auto done = std::exchange(pending_, nullptr);
    if (done)
        done(std::move(reply));
}

std::optional<Failure> Session::failureOf(const QByteArray& command, const link::Reply& reply,
                                          link::Verdict verdict) const {
    Failure f;
    // Command and reply are filled for every verdict; Good discards them by returning no failure.
    f.command = command;
    f.reply = reply.text;
    switch (verdict) {
    case link::Verdict::Good:
        return std::nullopt;
    case link::Verdict::ControllerError:
        f.kind = FailureKind::ControllerError;
        break;
    case link::Verdict::Malformed:
        f.kind = FailureKind::Malformed;
        break;
    case link::Verdict::TimedOut:
        f.kind = FailureKind::TimedOut;
        break;
    case link::Verdict::Failed:
        f.kind = FailureKind::PortLost;
        f.reason = reply.portError;
        f.device = port_.deviceName(portNo_);
        break;
    case link::Verdict::Refused:
        // A refusal after stop() sent nothing, so the Stopped failure carries no command or reply.
        if (stopping_) {
            f.kind = FailureKind::Stopped;
            f.command.clear();
            f.reply.clear();
        } else {
            f.kind = FailureKind::Busy;
        }
        break;
    }
    return f;
}

bool Session::begin() {
    // Only one procedure runs at a time. Clearing stopping_ keeps a stop meant for a previous
    // procedure out of this one.
    if (busy_)
        return false;
    busy_ = true;
    stopping_ = false;
    return true;
}

void Session::end() {
    // With busy_ false, a later stop() does nothing until the next begin().
    busy_ = false;
    stopping_ = false;
}

void Session::stop() {
    // Without a running procedure, stop() is ignored.
    if (busy_)
        stopping_ = true;
}

} // namespace zz::session
