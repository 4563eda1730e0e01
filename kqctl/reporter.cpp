// kqctl: the words and the output of a command on several controllers.

#include "kqctl/reporter.h"

#include "kqctl/kqctl.h"

#include "devices/serialdevices.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace zz::kqctl {

using session::Failure;
using session::FailureKind;
using Result = ControllerReport::Result;

namespace {

// A controller's own exit status.
int statusOf(const ControllerReport& c, int stopSignal, int differsStatus) {
    // The checks run in order, and the first that holds decides. An interruption gives a signal's
    // status only when its errorKind is still "interrupted": with SIGINT (2) that is 130.
    if (c.interrupted && c.errorKind == u"interrupted")
        return 128 + stopSignal;
    // A port that could not be opened reports kCannotOpen even though its result is Failed, and so
    // does a stale one with kStale.
    if (c.failure && c.failure->kind == FailureKind::CannotOpen)
        return kCannotOpen;
    if (c.errorKind == u"stale")
        return kStale;
    // The switch has no default: a Failed result leaves it and ends at kFailed.
    switch (c.result) {
    case Result::Ok:
        return 0;
    case Result::Differs:
        return differsStatus;
    case Result::Failed:
        break;
    }
    return kFailed;
}

QJsonObject errorJson(const Failure& f, const QString& text) {
    QJsonObject e{{QStringLiteral("kind"), QString::fromLatin1(session::failureKindName(f.kind))},
                  {QStringLiteral("text"), text}};
    // The controller's error code goes into the JSON only for a ControllerError failure.
    if (f.kind == FailureKind::ControllerError)
        e.insert(QStringLiteral("code"), f.errorCode());
    if (!f.command.isEmpty())
        e.insert(QStringLiteral("command"), QString::fromLatin1(f.command));
    // A device that is not there: the text lists those that are; so does this.
    if (!f.presentDevices.isEmpty()) {
        // The list is read again from serialDevices at this moment rather than copied from the
        // failure, which only has to be non-empty.
        QJsonArray present;
        for (const devices::SerialDevice& d : devices::serialDevices())
            present.append(d.device);
        e.insert(QStringLiteral("presentDevices"), present);
    }
    return e;
}

const QString& shownName(const ControllerReport& c) {
    // A station's name, when there is one, is shown in place of the device name.
    return c.station.isEmpty() ? c.name : c.station;
}

// A controller's lines: its result on stdout, what went wrong on stderr,
// so that a failed controller's lines are not taken for its values.
void printLines(const ControllerReport& c) {
    // Failed goes to stderr through err, any other result to stdout through out.
    const auto print = c.result == Result::Failed ? err : out;
    const QStringList text = lines(c.message).split(u'\n');
    // The first line follows "name: ", each later line of the message is indented by two spaces,
    // and the extra lines are printed as they are.
    print(QStringLiteral("%1: %2").arg(shownName(c), text.first()));
    for (qsizetype i = 1; i < text.size(); ++i)
        print(QStringLiteral("  ") + text[i]);
    for (const QString& line : c.extra)
        print(line);
}

// The phase named: a write's snapshot (4/6) is not taken for its blocks (1/5).
QString progressOf(const ControllerReport& c) {
    // No steps yet gives "通信中". With a phase the phase text comes before the block count, so step
    // 3 of 5 becomes "phase：ブロック 3/5"; without one it is just "ブロック 3/5".
    QString state =
        c.steps == 0 ? QCoreApplication::translate("Kqctl", "通信中")
        : c.phase    ? QCoreApplication::translate("Kqctl", "%1：ブロック %2/%3")
                        .arg(session::phaseText(*c.phase))
                        .arg(c.step)
                        .arg(c.steps)
                  : QCoreApplication::translate("Kqctl", "ブロック %1/%2").arg(c.step).arg(c.steps);
    if (c.finished)
        state += QCoreApplication::translate("Kqctl", " 終了");
    return state;
}

} // namespace

Reporter::Reporter(bool json, QString command, bool jsonLines, int differsStatus)
    : json_(json)
    , command_(std::move(command))
    , jsonLines_(jsonLines)
    , differsStatus_(differsStatus) {
    // The progress redraws its lines with the cursor's escapes: only on a
    // terminal that has them.
    const QByteArray term = qgetenv("TERM");
    // The progress is drawn only without --json, with stderr on a terminal, and with TERM set to
    // something other than "dumb".
    tty_ = !json_ && ::isatty(STDERR_FILENO) && !term.isEmpty() && term != "dumb";
}

