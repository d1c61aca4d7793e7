#pragma once

// A real Mosquitto broker for the publish tests: on 127.0.0.1 and a free port, with a configuration file
// written into the test's own folder, started and stopped by the test. Messages are read back with
// mosquitto_sub.

#include "qt_test_app.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tz::test {

inline int FreeTcpPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

inline bool PortAccepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool accepted = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return accepted;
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
            if (PortAccepts(port_)) {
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

    void writeConfiguration() {
        std::ofstream conf(folder_ / "mosquitto.conf");
        conf << "listener " << port_ << " 127.0.0.1\n"
             << "user " << CurrentUserName() << '\n'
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
        if (!options_.certFile.empty()) {
            conf << "cafile " << options_.caFile << "\ncertfile " << options_.certFile << "\nkeyfile "
                 << options_.keyFile << '\n';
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
            return PortAccepts(port_);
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
            if (PortAccepts(port_)) {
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
        QStringList arguments{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                              QString::number(port_)};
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
        sub.waitForFinished(10'000);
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
        process_.waitForStarted(10'000);
        // Until the subscription stands there is no sign on its streams; a moment is enough on this host.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ~Subscription() {
        finish();
        std::error_code error;
        std::filesystem::remove(file_, error);
    }

    // Ends the client and gives what it received, line by line.
    std::vector<std::string> finish() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            process_.waitForFinished(10'000);
        }
        std::vector<std::string> lines;
        std::istringstream in(ReadWhole(file_));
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
