/*
 * Turns meter readings into JSON messages and keeps them in order until the broker has
 * acknowledged them. The free functions parse the broker's address and build the documents, and
 * IntervalAggregate folds several readings into one. Publisher is driven from outside: enqueue and
 * setRetained bring messages in, while connected, connectionLost and delivered report what the
 * link did. The first handedOut_ entries of its queue are with the client and the rest wait; pump
 * moves that border forward. Nothing here locks, so calls on one object must not overlap.
 */
#include "cli/publish_core.h"

#include "platform/local_time.h"
#include "userfile/shown_text.h"
#include "userfile/user_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tz::cli::publish {

namespace {

constexpr int VoltageDecimals = 2;

bool IsDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A JSON number with `decimals` places, "null" for NaN and the infinities (JSON has neither).
void AppendNumber(std::string& out, double value, int decimals) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // Rounding comes before formatting so that halves go away from zero (0.125 with 2 places gives
    // 0.13, where to_chars alone would give 0.12) and so that -0.0004 with 3 places becomes a zero
    // the next test can catch.
    const double scale = std::pow(10.0, decimals);
    double rounded = std::round(value * scale) / scale;
    if (rounded == 0.0) {
        rounded = 0.0;  // no "-0.000"
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) {
        out += "null";
        return;
    }
    out.append(buffer, result.ptr);
}

void AppendBool(std::string& out, bool value) {
    out += value ? "true" : "false";
}

}  // namespace

std::variant<std::string, SecretFileProblem> ReadSecretFile(const std::string& path, std::size_t limit) {
    userfile::ReadResult read = userfile::ReadUserFile(path, limit);
    if (!read.ok()) {
        return SecretFileProblem{userfile::ShownText(read.message, std::string::npos), read.reason};
    }
    return std::move(read.bytes);
}

// Takes off one line end at most, LF or CRLF: "secret\r\n" gives "secret", while "secret\n\n"
// keeps its first newline. Spaces and a lone carriage return at the end stay.
std::string PasswordFromFile(std::string content) {
    if (content.ends_with('\n')) {
        content.pop_back();
        if (content.ends_with('\r')) {
            content.pop_back();
        }
    }
    return content;
}

std::optional<BrokerAddress> ParseBrokerUrl(std::string_view url) {
    BrokerAddress address;
    constexpr std::string_view Plain = "mqtt://";
    constexpr std::string_view Secure = "mqtts://";
    if (url.starts_with(Plain)) {
        url.remove_prefix(Plain.size());
    } else if (url.starts_with(Secure)) {
        url.remove_prefix(Secure.size());
        address.tls = true;
        address.port = 8883;
    } else {
        return std::nullopt;
    }
    if (url.ends_with('/')) {
        url.remove_suffix(1);
    }
    std::string_view host = url;
    std::optional<std::string_view> port;
    const bool bracketed = url.starts_with('[');
    if (bracketed) {  // [::1]:1883
        const auto close = url.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        host = url.substr(1, close - 1);
        const std::string_view rest = url.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                return std::nullopt;
            }
            port = rest.substr(1);
        }
    } else if (const auto colon = url.rfind(':'); colon != std::string_view::npos) {
        // The last colon splits host and port, so a bare ::1 leaves a colon in the host and is
        // refused: IPv6 addresses need the brackets.
        host = url.substr(0, colon);
        port = url.substr(colon + 1);
    }
    if (host.empty() || host.find_first_of(bracketed ? "/?#@ []" : "/?#@ :[]") != std::string_view::npos) {
        return std::nullopt;
    }
    if (port) {
        int number = 0;
        // Five digits at most keep the number within 99999, which fits an int, so the result of
        // from_chars needs no check and the range test does the rest.
        if (!IsDigits(*port) || port->size() > 5) {
            return std::nullopt;
        }
        std::from_chars(port->data(), port->data() + port->size(), number);
        if (number < 1 || number > 65535) {
            return std::nullopt;
        }
        address.port = number;
    }
    address.host = std::string(host);
    return address;
}

std::string IsoTime(std::chrono::system_clock::time_point moment) {
    const auto sinceEpoch = moment.time_since_epoch();
    // Rounding down, not toward zero, keeps the milliseconds between 0 and 999 before 1970 too:
    // -0.25 s becomes second -1 plus 750 ms.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds).count();
    const std::time_t whole = static_cast<std::time_t>(seconds.count());
    const platform::LocalTime localTime = platform::LocalTimeOf(whole);
    const std::tm& local = localTime.fields;
    const long offset = localTime.utcOffsetSeconds;
    const long offsetMinutes = (offset < 0 ? -offset : offset) / 60;
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms),
                  offset < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60);
    return text;
}

bool HoldsCertificate(std::string_view pem) {
    const std::size_t begin = pem.find("-----BEGIN CERTIFICATE-----");
    return begin != std::string_view::npos && pem.find("-----END CERTIFICATE-----", begin) != std::string_view::npos;
}

