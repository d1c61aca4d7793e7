#pragma once

// A real Mosquitto broker for the publish tests: on both loopback addresses (127.0.0.1 and ::1, as a name
// such as localhost may give either first) and a free port, with a configuration file written into the
// test's own folder, started and stopped by the test. Messages are read back with mosquitto_sub.

#include "qt_test_app.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tz::test {

// Calls `use` with a TCP socket and the socket address of `host` (a numeric address) and `port`.
template <typename Use>
bool WithSocket(const std::string& host, int port, Use use) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        return false;
    }
    const int fd = ::socket(found->ai_family, SOCK_STREAM, 0);
    const bool done = fd >= 0 && use(fd, found->ai_addr, found->ai_addrlen);
    if (fd >= 0) {
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return done;
}

// A port free on both loopback addresses.
inline int FreeTcpPort() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        int port = 0;
        WithSocket("127.0.0.1", 0, [&](int fd, const sockaddr* address, socklen_t length) {
            sockaddr_storage bound{};
            socklen_t boundLength = sizeof bound;
            if (::bind(fd, address, length) != 0 ||
                ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0) {
                return false;
            }
            port = ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
            return true;
        });
        if (port > 0 && WithSocket("::1", port, [](int fd, const sockaddr* address, socklen_t length) {
                return ::bind(fd, address, length) == 0;
            })) {
            return port;
        }
    }
    return 0;
}

inline bool PortAccepts(int port, const std::string& host = "127.0.0.1") {
    return WithSocket(host, port, [](int fd, const sockaddr* address, socklen_t length) {
        return ::connect(fd, address, length) == 0;
    });
}

// The user the broker runs as: Mosquitto run as root drops to user "mosquitto" unless told to stay.
inline std::string CurrentUserName() {
    if (const passwd* entry = ::getpwuid(::geteuid())) {
        return entry->pw_name;
    }
    return "root";
}

