// What publishing costs.
//  1. Messages a second through the program's publish path (the measurement document, the publisher's queue,
//     the libmosquitto client) into a Mosquitto broker started here on 127.0.0.1, at QoS 0 and QoS 1, until
//     the broker has them all (QoS 1: acknowledged). Aim: QoS 0 at least 20,000 a second, 200 meters at 100
//     a second on one station.
//  2. The CPU of `tz480k --simulate publish` at 100 messages a second beside `tz480k --simulate watch`, as a
//     share of one core. Aim: under 1 % of a core more.
// Usage: bench_publish [--messages N] [--seconds S] [--settle S]

#include "cli/mosquitto_link.h"
#include "cli/publish_core.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tz::cli::publish;

// Leaving sin_port at 0 makes the kernel choose an unused port, and getsockname reads back which
// one. The socket is closed again so that the broker can bind that number itself.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The address holds the port in network byte order. Without ntohs, port 40000 (0x9C40) would
    // read as 16540 (0x409C) on a little-endian machine.
    return ntohs(address.sin_port);
}

// A completed TCP handshake is taken as the sign that the broker listens; the connection is closed
// at once, with no MQTT spoken.
bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// CPU seconds (user + system) of a process so far.
double ProcessCpu(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The process name stands in parentheses and may itself hold spaces or parentheses, so the
    // fields are counted from the last one.
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    // Skips ") ", so f[0] is field 3 of the line (the state), and user and system time, fields 14
    // and 15, are f[11] and f[12]. With 100 ticks a second, 150 and 50 ticks give 2.0 s.
    std::istringstream fields(line.substr(close + 2));
    std::vector<std::string> f;
    for (std::string field; fields >> field;) {
        f.push_back(field);
    }
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    return f.size() > 12 ? (std::stod(f[11]) + std::stod(f[12])) / tick : 0;
}

