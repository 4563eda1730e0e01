/*
 * Serves the metrics text over plain HTTP to scrapers, one request per connection. accept() takes
 * connections up to a limit, gives each a deadline timer and keeps the bytes read so far in a
 * socket property. readRequest() runs until the header ends, then answer() writes a single
 * response and closes. closed() returns the slot and accepts again. The property holds a byte
 * array while a request is being read and is cleared once answered, which both ends reading and
 * marks the socket as answered.
 */
#include "agent/metricsserver.h"

#include "agent/metrics.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace zz::agent {

namespace {

const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 431:
        return "Request Header Fields Too Large";
    case 505:
        return "HTTP Version Not Supported";
    }
    // Any status without its own reason phrase gets the generic "Error".
    return "Error";
}

// What the connection has read, before its request is complete.
const char* kRequest = "zzRequest";

bool isToken(const QByteArray& text) {
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        // Only upper-case ASCII letters are accepted as a method.
        if (c < 'A' || c > 'Z')
            return false;
    }
    return true;
}

} // namespace

MetricsServer::MetricsServer(std::function<QByteArray()> text, MetricsServerLimits limits,
                             QObject* parent)
    : QObject(parent)
    , text_(std::move(text))
    , limits_(limits)
    , server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &MetricsServer::accept);
}

MetricsServer::~MetricsServer() = default;

bool MetricsServer::listen(const QHostAddress& address, quint16 port, QString* error) {
    if (server_->listen(address, port))
        return true;
    *error = server_->errorString();
    return false;
}

quint16 MetricsServer::port() const {
    return server_->serverPort();
}

void MetricsServer::accept() {
    // Stops at the connection limit and leaves further connections pending, pausing accepting
    // until closed() frees a slot.
    while (open_ < limits_.connections && server_->hasPendingConnections()) {
        QTcpSocket* socket = server_->nextPendingConnection();
        ++open_;
        socket->setProperty(kRequest, QByteArray());
        // The timer is the socket's child and goes with it; a client that neither finishes nor
        // closes before the deadline is aborted.
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, [this, socket] {
            socket->abort();
            closed(socket);
        });
        deadline->start(limits_.timeoutMs);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { closed(socket); });
        // Data that has already arrived is read at once, without waiting for another readyRead.
        readRequest(socket);
    }
    if (open_ >= limits_.connections)
        server_->pauseAccepting();
}

void MetricsServer::readRequest(QTcpSocket* socket) {
    const QVariant kept = socket->property(kRequest);
    if (!kept.isValid()) {
        socket->readAll(); // answered: what follows is not read
        return;
    }
    QByteArray request = kept.toByteArray();
    // Reads only up to one byte past the limit, so the kept request never grows beyond
    // requestBytes + 1. For example, with a limit of 8192 and 8000 bytes kept, at most 193 more
    // are read.
    request += socket->read(limits_.requestBytes + 1 - request.size());
    qsizetype end = request.indexOf("\r\n\r\n");
    if (end < 0)
        end = request.indexOf("\n\n");
    // Without a blank line yet, the request is kept for the next read, unless it already exceeds
    // the limit.
    if (end < 0 || end > limits_.requestBytes) {
        if (request.size() > limits_.requestBytes)
            return answer(socket, 431, "request too large\n");
        socket->setProperty(kRequest, request);
        return;
    }
    QByteArray first = request.left(request.indexOf('\n'));
    if (first.endsWith('\r'))
        first.chop(1);
    // The request line must be exactly method, target and version separated by single spaces.
    const QList<QByteArray> parts = first.split(' ');
    if (parts.size() != 3 || !isToken(parts[0]) || !parts[1].startsWith('/') ||
        !parts[2].startsWith("HTTP/"))
        return answer(socket, 400, "bad request\n");
    if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0")
        return answer(socket, 505, "HTTP/1.1 only\n");
    const qsizetype query = parts[1].indexOf('?');
    // A query string is ignored: /metrics?x=1 is served as /metrics.
    const QByteArray path = query < 0 ? parts[1] : parts[1].left(query);
    if (path != "/metrics")
        return answer(socket, 404, "not found; the metrics are at /metrics\n");
    if (parts[0] == "GET")
        return answer(socket, 200, text_());
    if (parts[0] == "HEAD")
        return answer(socket, 200, text_(), false);
    answer(socket, 405, "only GET and HEAD\n", true, "Allow: GET, HEAD\r\n");
}

void MetricsServer::answer(QTcpSocket* socket, int status, const QByteArray& body, bool withBody,
                           const QByteArray& extraHeaders) {
    // Clearing the property marks the request as answered, so later reads are discarded.
    socket->setProperty(kRequest, QVariant());
    const QByteArray type =
        status == 200 ? QByteArray(kExpositionContentType) : "text/plain; charset=utf-8";
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) +
                          "\r\nContent-Type: " + type +
                          "\r\nContent-Length: " + QByteArray::number(body.size()) +
                          "\r\nConnection: close\r\n" + extraHeaders + "\r\n";
    if (withBody)
        response += body;
    socket->write(response);
    // Every response closes the connection, as its Connection header says.
    socket->disconnectFromHost();
}

void MetricsServer::closed(QTcpSocket* socket) {
    // The deadline's abort and the disconnected signal can both land here; the flag makes sure the
    // slot is returned only once.
    if (socket->property("zzClosed").toBool())
        return;
    socket->setProperty("zzClosed", true);
    socket->deleteLater();
    --open_;
    server_->resumeAccepting();
    // Connections that queued while accepting was paused raise no new signal, so accept() is run
    // again from the event loop.
    QTimer::singleShot(0, this, &MetricsServer::accept);
}

} // namespace zz::agent
