// What publish takes on the command line.
#include "cli/command_table.h"
#include "cli/run_options.h"

#include <algorithm>
#include <charconv>

namespace tz::cli {

namespace {

// A topic level may hold neither the wildcards nor the level separator; an empty one is refused too.
bool IsTopicLevel(std::string_view text) {
    // Control characters are refused too. The cast to unsigned char matters where char is signed:
    // a byte of UTF-8 text such as 0xC5 would be negative there and fall below 0x20, so a level
    // with accented letters would be turned down.
    return !text.empty() && text.find_first_of("/+#") == std::string_view::npos &&
           std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x20; });
}

Problem TakeBroker(const std::string& value, Invocation& invocation) {
    if (!value.starts_with("mqtt://") && !value.starts_with("mqtts://")) {
        return "--broker '" + value + "' is not a URL such as mqtt://host, mqtt://host:1883 or mqtts://host";
    }
    invocation.publish.broker = value;
    return std::nullopt;
}

// Levels of its own are allowed ("plant/hall2"), wildcards and empty levels are not.
Problem TakeTopic(const std::string& value, Invocation& invocation) {
    // With "plant/hall2" the first pass checks "plant" (slash at 5) and moves start to 6; the
    // second finds no slash, checks "hall2" and leaves. A trailing slash, as in "plant/", puts
    // start at the text's length, where substr still works and gives an empty level, which is
    // refused.
    for (std::size_t start = 0;;) {
        const auto slash = value.find('/', start);
        if (!IsTopicLevel(
                std::string_view(value).substr(start, slash == std::string::npos ? value.npos : slash - start))) {
            return "--topic '" + value + "': levels must not be empty nor hold + or #";
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    invocation.publish.topic = value;
    return std::nullopt;
}

// One level only, since the id stands between the prefix and the message name in P/ID/measurement;
// a slash in it would push the later levels out of place.
Problem TakeId(const std::string& value, Invocation& invocation) {
    if (!IsTopicLevel(value)) {
        return "--id '" + value + "' must be one topic level: not empty, without /, + or #";
    }
    invocation.publish.id = value;
    return std::nullopt;
}

Problem TakeEvery(const std::string& value, Invocation& invocation) {
    auto& every = invocation.publish.every;
    // every refers into the request itself: the parse result is stored first and checked after, so
    // the field may be relied on only when no Problem comes back.
    every = ParseDuration(value);
    if (!every) {
        return "--every '" + value + "' is not a time such as 1s, 500ms or 1min";
    }
    // 10ms itself is accepted; a shorter interval could pass without a measurement to take the
    // lowest and highest value of.
    if (*every < std::chrono::milliseconds(10)) {
        return "--every '" + value + "' is shorter than the meter's 10 ms between measurements";
    }
    return std::nullopt;
}

Problem TakeQos(const std::string& value, Invocation& invocation) {
    if (value != "0" && value != "1" && value != "2") {
        return "--qos '" + value + "' is not 0, 1 or 2";
    }
    // The check above leaves a single digit character, so '2' - '0' gives 2 and the result stays
    // within 0 to 2.
    invocation.publish.qos = value[0] - '0';
    return std::nullopt;
}

Problem TakeQueue(const std::string& value, Invocation& invocation) {
    std::size_t count = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    // from_chars skips no spaces and takes no minus sign for an unsigned type, so " 5" and "-5"
    // fail at once. "10k" stops at the k and is caught by the comparison with the text's end; a
    // number too large for size_t comes back as an error, not wrapped.
    if (error != std::errc() || end != value.data() + value.size() || count == 0 || count > 100'000'000) {
        return "--queue '" + value + "' is not a number of messages from 1 to 100000000";
    }
    invocation.publish.queue = count;
    return std::nullopt;
}

Problem TakeUser(const std::string& value, Invocation& invocation) {
    if (value.empty()) {
        return "--user needs a user name";
    }
    invocation.publish.user = value;
    return std::nullopt;
}

// Shared by the four file options; option serves only the message. The file is not opened here, so
// a name that leads nowhere is not noticed yet.
Problem TakeFileName(std::string_view option, const std::string& value, std::optional<std::string>& into) {
    if (value.empty()) {
        return std::string(option) + " needs a file name";
    }
    into = value;
    return std::nullopt;
}

// Holds the rules that join several options. The Take functions cannot test them, because each
// sees one value and the options may come in any order.
Problem CheckPublish(const Invocation& invocation, const OptionsGiven& given) {
    const PublishRequest& publish = invocation.publish;
    if (publish.broker.empty()) {
        return "publish needs --broker URL, for example --broker mqtt://localhost";
    }
    // Without --runs the first run option found is named and refused; with it, the run options
    // must satisfy the same CheckRunOptions that the runs command uses.
    if (!publish.runs) {
        if (const auto option = FirstRunOptionGiven(given)) {
            return std::string(*option) + " is a run option: it goes with --runs, which publishes the runs too";
        }
    } else if (auto problem = CheckRunOptions(invocation, given)) {
        return problem;
    }
    // The reverse is allowed: --user alone is accepted, since the password may also come from the
    // environment variable.
    if (publish.passwordFile && !publish.user) {
        return "--password-file goes with --user";
    }
    if (publish.certFile.has_value() != publish.keyFile.has_value()) {
        return "--cert and --key go together: the client certificate and its private key";
    }
    // Testing certFile covers --key too, because the check before has made sure that both are
    // given or neither.
    if (!publish.broker.starts_with("mqtts://") && (publish.caFile || publish.certFile || publish.insecure)) {
        return "--cafile, --cert, --key and --insecure are for an mqtts:// broker";
    }
    return std::nullopt;
}

}  // namespace

CommandEntry PublishCommand() {
    using V = const std::string&;
    using I = Invocation&;
    // --password-file, --cert and --key carry no help text: the texts of --user and --cafile speak
    // for them, the latter through shownAs. A change to one of these options belongs in those
    // texts as well.
    CommandEntry entry{
        .command = Subcommand::Publish,
        .name = "publish",
        .usage = {{"publish --broker URL [--topic P] [--id ID] [--every T] [--qos N] [--duration T]",
                   "publishes every measurement to an MQTT broker (see\n"
                   "docs/mqtt.md) until Ctrl+C, SIGTERM or the end of T"},
                  {"publish --broker URL --runs [RUN OPTIONS] ...",
                   "also catches the runs in the measurements as 'tz480k\n"
                   "runs' does, with its RUN OPTIONS (see 'tz480k help runs'),\n"
                   "and publishes each finished run to P/ID/run and, retained,\n"
                   "to P/ID/last_run"}},
        .options =
            {
                {.name = "--broker",
                 .value = "URL",
                 .help = "mqtt://host[:port] (port 1883) or mqtts://host[:port]\n"
                         "(TLS, port 8883)",
                 .take = TakeBroker},
                {.name = "--topic",
                 .value = "P",
                 .help = "topic prefix (default tz480k): messages go to\n"
                         "P/ID/measurement, P/ID/status and P/ID/config",
                 .take = TakeTopic},
                {.name = "--id",
                 .value = "ID",
                 .help = "the station's name in the topics (default: host name)",
                 .take = TakeId},
                {.name = "--every",
                 .value = "T",
                 .help = "one message per interval T with the interval's lowest\n"
                         "and highest value (lo, hi) instead of one per measurement",
                 .take = TakeEvery},
                {.name = "--qos", .value = "N", .help = "0, 1 (default) or 2", .take = TakeQos},
                {.name = "--queue",
                 .value = "N",
                 .help = "messages kept while the broker is away (default: ten\n"
                         "minutes of them); past it the oldest are dropped",
                 .take = TakeQueue},
                {.name = "--user",
                 .value = "NAME",
                 .help = "user name; the password comes from --password-file FILE\n"
                         "or the environment variable TZ480K_MQTT_PASSWORD",
                 .take = TakeUser},
                {.name = "--password-file",
                 .value = "FILE",
                 .take = [](V v, I i) { return TakeFileName("--password-file", v, i.publish.passwordFile); }},
                {.name = "--cafile",
                 .value = "FILE",
                 .help = "CA certificate(s) to check the broker with (default: the\n"
                         "system's), client certificate and key",
                 .take = [](V v, I i) { return TakeFileName("--cafile", v, i.publish.caFile); },
                 .shownAs = "--cafile FILE, --cert FILE, --key FILE"},
                {.name = "--cert",
                 .value = "FILE",
                 .take = [](V v, I i) { return TakeFileName("--cert", v, i.publish.certFile); }},
                {.name = "--key",
                 .value = "FILE",
                 .take = [](V v, I i) { return TakeFileName("--key", v, i.publish.keyFile); }},
                {.name = "--insecure",
                 .help = "no check of the broker's certificate and host name",
                 .take = [](V, I i) -> Problem {
                     i.publish.insecure = true;
                     return std::nullopt;
                 }},
                // The common --device, which here also takes "all".
                {.name = "--device",
                 .value = "all",
                 .help = "every meter found, each under ID/1, ID/2, ...",
                 .take = TakeDevicePath},
                {.name = "--duration", .value = "T", .take = TakeDuration},
            },
        .check = CheckPublish,
    };
    // Appended after the list so that --runs stands right before the run options it unlocks.
    entry.options.push_back(
        {.name = "--runs", .help = "publish each finished run too (see above)", .take = [](V, I i) -> Problem {
             i.publish.runs = true;
             return std::nullopt;
         }});
    // The run options of runs, whose help is there.
    for (OptionEntry option : RunOptionEntries()) {
        // option is a copy, so clearing its help leaves the entries that RunsCommand fetches for
        // itself untouched.
        option.help = {};
        entry.options.push_back(option);
    }
    return entry;
}

}  // namespace tz::cli
