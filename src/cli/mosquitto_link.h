#pragma once

#include "cli/publish_core.h"

#include <QObject>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QTimer;

struct mosquitto;

namespace tz::cli::publish {

// How to reach the broker and who to be there.
struct LinkSettings {
    BrokerAddress broker;
    std::string clientId;
    std::optional<std::string> user;
    std::string password;
    std::optional<std::string> caFile;
    std::optional<std::string> certFile;
    std::optional<std::string> keyFile;
    bool insecure = false;  // no check of the broker's certificate and host name
    std::string willTopic;
    std::string willPayload;
    int qos = 1;
};

// The MQTT client, on libmosquitto: one connection attempt at a time, each with a fresh client (so that
// nothing the library kept from a lost connection goes out a second time behind the publisher's back).
// The connect and the network loop run on a thread of their own, so that a broker that is slow to answer
// never holds up the meter; what happens there comes back as signals on the object's thread.
class MosquittoLink : public QObject, public MqttLink {
    Q_OBJECT
public:
    explicit MosquittoLink(LinkSettings settings, QObject* parent = nullptr);
    ~MosquittoLink() override;

    // Starts one connection attempt; `connected` or `ended` follows. Ignored while one is under way.
    void open();
    // Ends the connection in order (a DISCONNECT, so that the broker does not send the last will);
    // `ended` follows. Waits for the thread at most `wait`.
    void close();
    [[nodiscard]] bool isBusy() const { return busy_; }
    // The last will for the next attempts.
    void setWill(std::string payload);

    [[nodiscard]] std::optional<int> publish(const std::string& topic, const std::string& payload, int qos,
                                             bool retain) override;
    // Gives the acknowledgements that came in as `delivered`. They are collected rather than sent one by
    // one, so that a message a measurement does not cost the program's thread one more wake-up: the caller
    // takes them when it wakes anyway (a measurement), a timer takes them otherwise, and a full batch
    // comes at once.
    void takeDelivered();

Q_SIGNALS:
    void connected();
    void delivered(int messageId);
    // The attempt or the connection is over. `refused`: the broker (or its certificate) refused us, which
    // another attempt would not change; `reason` says why in the library's or the broker's words.
    void ended(bool wasConnected, bool refused, QString reason);

private:
    // One address of the broker to try: what the library connects to and binds to, and how it is shown.
    struct Target {
        std::string host;
        std::string bind;
        std::string shown;
    };
    // How an attempt on one address ended. `final`: the broker answered (or the connection worked, or the
    // link is closing), so the other addresses are not tried.
    struct Outcome {
        bool refused = false;
        bool final = false;
        std::string reason;
    };
    // The addresses of the broker's name in the order the system prefers them, each once; over TLS one for
    // each address family. Empty, with `error` saying why, when the name has none.
    static std::vector<Target> targets(const BrokerAddress& broker, std::string& error);
    Outcome attempt(const LinkSettings& settings, const Target& target);
    void run(unsigned generation, LinkSettings settings);
    static void onConnect(struct mosquitto* client, void* self, int rc);
    static void onPublish(struct mosquitto* client, void* self, int messageId);
    static void onLog(struct mosquitto* client, void* self, int level, const char* text);

    static constexpr std::size_t DeliveredBatch = 64;

    LinkSettings settings_;
    QTimer* deliveredTimer_ = nullptr;
    std::mutex deliveredMutex_;
    std::vector<int> deliveredIds_;  // guarded by deliveredMutex_
    bool batchPosted_ = false;       // guarded by deliveredMutex_
    std::thread thread_;
    bool busy_ = false;
    std::mutex mutex_;  // guards client_ against its end on the thread
    struct mosquitto* client_ = nullptr;
    std::atomic<unsigned> generation_{0};
    std::atomic<bool> closing_{false};
    // Written and read on the thread only.
    int connackCode_ = -1;
    std::string tlsError_;
};

}  // namespace tz::cli::publish
