#include "cli/mosquitto_link.h"

#include "platform/network.h"

#include <mosquitto.h>

#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace tz::cli::publish {

namespace {

constexpr int KeepAliveSeconds = 30;
constexpr char SystemCertificates[] = "/etc/ssl/certs";
constexpr int LoopTimeoutMs = 100;
// After DISCONNECT is queued: loop turns (a second at most) to let it out before the socket is closed
// regardless.
constexpr int ClosingTurns = 10;
// How long one address of the broker has to answer a connection (TCP, TLS and MQTT's CONNACK).
constexpr std::chrono::seconds AnswerWait{10};

struct LibraryUse {
    LibraryUse() { mosquitto_lib_init(); }
    ~LibraryUse() { mosquitto_lib_cleanup(); }
};

void UseLibrary() {
    static LibraryUse library;
}

std::string ErrorText(int rc, int savedErrno) {
    if (rc == MOSQ_ERR_ERRNO) {
        return std::strerror(savedErrno);
    }
    return mosquitto_strerror(rc);
}

// Waits up to `timeoutMs` for the TCP connection under way: true once it is settled, made or failed (then
// with `failure` set), false while it is still under way. Over TLS the library writes its first handshake
// message at once and takes the socket's error for itself, then goes on waiting on a socket that is closed;
// `errorMet` is what the library's connect left in errno, which may be that error.
bool ConnectionSettled(struct mosquitto* client, int timeoutMs, int errorMet, std::string& failure) {
    failure.clear();
    const int socket = mosquitto_socket(client);
    if (socket < 0) {
        return true;  // nothing under way: the library has its own word for it
    }
    return platform::ConnectionSettled(socket, timeoutMs, errorMet, failure);
}

}  // namespace

constexpr std::chrono::milliseconds DeliveredInterval{100};

MosquittoLink::MosquittoLink(LinkSettings settings, QObject* parent) : QObject(parent), settings_(std::move(settings)) {
    UseLibrary();
    deliveredTimer_ = new QTimer(this);
    deliveredTimer_->setInterval(DeliveredInterval);
    connect(deliveredTimer_, &QTimer::timeout, this, &MosquittoLink::takeDelivered);
}

void MosquittoLink::takeDelivered() {
    std::vector<int> ids;
    {
        std::lock_guard lock(deliveredMutex_);
        ids.swap(deliveredIds_);
        batchPosted_ = false;
    }
    for (const int id : ids) {
        Q_EMIT delivered(id);
    }
}

