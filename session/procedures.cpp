// The controller procedures of the session: each opens the port, checks
// the link where the command does, runs its exchanges and closes the port as
// the command does; the result goes to the callback from the event loop.

#include "session/session.h"

#include "control/replies.h"

#include <QEventLoop>

#include <memory>

namespace zz::session {

namespace {

// Waits in a local event loop for the result a procedure hands to its callback.
template <class R, class Start> R waitFor(Start start) {
    std::optional<R> result;
    QEventLoop loop;
    start([&](R r) {
        result = std::move(r);
        loop.quit();
    });
    // start may deliver the result before it returns, with quit() then coming before exec(). In
    // that case the loop is never entered; otherwise exec() runs until the callback quits it.
    if (!result)
        loop.exec();
    return std::move(*result);
}

} // namespace

void Session::PortOpen(Done done) {
    // Once enter() has accepted, every path calls end() before done, so the session is free again
    // by the time the caller hears the result.
    if (!enter(done))
        return;
    // PortOpen never closes the port, so it stays open after a good open.
    openPort([this, done](std::optional<Failure> failure) {
        end();
        done(std::move(failure));
    });
}

// --- Procedures ------------------------------------------------------------------------

void Session::PortCheck(Done done) {
    checkLink(later(std::move(done)));
}

void Session::OpenAndCheck(Done done) {
    openAndCheck(later(std::move(done)));
}

void Session::checkLink(Done done) {
    // The link check waits at most 5000 ms for the reply to 0CM1.
    exchange("0CM1", 5000, [this, done](link::Reply reply) {
        const auto verdict = link::judge("0CM1", reply);
        auto failure = failureOf("0CM1", reply, verdict);
        // A failed link check closes the port, so every caller of checkLink gets a closed port
        // along with the failure.
        if (failure)
            PortClose();
        else
            emit linkChecked();
        done(std::move(failure));
    });
}

void Session::openAndCheck(Done done) {
    openPort([this, done](std::optional<Failure> failure) {
        // An open failure goes straight to done; the link check only runs on a port that opened.
        if (failure)
            return done(std::move(failure));
        checkLink(done);
    });
}

// Sends `seq->commands` one after the other; each good reply goes to
// `seq->take`, which may still refuse it. Ends at the first failure.
struct Session::Sequence {
    QList<QByteArray> commands;
    // take gets the command's index and the reply's text. A failure it returns ends the sequence
    // just as a failed exchange would.
    std::function<std::optional<Failure>(qsizetype, const QByteArray&)> take;
    // Told of each command as it goes out on the port.
    std::function<void(qsizetype)> sending;
    Done done;
    // Index of the next command to send; it advances only after take has accepted a reply.
    qsizetype next = 0;
    Phase phase = Phase::Read;
};

void Session::runSequence(std::shared_ptr<Sequence> seq) {
    // The phase and a progress of 0 of n go out once, before the first command, even for a
    // sequence with no commands.
    if (seq->next == 0) {
        emit phaseBegan(seq->phase);
        emit progress(0, int(seq->commands.size()));
    }
    // Every command has been answered, so done gets no failure. For six commands, progress has
    // gone from 0/6 up to 6/6 by now.
    if (seq->next == seq->commands.size())
        return seq->done(std::nullopt);
    // A stop is only seen between commands: the exchange under way finishes and its reply is
    // taken, then the next step ends with Stopped.
    if (stopping_)
        return seq->done(Failure{.kind = FailureKind::Stopped});
    const qsizetype i = seq->next;
    const QByteArray command = seq->commands[i];
    // The exchange writes the command at once unless the port was closed
    // meanwhile.
    if (seq->sending && port_.isOpen() && !framer_.waiting())
        seq->sending(i);
    exchange(command, 5000, [this, seq, command, i](link::Reply reply) {
        // A reply must first pass the link's judgement; only then may take refuse it.
        auto failure = failureOf(command, reply, link::judge(command, reply));
        if (!failure)
            failure = seq->take(i, reply.text);
        if (failure)
            return seq->done(std::move(failure));
        // Progress counts a command as done only after take has accepted its reply.
        emit progress(int(i + 1), int(seq->commands.size()));
        ++seq->next;
        // The next step starts from the reply's callback, so exactly one exchange is pending at a
        // time. The shared seq lives as long as a callback holds it.
        runSequence(seq);
    });
}

// The read of the six blocks in read order, each decoded as it comes, into
// `result`; `done` at the end or at the first failure.
std::shared_ptr<Session::Sequence> Session::readSequence(std::shared_ptr<ReadResult> result,
                                                         Done done) {
    auto seq = std::make_shared<Sequence>();
    // Commands follow readOrder, so index i of the commands, of `order` and of the replies taken
    // all name the same block.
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
        // replies and blocks grow together, one entry per accepted block, in read order. On a
        // failure they hold the blocks that came before it.
        result->replies.append(reply);
        result->blocks.push_back(std::move(*decoded));
        return std::nullopt;
    };
    seq->done = std::move(done);
    return seq;
}

