#pragma once

#include "app/chart/nice_scale.h"
#include "history/decimation.h"
#include "history/measurement_history.h"
#include "numtext/number_text.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRect>
#include <QSharedPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QCPGraph;
class QCPItemRect;
class QCPItemText;
class QCPItemTracer;
class QCPTextElement;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tz::lang {
class Translator;
}

namespace tz::app {

class ClockTicker;
class Dialogs;

// The relay thresholds of the meter and the hysteresis around each, as the last configuration message gave
// them.
struct Thresholds {
    float p1 = 0.0f;
    float p2 = 0.0f;
    float hysteresis = 0.0f;
};

// The Chart page: the measured value over time, live. The report path only appends to the history; the page
// draws on the display timer, and only while it is shown.
class ChartPage : public QWidget {
    Q_OBJECT
public:
    // The spans offered, in the order of the span list.
    static constexpr std::array<std::int64_t, 4> SpansMs{10'000, 60'000, 600'000, 3'600'000};
    static constexpr int DefaultSpanIndex = 1;

    // Builds one record of the CSV export from a sample and its number in the export (from 1), line end
    // included.
    using RecordFormatter = std::function<std::string(const history::Sample& sample, std::int32_t recordNumber)>;

    // What the page reads from the window; the references must outlive the page.
    struct Context {
        const std::uint8_t& decimalPlaces;      // decimals of the measured value
        const numtext::Separators& separators;  // the user's regional separators
        const QComboBox* unitList;              // the meter's unit as the Settings page shows it
        Dialogs& dialogs;
        const lang::Translator& translator;  // the texts that change with the page's state
        RecordFormatter formatRecord;
    };

    explicit ChartPage(Context context, QWidget* parent = nullptr);
    ~ChartPage() override;

    // The report path: one sample at the PC's clock. Never draws.
    void recordMeasurement(float value, std::uint8_t status) {
        recordMeasurement(QDateTime::currentMSecsSinceEpoch(), value, status);
    }
    // One sample at the time its report arrived (milliseconds since the epoch), which may be earlier than now
    // when the window was busy.
    void recordMeasurement(std::int64_t arrivalMs, float value, std::uint8_t status) {
        history_.append(arrivalMs, value, status);
    }
    [[nodiscard]] history::MeasurementHistory& history() { return history_; }

    // A tick of the display timer: redraws when the page is shown and not paused, and the span has moved by a
    // pixel column since the last frame.
    void DisplayTick();
    // Redraws the span ending now (or at the moment of the pause) whether shown or not.
    void redraw();

    // A finished test run's peak, drawn in its verdict's colour while it lies in the span shown.
    void markRun(std::int64_t timeMs, float peak, bool passed);
    // A run judged again (new limits): its mark, if it is still kept, takes the new verdict's colour.
    void recolourRun(std::int64_t timeMs, bool passed);

    // No thresholds (before the first configuration message) hides the lines.
    void setThresholds(std::optional<Thresholds> thresholds);
    // The lower and upper limit of a run's peak as the Tests page judges with them: each a line of its own
    // across the chart with its legend entry, none where a limit is absent (or no number).
    void setRunLimits(std::optional<double> low, std::optional<double> high);
    // Sets the texts that depend on the page's state in the active language; the captions, hints and items
    // of its controls are re-labelled by the window's translation table.
    void retranslate();

    // Picks the shortest span that shows `ms` whole (the longest when none does).
    void showSpanCovering(std::int64_t ms);

    void setPaused(bool paused);
    [[nodiscard]] bool isPaused() const { return pausedAtMs_.has_value(); }

    // Writes the span shown as a picture or as CSV records; false when the file could not be written, after a
    // box that says so.
    bool exportPng(const QString& path);
    bool exportCsv(const QString& path);

    // What the last redraw drew, and the span it covered.
    [[nodiscard]] const history::Curve& curve() const { return curve_; }
    [[nodiscard]] std::int64_t spanStartMs() const { return spanStartMs_; }
    [[nodiscard]] std::int64_t spanEndMs() const { return spanEndMs_; }
    // The plot's rectangle in the view, and the title above it (empty unless paused).
    [[nodiscard]] QRect plotArea() const;
    [[nodiscard]] QString plotTitle() const;

    // ---- controls ----
    QLabel* Label_ChartSpan = nullptr;
    QComboBox* ComboBox_ChartSpan = nullptr;
    QLabel* Label_ChartScale = nullptr;
    QComboBox* ComboBox_ChartScale = nullptr;  // automatic or fixed value range
    QLineEdit* Edit_ChartMin = nullptr;
    QLineEdit* Edit_ChartMax = nullptr;
    QPushButton* Button_ChartPause = nullptr;
    QPushButton* Button_ChartPng = nullptr;
    QPushButton* Button_ChartCsv = nullptr;
    QPushButton* Button_ChartOpenLog = nullptr;
    QCustomPlot* ChartView = nullptr;
    QLabel* Label_ChartPeaks = nullptr;
    QLabel* Label_ChartCursor = nullptr;

Q_SIGNALS:
    // "Open log...": the user chose a recorded log to review.
    void openLogRequested(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildChart();
    void applyFixedRange();
    void drawThresholds();
    void drawRunLimits();
    void drawPeaks();
    void drawRunMarks();
    void placePeakLabels();
    void updateLegend();
    void updateTimeAxis(int spanIndex);
    void updateValueAxis();
    void updateUnit();
    void showCursorAt(QPointF viewPos);
    void exportWithDialog(const char* filterKey, const char* extension, bool (ChartPage::*write)(const QString&));
    bool writeExport(const QString& path, std::string_view bytes);
    [[nodiscard]] QString text(const char* key) const;
    [[nodiscard]] QString valueText(float value) const;
    [[nodiscard]] QString unitSuffix() const;

    Context context_;
    history::MeasurementHistory history_;
    history::Curve curve_;
    std::optional<std::int64_t> pausedAtMs_;
    QElapsedTimer sinceRedraw_;
    std::optional<Thresholds> thresholds_;
    std::optional<std::pair<double, double>> fixedRange_;
    std::int64_t thresholdsSpanMs_ = 0;  // the span the threshold lines were drawn across
    std::int64_t spanStartMs_ = 0;
    std::int64_t spanEndMs_ = 0;
    QString unit_;
    double valueStep_ = 0.0;  // between the value axis's ticks

    QSharedPointer<ClockTicker> clock_;  // labels the time axis, which holds milliseconds before the frame's end
    std::array<QCPGraph*, 2> thresholdLines_{};
    std::array<QCPGraph*, 2> limitLines_{};  // the runs' lower and upper limit
    std::array<std::optional<double>, 2> runLimits_{};
    std::array<QCPItemRect*, 2> bands_{};
    QCPGraph* curveGraph_ = nullptr;
    QCPItemTracer* highestMarker_ = nullptr;
    QCPItemTracer* lowestMarker_ = nullptr;
    std::array<QCPGraph*, 2> runMarkers_{};  // passed, failed
    struct RunMark {
        std::int64_t timeMs;
        float peak;
        bool passed;
    };
    std::vector<RunMark> runMarks_;
    QCPItemText* highestLabel_ = nullptr;
    QCPItemText* lowestLabel_ = nullptr;
    QCPTextElement* title_ = nullptr;
};

// The unit symbol of an item of the unit list ("kN - kilo niutony" gives "kN"); empty for no item.
[[nodiscard]] QString UnitSymbol(const QString& unitItem);

}  // namespace tz::app