std::optional<std::string_view> UnitText(int unitItem) {
    // The unit list's items, without the blanks that align them in the list.
    static constexpr std::array<std::string_view, 6> Units = {"N", "kN", "g", "Kg", "T", "F"};
    if (unitItem < 0 || unitItem >= static_cast<int>(Units.size())) {
        return std::nullopt;
    }
    return Units[static_cast<std::size_t>(unitItem)];
}

std::string JsonQuoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            // Six characters and the terminator fit the buffer. The test above compares as
            // unsigned char because the bytes of UTF-8 sequences can be negative as char and would
            // be escaped too; they pass through unchanged.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

std::string MeasurementJson(const MeasurementFields& fields) {
    const auto& live = fields.live;
    const int decimals = std::clamp(fields.decimals, 0, 9);
    std::string out;
    out.reserve(256);
    out += "{\"seq\":";
    out += std::to_string(fields.seq);
    out += ",\"time\":";
    out += JsonQuoted(fields.time);
    out += ",\"value\":";
    AppendNumber(out, live.CurrentValue, decimals);
    out += ",\"min\":";
    AppendNumber(out, live.MinValue, decimals);
    out += ",\"max\":";
    AppendNumber(out, live.MaxValue, decimals);
    if (fields.lo && fields.hi) {
        out += ",\"lo\":";
        AppendNumber(out, *fields.lo, decimals);
        out += ",\"hi\":";
        AppendNumber(out, *fields.hi, decimals);
    }
    out += ",\"pk1\":";
    AppendBool(out, (live.StatusBits & 0x01) != 0);
    out += ",\"pk2\":";
    AppendBool(out, (live.StatusBits & 0x02) != 0);
    out += ",\"din1\":";
    AppendBool(out, (live.StatusBits & 0x04) != 0);
    out += ",\"trigger\":";
    AppendBool(out, (live.StatusBits & 0x08) != 0);
    out += ",\"vout\":";
    AppendNumber(out, live.OutputVoltage, VoltageDecimals);
    out += ",\"unit\":";
    out += fields.unit ? JsonQuoted(*fields.unit) : std::string("null");
    out += ",\"decimals\":";
    out += std::to_string(decimals);
    out += '}';
    return out;
}

std::string_view StateText(StationState state) {
    switch (state) {
        case StationState::Online:
            return "online";
        case StationState::Offline:
            return "offline";
        case StationState::Disconnected:
            return "disconnected";
    }
    return "offline";
}

std::string StatusJson(StationState state, const std::optional<std::string>& firmware, const std::string& time,
                       std::uint64_t dropped) {
    std::string out = "{\"state\":";
    out += JsonQuoted(StateText(state));
    out += ",\"firmware\":";
    out += firmware ? JsonQuoted(*firmware) : std::string("null");
    out += ",\"time\":";
    out += JsonQuoted(time);
    out += ",\"dropped\":";
    out += std::to_string(dropped);
    out += '}';
    return out;
}

void IntervalAggregate::add(const MeasurementFields& fields) {
    const float value = fields.live.CurrentValue;
    // No latest measurement means the interval has just begun, so the bounds start from this
    // value, even a NaN. The readings NaN, 5, 3 give lo and hi as NaN, then 5 and 5, then 3 and 5;
    // with nothing but NaN both stay NaN and go out as null.
    if (!latest_) {
        lo_ = value;
        hi_ = value;
    } else if (!std::isnan(value)) {
        // A NaN that opened the interval gives way to the first number.
        if (std::isnan(lo_) || value < lo_) {
            lo_ = value;
        }
        if (std::isnan(hi_) || value > hi_) {
            hi_ = value;
        }
    }
    latest_ = fields;
}

std::optional<MeasurementFields> IntervalAggregate::take() {
    if (!latest_) {
        return std::nullopt;
    }
    MeasurementFields message = std::move(*latest_);
    message.lo = lo_;
    message.hi = hi_;
    // A moved-from optional still holds a value, so without the reset the interval would not count
    // as empty. The bounds can stay, as the next add overwrites them.
    latest_.reset();
    return message;
}

std::chrono::milliseconds Backoff::next() {
    // Gives the current delay and prepares the following one: 1, 2, 4, 8, 16, then 30 s, because
    // 32 is cut to Longest.
    const auto delay = next_;
    next_ = std::min<std::chrono::milliseconds>(next_ * 2, Longest);
    return delay;
}