void Session::ReadCtBlocks(std::function<void(ReadResult)> done) {
    if (!enter(done))
        return;
    auto result = std::make_shared<ReadResult>();
    // This done closes the port and ends the procedure on every outcome, including an open or
    // link-check failure routed to it below.
    auto seq = readSequence(result, [this, result, done](std::optional<Failure> failure) {
        result->failure = std::move(failure);
        PortClose();
        end();
        done(std::move(*result));
    });
    openAndCheck([this, seq](std::optional<Failure> failure) {
        // A failure before the read skips the sequence, so no phaseBegan or progress is emitted.
        if (failure)
            return seq->done(std::move(failure));
        runSequence(seq);
    });
}

void Session::WriteCtBlocks(const params::ParameterSet& set, std::function<void(WriteResult)> done,
                            bool snapshot) {
    // The bool form is a write with only the snapshot option set.
    WriteCtBlocks(set, std::move(done), WriteOptions{.snapshot = snapshot});
}

void Session::WriteCtBlocks(const params::ParameterSet& set, std::function<void(WriteResult)> done,
                            WriteOptions options) {
    if (!enter(done))
        return;
    auto result = std::make_shared<WriteResult>();
    // With no chosen blocks, the write order for the set's group use is taken. With chosen blocks,
    // the full write order is filtered, so the blocks go out in write order whatever order
    // options.blocks lists them in.
    if (options.blocks.isEmpty()) {
        result->blocks = transfer::writeOrder(set.groupInUse);
    } else {
        for (const QByteArray& block : transfer::writeOrder(true)) {
            if (options.blocks.contains(block))
                result->blocks.append(block);
        }
    }
    // setSent starts as the given set; a fill-in later replaces it with the controller's values
    // merged in.
    result->setSent = set;
    auto seq = std::make_shared<Sequence>();
    // The commands of the set as it goes out; false when a value does not fit
    // (the checks before a write let no such value through).
    auto encode = [result, seq = std::weak_ptr<Sequence>(seq)]() {
        const auto s = seq.lock();
        s->commands.clear();
        for (const QByteArray& block : std::as_const(result->blocks)) {
            const transfer::EncodedBlock encoded = transfer::encodeBlock(block, result->setSent);
            if (!encoded.ok())
                return false;
            s->commands.append(transfer::writeCommand(block, encoded.data));
        }
        return true;
    };
    // Fields left empty for the controller to keep need its values first.
    const bool fillIn = !transfer::leftToController(set).empty();
    // An encode failure here ends the procedure without opening the port, with CannotEncode and no
    // command.
    if (!fillIn && !encode()) {
        end();
        result->failure = Failure{.kind = FailureKind::CannotEncode};
        return done(std::move(*result));
    }
    writeBlocks(result, seq, std::move(done), std::move(options),
                fillIn ? std::function<bool()>(encode) : std::function<bool()>());
}

