#pragma once

#include "app/testing/page_tests.h"
#include "app/testing/report_pictures.h"
#include "app/testing/tests_report.h"
#include "numtext/number_text.h"
#include "runs/batch.h"
#include "runs/detector.h"
#include "runs/runs_file.h"
#include "runs/setups.h"

#include <QAbstractTableModel>
#include <QObject>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;

namespace tz::inifile {
class IniFile;
}
namespace tz::lang {
class Translator;
}

namespace tz::app {

class Dialogs;

// The runs of the batch for the table, newest on top.
class RunsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Texts {
        std::function<QString(const runs::RunRecord&, int column)> cell;
        std::function<QString(int column)> header;
        // How many columns: those of the runs table and the results beside the peak (none: the runs table's).
        std::function<int()> columns = {};
    };
    RunsTableModel(const runs::Batch& batch, Texts texts, QObject* parent);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // After the batch has changed.
    void refresh();

private:
    const runs::Batch& batch_;
    Texts texts_;
};

// The time of a run's peak on the PC's clock, where the Chart page marks it (ms since 1970).
[[nodiscard]] std::int64_t PeakTimeMs(const runs::RunRecord& record);

// Brings the Tests page to life: the detector fed with every measurement, the batch, its runs file, the
// verdict panel, table, statistics and histogram, the export and the report. Knows the window only through
// what it is handed here.
class TestsBinding : public QObject {
    Q_OBJECT
public:
    struct Context {
        const std::uint8_t& decimalPlaces;
        const numtext::Separators& separators;
        const QComboBox* unitList;  // the meter's unit as the Settings page shows it
        const float& firmwareVersion;
        Dialogs& dialogs;
        const lang::Translator& translator;
        std::function<void(const QString&)> showStatus;  // the first panel of the status bar
        std::function<QString()> logFileName;            // where runs.csv goes by default
        // A finished run's peak for the Chart page: its time, value and whether it passed.
        std::function<void(std::int64_t timeMs, float peak, bool passed)> markPeak;
        // A run marked so judged again: its mark at the same time takes the new verdict.
        std::function<void(std::int64_t timeMs, bool passed)> remarkPeak;
        // A runs file that cannot be written, said on every page until the runs that wait are in (empty: they are).
        std::function<void(const QString&)> showAlert = {};
        // Where the named test setups are kept (setups.ini beside config.ini); none: no setups file.
        std::function<QString()> setupsFilePath = {};
        // The peak's limits in force, for the lines where the force is drawn.
        std::function<void(const runs::Limits&)> showLimits = {};
    };

    TestsBinding(TestsPage page, Context context, QObject* parent = nullptr);
    ~TestsBinding() override;

    // Settings from section [Runs]; then the last batch of the runs file.
    void load(const inifile::IniFile& ini);
    void save(inifile::IniFile& ini) const;

    // The report path: one measurement at the PC's clock (ms since 1970).
    void takeMeasurement(float value, std::uint8_t status, std::int64_t timeMs);
    // The meter's rated capacity from a configuration message: S and E follow it until the user types them.
    void setRatedCapacity(double capacity);
    // The display timer: the verdict panel shows the running peak while a run is open.
    void DisplayTick();
    // The meter went away: an open run ends incomplete.
    void endOfStream();

    // Simulated runs (the simulated meter, --fill-history) go to a runs file of their own beside the real one,
    // "runs-simulated.csv" for "runs.csv", never into the real batch: the batch shown is that file's.
    void useSimulatedRunsFile();
    // At the end of the program: runs that still wait for the runs file get one more try. False when some
    // could not be written; runsFileFailure() says why.
    bool finishAtExit();
    // Why the runs file cannot take the runs that wait (empty while it works).
    [[nodiscard]] const QString& runsFileFailure() const { return runsFileFailure_; }

    void newBatch();  // asks first
    // Both ask before replacing a file and refuse the runs file in use.
    bool exportCsv(const QString& path);
    bool saveReport(const QString& path);
    // Replaces the file through the shared writer of user files; a box tells why when it cannot.
    bool writeWhole(const QString& path, std::string_view bytes);
    void chooseRunsFile();

