// kqctl: the commands on controllers. Each controller gets its own session
// on its own port; all of them run at the same time in the one event loop
// of this thread.

#include "kqctl/kqctl.h"

#include "history/recording.h"
#include "line/linefile.h"
#include "line/stationwork.h"

#include "common/settingsstore.h"
#include "control/iobits.h"
#include "control/iocsv.h"
#include "control/iohistory.h"
#include "control/replies.h"
#include "devices/serialdevices.h"
#include "files/kqdfile.h"
#include "session/connection.h"
#include "sim/engine.h"
#include "sim/ptyserver.h"
#include "transfer/writecheck.h"
#include "verify/comparison.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLocale>
#include <QProcess>
#include <QSaveFile>
#include <QSerialPortInfo>
#include <QSet>
#include <QTimer>
#include <QTranslator>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace zz;
using session::Failure;
using session::FailureKind;
using session::Operation;

namespace zz::kqctl {

namespace {

// --- Devices -----------------------------------------------------------------------------

// One controller of the run.
struct Controller {
    QString name;          // as given
    QString station;       // a line's station: its name, which the output shows
    std::size_t index = 0; // its place among the run's controllers
    int portNo = 1;
    bool byNumber = false;
    std::unique_ptr<sim::Engine> engine;
    std::unique_ptr<sim::PtyServer> server;
    std::unique_ptr<link::SerialPort> port;
    std::unique_ptr<session::Session> session;

    int step = 0;
    int steps = 0;
    // The sequence of blocks under way, or the last one reached.
    std::optional<session::Phase> phase;
    bool finished = false;
    enum class Result { Ok, Differs, Failed } result = Result::Ok;
    std::optional<Failure> failure;
    QString message;   // one line (or more) after the name
    QString errorKind; // a failure that is not the session's ("file", "version")
    QStringList extra; // lines that follow (values, differences)
    QJsonObject json;
    // The first SIGINT or SIGTERM came while it ran.
    bool interrupted = false;
    // It ended because stdout could not be written (a full disk, a closed pipe).
    bool stdoutLost = false;
    // What the command does then; unset: nothing more is sent, the
    // exchange that waits ends, and the procedure with it.
    std::function<void()> onStop;
};

// --- The run over all controllers -----------------------------------------------------------

class Run {
public:
    Run(std::vector<std::unique_ptr<Controller>>& controllers, bool json, QString command)
        : controllers_(controllers)
        , json_(json)
        , command_(std::move(command)) {
        // The progress redraws its lines with the cursor's escapes: only on a
        // terminal that has them.
        const QByteArray term = qgetenv("TERM");
        tty_ = !json_ && ::isatty(STDERR_FILENO) && !term.isEmpty() && term != "dumb";
    }

    // How many controllers the run has.
    std::size_t size() const { return controllers_.size(); }

    // Starts `body` on every controller and waits until all have finished.
    void start(const std::function<void(Controller&)>& body) {
        pending_ = int(controllers_.size());
        catchStopSignals(&loop_, [this](int signal) { stop(signal); });
        for (auto& c : controllers_) {
            QObject::connect(c->session.get(), &session::Session::progress,
                             [this, raw = c.get()](int done, int total) {
                                 raw->step = done;
                                 raw->steps = total;
                                 drawProgress();
                                 holdBack(*raw);
                             });
            QObject::connect(c->session.get(), &session::Session::phaseBegan,
                             [raw = c.get()](session::Phase phase) { raw->phase = phase; });
            QObject::connect(c->session.get(), &session::Session::linkChecked,
                             [this, raw = c.get()] { holdBack(*raw); });
        }
        for (auto& c : controllers_)
            body(*c);
        if (pending_ > 0)
            loop_.exec();
        drawProgress(true);
    }

    void finish(Controller& c) {
        if (c.finished)
            return;
        c.finished = true;
        c.session->PortClose();
        if (--pending_ == 0)
            loop_.quit();
    }

    // What the history has to tell, once, after the controllers' lines.
    void setHistoryNotice(const QString& notice) { historyNotice_ = notice; }

    // A signal came: 0 until then.
    int stopSignal() const { return stopSignal_; }

