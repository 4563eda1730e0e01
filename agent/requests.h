#pragma once

// The requests the plant sends a line agent on its command topic (and the
// maintenance requests of kqctl agent pause and resume on the agent's local
// socket), read and checked before anything is done, and the answers that
// go back with the request's id. Plain values: no broker, no controller.

#include "line/plan.h"
#include "session/fleet.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <optional>
#include <vector>

namespace zz::agent {

// Who asks, and why, as the request says. The history takes them once it
// records who asked; until then they go into the answer and the events.
struct Who {
    QString operatorName;
    QString reason;
};

enum class CommandKind { Check, Apply, Pause, Resume };
// Its name in a request: "check", "apply", "pause", "resume".
const char* commandName(CommandKind kind);

struct Request {
    QString id;
    CommandKind command = CommandKind::Check;
    QString station;                // check: empty for every station; pause, resume: the one
    std::optional<line::Plan> plan; // apply
    Who who;
    bool reset = false; // apply: each written controller reset afterwards
    bool yes = false;   // apply: a recipe that reverses the rotation may be written
};

// The line an agent watches, as a request is checked against it.
struct LineStations {
    QString path; // the line file, as the agent was started on it
    std::vector<session::MemberSpec> stations;
    QMap<int, QString> stored; // the devices of the port numbers
};

// Why a request is refused: a stable kind for scripts ("malformed",
// "missing-id", "unknown-command", "missing-station", "unknown-station",
// "malformed-plan", "other-line", "paused", "not-here", "missing-reason",
// "approvals", "changeover-open") and the words.
struct Refusal {
    QString kind;
    QString message;
};

struct ReadRequest {
    QJsonValue id = QJsonValue::Null;      // as the request gave it, for the answer
    QJsonValue command = QJsonValue::Null; // as the request gave it
    Who who;
    std::optional<Request> request;
    std::optional<Refusal> refusal;
};

// A request's bytes (a JSON object: "id", "command", "station", "plan",
// "operator", "reason", "reset", "yes") read and checked against `line`.
ReadRequest readRequest(const QByteArray& bytes, const LineStations& line);

// The answer to a request: "schema", "version", "line", "id", "command",
// "time", "operator", "reason", "ok", and either "refused" (kind and
// message: nothing was sent) or "stations" (one object a station).
QByteArray answer(const QString& line, const ReadRequest& asked, bool ok,
                  const std::optional<Refusal>& refusal, const QJsonArray& stations = {});

} // namespace zz::agent
