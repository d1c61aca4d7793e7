/*
 * Publishes measurements, status, configuration and, on request, test runs of one or more meters
 * to an MQTT broker. RunPublish checks the broker URL and the credential files, fills the shared
 * Run and creates a Channel per meter, then waits in an event loop for a stop, the end of the
 * duration, a refusal or unusable run settings. A Channel turns the callbacks of its MeterSession
 * into messages for its Publisher and reconnects its MosquittoLink with growing delays. At the end
 * the channels say offline, get a few seconds to deliver, and what is left is counted for the exit
 * code.
 */
#include "cli/commands.h"
#include "cli/mosquitto_link.h"
#include "cli/publish_core.h"
#include "cli/run_options.h"

#include "config/config_message.h"
#include "device/discovery.h"
#include "userfile/shown_text.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSysInfo>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>

namespace tz::cli {

namespace {

using publish::Backoff;
using publish::IntervalAggregate;
using publish::MeasurementFields;
using publish::MosquittoLink;
using publish::Publisher;
using publish::StationState;

// How long the end of a run may take to deliver what waits, "offline" included (within PublishEndGrace).
constexpr std::chrono::milliseconds DeliveryAtEnd{3000};
// Read only when a user is given without a password file.
constexpr char PasswordVariable[] = "TZ480K_MQTT_PASSWORD";

std::string Now() {
    return publish::IsoTime(std::chrono::system_clock::now());
}

// The host name as one topic level.
std::string DefaultStationId() {
    std::string id = QSysInfo::machineHostName().toStdString();
    for (char& c : id) {
        // A slash would add topic levels, and plus and hash are MQTT wildcards, which a topic to
        // publish on may not contain: lab/3 becomes lab_3. The cast keeps bytes of UTF-8 letters
        // from counting as negative, and so as control characters, where char is signed.
        if (c == '/' || c == '+' || c == '#' || static_cast<unsigned char>(c) < 0x20) {
            c = '_';
        }
    }
    return id.empty() ? std::string("station") : id;
}

// What the run shares between the meters.
struct Run {
    // The channels hold a reference to this, so it must outlive them; RunPublish declares it
    // before the map of channels.
    const Invocation& invocation;
    Context& context;
    publish::LinkSettings link;  // without the per-meter topics
    std::string brokerName;      // host:port, for the messages
    std::size_t queueBound = 0;
    // Set by whichever channel is refused, and it ends the run for all of them.
    std::optional<QString> refusal;  // the broker's refusal that ends the run
    // Null except while RunPublish waits in its main loop. A channel that wants to end the run
    // outside that time only leaves its reason here, and RunPublish looks for it afterwards.
    QEventLoop* loop = nullptr;
    // --runs: the [Runs] section and the setup the runs are judged with, and what makes them unusable for a meter.
    SavedRuns savedRuns;
    std::optional<runs::Setup> setup;
    std::optional<std::string> runsProblem;
};

// One meter and its own connection to the broker: its own last will means its own connection.
class Channel {
public:
    Channel(Run& run, std::unique_ptr<MeterSession> session, std::string base, std::string clientSuffix)
        : run_(run), session_(std::move(session)), base_(std::move(base)) {
        auto settings = run.link;
        // A broker closes the older of two connections with the same client id, so the channels of
        // one process need different suffixes.
        settings.clientId += clientSuffix;
        settings.willTopic = base_ + "/status";
        link_ = std::make_unique<MosquittoLink>(settings);
        publisher_ = std::make_unique<Publisher>(*link_, settings.qos, run.queueBound);
        retry_.setSingleShot(true);
        // The link is the context object of these connections, so they end when it is destroyed
        // and cannot call into a half-destroyed channel.
        QObject::connect(&retry_, &QTimer::timeout, link_.get(), [this] { open(); });
        QObject::connect(link_.get(), &MosquittoLink::connected, link_.get(), [this] { onConnected(); });
        QObject::connect(link_.get(), &MosquittoLink::delivered, link_.get(),
                         [this](int id) { publisher_->delivered(id); });
        QObject::connect(
            link_.get(), &MosquittoLink::ended, link_.get(),
            [this](bool wasConnected, bool refused, const QString& reason) { onEnded(wasConnected, refused, reason); });
        QObject::connect(session_.get(), &MeterSession::stateChanged, link_.get(),
                         [this](LinkState state) { onMeterState(state); });
        session_->setMeasurementHandler([this](const device::LiveMeasurement& live) { onMeasurement(live); });
        session_->setConfigurationHandler([this](const MeterSession::Message& m) { onConfiguration(m); });
        // Without an interval each measurement is published by itself and this timer never starts.
        if (const auto every = run.invocation.publish.every) {
            intervalTimer_.setTimerType(Qt::PreciseTimer);
            intervalTimer_.setInterval(*every);
            QObject::connect(&intervalTimer_, &QTimer::timeout, link_.get(), [this] { endInterval(); });
            intervalTimer_.start();
        }
    }

