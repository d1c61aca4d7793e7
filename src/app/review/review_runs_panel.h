#pragma once

#include "numtext/number_text.h"
#include "review/review_runs.h"
#include "runs/detector.h"
#include "runs/statistics.h"

#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace tz::lang {
class Translator;
}

namespace tz::app {

class Dialogs;

// The side panel of a review window: the Tests page's settings as they were when the file was opened
// (changed here without touching the Tests page), the runs of the file with their verdicts and the batch's
// statistics, and the overlay of the runs drawn over each other in their verdicts' colours.
class ReviewRunsPanel : public QWidget {
    Q_OBJECT
public:
    struct Context {
        const lang::Translator& translator;
        const numtext::Separators& separators;
        runs::DetectorSettings settings;
        runs::Limits limits;
        // Shows a run in the main chart: its span and its peak's sample.
        std::function<void(const review::RunSpan& span)> showRun;
        // Where a refused box is said (none: the box is only set back).
        Dialogs* dialogs = nullptr;
    };

    ReviewRunsPanel(Context context, QWidget* parent = nullptr);

    // Finds and judges the runs of the whole series again (a new file, new settings).
    void judge(const review::SampleSeries& series);
    [[nodiscard]] const review::ReviewRuns& found() const { return found_; }
    [[nodiscard]] const runs::DetectorSettings& settings() const { return context_.settings; }
    [[nodiscard]] const runs::Limits& limits() const { return context_.limits; }
    // Draws the selected runs (all when none is selected) into `plot`, aligned at their start or peak.
    void drawOverlay(QCustomPlot& plot) const;
    [[nodiscard]] QString statisticsText() const;
    // The settings as a report lists them: each caption with its value as typed, `unit` after the forces.
    [[nodiscard]] std::vector<std::pair<QString, QString>> settingsShown(const QString& unit) const;
    // The decimals the file's values are shown with.
    [[nodiscard]] int shownDecimals() const;
    void retranslate();

    QComboBox* ComboBox_ReviewDirection = nullptr;
    QLineEdit* Edit_ReviewStart = nullptr;
    QLineEdit* Edit_ReviewEnd = nullptr;
    QLineEdit* Edit_ReviewHold = nullptr;
    QLineEdit* Edit_ReviewMinDuration = nullptr;
    QLineEdit* Edit_ReviewLow = nullptr;
    QLineEdit* Edit_ReviewHigh = nullptr;
    QListWidget* List_ReviewRuns = nullptr;
    QLabel* Label_ReviewStats = nullptr;
    QCheckBox* CheckBox_ReviewOverlay = nullptr;
    QComboBox* ComboBox_ReviewAlign = nullptr;

Q_SIGNALS:
    // The overlay's choice of runs or alignment changed, or it was switched on or off.
    void overlayChanged();

private:
    [[nodiscard]] QString text(const char* key) const;
    [[nodiscard]] QString number(double x, int decimals) const;
    [[nodiscard]] QString editText(double x) const;
    void takeSettings();
    void fillList();

    Context context_;
    const review::SampleSeries* series_ = nullptr;
    review::ReviewRuns found_;
    std::vector<QLabel*> captions_;
    bool warning_ = false;  // a message is open: the box loses the focus and its edit finishes once more
};

}  // namespace tz::app
