#pragma once

// Where a line agent takes requests: the plant's on the line's command topic
// (only when the agent was started to accept them), answered on the result
// topic with the request's id; and this machine's maintenance (pause and
// resume of a station, kqctl agent pause and resume) on a local socket
// beside the device locks. A request is read and checked whole before
// anything is done; one that fails the checks is answered with why, and
// nothing is sent to a controller.

#include "agent/agent.h"
#include "agent/requests.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLocalServer;

namespace zz::agent {

class CommandDesk : public QObject {
    Q_OBJECT
public:
    CommandDesk(LineAgent& agent, MqttClient& broker, LineStations line, AgentSettings settings,
                QObject* parent = nullptr);
    ~CommandDesk() override;

    // Requests on the command topic from now on.
    void acceptFromBroker();
    // pause and resume from this machine; false, with why in `error`, when
    // the socket cannot be made.
    bool listenLocally(QString* error);

    // The local socket of the agent of the line file `linePath`, in the
    // folder of the device locks.
    static QString socketPath(const QString& linePath);

    // A request's bytes: `reply` gets the answer once it is done. `local`:
    // from the local socket, which takes pause and resume only.
    void handle(const QByteArray& bytes, bool local, std::function<void(QByteArray)> reply);

private:
    void check(const ReadRequest& asked, std::function<void(QByteArray)> reply);
    void apply(const ReadRequest& asked, std::function<void(QByteArray)> reply);
    void refuse(const ReadRequest& asked, const char* kind, const QString& message,
                const std::function<void(QByteArray)>& reply);
    // Why a changeover may not be applied now: one of the line's changeovers
    // kept in the history is not decided (or the history cannot be read).
    std::optional<QString> openChangeover() const;

    LineAgent& agent_;
    MqttClient& broker_;
    LineStations line_;
    AgentSettings settings_;
    Topics topics_;
    QLocalServer* server_ = nullptr;
};

} // namespace zz::agent
