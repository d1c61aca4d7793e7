#pragma once

namespace tz::cli {

// What tz480k tells its caller; scripts rely on these numbers.
enum class ExitCode : int {
    Done = 0,
    Usage = 1,          // the command line is wrong
    Differ = 1,         // config diff: the file and the meter differ, as diff(1) tells it
    NoMeter = 2,        // no meter found, or no read and write access to it
    MeterFailed = 3,    // the meter refused a command, did not answer in time, or went away
    FileError = 4,      // a file could not be read or written, or holds something that is not accepted
    RunsFailed = 5,     // runs: at least one run failed its limits
    BrokerRefused = 6,  // the MQTT broker refused the credentials or the certificate, or failed the check
    NotDelivered = 7,   // publish --duration: measurements that could not be delivered to the broker
};

[[nodiscard]] constexpr int ToInt(ExitCode code) {
    return static_cast<int>(code);
}

}  // namespace tz::cli