    ~Channel() {
        // Releasing the session can still deliver reports, and by then the publisher and the link
        // are already destroyed, as they are declared after it. The handlers must be gone before
        // that.
        session_->setMeasurementHandler(nullptr);
        session_->setConfigurationHandler(nullptr);
    }
    // The callbacks hold the address of this object, so it must not be copied.
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    MeterSession& session() { return *session_; }
    Publisher& publisher() { return *publisher_; }

    void start() {
        // A session that is already connected counts as seen, so that a later loss and return are
        // reported as such.
        meterSeen_ = session_->state() == LinkState::Connected;
        meterState_ = meterSeen_ ? StationState::Online : StationState::Disconnected;
        // Before the first device pass the meter's state is unknown; the pass says it.
        if (session_->state() != LinkState::Searching) {
            publishStatus();
        }
        open();
    }

    // The run ends: no more measurements, the test run still open goes out as `runs` ends it, then "offline".
    void finish() {
        // Set first: from here on a lost connection is not retried, a change of the meter no
        // longer replaces the offline status, and a late configuration starts no new test run.
        finishing_ = true;
        intervalTimer_.stop();
        retry_.stop();
        // Removed before the open run is ended, so that no later measurement is queued behind the
        // closing messages.
        session_->setMeasurementHandler(nullptr);
        endRuns();
        meterState_ = StationState::Offline;
        publishStatus();
    }
    // The test run still open, published as incomplete.
    void endRuns() {
        if (catcher_) {
            // Null when no run was open. A second call of endRuns does nothing, as the catcher is
            // gone.
            if (const runs::RunRecord* r = catcher_->end()) {
                publishRun(*r);
            }
            catcher_.reset();
        }
    }
    void close() { link_->close(); }
    // A channel without a connection counts as settled too: finish() has stopped the retries, so
    // waiting longer would deliver nothing.
    [[nodiscard]] bool settled() const { return !publisher_->isConnected() || publisher_->idle(); }

private:
    void open() {
        // MQTT hands the will over while connecting, so it is set before each attempt. The
        // firmware and the dropped count in it are those of that moment.
        link_->setWill(publish::StatusJson(StationState::Offline, firmware_, Now(), publisher_->dropped()));
        link_->open();
    }

    void onConnected() {
        backoff_.reset();
        auto& err = run_.context.err;
        // Said at the first connection and after an interruption; onEnded counts a lost connection
        // as a failure too.
        if (failures_ > 0 || !everConnected_) {
            err << "tz480k: connected to the MQTT broker at " << run_.brokerName << " (" << base_ << ")\n";
        }
        // The publisher's count is a running total, so only the growth is told: with 100 reported
        // before and 120 now, the message says 20.
        if (droppedReported_ < publisher_->dropped()) {
            err << "tz480k: " << publisher_->dropped() - droppedReported_
                << " messages were dropped while the broker was away (" << base_ << ", --queue " << run_.queueBound
                << ")\n";
            droppedReported_ = publisher_->dropped();
        }
        everConnected_ = true;
        failures_ = 0;
        dropTold_ = false;
        // The broker may have published the will in the meantime, so the status is stated again at
        // each connection, before the publisher learns that it may send.
        publishStatus();
        publisher_->connected();
    }