    // The first SIGINT or SIGTERM: nothing more is sent. The exchange that
    // waits ends; each controller then reports what was done.
    void stop(int signal) {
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

    void fail(Controller& c, const Failure& failure, Operation operation) {
        // What the closed port stopped, after a signal, is no failure of the device.
        if (c.interrupted &&
            (failure.kind == FailureKind::PortLost || failure.kind == FailureKind::CannotOpen ||
             failure.kind == FailureKind::Stopped)) {
            c.result = Controller::Result::Failed;
            c.errorKind = QStringLiteral("interrupted");
            c.message = QCoreApplication::translate("Kqctl", "中断しました。");
            return;
        }
        Failure f = failure;
        if (!c.byNumber)
            f.portNo = 0;
        c.failure = f;
        c.result = Controller::Result::Failed;
        // The window's messages, then what its status area shows.
        const session::Wording wording = session::wordFailure(f, operation);
        QStringList said = wording.messages;
        if (!wording.details.isEmpty())
            said << wording.details;
        const QString status = session::alarmDisplayText(f, wording.alarm);
        if (!status.isEmpty())
            said << status;
        c.message = lines(said.join(QStringLiteral("\r\n")));
        if (f.kind == FailureKind::EchoDiffers) {
            c.json.insert(QStringLiteral("differences"),
                          differencesJson(session::echoDifferences(f), QStringLiteral("written"),
                                          QStringLiteral("controller")));
        }
    }

    // Prints every controller's lines and the summary; the exit status.
    int report() {
        int ok = 0;
        int differs = 0;
        int failed = 0;
        int status = 0;
        bool stdoutLostTold = false;
        QJsonArray list;
        for (auto& c : controllers_) {
            QJsonObject o = c->json;
            o.insert(QStringLiteral("device"), c->name);
            if (!c->station.isEmpty())
                o.insert(QStringLiteral("station"), c->station);
            switch (c->result) {
            case Controller::Result::Ok:
                ++ok;
                o.insert(QStringLiteral("outcome"), QStringLiteral("ok"));
                break;
            case Controller::Result::Differs:
                ++differs;
                o.insert(QStringLiteral("outcome"), QStringLiteral("differs"));
                break;
            case Controller::Result::Failed:
                ++failed;
                o.insert(QStringLiteral("outcome"), QStringLiteral("failed"));
                break;
            }
            if (c->phase)
                o.insert(QStringLiteral("phase"), QLatin1String(session::phaseKey(*c->phase)));
            const int own = statusOf(*c);
            o.insert(QStringLiteral("status"), own);
            status = std::max(status, own);
            if (c->failure) {
                o.insert(QStringLiteral("error"), errorJson(*c->failure, lines(c->message)));
            } else if (c->result == Controller::Result::Failed) {
                o.insert(QStringLiteral("error"),
                         QJsonObject{{QStringLiteral("kind"), c->errorKind},
                                     {QStringLiteral("text"), lines(c->message)}});
            }
            if (!c->message.isEmpty() && c->result != Controller::Result::Failed)
                o.insert(QStringLiteral("message"), lines(c->message));
            list.append(o);
            // A result on stdout, what went wrong on stderr: a failed
            // controller's lines are not taken for its values. Stdout that
            // is gone is told once, not by every controller it stopped.
            // With --json the document holds them; a failure is said on
            // stderr too, for people.
            const bool failedHere = c->result == Controller::Result::Failed;
            if ((!json_ || failedHere) && !(c->stdoutLost && stdoutLostTold)) {
                stdoutLostTold = stdoutLostTold || c->stdoutLost;
                const auto print = failedHere ? err : out;
                const QStringList text = lines(c->message).split(u'\n');
                print(QStringLiteral("%1: %2").arg(c->station.isEmpty() ? c->name : c->station,
                                                   text.first()));
                for (qsizetype i = 1; i < text.size(); ++i)
                    print(QStringLiteral("  ") + text[i]);
                for (const QString& line : c->extra)
                    print(line);
            }
        }
        const int total = int(controllers_.size());
        // The work is done as it is; the history that missed it is told.
        if (!historyNotice_.isEmpty())
            err(QStringLiteral("kqctl: ") + lines(historyNotice_));
        if (json_) {
            QJsonObject doc{
                {QStringLiteral("command"), command_},
                {QStringLiteral("status"), status},
                {QStringLiteral("controllers"), list},
                {QStringLiteral("summary"), QJsonObject{{QStringLiteral("total"), total},
                                                        {QStringLiteral("ok"), ok},
                                                        {QStringLiteral("differs"), differs},
                                                        {QStringLiteral("failed"), failed}}}};
            if (!historyNotice_.isEmpty())
                doc.insert(QStringLiteral("historyNotice"), lines(historyNotice_));
            // The monitor's output is a line a change: its summary is one more line.
            printJson(doc,
                      command_ == u"monitor" ? QJsonDocument::Compact : QJsonDocument::Indented);
        } else if (total > 1 && !stdoutLostTold) { // lost stdout: its one line says it all
            QString summary =
                QCoreApplication::translate("Kqctl", "%n台中 成功%1台", nullptr, total).arg(ok);
            if (differs > 0)
                summary += QCoreApplication::translate("Kqctl", "、相違%n台", nullptr, differs);
            if (failed > 0) {
                QStringList names;
                for (auto& c : controllers_) {
                    if (c->result == Controller::Result::Failed)
                        names << (c->station.isEmpty() ? c->name : c->station);
                }
                summary += QCoreApplication::translate("Kqctl", "、失敗%n台（%1）", nullptr, failed)
                               .arg(names.join(u' '));
            }
            out(summary);
        }
        // Stopped by a signal: 128 + its number, as a shell reports it.
        return stopSignal_ != 0 ? 128 + stopSignal_ : status;
    }

    // A controller's own exit status.
    int statusOf(const Controller& c) const {
        if (c.interrupted && c.errorKind == u"interrupted")
            return 128 + stopSignal_;
        if (c.failure && c.failure->kind == FailureKind::CannotOpen)
            return kCannotOpen;
        return c.result == Controller::Result::Ok ? 0 : kFailed;
    }

    static QJsonObject errorJson(const Failure& f, const QString& text) {
        QJsonObject e{
            {QStringLiteral("kind"), QString::fromLatin1(session::failureKindName(f.kind))},
            {QStringLiteral("text"), text}};
        if (f.kind == FailureKind::ControllerError)
            e.insert(QStringLiteral("code"), f.errorCode());
        if (!f.command.isEmpty())
            e.insert(QStringLiteral("command"), QString::fromLatin1(f.command));
        // A device that is not there: the text lists those that are; so does this.
        if (!f.presentDevices.isEmpty()) {
            QJsonArray present;
            for (const devices::SerialDevice& d : devices::serialDevices())
                present.append(d.device);
            e.insert(QStringLiteral("presentDevices"), present);
        }
        return e;
    }

private:
    // After a signal, the exchange that ended is the last: the port closes
    // before the procedure sends the next.
    void holdBack(Controller& c) {
        if (c.interrupted && !c.onStop)
            c.session->closePort();
    }

    void drawProgress(bool last = false) {
        if (!tty_)
            return;
        if (!last && lastDraw_.isValid() && lastDraw_.elapsed() < 100)
            return;
        lastDraw_.start();
        QString text;
        if (drawn_)
            text += QStringLiteral("\x1b[%1A").arg(controllers_.size());
        for (auto& c : controllers_) {
            // The phase named: a write's snapshot (4/6) is not taken for
            // its blocks (1/5).
            QString state = c->steps == 0 ? QCoreApplication::translate("Kqctl", "通信中")
                            : c->phase ? QCoreApplication::translate("Kqctl", "%1：ブロック %2/%3")
                                             .arg(session::phaseText(*c->phase))
                                             .arg(c->step)
                                             .arg(c->steps)
                                       : QCoreApplication::translate("Kqctl", "ブロック %1/%2")
                                             .arg(c->step)
                                             .arg(c->steps);
            if (c->finished)
                state += QCoreApplication::translate("Kqctl", " 終了");
            text += QStringLiteral("\r\x1b[K%1: %2\n").arg(escaped(c->name), state);
        }
        drawn_ = true;
        std::fputs(text.toUtf8().constData(), stderr);
        std::fflush(stderr);
    }

    std::vector<std::unique_ptr<Controller>>& controllers_;
    bool json_;
    QString command_;
    bool tty_ = false;
    bool drawn_ = false;
    QElapsedTimer lastDraw_;
    QEventLoop loop_;
    int pending_ = 0;
    int stopSignal_ = 0;
    QString historyNotice_;
};

} // namespace

namespace {

// --- The commands, by family ---------------------------------------------------------
// What the command was given, checked before any controller is contacted;
// it lives until every controller has finished.
struct Job {
    const Options& o;
    params::ParameterSet set;
    std::optional<history::Entry> from; // restore: the entry written back
    QList<QByteArray> blocks;           // the blocks a write sends; empty: all the set's
    verify::Screen screen;
    QMap<QString, QString> outputs; // read -o: the file of each controller
    int position = 0;               // move
    bool external = false;          // mode
};

// What a restore wrote back of entry `from`: the blocks, and those it
// left out because the entry does not know them.
QString restoredText(const history::Entry& from, const QList<QByteArray>& written) {
    QStringList sent;
    for (const QByteArray& b : written)
        sent << QString::fromLatin1(b);
    QStringList left;
    for (const QByteArray& b : transfer::readOrder()) {
        if (!written.contains(b))
            left << QString::fromLatin1(b);
    }
    QString text =
        QCoreApplication::translate("Kqctl", "履歴の記録 %1 のブロック %2 を書き戻しました。")
            .arg(from.id)
            .arg(sent.join(QStringLiteral(", ")));
    if (!left.isEmpty())
        text += u'\n' + QCoreApplication::translate(
                            "Kqctl", "ブロック %1 はこの記録がコントローラーの値を知らないため、"
                                     "送っていません。")
                            .arg(left.join(QStringLiteral(", ")));
    return text;
}

// read, write and verify: the controller's set.
void startTransfers(Run& run, const Job& job) {
    const Options& o = job.o;
    const QString& cmd = o.command;
    const params::ParameterSet& set = job.set;
    const verify::Screen& screen = job.screen;
    const QMap<QString, QString>& outputs = job.outputs;
    if (cmd == u"read") {
        run.start([&](Controller& c) {
            c.session->ReadCtBlocks([&](session::ReadResult r) {
                if (!r.ok()) {
                    run.fail(c, *r.failure, Operation::Read);
                    return run.finish(c);
                }
                const params::ParameterSet got = transfer::setOfBlocks(r.blocks);
                // The read goes into the history with its file only once
                // the file was written.
                const auto record = [&c, &r](const QString& file) {
                    history::recordRead(historyRecorder(),
                                        history::placeOf(*c.session, c.byNumber, file), r.blocks);
                };
                // The values as the file saved from them holds them.
                const auto items = files::itemsOfSet(got);
                if (items)
                    c.json.insert(QStringLiteral("values"), itemsJson(*items, true));
                const QString path = outputs.value(c.name);
                if (path.isEmpty()) {
                    record({});
                    c.message = QCoreApplication::translate("Kqctl", "読み込み完了");
                    if (items)
                        c.extra = itemLines(*items, true);
                    return run.finish(c);
                }
                QString reason;
                // On stdout the file takes the name the window gives a new one.
                const QString name =
                    isStdio(path) ? QStringLiteral("kqdata1.kqd") : QFileInfo(path).fileName();
                const auto saved = files::composeKqdFile(got, name, &reason);
                if (!saved || !(isStdio(path) ? writeStdout(saved->bytes, &reason)
                                              : saveWhole(path, saved->bytes, &reason))) {
                    record({});
                    c.result = Controller::Result::Failed;
                    c.errorKind = QStringLiteral("file");
                    c.message = saveFailure(path, reason);
                    return run.finish(c);
                }
                record(path);
                c.json.insert(QStringLiteral("file"), path);
                c.message =
                    isStdio(path)
                        ? QCoreApplication::translate("Kqctl",
                                                      "読み込み完了、標準出力に出力しました")
                        : QCoreApplication::translate("Kqctl", "読み込み完了、%1 に保存しました")
                              .arg(path);
                run.finish(c);
            });
        });
    } else if (cmd == u"write" || cmd == u"restore") {
        run.start([&](Controller& c) {
            // The snapshot goes into the history before the first block goes out.
            session::WriteOptions options{
                .snapshot = o.snapshot,
                .snapshotTaken = history::snapshotRecorder(
                    &historyRecorder(), history::placeOf(*c.session, c.byNumber)),
                .blocks = job.blocks,
            };
            c.session->WriteCtBlocks(
                set,
                [&](session::WriteResult r) {
                    if (job.from)
                        history::recordRestore(historyRecorder(),
                                               history::placeOf(*c.session, c.byNumber), *job.from,
                                               r);
                    else
                        history::recordWrite(
                            historyRecorder(),
                            history::placeOf(*c.session, c.byNumber, o.positional[0]), r.setSent,
                            r);
                    if (r.snapshot && r.snapshot->ok())
                        c.json.insert(QStringLiteral("snapshot"), true);
                    QJsonArray confirmed;
                    for (const QByteArray& b : r.confirmed)
                        confirmed.append(QString::fromLatin1(b));
                    c.json.insert(QStringLiteral("confirmed"), confirmed);
                    c.json.insert(QStringLiteral("blocks"), int(r.blocks.size()));
                    QJsonArray sent;
                    for (const QByteArray& b : r.sent)
                        sent.append(QString::fromLatin1(b));
                    c.json.insert(QStringLiteral("sent"), sent);
                    if (!r.ok()) {
                        run.fail(c, *r.failure, Operation::Write);
                        // Which blocks the controller holds now, once any went out.
                        if (!r.sent.isEmpty()) {
                            QStringList done;
                            for (const QByteArray& b : r.confirmed)
                                done << QString::fromLatin1(b);
                            c.extra << QCoreApplication::translate(
                                           "Kqctl", "  確認されたブロック：%1（%2/%3）")
                                           .arg(done.isEmpty()
                                                    ? QCoreApplication::translate("Kqctl", "なし")
                                                    : done.join(QStringLiteral(", ")))
                                           .arg(r.confirmed.size())
                                           .arg(r.blocks.size());
                        }
                        return run.finish(c);
                    }
                    c.message = QCoreApplication::translate(
                        "Kqctl", "データの転送が完了しました。（%nブロック）", nullptr,
                        int(r.blocks.size()));
                    if (job.from)
                        c.message += u'\n' + restoredText(*job.from, r.confirmed);
                    if (!o.reset || run.stopSignal() != 0)
                        return run.finish(c);
                    c.session->ResetController([&](std::optional<Failure> f) {
                        if (f)
                            run.fail(c, *f, Operation::ResetAfterWrite);
                        else
                            c.message += QCoreApplication::translate(
                                "Kqctl", "\nコントローラーをリセットしました");
                        c.json.insert(QStringLiteral("reset"), !f);
                        run.finish(c);
                    });
                },
                std::move(options));
        });
    } else if (cmd == u"verify") {
        run.start([&](Controller& c) {
            c.session->ReadCtBlocks([&](session::ReadResult r) {
                if (!r.ok()) {
                    run.fail(c, *r.failure, Operation::Verify);
                    return run.finish(c);
                }
                const auto differences = verify::compareWithController(screen, r.blocks);
                if (differences)
                    history::recordVerify(historyRecorder(),
                                          history::placeOf(*c.session, c.byNumber, o.positional[0]),
                                          r.blocks, *differences);
                if (!differences) {
                    run.fail(c, Failure{.kind = FailureKind::Malformed, .command = "0RD"},
                             Operation::Verify);
                    return run.finish(c);
                }
                const QString fileSide = QCoreApplication::translate("Kqctl", "ファイル");
                const QString ctSide = QCoreApplication::translate("Kqctl", "コントローラー");
                c.json.insert(QStringLiteral("differences"),
                              differencesJson(*differences, QStringLiteral("file"),
                                              QStringLiteral("controller")));
                if (differences->empty()) {
                    c.message = QCoreApplication::translate(
                                    "Kqctl", "%1 のデータとコントローラーのデータは一致して"
                                             "います。")
                                    .arg(shownFileName(o.positional[0]));
                } else {
                    c.result = Controller::Result::Differs;
                    c.message = verify::differenceMessage(*differences);
                    c.extra = differenceLines(*differences, fileSide, ctSide);
                }
                run.finish(c);
            });
        });
    }
}

// version, mode, home, move and reset-alarm: one exchange or two each.
void startControl(Run& run, const Job& job) {
    const Options& o = job.o;
    const QString& cmd = o.command;
    const int position = job.position;
    const bool external = job.external;
    if (cmd == u"version") {
        run.start([&](Controller& c) {
            c.session->Version([&](session::VersionResult r) {
                if (r.kind == session::VersionResult::Kind::LinkFailed && r.failure) {
                    run.fail(c, *r.failure, Operation::Version);
                } else {
                    c.message = r.message();
                    if (r.kind == session::VersionResult::Kind::Known)
                        c.json.insert(QStringLiteral("version"), r.version);
                    else {
                        c.result = Controller::Result::Failed;
                        c.errorKind = QStringLiteral("version");
                    }
                }
                run.finish(c);
            });
        });
    } else if (cmd == u"mode") {
        run.start([&](Controller& c) {
            auto done = [&](std::optional<Failure> f) {
                if (f)
                    run.fail(c, *f,
                             external ? Operation::ModeExternal : Operation::ModeCommunication);
                else
                    c.message =
                        external
                            ? QCoreApplication::translate("Kqctl",
                                                          "外部起動モードに変更されました。")
                            : QCoreApplication::translate("Kqctl", "通信モードに変更されました。");
                run.finish(c);
            };
            if (external)
                c.session->ModeExternal(done);
            else
                c.session->ModeCommunication(done);
        });
    } else if (cmd == u"home") {
        run.start([&](Controller& c) {
            c.session->HomeReturn([&](std::optional<Failure> f) {
                if (f)
                    run.fail(c, *f, Operation::Home);
                else
                    c.message = QCoreApplication::translate("Kqctl", "原点復帰が完了しました。");
                run.finish(c);
            });
        });
    } else if (cmd == u"move") {
        run.start([&](Controller& c) {
            c.session->Move(position, true, [&](std::optional<Failure> f) {
                if (f)
                    run.fail(c, *f, Operation::Move);
                else
                    c.message =
                        QCoreApplication::translate("Kqctl", "位置%1への移動が完了しました。")
                            .arg(position);
                run.finish(c);
            });
        });
    } else if (cmd == u"reset-alarm") {
        run.start([&](Controller& c) {
            c.session->AlarmReset([&](std::optional<Failure> f) {
                if (f)
                    run.fail(c, *f, Operation::AlarmReset);
                else
                    c.message =
                        QCoreApplication::translate("Kqctl", "アラームをリセットしました。");
                run.finish(c);
            });
        });
    }
}

// Where monitor --csv writes: stdout, or a file a line at a time. All the
// controllers of the run share it.
struct CsvOutput {
    std::unique_ptr<control::IoCsvFile> file; // none: stdout
    // A line could not be written: every controller ends.
    bool broken = false;
    QString reason;

