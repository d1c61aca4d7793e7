#pragma once

#include "device/protocol.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// What `tz480k publish` sends and how it keeps it while the broker is away: plain code, without the MQTT
// client, so that it can be tried without a broker.
namespace tz::cli::publish {

// Where the broker is: mqtt://host[:port] or mqtts://host[:port].
struct BrokerAddress {
    std::string host;
    int port = 1883;
    bool tls = false;

    friend bool operator==(const BrokerAddress&, const BrokerAddress&) = default;
};

// Nothing when the text is not such a URL (another scheme, no host, a path, a port out of range).
[[nodiscard]] std::optional<BrokerAddress> ParseBrokerUrl(std::string_view url);

// A moment as "2026-12-17T10:15:42.123+01:00": local time, milliseconds and the offset from UTC.
[[nodiscard]] std::string IsoTime(std::chrono::system_clock::time_point moment);

// The unit of the meter's unit item as the meter shows it ("N", "kN", "g", "Kg", "T", "F"); nothing for an
// item the list does not hold.
[[nodiscard]] std::optional<std::string_view> UnitText(int unitItem);

// The values of a measurement message as they go out.
struct MeasurementFields {
    std::uint64_t seq = 0;
    std::string time;  // IsoTime of the message's arrival
    device::LiveMeasurement live;
    int decimals = 3;                      // DecimalPlaces when the message came
    std::optional<std::string_view> unit;  // null in the document when unknown
    // --every: the lowest and highest value of the interval.
    std::optional<float> lo;
    std::optional<float> hi;
};

// {"seq":1,"time":"...","value":12.345,"min":...,"max":...,"pk1":true,"pk2":false,"din1":false,
//  "trigger":false,"vout":1.23,"unit":"N","decimals":3} and, with an interval, "lo" and "hi".
// Values are rounded to the decimals, the voltage to two; a value that is not finite is null.
[[nodiscard]] std::string MeasurementJson(const MeasurementFields& fields);

enum class StationState { Online, Offline, Disconnected };

[[nodiscard]] std::string_view StateText(StationState state);

// {"state":"online","firmware":"1.6","time":"...","dropped":0}; firmware is null before the meter told it.
[[nodiscard]] std::string StatusJson(StationState state, const std::optional<std::string>& firmware,
                                     const std::string& time, std::uint64_t dropped);

// A JSON string literal of `text` (quotes, backslashes and control characters escaped).
[[nodiscard]] std::string JsonQuoted(std::string_view text);

// The measurements of one --every interval: the latest, and the lowest and highest value among them.
class IntervalAggregate {
public:
    void add(const MeasurementFields& fields);
    [[nodiscard]] bool empty() const { return !latest_; }
    // The interval's message (the latest measurement with lo and hi), and a fresh interval begins.
    [[nodiscard]] std::optional<MeasurementFields> take();

private:
    std::optional<MeasurementFields> latest_;
    float lo_ = 0;
    float hi_ = 0;
};

// The delay before the next connection attempt: 1 s, doubling with every failure, never over 30 s; back to
// 1 s once a connection is made.
class Backoff {
public:
    static constexpr std::chrono::seconds First{1};
    static constexpr std::chrono::seconds Longest{30};

    [[nodiscard]] std::chrono::milliseconds next();
    void reset() { next_ = First; }

private:
    std::chrono::milliseconds next_{First};
};

// How many measurement messages make ten minutes: at 100 a second, or one per --every interval.
[[nodiscard]] std::size_t DefaultQueueBound(std::optional<std::chrono::milliseconds> every);

// A password as a file holds it: the line end that editors add is not part of it.
[[nodiscard]] std::string PasswordFromFile(std::string content);

// Why a file with a secret (or a certificate) was not taken.
struct SecretFileProblem {
    std::string message;  // "cannot read PATH: it is a FIFO (named pipe)"
    std::string reason;   // "it is a FIFO (named pipe)"
};

inline constexpr std::size_t PasswordFileLimit = 4096;
inline constexpr std::size_t CertificateFileLimit = 1024 * 1024;

// Reads a small file through the reader of the files a user names: a regular file (a symbolic link is
// followed) of at most `limit` bytes, read without hanging on a FIFO or a device.
[[nodiscard]] std::variant<std::string, SecretFileProblem> ReadSecretFile(const std::string& path,
                                                                          std::size_t limit = PasswordFileLimit);

// Whether a CA file holds at least one PEM certificate.
[[nodiscard]] bool HoldsCertificate(std::string_view pem);

// The MQTT client as the publisher sees it: hands messages to the broker.
class MqttLink {
public:
    virtual ~MqttLink() = default;
    // Hands one message to the client and gives its number, which comes back through
    // Publisher::delivered when the broker has it (at QoS 0: when it was written). Nothing when the
    // client cannot take it now (no connection).
    [[nodiscard]] virtual std::optional<int> publish(const std::string& topic, const std::string& payload, int qos,
                                                     bool retain) = 0;
};

// The messages of one meter on their way to the broker. Measurements wait in order until the broker has
// acknowledged them; past the bound of those not yet handed to the client the oldest are dropped and
// counted. The retained
// messages (status, configuration) are kept as the latest per topic and go out first on every connection.
class Publisher {
public:
    // Messages handed to the client and not yet acknowledged, at most.
    static constexpr std::size_t InFlightWindow = 1000;

    Publisher(MqttLink& link, int qos, std::size_t queueBound);

    // A measurement message; false when it made the oldest waiting one drop. A message to `keep` (a run's
    // document) is never dropped: the bound counts the measurements alone.
    bool enqueue(std::string topic, std::string payload, bool keep = false);
    // The latest retained message of a topic; sent at once when connected, else on the next connection.
    void setRetained(const std::string& topic, std::string payload);

    void connected();
    void connectionLost();
    void delivered(int messageId);
    // Hands waiting messages to the client, as far as the window allows.
    void pump();

    [[nodiscard]] bool isConnected() const { return connected_; }
    [[nodiscard]] std::uint64_t dropped() const { return dropped_; }
    [[nodiscard]] std::size_t waiting() const { return queue_.size(); }
    // The messages to keep that the broker has not acknowledged, oldest first: topic and payload.
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> waitingKept() const;
    // Nothing waits and nothing is unacknowledged, retained messages included.
    [[nodiscard]] bool idle() const;

private:
    struct Entry {
        std::size_t topic = 0;  // in topics_: a meter's measurements share one topic
        std::string payload;
        std::optional<int> messageId;  // handed to the client under this number
        bool done = false;
        bool keep = false;  // never dropped
    };
    struct Retained {
        std::string payload;
        std::optional<int> messageId;
        bool sent = false;  // handed to the client on this connection
    };
    void sendRetained(const std::string& topic, Retained& retained);
    void popDone();

    MqttLink& link_;
    int qos_;
    std::size_t bound_;
    bool connected_ = false;
    std::vector<std::string> topics_;
    std::deque<Entry> queue_;
    std::size_t handedOut_ = 0;    // the first entries of the queue handed to the client
    std::size_t keptWaiting_ = 0;  // entries to keep among those not handed out
    std::map<std::string, Retained> retained_;
    std::uint64_t dropped_ = 0;
};

}  // namespace tz::cli::publish