    void onEnded(bool wasConnected, bool refused, const QString& reason) {
        // Comes before every return below, so the publisher knows of the loss whether or not a
        // retry follows.
        publisher_->connectionLost();
        // A refusal is not retried but ends the whole run, with all its channels.
        if (refused) {
            run_.refusal = reason;
            if (run_.loop) {
                run_.loop->quit();
            }
            return;
        }
        if (finishing_) {
            return;
        }
        const auto delay = backoff_.next();
        auto& err = run_.context.err;
        std::string why = reason.toStdString();
        if (why.ends_with('.')) {
            why.pop_back();  // the library's texts end in a full stop; ours go on after them
        }
        if (wasConnected) {
            err << "tz480k: lost the MQTT broker at " << run_.brokerName << ": " << why
                << "; measurements are kept until it is back\n";
        } else if (failures_ == 0 || delay == Backoff::Longest) {
            // Every failure while the delay grows would fill the log of a station whose broker is down.
            if (failures_ == 0 || !toldLongest_) {
                err << "tz480k: cannot reach the MQTT broker at " << run_.brokerName << ": " << why
                    << "; trying again in " << delay.count() / 1000 << " s, then less and less often (every "
                    << Backoff::Longest.count() << " s at most); measurements are kept meanwhile\n";
            }
            toldLongest_ = delay == Backoff::Longest;
        }
        ++failures_;
        // The timer fires once and calls open(), which renews the will; the next end of the
        // connection starts it again with the next delay.
        retry_.start(delay);
    }

    void onMeterState(LinkState state) {
        auto& err = run_.context.err;
        if (state == LinkState::Connected) {
            if (meterSeen_) {
                err << "tz480k: the meter is back (" << base_ << ")\n";
            }
            meterSeen_ = true;
            // Its decimals and unit may have changed meanwhile (or are not known yet).
            const std::uint8_t request[] = {device::CmdReadConfig};
            (void)session_->send(request);
            meterState_ = StationState::Online;
        } else {
            // Missing access is reported even for a meter never connected before, since the user
            // has to act on it; a plain absence is reported only after it had been seen.
            if (state == LinkState::NoAccess && session_->meter()) {
                err << "tz480k: the meter at " << session_->meter()->path
                    << " cannot be opened for reading and writing (see 'tz480k list'; " << base_ << ")\n";
            } else if (meterSeen_) {
                err << "tz480k: the meter went away; waiting for it to come back (" << base_ << ")\n";
            }
            meterState_ = StationState::Disconnected;
            // What was gathered before the gap is discarded, so that no interval mixes
            // measurements from both sides of it.
            interval_ = IntervalAggregate();
        }
        if (!finishing_) {
            publishStatus();
        }
    }

    // Runs for every configuration the meter sends, both at the start and after a reconnection. A
    // message that cannot be decoded leaves everything as it was.
    void onConfiguration(const MeterSession::Message& message) {
        const auto config = config::DecodeConfigMessage(message);
        if (!config) {
            return;
        }
        // A byte beyond the list's bound leaves the list, and so the decimals, as they were.
        if (const auto item = config::ListSelection(*config, config::Parameter::DP)) {
            decimalsItem_ = *item;
        }
        decimals_ = config::DecimalPlacesOf(decimalsItem_);
        // -1 stands for a unit byte outside the list, as no list index is negative.
        unit_ = publish::UnitText(config::ListSelection(*config, config::Parameter::UnIt).value_or(-1));
        // The rated capacity comes with the configuration, so runs cannot start earlier. An
        // existing catcher is kept, so a later configuration does not disturb a run in progress.
        if (run_.invocation.publish.runs && !catcher_ && !finishing_) {
            startRuns(static_cast<double>(config->trA));
        }
        const std::string firmware = FirmwareText(*config);
        // An empty optional differs from any text, so the first configuration counts as a change
        // and the status is published again with the firmware in it.
        const bool firmwareChanged = firmware_ != firmware;
        firmware_ = firmware;
        configured_ = true;
        // The meter may be absent from the session by now; the document then gets an empty path.
        const auto& meter = session_->meter();
        publisher_->setRetained(base_ + "/config", ConfigDocument(meter ? meter->path : std::string(), *config,
                                                                  firmware, run_.context.separators));
        if (firmwareChanged && !finishing_) {
            publishStatus();
        }
    }