void Session::WriteReadBlocks(const QList<QByteArray>& replies,
                              std::function<void(WriteResult)> done) {
    if (!enter(done))
        return;
    auto result = std::make_shared<WriteResult>();
    // Every block of the full write order is written, whether or not the read brought it.
    result->blocks = transfer::writeOrder(true);
    // Each block's data part as the read brought it; the marker as a write
    // of a set sends it.
    QMap<QByteArray, QByteArray> data;
    const QList<QByteArray> order = transfer::readOrder();
    // Replies pair with readOrder by index. Extra replies are ignored, and a reply that does not
    // decode contributes no data.
    for (qsizetype i = 0; i < order.size() && i < replies.size(); ++i) {
        // The data part is copied from offset 5, kDataLength characters long, in upper case.
        if (transfer::decodeReply(order[i], replies[i]))
            data.insert(order[i], replies[i].mid(5, transfer::kDataLength).toUpper());
    }
    auto seq = std::make_shared<Sequence>();
    for (const QByteArray& block : std::as_const(result->blocks)) {
        const QByteArray command =
            data.contains(block)
                ? transfer::writeCommand(block, data.value(block))
                : transfer::writeCommand(
                      block, transfer::encodeBlock(block, params::ParameterSet::fresh()).data);
        // An empty command, or a readable block with no reply to copy, refuses the whole write
        // before the port opens. Only blocks the read never brings are filled from a fresh set.
        if (command.isEmpty() || (!data.contains(block) && transfer::findBlock(block)->readable)) {
            end();
            result->failure = Failure{.kind = FailureKind::CannotEncode};
            return done(std::move(*result));
        }
        seq->commands.append(command);
    }
    // The set the blocks stand for (one value a field), as a write of it
    // would have sent it.
    std::vector<transfer::DecodedBlock> decoded;
    for (qsizetype i = 0; i < order.size() && i < replies.size(); ++i) {
        if (auto block = transfer::decodeReply(order[i], replies[i]))
            decoded.push_back(std::move(*block));
    }
    // setSent is built only from the replies that decoded.
    result->setSent = transfer::setOfBlocks(decoded);
    // With no snapshot and no fill-in, the write starts right after the link check.
    writeBlocks(result, seq, std::move(done), WriteOptions{}, {});
}

void Session::writeBlocks(std::shared_ptr<WriteResult> result, std::shared_ptr<Sequence> seq,
                          std::function<void(WriteResult)> done, WriteOptions options,
                          std::function<bool()> fillIn) {
    // seq is held weakly because take is stored in the sequence itself; a shared capture would
    // keep the sequence alive through its own member.
    seq->take = [result, seq = std::weak_ptr<Sequence>(seq)](
                    qsizetype i, const QByteArray& reply) -> std::optional<Failure> {
        const QByteArray command = seq.lock()->commands[i];
        Failure f{.kind = FailureKind::Malformed, .command = command, .reply = reply};
        switch (transfer::judgeWriteEcho(command, reply)) {
        case transfer::WriteEcho::Same:
            // blocks and commands share indexes, and the filtering below keeps them that way, so
            // blocks[i] is the block that command i wrote.
            result->confirmed.append(result->blocks[i]);
            return std::nullopt;
        case transfer::WriteEcho::OtherData: {
            // Other values than those written: the block is not confirmed.
            // Echoed data that differs in no value is no echo at all.
            const auto differences = verify::compareEcho(command, reply);
            // If differences are found, the failure is EchoDiffers; with no differences, or no
            // comparison possible, it stays Malformed.
            if (differences && !differences->empty())
                f.kind = FailureKind::EchoDiffers;
            return f;
        }
        case transfer::WriteEcho::Malformed:
            return f;
        }
        return f;
    };
    seq->phase = Phase::Write;
    // sent lists the blocks whose command went out, and confirmed those echoed unchanged. A
    // failure mid-way leaves confirmed shorter than sent.
    seq->sending = [result](qsizetype i) { result->sent.append(result->blocks[i]); };
    // Closes the port and ends the procedure on every outcome, including a failed read or a failed
    // encode.
    seq->done = [this, result, done](std::optional<Failure> failure) {
        result->failure = std::move(failure);
        PortClose();
        end();
        done(std::move(*result));
    };
    // The choice of blocks is made from the snapshot.
    auto choose = options.snapshot ? std::move(options.chooseBlocks)
                                   : std::function<QList<QByteArray>(const ReadResult&)>();
    // chooseBlocks only counts with a snapshot, since choose is left unset otherwise; without one,
    // every block of result->blocks is written.
    openAndCheck([this, seq, result, snapshot = options.snapshot, fillIn = std::move(fillIn),
                  taken = std::move(options.snapshotTaken),
                  choose = std::move(choose)](std::optional<Failure> failure) {
        if (failure)
            return seq->done(std::move(failure));
        // Neither a snapshot nor values to fill in: no read, and the write runs at once.
        if (!snapshot && !fillIn)
            return runSequence(seq);
        // The controller's set first; a read that fails writes nothing.
        auto before = std::make_shared<ReadResult>();
        auto read = readSequence(before, [this, seq, result, before, snapshot, fillIn, taken,
                                          choose](std::optional<Failure> f) {
            // The snapshot is kept in the result even when its read failed, with that failure
            // recorded in it.
            before->failure = f;
            if (snapshot)
                result->snapshot = *before;
            // A failed read writes nothing, and the write's failure is the read's failure.
            if (f)
                return seq->done(std::move(f));
            if (fillIn) {
                // The controller's values go into the fields left empty, then every command is
                // encoded again from the merged set.
                result->setSent = transfer::withControllerValues(result->setSent, before->blocks);
                if (!fillIn())
                    return seq->done(Failure{.kind = FailureKind::CannotEncode});
            }
            if (choose) {
                // The commands are the blocks', one for one: both keep the
                // chosen, in the write's order.
                const QList<QByteArray> chosen = choose(*before);
                QList<QByteArray> blocks;
                QList<QByteArray> commands;
                for (qsizetype i = 0; i < result->blocks.size(); ++i) {
                    if (chosen.contains(result->blocks[i])) {
                        blocks << result->blocks[i];
                        commands << seq->commands[i];
                    }
                }
                result->blocks = blocks;
                seq->commands = commands;
                if (blocks.isEmpty()) // nothing goes out: the controller keeps its set
                    return seq->done(std::nullopt);
            }
            // Kept by the caller before the controller changes.
            if (snapshot && taken)
                taken(*before);
            // Reached only after a good read, a good encode and a non-empty choice; only then has
            // taken been told.
            runSequence(seq);
        });
        // The read runs as a Sequence of its own, so its phase and progress are reported before
        // the write's Phase::Write.
        read->phase = snapshot ? Phase::Snapshot : Phase::Read;
        runSequence(read);
    });
}

