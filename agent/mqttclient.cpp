/*
 * Drives a libmosquitto client from the Qt event loop instead of a library thread. start() creates
 * the handle and sets credentials, TLS and the will; tryConnect() then begins a non-blocking
 * connect, and watchSocket() hands its socket to two QSocketNotifiers whose slots run the
 * library's read and write loops one packet at a time, while a 500 ms timer runs the keep-alive.
 * The library's callbacks cast their user pointer back to the client and queue the public signals.
 * Every failure goes through lost(), which drops the notifiers and, unless finish() has begun,
 * emits disconnected and arms the retry timer with a doubling wait.
 */
#include "agent/mqttclient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <mosquitto.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <cerrno>
#include <cstring>

namespace zz::agent {

QString BrokerAddress::text() const {
    return QStringLiteral("%1://%2:%3")
        .arg(tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), host)
        .arg(port);
}

std::optional<BrokerAddress> parseBroker(const QString& url, QString* error) {
    const QUrl u(url, QUrl::StrictMode);
    BrokerAddress a;
    const QString scheme = u.scheme();
    a.tls = scheme == u"mqtts";
    if (!u.isValid() || (scheme != u"mqtt" && !a.tls) || u.host().isEmpty() ||
        !(u.path().isEmpty() || u.path() == u"/") || u.hasQuery() || !u.userInfo().isEmpty()) {
        if (error)
            *error =
                QCoreApplication::translate(
                    "Agent", "ブローカーは mqtt://HOST[:PORT] または mqtts://HOST[:PORT] の形で"
                             "指定してください：%1")
                    .arg(url);
        return std::nullopt;
    }
    a.host = u.host();
    // QUrl::port returns the given default when the URL names no port.
    a.port = u.port(a.tls ? 8883 : 1883);
    return a;
}

namespace {

// The library is set up once for the process.
void initLibrary() {
    // A function-local static is initialized only once, even with several callers, so the library
    // init runs on the first client's start alone.
    static const int once = [] { return mosquitto_lib_init(); }();
    Q_UNUSED(once);
}

QString libraryWords(int rc) {
    return QString::fromUtf8(mosquitto_strerror(rc));
}

// At least one certificate in PEM form in `bytes`, as OpenSSL reads a CA file.
bool holdsCertificate(const QByteArray& bytes) {
    // A read-only memory BIO over the bytes, which stay alive until BIO_free within this call.
    // Only the first PEM certificate is parsed, which is enough to tell whether the file can be
    // used.
    BIO* bio = BIO_new_mem_buf(bytes.constData(), int(bytes.size()));
    if (!bio)
        return false;
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    const bool found = cert != nullptr;
    X509_free(cert);
    BIO_free(bio);
    return found;
}

// Why the broker's certificate was not taken, from OpenSSL's verdict on it.
QString certificateProblem(long verdict, const QString& host, const QString& caFile) {
    // Known causes get words of their own and keep OpenSSL's text after a colon; any other verdict
    // gives OpenSSL's string alone. An empty caFile means the system CAs were used, and that picks
    // which message the issuer cases give.
    const QString openssl = QString::fromUtf8(X509_verify_cert_error_string(verdict));
    QString why;
    switch (verdict) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_SIGNATURE_FAILURE:
        why = caFile.isEmpty() ? QCoreApplication::translate(
                                     "Agent", "システムの信頼するCAが署名した証明書ではありません")
                               : QCoreApplication::translate(
                                     "Agent", "CAファイル %1 のCAが署名した証明書ではありません")
                                     .arg(caFile);
        break;
    case X509_V_ERR_CERT_HAS_EXPIRED:
        why = QCoreApplication::translate("Agent", "証明書の有効期限が切れています");
        break;
    case X509_V_ERR_CERT_NOT_YET_VALID:
        why = QCoreApplication::translate("Agent", "証明書の有効期間がまだ始まっていません");
        break;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        why = QCoreApplication::translate("Agent", "証明書は %1 のものではありません").arg(host);
        break;
    case X509_V_ERR_UNSPECIFIED:
        // libmosquitto's own check of the host name refuses without a
        // reason of OpenSSL's.
        why =
            QCoreApplication::translate("Agent", "証明書が %1 のものと確かめられません").arg(host);
        break;
    default:
        return QCoreApplication::translate("Agent",
                                           "ブローカーの証明書を検証できませんでした（%1）")
            .arg(openssl);
    }
    return QCoreApplication::translate("Agent",
                                       "ブローカーの証明書を検証できませんでした（%1：%2）")
        .arg(why, openssl);
}

} // namespace

