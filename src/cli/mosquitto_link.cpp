#include "cli/mosquitto_link.h"

#include <mosquitto.h>

#include <QTimer>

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

void MosquittoLink::run(unsigned generation, LinkSettings settings) {
    connackCode_ = -1;
    tlsError_.clear();
    bool refused = false;
    std::string reason;
    auto fail = [&](int rc, int savedErrno) {
        reason = ErrorText(rc, savedErrno);
        if (rc == MOSQ_ERR_TLS && !tlsError_.empty()) {
            refused = true;
            reason = "TLS: " + tlsError_;
        }
    };

    struct mosquitto* client = mosquitto_new(settings.clientId.c_str(), true, this);
    if (!client) {
        reason = std::strerror(errno);
    } else {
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
                refused = true;  // the certificate files themselves: another attempt would not help
            }
        }
        if (rc == MOSQ_ERR_SUCCESS) {
            rc = mosquitto_connect_async(client, settings.broker.host.c_str(), settings.broker.port, KeepAliveSeconds);
            const int savedErrno = errno;
            if (rc != MOSQ_ERR_SUCCESS) {
                fail(rc, savedErrno);
            }
        } else if (reason.empty()) {
            reason = mosquitto_strerror(rc);
        }
        if (rc == MOSQ_ERR_SUCCESS) {
            {
                std::lock_guard lock(mutex_);
                client_ = client;
            }
            int closingTurns = -1;
            while (true) {
                if (closing_ && closingTurns < 0) {
                    std::lock_guard lock(mutex_);
                    mosquitto_disconnect(client);
                    closingTurns = ClosingTurns;
                }
                rc = mosquitto_loop(client, LoopTimeoutMs, 1);
                const int savedErrno = errno;
                if (connackCode_ > 0) {
                    // 3, "server unavailable", passes; the others (protocol, client id, user name and
                    // password, authorisation) stay as they are until the administrator acts.
                    refused = connackCode_ != 3;
                    reason = mosquitto_connack_string(connackCode_);
                    break;
                }
                if (rc != MOSQ_ERR_SUCCESS) {
                    if (closingTurns < 0) {
                        fail(rc, savedErrno);
                        if (connackCode_ == 0) {
                            refused = false;  // a connection that worked and broke: the broker went away
                        }
                    }
                    break;
                }
                if (closingTurns >= 0 && --closingTurns == 0) {
                    break;
                }
            }
            std::lock_guard lock(mutex_);
            client_ = nullptr;
        }
        mosquitto_destroy(client);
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
