// tz480k publish against a real Mosquitto broker started by the test.
#include "cli_fixture.h"
#include "mqtt_broker.h"

#include "device/simulated_backend.h"
#include "runs/setups.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <map>
#include <regex>
#include <set>

namespace tz::test {
namespace {

namespace fs = std::filesystem;
using device::SimulatedHidBackend;

// An ISO date and time with exactly three decimals of a second and a numeric offset with a colon;
// a bare Z would not match. The tests use it with regex_match, so nothing may stand before or
// after it.
const std::regex TimeText(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)");

// One message as a subscription reports it. The payload is kept as text beside its parsed form,
// since decimals and field order can be checked only in the text.
struct Message {
    bool retained = false;
    std::string topic;
    std::string payload;
    // Empty when the payload is not a JSON object by itself, so looking up a field then gives the
    // default value, not an error.
    QJsonObject json;
};

// Splits each line at its first two spaces: "1 a/b {}" has them at 1 and 5, which gives retained,
// the topic "a/b" and the payload "{}". Spaces after the second belong to the payload and stay in
// it.
std::vector<Message> Parse(const std::vector<std::string>& lines) {
    std::vector<Message> messages;
    for (const auto& line : lines) {
        const auto first = line.find(' ');
        const auto second = line.find(' ', first + 1);
        if (first == std::string::npos || second == std::string::npos) {
            continue;  // the lines of a multi-line document (the configuration)
        }
        Message m;
        m.retained = line.substr(0, first) == "1";
        m.topic = line.substr(first + 1, second - first - 1);
        m.payload = line.substr(second + 1);
        m.json = QJsonDocument::fromJson(QByteArray::fromStdString(m.payload)).object();
        messages.push_back(std::move(m));
    }
    return messages;
}

// Compares the whole topic, without MQTT wildcards, and keeps the order of arrival, on which the
// checks of seq and of the status sequence rely.
std::vector<Message> OnTopic(const std::vector<Message>& messages, const std::string& topic) {
    std::vector<Message> on;
    for (const auto& m : messages) {
        if (m.topic == topic) {
            on.push_back(m);
        }
    }
    return on;
}

// Gives an empty string for an empty payload, for text that is no JSON and for a missing state, so
// a poll can compare the result without checking it first.
std::string StateOf(const std::string& statusPayload) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(statusPayload))
        .object()
        .value(QStringLiteral("state"))
        .toString()
        .toStdString();
}