// retryMs_ reads settings_ after the move. This holds because settings_ is declared before
// retryMs_, and members are initialized in declaration order.
MqttClient::MqttClient(MqttSettings settings, QObject* parent)
    : QObject(parent)
    , settings_(std::move(settings))
    , misc_(new QTimer(this))
    , retry_(new QTimer(this))
    , retryMs_(settings_.retryFirstMs) {
    // Every 500 ms the library does its timed work, such as keep-alive pings and their timeouts,
    // which the event-driven read and write slots would never trigger.
    misc_->setInterval(500);
    connect(misc_, &QTimer::timeout, this, [this] {
        if (!mosq_)
            return;
        // Only a socket that was being watched counts: with no notifiers, the client is already
        // between tries and lost() has already been told.
        const bool hadSocket = read_ != nullptr;
        mosquitto_loop_misc(mosq_);
        // The keep-alive found the broker silent and closed the socket.
        if (hadSocket && mosquitto_socket(mosq_) < 0)
            return lost(QCoreApplication::translate("Agent", "ブローカーの応答がありません"));
        // The timed work may have queued a ping, so the write watch is brought up to date.
        updateWriteWatch();
    });
    // Single-shot: each failed try arms it anew through scheduleRetry, with the longer wait.
    retry_->setSingleShot(true);
    connect(retry_, &QTimer::timeout, this, &MqttClient::tryConnect);
}

MqttClient::~MqttClient() {
    // The notifiers go first, before the handle that owns their descriptor is destroyed.
    unwatchSocket();
    if (mosq_)
        mosquitto_destroy(mosq_);
}

bool MqttClient::start(QString* error) {
    initLibrary();
    const QByteArray id = settings_.clientId.toUtf8();
    // Clean session is on, and `this` is the user pointer that every static callback casts back.
    mosq_ = mosquitto_new(id.constData(), true, this);
    if (!mosq_) {
        *error = QCoreApplication::translate("Agent", "MQTTクライアントを作れませんでした。");
        return false;
    }
    // Each message goes out as it is published: Nagle's algorithm would hold
    // one back behind another's unacknowledged packet, up to the broker's
    // delayed acknowledgement (40 ms).
    mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
    // The callbacks are entered from within the library calls this object makes, on this thread.
    mosquitto_connect_callback_set(mosq_, &MqttClient::onConnect);
    mosquitto_disconnect_callback_set(mosq_, &MqttClient::onDisconnect);
    mosquitto_publish_callback_set(mosq_, &MqttClient::onPublish);
    mosquitto_message_callback_set(mosq_, &MqttClient::onMessage);
    mosquitto_log_callback_set(mosq_, &MqttClient::onLog);
    // With no user, no credentials are sent. A null password sends the user name alone, while an
    // empty but non-null one sends an empty password.
    if (!settings_.user.isEmpty()) {
        const QByteArray user = settings_.user.toUtf8();
        const QByteArray password = settings_.password.toUtf8();
        mosquitto_username_pw_set(mosq_, user.constData(),
                                  settings_.password.isNull() ? nullptr : password.constData());
    }
    if (settings_.broker.tls) {
        int rc = MOSQ_ERR_SUCCESS;
        // With no CA file, the OS certificate store is used. A given file is checked here to be
        // readable and to hold a PEM certificate, so a bad file fails start() rather than every
        // later handshake.
        if (settings_.caFile.isEmpty()) {
            mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        } else {
            QFile file(settings_.caFile);
            if (!QFileInfo(settings_.caFile).isFile() || !file.open(QIODevice::ReadOnly)) {
                *error = QCoreApplication::translate("Agent", "CAファイル %1 を読めません。")
                             .arg(settings_.caFile);
                return false;
            }
            if (!holdsCertificate(file.readAll())) {
                *error = QCoreApplication::translate(
                             "Agent", "CAファイル %1 にPEM形式の証明書がありません。")
                             .arg(settings_.caFile);
                return false;
            }
            const QByteArray ca = QFile::encodeName(settings_.caFile);
            rc = mosquitto_tls_set(mosq_, ca.constData(), nullptr, nullptr, nullptr, nullptr);
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            *error = QCoreApplication::translate("Agent", "TLSを設定できません。原因：%1")
                         .arg(libraryWords(rc));
            return false;
        }
    }
    const Will& will = settings_.will;
    // Set before tryConnect, so that the first connect request already carries it; an empty topic
    // means no will.
    if (!will.topic.isEmpty()) {
        const QByteArray topic = will.topic.toUtf8();
        mosquitto_will_set(mosq_, topic.constData(), int(will.payload.size()),
                           will.payload.constData(), will.qos, will.retain);
    }
    misc_->start();
    tryConnect();
    return true;
}