void Reporter::drawProgress(const std::vector<const ControllerReport*>& controllers, bool last) {
    if (!tty_)
        return;
    // Redraws come at most every 100 ms, but the last one always draws, so the final state is the
    // one left on screen.
    if (!last && lastDraw_.isValid() && lastDraw_.elapsed() < 100)
        return;
    lastDraw_.start();
    QString text;
    if (drawn_)
        text += QStringLiteral("\x1b[%1A").arg(controllers.size());
    for (const ControllerReport* c : controllers)
        text += QStringLiteral("\r\x1b[K%1: %2\n").arg(escaped(c->name), progressOf(*c));
    drawn_ = true;
    std::fputs(text.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

void Reporter::interrupted(ControllerReport& c) {
    c.result = Result::Failed;
    // statusOf turns this errorKind into 128 plus the signal's number.
    c.errorKind = QStringLiteral("interrupted");
    c.message = QCoreApplication::translate("Kqctl", "中断しました。");
}

void Reporter::failed(ControllerReport& c, const Failure& failure, session::Operation operation,
                      bool byNumber) {
    // The failure is copied so that the caller's stays untouched, and its port number is cleared
    // unless the controller was named by number.
    Failure f = failure;
    if (!byNumber)
        f.portNo = 0;
    c.failure = f;
    c.result = Result::Failed;
    // The window's messages, then what its status area shows.
    const session::Wording wording = session::wordFailure(f, operation);
    QStringList said = wording.messages;
    if (!wording.details.isEmpty())
        said << wording.details;
    const QString status = session::alarmDisplayText(f, wording.alarm);
    if (!status.isEmpty())
        said << status;
    // The window's messages come first, then its details, then the status area's text, joined with
    // "\r\n".
    c.message = lines(said.join(QStringLiteral("\r\n")));
    // An echo mismatch also puts its differences, written against controller, into the
    // controller's JSON.
    if (f.kind == FailureKind::EchoDiffers) {
        c.json.insert(QStringLiteral("differences"),
                      differencesJson(session::echoDifferences(f), QStringLiteral("written"),
                                      QStringLiteral("controller")));
    }
}

QJsonObject Reporter::controllerJson(const ControllerReport& c, int stopSignal,
                                     Tally& tally) const {
    // The document starts from c.json, so fields set earlier, such as differences, are kept.
    QJsonObject o = c.json;
    o.insert(QStringLiteral("device"), c.name);
    if (!c.station.isEmpty())
        o.insert(QStringLiteral("station"), c.station);
    switch (c.result) {
    case Result::Ok:
        ++tally.ok;
        break;
    case Result::Differs:
        ++tally.differs;
        break;
    case Result::Failed:
        ++tally.failed;
        break;
    }
    o.insert(QStringLiteral("outcome"), QLatin1String(line::verdictKey(c.result)));
    if (c.phase)
        o.insert(QStringLiteral("phase"), QLatin1String(session::phaseKey(*c.phase)));
    const int own = statusOf(c, stopSignal, differsStatus_);
    o.insert(QStringLiteral("status"), own);
    // The run's status is folded from every controller's own status through worseStatus.
    tally.status = worseStatus(tally.status, own);
    // With a Failure the error's kind comes from it; a failure without one, such as an
    // interruption or lost output, takes its kind from errorKind.
    if (c.failure) {
        o.insert(QStringLiteral("error"), errorJson(*c.failure, lines(c.message)));
    } else if (c.result == Result::Failed) {
        o.insert(QStringLiteral("error"), QJsonObject{{QStringLiteral("kind"), c.errorKind},
                                                      {QStringLiteral("text"), lines(c.message)}});
    }
    // A message is added only when the controller did not fail, since a failure's text is already
    // in "error".
    if (!c.message.isEmpty() && c.result != Result::Failed)
        o.insert(QStringLiteral("message"), lines(c.message));
    return o;
}

void Reporter::summary(const std::vector<const ControllerReport*>& controllers,
                       const Tally& tally) const {
    const int total = int(controllers.size());
    QString text =
        QCoreApplication::translate("Kqctl", "%n台中 成功%1台", nullptr, total).arg(tally.ok);
    if (tally.differs > 0)
        text += QCoreApplication::translate("Kqctl", "、相違%n台", nullptr, tally.differs);
    if (tally.failed > 0) {
        QStringList names;
        for (const ControllerReport* c : controllers) {
            if (c->result == Result::Failed)
                names << shownName(*c);
        }
        text += QCoreApplication::translate("Kqctl", "、失敗%n台（%1）", nullptr, tally.failed)
                    .arg(names.join(u' '));
    }
    out(text);
}

int Reporter::report(const std::vector<const ControllerReport*>& controllers, int stopSignal,
                     const QString& historyNotice) {
    Tally tally;
    bool stdoutLostTold = false;
    QJsonArray list;
    for (const ControllerReport* c : controllers) {
        list.append(controllerJson(*c, stopSignal, tally));
        // Stdout that is gone is told once, not by every controller it
        // stopped. With --json the document holds the lines; a failure is
        // said on stderr too, for people.
        if ((!json_ || c->result == Result::Failed) && !(c->stdoutLost && stdoutLostTold)) {
            stdoutLostTold = stdoutLostTold || c->stdoutLost;
            printLines(*c);
        }
    }
    const int total = int(controllers.size());
    // The work is done as it is; the history that missed it is told.
    if (!historyNotice.isEmpty())
        err(QStringLiteral("kqctl: ") + lines(historyNotice));
    if (json_) {
        QJsonObject doc{
            {QStringLiteral("command"), command_},
            {QStringLiteral("status"), tally.status},
            {QStringLiteral("controllers"), list},
            {QStringLiteral("summary"), QJsonObject{{QStringLiteral("total"), total},
                                                    {QStringLiteral("ok"), tally.ok},
                                                    {QStringLiteral("differs"), tally.differs},
                                                    {QStringLiteral("failed"), tally.failed}}}};
        if (!historyNotice.isEmpty())
            doc.insert(QStringLiteral("historyNotice"), lines(historyNotice));
        // With jsonLines the document is one compact line.
        printJson(doc, jsonLines_ ? QJsonDocument::Compact : QJsonDocument::Indented);
    } else if (total > 1 && !stdoutLostTold) { // lost stdout: its one line says it all
        summary(controllers, tally);
    }
    // Stopped by a signal: 128 + its number, as a shell reports it.
    return stopSignal != 0 ? 128 + stopSignal : tally.status;
}

} // namespace zz::kqctl