// The program as a service runs it: its own process, its messages into a file the test can watch.
class Program {
public:
    // `wrapper`: a command the program is run under (its arguments follow the wrapper's).
    Program(const fs::path& folder, const QStringList& arguments, const QProcessEnvironment& environment = {},
            const QStringList& wrapper = {})
        : errFile_(folder / ("tz480k-" + std::to_string(++runs_) + ".err")) {
        qtApp();
        // Without an environment of its own the program inherits that of the test process.
        if (!environment.isEmpty()) {
            process_.setProcessEnvironment(environment);
        }
        // This has to come before start(), which opens the file. With a file in place of a pipe,
        // err() can be read again and again, while the program runs and after its end.
        process_.setStandardErrorFile(QString::fromStdString(errFile_.string()));
        // The simulated meter is part of the command itself, so a test gives only what follows it,
        // beginning with further options or with the command's name.
        const QStringList command =
            QStringList{QStringLiteral(TZ480K_PROGRAM), QStringLiteral("--simulate")} + arguments;
        if (wrapper.isEmpty()) {
            process_.start(command.front(), command.mid(1));
        } else {
            // The first word of the wrapper is what gets started. The program's path and arguments
            // follow the wrapper's own, as its last arguments.
            process_.start(wrapper.front(), wrapper.mid(1) + command);
        }
        // An EXPECT, because gtest's ASSERT macros return from the function and cannot be used in
        // a constructor. A test goes on after this failure and fails again at its first wait.
        EXPECT_TRUE(process_.waitForStarted(10'000));
    }
    ~Program() {
        // A failed ASSERT leaves the test early with the program still running. It is killed and
        // waited for here, so that it does not write on into a folder about to be removed.
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5'000);
        }
    }
    [[nodiscard]] std::string err() const { return ReadWhole(errFile_); }
    // Waits until the program has said `text` on standard error `times` times.
    bool waitForMessage(const std::string& text, int times = 1, int timeoutMs = 20'000) {
        QElapsedTimer timer;
        timer.start();
        // Each pass reads the whole file again and counts from its beginning, so `times` covers
        // everything said since the start. To see a second connect a test asks for 2, not for one
        // more.
        while (timer.elapsed() < timeoutMs) {
            const std::string said = err();
            int count = 0;
            for (auto at = said.find(text); at != std::string::npos; at = said.find(text, at + 1)) {
                ++count;
            }
            if (count >= times) {
                return true;
            }
            // QProcess learns of the end while waitForFinished below handles its events. The file
            // is then read once more at the top of the loop before this gives up, so a program's
            // last words are still found.
            if (process_.state() == QProcess::NotRunning) {
                return false;
            }
            // This is the pause between two looks at the file, cut short when the program ends.
            process_.waitForFinished(50);
        }
        return false;
    }
    // Needs a running program, as processId() is 0 without one. The tests therefore first wait for
    // a message from it, on standard error or through the broker.
    void signal(int number) { ::kill(static_cast<pid_t>(process_.processId()), number); }
    // The exit code, or -1 when it did not end in time or was killed.
    int wait(int timeoutMs = 30'000) {
        // To be called once for each program: waitForFinished also returns false for a process
        // already seen to end, which would turn a good exit code into -1.
        if (!process_.waitForFinished(timeoutMs)) {
            return -1;
        }
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    QProcess& process() { return process_; }

private:
    // Counts over all tests of the process, so two programs in one folder, such as those of a loop
    // over cases, never share an error file.
    static inline int runs_ = 0;
    fs::path errFile_;
    QProcess process_;
};

// Takes std::string so that literals, broker addresses and paths can stand in one list. Each item
// stays one argument, even with a space in it, such as the setup name "M8 bolt".
QStringList Words(std::initializer_list<std::string> words) {
    QStringList list;
    for (const auto& w : words) {
        list << QString::fromStdString(w);
    }
    return list;
}

// Gives each test a folder of its own for broker files, passwords, certificates and the program's
// messages. The test's local objects are destroyed before TearDown runs, so programs and brokers
// held there are gone when the folder is removed.
class PublishBroker : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        // The process number and the test's name keep apart tests that CTest runs at the same time
        // in separate processes.
        folder_ = fs::temp_directory_path() / ("tz-mqtt-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process number can come round again, so a folder left by a run that was cut off is
        // emptied first.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // With an error code, a folder that cannot be removed does not throw and so does not fail
        // a test that passed.
        std::error_code error;
        fs::remove_all(folder_, error);
    }
    // The fixture's shared broker when it runs, else one of the test's own.
    std::unique_ptr<MqttBroker> anyBroker() {
        // A shared broker may carry the topics of other tests too, so each test that calls this
        // publishes under an id no other uses. Tests that stop or freeze their broker take
        // startBroker() or build their own, since they would disturb the others.
        if (auto shared = SharedBroker()) {
            return shared;
        }
        return startBroker();
    }
    std::unique_ptr<MqttBroker> startBroker(MqttBroker::Options options = {}) {
        auto broker = std::make_unique<MqttBroker>(folder_, std::move(options));
        if (!broker->start()) {
            // ASSERT cannot be used in a function that returns a value. The failure is recorded
            // and the broker is returned all the same, so callers need not check for null.
            ADD_FAILURE() << "mosquitto did not start:\n" << broker->log();
        }
        return broker;
    }
    fs::path folder_;
};

// Every measurement message: the fields, their types, the meter's decimals and unit; seq from 1 up.
void ExpectMeasurementSeries(const std::vector<Message>& series) {
    // An empty series passes, so the callers check the number of messages themselves. An ASSERT
    // below ends only this function, not the test that called it.
    std::int64_t expectedSeq = 1;
    std::string lastTime;
    for (const auto& m : series) {
        const auto& j = m.json;
        ASSERT_FALSE(m.retained) << m.payload;
        // Fatal, because after one gap every later number would be off as well and bury the first
        // failure.
        ASSERT_EQ(j.value(QStringLiteral("seq")).toInteger(), expectedSeq) << m.payload;
        ++expectedSeq;
        const std::string time = j.value(QStringLiteral("time")).toString().toStdString();
        EXPECT_TRUE(std::regex_match(time, TimeText)) << m.payload;
        // The times are compared as text. With a fixed width and the same offset, the order of the
        // text is the order of time; equal times are allowed.
        EXPECT_GE(time, lastTime) << "times run forward: " << m.payload;
        lastTime = time;
        for (const char* number : {"value", "min", "max", "vout"}) {
            EXPECT_TRUE(j.value(QLatin1String(number)).isDouble()) << number << ": " << m.payload;
        }
        for (const char* bit : {"pk1", "pk2", "din1", "trigger"}) {
            EXPECT_TRUE(j.value(QLatin1String(bit)).isBool()) << bit << ": " << m.payload;
        }
        // The simulated meter's factory settings: unit item 0, decimals item 2.
        EXPECT_EQ(j.value(QStringLiteral("unit")).toString(), QStringLiteral("N")) << m.payload;
        EXPECT_EQ(j.value(QStringLiteral("decimals")).toInt(), 2) << m.payload;
        // The twelve are seq, time, four numbers, four bits, unit and decimals. The count makes a
        // field nobody listed fail here, not only a missing one.
        EXPECT_EQ(j.size(), 12) << m.payload;
        // As JSON text the values carry exactly the meter's two decimals.
        EXPECT_TRUE(std::regex_search(m.payload, std::regex(R"("value":-?\d+\.\d\d,"min":-?\d+\.\d\d,)"
                                                            R"("max":-?\d+\.\d\d,)")))
            << m.payload;
        const double value = j.value(QStringLiteral("value")).toDouble();
        EXPECT_LE(j.value(QStringLiteral("min")).toDouble(), value) << m.payload;
        EXPECT_GE(j.value(QStringLiteral("max")).toDouble(), value) << m.payload;
    }
}

TEST_F(PublishBroker, FiveSecondsAtAHundredASecond) {
    const auto broker = anyBroker();
    // Subscribed before the program starts, so that the series begins at seq 1 and the first
    // status seen is the "online" of this run.
    Subscription sub(*broker, "tz480k/#", Words({"-q", "1"}));
    Program program(folder_, Words({"publish", "--broker", broker->url(), "--id", "rig1", "--duration", "5s"}));
    ASSERT_EQ(program.wait(), 0) << program.err();
    const auto messages = Parse(sub.finish());
    const auto series = OnTopic(messages, "tz480k/rig1/measurement");
    // About 500: the simulated meter keeps its 10 ms on average, but a loaded machine shifts a few
    // measurements across the ends of the five seconds.
    EXPECT_GE(series.size(), 350u);
    // A hundred a second for five seconds is 500; the bounds leave 30 percent on either side, 350
    // and 650.
    EXPECT_LE(series.size(), 650u);
    ExpectMeasurementSeries(series);

    const auto status = OnTopic(messages, "tz480k/rig1/status");
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(StateOf(status.front().payload), "online");
    EXPECT_EQ(status.front().json.value(QStringLiteral("firmware")).toString(), QStringLiteral("1.6"));
    // The default of -1 makes a missing field fail. With toInt()'s usual default of 0 it would
    // pass as "nothing dropped".
    EXPECT_EQ(status.front().json.value(QStringLiteral("dropped")).toInt(-1), 0);
    EXPECT_EQ(StateOf(status.back().payload), "offline");
    EXPECT_TRUE(std::regex_match(status.back().json.value(QStringLiteral("time")).toString().toStdString(), TimeText));

    // The configuration, retained, is the document of config show --json.
    const std::string config = broker->retained("tz480k/rig1/config");
    // A second simulated meter, read within this process, gives the expected text. That works
    // because both meters still hold the same factory settings. The command ends its output with a
    // line break that the message lacks, hence the added one.
    const CliRun show = RunCli(*SimulatedHidBackend::withOneMeter(), "config show --json");
    EXPECT_EQ(config + "\n", show.out);
    EXPECT_EQ(StateOf(broker->retained("tz480k/rig1/status")), "offline");
    // The whole of standard error is compared, so a warning or any other extra line fails the test
    // as well.
    EXPECT_EQ(program.err(), "tz480k: connected to the MQTT broker at 127.0.0.1:" + std::to_string(broker->port()) +
                                 " (tz480k/rig1)\n");
}

TEST_F(PublishBroker, EverySecondOneMessageWithTheSecondsLowestAndHighest) {
    const auto broker = anyBroker();
    Subscription sub(*broker, "plant/hall2/rig2/measurement");
    // --topic replaces the leading tz480k, and the id still follows it: plant/hall2 and rig2 give
    // plant/hall2/rig2/measurement, the topic subscribed to above.
    Program program(folder_, Words({"publish", "--broker", broker->url(), "--topic", "plant/hall2", "--id", "rig2",
                                    "--every", "1s", "--duration", "4.5s", "--qos", "0"}));
    ASSERT_EQ(program.wait(), 0) << program.err();
    const auto series = Parse(sub.finish());
    // 4.5 seconds hold four whole ones. One message more or less is allowed, since start and end
    // do not fall on the edges of a second.
    ASSERT_GE(series.size(), 3u);
    EXPECT_LE(series.size(), 5u);
    std::int64_t seq = 1;
    for (const auto& m : series) {
        const auto& j = m.json;
        // seq counts messages, not the measurements behind them: one a second still gives 1, 2, 3
        // and not steps of a hundred.
        EXPECT_EQ(j.value(QStringLiteral("seq")).toInteger(), seq++) << m.payload;
        // The twelve fields of a plain measurement message and the two of the span, lo and hi.
        EXPECT_EQ(j.size(), 14) << m.payload;
        const double lo = j.value(QStringLiteral("lo")).toDouble();
        const double hi = j.value(QStringLiteral("hi")).toDouble();
        const double value = j.value(QStringLiteral("value")).toDouble();
        EXPECT_LE(lo, value) << m.payload;
        EXPECT_GE(hi, value) << m.payload;
        // The simulated force moves all the time: a second holds a range, not one value.
        EXPECT_LT(lo, hi) << m.payload;
    }
}

TEST_F(PublishBroker, BrokerStoppedForThreeSecondsLosesNothingAtQos1) {
    // A broker of the test's own, because it is stopped. Persistence keeps the reader's session
    // and its waiting messages on disk over the stop.
    auto broker = startBroker({.persistence = true});
    // A lasting session at QoS 1, so that the broker keeps for the reader what comes while it is away.
    Subscription sub(*broker, "tz480k/rig3/measurement", Words({"-q", "1", "-c", "-i", "tz-test-reader"}));
    Program program(folder_, Words({"publish", "--broker", broker->url(), "--id", "rig3", "--qos", "1"}));
    ASSERT_TRUE(program.waitForMessage("connected to the MQTT broker")) << program.err();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    broker->stop();
    ASSERT_TRUE(program.waitForMessage("lost the MQTT broker")) << program.err();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // The program was given the address once, at its start, so the broker has to come back on the
    // same port for it to be found again.
    ASSERT_TRUE(broker->start()) << broker->log();
    // The first connect is still in the file, so only a second occurrence shows the reconnect. The
    // longer limit leaves room for the program's pauses between attempts.
    ASSERT_TRUE(program.waitForMessage("connected to the MQTT broker", 2, 30'000)) << program.err();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    program.signal(SIGTERM);
    ASSERT_EQ(program.wait(), 0) << program.err();
    // The program has ended, but the broker may still be passing its last messages to the reader;
    // finishing at once could cut them off.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    const auto series = Parse(sub.finish());
    // One second before the stop and three without the broker, at a hundred a second, make 400.
    // The time to reconnect and the last second come on top.
    ASSERT_GE(series.size(), 400u) << "at least the four seconds with the broker away";
    // Every seq, in order. What was on its way when the broker stopped, unacknowledged, is sent again
    // (QoS 1 is at least once): the reader may see one run of repeats, never a gap and never disorder.
    std::int64_t expected = 1;
    // For 1 2 3 4 5 4 5 6, the second 4 is not above the last number, 5, so it counts as one step
    // back; from there 5 and 6 must again follow one by one. A second step back would mean a
    // second run of repeats, which one outage does not explain.
    std::int64_t last = 0;
    int stepsBack = 0;
    for (const auto& m : series) {
        const auto seq = m.json.value(QStringLiteral("seq")).toInteger();
        if (seq <= last) {
            ++stepsBack;
        } else {
            ASSERT_EQ(seq, last + 1) << "no gap: " << m.payload;
        }
        ASSERT_LE(seq, expected) << m.payload;
        expected = std::max<std::int64_t>(expected, seq + 1);
        last = seq;
    }
    EXPECT_LE(stepsBack, 1);
    EXPECT_TRUE(Contains(program.err(), "measurements are kept until it is back")) << program.err();
}

TEST_F(PublishBroker, BrokerDownAtStartThenQueueBoundDropsTheOldest) {
    // The reader's lasting session stands before the program can connect (the broker keeps it over its
    // stop), so that it sees everything the program delivers from its first message on.
    MqttBroker broker(folder_, {.persistence = true});
    ASSERT_TRUE(broker.start()) << broker.log();
    // With the session known to the broker before the program's first message, everything
    // delivered is stored for that client id, though nobody reads yet.
    ASSERT_TRUE(RegisterSession(broker, "tz480k/rig4/#", "tz-test-reader4"));
    broker.stop();
    Program program(folder_, Words({"publish", "--broker", broker.url(), "--id", "rig4", "--queue", "100"}));
    ASSERT_TRUE(program.waitForMessage("cannot reach the MQTT broker")) << program.err();
    // A queue of 100 is full after about a second without a broker. Waiting for this message makes
    // sure that something has been dropped before the broker returns.
    ASSERT_TRUE(program.waitForMessage("the oldest are dropped")) << program.err();
    ASSERT_TRUE(broker.start()) << broker.log();
    ASSERT_TRUE(program.waitForMessage("connected to the MQTT broker", 1, 40'000)) << program.err();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    program.signal(SIGINT);
    ASSERT_EQ(program.wait(), 0) << program.err();
    std::smatch said;
    const std::string err = program.err();
    ASSERT_TRUE(
        std::regex_search(err, said, std::regex(R"(tz480k: (\d+) messages were dropped while the broker was away)")))
        << err;
    // The number the program itself reports is the yardstick for everything below: the first seq
    // delivered and the count in each status must agree with it.
    const std::int64_t dropped = std::stoll(said[1].str());
    EXPECT_GE(dropped, 1);

    // Exactly the oldest were dropped: the first message delivered follows them, and the rest without a gap.
    Subscription sub(broker, "tz480k/rig4/#", Words({"-q", "1", "-c", "-i", "tz-test-reader4"}));
    // What the broker stored comes in one burst after the connect, so the end of the burst, not a
    // fixed time, shows that all of it has arrived.
    sub.waitUntilQuiet();
    const auto messages = Parse(sub.finish());
    const auto series = OnTopic(messages, "tz480k/rig4/measurement");
    ASSERT_GE(series.size(), 50u);
    const auto first = series.front().json.value(QStringLiteral("seq")).toInteger();
    // seq is given before a message is queued, so dropped ones leave their numbers unused: with
    // 250 dropped, the first delivered is 251. A larger number would mean a loss not counted, a
    // smaller one that something other than the oldest went.
    EXPECT_EQ(first, dropped + 1);
    for (std::size_t i = 0; i < series.size(); ++i) {
        // Stricter than after an outage in mid-run: the connection is not broken once it stands,
        // so repeats are not allowed either.
        EXPECT_EQ(series[i].json.value(QStringLiteral("seq")).toInteger(), first + static_cast<std::int64_t>(i));
    }
    const auto status = OnTopic(messages, "tz480k/rig4/status");
    ASSERT_GE(status.size(), 2u);
    EXPECT_EQ(StateOf(status.front().payload), "online");
    EXPECT_EQ(StateOf(status.back().payload), "offline");
    for (const auto& m : status) {
        // Nothing is dropped once the broker is there, so the "online" sent at the connect and the
        // final "offline" carry the same count.
        EXPECT_EQ(m.json.value(QStringLiteral("dropped")).toInteger(), dropped) << m.payload;
    }
}

TEST_F(PublishBroker, StatusOnlineThenOfflineOnEverySignal) {
    const auto broker = anyBroker();
    // The same id serves all three passes. From the second on, the broker still holds the
    // "offline" of the pass before, so reading "online" shows that the new connect has replaced
    // it.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        Program program(folder_, Words({"publish", "--broker", broker->url(), "--id", "rig5"}));
        ASSERT_TRUE(program.waitForMessage("connected to the MQTT broker")) << program.err();
        // The connect is announced on standard error, while the status still has to travel to the
        // broker; this leaves it time to arrive before it is read.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::string online = broker->retained("tz480k/rig5/status");
        EXPECT_EQ(StateOf(online), "online") << online;
        // Taken just before the signal, so it lies after the connect, whose time the last will
        // carries. Only an "offline" written in answer to the signal can be as late as this or
        // later.
        const qint64 signalled = QDateTime::currentMSecsSinceEpoch();
        program.signal(signal);
        // Within a few seconds, and with "offline" sent by the program itself: the last will says the same,
        // but its time is that of the connect.
        EXPECT_EQ(program.wait(5'000), 0) << program.err();
        const std::string offline = broker->retained("tz480k/rig5/status");
        EXPECT_EQ(StateOf(offline), "offline") << offline;
        const QDateTime stamped = QDateTime::fromString(QJsonDocument::fromJson(QByteArray::fromStdString(offline))
                                                            .object()
                                                            .value(QStringLiteral("time"))
                                                            .toString(),
                                                        Qt::ISODateWithMs);
        ASSERT_TRUE(stamped.isValid()) << offline;
        EXPECT_GE(stamped.toMSecsSinceEpoch(), signalled) << offline;
    }
}

TEST_F(PublishBroker, AHangingBrokerDelaysTheEndOnlyBrieflyAndASecondSignalEndsAtOnce) {
    // A broker of the test's own: freezing a shared one would hold up every other test that uses
    // it.
    const auto broker = startBroker();
    for (const bool secondSignal : {false, true}) {
        SCOPED_TRACE(secondSignal ? "second signal" : "one signal");
        Program program(folder_, Words({"publish", "--broker", broker->url(), "--id", "rig11"}));
        ASSERT_TRUE(program.waitForMessage("connected to the MQTT broker")) << program.err();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // The broker stops answering (but keeps the connection): nothing more is acknowledged.
        broker->signal(SIGSTOP);
        // Half a second at a hundred a second leaves about fifty measurements without an
        // acknowledgement, so there is something undelivered when the signal comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        program.signal(SIGTERM);
        if (secondSignal) {
            // Long enough apart for the first signal to be taken and the clean end to be under
            // way; two pending signals of the same kind would be merged into one.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            program.signal(SIGTERM);
            // The result is not used, since -1 stands for a timeout as well as for an end by a
            // signal. The exit status checked next tells the two apart.
            program.wait(10'000);
            EXPECT_EQ(program.process().exitStatus(), QProcess::CrashExit) << "ended by the signal itself";
        } else {
            // Undelivered measurements alone do not change the exit code here, because a signal
            // ended the run; the timed run in the next test ends with 7 in the same state.
            EXPECT_EQ(program.wait(15'000), 0) << program.err();
            EXPECT_TRUE(Contains(program.err(), "could not be delivered to the broker")) << program.err();
        }
        // A stopped process handles neither connections nor a request to end. Waking the broker
        // lets the next pass connect and the broker be shut down at the end.
        broker->signal(SIGCONT);
    }
}

// A timed run that could not deliver every measurement tells its caller so (7); one ended by a signal is a
// service stopped and exits 0 (above).
TEST_F(PublishBroker, ATimedRunWithUndeliveredMeasurementsExitsSeven) {
    const auto broker = startBroker();
    Program program(folder_, Words({"publish", "--broker", broker->url(), "--id", "rig12", "--duration", "2s"}));
    ASSERT_TRUE(program.waitForMessage("connected to the MQTT broker")) << program.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The broker freezes about 0.3 s into the two seconds, so most of the run's measurements can
    // get no acknowledgement.
    broker->signal(SIGSTOP);
    EXPECT_EQ(program.wait(20'000), 7) << program.err();
    EXPECT_TRUE(Contains(program.err(), "could not be delivered to the broker")) << program.err();
    broker->signal(SIGCONT);
}

// A run's document with its start (the PC's time of the run, which differs at every run of the test) checked
// and left out: what remains is the same every time for the simulated meter's pulls.
std::string WithoutStart(const std::string& payload) {
    static const std::regex start(R"re("start": "([^"]*)")re");
    std::smatch found;
    // The start must be there and be a proper time, or replacing it would hide a broken one. On
    // failure the payload goes back unchanged, so the comparison that follows fails too and shows
    // it.
    if (!std::regex_search(payload, found, start) || !std::regex_match(found[1].str(), TimeText)) {
        ADD_FAILURE() << "no start time: " << payload;
        return payload;
    }
    // The T stands without quotes, so the result is no longer JSON. It is meant only for
    // comparison as text with the constants below.
    return found.prefix().str() + "\"start\": T" + found.suffix().str();
}

// Waits until `done` holds for the messages received so far.
template <typename Done>
bool WaitForMessages(const Subscription& sub, Done done, int timeoutMs = 30'000) {
    // Each look parses everything received since the subscription began, so `done` gets the whole
    // growing list and need not remember anything. Only the pauses count towards the limit; the
    // real time is somewhat longer.
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (done(Parse(sub.received()))) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The first two pulls of the simulated meter (peaks 979.99 and 986.88 N), judged against 900..980.
const char* const FirstPullRun =
    R"({"batch": 1, "run": 1, "start": T, "duration": 1.190, "peak": 979.99, "peakTime": 0.890, "mean": 608.00, )"
    R"("impulse": 729.07, "setup": "", "operator": "Ann", "lot": "L-7", "results": {"peak": {"value": 979.99, )"
    R"("time": 0.890, "low": 900, "high": 980, "verdict": "pass"}}, "verdict": "pass"})";
// 986.88 lies above the upper limit of 980, hence fail-high, while the first pull's 979.99 is just
// within it. Being compared as text, the constants also fix the order of the fields and the number
// of decimals.
const char* const SecondPullRun =
    R"({"batch": 1, "run": 2, "start": T, "duration": 1.190, "peak": 986.88, "peakTime": 0.890, "mean": 612.28, )"
    R"("impulse": 734.19, "setup": "", "operator": "Ann", "lot": "L-7", "results": {"peak": {"value": 986.88, )"
    R"("time": 0.890, "low": 900, "high": 980, "verdict": "fail-high"}}, "verdict": "fail-high"})";

TEST_F(PublishBroker, EachFinishedRunOnRunAndTheLatestRetainedOnLastRun) {
    const auto broker = anyBroker();
    Subscription sub(*broker, "tz480k/runs1/#", Words({"-q", "1"}));
    Program program(folder_, Words({"--profile", "pulls", "publish", "--broker", broker->url(), "--id", "runs1",
                                    "--runs", "--limit", "peak=900..980", "--operator", "Ann", "--lot", "L-7"}));
    // Two pulls have ended at 5 s of the meter's time; the third reaches S at 6.6 s.
    ASSERT_TRUE(WaitForMessages(sub, [](const std::vector<Message>& m) {
        return OnTopic(m, "tz480k/runs1/run").size() >= 2;
    })) << program.err();
    // Sent between the end of the second pull and the third one's start at 6.6 s, so no run is
    // open and the count stays at exactly two.
    program.signal(SIGTERM);
    ASSERT_EQ(program.wait(), 0) << program.err();
    const auto messages = Parse(sub.finish());

    const auto runs = OnTopic(messages, "tz480k/runs1/run");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(WithoutStart(runs[0].payload), FirstPullRun);
    EXPECT_EQ(WithoutStart(runs[1].payload), SecondPullRun);
    EXPECT_FALSE(runs[0].retained);
    // Each run also replaced the retained one; the broker keeps the latest for whoever subscribes later.
    const auto lastRuns = OnTopic(messages, "tz480k/runs1/last_run");
    ASSERT_EQ(lastRuns.size(), 2u);
    EXPECT_EQ(lastRuns[0].payload, runs[0].payload);
    EXPECT_EQ(lastRuns[1].payload, runs[1].payload);
    // MQTT passes a retained publication to a client already subscribed with the flag cleared.
    // Only asking the broker afresh, as here and in the next check, shows what it keeps.
    EXPECT_EQ(broker->retained("tz480k/runs1/last_run"), runs[1].payload);
    EXPECT_EQ(broker->retained("tz480k/runs1/run"), "") << "a run itself is not retained";
    // The measurements go on beside the runs, and nothing more is said.
    EXPECT_GE(OnTopic(messages, "tz480k/runs1/measurement").size(), 400u);
    EXPECT_EQ(program.err(), "tz480k: connected to the MQTT broker at 127.0.0.1:" + std::to_string(broker->port()) +
                                 " (tz480k/runs1)\n");
}

// As runs ends: the pull under way at the signal is a run of its own, incomplete, published before "offline".
TEST_F(PublishBroker, TheRunOpenAtTheSignalIsPublishedIncomplete) {
    const auto broker = anyBroker();
    Subscription sub(*broker, "tz480k/runs2/#", Words({"-q", "1"}));
    Program program(folder_, Words({"--profile", "pulls", "publish", "--broker", broker->url(), "--id", "runs2",
                                    "--runs", "--low", "900"}));
    // The first pull passes S (100 N) at 0.61 s and E on its way down at 1.8 s.
    ASSERT_TRUE(WaitForMessages(sub, [](const std::vector<Message>& m) {
        // 150 N is clearly above the start threshold of 100 N, so the run is open. It stays open
        // for about 1.2 s, from 0.61 to 1.8 s, far longer than the 50 ms between two looks.
        const auto series = OnTopic(m, "tz480k/runs2/measurement");
        return !series.empty() && series.back().json.value(QStringLiteral("value")).toDouble() > 150.0;
    })) << program.err();
    program.signal(SIGTERM);
    ASSERT_EQ(program.wait(), 0) << program.err();
    const auto messages = Parse(sub.finish());
    const auto runs = OnTopic(messages, "tz480k/runs2/run");
    ASSERT_EQ(runs.size(), 1u);
    const QJsonObject& run = runs[0].json;
    EXPECT_EQ(run.value(QStringLiteral("run")).toInt(), 1) << runs[0].payload;
    // A run cut short gets no judgement: although --low 900 sets a limit, the peak's verdict is
    // "none" and that of the whole run "incomplete".
    EXPECT_EQ(run.value(QStringLiteral("verdict")).toString(), QStringLiteral("incomplete")) << runs[0].payload;
    EXPECT_EQ(run.value(QStringLiteral("results"))
                  .toObject()
                  .value(QStringLiteral("peak"))
                  .toObject()
                  .value(QStringLiteral("verdict")),
              QStringLiteral("none"))
        << runs[0].payload;
    EXPECT_EQ(broker->retained("tz480k/runs2/last_run"), runs[0].payload);
    // The messages stand in order of arrival, so comparing the two positions shows which was
    // published first. The run has to come before "offline", which closes the series.
    const auto runAt =
        std::find_if(messages.begin(), messages.end(), [](const Message& m) { return m.topic == "tz480k/runs2/run"; });
    const auto offline = std::find_if(messages.begin(), messages.end(), [](const Message& m) {
        return m.topic == "tz480k/runs2/status" && StateOf(m.payload) == "offline";
    });
    EXPECT_LT(runAt, offline);
}

// A run that finished is never lost: the broker never came, so each run's document is said on standard error,
// and the timed run exits 7.
TEST_F(PublishBroker, RunsTheBrokerNeverTookAreSaidOnStandardError) {
    // A port on which nobody listens, so each attempt to connect fails and nothing can be
    // delivered during the whole run.
    const int port = FreeTcpPort();
    Program program(folder_, Words({"--profile", "pulls", "publish", "--broker",
                                    "mqtt://127.0.0.1:" + std::to_string(port), "--id", "runs3", "--runs", "--limit",
                                    "peak=900..980", "--operator", "Ann", "--lot", "L-7", "--duration", "5.6s"}));
    // The 5.6 s lie between the end of the second pull and the third one's start at 6.6 s, so
    // exactly two complete runs are left to be reported.
    EXPECT_EQ(program.wait(), 7) << program.err();
    std::vector<std::string> said;
    std::istringstream lines(program.err());
    const std::string prefix = "tz480k: a run could not be delivered to the broker (tz480k/runs3/run): ";
    // Each run is told on one line, with its document after the prefix. Cutting the prefix off
    // leaves the text that would have gone to the broker, so the same two constants serve here.
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(prefix)) {
            said.push_back(WithoutStart(line.substr(prefix.size())));
        }
    }
    // Comparing the whole list checks the number and order of the runs too: one told twice or left
    // out fails.
    EXPECT_EQ(said, (std::vector<std::string>{FirstPullRun, SecondPullRun})) << program.err();
    EXPECT_TRUE(Contains(program.err(), "measurement messages could not be delivered")) << program.err();
}

// A named test setup judges the runs as it judges those of runs, and each run carries its name.
TEST_F(PublishBroker, RunsJudgedByANamedSetupCarryItsName) {
    runs::Setup setup;
    setup.name = "M8 bolt";
    setup.start = 100.0;
    setup.end = 50.0;
    // Chosen so that the first pull, 979.99, fails against 975, though it passes the 900..980 used
    // in the tests above. The verdict therefore shows that the setup's limits were applied.
    setup.peak = {960.0, 975.0};
    const fs::path setups = folder_ / "setups.ini";
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before the program reads it.
    std::ofstream(setups, std::ios::binary) << runs::SetupsText({setup});
    const auto broker = anyBroker();
    Subscription sub(*broker, "tz480k/runs4/run", Words({"-q", "1"}));
    Program program(folder_, Words({"--profile", "pulls", "publish", "--broker", broker->url(), "--id", "runs4",
                                    "--runs", "--setup", "M8 bolt", "--setups", setups.string()}));
    ASSERT_TRUE(WaitForMessages(sub, [](const std::vector<Message>& m) { return !m.empty(); })) << program.err();
    program.signal(SIGTERM);
    ASSERT_EQ(program.wait(), 0) << program.err();
    const auto runs = Parse(sub.finish());
    // At least one and not exactly one: a pull open when the signal arrives is published as a
    // further, incomplete run.
    ASSERT_GE(runs.size(), 1u);
    EXPECT_EQ(WithoutStart(runs[0].payload),
              R"({"batch": 1, "run": 1, "start": T, "duration": 1.190, "peak": 979.99, "peakTime": 0.890, )"
              R"("mean": 608.00, "impulse": 729.07, "setup": "M8 bolt", "operator": "", "lot": "", "results": )"
              R"({"peak": {"value": 979.99, "time": 0.890, "low": 960, "high": 975, "verdict": "fail-high"}}, )"
              R"("verdict": "fail-high"})");

    // A setup that is not in the file: said before the broker is reached.
    Program missing(folder_, Words({"publish", "--broker", broker->url(), "--id", "runs4", "--runs", "--setup", "M10",
                                    "--setups", setups.string()}));
    EXPECT_EQ(missing.wait(), 1);
    // The whole text is compared, so there is no line about a connection: the setup is looked up
    // first, and a wrong name ends the program with 1 although the broker is running.
    EXPECT_EQ(missing.err(), "tz480k: no setup 'M10' in " + setups.string() + "; it has: M8 bolt\n");
}

TEST_F(PublishBroker, LastWillSaysOfflineAfterSigkill) {
    const auto broker = anyBroker();
    Program program(folder_, Words({"publish", "--broker", broker->url(), "--id", "rig6"}));
    ASSERT_TRUE(program.waitForMessage("connected to the MQTT broker")) << program.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(StateOf(broker->retained("tz480k/rig6/status")), "online");
    // SIGKILL cannot be caught, so the program gets no chance to send anything. An "offline" after
    // this can only be the last will, which the broker publishes itself.
    program.signal(SIGKILL);
    // Here -1 is the expected result, that of a process ended by a signal.
    EXPECT_EQ(program.wait(5'000), -1);
    QElapsedTimer timer;
    timer.start();
    std::string state;
    // The broker first has to notice the lost connection, so its answer is polled. The state read
    // last stays in the variable and shows in the failure message if "offline" never comes.
    while (timer.elapsed() < 10'000 && (state = StateOf(broker->retained("tz480k/rig6/status"))) != "offline") {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(state, "offline");
}

TEST_F(PublishBroker, DisconnectedWhileTheMeterIsUnplugged) {
    const auto broker = anyBroker();
    Subscription sub(*broker, "tz480k/rig7/status");
    // The command runs within the test process on this backend, so the test can plug and unplug
    // the meter while it works; a separate program could not be reached that way.
    SimulatedHidBackend backend;
    std::string meter = backend.plug(SimulatedHidBackend::meterSpec());
    // The timers fire in the event loop that runs during RunCli. Their references to the backend
    // and the path stay valid, because the command's 4.5 s outlast both of them.
    QTimer::singleShot(1500, [&] { backend.unplug(meter); });
    QTimer::singleShot(3000, [&] { meter = backend.plug(SimulatedHidBackend::meterSpec()); });
    const CliRun run = RunCli(backend, "publish --broker " + broker->url() + " --id rig7 --duration 4.5s");
    EXPECT_EQ(run.code, cli::ExitCode::Done) << run.err;
    EXPECT_TRUE(Contains(run.err, "the meter went away")) << run.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<std::string> states;
    for (const auto& m : Parse(sub.finish())) {
        // A status may be published again with its state unchanged, so neighbours that are equal
        // count once and only the changes are compared.
        if (states.empty() || states.back() != StateOf(m.payload)) {
            states.push_back(StateOf(m.payload));
        }
    }
    // Online from the start, disconnected at 1.5 s, online again at 3 s, offline at the end of the
    // 4.5 s.
    EXPECT_EQ(states, (std::vector<std::string>{"online", "disconnected", "online", "offline"}));
}

TEST_F(PublishBroker, EveryMeterUnderItsOwnNumberFollowingHotPlug) {
    const auto broker = anyBroker();
    Subscription sub(*broker, "tz480k/rig10/#");
    SimulatedHidBackend backend;
    const std::string first = backend.plug(SimulatedHidBackend::meterSpec());
    backend.plug({"Keyboard", 0x046D, 0xC31C});  // not a meter: no channel
    const std::string second = backend.plug(SimulatedHidBackend::meterSpec());
    std::string third;
    // Plugged in while the command runs, this meter gets the next free number, 3. The keyboard
    // stands between the first two meters and takes none, so the second one is still 2.
    QTimer::singleShot(1500, [&] { third = backend.plug(SimulatedHidBackend::meterSpec()); });
    QTimer::singleShot(2500, [&] { backend.unplug(second); });
    const CliRun run = RunCli(backend, "--device all publish --broker " + broker->url() + " --id rig10 --duration 4s");
    EXPECT_EQ(run.code, cli::ExitCode::Done) << run.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto messages = Parse(sub.finish());

    EXPECT_TRUE(Contains(run.err, "meter " + first + " publishes under tz480k/rig10/1\n")) << run.err;
    EXPECT_TRUE(Contains(run.err, "meter " + second + " publishes under tz480k/rig10/2\n")) << run.err;
    EXPECT_TRUE(Contains(run.err, "meter " + third + " publishes under tz480k/rig10/3\n")) << run.err;
    for (const std::string n : {"1", "2", "3"}) {
        SCOPED_TRACE(n);
        const auto series = OnTopic(messages, "tz480k/rig10/" + n + "/measurement");
        EXPECT_GE(series.size(), 50u);
        // Each meter counts its own seq from 1, including the one that joins late.
        ExpectMeasurementSeries(series);
        std::vector<std::string> states;
        for (const auto& m : OnTopic(messages, "tz480k/rig10/" + n + "/status")) {
            if (states.empty() || states.back() != StateOf(m.payload)) {
                states.push_back(StateOf(m.payload));
            }
        }
        // Only the second meter is unplugged, at 2.5 s, and does not return. Its state goes to
        // "disconnected" and, when the command ends, to "offline" like the others.
        const std::vector<std::string> expected = n == "2"
                                                      ? std::vector<std::string>{"online", "disconnected", "offline"}
                                                      : std::vector<std::string>{"online", "offline"};
        EXPECT_EQ(states, expected);
        EXPECT_FALSE(broker->retained("tz480k/rig10/" + n + "/config").empty());
    }
    // Three meters and a keyboard are four devices; a fourth channel would mean that the keyboard
    // had been given one.
    EXPECT_TRUE(OnTopic(messages, "tz480k/rig10/4/measurement").empty());
}

TEST_F(PublishBroker, WrongPasswordEndsWithSixAndRightOneConnects) {
    const fs::path passwords = folder_ / "passwords";
    {
        QProcess make;
        make.start(QStringLiteral("mosquitto_passwd"),
                   {QStringLiteral("-c"), QStringLiteral("-b"), QString::fromStdString(passwords.string()),
                    QStringLiteral("station"), QStringLiteral("right-horse")});
        ASSERT_TRUE(make.waitForFinished(10'000));
        ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
        fs::permissions(passwords, fs::perms::owner_read | fs::perms::owner_write);
    }
    // The broker reads its password file when it starts, so the file has to be finished before
    // this.
    const auto broker = startBroker({.passwordFile = passwords.string()});
    const fs::path wrongFile = folder_ / "wrong";
    std::ofstream(wrongFile) << "wrong-horse\n";
    const fs::path rightFile = folder_ / "right";
    // The line break is not part of the password the broker knows. That this case connects shows
    // that the program leaves it out.
    std::ofstream(rightFile) << "right-horse\n";

    struct Case {
        const char* name;
        QStringList arguments;
        QProcessEnvironment environment;
        int exitCode;
        const char* said;
    };
    auto withPassword = [](const char* password) {
        // Starts from the test's own environment, since one that is set replaces the inherited one
        // entirely and the program would lose PATH and the rest.
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TZ480K_MQTT_PASSWORD"), QLatin1String(password));
        return environment;
    };
    const QStringList common =
        Words({"publish", "--broker", broker->url(), "--id", "rig8", "--duration", "1s", "--user", "station"});
    const Case cases[] = {
        {"wrong file", common + Words({"--password-file", wrongFile.string()}), {}, 6, "refused the connection: "},
        {"wrong variable", common, withPassword("wrong-horse"), 6, "refused the connection: "},
        {"none", common, {}, 6, "refused the connection: "},
        {"right file", common + Words({"--password-file", rightFile.string()}), {}, 0, "connected to the MQTT"},
        {"right variable", common, withPassword("right-horse"), 0, "connected to the MQTT"},
        {"file is a folder",
         common + Words({"--password-file", folder_.string()}),
         {},
         4,
         ": it is a folder (--password-file)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Program program(folder_, c.arguments, c.environment);
        EXPECT_EQ(program.wait(), c.exitCode) << program.err();
        const std::string err = program.err();
        EXPECT_TRUE(Contains(err, c.said)) << err;
        // The right and the wrong password share this word, so one search covers both, whether
        // they came from a file or from the environment.
        EXPECT_FALSE(Contains(err, "horse")) << "the password is never shown: " << err;
        if (c.exitCode == 6) {
            // The broker's own reason, as the library words it.
            EXPECT_TRUE(Contains(err, "not authori")) << err;
        }
    }
}

// A test CA and a broker certificate for the names in `altNames`, made with openssl.
bool MakeCertificates(const fs::path& folder, const std::string& name, const std::string& altNames) {
    // All names are relative to this folder and begin with `name`, so several sets can lie side by
    // side. "set -e" ends the script at the first step that fails, which shows in its exit code.
    // The names go in through an extension file, because openssl does not by default copy them
    // from the request when it signs.
    const std::string dir = folder.string() + "/";
    const std::string script = "set -e; cd '" + dir +
                               "'; "
                               "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=" +
                               name +
                               " test CA' "
                               "  -keyout " +
                               name + "-ca.key -out " + name +
                               "-ca.pem 2>/dev/null; "
                               "openssl req -newkey rsa:2048 -nodes -subj '/CN=" +
                               name +
                               " broker' "
                               "  -keyout " +
                               name + "-server.key -out " + name +
                               "-server.csr 2>/dev/null; "
                               "printf 'subjectAltName=" +
                               altNames + "\\n' > " + name +
                               "-san.ext; "
                               "openssl x509 -req -in " +
                               name + "-server.csr -CA " + name + "-ca.pem -CAkey " + name +
                               "-ca.key "
                               "  -CAcreateserial -days 2 -extfile " +
                               name + "-san.ext -out " + name +
                               "-server.pem 2>/dev/null; "
                               "chmod 0644 " +
                               name + "-server.key";
    QProcess shell;
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromStdString(script)});
    // Two RSA keys are made, which can take a while on a slow machine, hence the long limit.
    return shell.waitForFinished(60'000) && shell.exitCode() == 0;
}

TEST_F(PublishBroker, TlsBrokerIsCheckedAgainstTheCaAndTheHostName) {
    // The broker's certificate holds the name localhost only, not the address.
    ASSERT_TRUE(MakeCertificates(folder_, "right", "DNS:localhost"));
    // A second CA for the same host name: a broker certificate that fails against it can fail only
    // because of who signed it.
    ASSERT_TRUE(MakeCertificates(folder_, "other", "DNS:localhost"));
    const auto pem = [&](const char* name) { return (folder_ / name).string(); };
    const auto broker = startBroker(
        {.caFile = pem("right-ca.pem"), .certFile = pem("right-server.pem"), .keyFile = pem("right-server.key")});
    // Two ways to the same broker: by the name in its certificate and by an address the
    // certificate does not hold. With the right CA, only the name is accepted.
    const std::string byName = "mqtts://localhost:" + std::to_string(broker->port());
    const std::string byAddress = broker->url("mqtts");

    struct Case {
        const char* name;
        QStringList arguments;
        int exitCode;
        const char* said;
    };
    const QStringList common = Words({"publish", "--id", "rig9", "--duration", "1s"});
    // The failures come one at a time, signer or host, so each check is seen to work alone. The
    // --insecure case has both wrong and still connects. Code 6 means the broker's certificate was
    // refused, 4 that the CA file itself cannot be used.
    const Case cases[] = {
        {"right CA", common + Words({"--broker", byName, "--cafile", pem("right-ca.pem")}), 0,
         "connected to the MQTT broker"},
        {"wrong CA", common + Words({"--broker", byName, "--cafile", pem("other-ca.pem")}), 6,
         "certificate verify failed"},
        {"system CAs", common + Words({"--broker", byName}), 6, "certificate verify failed"},
        {"host name not in the certificate", common + Words({"--broker", byAddress, "--cafile", pem("right-ca.pem")}),
         6, "certificate verify failed"},
        {"wrong CA and host, --insecure",
         common + Words({"--broker", byAddress, "--cafile", pem("other-ca.pem"), "--insecure"}), 0,
         "connected to the MQTT broker"},
        {"CA file is /dev/zero", common + Words({"--broker", byName, "--cafile", "/dev/zero"}), 4,
         "cannot read /dev/zero: it is a character device (--cafile)"},
        // A key, or any text, where the CA should be: said before any connection, as a file error.
        {"CA file holds a key", common + Words({"--broker", byName, "--cafile", pem("right-server.key")}), 4,
         "holds no certificate"},
        {"CA file holds no PEM", common + Words({"--broker", byName, "--cafile", pem("right-server.key") + "x"}), 4,
         "holds no certificate"},
    };
    // The table above holds only the path; the file has to exist before the loop reaches the last
    // case, or that would test a missing file.
    std::ofstream(pem("right-server.key") + "x") << "not a certificate\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Program program(folder_, c.arguments);
        EXPECT_EQ(program.wait(), c.exitCode) << program.err();
        EXPECT_TRUE(Contains(program.err(), c.said)) << program.err();
        if (c.exitCode == 6) {
            EXPECT_TRUE(Contains(program.err(), "Check --cafile")) << program.err();
        }
    }
}

// A name that resolves to both loopback addresses, ::1 first, as Debian's /etc/hosts gives localhost: the
// program runs in a mount namespace of its own in which such a hosts file lies over /etc/hosts.
QStringList WithBothLoopbacks(const fs::path& folder) {
    const fs::path hosts = folder / "hosts";
    std::ofstream(hosts) << "::1 localhost ip6-localhost ip6-loopback\n127.0.0.1 localhost\n";
    // Whoever uses this appends a command. To `sh -c` the first word after the script is $0, here
    // the hosts file, and the rest is "$@", the command. The mount is seen only within the
    // namespace, so the machine's own file is untouched. With && nothing runs if the mount fails,
    // and exec puts the command in the shell's place.
    return {QStringLiteral("unshare"),
            QStringLiteral("--mount"),
            QStringLiteral("sh"),
            QStringLiteral("-c"),
            QStringLiteral("mount --bind \"$0\" /etc/hosts && exec \"$@\""),
            QString::fromStdString(hosts.string())};
}

TEST_F(PublishBroker, EveryAddressOfTheBrokersNameIsTriedAndEachFailureTold) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a hosts file of the test's own needs a mount namespace, which needs root";
    }
    const QStringList wrapper = WithBothLoopbacks(folder_);
    {
        // Runs a lookup under the same wrapper first. If localhost did not give ::1 first there,
        // the cases below would not test a fallback from the first address to the second.
        QProcess probe;
        probe.start(wrapper.front(), wrapper.mid(1) + QStringList{QStringLiteral("getent"), QStringLiteral("ahosts"),
                                                                  QStringLiteral("localhost")});
        ASSERT_TRUE(probe.waitForFinished(10'000));
        const std::string out = probe.readAllStandardOutput().toStdString();
        ASSERT_EQ(probe.exitCode(), 0) << out << probe.readAllStandardError().toStdString();
        // rfind with position 0 can match only at the very start, so this asks whether the output
        // begins with that address.
        ASSERT_EQ(out.rfind("::1 ", 0), 0u) << "localhost resolves to ::1 first there: " << out;
    }
    ASSERT_TRUE(MakeCertificates(folder_, "local", "DNS:localhost"));
    const std::string ca = (folder_ / "local-ca.pem").string();

    struct Case {
        const char* name;
        bool tls;
        std::vector<std::string> listensOn;  // empty: no broker at all
        std::string said;                    // "%p" stands for the port
    };
    // With a listener on one address only, the program has to go past a refused ::1 or succeed on
    // it at once. With none, the message must list both failures, in the order in which the
    // addresses were tried.
    const Case cases[] = {
        {"IPv4 only, the second address", false, {"127.0.0.1"}, "connected to the MQTT broker at localhost:%p"},
        {"IPv6 only, the first address", false, {"::1"}, "connected to the MQTT broker at localhost:%p"},
        {"TLS, IPv4 only", true, {"127.0.0.1"}, "connected to the MQTT broker at localhost:%p"},
        {"TLS, IPv6 only", true, {"::1"}, "connected to the MQTT broker at localhost:%p"},
        {"no broker", false, {}, "localhost:%p: [::1]:%p: Connection refused; 127.0.0.1:%p: Connection refused; "},
        {"TLS, no broker", true, {}, "localhost:%p: [::1]:%p: Connection refused; 127.0.0.1:%p: Connection refused; "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MqttBroker::Options options;
        if (c.tls) {
            options.caFile = ca;
            options.certFile = (folder_ / "local-server.pem").string();
            options.keyFile = (folder_ / "local-server.key").string();
        }
        // Left alone when empty, so the options keep their own default addresses; that broker is
        // never started anyway.
        if (!c.listensOn.empty()) {
            options.addresses = c.listensOn;
        }
        // Built even for the cases without a broker, since it supplies the port for the address
        // and for the expected text.
        MqttBroker broker(folder_, options);
        if (!c.listensOn.empty()) {
            ASSERT_TRUE(broker.start()) << broker.log();
        }
        QStringList arguments =
            Words({"publish", "--broker",
                   std::string(c.tls ? "mqtts" : "mqtt") + "://localhost:" + std::to_string(broker.port()), "--id",
                   "rig12", "--duration", "2s"});
        if (c.tls) {
            arguments << QStringLiteral("--cafile") << QString::fromStdString(ca);
        }
        Program program(folder_, arguments, {}, wrapper);
        // With no broker the measurements of the timed run could not be delivered: exit 7.
        EXPECT_EQ(program.wait(), c.listensOn.empty() ? 7 : 0) << program.err();
        // The port is known only now, so it is put in for each %p; the text for "no broker" holds
        // three of them.
        const std::string said = std::regex_replace(c.said, std::regex("%p"), std::to_string(broker.port()));
        EXPECT_TRUE(Contains(program.err(), said)) << program.err();
        if (!c.listensOn.empty()) {
            // The refused first address must not cost any measurement: what was taken before the
            // connect is delivered after it.
            EXPECT_FALSE(Contains(program.err(), "could not be delivered")) << program.err();
        }
        broker.stop();
    }
}

// The CTest fixture `mqtt_broker`: disabled as tests of their own, run by CTest around the others.
TEST(MqttFixture, DISABLED_Start) {
#ifdef TZ_MQTT_FIXTURE_DIR
    // The folder comes from the build. Without the macro both fixture tests have an empty body and
    // pass.
    const fs::path folder = TZ_MQTT_FIXTURE_DIR;
    fs::remove_all(folder);
    fs::create_directories(folder);
    MqttBroker broker(folder, {});
    // Detached, because CTest runs the tests that use the broker in other processes, after this
    // one has ended.
    ASSERT_TRUE(broker.startDetached()) << broker.log();
#endif
}

TEST(MqttFixture, DISABLED_Stop) {
#ifdef TZ_MQTT_FIXTURE_DIR
    const fs::path folder = TZ_MQTT_FIXTURE_DIR;
    std::ifstream in(folder / "mosquitto.pid");
    pid_t pid = 0;
    // A missing or unreadable file leaves nothing to stop. The check for a positive number matters
    // because kill() takes 0 and negative numbers as whole groups of processes.
    if (in >> pid && pid > 0) {
        ::kill(pid, SIGTERM);
    }
    // With an error code, a port file that is already gone does not make the clean-up fail.
    std::error_code error;
    fs::remove(folder / "port", error);
#endif
}

}  // namespace
}  // namespace tz::test