void MqttClient::tryConnect() {
    if (finishing_ || !mosq_)
        return;
    const QByteArray host = settings_.broker.host.toUtf8();
    // Cleared so that onLog keeps only the first TLS error of this try.
    tlsProblem_.clear();
    // The first try gives the host, port and keep-alive; every later one reconnects with what the
    // library kept from it.
    const int rc = mosquitto_socket(mosq_) < 0 && !everTried_
                       ? mosquitto_connect_async(mosq_, host.constData(), settings_.broker.port,
                                                 settings_.keepAliveS)
                       : mosquitto_reconnect_async(mosq_);
    everTried_ = true;
    // An immediate failure goes through lost() like any other, which schedules the next try.
    if (rc != MOSQ_ERR_SUCCESS)
        return lost(words(rc));
    watchSocket();
}

void MqttClient::watchSocket() {
    unwatchSocket();
    const int fd = mosquitto_socket(mosq_);
    if (fd < 0)
        return lost(QCoreApplication::translate("Agent", "接続できません"));
    // New notifiers are made for each try, because a reconnect may give a new descriptor.
    read_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    write_ = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(read_, &QSocketNotifier::activated, this, &MqttClient::onReadable);
    connect(write_, &QSocketNotifier::activated, this, &MqttClient::onWritable);
    // A connect under way finishes when the socket becomes writable.
    write_->setEnabled(true);
}

void MqttClient::unwatchSocket() {
    // deleteLater rather than delete, since this can run inside one of their own activated slots
    // (onReadable, then lost). The pointers are nulled so lost() can tell that no socket is
    // watched.
    for (QSocketNotifier** n : {&read_, &write_}) {
        if (*n) {
            (*n)->setEnabled(false);
            (*n)->deleteLater();
            *n = nullptr;
        }
    }
}

void MqttClient::onReadable() {
    // One packet per wakeup. The library's callbacks run inside this call, and any failure here
    // counts as a lost connection.
    const int rc = mosquitto_loop_read(mosq_, 1);
    if (rc != MOSQ_ERR_SUCCESS)
        return lost(words(rc));
    updateWriteWatch();
}

void MqttClient::onWritable() {
    const int rc = mosquitto_loop_write(mosq_, 1);
    if (rc != MOSQ_ERR_SUCCESS)
        return lost(words(rc));
    updateWriteWatch();
}

void MqttClient::updateWriteWatch() {
    // Watched for writing only while the library has output pending. A connected socket is nearly
    // always writable, so an always-enabled notifier would fire without end.
    if (write_)
        write_->setEnabled(mosquitto_want_write(mosq_));
}

