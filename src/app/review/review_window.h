#pragma once

#include "app/window/files_in_use.h"
#include "numtext/number_text.h"
#include "review/log_load.h"
#include "review/review_runs.h"
#include "review/sample_series.h"
#include "runs/detector.h"
#include "runs/results.h"
#include "runs/setups.h"
#include "runs/statistics.h"

#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

class QCheckBox;
class QCustomPlot;
class QDoubleSpinBox;
class QLabel;
class QMouseEvent;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;

namespace tz::lang {
class Translator;
}

namespace tz::app {

class Dialogs;
class ReviewRunsPanel;

// A window of its own for one recorded log: the whole file at first, zoom and pan down to single samples,
// the cursor's sample and the extremes of the span shown, export of that span. The file is read off the UI
// thread, which takes over the samples a block at a time, so the live pages never wait for it.
class ReviewWindow : public QWidget {
    Q_OBJECT
public:
    struct Context {
        Dialogs& dialogs;
        const lang::Translator& translator;
        QString unit;  // the meter's unit as the Settings page shows it; a log carries none
        numtext::Separators separators;
        // The Tests page's settings when the file is opened; changed in the window, they stay its own.
        runs::DetectorSettings settings;
        runs::Limits limits;
        runs::ResultLimits resultLimits;
        // The named setups the runs may be judged with instead.
        std::vector<runs::Setup> setups;
    };

    // Opens the log at `path` in a new window and starts reading it; a path that names no readable file
    // (a folder, a FIFO, a device, a file without access) gets a message box and no window.
    static ReviewWindow* Open(Context context, const QString& path, QWidget* parent = nullptr);
    ~ReviewWindow() override;

    [[nodiscard]] const review::SampleSeries& series() const { return series_; }
    [[nodiscard]] bool loading() const { return worker_.joinable() && !loaded_; }
    [[nodiscard]] QCustomPlot* plot() const { return Plot; }
    // The time span shown.
    [[nodiscard]] double shownFrom() const;
    [[nodiscard]] double shownTo() const;
    void showSpan(double from, double to);
    void showAll();
    // Zooms around the time `at` by `factor` (below 1 zooms in).
    void zoom(double factor, double at);
    // Moves the span by `share` of its length (negative: back).
    void pan(double share);
    [[nodiscard]] QString readOut() const;
    [[nodiscard]] QString statusText() const;
    // Writes the picture or the samples of the span shown; each asks before replacing a file, and is false
    // (after a message box) when the file is refused.
    bool exportPng(const QString& path);
    bool exportCsv(const QString& path);
    // The Tests page's report for the runs of this file with the panel's settings, the overlay in place of the
    // last run's curve; asks before replacing a file, false (and a message box) when the file is refused.
    bool saveReport(const QString& path);
    void setFollow(bool on);
    // The named setups offered in the runs panel (the setups file read again).
    void setSetups(std::vector<runs::Setup> setups);
    // The texts in the active language.
    void retranslate();

    // Controls under their own names, for tests.
    QPushButton* Button_ReviewPng = nullptr;
    QPushButton* Button_ReviewCsv = nullptr;
    QPushButton* Button_ReviewReport = nullptr;
    QPushButton* Button_ReviewCancel = nullptr;
    QLabel* Label_ReviewRate = nullptr;
    QCheckBox* CheckBox_ReviewFollow = nullptr;
    QDoubleSpinBox* Edit_ReviewRate = nullptr;
    QProgressBar* ProgressBar_Review = nullptr;
    QLabel* Label_ReviewCursor = nullptr;
    QLabel* Label_ReviewSpan = nullptr;
    QLabel* Label_ReviewStatus = nullptr;
    QCustomPlot* Plot = nullptr;
    QCustomPlot* OverlayPlot = nullptr;
    QScrollArea* Scroll_Review = nullptr;  // holds all of the above
    ReviewRunsPanel* Runs = nullptr;

Q_SIGNALS:
    // The whole file is in (or the load ended on an error or a cancel).
    void loadFinished();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    ReviewWindow(Context context, QString path, QWidget* parent);
    [[nodiscard]] QString text(const char* key) const;
    [[nodiscard]] userfile::FileResult startLoad();
    void stopLoad();
    void takeBlock(const std::shared_ptr<review::SampleBlock>& block, double progress);
    void takeEnd(const review::LoadOutcome& outcome);
    void followTick();
    void showStatus();
    void showRun(const review::RunSpan& span);
    void showOverlay();
    // The lines of the panel's peak limits over the curve, with their legend.
    void showLimits();
    void redraw();
    void placeTimeAxis();
    void cursorAt(QMouseEvent* event);
    // Asks for a file (with `extension` added when it lacks it) and writes it with `write`.
    void saveWithDialog(const char* filterKey, const char* extension, bool (ReviewWindow::*write)(const QString&));
    // False, said, when `path` is a file the program is writing or showing or an existing file the user does not want
    // replaced.
    [[nodiscard]] bool mayWrite(const QString& path);
    bool writeWhole(const QString& path, std::string_view bytes);
    [[nodiscard]] QString timeText(double t, bool withMs) const;
    [[nodiscard]] QString valueText(double v) const;
    [[nodiscard]] QString spanText(double seconds) const;

    Context context_;
    QString path_;
    review::SampleSeries series_;
    std::vector<review::CurvePoint> curve_;
    std::shared_ptr<review::LogLoad> load_;  // kept after loading to follow the file
    std::atomic<bool> cancel_{false};
    std::thread worker_;
    bool loaded_ = false;
    bool userMoved_ = false;  // zoomed or panned by the user: the span no longer follows the whole file
    bool redrawing_ = false;
    bool reporting_ = false;  // a report is being drawn: the window stays until it is done or stopped
    QString status_;
    review::LoadOutcome outcome_;
    QTimer* followTimer_ = nullptr;
    // The log shown, which no export may replace.
    FilesInUse::Entry shownInUse_;
};

}  // namespace tz::app
