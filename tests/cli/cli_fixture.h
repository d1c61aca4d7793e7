/*
 * RunCli splits a command line into words, parses it, runs the command with its output and error
 * text caught in strings, and returns both with the exit code. The backend belongs to the caller,
 * so what one run leaves in it is there for the next.
 */
#pragma once

#include "cli/arguments.h"
#include "cli/commands.h"
#include "qt_test_app.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace tz::test {

struct CliRun {
    cli::ExitCode code;
    std::string out;
    std::string err;
};

inline std::vector<std::string> SplitWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

// Runs one tz480k command line in this process against `backend`, as main would.
inline CliRun RunCli(device::HidBackend& backend, const std::string& line,
                     std::chrono::milliseconds answerTimeout = std::chrono::milliseconds(3000),
                     cli::StopRequest* stop = nullptr, const std::string& windowSettings = {}) {
    qtApp();
    const auto parsed = cli::ParseArguments(SplitWords(line));
    // A line that does not parse counts as a mistake in the test itself, so usage errors cannot be
    // tested through this function.
    if (const auto* error = std::get_if<cli::UsageError>(&parsed)) {
        ADD_FAILURE() << line << ": " << error->message;
        return {cli::ExitCode::Usage, "", error->message};
    }
    std::ostringstream out;
    std::ostringstream err;
    // Serves when the caller passes no StopRequest of its own; it lives until the command has
    // returned.
    cli::StopRequest ownStop;
    cli::Context context{
        backend, out,           err,           numtext::Separators{".", ","}, stop ? *stop : ownStop, false,
        false,   answerTimeout, windowSettings};
    const cli::ExitCode code = cli::RunCommand(std::get<cli::Invocation>(parsed), context);
    return {code, out.str(), err.str()};
}

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace tz::test