void MqttClient::lost(const QString& why) {
    // Told once: the library's callback and the failing call may both say it.
    if (!read_ && retry_->isActive())
        return;
    // After a report, read_ is null and the retry timer is running, which is how a second report
    // is recognized. A loss during finish() clears the state but neither signals nor retries.
    unwatchSocket();
    connected_ = false;
    if (finishing_)
        return;
    emit disconnected(why);
    scheduleRetry();
}

void MqttClient::scheduleRetry() {
    // The wait grows after it is used. With 500 and 15000, the waits are 500, 1000, 2000, 4000,
    // 8000, then 15000 each time, until onConnect resets it to the first.
    retry_->start(retryMs_);
    retryMs_ = std::min(retryMs_ * 2, settings_.retryMaxMs);
}

std::optional<int> MqttClient::publish(const QString& topic, const QByteArray& payload, int qos,
                                       bool retain) {
    // While not connected, nothing is handed to the library, so nothing waits for a later
    // connection.
    if (!connected_)
        return std::nullopt;
    int mid = 0;
    const QByteArray t = topic.toUtf8();
    const int rc = mosquitto_publish(mosq_, &mid, t.constData(), int(payload.size()),
                                     payload.constData(), qos, retain);
    if (rc != MOSQ_ERR_SUCCESS) {
        // Only failures that mean the socket is gone start a reconnect; any other failure just
        // returns nothing.
        if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_ERRNO)
            lost(words(rc));
        return std::nullopt;
    }
    updateWriteWatch();
    // mid is the id that published() later carries for this message.
    return mid;
}

void MqttClient::subscribe(const QString& filter, int qos) {
    // Kept even while connected, since onConnect sends the whole list again after each reconnect.
    // The same filter subscribed twice is kept and sent twice.
    subscriptions_.append({filter, qos});
    if (connected_) {
        const QByteArray f = filter.toUtf8();
        mosquitto_subscribe(mosq_, nullptr, f.constData(), qos);
        updateWriteWatch();
    }
}

void MqttClient::finish(int waitMs, std::function<void()> done) {
    // Set first, so that the disconnect callback and lost() stay silent and tryConnect does
    // nothing.
    finishing_ = true;
    retry_->stop();
    if (connected_ && mosq_) {
        mosquitto_disconnect(mosq_);
        // The goodbye goes out before the loop ends.
        QDeadlineTimer deadline(waitMs);
        // Written on this thread without the event loop, one packet per call, until nothing is
        // pending, the socket is gone or waitMs has passed.
        while (mosquitto_socket(mosq_) >= 0 && mosquitto_want_write(mosq_) &&
               !deadline.hasExpired()) {
            if (mosquitto_loop_write(mosq_, 1) != MOSQ_ERR_SUCCESS)
                break;
        }
    }
    connected_ = false;
    unwatchSocket();
    misc_->stop();
    // done runs from the event loop after finish() returns, even when there was no connection to
    // end.
    QTimer::singleShot(0, this, std::move(done));
}

void MqttClient::onConnect(mosquitto*, void* self, int rc) {
    auto* c = static_cast<MqttClient*>(self);
    if (rc != 0) {
        // Refused (a wrong password, an unknown client): tried again later.
        return c->lost(QString::fromUtf8(mosquitto_connack_string(rc)));
    }
    // A successful connect resets the retry wait to the first, and every stored subscription is
    // sent again, since the session is clean.
    c->connected_ = true;
    c->retryMs_ = c->settings_.retryFirstMs;
    for (const auto& [filter, qos] : c->subscriptions_) {
        const QByteArray f = filter.toUtf8();
        mosquitto_subscribe(c->mosq_, nullptr, f.constData(), qos);
    }
    // The signal is queued so that its receivers can call publish() outside the callback. By the
    // time it runs, the connection may be lost again, hence the check.
    QMetaObject::invokeMethod(
        c,
        [c] {
            if (!c->connected_)
                return;
            emit c->connected();
            c->updateWriteWatch();
        },
        Qt::QueuedConnection);
}

void MqttClient::onDisconnect(mosquitto*, void* self, int rc) {
    auto* c = static_cast<MqttClient*>(self);
    // During finish() the end is expected, and it is reported nowhere.
    if (c->finishing_)
        return;
    c->lost(rc == 0 ? QCoreApplication::translate("Agent", "切断されました") : c->words(rc));
}