MosquittoLink::~MosquittoLink() {
    closing_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

void MosquittoLink::setWill(std::string payload) {
    settings_.willPayload = std::move(payload);
}

void MosquittoLink::open() {
    if (busy_) {
        return;
    }
    if (thread_.joinable()) {
        thread_.join();  // an attempt that has ended: its thread is leaving or gone
    }
    busy_ = true;
    closing_ = false;
    deliveredTimer_->start();
    const unsigned generation = ++generation_;
    thread_ = std::thread(&MosquittoLink::run, this, generation, settings_);
}

void MosquittoLink::close() {
    closing_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::optional<int> MosquittoLink::publish(const std::string& topic, const std::string& payload, int qos, bool retain) {
    std::lock_guard lock(mutex_);
    if (!client_) {
        return std::nullopt;
    }
    int messageId = 0;
    const int rc = mosquitto_publish(client_, &messageId, topic.c_str(), static_cast<int>(payload.size()),
                                     payload.data(), qos, retain);
    if (rc != MOSQ_ERR_SUCCESS) {
        return std::nullopt;
    }
    return messageId;
}

void MosquittoLink::onConnect(struct mosquitto*, void* self, int rc) {
    auto* link = static_cast<MosquittoLink*>(self);
    link->connackCode_ = rc;
    if (rc == 0) {
        QMetaObject::invokeMethod(
            link, [link] { Q_EMIT link->connected(); }, Qt::QueuedConnection);
    }
}

void MosquittoLink::onPublish(struct mosquitto*, void* self, int messageId) {
    auto* link = static_cast<MosquittoLink*>(self);
    bool post = false;
    {
        std::lock_guard lock(link->deliveredMutex_);
        link->deliveredIds_.push_back(messageId);
        if (!link->batchPosted_ && link->deliveredIds_.size() >= DeliveredBatch) {
            link->batchPosted_ = true;
            post = true;
        }
    }
    if (post) {
        QMetaObject::invokeMethod(link, &MosquittoLink::takeDelivered, Qt::QueuedConnection);
    }
}

void MosquittoLink::onLog(struct mosquitto*, void* self, int level, const char* text) {
    auto* link = static_cast<MosquittoLink*>(self);
    if ((level & MOSQ_LOG_ERR) != 0 && text && std::strstr(text, "OpenSSL Error") != nullptr &&
        link->tlsError_.empty()) {
        link->tlsError_ = text;
    }
}

std::vector<MosquittoLink::Target> MosquittoLink::targets(const BrokerAddress& broker, std::string& error) {
    const std::vector<platform::HostAddress> found = platform::HostAddresses(broker.host, error);
    if (found.empty()) {
        if (error.empty()) {
            error = "the name has no address";
        }
        return {};
    }
    std::vector<Target> list;
    std::vector<bool> families;
    for (const platform::HostAddress& a : found) {
        const bool six = a.ipv6;
        Target t;
        t.shown = (six ? "[" + a.numeric + "]" : a.numeric) + ":" + std::to_string(broker.port);
        if (broker.tls) {
            // The certificate is checked against the name the library connects to, so over TLS the name
            // stays, and the family is chosen by the local address the socket is bound to: the library takes
            // the first address of that family.
            if (std::find(families.begin(), families.end(), six) != families.end()) {
                continue;
            }
            families.push_back(six);
            t.host = broker.host;
            t.bind = six ? "::" : "0.0.0.0";
        } else {
            t.host = a.numeric;
        }
        if (std::none_of(list.begin(), list.end(), [&](const Target& o) { return o.shown == t.shown; })) {
            list.push_back(std::move(t));
        }
    }
    if (list.empty()) {
        error = "the name has no address";
    }
    return list;
}

MosquittoLink::Outcome MosquittoLink::attempt(const LinkSettings& settings, const Target& target) {
    connackCode_ = -1;
    tlsError_.clear();
    Outcome outcome;
    auto fail = [&](int rc, int savedErrno) {
        outcome.reason = ErrorText(rc, savedErrno);
        if (rc == MOSQ_ERR_TLS && !tlsError_.empty()) {
            outcome.refused = true;
            outcome.reason = "TLS: " + tlsError_;
        }
    };

    struct mosquitto* client = mosquitto_new(settings.clientId.c_str(), true, this);
    if (!client) {
        outcome.reason = std::strerror(errno);
        outcome.final = true;
        return outcome;
    }
    mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_threaded_set(client, true);
    mosquitto_connect_callback_set(client, &MosquittoLink::onConnect);
    mosquitto_publish_callback_set(client, &MosquittoLink::onPublish);
    mosquitto_log_callback_set(client, &MosquittoLink::onLog);
    int rc = mosquitto_will_set(client, settings.willTopic.c_str(), static_cast<int>(settings.willPayload.size()),
                                settings.willPayload.data(), settings.qos, true);
    if (rc == MOSQ_ERR_SUCCESS && settings.user) {
        rc = mosquitto_username_pw_set(client, settings.user->c_str(),
                                       settings.password.empty() ? nullptr : settings.password.c_str());
    }
    if (rc == MOSQ_ERR_SUCCESS && settings.broker.tls) {
        // Without --cafile the broker is checked against the system's CAs.
        if (!settings.caFile) {
            mosquitto_int_option(client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        }
        rc = mosquitto_tls_set(client, settings.caFile ? settings.caFile->c_str() : nullptr,
                               settings.caFile ? nullptr : SystemCertificates,
                               settings.certFile ? settings.certFile->c_str() : nullptr,
                               settings.keyFile ? settings.keyFile->c_str() : nullptr, nullptr);
        if (rc == MOSQ_ERR_SUCCESS && settings.insecure) {
            rc = mosquitto_tls_opts_set(client, 0, nullptr, nullptr);  // 0: SSL_VERIFY_NONE
            if (rc == MOSQ_ERR_SUCCESS) {
                rc = mosquitto_tls_insecure_set(client, true);
            }
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            outcome.refused = true;  // the certificate files themselves: another attempt would not help
        }
    }
    int connectErrno = 0;
    if (rc == MOSQ_ERR_SUCCESS) {
        errno = 0;
        rc = mosquitto_connect_bind_async(client, target.host.c_str(), settings.broker.port, KeepAliveSeconds,
                                          target.bind.empty() ? nullptr : target.bind.c_str());
        const int savedErrno = errno;
        connectErrno = savedErrno;
        if (rc != MOSQ_ERR_SUCCESS) {
            fail(rc, savedErrno);
        }
    } else {
        outcome.reason = mosquitto_strerror(rc);
        outcome.final = true;
    }
    if (rc == MOSQ_ERR_SUCCESS) {
        {
            std::lock_guard lock(mutex_);
            client_ = client;
        }
        const auto began = std::chrono::steady_clock::now();
        int closingTurns = -1;
        bool tcpSettled = false;
        while (true) {
            if (closing_ && closingTurns < 0) {
                std::lock_guard lock(mutex_);
                mosquitto_disconnect(client);
                closingTurns = ClosingTurns;
            }
            // The TCP connection's own outcome is taken before the library writes to the socket: over TLS
            // the library would take a refusal for a handshake still to come and wait on without a word.
            if (!tcpSettled && closingTurns < 0) {
                std::string failure;
                tcpSettled = ConnectionSettled(client, LoopTimeoutMs, connectErrno, failure);
                if (!failure.empty()) {
                    outcome.reason = failure;
                    break;
                }
                if (!tcpSettled) {
                    if (std::chrono::steady_clock::now() - began > AnswerWait) {
                        outcome.reason = "no answer within " + std::to_string(AnswerWait.count()) + " s";
                        break;
                    }
                    continue;
                }
            }
            rc = mosquitto_loop(client, LoopTimeoutMs, 1);
            const int savedErrno = errno;
            if (connackCode_ > 0) {
                // 3, "server unavailable", passes; the others (protocol, client id, user name and
                // password, authorisation) stay as they are until the administrator acts.
                outcome.refused = connackCode_ != 3;
                outcome.reason = mosquitto_connack_string(connackCode_);
                outcome.final = true;
                break;
            }
            if (rc != MOSQ_ERR_SUCCESS) {
                if (closingTurns < 0) {
                    fail(rc, savedErrno);
                    if (connackCode_ == 0) {
                        outcome.refused = false;  // a connection that worked and broke: the broker went away
                    }
                }
                break;
            }
            if (closingTurns >= 0 && --closingTurns == 0) {
                break;
            }
            // A connection that never gets an answer (a packet filter that drops rather than refuses, a TLS
            // handshake the other side never finishes) gives way to the next address.
            if (connackCode_ < 0 && closingTurns < 0 && std::chrono::steady_clock::now() - began > AnswerWait) {
                outcome.reason = "no answer within " + std::to_string(AnswerWait.count()) + " s";
                break;
            }
        }
        std::lock_guard lock(mutex_);
        client_ = nullptr;
    }
    mosquitto_destroy(client);
    outcome.final = outcome.final || outcome.refused || connackCode_ >= 0 || closing_;
    if (outcome.reason.empty()) {
        outcome.reason = "the connection ended before the broker answered";
    }
    return outcome;
}

void MosquittoLink::run(unsigned generation, LinkSettings settings) {
    connackCode_ = -1;
    bool refused = false;
    std::string reason;
    std::string resolveError;
    const std::vector<Target> list = targets(settings.broker, resolveError);
    if (list.empty()) {
        reason = "cannot find its address: " + resolveError;
    }
    // Every address of the name in turn, until one answers; the reason of each one that did not is told.
    std::vector<std::string> failures;
    for (const Target& target : list) {
        Outcome outcome = attempt(settings, target);
        if (outcome.final) {
            refused = outcome.refused;
            reason = std::move(outcome.reason);
            failures.clear();
            break;
        }
        failures.push_back(list.size() > 1 ? target.shown + ": " + outcome.reason : outcome.reason);
        if (closing_) {
            break;
        }
    }
    for (std::string& failure : failures) {
        if (failure.ends_with('.')) {
            failure.pop_back();
        }
        reason += (reason.empty() ? "" : "; ") + failure;
    }
    const bool wasConnected = connackCode_ == 0;
    const QString why = QString::fromStdString(reason);
    QMetaObject::invokeMethod(
        this,
        [this, generation, wasConnected, refused, why] {
            if (generation != generation_) {
                return;
            }
            busy_ = false;
            ++generation_;
            deliveredTimer_->stop();
            // What this connection acknowledged counts before its end; nothing of it comes later.
            takeDelivered();
            Q_EMIT ended(wasConnected, refused, why);
        },
        Qt::QueuedConnection);
}

}  // namespace tz::cli::publish