std::size_t DefaultQueueBound(std::optional<std::chrono::milliseconds> every) {
    constexpr std::chrono::milliseconds TenMinutes{600'000};
    constexpr std::chrono::milliseconds MeasurementInterval{10};
    const auto interval = every ? std::max(*every, MeasurementInterval) : MeasurementInterval;
    // Rounds up, so that the bound covers at least ten minutes: 60000 messages without an
    // interval, 600 at 1 s, 86 at 7 s.
    return static_cast<std::size_t>((TenMinutes + interval - std::chrono::milliseconds(1)) / interval);
}

// The bound is at least 1, so trimming never removes the measurement that was just added.
Publisher::Publisher(MqttLink& link, int qos, std::size_t queueBound)
    : link_(link), qos_(qos), bound_(std::max<std::size_t>(queueBound, 1)) {}

bool Publisher::enqueue(std::string topic, std::string payload, bool keep) {
    auto known = std::find(topics_.begin(), topics_.end(), topic);
    if (known == topics_.end()) {
        known = topics_.insert(topics_.end(), std::move(topic));
    }
    queue_.push_back(
        Entry{static_cast<std::size_t>(known - topics_.begin()), std::move(payload), std::nullopt, false, keep});
    keptWaiting_ += keep ? 1 : 0;
    bool kept = true;
    // The bound is on the measurements that wait for the client: what it has taken is on its way (and
    // limited by the window). After a lost connection all of it waits again, and the next message trims it.
    while (queue_.size() - handedOut_ - keptWaiting_ > bound_) {
        auto oldest = queue_.begin() + static_cast<std::ptrdiff_t>(handedOut_);
        // Ends inside the queue: the outer loop runs only while more than bound_ measurements
        // wait, so one that may be dropped lies ahead.
        while (oldest->keep) {
            ++oldest;
        }
        queue_.erase(oldest);
        ++dropped_;
        kept = false;
    }
    pump();
    return kept;
}

std::vector<std::pair<std::string, std::string>> Publisher::waitingKept() const {
    std::vector<std::pair<std::string, std::string>> kept;
    for (const Entry& entry : queue_) {
        if (entry.keep && !entry.done) {
            kept.emplace_back(topics_[entry.topic], entry.payload);
        }
    }
    return kept;
}

void Publisher::setRetained(const std::string& topic, std::string payload) {
    auto& retained = retained_[topic];
    retained.payload = std::move(payload);
    retained.sent = false;
    retained.messageId.reset();
    if (connected_) {
        sendRetained(topic, retained);
    }
}

void Publisher::sendRetained(const std::string& topic, Retained& retained) {
    // The new number replaces the old, so an acknowledgement of the topic's earlier payload no
    // longer counts for this one. When the client takes nothing, sent is false and the next
    // connected() tries again.
    retained.messageId = link_.publish(topic, retained.payload, qos_, true);
    retained.sent = retained.messageId.has_value();
}

void Publisher::connected() {
    connected_ = true;
    for (auto& [topic, retained] : retained_) {
        sendRetained(topic, retained);
    }
    pump();
}

void Publisher::connectionLost() {
    connected_ = false;
    // What was handed out and not acknowledged goes again, in its place, on the next connection.
    for (std::size_t i = 0; i < handedOut_ && i < queue_.size(); ++i) {
        queue_[i].messageId.reset();
        queue_[i].done = false;
        // Entries to keep count as waiting again, which undoes what pump subtracted; the trimming
        // in enqueue would otherwise take them for measurements.
        keptWaiting_ += queue_[i].keep ? 1 : 0;
    }
    handedOut_ = 0;
    for (auto& [topic, retained] : retained_) {
        retained.sent = false;
        retained.messageId.reset();
    }
}

void Publisher::delivered(int messageId) {
    for (auto& [topic, retained] : retained_) {
        if (retained.messageId == messageId) {
            retained.messageId.reset();
            // Retained messages have no place in the window, so their acknowledgement frees no
            // slot and needs no pump.
            return;
        }
    }
    for (std::size_t i = 0; i < handedOut_ && i < queue_.size(); ++i) {
        // Entries marked done keep their number until they are popped, so the test on done stops a
        // number that is in use again from matching an old entry.
        if (!queue_[i].done && queue_[i].messageId == messageId) {
            queue_[i].done = true;
            break;
        }
    }
    popDone();
    pump();
}

// Removes acknowledged entries from the front only, so that the handed-out ones stay a prefix of
// the queue. With A, B and C handed out, an acknowledgement of B removes nothing; the one of A
// then removes both, and handedOut_ goes from 3 to 1.
void Publisher::popDone() {
    while (handedOut_ > 0 && !queue_.empty() && queue_.front().done) {
        queue_.pop_front();
        --handedOut_;
    }
}

void Publisher::pump() {
    if (!connected_) {
        return;
    }
    while (handedOut_ < queue_.size() && handedOut_ < InFlightWindow) {
        Entry& entry = queue_[handedOut_];
        // The number is stored only after publish returns, so the link must not report delivery
        // from inside that call: delivered would not find the entry.
        entry.messageId = link_.publish(topics_[entry.topic], entry.payload, qos_, false);
        if (!entry.messageId) {
            return;  // the client takes nothing now; the connection's end follows
        }
        keptWaiting_ -= entry.keep ? 1 : 0;
        ++handedOut_;
    }
}

bool Publisher::idle() const {
    if (!queue_.empty()) {
        return false;
    }
    // A retained message the client has not taken on this connection counts as open too, so once
    // one is set this stays false while offline.
    return std::none_of(retained_.begin(), retained_.end(),
                        [](const auto& item) { return !item.second.sent || item.second.messageId.has_value(); });
}

}  // namespace tz::cli::publish