QString MqttClient::words(int rc) const {
    switch (rc) {
    case MOSQ_ERR_ERRNO:
        // errno still holds the cause left by the failing system call, because words() is called
        // right after it.
        return QString::fromLocal8Bit(strerror(errno));
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE:
        // tlsProblem_ was filled by onLog during the same try; it is empty when no error line
        // came.
        return tlsProblem_.isEmpty()
                   ? QCoreApplication::translate("Agent", "TLSで接続できませんでした")
                   : tlsProblem_;
    case MOSQ_ERR_KEEPALIVE:
        return QCoreApplication::translate("Agent", "ブローカーの応答がありません");
    case MOSQ_ERR_CONN_LOST:
        // Closed before the broker took the connection: a TLS listener
        // closes so on the plain greeting it cannot read.
        if (!connected_ && !settings_.broker.tls)
            return QCoreApplication::translate(
                "Agent", "ブローカーが接続を受け付けずに切断しました。TLSで待ち受けるポートには "
                         "mqtts:// で接続してください");
        if (!connected_)
            return QCoreApplication::translate("Agent",
                                               "ブローカーが接続を受け付けずに切断しました");
        return QCoreApplication::translate("Agent", "接続が切れました");
    default:
        return libraryWords(rc);
    }
}

void MqttClient::onLog(mosquitto* m, void* self, int level, const char* text) {
    // Only the first error of a try: it names the cause, what follows
    // repeats it. Nothing else the library logs is kept (a password or a
    // payload never reaches this).
    auto* c = static_cast<MqttClient*>(self);
    if (level != MOSQ_LOG_ERR || !c->settings_.broker.tls || !c->tlsProblem_.isEmpty())
        return;
    // The handshake failed; the connection is still there, and with it
    // OpenSSL's verdict on the broker's certificate.
    const auto* ssl = static_cast<const SSL*>(mosquitto_ssl_get(m));
    // Without an SSL object the verdict counts as fine, and the log text is read instead.
    const long verdict = ssl ? SSL_get_verify_result(ssl) : X509_V_OK;
    if (verdict != X509_V_OK) {
        c->tlsProblem_ = certificateProblem(verdict, c->settings_.broker.host, c->settings_.caFile);
        return;
    }
    // "OpenSSL Error[0]: error:0A00010B:SSL routines::wrong version number":
    // the reason, after the codes.
    const QString line = QString::fromUtf8(text);
    if (!line.startsWith(u"OpenSSL Error"))
        return;
    const QString reason = line.section(u':', -1).trimmed();
    // A plain listener closes on the handshake it cannot read.
    c->tlsProblem_ =
        reason.contains(u"unexpected eof")
            ? QCoreApplication::translate(
                  "Agent",
                  "ブローカーがTLSの接続の途中で切断しました。TLSで待ち受けていないポートには "
                  "mqtt:// で接続してください（%1）")
                  .arg(reason)
            : QCoreApplication::translate("Agent", "TLSで接続できませんでした（%1）").arg(reason);
}

void MqttClient::onPublish(mosquitto*, void* self, int mid) {
    // Told from the event loop: a receiver may call the library again,
    // which it may not from inside its callback.
    auto* c = static_cast<MqttClient*>(self);
    QMetaObject::invokeMethod(
        c, [c, mid] { emit c->published(mid); }, Qt::QueuedConnection);
}

void MqttClient::onMessage(mosquitto*, void* self, const mosquitto_message* m) {
    auto* c = static_cast<MqttClient*>(self);
    // Topic and payload are copied now, because the queued call runs after the callback has
    // returned; only the copies reach the receivers.
    QMetaObject::invokeMethod(
        c,
        [c, topic = QString::fromUtf8(m->topic),
         payload = QByteArray(static_cast<const char*>(m->payload), m->payloadlen)] {
            emit c->message(topic, payload);
        },
        Qt::QueuedConnection);
}

} // namespace zz::agent