void Session::ResetController(Done done) {
    if (!enter(done))
        return;
    openAndCheck([this, done](std::optional<Failure> failure) {
        // A stop that came during the open or the link check keeps the reset command from being
        // sent.
        if (!failure && stopping_)
            failure = Failure{.kind = FailureKind::Stopped};
        if (!failure) {
            // Pending input is discarded, then the framed 0CM3 is written without waiting for a
            // reply. A write shorter than the frame counts as PortLost, with the port's own error
            // text.
            const QByteArray bytes = link::frame("0CM3");
            port_.readAll();
            if (port_.write(bytes) != bytes.size())
                failure = Failure{.kind = FailureKind::PortLost,
                                  .command = "0CM3",
                                  .device = port_.deviceName(portNo_),
                                  .reason = port_.errorText()};
        }
        // The port closes after the reset whatever happened.
        PortClose();
        end();
        done(std::move(failure));
    });
}

// The common shape of a procedure with one command of its own: the port
// opened (and the link checked when `linkCheck`), the command sent, then
// the port closed unless `keepOpen` wants it open after that outcome.
void Session::oneCommand(const QByteArray& command, int timeoutMs, bool linkCheck,
                         std::function<bool(const std::optional<Failure>&)> keepOpen, Done done) {
    if (!enter(done))
        return;
    // An open or link-check failure ends the procedure without sending the command.
    auto send = [this, command, timeoutMs, keepOpen, done](std::optional<Failure> failure) {
        if (failure) {
            end();
            return done(std::move(failure));
        }
        exchange(command, timeoutMs, [this, command, keepOpen, done](link::Reply reply) {
            auto failure = failureOf(command, reply, link::judge(command, reply));
            // keepOpen sees the command's outcome, and the port closes only when it answers false.
            if (!keepOpen(failure))
                PortClose();
            end();
            done(std::move(failure));
        });
    };
    if (linkCheck)
        openAndCheck(std::move(send));
    else
        openPort(std::move(send));
}

