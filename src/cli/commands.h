#pragma once

#include "cli/arguments.h"
#include "cli/context.h"
#include "cli/exit_codes.h"
#include "cli/meter_session.h"
#include "config/config_message.h"
#include "measure/live_display.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tz::cli {

// Runs one invocation and returns its exit code. Help and version are main's.
[[nodiscard]] ExitCode RunCommand(const Invocation& invocation, Context& context);

// The commands, one per file.
[[nodiscard]] ExitCode RunList(const Invocation& invocation, Context& context);
[[nodiscard]] ExitCode RunWatch(const Invocation& invocation, Context& context);
[[nodiscard]] ExitCode RunLog(const Invocation& invocation, Context& context);
[[nodiscard]] ExitCode RunConfig(const Invocation& invocation, Context& context);
[[nodiscard]] ExitCode RunResetMinMax(const Invocation& invocation, Context& context);
[[nodiscard]] ExitCode RunFactoryReset(const Invocation& invocation, Context& context);
[[nodiscard]] ExitCode RunRuns(const Invocation& invocation, Context& context);
[[nodiscard]] ExitCode RunPublish(const Invocation& invocation, Context& context);

// How long publish may take to end after a signal: three seconds to deliver what waits, one to disconnect,
// and a margin; past it the program is ended regardless.
inline constexpr std::chrono::milliseconds PublishEndGrace{6000};

// Finds the meter. When it cannot be used, says why on the error stream (with the way to grant access when
// that is what is missing) and gives the exit code; nothing when the session is connected.
[[nodiscard]] std::optional<ExitCode> ConnectMeter(MeterSession& session, Context& context);

// What to do when the meter cannot be opened for reading and writing: the udev rule and how to install it.
[[nodiscard]] std::string AccessHelp();

// The line that watch shows for one measurement.
[[nodiscard]] std::string WatchLine(const measure::DisplayFrame& frame);

// The document of `config show --json`: the device, the firmware and every parameter.
[[nodiscard]] std::string ConfigDocument(const std::string& devicePath, const config::MeterConfig& values,
                                         const std::string& firmware, const numtext::Separators& separators);
// The firmware version as config show gives it ("1.6").
[[nodiscard]] std::string FirmwareText(const config::MeterConfig& values);

// A message text of the window, in English ("IDS_50" gives "MIN/MAX value reset").
[[nodiscard]] std::string EnglishText(std::string_view key);

}  // namespace tz::cli
