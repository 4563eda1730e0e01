#pragma once

// The agent's metrics over HTTP/1.1: GET (or HEAD) /metrics answers with
// the text the agent gives at that moment; any other path is 404, any other
// method on /metrics 405. Each connection carries one request and is closed
// after the answer. A request is bounded in size (431 beyond it) and in
// time: a client that has not sent its request and taken its answer within
// the time is cut off, and at most so many connections are served at once
// (the others wait in the listening socket's backlog).

#include <QHostAddress>
#include <QObject>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace zz::agent {

struct MetricsServerLimits {
    int requestBytes = 8 * 1024; // the request line and the headers
    int timeoutMs = 10'000;      // from the connection to the answer taken
    int connections = 16;
};

class MetricsServer : public QObject {
    Q_OBJECT
public:
    explicit MetricsServer(std::function<QByteArray()> text, MetricsServerLimits limits = {},
                           QObject* parent = nullptr);
    ~MetricsServer() override;

    // Listens on `address`:`port` (0: a free port); false, with why in `error`.
    bool listen(const QHostAddress& address, quint16 port, QString* error);
    quint16 port() const;

private:
    void accept();
    void readRequest(QTcpSocket* socket);
    void answer(QTcpSocket* socket, int status, const QByteArray& body, bool withBody = true,
                const QByteArray& extraHeaders = {});
    void closed(QTcpSocket* socket);

    std::function<QByteArray()> text_;
    MetricsServerLimits limits_;
    QTcpServer* server_;
    int open_ = 0;
};

} // namespace zz::agent
