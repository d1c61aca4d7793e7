#include "cli/commands.h"
#include "cli/run_loop.h"

#include "acquisition/local_clock.h"
#include "acquisition/log_appender.h"
#include "acquisition/log_line.h"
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
constexpr int ProgressEveryTicks = 5;

std::string Elapsed(qint64 ms) {
    const qint64 seconds = ms / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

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

    // `reachedFile`: the result comes from a close that succeeded, so the records are in the file; a write
    // that succeeds may only have reached the buffer.
    void take(const acquisition::LogFileResult& result, bool reachedFile, bool progressShown) {
        if (result.ok()) {
            if (failing_ && reachedFile) {
                context_.err << (progressShown ? "\n" : "") << "tz480k: " << path_ << " is written again\n";
                failing_ = false;
            }
            return;
        }
        failedOnce_ = true;
        if (!failing_) {
            context_.err << (progressShown ? "\n" : "") << "tz480k: " << FailureText(result, path_)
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
    bool failedOnce_ = false;
};

}  // namespace

ExitCode RunLog(const Invocation& invocation, Context& context) {
    acquisition::AcquisitionState state;
    acquisition::LogAppender appender(state);
    FailureReport failures(context, invocation.file);
    long long records = 0;
    // The file's size as it will be: records wait in a buffer between the periodic closes.
    std::error_code sizeError;
    std::uintmax_t fileBytes = std::filesystem::file_size(invocation.file, sizeError);
    if (sizeError) {
        fileBytes = 0;
    }

    auto session = std::make_unique<MeterSession>(context.backend, invocation.devicePath);
    if (const auto failed = ConnectMeter(*session, context)) {
        return *failed;
    }
    RunLoop loop(*session, context);
    if (!loop.readConfiguration()) {
        return ExitCode::MeterFailed;
    }
    // The file is opened before the first record, so that a path that cannot be written is said at once.
    if (const auto opened = appender.open(invocation.file); !opened.ok()) {
        context.err << "tz480k: " << FailureText(opened, invocation.file) << '\n';
        return ExitCode::FileError;
    }

    const acquisition::LogFields fields{invocation.fields.date, invocation.fields.time,
                                        invocation.fields.count, invocation.fields.outputs};
    acquisition::TickInput input{true, invocation.speedIndex, invocation.trigger, 0};
    const bool showProgress = context.errIsTerminal;
    session->setMeasurementHandler([&](const device::LiveMeasurement& live) {
        input.statusBits = live.StatusBits;
        if (acquisition::ScheduleRecord(state, input) == acquisition::RecordKind::None) {
            return;
        }
        const acquisition::LogRecord record{acquisition::ReadLocalClock(), state.RecordCounter,
                                            live.CurrentValue, live.StatusBits, loop.decimalPlaces()};
        acquisition::BuildLogLine(state.LogLine, record, fields, context.separators);
        const auto result = appender.append(invocation.file, state.LogLine);
        failures.take(result, state.LogFileOpen == 0, showProgress);
        if (result.ok()) {
            ++records;
            fileBytes += state.LogLine.size();
        }
    });

    measure::DisplayTicks ticks;
    int progressTicks = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    const auto tick = [&] {
        // The window's display timer asks for the periodic close at the same pace.
        if (measure::CountTickForCloseRequest(ticks)) {
            state.LogCloseRequest = 1;
        }
        if (showProgress && ++progressTicks % ProgressEveryTicks == 0) {
            const double seconds = static_cast<double>(elapsed.elapsed()) / 1000.0;
            char rate[32];
            std::snprintf(rate, sizeof rate, "%.1f/s",
                          seconds > 0 ? static_cast<double>(records) / seconds : 0.0);
            context.err << '\r' << records << " records  " << rate << "  " << Size(fileBytes) << "  "
                        << Elapsed(elapsed.elapsed()) << "\x1b[K" << std::flush;
        }
    };
    loop.run(invocation.duration, DisplayTick, tick);

    // Releasing the meter delivers a report that its reader has already read; its record goes in too.
    session.reset();
    failures.take(appender.finish(invocation.file), true, showProgress);
    if (showProgress) {
        context.err << '\n';
    }
    if (failures.failedOnce()) {
        context.err << "tz480k: " << records << (records == 1 ? " record" : " records")
                    << " taken, not all of them reached " << invocation.file << '\n';
        return ExitCode::FileError;
    }
    context.err << "tz480k: " << records << (records == 1 ? " record" : " records") << " written to "
                << invocation.file << '\n';
    return loop.meterWentAway() ? ExitCode::MeterFailed : ExitCode::Done;
}

}  // namespace tz::cli