    bool write(const QByteArray& line) {
        if (broken)
            return false;
        const bool written = file ? file->write(line, &reason) : writeStdout(line, &reason);
        broken = !written;
        return written;
    }
};

// The words a controller of the monitor ends with after `polls` polls.
QString monitorEnded(int polls) {
    return QCoreApplication::translate("Kqctl", "監視を終了しました（ポーリング%n回）", nullptr,
                                       polls);
}
QString stdoutUnwritten(int polls) {
    return QCoreApplication::translate(
               "Kqctl",
               "標準出力に書き込めないため、監視を終了しました（ポーリング%n回）。原因：%1",
               nullptr, polls)
        .arg(stdoutLostReason());
}
QString fileUnwritten(const control::IoCsvFile& file, int polls, const QString& reason) {
    return QCoreApplication::translate("Kqctl",
                                       "ファイル %1 に書き込めないため、監視を終了しました"
                                       "（ポーリング%n回、記録は%2件）。原因：%3",
                                       nullptr, polls)
        .arg(file.path(), QString::number(file.lines()), reason);
}

// monitor: polls until the count of polls is reached or the user ends it.
void startMonitor(Run& run, const Job& job, CsvOutput& csv) {
    const Options& o = job.o;
    const QString& cmd = o.command;
    if (cmd == u"monitor") {
        // Five polls a second; a line whenever a controller's lamps change,
        // or with --csv a CSV line a poll (--changes: a change).
        const bool prefix = run.size() > 1;
        // The lines go to stdout (the lamps, JSON, or CSV without -o).
        const bool linesToStdout = !csv.file;
        run.start([&, linesToStdout](Controller& c) {
            // The polls answered (or failed) so far: --count counts them.
            auto polls = std::make_shared<int>(0);
            auto last = std::make_shared<std::optional<control::IoLamps>>();
            auto timer = new QTimer(c.session.get());
            timer->setTimerType(Qt::PreciseTimer);
            timer->setInterval(control::kPollMs);
            // A signal ends the watch at once, or once the poll that waits has
            // been answered (and its line shown).
            auto end = [&c, &run, polls, timer] {
                timer->stop();
                c.message = monitorEnded(*polls);
                run.finish(c);
            };
            c.onStop = [&c, end] {
                if (!c.session->isBusy())
                    end();
            };
            // Lines that cannot be written end the watch (a full disk, a
            // closed pipe); the port closes with it.
            auto endUnwritten = [&c, &run, &csv, linesToStdout, polls, timer] {
                timer->stop();
                c.result = Controller::Result::Failed;
                c.errorKind = QStringLiteral("output");
                c.stdoutLost = linesToStdout;
                c.message = linesToStdout ? stdoutUnwritten(*polls)
                                          : fileUnwritten(*csv.file, *polls, csv.reason);
                run.finish(c);
            };
            // The poll answered and told: the watch ends once --count polls
            // were made.
            auto counted = [&c, &o, polls, end] {
                if (c.interrupted || (o.count > 0 && *polls >= o.count))
                    end();
            };
            // One poll as a CSV line.
            auto csvLine = [&c, &run, &o, &csv, prefix, last, timer, endUnwritten,
                            counted](const QDateTime& started, const session::IoPollResult& r) {
                control::IoReading reading;
                if (r.ok())
                    reading.bytes = r.bytes;
                else
                    reading.failure = r.failure->name();
                const bool changed = !r.ok() || !*last || **last != r.lamps;
                if (r.ok())
                    *last = r.lamps;
                if (changed || !o.changes) {
                    const QByteArray line = control::ioCsvLine(
                        control::IoPoll::of(started, reading), prefix ? c.name : QString());
                    if (!csv.write(line))
                        return endUnwritten();
                }
                if (!r.ok()) {
                    timer->stop();
                    run.fail(c, *r.failure, Operation::IoPoll);
                    return run.finish(c);
                }
                counted();
            };
            auto poll = std::make_shared<std::function<void()>>();
            *poll = [&c, &run, &o, &csv, linesToStdout, prefix, polls, last, timer, endUnwritten,
                     counted, csvLine] {
                if (c.finished || c.session->isBusy())
                    return; // a tick that falls while a poll still waits is passed over
                // Another controller's line could not be written: the output is gone.
                if (csv.broken || (linesToStdout && probeStdout()))
                    return endUnwritten();
                // A poll is stamped with its start.
                const QDateTime started = QDateTime::currentDateTime();
                c.session->IoPoll([&c, &run, &o, prefix, last, timer, endUnwritten, counted, polls,
                                   csvLine, started](session::IoPollResult r) {
                    ++*polls;
                    if (o.csv)
                        return csvLine(started, r);
                    if (!r.ok()) {
                        timer->stop();
                        run.fail(c, *r.failure, Operation::IoPoll);
                        return run.finish(c);
                    }
                    if (*last && **last == r.lamps)
                        return counted();
                    *last = r.lamps;
                    QStringList parts;
                    QJsonObject lamps;
                    for (int i = 0; i < control::kIoSignalCount; ++i) {
                        const auto s = control::IoSignal(i);
                        const QString caption = control::ioSignalText(s);
                        parts << caption + u':' +
                                     (r.lamps[i] ? QCoreApplication::translate("Kqctl", "点灯")
                                                 : QCoreApplication::translate("Kqctl", "消灯"));
                        lamps.insert(QString::fromLatin1(control::ioSignalKey(s)), r.lamps[i]);
                    }
                    if (o.json) {
                        QJsonObject line{{QStringLiteral("device"), c.name},
                                         {QStringLiteral("lamps"), lamps}};
                        printJson(line, QJsonDocument::Compact);
                    } else {
                        out((prefix ? c.name + QStringLiteral(": ") : QString()) +
                            parts.join(u' '));
                    }
                    QString reason;
                    if (!flushStdout(&reason))
                        return endUnwritten();
                    counted();
                });
            };
            QObject::connect(timer, &QTimer::timeout, c.session.get(), [poll] { (*poll)(); });
            timer->start();
            (*poll)();
        });
    }
}

} // namespace

namespace {

// The controller of device `n` on its own port and session: a port number
// through the stored mapping, anything else as the port factory takes it;
// with --simulate an emulated controller of its own. Nothing, with the
// reason, when the emulator cannot start.
std::unique_ptr<Controller> makeController(const QString& n, const QMap<int, QString>& stored,
                                           const Options& o, QString* error) {
    auto c = std::make_unique<Controller>();
    c->name = n;
    QString device = n;
    if (o.simulate) {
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
    c->session->setTimeoutMs(o.timeoutMs);
    return c;
}

// Why entry `from` cannot be written back (it knows no block the
// controller held), and which entry holds the controller's set before it.
QString nothingToRestore(const history::Entry& from) {
    QStringList text{
        QCoreApplication::translate("Kqctl", "履歴の記録 %1 は、コントローラーが確認したブロックを"
                                             "一つも持たないため、書き戻せません。")
            .arg(from.id)};
    // A rollback's own snapshot; else the snapshot taken just before the write.
    std::optional<history::Entry> snapshot;
    if (from.operation == history::Operation::Rollback && from.source > 0)
        snapshot = historyRecorder().store().get(from.source);
    if (!snapshot)
        snapshot = historyRecorder().store().before(from.id, from.device, std::nullopt);
    if (snapshot && snapshot->operation == history::Operation::Snapshot)
        text << QCoreApplication::translate("Kqctl",
                                            "書き込み前のコントローラーのデータは履歴の記録 %1"
                                            "（%2）です：kqctl restore %1 -d DEV")
                    .arg(snapshot->id)
                    .arg(history::operationText(history::Operation::Snapshot));
    else
        text << QCoreApplication::translate(
            "Kqctl", "この書き込みの前のコントローラーのデータは履歴にありません。");
    return text.join(u'\n');
}

} // namespace

int runOnControllers(const Options& o) {
    int refused = 0;
    auto names = deviceNames(o.devices, &refused);
    if (!names)
        return refused;
    if (names->isEmpty()) {
        if (!o.simulate)
            return usageError(QCoreApplication::translate(
                "Kqctl", "コントローラーを -d DEV で指定してください。"));
        names = QStringList{QStringLiteral("1")};
    }
    // One device under two names would be talked to twice at once.
    const QMap<int, QString> stored = storedPortDevices(*makeUserSettingsStore());
    QMap<QString, QString> given; // the device -> the name it was first given as
    for (const QString& n : *names) {
        const QString device = devices::deviceIdentity(n, stored);
        if (given.contains(device))
            return usageError(
                QCoreApplication::translate("Kqctl", "同じデバイスが二度指定されています：%1 と %2")
                    .arg(given.value(device), n));
        given.insert(device, n);
    }

    // Checks of the command's own arguments, before any controller is contacted.
    std::optional<files::FileItems> items;
    params::ParameterSet set;
    std::optional<history::Entry> from;
    QList<QByteArray> blocks;
    if (o.command == u"write" || o.command == u"verify") {
        if (o.positional.size() != 1)
            return usageError(
                QCoreApplication::translate("Kqctl", "パラメータファイルを一つ指定してください。"));
        QString error;
        items = readFile(o.positional[0], &error);
        if (!items)
            return dataError(error);
        set = files::setOfItems(*items, o.groupInUse);
    }
    if (o.command == u"restore") {
        if (o.positional.size() != 1)
            return usageError(
                QCoreApplication::translate("Kqctl", "書き戻す履歴の番号を一つ指定してください。"));
        int status = 0;
        auto entry = readEntry(o.positional[0], &status);
        if (!entry)
            return status;
        from = std::move(entry->first);
        items = std::move(entry->second);
        // Only the blocks the entry knows the controller held go back.
        blocks = history::blocksToRestore(*from);
        if (blocks.isEmpty())
            return dataError(nothingToRestore(*from));
        set = files::setOfItems(*items, blocks.contains("00") || blocks.contains("01"));
    }
    if (o.command == u"write" || o.command == u"restore") {
        if (const auto refusal = writeRefusal(set, o))
            return dataError(*refusal);
    }
    verify::Screen screen;
    if (o.command == u"verify") {
        const auto taken = screenToVerify(set, o.positional[0], &refused);
        if (!taken)
            return refused;
        screen = *taken;
    }
    int position = 0;
    bool external = false;
    if (o.command == u"move" || o.command == u"mode") {
        if (o.positional.size() != 1)
            return usageError(
                o.command == u"move"
                    ? QCoreApplication::translate("Kqctl",
                                                  "移動先（1 または 2）を指定してください。")
                    : QCoreApplication::translate(
                          "Kqctl", "モード（comm または external）を指定してください。"));
        const QString arg = o.positional[0];
        if (o.command == u"move") {
            if (arg != u"1" && arg != u"2")
                return usageError(
                    QCoreApplication::translate("Kqctl", "移動先は 1 または 2 です：%1").arg(arg));
            position = arg.toInt();
        } else {
            if (arg != u"comm" && arg != u"external")
                return usageError(
                    QCoreApplication::translate("Kqctl", "モードは comm または external です：%1")
                        .arg(arg));
            external = arg == u"external";
        }
    } else if (o.command != u"write" && o.command != u"verify" && o.command != u"restore" &&
               !o.positional.isEmpty()) {
        return usageError(QCoreApplication::translate("Kqctl", "余分な引数があります：%1")
                              .arg(o.positional.join(u' ')));
    }
    // monitor --csv: the header on stdout, or a file for the lines; the
    // messages then go to stderr, or stay on stdout.
    CsvOutput csv;
    if (o.command == u"monitor" && o.csv) {
        QString reason;
        const QByteArray header = control::ioCsvHeader(names->size() > 1);
        if (o.output.isEmpty() || isStdio(o.output)) {
            messagesToStderr();
            if (!writeStdout(header, &reason))
                return failed(
                    QCoreApplication::translate("Kqctl", "標準出力に書き込めませんでした。原因：%1")
                        .arg(reason));
        } else {
            if (const auto refused = refuseExisting(o.output, o.force))
                return dataError(*refused);
            csv.file = std::make_unique<control::IoCsvFile>();
            if (!csv.file->open(o.output, header, &reason))
                return failed(
                    QCoreApplication::translate("Kqctl", "ファイル %1 に書き込めません。原因：%2")
                        .arg(o.output, reason));
        }
    }
    // read -o: one file, or a folder with a file each controller.
    QMap<QString, QString> outputs;
    if (o.command == u"read" && !o.output.isEmpty()) {
        int refused = 0;
        const auto files = outputFiles(o, *names, &refused);
        if (!files)
            return refused;
        outputs = *files;
    }

    // The controllers, each on its own port.
    std::vector<std::unique_ptr<Controller>> controllers;
    for (const QString& n : *names) {
        QString error;
        auto c = makeController(n, stored, o, &error);
        if (!c)
            return failed(error);
        controllers.push_back(std::move(c));
    }

    Run run(controllers, o.json, o.command);
    const Job job{.o = o,
                  .set = set,
                  .from = from,
                  .blocks = blocks,
                  .screen = screen,
                  .outputs = outputs,
                  .position = position,
                  .external = external};
    if (o.command == u"read" || o.command == u"write" || o.command == u"verify" ||
        o.command == u"restore")
        startTransfers(run, job);
    else if (o.command == u"monitor")
        startMonitor(run, job, csv);
    else
        startControl(run, job);
    run.setHistoryNotice(historyNotice());
    return run.report();
}

} // namespace zz::kqctl

// --- A line's stations -----------------------------------------------------------------------

namespace zz::kqctl {

namespace {

// A station whose recipe was refused ends at once, the refusal and then
// `after` as its lines; false for a station that goes on.
bool refused(Run& run, Controller& c, const line::Recipe& recipe, const QStringList& after) {
    c.json.insert(QStringLiteral("recipe"), recipe.path);
    if (recipe.refusal.isEmpty())
        return false;
    c.result = Controller::Result::Failed;
    c.errorKind = QStringLiteral("recipe");
    c.message = lines((recipe.refusal + after).join(u'\n'));
    run.finish(c);
    return true;
}

void checkStations(Run& run, std::vector<line::Recipe>& recipes) {
    run.start([&](Controller& c) {
        const line::Recipe& recipe = recipes[c.index];
        if (refused(run, c, recipe, {}))
            return;
        line::checkStation(
            *c.session, c.byNumber, recipe, &historyRecorder(), [&](line::CheckResult r) {
                if (!r.ok()) {
                    run.fail(c, *r.failure, Operation::Verify);
                    return run.finish(c);
                }
                c.json.insert(QStringLiteral("differences"),
                              differencesJson(r.differences, QStringLiteral("recipe"),
                                              QStringLiteral("controller")));
                if (r.differences.empty()) {
                    c.message =
                        QCoreApplication::translate("KqctlLine", "レシピ %1 と一致しています。")
                            .arg(QFileInfo(recipe.path).fileName());
                } else {
                    c.result = Controller::Result::Differs;
                    c.message = verify::differenceMessage(r.differences);
                    c.extra = differenceLines(
                        r.differences, QCoreApplication::translate("KqctlLine", "レシピ"),
                        QCoreApplication::translate("KqctlLine", "コントローラー"));
                }
                run.finish(c);
            });
    });
}

const char* rollbackName(line::ChangeoverResult::Rollback rollback) {
    using R = line::ChangeoverResult::Rollback;
    switch (rollback) {
    case R::None:
        break;
    case R::Held:
        return "held";
    case R::Differs:
        return "differs";
    case R::Unread:
        return "unread";
    case R::Failed:
        return "failed";
    }
    return nullptr;
}

// The changeover of every station at once. A signal stops a station before
// the recipe's first block, or lets its write end and be checked.
void changeOver(Run& run, std::vector<line::Recipe>& recipes,
                std::vector<std::unique_ptr<line::Changeover>>& changeovers, const Options& o) {
    run.start([&](Controller& c) {
        const line::Recipe& recipe = recipes[c.index];
        if (refused(run, c, recipe, {line::refusedNote()}))
            return;
        auto& changeover = changeovers[c.index];
        changeover = std::make_unique<line::Changeover>(*c.session, c.byNumber, recipe, o.reset,
                                                        &historyRecorder());
        c.onStop = [raw = changeover.get()] { raw->stop(); };
        // The changeover names its read-back and rollback; it hears the
        // session's phase after the run does, so its name is the one kept.
        QObject::connect(changeover.get(), &line::Changeover::phaseBegan,
                         [raw = &c](session::Phase phase) { raw->phase = phase; });
        changeover->start([&run, &c, path = recipe.path](line::ChangeoverResult r) {
            using Stage = line::ChangeoverResult::Stage;
            if (r.failure) {
                run.fail(c, *r.failure, line::operationOf(r.failedAt));
            } else if (!r.ok()) {
                c.result = Controller::Result::Failed;
                c.errorKind = QStringLiteral("read-back");
            }
            QStringList said;
            if (r.ok() || r.failedAt == Stage::Reset)
                said << line::writtenNote(path);
            if (r.reset)
                said << line::resetNote();
            said << line::changeoverNotes(r);
            if (!c.message.isEmpty() && !said.isEmpty())
                c.message += u'\n';
            c.message += said.join(u'\n');
            if (const char* rollback = rollbackName(r.rollback))
                c.json.insert(QStringLiteral("rollback"),
                              QJsonObject{{QStringLiteral("held"),
                                           r.rollback == line::ChangeoverResult::Rollback::Held},
                                          {QStringLiteral("outcome"), QLatin1String(rollback)}});
            run.finish(c);
        });
    });
}

} // namespace

int runLineOnControllers(const Options& o, const QString& linePath, const line::Line& line) {
    // The stations asked for, each named once.
    std::vector<line::Station> chosen;
    for (const QString& name : o.stations) {
        const line::Station* s = line.find(name);
        if (!s)
            return usageError(QCoreApplication::translate(
                                  "KqctlLine", "ライン %1 にステーション「%2」はありません。")
                                  .arg(linePath, name));
    }
    for (const line::Station& s : line.stations) {
        if (o.stations.isEmpty() || o.stations.contains(s.name))
            chosen.push_back(s);
    }
    if (chosen.empty())
        return dataError(
            QCoreApplication::translate("KqctlLine", "ライン %1 にステーションがありません。")
                .arg(linePath));
    const QMap<int, QString> stored = storedPortDevices(*makeUserSettingsStore());
    if (const auto shared = line::sharedDevice(chosen, stored))
        return dataError(*shared);

    // Every recipe read, and for a changeover checked as a write checks it,
    // before anything is sent.
    const bool apply = o.positional.value(0) == u"apply";
    std::vector<line::Recipe> recipes;
    std::vector<std::unique_ptr<Controller>> controllers;
    for (const line::Station& s : chosen) {
        line::Recipe recipe = line::loadRecipe(line::recipePath(linePath, s), apply, o.groupInUse);
        recipe.station = s.name;
        if (apply && recipe.refusal.isEmpty() && recipe.reversesDirection && !o.yes)
            recipe.refusal = QStringList{
                reverseRefusal(),
                QCoreApplication::translate("KqctlLine", "  レシピ：%1").arg(recipe.path)};
        recipes.push_back(std::move(recipe));
        Options forDevice = o;
        forDevice.simulate = false;
        QString error;
        auto c = makeController(s.device, stored, forDevice, &error);
        if (!c)
            return failed(error);
        c->station = s.name;
        c->index = controllers.size();
        controllers.push_back(std::move(c));
    }

    Run run(controllers, o.json, QStringLiteral("line ") + o.positional.value(0));
    std::vector<std::unique_ptr<line::Changeover>> changeovers(controllers.size());
    if (apply)
        changeOver(run, recipes, changeovers, o);
    else
        checkStations(run, recipes);
    run.setHistoryNotice(historyNotice());
    return run.report();
}

} // namespace zz::kqctl