    void onMeasurement(const device::LiveMeasurement& live) {
        link_->takeDelivered();  // awake anyway: the acknowledgements since the last measurement
        if (!configured_) {
            return;  // without the configuration, decimals and unit are unknown
        }
        MeasurementFields fields;
        fields.time = Now();
        fields.live = live;
        fields.decimals = decimals_;
        fields.unit = unit_;
        // With an interval the measurement only goes into the aggregate, and endInterval() gives
        // the number. The sequence thus counts messages, not measurements, and starts at 1.
        if (run_.invocation.publish.every) {
            interval_.add(fields);
        } else {
            fields.seq = ++seq_;
            enqueue(fields);
        }
        if (catcher_) {
            // As `runs` takes it: the value as the meter shows it, at its arrival to the millisecond.
            const auto arrived = session_->arrival().wall;
            // A time point at the epoch means that no arrival was noted, and the current time is
            // used instead.
            const std::int64_t arrivalMs =
                arrived == std::chrono::system_clock::time_point{}
                    ? QDateTime::currentMSecsSinceEpoch()
                    : std::chrono::duration_cast<std::chrono::milliseconds>(arrived.time_since_epoch()).count();
            // Seconds with the milliseconds as a fraction: 5250 ms gives 5.25.
            const double now = static_cast<double>(arrivalMs) / 1000.0;
            if (const runs::RunRecord* r =
                    catcher_->take({runs::AsShown(live.CurrentValue, decimals_), live.StatusBits, now},
                                   runs::LocalTimestamp(now), decimals_)) {
                publishRun(*r);
            }
        }
    }

    // The meter's rated capacity gives S and E unless they are given or saved, as for `runs`.
    void startRuns(double ratedCapacity) {
        const RunJudging& judging = OwnValues<RunsOptions>(run_.invocation).judging;
        // Returns either the settings or a text saying why the runs cannot be judged.
        const auto settled =
            SettleRuns(judging, run_.invocation.trigger, false, run_.savedRuns, run_.setup, ratedCapacity);
        if (const auto* problem = std::get_if<std::string>(&settled)) {
            run_.runsProblem = *problem;
            // With a single meter the configuration is read before the main loop exists;
            // RunPublish then finds the problem right after that reading. With all meters the loop
            // is running and has to be left.
            if (run_.loop) {
                run_.loop->quit();
            }
            return;
        }
        catcher_.emplace();
        catcher_->reset(std::get<RunsSettings>(settled));
    }

    // A finished run on P/ID/run, and retained on P/ID/last_run. Runs are never dropped while the broker is
    // away; the batch keeps none of them, since a station runs for months.
    void publishRun(const runs::RunRecord& record) {
        const int run = record.run;
        // Made before the record is removed from the batch, and used for both topics, so that they
        // carry the same text.
        const std::string document = RunJson(record, record.result.decimals, {.batch = true, .results = true});
        // The last argument marks the message as one to keep. Such messages are the ones
        // RunPublish lists at the end if they are still waiting.
        publisher_->enqueue(base_ + "/run", document, true);
        publisher_->setRetained(base_ + "/last_run", document);
        catcher_->batch().remove(run);
    }

    void endInterval() {
        // An interval without measurements yields nothing: no message goes out and no sequence
        // number is used, so a pause of the meter leaves no gap in the numbers.
        if (auto fields = interval_.take()) {
            fields->seq = ++seq_;
            enqueue(*fields);
        }
    }

    void enqueue(const MeasurementFields& fields) {
        // The note about dropped messages comes once and is allowed again after the next
        // connection, when onConnected also tells how many were lost.
        if (!publisher_->enqueue(base_ + "/measurement", publish::MeasurementJson(fields)) && !dropTold_) {
            run_.context.err << "tz480k: more than " << run_.queueBound
                             << " messages wait for the broker; the oldest are dropped (" << base_ << ")\n";
            dropTold_ = true;
        }
    }