inline std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class MqttBroker {
public:
    struct Options {
        std::string passwordFile{};  // empty: anonymous clients welcome
        bool persistence = false;
        // All three: a TLS listener.
        std::string caFile{};
        std::string certFile{};
        std::string keyFile{};
        // The addresses it listens on.
        std::vector<std::string> addresses{"127.0.0.1", "::1"};
    };

    MqttBroker(std::filesystem::path folder, Options options)
        : folder_(std::move(folder)), options_(std::move(options)), port_(FreeTcpPort()) {
        writeConfiguration();
    }

    // The broker the CTest fixture started for the whole run (see SharedBroker); not stopped here.
    static std::unique_ptr<MqttBroker> attach(std::filesystem::path folder, int port) {
        auto broker = std::unique_ptr<MqttBroker>(new MqttBroker(Shared{}, std::move(folder), port));
        return broker;
    }

    // For the fixture: starts the broker as a daemon of its own, which outlives this process; its port
    // goes into `folder`/port once it takes connections.
    bool startDetached() {
        {
            std::ofstream conf(folder_ / "mosquitto.conf", std::ios::app);
            conf << "pid_file " << (folder_ / "mosquitto.pid").string() << '\n';
        }
        QProcess daemon;
        daemon.setStandardOutputFile(QString::fromStdString((folder_ / "broker.log").string()));
        daemon.setStandardErrorFile(QString::fromStdString((folder_ / "broker.log").string()));
        daemon.start(QStringLiteral("mosquitto"), {QStringLiteral("-d"), QStringLiteral("-c"),
                                                   QString::fromStdString((folder_ / "mosquitto.conf").string())});
        if (!daemon.waitForFinished(10'000) || daemon.exitCode() != 0) {
            return false;
        }
        for (int i = 0; i < 200; ++i) {
            if (accepts()) {
                std::ofstream(folder_ / "port") << port_ << '\n';
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    struct Shared {};
    MqttBroker(Shared, std::filesystem::path folder, int port)
        : folder_(std::move(folder)), port_(port), shared_(true) {}

    // Takes connections on every address it listens on.
    [[nodiscard]] bool accepts() const {
        return std::all_of(options_.addresses.begin(), options_.addresses.end(),
                           [this](const std::string& address) { return PortAccepts(port_, address); });
    }

    void writeConfiguration() {
        std::ofstream conf(folder_ / "mosquitto.conf");
        // What follows a listener line is that listener's: the certificates go with each.
        for (const std::string& address : options_.addresses) {
            conf << "listener " << port_ << ' ' << address << '\n';
            if (!options_.certFile.empty()) {
                conf << "cafile " << options_.caFile << "\ncertfile " << options_.certFile << "\nkeyfile "
                     << options_.keyFile << '\n';
            }
        }
        conf << "user " << CurrentUserName() << '\n'
             << "log_dest stderr\n"
             << "log_type error\nlog_type warning\nlog_type notice\n";
        if (options_.passwordFile.empty()) {
            conf << "allow_anonymous true\n";
        } else {
            conf << "allow_anonymous false\npassword_file " << options_.passwordFile << '\n';
        }
        if (options_.persistence) {
            conf << "persistence true\npersistence_location " << (folder_ / "").string() << '\n';
        } else {
            conf << "persistence false\n";
        }
    }

public:
    ~MqttBroker() { stop(); }
    MqttBroker(const MqttBroker&) = delete;
    MqttBroker& operator=(const MqttBroker&) = delete;

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string url(const char* scheme = "mqtt") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
    }

    // Starts the broker and waits until it takes connections.
    bool start() {
        qtApp();
        if (shared_) {
            return accepts();
        }
        process_ = std::make_unique<QProcess>();
        process_->setProcessChannelMode(QProcess::MergedChannels);
        process_->setStandardOutputFile(QString::fromStdString((folder_ / "broker.log").string()), QIODevice::Append);
        process_->start(QStringLiteral("mosquitto"),
                        {QStringLiteral("-c"), QString::fromStdString((folder_ / "mosquitto.conf").string())});
        if (!process_->waitForStarted(10'000)) {
            return false;
        }
        for (int i = 0; i < 200; ++i) {
            if (process_->state() != QProcess::Running) {
                return false;
            }
            if (accepts()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Stops it as a service manager would (SIGTERM), which also saves its persistent state.
    void stop() {
        if (process_ && process_->state() != QProcess::NotRunning) {
            process_->terminate();
            if (!process_->waitForFinished(10'000)) {
                process_->kill();
                process_->waitForFinished(5'000);
            }
        }
        process_.reset();
    }

    void signal(int number) {
        if (process_) {
            ::kill(static_cast<pid_t>(process_->processId()), number);
        }
    }
    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
    [[nodiscard]] std::string log() const { return ReadWhole(folder_ / "broker.log"); }

    // Arguments of mosquitto_sub that reach this broker.
    [[nodiscard]] QStringList clientArguments() const {
        QStringList arguments{QStringLiteral("-h"), QString::fromStdString(options_.addresses.front()),
                              QStringLiteral("-p"), QString::number(port_)};
        if (!options_.certFile.empty()) {
            arguments << QStringLiteral("--cafile") << QString::fromStdString(options_.caFile);
        }
        return arguments;
    }

    // The retained message of `topic` ("" when there is none).
    [[nodiscard]] std::string retained(const std::string& topic, const QStringList& extra = {}) const {
        QProcess sub;
        sub.start(QStringLiteral("mosquitto_sub"),
                  clientArguments() + extra +
                      QStringList{QStringLiteral("-t"), QString::fromStdString(topic), QStringLiteral("-C"),
                                  QStringLiteral("1"), QStringLiteral("-W"), QStringLiteral("2"),
                                  QStringLiteral("--retained-only")});
        if (!sub.waitForStarted(10'000)) {
            ADD_FAILURE() << "mosquitto_sub did not start: " << sub.errorString().toStdString();
            return {};
        }
        if (!sub.waitForFinished(10'000)) {
            ADD_FAILURE() << "mosquitto_sub did not end within 10 s";
            return {};
        }
        std::string out = sub.readAllStandardOutput().toStdString();
        while (!out.empty() && out.back() == '\n') {
            out.pop_back();
        }
        return out;
    }

private:
    std::filesystem::path folder_;
    Options options_;
    int port_;
    bool shared_ = false;
    std::unique_ptr<QProcess> process_;
};

// The broker of the CTest fixture `mqtt_broker` (tests MqttFixture.DISABLED_Start and ..._Stop, run by CTest
// before and after the others): one broker on a free port for the tests that need nothing special of it.
// Nothing when it is not running (the test program run by hand): the test starts its own then.
inline std::unique_ptr<MqttBroker> SharedBroker() {
#ifdef TZ_MQTT_FIXTURE_DIR
    const std::filesystem::path folder = TZ_MQTT_FIXTURE_DIR;
    std::ifstream in(folder / "port");
    int port = 0;
    if (in >> port && port > 0 && PortAccepts(port)) {
        return MqttBroker::attach(folder, port);
    }
#endif
    return nullptr;
}

// Registers a lasting QoS 1 session `clientId` subscribed to `topic`: from then on the broker keeps what comes
// on the topic for a Subscription with the same id and "-c", however late it comes.
inline bool RegisterSession(const MqttBroker& broker, const std::string& topic, const std::string& clientId) {
    QProcess sub;
    sub.start(QStringLiteral("mosquitto_sub"),
              broker.clientArguments() + QStringList{QStringLiteral("-c"), QStringLiteral("-i"),
                                                     QString::fromStdString(clientId), QStringLiteral("-q"),
                                                     QStringLiteral("1"), QStringLiteral("-t"),
                                                     QString::fromStdString(topic), QStringLiteral("-E")});
    if (!sub.waitForStarted(10'000) || !sub.waitForFinished(10'000)) {
        ADD_FAILURE() << "mosquitto_sub -E did not run: " << sub.errorString().toStdString();
        return false;
    }
    if (sub.exitStatus() != QProcess::NormalExit || sub.exitCode() != 0) {
        ADD_FAILURE() << "mosquitto_sub -E failed: " << sub.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

// mosquitto_sub in the background, every message as one line "<retained flag> <topic> <payload>".
class Subscription {
public:
    Subscription(const MqttBroker& broker, const std::string& topic, const QStringList& extra = {})
        : file_(broker.folder() / ("sub-" + std::to_string(::getpid()) + "-" + std::to_string(++count_) + ".txt")) {
        // Into a file: a pipe the test does not read while it waits would stop the client when full.
        process_.setStandardOutputFile(QString::fromStdString(file_.string()));
        // Line-buffered, so that what it received is out when it is stopped.
        process_.start(QStringLiteral("stdbuf"), QStringList{QStringLiteral("-oL"), QStringLiteral("mosquitto_sub")} +
                                                     broker.clientArguments() + extra +
                                                     QStringList{QStringLiteral("-t"), QString::fromStdString(topic),
                                                                 QStringLiteral("-F"), QStringLiteral("%r %t %p")});
        if (!process_.waitForStarted(10'000)) {
            ADD_FAILURE() << "stdbuf did not start: " << process_.errorString().toStdString();
        }
        // Until the subscription stands there is no sign on its streams; a moment is enough on this host.
        // Where nothing may be missed, a lasting session registered beforehand keeps it (RegisterSession).
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // (QProcess learns of the end only when asked to wait.)
        if (process_.waitForFinished(0) || process_.state() != QProcess::Running) {
            ADD_FAILURE() << "mosquitto_sub ended at once, exit code " << process_.exitCode() << ": "
                          << process_.readAllStandardError().toStdString();
        }
    }
    ~Subscription() {
        finish();
        std::error_code error;
        std::filesystem::remove(file_, error);
    }

    // Waits until nothing more has come for `quietMs` (at most `timeoutMs`): what the broker kept is out.
    void waitUntilQuiet(int quietMs = 1000, int timeoutMs = 20'000) const {
        std::uintmax_t size = 0;
        int quiet = 0;
        for (int waited = 0; waited < timeoutMs && quiet < quietMs; waited += 100) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::error_code error;
            const std::uintmax_t now = std::filesystem::file_size(file_, error);
            quiet = !error && now == size && now > 0 ? quiet + 100 : 0;
            size = error ? 0 : now;
        }
    }

    // Ends the client and gives what it received, line by line.
    std::vector<std::string> finish() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(10'000)) {
                ADD_FAILURE() << "mosquitto_sub did not end within 10 s of SIGTERM";
            }
        }
        return received();
    }

    // What it has received so far, line by line (a line still being written is left out).
    [[nodiscard]] std::vector<std::string> received() const {
        std::vector<std::string> lines;
        const std::string text = ReadWhole(file_);
        std::istringstream in(text.substr(0, text.rfind('\n') + 1));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

private:
    static inline int count_ = 0;
    std::filesystem::path file_;
    QProcess process_;
};

}  // namespace tz::test
