/*
 * Appends measurement records to a CSV file until the duration ends, a stop is requested or the
 * meter goes away. Each measurement passes from the session's handler through the scheduler, which
 * decides whether it makes a record, then through the line builder into the writer, which has its
 * own thread. A tick every 100 ms collects the writer's news, reports failures and losses, and
 * draws the progress line. At the end the session is released first, then the writer finishes,
 * then the news is taken a last time; the exit code depends on that order.
 */
#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/run_loop.h"

#include "acquisition/local_clock.h"
#include "acquisition/log_line.h"
#include "acquisition/log_writer.h"
#include "acquisition/scheduler.h"
#include "measure/live_display.h"

#include <QElapsedTimer>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>

namespace tz::cli {

namespace {

constexpr std::chrono::milliseconds DisplayTick{100};
// Five ticks of 100 ms each: the progress line is drawn twice a second.
constexpr int ProgressEveryTicks = 5;

// Parts of a second are cut off and hours do not wrap at a day: 3,725,900 ms is 3725 s and gives
// 01:02:05.
std::string Elapsed(qint64 ms) {
    const qint64 seconds = ms / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

// Units are decimal, and the change comes at ten thousand rather than one thousand so that small
// files show exact bytes: 9,999 gives 9999 B, while 12,345 gives 12.3 kB.
std::string Size(std::uintmax_t bytes) {
    char text[32];
    if (bytes < 10'000) {
        std::snprintf(text, sizeof text, "%ju B", bytes);
    } else if (bytes < 10'000'000) {
        std::snprintf(text, sizeof text, "%.1f kB", static_cast<double>(bytes) / 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    }
    return text;
}

// Expects a result that holds a fault; without one the text is empty.
std::string FailureText(const acquisition::LogFileResult& result, const std::string& path) {
    using Fault = acquisition::LogFileResult::Fault;
    switch (result.fault) {
        case Fault::Open:
            // What the system says for a FIFO without a reader ("No such device or address") misleads.
            return "cannot open " + path + ": " +
                   (result.error == ENXIO ? std::string("no program reads from this FIFO")
                                          : acquisition::SystemErrorText(result.error));
        case Fault::Write:
            return "cannot write " + path + ": " + acquisition::SystemErrorText(result.error);
        case Fault::Removed:
            return path + " was deleted while records were written into it; they are gone";
        case Fault::None:
            break;
    }
    return "";
}

// Says a failure of the log file once, and again only after records have reached the file in between.
class FailureReport {
public:
    FailureReport(Context& context, std::string path) : context_(context), path_(std::move(path)) {}

    // Called with each batch of news from the writer. With a progress line on the terminal, a
    // message starts with a line break, because that line has none at its end and the message
    // would run into it.
    void take(const acquisition::LogWriterNews& news, bool progressShown) {
        if (news.recordsDropped > 0) {
            failedOnce_ = true;
            context_.err << (progressShown ? "\n" : "") << "tz480k: " << news.recordsDropped
                         << " records given up: " << path_ << " has not taken any for too long\n";
        }
        if (!news.failing) {
            // An absence of failure alone does not end the failing state: the writer must also say
            // that it has recovered. Until then a new failure counts as the same one and stays
            // unsaid.
            if (failing_ && news.recovered) {
                context_.err << (progressShown ? "\n" : "") << "tz480k: " << path_ << " is written again\n";
                failing_ = false;
            }
            return;
        }
        failedOnce_ = true;
        if (!failing_) {
            // The writer names a path when the failure concerns a particular one; otherwise the
            // path given to the command is shown.
            context_.err << (progressShown ? "\n" : "")
                         << "tz480k: " << FailureText(news.failure, news.failurePath.empty() ? path_ : news.failurePath)
                         << "; the records wait in memory (up to 4 MiB, the oldest given up beyond)"
                            " and go into the file, in order, once it can be written again\n";
            failing_ = true;
        }
    }
    [[nodiscard]] bool failedOnce() const { return failedOnce_; }

private:
    Context& context_;
    std::string path_;
    bool failing_ = false;
    // Stays set once raised, by a failure or by records given up; RunLog reads it after the last
    // news to choose its exit code.
    bool failedOnce_ = false;
};

}  // namespace

CommandEntry LogCommand() {
    return {
        .command = Subcommand::Log,
        .name = "log",
        .takesFile = true,
        .usage = {{"log FILE [--rate R | --trigger] [--duration T] [--fields LIST]",
                   "appends measurement records to the CSV file FILE, exactly\n"
                   "as the window records them, until Ctrl+C, SIGTERM or the\n"
                   "end of T; every record taken is in the file at the end"}},
        .options =
            {
                {.name = "--rate",
                 .value = "R",
                 .help = "100/s (default), 50/s, 20/s, 10/s, 1/s, 10/min, 1/min,\n"
                         "10/h or 1/h, counted in the meter's measurements\n"
                         "(100 a second); as in the window, a rising edge of the\n"
                         "trigger input also makes a record between rate records",
                 .take = [](const std::string& value, Invocation& invocation) -> Problem {
                     const auto index = ParseRate(value);
                     if (!index) {
                         return "--rate '" + value +
                                "' is not one of 100/s, 50/s, 20/s, 10/s, 1/s, 10/min, 1/min, 10/h, 1/h";
                     }
                     invocation.speedIndex = *index;
                     return std::nullopt;
                 }},
                {.name = "--trigger",
                 .help = "one record at each rising edge of the trigger input",
                 .take = [](const std::string&, Invocation& invocation) -> Problem {
                     invocation.trigger = true;
                     return std::nullopt;
                 }},
                {.name = "--fields",
                 .value = "LIST",
                 .help = "the fields beside the value, from date,time,count,outputs\n"
                         "(default: all four); \"value\" for the value alone",
                 .take = [](const std::string& value, Invocation& invocation) -> Problem {
                     const auto fields = ParseFields(value);
                     if (!fields) {
                         return "--fields '" + value + "': use names from date,time,count,outputs";
                     }
                     invocation.fields = *fields;
                     return std::nullopt;
                 }},
                {.name = "--duration", .value = "T", .take = TakeDuration},
            },
        .check = [](const Invocation& invocation, const OptionsGiven& given) -> Problem {
            // The speed index cannot tell whether --rate was given, since the default 100/s can
            // also be asked for by name. The set of given options can.
            if (invocation.trigger && given.contains("--rate")) {
                return "--trigger and --rate exclude each other: a trigger record comes at each rising edge";
            }
            return std::nullopt;
        },
    };
}

ExitCode RunLog(const Invocation& invocation, Context& context) {
    acquisition::AcquisitionState state;
    // The file is written on a thread of its own: a slow medium never holds up the meter's messages, and
    // each record reaches the operating system within the writer's gathering time.
    acquisition::LogWriter writer;
    writer.setPath(invocation.file);
    FailureReport failures(context, invocation.file);
    long long records = 0;  // records that reached the file
    // The file's size as it will be once the records taken are written.
    std::error_code sizeError;
    std::uintmax_t fileBytes = std::filesystem::file_size(invocation.file, sizeError);
    // On an error file_size returns the largest value of its type, which would spoil the sum. A
    // file that does not exist yet therefore starts at 0.
    if (sizeError) {
        fileBytes = 0;
    }

    // Held by pointer so that the session can be released at the end, before the writer finishes.
    auto session = std::make_unique<MeterSession>(context.backend, invocation.devicePath);
    if (const auto failed = ConnectMeter(*session, context)) {
        return *failed;
    }
    RunLoop loop(*session, context);
    // The configuration must be there before the first record, because each record carries the
    // decimal places the loop holds.
    if (!loop.readConfiguration()) {
        return ExitCode::MeterFailed;
    }
    // The file is opened before the first record, so that a path that cannot be written is said at once.
    if (const auto opened = writer.openNow(); !opened.ok()) {
        context.err << "tz480k: " << FailureText(opened, invocation.file) << '\n';
        return ExitCode::FileError;
    }
    (void)writer.takeNews();

    const acquisition::LogFields fields{invocation.fields.date, invocation.fields.time, invocation.fields.count,
                                        invocation.fields.outputs};
    acquisition::TickInput input{true, invocation.speedIndex, invocation.trigger, 0};
    const bool showProgress = context.errIsTerminal;
    // The handler still runs while session.reset() destroys the session, when the unique_ptr is
    // already empty. This plain pointer is valid for those last calls.
    MeterSession* const meter = session.get();
    session->setMeasurementHandler([&, meter](const device::LiveMeasurement& live) {
        // The scheduler is asked at every measurement, even when no record results, because the
        // rates are counted in measurements: at 100 a second, 1/s means one in a hundred.
        input.statusBits = live.StatusBits;
        if (acquisition::ScheduleRecord(state, input) == acquisition::RecordKind::None) {
            return;
        }
        // The time the message came in, which is when it was measured, even when it waited to be handled.
        const acquisition::LogRecord record{acquisition::LocalClockAt(meter->arrival().wall), state.RecordCounter,
                                            live.CurrentValue, live.StatusBits, loop.decimalPlaces()};
        acquisition::BuildLogLine(state.LogLine, record, fields, context.separators);
        // A close request waits in the state until a record comes and travels with it; it is
        // cleared next so that it is passed on once.
        writer.append(state.LogLine, state.LogCloseRequest == 1);
        state.LogCloseRequest = 0;
        // Counted when the line is handed over, so the size shown can run ahead of the records
        // counted as written.
        fileBytes += state.LogLine.size();
    });

    std::uint64_t lostTold = 0;
    const auto takeNews = [&] {
        const acquisition::LogWriterNews news = writer.takeNews();
        records += static_cast<long long>(news.recordsWritten);
        failures.take(news, showProgress);
        // The session's count is a running total, so the message comes only when it has grown. The
        // session is already gone at the last call, hence the test.
        if (session && session->lostReports() > lostTold) {
            lostTold = session->lostReports();
            context.err << (showProgress ? "\n" : "") << "tz480k: " << lostTold
                        << " messages from the meter were lost: the program was too busy to take them\n";
        }
    };
    measure::DisplayTicks ticks;
    int progressTicks = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    const auto tick = [&] {
        // The window's display timer asks for the periodic close at the same pace.
        if (measure::CountTickForCloseRequest(ticks)) {
            // Takes effect with the next record, as the measurement handler passes it to the
            // writer.
            state.LogCloseRequest = 1;
        }
        takeNews();
        // The counter advances only when progress is shown.
        if (showProgress && ++progressTicks % ProgressEveryTicks == 0) {
            const double seconds = static_cast<double>(elapsed.elapsed()) / 1000.0;
            char rate[32];
            // The rate is the average over the whole run, taken from the records written; the test
            // avoids a division by zero right after the start.
            std::snprintf(rate, sizeof rate, "%.1f/s", seconds > 0 ? static_cast<double>(records) / seconds : 0.0);
            // The carriage return overwrites the previous text in place, and the escape sequence
            // clears what a longer one left at the end of the line.
            context.err << '\r' << records << " records  " << rate << "  " << Size(fileBytes) << "  "
                        << Elapsed(elapsed.elapsed()) << "\x1b[K" << std::flush;
        }
    };
    loop.run(invocation.duration, DisplayTick, tick);

    // Releasing the meter delivers the reports its reader has already read; their records go in too.
    session.reset();
    (void)writer.finish();
    // After finish(), so that the last records written and a failure at the very end still count.
    takeNews();
    if (showProgress) {
        context.err << '\n';
    }
    // A file failure outranks a meter that went away: both may have happened, and FileError is
    // then returned.
    if (failures.failedOnce()) {
        context.err << "tz480k: " << records << (records == 1 ? " record" : " records")
                    << " written, not all of the records taken reached " << invocation.file << '\n';
        return ExitCode::FileError;
    }
    context.err << "tz480k: " << records << (records == 1 ? " record" : " records") << " written to " << invocation.file
                << '\n';
    return loop.meterWentAway() ? ExitCode::MeterFailed : ExitCode::Done;
}

}  // namespace tz::cli
