// What publish sends and how it keeps messages while the broker is away, without a broker.
#include "cli/publish_core.h"
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <string>
#include <variant>
#include <vector>

namespace tz::test {
namespace {

using namespace cli::publish;
using namespace std::chrono_literals;

// A URL that cannot be used comes back as nullopt, so one table holds both kinds of outcome. The
// third field of the expected address is true for mqtts, which also moves the default port from
// 1883 to 8883.
TEST(BrokerUrl, SchemesHostsAndPorts) {
    struct Case {
        const char* url;
        std::optional<BrokerAddress> expected;
    };
    // The accepted forms fix the details: brackets are stripped from an IPv6 host and a bare
    // trailing slash is tolerated, but a longer path is not. Ports run from 1 to 65535, so 0 and
    // 65536 fail, as does a colon with no digits behind it. A user name before the host is
    // refused, an unbracketed host may hold no further colon, and the scheme is matched in lower
    // case.
    const Case cases[] = {
        {"mqtt://broker", BrokerAddress{"broker", 1883, false}},
        {"mqtts://broker", BrokerAddress{"broker", 8883, true}},
        {"mqtt://10.0.0.5:1884", BrokerAddress{"10.0.0.5", 1884, false}},
        {"mqtts://broker.lan:443/", BrokerAddress{"broker.lan", 443, true}},
        {"mqtt://[::1]:1883", BrokerAddress{"::1", 1883, false}},
        {"mqtts://[fe80::1]", BrokerAddress{"fe80::1", 8883, true}},
        {"http://broker", std::nullopt},
        {"mqtt://", std::nullopt},
        {"mqtt://:1883", std::nullopt},
        {"mqtt://broker:0", std::nullopt},
        {"mqtt://broker:65536", std::nullopt},
        {"mqtt://broker:12ab", std::nullopt},
        {"mqtt://broker:", std::nullopt},
        {"mqtt://user@broker", std::nullopt},
        {"mqtt://broker/topic", std::nullopt},
        {"mqtt://[::1", std::nullopt},
        {"mqtt://a:b:c", std::nullopt},
        {"MQTT://broker", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseBrokerUrl(c.url), c.expected) << c.url;
    }
}

// A fixed time zone for the test, the one before it afterwards.
class TimeZone {
public:
    // Puts TZ in place for the lifetime of the object. The environment belongs to the whole
    // process, so nothing else may rely on local time while one is alive.
    explicit TimeZone(const char* zone) {
        // The old value is copied into a string before setenv runs, because the pointer from
        // getenv may no longer be valid once the variable is changed.
        if (const char* before = std::getenv("TZ")) {
            before_ = before;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Restores the variable and calls tzset again, since the C library would otherwise keep
    // working with the zone read last.
    ~TimeZone() {
        // A variable that was not set has to be removed again: setting it to an empty text would
        // be a different state from having none.
        if (before_) {
            ::setenv("TZ", before_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    // Holds nothing when TZ was unset at construction, which is how the destructor chooses between
    // setenv and unsetenv.
    std::optional<std::string> before_;
};

TEST(IsoTimeText, MillisecondsAndOffsetFromUtc) {
    // 2026-03-01 12:34:56.789 UTC
    const auto moment = std::chrono::system_clock::time_point(1772368496789ms);
    struct Case {
        const char* zone;
        const char* expected;
    };
    // POSIX zone strings count the offset westwards, opposite to the ISO text: "<+0530>-5:30" lies
    // east of UTC, so 12:34 becomes 18:04 with +05:30. The half hours show that the minutes of the
    // offset are carried through, for both signs.
    const Case cases[] = {
        {"UTC0", "2026-03-01T12:34:56.789+00:00"},
        {"<+0530>-5:30", "2026-03-01T18:04:56.789+05:30"},
        {"<-0330>3:30", "2026-03-01T09:04:56.789-03:30"},
    };
    for (const auto& c : cases) {
        // Built inside the loop so that its destructor puts the former zone back before the next
        // case sets its own.
        TimeZone zone(c.zone);
        EXPECT_EQ(IsoTime(moment), c.expected) << c.zone;
    }
    TimeZone zone("UTC0");
    // A whole second still prints three digits of milliseconds, so the text keeps its width.
    EXPECT_EQ(IsoTime(std::chrono::system_clock::time_point(1772368496000ms)), "2026-03-01T12:34:56.000+00:00");
}

// Builds a measurement in which just the value, the decimals and the status bits vary; the
// expected documents below depend on the other constants. lo and hi stay unset, as for a single
// measurement without an interval, and unit item 1 gives "kN".
MeasurementFields Fields(float value, int decimals, std::uint8_t bits = 0) {
    MeasurementFields fields;
    fields.seq = 7;
    fields.time = "2026-03-01T12:34:56.789+00:00";
    fields.live.StatusBits = bits;
    fields.live.CurrentValue = value;
    fields.live.MinValue = -1.5f;
    fields.live.MaxValue = 250.25f;
    fields.live.OutputVoltage = 3.14159f;
    fields.decimals = decimals;
    fields.unit = UnitText(1);
    return fields;
}

TEST(MeasurementDocument, EveryFieldInOrder) {
    // 0x05 sets bits 0 and 2, which appear as pk1 and din1; the 0x0A further down sets bits 1 and
    // 3, pk2 and trigger. The comparison is on the whole text, so the order of the keys counts as
    // well as their values.
    EXPECT_EQ(MeasurementJson(Fields(12.3456f, 2, 0x05)),
              R"({"seq":7,"time":"2026-03-01T12:34:56.789+00:00","value":12.35,"min":-1.50,"max":250.25,)"
              R"("pk1":true,"pk2":false,"din1":true,"trigger":false,"vout":3.14,"unit":"kN","decimals":2})");
    // With one decimal the maximum 250.25 becomes 250.3, while vout stays 3.14: its two decimals
    // do not follow the decimals of the measurement.
    auto interval = Fields(5.0f, 1, 0x0A);
    // lo and hi come between max and pk1 when they are set and are left out altogether otherwise,
    // unlike a missing unit, which is written as null.
    interval.lo = 4.44f;
    interval.hi = 6.66f;
    interval.unit.reset();
    EXPECT_EQ(MeasurementJson(interval),
              R"({"seq":7,"time":"2026-03-01T12:34:56.789+00:00","value":5.0,"min":-1.5,"max":250.3,)"
              R"("lo":4.4,"hi":6.7,"pk1":false,"pk2":true,"din1":false,"trigger":true,"vout":3.14,)"
              R"("unit":null,"decimals":1})");
}

// Halves are rounded away from zero: 1234.5 gives 1235 and -7.25 gives -7.3, where rounding to
// even would give 1234 and -7.2. A result of zero loses its minus sign, so -0.004 with two
// decimals is 0.00.
TEST(MeasurementDocument, ValuesRoundedToTheDecimals) {
    struct Case {
        float value;
        int decimals;
        const char* text;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // 1e30f prints the exact decimal value of the nearest float, which needs 31 digits and so a
    // buffer with room for them. NaN and the infinities have no number form in JSON and become
    // null.
    const Case cases[] = {
        {1234.5f, 0, "1235"},
        {-0.004f, 2, "0.00"},
        {-0.0f, 0, "0"},
        {0.125f, 3, "0.125"},
        {-7.25f, 1, "-7.3"},
        {99999.9f, 1, "99999.9"},
        {1e30f, 0, "1000000015047466219876688855040"},
        {nan, 2, "null"},
        {infinity, 2, "null"},
        {-infinity, 0, "null"},
    };
    for (const auto& c : cases) {
        const std::string json = MeasurementJson(Fields(c.value, c.decimals));
        // The comma after the text is part of the search, so a value with surplus digits, such as
        // 0.1250 for 0.125, does not pass as a match.
        EXPECT_NE(json.find(std::string("\"value\":") + c.text + ","), std::string::npos)
            << c.value << " with " << c.decimals << ": " << json;
    }
}

TEST(StatusDocument, StatesFirmwareAndDropped) {
    EXPECT_EQ(StatusJson(StationState::Online, "1.6", "T", 0),
              R"({"state":"online","firmware":"1.6","time":"T","dropped":0})");
    EXPECT_EQ(StatusJson(StationState::Disconnected, std::nullopt, "T", 42),
              R"({"state":"disconnected","firmware":null,"time":"T","dropped":42})");
    EXPECT_EQ(StatusJson(StationState::Offline, "a\"b\\c\n", "T", 1),
              R"({"state":"offline","firmware":"a\"b\\c\u000a","time":"T","dropped":1})");
}

TEST(UnitOfTheMeter, ItemsAndOutOfRange) {
    // Index 0 stands for item -1 and index 7 for item 6, the first values outside the range on
    // either side; items 0 to 5 have a unit.
    const std::vector<std::optional<std::string_view>> expected = {std::nullopt, "N", "kN", "g",
                                                                   "Kg",         "T", "F",  std::nullopt};
    for (int item = -1; item <= 6; ++item) {
        EXPECT_EQ(UnitText(item), expected[static_cast<std::size_t>(item + 1)]) << item;
    }
}

// An interval reports the latest measurement as a whole, together with the lowest and highest
// value seen since the last take. Taking from an interval with nothing added yields no message.
TEST(Interval, LatestValuesWithLowestAndHighest) {
    IntervalAggregate interval;
    EXPECT_FALSE(interval.take());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN first gives way to the numbers; one later does not disturb them.
    for (const float value : {nan, 5.0f, -2.0f, 9.5f, nan, 3.0f}) {
        auto fields = Fields(value, 2);
        // Just the last value, 3.0, carries a status bit, so the check below shows that the bits
        // come from the latest measurement and not from an earlier one.
        fields.live.StatusBits = value == 3.0f ? 0x01 : 0;
        interval.add(fields);
    }
    const auto message = interval.take();
    // ASSERT rather than EXPECT, because the lines below dereference the optional.
    ASSERT_TRUE(message);
    EXPECT_EQ(message->lo, -2.0f);
    EXPECT_EQ(message->hi, 9.5f);
    EXPECT_EQ(message->live.CurrentValue, 3.0f);
    EXPECT_EQ(message->live.StatusBits, 0x01);
    // The next interval starts afresh.
    EXPECT_TRUE(interval.empty());
    // A single value is both lowest and highest. Had the bounds of -2 and 9.5 survived the take,
    // lo would still be -2 here.
    interval.add(Fields(100.0f, 2));
    const auto next = interval.take();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->lo, 100.0f);
    EXPECT_EQ(next->hi, 100.0f);
}

TEST(ReconnectDelay, DoublesFromOneSecondToThirty) {
    Backoff backoff;
    std::vector<long long> seconds;
    for (int i = 0; i < 8; ++i) {
        // next counts in milliseconds and each call advances the delay, so 1000 becomes 1. After
        // 16 the doubled 32 is cut to 30, where it stays until reset.
        seconds.push_back(backoff.next().count() / 1000);
    }
    EXPECT_EQ(seconds, (std::vector<long long>{1, 2, 4, 8, 16, 30, 30, 30}));
    backoff.reset();
    EXPECT_EQ(backoff.next(), 1s);
}

// The bound is 600 seconds divided by the interval. 7 s gives 85.7 and so 86, and 1 h gives a
// sixth of a message, which is raised to 1 so that the queue can hold something. With no interval,
// 60,000 matches one message per 10 ms.
TEST(QueueBound, TenMinutesOfMessages) {
    EXPECT_EQ(DefaultQueueBound(std::nullopt), 60'000u);
    EXPECT_EQ(DefaultQueueBound(1s), 600u);
    EXPECT_EQ(DefaultQueueBound(7s), 86u);
    EXPECT_EQ(DefaultQueueBound(1h), 1u);
}

// The client as a recorder: what was handed over, under which number, and whether it takes anything.
class FakeLink : public MqttLink {
public:
    struct Sent {
        std::string topic;
        std::string payload;
        int qos;
        bool retain;
        int id;
    };
    // Returning nullopt stands for a client that refuses the message; nothing is recorded and no
    // number is used up. Accepting says nothing about delivery, which a test reports itself
    // through Publisher::delivered.
    std::optional<int> publish(const std::string& topic, const std::string& payload, int qos, bool retain) override {
        if (!accepting) {
            return std::nullopt;
        }
        // The number is raised before it is stored, so the record and the return value agree and
        // the first number is 1.
        sent.push_back({topic, payload, qos, retain, ++lastId});
        return lastId;
    }
    std::vector<std::string> payloads() const {
        std::vector<std::string> out;
        for (const auto& s : sent) {
            out.push_back(s.payload);
        }
        return out;
    }
    bool accepting = true;
    // Not reset when a test clears sent or loses the connection, so a number from an earlier
    // connection never matches a later message.
    int lastId = 0;
    std::vector<Sent> sent;
};

// Follows messages from being queued offline, through handing over, to their acknowledgement.
// Publisher takes the link, the QoS and the bound of its queue; retained messages are held apart
// and do not count in waiting.
TEST(Publisher, KeepsMessagesInOrderUntilAcknowledged) {
    FakeLink link;
    Publisher publisher(link, 1, 100);
    publisher.setRetained("s/status", "online");
    publisher.enqueue("s/m", "1");
    publisher.enqueue("s/m", "2");
    EXPECT_TRUE(link.sent.empty()) << "nothing goes out before the connection";
    EXPECT_EQ(publisher.waiting(), 2u);

    publisher.connected();
    // The retained status first, then the measurements in order, all at the QoS asked for.
    ASSERT_EQ(link.payloads(), (std::vector<std::string>{"online", "1", "2"}));
    EXPECT_TRUE(link.sent[0].retain);
    EXPECT_FALSE(link.sent[1].retain);
    EXPECT_EQ(link.sent[2].qos, 1);

    // Acknowledged out of order: "1" leaves only with "2"'s predecessor gone.
    publisher.delivered(link.sent[2].id);
    // An acknowledged message is removed only once it reaches the front of the queue.
    // Acknowledging "2" first therefore leaves the count at 2, and acknowledging "1" then releases
    // both at once.
    EXPECT_EQ(publisher.waiting(), 2u);
    publisher.delivered(link.sent[1].id);
    EXPECT_EQ(publisher.waiting(), 0u);
    EXPECT_FALSE(publisher.idle()) << "the status is not acknowledged yet";
    publisher.delivered(link.sent[0].id);
    EXPECT_TRUE(publisher.idle());
    publisher.delivered(12345);  // unknown numbers are ignored
}

TEST(Publisher, UnacknowledgedMessagesGoAgainAfterALostConnection) {
    FakeLink link;
    Publisher publisher(link, 1, 100);
    publisher.connected();
    for (const char* p : {"1", "2", "3"}) {
        publisher.enqueue("m", p);
    }
    // Only "1" is finished before the connection goes, which leaves "2" and "3" handed over but
    // unacknowledged.
    publisher.delivered(link.sent[0].id);
    publisher.connectionLost();
    publisher.setRetained("status", "disconnected");
    publisher.enqueue("m", "4");
    // Marks where the second connection begins in the record, since sent keeps what went out over
    // the first one too.
    const auto before = link.sent.size();
    publisher.delivered(link.sent[1].id);  // a late number of the lost connection changes nothing
    // The three are "2", "3" and "4". The numbers handed out earlier lost their meaning with the
    // connection, so an old one must not remove "2", which has yet to go out again.
    EXPECT_EQ(publisher.waiting(), 3u);

    publisher.connected();
    const auto all = link.payloads();
    const std::vector<std::string> again(all.begin() + static_cast<long>(before), all.end());
    EXPECT_EQ(again, (std::vector<std::string>{"disconnected", "2", "3", "4"}));
}

// enqueue returns false when making room cost an older message; the new one is queued all the
// same. With a bound of 3, "4" pushes out "1" and "5" pushes out "2".
TEST(Publisher, PastTheBoundTheOldestAreDroppedAndCounted) {
    FakeLink link;
    Publisher publisher(link, 0, 3);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(publisher.enqueue("m", std::to_string(i)));
    }
    EXPECT_FALSE(publisher.enqueue("m", "4"));
    EXPECT_FALSE(publisher.enqueue("m", "5"));
    EXPECT_EQ(publisher.dropped(), 2u);
    EXPECT_EQ(publisher.waiting(), 3u);
    publisher.connected();
    EXPECT_EQ(link.payloads(), (std::vector<std::string>{"3", "4", "5"}));

    // What the client has taken is on its way and never dropped; after a lost connection it waits
    // again, and the next message trims the queue to the bound.
    publisher.enqueue("m", "6");
    EXPECT_EQ(publisher.dropped(), 2u);
    publisher.connectionLost();
    // The lost connection leaves "3" to "6" waiting, one above the bound. Adding "7" makes five,
    // so "3" and "4" both go in one call and the count rises from 2 to 4.
    EXPECT_FALSE(publisher.enqueue("m", "7"));
    EXPECT_EQ(publisher.dropped(), 4u);
    link.sent.clear();
    publisher.connected();
    EXPECT_EQ(link.payloads(), (std::vector<std::string>{"5", "6", "7"}));
}

// A run's document waits however long the broker is away: the bound drops measurements only, and what was not
// acknowledged at the end can be told.
TEST(Publisher, MessagesToKeepAreNeverDropped) {
    FakeLink link;
    Publisher publisher(link, 1, 2);
    EXPECT_TRUE(publisher.enqueue("m", "1"));
    // The third argument marks the message as one to keep. It takes no place in the bound of 2,
    // which is why "2" still fits after it and "3" is the first to push something out.
    EXPECT_TRUE(publisher.enqueue("r", "run 1", true));
    EXPECT_TRUE(publisher.enqueue("m", "2"));
    EXPECT_FALSE(publisher.enqueue("m", "3"));
    EXPECT_FALSE(publisher.enqueue("m", "4"));
    EXPECT_EQ(publisher.dropped(), 2u);
    using Kept = std::vector<std::pair<std::string, std::string>>;
    // Topic and payload of the kept messages not yet acknowledged, whether or not they have been
    // handed to the client.
    EXPECT_EQ(publisher.waitingKept(), (Kept{{"r", "run 1"}}));

    publisher.connected();
    EXPECT_EQ(link.payloads(), (std::vector<std::string>{"run 1", "3", "4"}));
    // Handed out and lost with the connection: it waits again, ahead of the measurements, and is still kept.
    publisher.connectionLost();
    // "3" and "4" are waiting again, so each of these three messages pushes out one measurement:
    // "3", "4" and then "5". That leaves "6" and "7" beside the run.
    for (const char* p : {"5", "6", "7"}) {
        publisher.enqueue("m", p);
    }
    EXPECT_EQ(publisher.waitingKept(), (Kept{{"r", "run 1"}}));
    link.sent.clear();
    publisher.connected();
    EXPECT_EQ(link.payloads(), (std::vector<std::string>{"run 1", "6", "7"}));
    // Only the acknowledgement ends the keeping; being handed over twice did not.
    publisher.delivered(link.sent[0].id);
    EXPECT_TRUE(publisher.waitingKept().empty());
}

TEST(Publisher, RetainedMessagesKeepOnlyTheLatestPerTopic) {
    FakeLink link;
    Publisher publisher(link, 2, 10);
    publisher.setRetained("status", "online");
    publisher.setRetained("config", "{a}");
    publisher.setRetained("status", "disconnected");
    publisher.connected();
    ASSERT_EQ(link.sent.size(), 2u);
    // Setting a topic again replaces its payload and moves it behind the others, so the status
    // follows the config although it was set first.
    EXPECT_EQ(link.payloads(), (std::vector<std::string>{"{a}", "disconnected"}));
    EXPECT_EQ(link.sent[0].qos, 2);
    // While connected, a new one goes out at once.
    publisher.setRetained("status", "offline");
    EXPECT_EQ(link.sent.back().payload, "offline");
}

// A refused message must stay at its place in the queue, neither lost nor marked as handed over.
// Connecting and both enqueues each meet a refusal here.
TEST(Publisher, AClientThatTakesNothingLeavesTheQueueAsItWas) {
    FakeLink link;
    Publisher publisher(link, 1, 10);
    link.accepting = false;
    publisher.connected();
    publisher.enqueue("m", "1");
    publisher.enqueue("m", "2");
    EXPECT_EQ(publisher.waiting(), 2u);
    link.accepting = true;
    // pump tries the queue again without a new message or connection to prompt it; each message
    // goes out once and in order.
    publisher.pump();
    EXPECT_EQ(link.payloads(), (std::vector<std::string>{"1", "2"}));
}

// The topics share one queue, so the order holds across them and not just within each.
TEST(Publisher, EachMessageGoesToItsOwnTopic) {
    FakeLink link;
    Publisher publisher(link, 1, 10);
    publisher.enqueue("a/measurement", "1");
    publisher.enqueue("b/measurement", "2");
    publisher.enqueue("a/measurement", "3");
    publisher.connected();
    ASSERT_EQ(link.sent.size(), 3u);
    EXPECT_EQ(link.sent[0].topic, "a/measurement");
    EXPECT_EQ(link.sent[1].topic, "b/measurement");
    EXPECT_EQ(link.sent[2].topic, "a/measurement");
}

TEST(Publisher, HandsOutNoMoreThanTheWindow) {
    FakeLink link;
    Publisher publisher(link, 1, 5000);
    publisher.connected();
    // Ten messages more than the window allows, numbered from 0, so the payload of the first one
    // held back equals the window size.
    for (std::size_t i = 0; i < Publisher::InFlightWindow + 10; ++i) {
        publisher.enqueue("m", std::to_string(i));
    }
    EXPECT_EQ(link.sent.size(), Publisher::InFlightWindow);
    // An acknowledgement frees one place, and delivered itself hands out the next message; no call
    // to pump is needed.
    publisher.delivered(link.sent[0].id);
    EXPECT_EQ(link.sent.size(), Publisher::InFlightWindow + 1);
    EXPECT_EQ(link.sent.back().payload, std::to_string(Publisher::InFlightWindow));
}

// Gives each test a folder of its own under the temporary directory. The process number and the
// test name in its path keep tests running side by side from sharing files.
class SecretFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ =
            std::filesystem::temp_directory_path() / ("tz-secret-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code error;
        // Access is given back first, since a folder without it could not be emptied. The
        // overloads with an error code keep a failed clean-up from throwing out of TearDown.
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, error);
        std::filesystem::remove_all(dir_, error);
    }
    std::string write(const std::string& name, const std::string& content) {
        const auto path = dir_ / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is returned. Binary mode leaves the line ends
        // untouched.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    std::filesystem::path dir_;
};

TEST_F(SecretFile, RegularFilesAndLinksToThem) {
    const std::string path = write("password", "s3cret\n");
    EXPECT_EQ(std::get<std::string>(ReadSecretFile(path)), "s3cret\n");
    // Symbolic links are followed, so what counts is the kind of file at the end of the link and
    // not the link itself.
    std::filesystem::create_symlink(path, dir_ / "link");
    EXPECT_EQ(std::get<std::string>(ReadSecretFile((dir_ / "link").string())), "s3cret\n");
    EXPECT_EQ(std::get<std::string>(ReadSecretFile(write("empty", ""))), "");
}

TEST_F(SecretFile, WhatIsNotASmallRegularFileIsRefused) {
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir_ / "nowhere", dir_ / "dangling");
    struct Case {
        std::string path;
        const char* reason;
    };
    // The reason is searched for as a part of the text, which allows "it is larger than" to be
    // followed by the limit. /dev/zero never reaches an end, so it has to be refused by its kind;
    // a dangling link reports its missing target. The big file exceeds the default limit by a
    // single byte.
    const Case cases[] = {
        {(dir_ / "fifo").string(), "it is a FIFO (named pipe)"},  // and no wait for a writer
        {"/dev/zero", "it is a character device"},
        {"/dev/full", "it is a character device"},
        {dir_.string(), "it is a folder"},
        {(dir_ / "missing").string(), "No such file or directory"},
        {(dir_ / "dangling").string(), "No such file or directory"},
        {write("big", std::string(PasswordFileLimit + 1, 'x')), "it is larger than"},
    };
    for (const auto& c : cases) {
        const auto result = ReadSecretFile(c.path);
        ASSERT_TRUE(std::holds_alternative<SecretFileProblem>(result)) << c.path;
        const auto& problem = std::get<SecretFileProblem>(result);
        EXPECT_NE(problem.reason.find(c.reason), std::string::npos) << c.path << ": " << problem.reason;
        EXPECT_EQ(problem.message, "cannot read " + c.path + ": " + problem.reason);
    }
    // The limit is the second argument: 5000 bytes are accepted as a certificate under
    // CertificateFileLimit, whereas the calls above use the default for passwords.
    EXPECT_TRUE(std::holds_alternative<std::string>(
        ReadSecretFile(write("cert", std::string(5000, 'x')), CertificateFileLimit)));
}

TEST_F(SecretFile, ReadOnlyOwnerCannotBeReadWithoutAccess) {
    // Permission bits do not hold root back, so the read would succeed and the case would fail for
    // a reason that has nothing to do with the code.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads any file; run_as_unprivileged_user runs this case as nobody";
    }
    const std::string path = write("locked", "pw");
    // Taking all access from the file does not hinder its removal in TearDown, as deleting needs
    // write access to the folder, not to the file.
    std::filesystem::permissions(path, std::filesystem::perms::none);
    const auto result = ReadSecretFile(path);
    ASSERT_TRUE(std::holds_alternative<SecretFileProblem>(result));
    EXPECT_EQ(std::get<SecretFileProblem>(result).reason, "Permission denied");
}

// At most one line end is removed, as \n or \r\n. Blanks and further line ends belong to the
// password: "pw \n\n" becomes "pw \n".
TEST(PasswordLine, OneLineEndIsNotPartOfThePassword) {
    EXPECT_EQ(PasswordFromFile("pw\n"), "pw");
    EXPECT_EQ(PasswordFromFile("pw\r\n"), "pw");
    EXPECT_EQ(PasswordFromFile("pw \n\n"), "pw \n");
    EXPECT_EQ(PasswordFromFile("pw"), "pw");
    EXPECT_EQ(PasswordFromFile(""), "");
}

TEST(PublishArguments, AcceptedAndRefused) {
    struct Case {
        std::vector<std::string> words;
        const char* problem;  // empty when accepted
    };
    // The checks after the loop pick entries 0 and 2 by index, so new cases belong behind those.
    // The text of a refusal need only occur somewhere in the message.
    const Case cases[] = {
        {{"publish", "--broker", "mqtt://h"}, ""},
        {{"publish", "--broker=mqtts://h:1", "--cafile", "ca.pem", "--cert", "c", "--key", "k", "--insecure"}, ""},
        {{"publish", "--broker",   "mqtt://h", "--topic",  "plant/hall2", "--id",   "st-1", "--every",
          "1s",      "--qos",      "2",        "--queue",  "10",          "--user", "u",    "--password-file",
          "pw",      "--duration", "1h",       "--device", "all"},
         ""},
        {{"publish"}, "publish needs --broker URL"},
        {{"publish", "--broker", "tcp://h"}, "is not a URL such as"},
        {{"publish", "--broker", "mqtt://h", "--qos", "3"}, "--qos '3' is not 0, 1 or 2"},
        {{"publish", "--broker", "mqtt://h", "--topic", "a//b"}, "levels must not be empty"},
        {{"publish", "--broker", "mqtt://h", "--topic", "a/#"}, "levels must not be empty"},
        {{"publish", "--broker", "mqtt://h", "--id", "a/b"}, "must be one topic level"},
        {{"publish", "--broker", "mqtt://h", "--id", "+"}, "must be one topic level"},
        {{"publish", "--broker", "mqtt://h", "--every", "5ms"}, "shorter than the meter's 10 ms"},
        {{"publish", "--broker", "mqtt://h", "--queue", "0"}, "is not a number of messages"},
        {{"publish", "--broker", "mqtt://h", "--queue", "-1"}, "is not a number of messages"},
        {{"publish", "--broker", "mqtt://h", "--password-file", "pw"}, "--password-file goes with --user"},
        {{"publish", "--broker", "mqtts://h", "--cert", "c"}, "--cert and --key go together"},
        {{"publish", "--broker", "mqtt://h", "--cafile", "ca"}, "are for an mqtts:// broker"},
        {{"publish", "--broker", "mqtt://h", "--insecure"}, "are for an mqtts:// broker"},
        {{"publish", "--broker", "mqtt://h", "--password", "x"}, "unknown option '--password'"},
        {{"watch", "--broker", "mqtt://h"}, "'watch' does not take the option '--broker'"},
        // The run options of runs, for --runs alone, and checked as runs checks them.
        {{"publish",    "--broker", "mqtt://h",       "--runs",      "--start",     "200",  "--end",   "50",
          "--hold",     "0.3",      "--min-duration", "0.1",         "--direction", "up",   "--low",   "900",
          "--high",     "1100",     "--break",        "sharp:50:20", "--activate",  "300",  "--limit", "break=800..",
          "--operator", "Ann",      "--lot",          "L-7",         "--settings",  "c.ini"},
         ""},
        {{"publish", "--broker", "mqtt://h", "--runs", "--trigger", "--every", "1s", "--device", "all"}, ""},
        {{"publish", "--broker", "mqtt://h", "--limit", "peak=900..1100"},
         "--limit is a run option: it goes with --runs"},
        {{"publish", "--broker", "mqtt://h", "--low", "900"}, "--low is a run option: it goes with --runs"},
        {{"publish", "--broker", "mqtt://h", "--operator", "Ann"}, "--operator is a run option: it goes with --runs"},
        {{"publish", "--broker", "mqtt://h", "--trigger"}, "--trigger is a run option: it goes with --runs"},
        {{"publish", "--broker", "mqtt://h", "--runs", "--low", "5", "--high", "1"}, "--low is above --high"},
        {{"publish", "--broker", "mqtt://h", "--runs", "--activate", "5"}, "--activate is for --break"},
        {{"publish", "--broker", "mqtt://h", "--runs", "--trigger", "--start", "5"}, "--trigger takes the runs from"},
        {{"publish", "--broker", "mqtt://h", "--runs", "--break", "sharp:50"}, "is not off, drop:P or sharp:X:MS"},
        {{"publish", "--broker", "mqtt://h", "--runs", "--setup", "M8", "--setups", "s.ini", "--activate", "300"}, ""},
        {{"publish", "--broker", "mqtt://h", "--setup", "M8"}, "--setup is a run option: it goes with --runs"},
        {{"publish", "--broker", "mqtt://h", "--runs", "--setups", "s.ini"}, "give --setup too"},
        {{"publish", "--broker", "mqtt://h", "--runs", "--low", "1", "--limit", "peak=2..3"},
         "both set the peak's limits"},
        {{"publish", "--broker", "mqtt://h", "--runs", "--count", "2"}, "'publish' does not take the option '--count'"},
        {{"publish", "--broker", "mqtt://h", "--runs", "--out", "r.csv"}, "'publish' does not take the option '--out'"},
    };
    for (const auto& c : cases) {
        const auto parsed = cli::ParseArguments(c.words);
        const std::string line = ::testing::PrintToString(c.words);
        if (*c.problem == '\0') {
            // The streamed text is evaluated only when the expectation fails, so std::get does not
            // throw for a line that was accepted as it should be.
            EXPECT_TRUE(std::holds_alternative<cli::Invocation>(parsed))
                << line << ": " << std::get<cli::UsageError>(parsed).message;
        } else {
            // Stops the test on a line wrongly accepted, because std::get below would throw when
            // there is no UsageError to read.
            ASSERT_TRUE(std::holds_alternative<cli::UsageError>(parsed)) << line;
            EXPECT_NE(std::get<cli::UsageError>(parsed).message.find(c.problem), std::string::npos)
                << line << ": " << std::get<cli::UsageError>(parsed).message;
        }
    }
    // Acceptance alone would not show that a value reached its field, so the line with the most
    // general options is parsed again and its fields compared.
    const auto full = std::get<cli::Invocation>(cli::ParseArguments(cases[2].words));
    EXPECT_EQ(full.command, cli::Subcommand::Publish);
    EXPECT_EQ(full.publish.topic, "plant/hall2");
    EXPECT_EQ(full.publish.id, "st-1");
    EXPECT_EQ(full.publish.every, 1s);
    EXPECT_EQ(full.publish.qos, 2);
    EXPECT_EQ(full.publish.queue, 10u);
    EXPECT_EQ(full.publish.user, "u");
    EXPECT_EQ(full.publish.passwordFile, "pw");
    EXPECT_EQ(full.devicePath, "all");
    // Only the broker is given here, so these are the defaults: QoS 1 and the topic tz480k.
    const auto plain = std::get<cli::Invocation>(cli::ParseArguments(cases[0].words));
    EXPECT_EQ(plain.publish.qos, 1);
    EXPECT_EQ(plain.publish.topic, "tz480k");
}

}  // namespace
}  // namespace tz::test
