// What the running program costs: starts the real program with the simulated meter (100 measurement messages
// a second) on the offscreen platform, lets it settle, and measures its CPU use over a fixed time as a share
// of one core, per thread (the user-interface thread, the report reader, the log writer and the meter
// simulation), the program's own threads (all but the simulation, which stands in for the meter) apart, and its
// peak resident memory. One run covers the Measurements page, the Chart page at its default span, and the
// Chart page at the one-hour span with a full hour of history.
// --only runs the scenarios whose names contain the text ("Chart", "recording").
// Usage: bench_program_cost [--seconds S] [--settle S] [--program PATH] [--only TEXT]

#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The thread of the simulated meter: it plays the meter, so it is not the program's own cost.
constexpr char SimulationThread[] = "sim-meter";

struct Scenario {
    const char* name;
    std::vector<std::string> arguments;
    bool recording = false;  // acquisition at every message ("100 / s.") into a file beside the program
};

// CPU seconds per thread name (user + system), read from /proc.
std::map<std::string, double> threadCpu(pid_t pid) {
    std::map<std::string, double> cpu;
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
    std::error_code error;
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "stat");
        std::string line;
        std::getline(in, line);
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        std::string name = line.substr(open + 1, close - open - 1);
        if (task.path().filename() == std::to_string(pid)) {
            name = "user interface";
        }
        std::istringstream fields(line.substr(close + 2));
        std::string field;
        std::vector<std::string> f;
        while (fields >> field) {
            f.push_back(field);
        }
        // After the name: state is field 3, utime 14 and stime 15 (counting from 1 over the whole line).
        if (f.size() > 13) {
            cpu[name] += (std::stod(f[11]) + std::stod(f[12])) / tick;
        }
    }
    return cpu;
}

long peakRssKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 20;
    double settle = 4;
    std::string program = TZ_PROGRAM_PATH;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--settle") == 0 && i + 1 < argc) {
            settle = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc) {
            program = argv[++i];
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        }
    }

    // The program keeps config.ini beside itself: run a copy in a scratch folder.
    const fs::path work = fs::temp_directory_path() / ("tz-program-cost-" + std::to_string(getpid()));
    fs::create_directories(work);
    const fs::path copy = work / "tz480k-pc";
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);

    const Scenario scenarios[] = {
        {"Measurements page", {"--simulate", "--start-page", "measurements"}},
        {"Chart page, 1 min span", {"--simulate", "--start-page", "chart"}},
        {"Chart page, 1 h span, full hour", {"--simulate", "--start-page", "chart", "--fill-history", "3600"}},
        {"Measurements page, recording", {"--simulate", "--start-page", "measurements"}, true},
    };
    // A screen of a desktop PC: the offscreen platform's own (800 x 600) is smaller than the window, which would
    // then show and draw only part of itself.
    const fs::path screen = work / "screen.json";
    std::ofstream(screen, std::ios::trunc)
        << R"({"screens": [{"name": "desktop", "x": 0, "y": 0, "width": 1920, "height": 1200, "dpr": 1}]})";
    const std::string platform = "offscreen:configfile=" + screen.string();
    std::printf("%.0f s each after %.0f s to settle; CPU as a share of one core\n", seconds, settle);
    for (const Scenario& s : scenarios) {
        if (std::string_view(s.name).find(only) == std::string_view::npos) {
            continue;
        }
        // The options file the program reads at start (and writes back when it ends).
        {
            std::ofstream ini(work / "config.ini", std::ios::trunc);
            if (s.recording) {
                ini << "[Options]\r\nCheckbox_DataAcquistion=1\r\nDataAcquistionSpeed=0\r\nFileName="
                    << (work / "data.csv").string() << "\r\n";
            }
        }
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
            // Files the program makes in its current folder (the runs file) stay in the scratch folder.
            if (chdir(work.c_str()) != 0) {
                _exit(126);
            }
            std::vector<char*> args{const_cast<char*>(copy.c_str())};
            for (const std::string& a : s.arguments) {
                args.push_back(const_cast<char*>(a.c_str()));
            }
            args.push_back(nullptr);
            execv(copy.c_str(), args.data());
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(settle));
        const auto before = threadCpu(pid);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const auto after = threadCpu(pid);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const long rss = peakRssKb(pid);
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);

        double total = 0;
        double own = 0;
        std::string split;
        for (const auto& [name, cpu] : after) {
            const auto it = before.find(name);
            const double used = cpu - (it == before.end() ? 0.0 : it->second);
            total += used;
            own += name == SimulationThread ? 0.0 : used;
            char part[96];
            std::snprintf(part, sizeof part, "  %s %.2f %%", name.c_str(), 100.0 * used / wall);
            split += part;
        }
        std::printf("%-33s own threads %5.2f %%, with the simulation %5.2f %% of a core  (%s )  peak RSS %.1f MB\n",
                    s.name, 100.0 * own / wall, 100.0 * total / wall, split.c_str() + 1,
                    static_cast<double>(rss) / 1024.0);
    }
    fs::remove_all(work);
    return 0;
}
