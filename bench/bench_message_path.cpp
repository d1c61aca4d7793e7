// Pushes measurement reports through the real path: a device's reader thread, its queue, the hand-over to the
// user-interface thread and TForm1::DeviceData (with AcquisitionTick), as fast as they go. The reader outruns
// the window, so its queue stays full and the reports it cannot hold are dropped (counted); the figure is of
// the reports handled.
// The device answers every read at once with a measurement report, so the figure is the cost of the
// program's own path. The process is pinned to one core unless --all-cores is given.
// Two runs: the display alone, then with acquisition at every message ("100 / s.") into a real file.
// Usage: bench_message_path [--seconds S] [--all-cores] [--file PATH]
// The last line reads "messages_per_second N", the figure of the run with acquisition.

#include "app/application.h"
#include "app/window/dialogs.h"
#include "app/window/tform1.h"
#include "device/hid_backend.h"
#include "device/protocol.h"
#include "widgets/svg_pictures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include <sched.h>
#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

using namespace tz;

// Counts the reports handed out by the device.
std::atomic<long long> reportsRead{0};

class FirehoseReader : public device::HidReportReader {
public:
    int read(std::span<std::uint8_t> buffer, int) override {
        std::uint8_t report[65] = {};
        report[0] = 0x01;
        report[1] = device::MsgMeasurement;
        const long long n = reportsRead.fetch_add(1, std::memory_order_relaxed);
        report[2] = static_cast<std::uint8_t>(n & 0x0F);
        device::WriteUInt32LE(device::FloatBits(static_cast<float>(n % 1000)), &report[3]);
        std::memcpy(buffer.data(), report, sizeof report);
        return static_cast<int>(sizeof report);
    }
};

class FirehoseConnection : public device::HidConnection {
public:
    bool hasReadWriteAccess() const override { return true; }
    std::optional<device::HidReportLengths> reportLengths() override { return device::HidReportLengths{65, 65}; }
    bool writeReport(std::span<const std::uint8_t>) override { return true; }
    std::unique_ptr<device::HidReportReader> openReader() override { return std::make_unique<FirehoseReader>(); }
};

class FirehoseBackend : public device::HidBackend {
public:
    std::vector<device::HidDeviceInfo> enumerate() override {
        return {device::HidDeviceInfo{"bench:1", "TZ480-K", 0x7A48, 0x0480, "bench:1"}};
    }
    std::unique_ptr<device::HidConnection> open(const device::HidDeviceInfo&) override {
        return std::make_unique<FirehoseConnection>();
    }
};

class SilentDialogs : public app::Dialogs {
public:
    QMessageBox::StandardButton messageBox(QWidget*, const QString&, const QString&, QMessageBox::StandardButtons,
                                           QMessageBox::Icon) override {
        return QMessageBox::Ok;
    }
    QString saveFileName(QWidget*, const QString&) override { return {}; }
    QString openFileName(QWidget*, const QString&) override { return {}; }
    std::optional<QString> askText(QWidget*, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
};

}  // namespace

int main(int argc, char** argv) {
    double seconds = 3.0;
    bool oneCore = true;
    QString logFile = QStringLiteral("/tmp/bench_message_path-%1.csv").arg(::getpid());
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--all-cores") == 0) {
            oneCore = false;
        } else if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc) {
            logFile = QString::fromLocal8Bit(argv[++i]);
        }
    }
    if (oneCore) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(0, &set);
        sched_setaffinity(0, sizeof set, &set);  // threads started later inherit it
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    app::Application application(argc, argv);
    widgets::initResources();

    struct Run {
        long long handled;
        double elapsed;
        long long records;
    };
    const auto run = [&](const QString& logFile) {
        reportsRead = 0;
        FirehoseBackend backend;
        SilentDialogs dialogs;
        // A folder that holds no settings file: the window starts with its defaults and writes nothing.
        app::TForm1 form(app::TForm1Services{backend, dialogs, QStringLiteral("/nonexistent/"), {".", ","}});
        if (!logFile.isEmpty()) {
            form.Acquisition.ComboBox_AcquistionTime->setCurrentIndex(0);
            form.Acquisition.Edit_FileName->setText(logFile);
            form.Acquisition.Checkbox_Acquistion->setChecked(true);
        }
        long long startCount = 0;
        std::int32_t startRecords = 0;
        // The reader reads on while the window handles; what its queue could not hold was never handled.
        const auto lost = [&form] {
            return form.Link.MeterDevice ? static_cast<long long>(form.Link.MeterDevice->LostReports()) : 0LL;
        };
        long long startLost = 0;
        long long handled = 0;
        QElapsedTimer clock;
        // Give the first pass a moment, then measure a steady window.
        QTimer::singleShot(200, &form, [&] {
            startCount = reportsRead.load();
            startLost = lost();
            startRecords = form.AcquisitionState.RecordCounter;
            clock.start();
            QTimer::singleShot(static_cast<int>(seconds * 1000), &form, [&] {
                handled = reportsRead.load() - startCount - (lost() - startLost);
                QCoreApplication::quit();
            });
        });
        QApplication::exec();
        const double elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        return Run{handled, elapsed, form.AcquisitionState.RecordCounter - startRecords};
    };

    std::printf("cores %s\n", oneCore ? "one (pinned to CPU 0)" : "all");
    const Run display = run(QString());
    std::printf("display only: messages %lld in %.3f s, %.0f messages_per_second\n", display.handled, display.elapsed,
                static_cast<double>(display.handled) / display.elapsed);
    const Run acquisition = run(logFile);
    const double rate = static_cast<double>(acquisition.handled) / acquisition.elapsed;
    QFile::remove(logFile);
    std::printf("with acquisition at every message into %s: messages %lld, records %lld in %.3f s\n",
                qPrintable(logFile), acquisition.handled, acquisition.records, acquisition.elapsed);
    std::printf("ns_per_message %.0f\n", 1e9 / rate);
    std::printf("messages_per_second %.0f\n", rate);
    return 0;
}