void Session::HomeReturn(Done done) {
    // A 15000 ms time-out, and the port closes after every outcome.
    oneCommand(
        "0MP0", 15000, true, [](const std::optional<Failure>&) { return false; }, std::move(done));
}

// With linkCheck false, the port is opened and the move sent without 0CM1.
void Session::Move(int position, bool linkCheck, Done done) {
    // The port stays open for the next move or the alarm reset; a malformed
    // answer closes it.
    oneCommand(
        control::moveCommand(position), 15000, linkCheck,
        [](const std::optional<Failure>& f) { return !f || f->kind != FailureKind::Malformed; },
        std::move(done));
}

void Session::AlarmReset(Done done) {
    if (!enter(done))
        return;
    // finish closes the port and ends the procedure on every outcome.
    auto finish = [this, done](std::optional<Failure> failure) {
        PortClose();
        end();
        done(std::move(failure));
    };
    // No link check comes before the reset: 0%C is sent right after the open.
    openPort([this, finish](std::optional<Failure> failure) {
        if (failure)
            return finish(std::move(failure));
        resetAlarm(finish);
    });
}

void Session::resetAlarm(Done finish) {
    exchange("0%C", 1000, [this, finish](link::Reply reply) {
        const auto verdict = link::judge("0%C", reply);
        // alarmCleared goes out only for a good answer.
        if (verdict == link::Verdict::Good)
            emit alarmCleared();
        // After a malformed answer the link check still runs, but the reset
        // was not confirmed.
        std::optional<Failure> unconfirmed = failureOf("0%C", reply, verdict);
        // A timeout, port failure or controller error ends here without the link check; only a
        // malformed answer goes on to it.
        if (unconfirmed && verdict != link::Verdict::Malformed)
            return finish(std::move(unconfirmed));
        checkLink([finish, unconfirmed](std::optional<Failure> failure) {
            // The link check's failure wins. If the check passes, a malformed reset answer still
            // reports Malformed, and a good one reports nothing.
            finish(failure ? std::move(failure) : unconfirmed);
        });
    });
}

void Session::ModeCommunication(Done done) {
    if (!enter(done))
        return;
    // Opens the port and checks the link, nothing more. On success the port stays open; a failed
    // check has already closed it.
    openAndCheck([this, done](std::optional<Failure> failure) {
        end();
        done(std::move(failure));
    });
}

void Session::ModeExternal(Done done) {
    // The port stays open after a good answer or a controller error (the
    // alarm reset may follow).
    oneCommand(
        "0CM0", 5000, true,
        [](const std::optional<Failure>& f) {
            return !f || f->kind == FailureKind::ControllerError;
        },
        std::move(done));
}

void Session::Version(std::function<void(VersionResult)> done) {
    if (!enter(done))
        return;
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
            // TimedOut, Failed and Refused all count as no answer, with failureOf's failure kept.
            switch (verdict) {
            case link::Verdict::TimedOut:
            case link::Verdict::Failed:
            case link::Verdict::Refused:
                r.kind = VersionResult::Kind::NoAnswer;
                return finish(std::move(r));
            case link::Verdict::ControllerError:
                // A stop seen here reports LinkFailed with Stopped instead of sending 0%C.
                if (stopping_) {
                    r.kind = VersionResult::Kind::LinkFailed;
                    r.failure = Failure{.kind = FailureKind::Stopped};
                    return finish(std::move(r));
                }
                // The controller is in alarm: one reset, judged by what came back.
                exchange("0%C", 1000, [finish, r](link::Reply reset) mutable {
                    // r.failure keeps the controller error of 0RV. The kind records how the
                    // reset's answer began: 0%C00 means reset, 0%% another controller error, and
                    // anything else other.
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
            // A good reply and a malformed one both go on to the version parse.
            case link::Verdict::Malformed:
                break;
            }
            // A version found in the text counts even after a Malformed verdict: the failure is
            // cleared and the version kept in knownVersion_.
            if (const auto version = control::versionOf(reply.text)) {
                r.kind = VersionResult::Kind::Known;
                r.version = *version;
                r.failure.reset();
                knownVersion_ = r.version;
                return finish(std::move(r));
            }
            if (stopping_) {
                r.kind = VersionResult::Kind::LinkFailed;
                r.failure = Failure{.kind = FailureKind::Stopped};
                return finish(std::move(r));
            }
            // Any other answer: the controller is reset without waiting for it.
            port_.readAll();
            // Input is discarded and 0%C sent without waiting for or checking its answer.
            // r.failure keeps Malformed for a malformed reply and nothing for a good one.
            port_.write(link::frame("0%C"));
            r.kind = VersionResult::Kind::Unknown;
            finish(std::move(r));
        });
    });
}

