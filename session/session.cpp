#include "session/session.h"

#include "control/replies.h"
#include "link/portlist.h"

#include <QEventLoop>
#include <QStringList>

#include <chrono>
#include <memory>

namespace zz::session {

namespace {

qint64 steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString joinLines(const QStringList& lines) {
    return lines.join(QStringLiteral("\r\n"));
}

Failure busyFailure() {
    Failure f;
    f.kind = FailureKind::Busy;
    return f;
}

// Waits in a local event loop for the result a procedure hands to its callback.
template <class R, class Start> R waitFor(Start start) {
    std::optional<R> result;
    QEventLoop loop;
    start([&](R r) {
        result = std::move(r);
        loop.quit();
    });
    if (!result)
        loop.exec();
    return std::move(*result);
}

} // namespace

// --- Results ----------------------------------------------------------------------------

QString VersionResult::message() const {
    switch (kind) {
    case Kind::Known:
        return QStringLiteral("このコントローラーのバージョンは、") + version +
               QStringLiteral("です。");
    case Kind::NoAnswer:
        return QStringLiteral("コントローラーのバージョン情報がありません。");
    case Kind::AlarmReset:
        return QStringLiteral("コントローラのバージョン情報がありません。");
    case Kind::AlarmStays:
        return joinLines({QStringLiteral("コントローラのバージョン情報の収得に失敗しました。"),
                          QStringLiteral("リセットボタンを押してアラームが解除できないときは、"
                                         "一度電源を切ってから再投入してください。")});
    case Kind::AlarmOther:
        return joinLines({QStringLiteral("エラーが発生しました。"),
                          QStringLiteral("リセットボタンを押し、アラームを解除してください。"),
                          QStringLiteral("リセット後アラームランプが消えないときは、"
                                         "電源を一度切ってから再度電源を投入してください。")});
    case Kind::Unknown:
        return QStringLiteral("このコントローラのﾊﾞｰｼﾞｮﾝ情報がありませんでした。");
    case Kind::LinkFailed:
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
    , timer_(new QTimer(this)) {
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &Session::onTimeout);
    connect(&port_, &link::SerialPort::openFinished, this, &Session::onOpenFinished);
    connect(&port_, &link::SerialPort::readyRead, this, &Session::onReadyRead);
    connect(&port_, &link::SerialPort::errorOccurred, this, &Session::onPortError);
    // Told once the session has dealt with the failure.
    connect(&port_, &link::SerialPort::errorOccurred, this, &Session::portFailed);
}

Session::~Session() {
    timer_->stop();
}

bool Session::setPortNo(int portNo) {
    if (portNo < 1 || portNo > 3)
        return false;
    portNo_ = portNo;
    return true;
}

template <class R> std::function<void(R)> Session::later(std::function<void(R)> done) {
    return [this, done = std::move(done)](R result) {
        QMetaObject::invokeMethod(
            this, [done, result = std::move(result)]() mutable { done(std::move(result)); },
            Qt::QueuedConnection);
    };
}

// --- Port ------------------------------------------------------------------------------

void Session::openPort(Done done) {
    if (port_.isOpen())
        return done(std::nullopt);
    opening_ = std::move(done);
    port_.startOpen(portNo_);
}

void Session::onOpenFinished(bool ok) {
    Done done = std::exchange(opening_, nullptr);
    if (!done)
        return; // nobody of this session opened it
    if (ok && port_.isOpen())
        return done(std::nullopt);
    Failure f{.kind = FailureKind::CannotOpen,
              .portNo = portNo_,
              .device = port_.deviceName(portNo_),
              .openError = port_.openError(),
              .reason = port_.errorText()};
    // A device that is not there: what is there, to choose from.
    if (f.openError == link::OpenError::NotFound && !link::isNetworkDevice(f.device))
        if (const auto present = port_.presentDevices())
            f.presentDevices = link::presentDevicesText(*present);
    port_.close();
    done(std::move(f));
}

void Session::PortOpen(Done done) {
    done = later(std::move(done));
    if (!begin())
        return done(busyFailure());
    openPort([this, done](std::optional<Failure> failure) {
        end();
        done(std::move(failure));
    });
}

void Session::PortClose() {
    if (isWaiting())
        return;
    if (port_.isOpen())
        port_.close();
}

// --- Exchange --------------------------------------------------------------------------

void Session::Exchange(const QByteArray& command, int timeoutMs,
                       std::function<void(link::Reply)> done) {
    exchange(command, timeoutMs, later(std::move(done)));
}

void Session::exchange(const QByteArray& command, int timeoutMs,
                       std::function<void(link::Reply)> done) {
    if (framer_.waiting())
        return done({link::Outcome::Busy, {}, {}});
    if (!port_.isOpen())
        return done({link::Outcome::NotOpen, {}, {}});
    // Whatever is still waiting belongs to an earlier exchange.
    port_.readAll();
    if (timeoutOverrideMs_ > 0)
        timeoutMs = timeoutOverrideMs_;
    timeoutMs = link::scaledTimeout(timeoutMs);
    pending_ = std::move(done);
    framer_.start(timeoutMs, steadyNs());
    timer_->start(timeoutMs);
    const QByteArray bytes = link::frame(command);
    if (port_.write(bytes) != bytes.size()) {
        if (auto reply = framer_.lose(port_.errorText()))
            finishExchange(std::move(*reply));
        return;
    }
    if (port_.bytesAvailable() > 0)
        onReadyRead();
}

void Session::onReadyRead() {
    const QByteArray bytes = port_.readAll();
    if (!framer_.waiting())
        return; // no exchange waits: nobody's answer
    if (auto reply = framer_.receive(bytes, steadyNs()))
        finishExchange(std::move(*reply));
}

void Session::onPortError(const QString& message) {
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
    if (auto reply = framer_.expire(now)) {
        finishExchange(std::move(*reply));
        return;
    }
    if (framer_.waiting())
        timer_->start(std::max(1, framer_.remainingMs(now)));
}

void Session::finishExchange(link::Reply reply) {
    timer_->stop();
    // A device that went away cannot answer: it is closed at once.
    if (reply.outcome == link::Outcome::PortLost && port_.isOpen())
        port_.close();
    auto done = std::exchange(pending_, nullptr);
    if (done)
        done(std::move(reply));
}

std::optional<Failure> Session::failureOf(const QByteArray& command, const link::Reply& reply,
                                          link::Verdict verdict) const {
    Failure f;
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
        f.kind = FailureKind::Busy;
        break;
    }
    return f;
}

bool Session::begin() {
    if (busy_)
        return false;
    busy_ = true;
    return true;
}

void Session::end() {
    busy_ = false;
}

// --- Procedures ------------------------------------------------------------------------

void Session::PortCheck(Done done) {
    checkLink(later(std::move(done)));
}

void Session::OpenAndCheck(Done done) {
    openAndCheck(later(std::move(done)));
}

void Session::checkLink(Done done) {
    exchange("0CM1", 5000, [this, done](link::Reply reply) {
        const auto verdict = link::judge("0CM1", reply);
        auto failure = failureOf("0CM1", reply, verdict);
        if (failure)
            PortClose();
        else
            emit linkChecked();
        done(std::move(failure));
    });
}

void Session::openAndCheck(Done done) {
    openPort([this, done](std::optional<Failure> failure) {
        if (failure)
            return done(std::move(failure));
        checkLink(done);
    });
}

// Sends `seq->commands` one after the other; each good reply goes to
// `seq->take`, which may still refuse it. Ends at the first failure.
struct Session::Sequence {
    QList<QByteArray> commands;
    std::function<std::optional<Failure>(qsizetype, const QByteArray&)> take;
    Done done;
    qsizetype next = 0;
};

void Session::runSequence(std::shared_ptr<Sequence> seq) {
    if (seq->next == 0)
        emit progress(0, int(seq->commands.size()));
    if (seq->next == seq->commands.size())
        return seq->done(std::nullopt);
    const qsizetype i = seq->next;
    const QByteArray command = seq->commands[i];
    exchange(command, 5000, [this, seq, command, i](link::Reply reply) {
        auto failure = failureOf(command, reply, link::judge(command, reply));
        if (!failure)
            failure = seq->take(i, reply.text);
        if (failure)
            return seq->done(std::move(failure));
        emit progress(int(i + 1), int(seq->commands.size()));
        ++seq->next;
        runSequence(seq);
    });
}

void Session::ReadCtBlocks(std::function<void(ReadResult)> done) {
    done = later(std::move(done));
    if (!begin())
        return done({busyFailure(), {}, {}});
    auto result = std::make_shared<ReadResult>();
    auto seq = std::make_shared<Sequence>();
    const QList<QByteArray> order = transfer::readOrder();
    for (const QByteArray& block : order)
        seq->commands.append(transfer::readCommand(block));
    seq->take = [result, order](qsizetype i, const QByteArray& reply) -> std::optional<Failure> {
        // A block whose data part is not hexadecimal is as unusable as one of
        // the wrong length.
        auto decoded = transfer::decodeReply(order[i], reply);
        if (!decoded)
            return Failure{.kind = FailureKind::Malformed,
                           .command = transfer::readCommand(order[i]),
                           .reply = reply};
        result->replies.append(reply);
        result->blocks.push_back(std::move(*decoded));
        return std::nullopt;
    };
    seq->done = [this, result, done](std::optional<Failure> failure) {
        result->failure = std::move(failure);
        PortClose();
        end();
        done(std::move(*result));
    };
    openAndCheck([this, seq](std::optional<Failure> failure) {
        if (failure)
            return seq->done(std::move(failure));
        runSequence(seq);
    });
}

void Session::WriteCtBlocks(const params::ParameterSet& set,
                            std::function<void(WriteResult)> done) {
    done = later(std::move(done));
    if (!begin())
        return done({busyFailure(), {}, {}});
    auto result = std::make_shared<WriteResult>();
    result->blocks = transfer::writeOrder(set.groupInUse);
    auto seq = std::make_shared<Sequence>();
    for (const QByteArray& block : std::as_const(result->blocks)) {
        const transfer::EncodedBlock encoded = transfer::encodeBlock(block, set);
        if (!encoded.ok()) { // the checks before a write let no such value through
            end();
            result->failure = Failure{.kind = FailureKind::CannotEncode};
            return done(std::move(*result));
        }
        seq->commands.append(transfer::writeCommand(block, encoded.data));
    }
    seq->take = [result, commands = seq->commands](
                    qsizetype i, const QByteArray& reply) -> std::optional<Failure> {
        const QByteArray& command = commands[i];
        Failure f{.kind = FailureKind::Malformed, .command = command, .reply = reply};
        switch (transfer::judgeWriteEcho(command, reply)) {
        case transfer::WriteEcho::Same:
            result->confirmed.append(result->blocks[i]);
            return std::nullopt;
        case transfer::WriteEcho::OtherData: {
            // Other values than those written: the block is not confirmed.
            // Echoed data that differs in no value is no echo at all.
            const auto differences = verify::compareEcho(command, reply);
            if (differences && !differences->empty())
                f.kind = FailureKind::EchoDiffers;
            return f;
        }
        case transfer::WriteEcho::Malformed:
            return f;
        }
        return f;
    };
    seq->done = [this, result, done](std::optional<Failure> failure) {
        result->failure = std::move(failure);
        PortClose();
        end();
        done(std::move(*result));
    };
    openAndCheck([this, seq](std::optional<Failure> failure) {
        if (failure)
            return seq->done(std::move(failure));
        runSequence(seq);
    });
}

void Session::ResetController(Done done) {
    done = later(std::move(done));
    if (!begin())
        return done(busyFailure());
    openAndCheck([this, done](std::optional<Failure> failure) {
        if (!failure) {
            const QByteArray bytes = link::frame("0CM3");
            port_.readAll();
            if (port_.write(bytes) != bytes.size())
                failure = Failure{.kind = FailureKind::PortLost,
                                  .command = "0CM3",
                                  .device = port_.deviceName(portNo_),
                                  .reason = port_.errorText()};
        }
        PortClose();
        end();
        done(std::move(failure));
    });
}

void Session::HomeReturn(Done done) {
    done = later(std::move(done));
    if (!begin())
        return done(busyFailure());
    openAndCheck([this, done](std::optional<Failure> failure) {
        if (failure) {
            end();
            return done(std::move(failure));
        }
        exchange("0MP0", 15000, [this, done](link::Reply reply) {
            auto failure = failureOf("0MP0", reply, link::judge("0MP0", reply));
            PortClose();
            end();
            done(std::move(failure));
        });
    });
}

void Session::Move(int position, bool linkCheck, Done done) {
    done = later(std::move(done));
    if (!begin())
        return done(busyFailure());
    const QByteArray command = control::moveCommand(position);
    auto move = [this, done, command] {
        exchange(command, 15000, [this, done, command](link::Reply reply) {
            auto failure = failureOf(command, reply, link::judge(command, reply));
            // The port stays open for the next move or the alarm reset; a
            // malformed answer closes it.
            if (failure && failure->kind == FailureKind::Malformed)
                PortClose();
            end();
            done(std::move(failure));
        });
    };
    if (!linkCheck) {
        return openPort([this, done, move](std::optional<Failure> failure) {
            if (failure) {
                end();
                return done(std::move(failure));
            }
            move();
        });
    }
    openAndCheck([this, done, move](std::optional<Failure> failure) {
        if (failure) {
            end();
            return done(std::move(failure));
        }
        move();
    });
}

void Session::AlarmReset(Done done) {
    done = later(std::move(done));
    if (!begin())
        return done(busyFailure());
    auto finish = [this, done](std::optional<Failure> failure) {
        PortClose();
        end();
        done(std::move(failure));
    };
    openPort([this, finish](std::optional<Failure> failure) {
        if (failure)
            return finish(std::move(failure));
        resetAlarm(finish);
    });
}

void Session::resetAlarm(Done finish) {
    exchange("0%C", 1000, [this, finish](link::Reply reply) {
        const auto verdict = link::judge("0%C", reply);
        if (verdict == link::Verdict::Good)
            emit alarmCleared();
        // After a malformed answer the link check still runs, but the reset
        // was not confirmed.
        std::optional<Failure> unconfirmed = failureOf("0%C", reply, verdict);
        if (unconfirmed && verdict != link::Verdict::Malformed)
            return finish(std::move(unconfirmed));
        checkLink([finish, unconfirmed](std::optional<Failure> failure) {
            finish(failure ? std::move(failure) : unconfirmed);
        });
    });
}

void Session::ModeCommunication(Done done) {
    done = later(std::move(done));
    if (!begin())
        return done(busyFailure());
    openAndCheck([this, done](std::optional<Failure> failure) {
        end();
        done(std::move(failure));
    });
}

void Session::ModeExternal(Done done) {
    done = later(std::move(done));
    if (!begin())
        return done(busyFailure());
    openAndCheck([this, done](std::optional<Failure> failure) {
        if (failure) {
            end();
            return done(std::move(failure));
        }
        exchange("0CM0", 5000, [this, done](link::Reply reply) {
            auto failure = failureOf("0CM0", reply, link::judge("0CM0", reply));
            if (failure && failure->kind != FailureKind::ControllerError)
                PortClose();
            end();
            done(std::move(failure));
        });
    });
}

void Session::Version(std::function<void(VersionResult)> done) {
    done = later(std::move(done));
    if (!begin()) {
        VersionResult r;
        r.failure = busyFailure();
        return done(r);
    }
    auto finish = [this, done](VersionResult result) {
        PortClose();
        end();
        done(std::move(result));
    };
    openAndCheck([this, finish](std::optional<Failure> failure) {
        if (failure) {
            VersionResult r;
            r.failure = std::move(failure);
            return finish(std::move(r));
        }
        exchange("0RV", 1000, [this, finish](link::Reply reply) {
            const auto verdict = link::judge("0RV", reply);
            VersionResult r;
            r.failure = failureOf("0RV", reply, verdict);
            switch (verdict) {
            case link::Verdict::TimedOut:
            case link::Verdict::Failed:
            case link::Verdict::Refused:
                r.kind = VersionResult::Kind::NoAnswer;
                return finish(std::move(r));
            case link::Verdict::ControllerError:
                // The controller is in alarm: one reset, judged by what came back.
                exchange("0%C", 1000, [finish, r](link::Reply reset) mutable {
                    if (reset.text.startsWith("0%C00"))
                        r.kind = VersionResult::Kind::AlarmReset;
                    else if (reset.text.startsWith("0%%"))
                        r.kind = VersionResult::Kind::AlarmStays;
                    else
                        r.kind = VersionResult::Kind::AlarmOther;
                    finish(std::move(r));
                });
                return;
            case link::Verdict::Good:
            case link::Verdict::Malformed:
                break;
            }
            if (const auto version = control::versionOf(reply.text)) {
                r.kind = VersionResult::Kind::Known;
                r.version = *version;
                r.failure.reset();
                return finish(std::move(r));
            }
            // Any other answer: the controller is reset without waiting for it.
            port_.readAll();
            port_.write(link::frame("0%C"));
            r.kind = VersionResult::Kind::Unknown;
            finish(std::move(r));
        });
    });
}

void Session::IoPoll(std::function<void(IoPollResult)> done) {
    done = later(std::move(done));
    if (!begin())
        return done({busyFailure(), {}});
    auto finish = [this, done](IoPollResult result) {
        PortClose();
        end();
        done(std::move(result));
    };
    openAndCheck([this, finish](std::optional<Failure> failure) {
        if (failure)
            return finish({std::move(failure), {}});
        exchange("0RD20", 5000, [this, finish](link::Reply reply) {
            IoPollResult r;
            r.failure = failureOf("0RD20", reply, link::judge("0RD20", reply));
            if (!r.failure) {
                // A byte that is not hexadecimal makes the reply as unusable
                // as a short one.
                if (const auto lamps = control::ioLampsFromReply(reply.text))
                    r.lamps = *lamps;
                else
                    r.failure = Failure{
                        .kind = FailureKind::Malformed, .command = "0RD20", .reply = reply.text};
            }
            finish(std::move(r));
        });
    });
}

// --- Waiting forms ----------------------------------------------------------------------

link::Reply Session::Exchange(const QByteArray& command, int timeoutMs) {
    if (timeoutMs <= 0) {
        const auto rule = link::replyRule(command);
        timeoutMs = rule && rule->timeoutMs > 0 ? rule->timeoutMs : 5000;
    }
    return waitFor<link::Reply>([this, &command, timeoutMs](std::function<void(link::Reply)> d) {
        Exchange(command, timeoutMs, std::move(d));
    });
}

std::optional<Failure> Session::PortOpen() {
    return waitFor<std::optional<Failure>>([this](Done d) { PortOpen(std::move(d)); });
}
std::optional<Failure> Session::PortCheck() {
    return waitFor<std::optional<Failure>>([this](Done d) { PortCheck(std::move(d)); });
}
std::optional<Failure> Session::OpenAndCheck() {
    return waitFor<std::optional<Failure>>([this](Done d) { OpenAndCheck(std::move(d)); });
}
ReadResult Session::ReadCtBlocks() {
    return waitFor<ReadResult>(
        [this](std::function<void(ReadResult)> d) { ReadCtBlocks(std::move(d)); });
}
WriteResult Session::WriteCtBlocks(const params::ParameterSet& set) {
    return waitFor<WriteResult>(
        [this, &set](std::function<void(WriteResult)> d) { WriteCtBlocks(set, std::move(d)); });
}
std::optional<Failure> Session::ResetController() {
    return waitFor<std::optional<Failure>>([this](Done d) { ResetController(std::move(d)); });
}
std::optional<Failure> Session::HomeReturn() {
    return waitFor<std::optional<Failure>>([this](Done d) { HomeReturn(std::move(d)); });
}
std::optional<Failure> Session::Move(int position, bool linkCheck) {
    return waitFor<std::optional<Failure>>(
        [this, position, linkCheck](Done d) { Move(position, linkCheck, std::move(d)); });
}
std::optional<Failure> Session::AlarmReset() {
    return waitFor<std::optional<Failure>>([this](Done d) { AlarmReset(std::move(d)); });
}
std::optional<Failure> Session::ModeCommunication() {
    return waitFor<std::optional<Failure>>([this](Done d) { ModeCommunication(std::move(d)); });
}
std::optional<Failure> Session::ModeExternal() {
    return waitFor<std::optional<Failure>>([this](Done d) { ModeExternal(std::move(d)); });
}
VersionResult Session::Version() {
    return waitFor<VersionResult>(
        [this](std::function<void(VersionResult)> d) { Version(std::move(d)); });
}
IoPollResult Session::IoPoll() {
    return waitFor<IoPollResult>(
        [this](std::function<void(IoPollResult)> d) { IoPoll(std::move(d)); });
}

} // namespace zz::session
