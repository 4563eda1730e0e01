#pragma once

// What kqctl tells of a command on several controllers: the progress on a
// terminal, a controller's lines, the summary and the JSON document. It only
// words and prints; opening the ports and running the work is the runner's.

#include "line/outcome.h"
#include "session/session.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zz::kqctl {

// What became of one controller, and how far it has come.
struct ControllerReport {
    QString name;    // as given
    QString station; // a line's station: its name, which the output shows

    int step = 0;
    int steps = 0;
    // The sequence of blocks under way, or the last one reached.
    std::optional<session::Phase> phase;
    bool finished = false;

    // The station outcomes' verdicts: a line's station counts as any
    // controller does.
    using Result = line::Verdict;
    Result result = Result::Ok;
    std::optional<session::Failure> failure;
    QString message;   // one line (or more) after the name
    QString errorKind; // a failure that is not the session's ("file", "version")
    QStringList extra; // lines that follow (values, differences)
    QJsonObject json;
    // The first SIGINT or SIGTERM came while it ran.
    bool interrupted = false;
    // It ended because stdout could not be written (a full disk, a closed pipe).
    bool stdoutLost = false;
};

class Reporter {
public:
    // `command` as the JSON names it; `jsonLines`: the document is one line.
    // `differsStatus`: a controller's status when it differs (kFailed, or
    // kPending where a difference is a change to make).
    Reporter(bool json, QString command, bool jsonLines, int differsStatus);

    // The controllers' progress, redrawn in place on a terminal (at most ten
    // times a second, and once more at the end).
    void drawProgress(const std::vector<const ControllerReport*>& controllers, bool last = false);

    // `c` failed with `failure` during `operation`: the window's words.
    static void failed(ControllerReport& c, const session::Failure& failure,
                       session::Operation operation, bool byNumber);
    // `c` was stopped by a signal.
    static void interrupted(ControllerReport& c);

    // Prints every controller's lines, what the history has to tell and the
    // summary (or the JSON document); the exit status.
    int report(const std::vector<const ControllerReport*>& controllers, int stopSignal,
               const QString& historyNotice);

private:
    struct Tally {
        int ok = 0;
        int differs = 0;
        int failed = 0;
        int status = 0;
    };
    QJsonObject controllerJson(const ControllerReport& c, int stopSignal, Tally& tally) const;
    void summary(const std::vector<const ControllerReport*>& controllers, const Tally& tally) const;

    bool json_;
    QString command_;
    bool jsonLines_;
    int differsStatus_;
    bool tty_ = false;
    bool drawn_ = false;
    QElapsedTimer lastDraw_;
};

} // namespace zz::kqctl