    void publishStatus() {
        // Retained, so a subscriber that comes later gets the last status at once. The firmware is
        // missing from it until a configuration has arrived.
        publisher_->setRetained(base_ + "/status",
                                publish::StatusJson(meterState_, firmware_, Now(), publisher_->dropped()));
    }

    Run& run_;
    std::unique_ptr<MeterSession> session_;
    std::string base_;
    // Declared before the publisher, which refers to it, so that it is destroyed after it.
    std::unique_ptr<MosquittoLink> link_;
    std::unique_ptr<Publisher> publisher_;
    QTimer retry_;
    QTimer intervalTimer_;
    Backoff backoff_;
    IntervalAggregate interval_;
    std::uint64_t seq_ = 0;
    // Kept between configurations, so that one with an unusable entry leaves the previous choice
    // in force.
    int decimalsItem_ = 0;
    int decimals_ = config::DecimalPlacesOf(0);
    std::optional<std::string_view> unit_;
    std::optional<std::string> firmware_;
    std::optional<RunCatcher> catcher_;  // --runs, from the first configuration on
    // Until this is set, measurements are discarded, because their decimals and unit are not
    // known.
    bool configured_ = false;
    StationState meterState_ = StationState::Disconnected;
    bool finishing_ = false;
    bool meterSeen_ = false;  // connected to the meter at least once
    bool everConnected_ = false;
    bool dropTold_ = false;
    bool toldLongest_ = false;
    // Attempts that failed and connections that ended since the last success.
    int failures_ = 0;
    std::uint64_t droppedReported_ = 0;
};

// Returns an exit code only on failure. A password file takes precedence over the environment
// variable; with neither, the run goes on and the password is left untouched.
std::optional<ExitCode> TakePassword(const PublishRequest& request, Context& context, std::string& password) {
    if (!request.user) {
        return std::nullopt;
    }
    if (request.passwordFile) {
        auto secret = publish::ReadSecretFile(*request.passwordFile);
        if (const auto* problem = std::get_if<publish::SecretFileProblem>(&secret)) {
            context.err << "tz480k: " << problem->message << " (--password-file)\n";
            return ExitCode::FileError;
        }
        password = publish::PasswordFromFile(std::move(std::get<std::string>(secret)));
    } else if (const char* fromEnvironment = std::getenv(PasswordVariable)) {
        password = fromEnvironment;
    }
    return std::nullopt;
}

// An option not given passes. The content read here serves the check only; the link gets the path.
std::optional<ExitCode> CheckReadable(const std::optional<std::string>& path, const char* option, Context& context) {
    if (!path) {
        return std::nullopt;
    }
    auto content = publish::ReadSecretFile(*path, publish::CertificateFileLimit);
    if (const auto* problem = std::get_if<publish::SecretFileProblem>(&content)) {
        context.err << "tz480k: " << problem->message << " (" << option << ")\n";
        return ExitCode::FileError;
    }
    // A CA file is read again by the TLS library only at the first connection, which would take a file that
    // holds no certificate for a broker refusing the check.
    if (std::string_view(option) == "--cafile" && !publish::HoldsCertificate(std::get<std::string>(content))) {
        context.err << "tz480k: " << userfile::ShownText(*path)
                    << " holds no certificate: a CA file is PEM text with -----BEGIN CERTIFICATE----- (--cafile)\n";
        return ExitCode::FileError;
    }
    return std::nullopt;
}

}  // namespace

ExitCode RunPublish(const Invocation& invocation, Context& context) {
    const PublishRequest& request = invocation.publish;
    const auto broker = publish::ParseBrokerUrl(request.broker);
    if (!broker) {
        context.err << "tz480k: --broker '" << request.broker
                    << "' is not a URL such as mqtt://host, mqtt://host:1883 or mqtts://host:8883\n";
        return ExitCode::Usage;
    }
    // The values follow the order of Run's members; the link settings start empty and are filled
    // below. The loop stays null until the channels are set up.
    Run run{invocation, context, {}, broker->host + ':' + std::to_string(broker->port), 0, std::nullopt, nullptr};
    run.link.broker = *broker;
    run.link.qos = request.qos;
    run.link.user = request.user;
    run.link.caFile = request.caFile;
    run.link.certFile = request.certFile;
    run.link.keyFile = request.keyFile;
    run.link.insecure = request.insecure;
    if (const auto failed = TakePassword(request, context, run.link.password)) {
        return *failed;
    }
    // The pairs hold addresses of the optional paths, so each path is checked in place, and the
    // first failure ends the command before any meter or broker is contacted.
    for (const auto& [path, option] : {std::pair{&request.caFile, "--cafile"}, std::pair{&request.certFile, "--cert"},
                                       std::pair{&request.keyFile, "--key"}}) {
        if (const auto failed = CheckReadable(*path, option, context)) {
            return *failed;
        }
    }
    if (request.runs) {
        const RunJudging& judging = OwnValues<RunsOptions>(invocation).judging;
        if (!LoadSavedRuns(judging, context, run.savedRuns)) {
            return ExitCode::FileError;
        }
        ExitCode failure = ExitCode::Done;
        // The setup is read only if one was named. An empty result means failure, and the exit
        // code comes back through the last argument.
        if (judging.setup && !(run.setup = ReadSetup(judging, context, failure))) {
            return failure;
        }
    }
    run.queueBound = request.queue.value_or(publish::DefaultQueueBound(request.every));
    const std::string id = request.id.value_or(DefaultStationId());
    const std::string base = request.topic + '/' + id;
    // The process id keeps two runs on one station apart. With topic plant, id lab and process
    // 4711, the base is plant/lab and the client id tz480k-lab-4711; with all meters, the first
    // one gets plant/lab/1 and tz480k-lab-4711-1.
    run.link.clientId = "tz480k-" + id + '-' + std::to_string(::getpid());

    std::map<std::string, std::unique_ptr<Channel>> channels;  // by device path
    int nextNumber = 1;
    std::unique_ptr<QObject> scout;
    const bool everyMeter = invocation.devicePath == "all";
    if (everyMeter) {
        // Every meter the system lists gets its channel, numbered in the order they were found; one that
        // goes away keeps its channel (and number) for when it comes back at the same path.
        scout = std::make_unique<QObject>();
        // Can run any number of times: a path that already has a channel is skipped, so only newly
        // found meters get the next number.
        const auto pass = [&] {
            for (const auto& info : context.backend.enumerate()) {
                if (info.productName != device::MeterProductName || channels.contains(info.path)) {
                    continue;
                }
                const std::string number = std::to_string(nextNumber++);
                auto channel = std::make_unique<Channel>(
                    run, std::make_unique<MeterSession>(context.backend, info.path), base + '/' + number, '-' + number);
                context.err << "tz480k: meter " << info.path << " publishes under " << base << '/' << number << '\n';
                channel->start();
                channels.emplace(info.path, std::move(channel));
            }
        };
        // Queued, so that the pass runs from the event loop and not inside the backend's own
        // signal, since it calls the backend again.
        QObject::connect(&context.backend, &device::HidBackend::devicesChanged, scout.get(), pass,
                         Qt::QueuedConnection);
        // Meters already plugged in cause no change signal, so the first pass is made by hand.
        pass();
    } else {
        auto session = std::make_unique<MeterSession>(context.backend, invocation.devicePath);
        if (const auto failed = ConnectMeter(*session, context)) {
            return *failed;
        }
        // The pointer moves into the channel next, but the session itself stays where it is, so
        // this reference remains valid.
        MeterSession& meter = *session;
        auto channel = std::make_unique<Channel>(run, std::move(session), base, std::string());
        // Read after the channel is built, so that its handler receives the answer: decimals, unit
        // and run settings are in place, and the first status already names the firmware.
        if (!meter.readConfiguration(context.answerTimeout)) {
            context.err << "tz480k: the meter did not send its configuration within "
                        << context.answerTimeout.count() / 1000.0 << " s\n";
            return ExitCode::MeterFailed;
        }
        if (run.runsProblem) {
            context.err << "tz480k: " << *run.runsProblem << '\n';
            return ExitCode::Usage;
        }
        channel->start();
        channels.emplace(meter.meter()->path, std::move(channel));
    }

    {
        QEventLoop loop;
        run.loop = &loop;
        QObject guard;
        QObject::connect(&context.stop, &StopRequest::requested, &loop, &QEventLoop::quit);
        QTimer end;
        end.setSingleShot(true);
        QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
        if (invocation.duration) {
            end.start(*invocation.duration);
        }
        // A stop, a refusal or a run problem may have come before the loop existed, when nothing
        // could quit it; entering it now could mean waiting without end.
        if (!context.stop.isRequested() && !run.refusal && !run.runsProblem) {
            loop.exec();
        }
        // The loop is destroyed at the end of this block, so the channels must not find its
        // address any more.
        run.loop = nullptr;
    }
    // Removing the receiver ends the passes, so that no channel is added while the event loops
    // below run and the map is walked through.
    scout.reset();

    // A finished run is published or, when the broker did not take it, said here: it is never lost.
    const auto sayUndeliveredRuns = [&] {
        std::size_t runs = 0;
        for (auto& [path, channel] : channels) {
            for (const auto& [topic, document] : channel->publisher().waitingKept()) {
                context.err << "tz480k: a run could not be delivered to the broker (" << topic << "): " << document
                            << '\n';
                ++runs;
            }
        }
        return runs;
    };
    if (run.runsProblem) {
        context.err << "tz480k: " << *run.runsProblem << '\n';
        return ExitCode::Usage;
    }
    if (run.refusal) {
        for (auto& [path, channel] : channels) {
            // A run still open joins the waiting messages, so that the listing below includes it.
            // Offline is not sent, since a refusing broker would not take it.
            channel->endRuns();
        }
        (void)sayUndeliveredRuns();
        // The link's reason starts with this prefix when the TLS connection failed, which calls
        // for other advice than a refusal by the broker. The prefix is cut off before the reason
        // is shown.
        const QString tlsPrefix = QStringLiteral("TLS: ");
        if (run.refusal->startsWith(tlsPrefix)) {
            context.err << "tz480k: the TLS connection to the MQTT broker at " << run.brokerName
                        << " failed: " << run.refusal->mid(tlsPrefix.size()).toStdString() << '\n'
                        << "  Check --cafile (the CA that signed the broker's certificate), that the host in "
                           "--broker is a name the certificate holds, and --cert and --key.\n";
        } else {
            context.err << "tz480k: the MQTT broker at " << run.brokerName
                        << " refused the connection: " << run.refusal->toStdString() << '\n';
        }
        return ExitCode::BrokerRefused;
    }

    // "offline" and what still waits go out while the broker is there, for a few seconds at most.
    for (auto& [path, channel] : channels) {
        channel->finish();
    }
    QElapsedTimer waited;
    waited.start();
    const auto allSettled = [&] {
        return std::all_of(channels.begin(), channels.end(), [](const auto& c) { return c.second->settled(); });
    };
    // Short event loops of 20 ms let the network work go on between the tests. A refusal also ends
    // the wait, as nothing more can be delivered then.
    while (!allSettled() && waited.elapsed() < DeliveryAtEnd.count() && !run.refusal) {
        QEventLoop wait;
        QTimer::singleShot(20, &wait, &QEventLoop::quit);
        wait.exec();
    }
    const std::size_t undeliveredRuns = sayUndeliveredRuns();
    std::size_t undelivered = 0;
    for (auto& [path, channel] : channels) {
        // Counted before the close, while the publisher still tells what waits.
        undelivered += channel->publisher().waiting();
        channel->close();
    }
    // The waiting messages include the runs already listed one by one: with 12 waiting and 2 runs
    // among them, 10 are reported as measurements.
    undelivered -= undeliveredRuns;
    if (undelivered > 0) {
        context.err << "tz480k: " << undelivered << " measurement messages could not be delivered to the broker\n";
    }
    if (undelivered + undeliveredRuns > 0) {
        // A timed run is a job whose caller wants to know that data went missing; a service stopped by a
        // signal ends as it should.
        if (invocation.duration && !context.stop.isRequested()) {
            return ExitCode::NotDelivered;
        }
    }
    return ExitCode::Done;
}

}  // namespace tz::cli