void Session::QueryVersion(std::function<void(VersionResult)> done) {
    if (!enter(done))
        return;
    auto finish = [this, done](VersionResult result) {
        PortClose();
        end();
        done(std::move(result));
    };
    openAndCheck([this, finish](std::optional<Failure> failure) {
        VersionResult r;
        if (failure) {
            r.failure = std::move(failure);
            return finish(std::move(r));
        }
        exchange("0RV", 1000, [this, finish, r](link::Reply reply) mutable {
            const auto verdict = link::judge("0RV", reply);
            r.failure = failureOf("0RV", reply, verdict);
            const auto version = control::versionOf(reply.text);
            // Unlike Version, a controller error sends no reset and is reported as AlarmStays.
            if (verdict == link::Verdict::ControllerError) {
                r.kind = VersionResult::Kind::AlarmStays;
            } else if (version &&
                       (verdict == link::Verdict::Good || verdict == link::Verdict::Malformed)) {
                r.kind = VersionResult::Kind::Known;
                r.version = *version;
                r.failure.reset();
                knownVersion_ = r.version;
            } else if (verdict == link::Verdict::Good || verdict == link::Verdict::Malformed) {
                r.kind = VersionResult::Kind::Unknown;
            } else {
                // Timeouts, port failures and refusals are reported as NoAnswer.
                r.kind = VersionResult::Kind::NoAnswer;
            }
            finish(std::move(r));
        });
    });
}

void Session::IoPoll(std::function<void(IoPollResult)> done) {
    if (!enter(done))
        return;
    auto finish = [this, done](IoPollResult result) {
        PortClose();
        end();
        done(std::move(result));
    };
    openAndCheck([this, finish](std::optional<Failure> failure) {
        if (failure) {
            IoPollResult r;
            r.failure = std::move(failure);
            return finish(std::move(r));
        }
        // The input state is read with 0RD20, within 5000 ms.
        exchange("0RD20", 5000, [this, finish](link::Reply reply) {
            IoPollResult r;
            r.failure = failureOf("0RD20", reply, link::judge("0RD20", reply));
            if (!r.failure) {
                // A byte that is not hexadecimal makes the reply as unusable
                // as a short one.
                if (const auto bytes = control::ioBytesFromReply(reply.text)) {
                    r.bytes = *bytes;
                    r.lamps = control::ioLamps(*bytes);
                } else {
                    r.failure = Failure{
                        .kind = FailureKind::Malformed, .command = "0RD20", .reply = reply.text};
                }
            }
            // finish closes the port whatever the outcome.
            finish(std::move(r));
        });
    });
}

// --- Waiting forms ----------------------------------------------------------------------

std::optional<Failure> Session::PortOpen() {
    // Each waiting form runs its callback form inside waitFor, whose local event loop processes
    // events until the result comes.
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
WriteResult Session::WriteCtBlocks(const params::ParameterSet& set, bool snapshot) {
    return WriteCtBlocks(set, WriteOptions{.snapshot = snapshot});
}
WriteResult Session::WriteCtBlocks(const params::ParameterSet& set, WriteOptions options) {
    // set and options are taken by reference; waitFor calls this start before it returns, while
    // both still exist.
    return waitFor<WriteResult>([this, &set, &options](std::function<void(WriteResult)> d) {
        WriteCtBlocks(set, std::move(d), std::move(options));
    });
}
WriteResult Session::WriteReadBlocks(const QList<QByteArray>& replies) {
    return waitFor<WriteResult>([this, &replies](std::function<void(WriteResult)> d) {
        WriteReadBlocks(replies, std::move(d));
    });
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