// Messages a second at one QoS over a connection of its own, or 0 when the link is not up within
// 10 s or messages still wait at the deadline. Nothing enters app.exec(), so Qt events are handled
// by the processEvents calls in here.
double Throughput(const BrokerAddress& broker, int qos, std::size_t count) {
    LinkSettings settings;
    settings.broker = broker;
    settings.clientId = "bench-publish-" + std::to_string(qos);
    settings.willTopic = "bench/rig/status";
    settings.willPayload = "offline";
    settings.qos = qos;
    MosquittoLink link(settings);
    Publisher publisher(link, qos, count);
    QObject::connect(&link, &MosquittoLink::delivered, [&](int id) { publisher.delivered(id); });
    bool connected = false;
    QObject::connect(&link, &MosquittoLink::connected, [&] {
        connected = true;
        publisher.connected();
    });
    QObject::connect(&link, &MosquittoLink::ended, [&](bool, bool, const QString& reason) {
        std::fprintf(stderr, "connection ended: %s\n", reason.toUtf8().constData());
        publisher.connectionLost();
    });
    link.open();
    QElapsedTimer wait;
    wait.start();
    while (!connected && wait.elapsed() < 10'000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    if (!connected) {
        return 0;
    }
    MeasurementFields fields;
    fields.unit = UnitText(0);
    fields.decimals = 2;
    QElapsedTimer timer;
    // Started only once connected, so the rate leaves out the connection setup but includes
    // building each JSON document.
    timer.start();
    for (std::size_t i = 1; i <= count; ++i) {
        fields.seq = i;
        fields.time = IsoTime(std::chrono::system_clock::now());
        // Runs through 0 to 999, so the fixed maximum below is never smaller than the current
        // value.
        fields.live.CurrentValue = static_cast<float>(i % 1000);
        fields.live.MaxValue = 999;
        fields.live.StatusBits = static_cast<std::uint8_t>(i & 0x0F);
        publisher.enqueue("bench/rig/measurement", MeasurementJson(fields));
        if (i % 256 == 0) {
            QCoreApplication::processEvents();  // acknowledgements make room in the window
        }
    }
    // The 120 s count from the start of the timer, so they include the time spent enqueuing above.
    while (publisher.waiting() > 0 && timer.elapsed() < 120'000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // Read before the link closes, to keep the disconnect out of the rate.
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const bool complete = publisher.waiting() == 0;
    link.close();
    // A partly delivered run counts as 0, not as a lower rate. 100,000 messages in 2.5 s give
    // 40,000.
    return complete ? static_cast<double>(count) / seconds : 0;
}

// Runs the program as a child and takes the difference of two CPU readings, which leaves its
// startup out. 0.3 CPU seconds over 20 s give 1.5 %; several busy threads can pass 100 %.
double ProgramShare(const std::vector<std::string>& arguments, double settle, double seconds) {
    const pid_t pid = fork();
    if (pid == 0) {
        // Keeps the child's output from mixing with the results printed here.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        std::vector<char*> args{const_cast<char*>(TZ480K_PROGRAM)};
        for (const auto& a : arguments) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execv(TZ480K_PROGRAM, args.data());
        // Reached only if execv fails. _exit skips the exit handlers and the stdio buffers copied
        // from the parent, whose pending text would otherwise be printed twice.
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    const double before = ProcessCpu(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double used = ProcessCpu(pid) - before;
    // The time is measured because a sleep may last longer than asked.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kill(pid, SIGTERM);
    int status = 0;
    // Waits for the child to end, so that it cannot take CPU time during the next measurement.
    waitpid(pid, &status, 0);
    return 100.0 * used / wall;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t messages = 100'000;
    double seconds = 20;
    double settle = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--messages") == 0 && i + 1 < argc) {
            messages = std::strtoul(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--settle") == 0 && i + 1 < argc) {
            settle = std::atof(argv[++i]);
        }
    }
    QCoreApplication app(argc, argv);

    const fs::path work = fs::temp_directory_path() / ("tz-bench-publish-" + std::to_string(getpid()));
    fs::create_directories(work);
    const int port = FreePort();
    {
        // The inner block closes the file, and so writes it out, before the broker starts and
        // reads it.
        std::ofstream conf(work / "mosquitto.conf");
        const passwd* user = getpwuid(geteuid());
        // The queue has no message limit, so the broker does not drop messages for its length, and
        // no persistence keeps disk writes out of the figures. Naming the current user keeps a
        // broker started as root from switching to another account.
        conf << "listener " << port << " 127.0.0.1\nallow_anonymous true\npersistence false\n"
             << "log_dest none\nmax_queued_messages 0\nuser " << (user ? user->pw_name : "root") << '\n';
    }
    QProcess broker;
    broker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    broker.start(QStringLiteral("mosquitto"),
                 {QStringLiteral("-c"), QString::fromStdString((work / "mosquitto.conf").string())});
    // Up to 200 tries 50 ms apart, about 10 s. The loop does not tell why it ended, hence the
    // second check below.
    for (int i = 0; i < 200 && !Accepts(port); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!Accepts(port)) {
        std::fprintf(stderr, "mosquitto did not start\n");
        return 1;
    }
    const BrokerAddress address{"127.0.0.1", port, false};
    std::printf("%zu measurement messages into mosquitto on 127.0.0.1:\n", messages);
    for (const int qos : {0, 1}) {
        const double rate = Throughput(address, qos, messages);
        std::printf("  QoS %d: %8.0f messages/s%s\n", qos, rate,
                    qos == 0 ? (rate >= 20'000 ? "  (aim >= 20000: met)" : "  (aim >= 20000: MISSED)") : "");
    }

    const std::string url = "mqtt://127.0.0.1:" + std::to_string(port);
    std::printf("CPU over %.0f s after %.0f s to settle, as a share of one core:\n", seconds, settle);
    // Both runs use the same times, one after the other, so their difference is the cost of
    // publishing: 2.10 % and 2.75 % give +0.65 %. The broker's own CPU is not in it, as only the
    // child's is read.
    const double watch = ProgramShare({"--simulate", "watch"}, settle, seconds);
    const double publish = ProgramShare({"--simulate", "publish", "--broker", url, "--id", "bench"}, settle, seconds);
    std::printf("  tz480k --simulate watch    %5.2f %%\n", watch);
    std::printf("  tz480k --simulate publish  %5.2f %%  (%+.2f %% of a core; aim < 1 %%: %s)\n", publish,
                publish - watch, publish - watch < 1.0 ? "met" : "MISSED");
    // The broker has to outlive the publish run; it gets up to 5 s to end before its folder is
    // removed.
    broker.terminate();
    broker.waitForFinished(5000);
    fs::remove_all(work);
    return 0;
}
