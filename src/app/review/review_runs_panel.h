#pragma once

#include "numtext/number_text.h"
#include "review/review_runs.h"
#include "runs/detector.h"
#include "runs/results.h"
#include "runs/setups.h"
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

// The side panel of a review window: the Tests page's settings as they were when the file was opened, or those
// of a named setup chosen at its top (changed here without touching the Tests page or the setup), the runs of
// the file with their verdicts and the batch's statistics, and the overlay of the runs drawn over each other in
// their verdicts' colours.
class ReviewRunsPanel : public QWidget {
    Q_OBJECT
public:
    struct Context {
        const lang::Translator& translator;
        const numtext::Separators& separators;
        // The Tests page's: S, E, H, M and the direction in the boxes; the break detection, the window of the
        // mean and the time of the force at a time as they are.
        runs::DetectorSettings settings;
        runs::Limits limits;              // the peak's
        runs::ResultLimits resultLimits;  // the other results'
        std::vector<runs::Setup> setups;  // offered beside the page's settings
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
    [[nodiscard]] const runs::ResultLimits& resultLimits() const { return context_.resultLimits; }
    // The setups offered: a setup still offered under the name chosen stays chosen (and judges again when it
    // changed); when it is gone, the page's settings judge again.
    void setSetups(std::vector<runs::Setup> setups);
    // Draws the selected runs (all when none is selected) into `plot`, aligned at their start or peak.
    void drawOverlay(QCustomPlot& plot) const;
    [[nodiscard]] QString statisticsText() const;
    // The settings as a report lists them: each caption with its value as typed, `unit` after the forces.
    [[nodiscard]] std::vector<std::pair<QString, QString>> settingsShown(const QString& unit) const;
    // The decimals the file's values are shown with.
    [[nodiscard]] int shownDecimals() const;
    void retranslate();

    QComboBox* ComboBox_ReviewSetup = nullptr;  // the page's settings first, then each setup by name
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
    // The runs were judged again: with other settings, limits (limits()) or another file.
    void judged();

private:
    [[nodiscard]] QString text(const char* key) const;
    [[nodiscard]] QString number(double x, int decimals) const;
    [[nodiscard]] QString editText(double x) const;
    void takeSettings();
    // Puts the page's settings (0) or a setup (1 on) into the boxes and the judging, and judges again.
    void chooseSetup(int index);
    void showInBoxes();
    void fillList();

    Context context_;
    // The Tests page's, for going back to them from a setup.
    runs::DetectorSettings pageSettings_;
    runs::Limits pageLimits_;
    runs::ResultLimits pageResultLimits_;
    const review::SampleSeries* series_ = nullptr;
    review::ReviewRuns found_;
    std::vector<QLabel*> captions_;
    QLabel* setupCaption_ = nullptr;
    int chosen_ = 0;        // the item of ComboBox_ReviewSetup in force
    bool warning_ = false;  // a message is open: the box loses the focus and its edit finishes once more
};

}  // namespace tz::app
