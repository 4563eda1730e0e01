#pragma once

// A connection to an MQTT broker on Debian's libmosquitto, driven from the
// thread's Qt event loop: the library's socket watched by notifiers, its
// keep-alive run by a timer, no thread of the library's own. It connects
// in the background, keeps a last will with the broker, and after a lost
// or refused connection tries again, waiting longer each time.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

class QSocketNotifier;
class QTimer;
struct mosquitto;
struct mosquitto_message;

namespace zz::agent {

// A broker's address: mqtt://HOST[:PORT] (1883) or mqtts://HOST[:PORT] (8883).
struct BrokerAddress {
    bool tls = false;
    QString host;
    int port = 1883;
    QString text() const;
};
// The address in `url`; nothing, with why in `error`.
std::optional<BrokerAddress> parseBroker(const QString& url, QString* error);

// A message the broker keeps for the client: its last will, published when
// the connection ends without a goodbye.
struct Will {
    QString topic;
    QByteArray payload;
    int qos = 1;
    bool retain = true;
};

struct MqttSettings {
    BrokerAddress broker;
    QString clientId;
    QString user;     // none: no user name is given
    QString password; // with `user`
    QString caFile;   // mqtts: the certificate authority; none: the system's
    Will will;
    int keepAliveS = 10;
    // The wait before trying again: from the first, doubled after each
    // failed try, up to the last.
    int retryFirstMs = 500;
    int retryMaxMs = 15000;
};

class MqttClient : public QObject {
    Q_OBJECT
public:
    explicit MqttClient(MqttSettings settings, QObject* parent = nullptr);
    ~MqttClient() override;

    // Begins connecting (and keeps at it); false, with why in `error`, when
    // the settings cannot be used (the CA file, the library).
    bool start(QString* error);
    bool isConnected() const { return connected_; }

    // Sends a message while connected: its id (for published()), or
    // nothing when it was not handed to the connection.
    std::optional<int> publish(const QString& topic, const QByteArray& payload, int qos,
                               bool retain);
    // Asks for the messages of `filter` (now and after every reconnect).
    void subscribe(const QString& filter, int qos);

    // Ends the connection with a goodbye, so that the broker keeps its will;
    // `done` once it is gone (at most `waitMs` later). Nothing is tried again.
    void finish(int waitMs, std::function<void()> done);

    const MqttSettings& settings() const { return settings_; }

signals:
    void connected();
    // The connection ended or could not be made; `why` in words.
    void disconnected(const QString& why);
    // The broker took the message `mid` (QoS 1: acknowledged; QoS 0: sent).
    void published(int mid);
    void message(const QString& topic, const QByteArray& payload);

private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onPublish(mosquitto*, void* self, int mid);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* m);
    static void onLog(mosquitto*, void* self, int level, const char* text);

    // What went wrong, in words, when a call of the library or its
    // callback said `rc`.
    QString words(int rc) const;

    void tryConnect();
    // The library's socket watched anew (after a connect).
    void watchSocket();
    void unwatchSocket();
    void onReadable();
    void onWritable();
    void updateWriteWatch();
    // A call of the library failed with `rc`: the connection is lost.
    void lost(const QString& why);
    void scheduleRetry();

    MqttSettings settings_;
    mosquitto* mosq_ = nullptr;
    QSocketNotifier* read_ = nullptr;
    QSocketNotifier* write_ = nullptr;
    QTimer* misc_;
    QTimer* retry_;
    int retryMs_;
    bool connected_ = false;
    bool everTried_ = false;
    bool finishing_ = false;
    std::function<void()> finished_;
    // Why the current try's TLS handshake failed, as the library reported
    // it while the connection was still there; empty when it did not.
    QString tlsProblem_;
    QList<QPair<QString, int>> subscriptions_;
};

} // namespace zz::agent