    [[nodiscard]] const runs::Batch& batch() const { return batch_; }
    [[nodiscard]] const TestsPage& page() const { return page_; }
    // The file the batch's runs go to: fixed at the batch's first run (or where the batch was reloaded from),
    // so that the log moved to another folder, or another runs file chosen, does not split a batch. A new
    // batch follows the runs file chosen, or the log's folder, as they are then.
    [[nodiscard]] QString runsFilePath() const;
    [[nodiscard]] const runs::DetectorSettings& detectorSettings() const { return detector_.settings(); }
    // The named test setups as read from their file (the last good ones when it is damaged).
    [[nodiscard]] const std::vector<runs::Setup>& setups() const { return setups_; }
    // The page's settings as a setup of that name (absent while a box is refused).
    [[nodiscard]] std::optional<runs::Setup> pageSetup(const std::string& name) const;
    // Reads the setups file again (at the start, and when another window may have changed it).
    void loadSetups();
    // Puts a setup's settings into the boxes and judges with them; false when it has none of that name.
    bool chooseSetup(const QString& name);
    bool saveSetup();                       // under the chosen name; Save as when none is chosen
    bool saveSetupAs(const QString& name);  // asks before replacing one of that name
    bool deleteSetup();                     // the chosen one, asked first
    bool importSetups(const QString& path);
    bool exportSetup(const QString& path);
    // The results beside the peak that the table shows as columns: those judged or asked for, and the break
    // while break detection is on.
    [[nodiscard]] std::vector<runs::Result> shownResults() const;
    // The result the statistics, histogram and control chart are of.
    [[nodiscard]] runs::Result statisticsResult() const;
    // What the control chart shows.
    [[nodiscard]] ControlChartLook controlChartLook() const;
    // What the histogram shows: the judged peaks of the batch, its limits and the axes' titles.
    [[nodiscard]] HistogramLook histogramLook() const;

public Q_SLOTS:
    void retranslate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectControls();
    void finished(const runs::RunResult& result);
    void applySettings();
    void setLimits(const runs::Limits& limits, const runs::ResultLimits& others);
    // The break and results boxes: false, painted and said, when one is refused.
    bool readJudging(runs::DetectorSettings& settings, runs::ResultLimits& others, QString& why, QLineEdit*& refused);
    [[nodiscard]] runs::RunInfo runInfo() const;
    // The setups box as the setups say, the chosen one kept; "(changed)" while the page differs from it.
    void fillSetupBox(const QString& chosen);
    void showSetupChanged();
    bool writeSetups(const std::vector<runs::Setup>& setups);
    void fillStatisticsResults();
    void putSetup(const runs::Setup& setup);
    // False, said, when `path` is the runs file in use or an existing file the user does not want replaced.
    bool mayWrite(const QString& path);
    bool readBox(QLineEdit* box, bool mayBeEmpty, std::optional<double>& value);
    void showVerdict();
    void fitVerdict();
    void updateStatistics();
    void updateHistogram();
    void updateUnits();
    void reloadRunsFile();
    // What the report tells of the batch.
    [[nodiscard]] RunsReport reportContent() const;
    void appendToRunsFile(const runs::RunRecord& record);
    // The runs judged afresh (limits set mid-batch, or a reloaded batch judged against the page's limits) are
    // written again, so that the runs file's last word on each run is the verdict and limits shown.
    void writeJudgedAgain(const std::vector<runs::RunRecord>& judged);
    // Where the next batch's runs go: the runs file chosen, or runs.csv in the log's folder.
    [[nodiscard]] QString nextRunsFilePath() const;
    // Writes the runs that wait, and shows on the page whether the file takes them.
    void flushRunsFile();
    // At the display's ticks: runs that wait try their file again, once a second.
    void retryRunsFile();
    // The page's strip: the runs file failing, else the run numbers the reloaded batch lacks, else where the
    // simulated runs go.
    void showRunsFileState();
    // The batch's file as the settings file keeps it ([Runs] BatchFile).
    [[nodiscard]] std::string batchFileSaved() const;
    [[nodiscard]] QString text(const char* key) const;
    [[nodiscard]] QString number(double x, int decimals) const;
    [[nodiscard]] QString unit() const;
    [[nodiscard]] QString cellText(const runs::RunRecord& record, int column) const;
    [[nodiscard]] QString headerText(int column) const;
    [[nodiscard]] QString statisticsText() const;

    TestsPage page_;
    Context context_;
    runs::Detector detector_;
    runs::Batch batch_;
    RunsTableModel* model_ = nullptr;
    bool thresholdsTyped_ = false;
    runs::RunsFileQueue waitingRuns_;
    QString batchFile_;        // where this batch's runs go, once its first run went there
    QString runsFileFailure_;  // why the runs that wait are not written
    QString missingRunsText_;  // the run numbers missing from the batch as reloaded
    bool simulated_ = false;
    int retryTicks_ = 0;
    bool inRunShown_ = false;
    std::optional<double> ratedCapacity_;
    // The curve of the open run and of the last finished one, for the report (value over seconds from start).
    std::vector<QPointF> openCurve_;
    std::vector<QPointF> lastCurve_;
    long long openSamples_ = 0;  // measurements of the open run so far
    std::vector<runs::Setup> setups_;
    QString chosenSetup_;  // the setup whose settings the page started from; empty: none
    bool puttingSetup_ = false;
};

}  // namespace tz::app
