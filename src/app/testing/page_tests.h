#pragma once

class QAction;
class QComboBox;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QWidget;

namespace tz::widgets {
class AlertStrip;
}

namespace tz::app {

// The Tests page: each pull or push of a test stand judged by its peak, the batch's runs, their statistics
// and distribution. The page owns its controls (through Qt's parent chain); TestsBinding brings them to life.
struct TestsPage {
    QWidget* TabSheet_Tests = nullptr;
    // The named test setups: one chosen, its settings in the boxes below; changed until saved or left.
    QLabel* Label_RunSetup = nullptr;
    QComboBox* ComboBox_RunSetup = nullptr;  // "(none)" first, then the setups by name
    QLabel* Label_RunSetupChanged = nullptr;
    QPushButton* Button_SetupSave = nullptr;
    QPushButton* Button_SetupSaveAs = nullptr;
    // Delete, Import..., Export... in the menu of the button beside Save as...
    QPushButton* Button_SetupMore = nullptr;
    QAction* Action_SetupDelete = nullptr;
    QAction* Action_SetupImport = nullptr;
    QAction* Action_SetupExport = nullptr;
    // The settings on three pages: how runs are told and judged by their peak; break detection and the other
    // results; who tests what.
    QTabWidget* PageControl_RunSettings = nullptr;
    QWidget* TabSheet_RunDetection = nullptr;
    QWidget* TabSheet_RunResults = nullptr;
    QWidget* TabSheet_RunOperator = nullptr;
    // Across the top while the runs file cannot take the runs, or the batch lacks run numbers.
    widgets::AlertStrip* Strip_RunsFile = nullptr;

    QLabel* Label_RunMode = nullptr;
    QComboBox* ComboBox_RunMode = nullptr;  // pull (up), push (down), trigger input
    QLabel* Label_RunStart = nullptr;
    QLineEdit* Edit_RunStart = nullptr;
    QLabel* Label_RunStartUnit = nullptr;
    QLabel* Label_RunEnd = nullptr;
    QLineEdit* Edit_RunEnd = nullptr;
    QLabel* Label_RunEndUnit = nullptr;
    QLabel* Label_RunHold = nullptr;
    QLineEdit* Edit_RunHold = nullptr;
    QLabel* Label_RunMinDuration = nullptr;
    QLineEdit* Edit_RunMinDuration = nullptr;
    QLabel* Label_RunLow = nullptr;
    QLineEdit* Edit_RunLow = nullptr;
    QLabel* Label_RunLowUnit = nullptr;
    QLabel* Label_RunHigh = nullptr;
    QLineEdit* Edit_RunHigh = nullptr;
    QLabel* Label_RunHighUnit = nullptr;
    // Break detection: off, a sharp break (a fall by X % of the peak within Y ms), a drop to P % of the peak;
    // from the activation force on (empty: S).
    QLabel* Label_RunBreak = nullptr;
    QComboBox* ComboBox_RunBreak = nullptr;
    QLabel* Label_RunBreakPercent = nullptr;
    QLineEdit* Edit_RunBreakPercent = nullptr;
    QLabel* Label_RunBreakWindow = nullptr;
    QLineEdit* Edit_RunBreakWindow = nullptr;
    QLabel* Label_RunActivate = nullptr;
    QLineEdit* Edit_RunActivate = nullptr;
    QLabel* Label_RunActivateUnit = nullptr;
    // The results judged beside the peak with their limits, as tz480k runs --limit takes them:
    // "break=400..500 mean[0.5..1]=..12 impulse=300+-20".
    QLabel* Label_RunResultLimits = nullptr;
    QLineEdit* Edit_RunResultLimits = nullptr;
    // Who tests which lot where, carried into every run; a comment for the batch.
    QLabel* Label_RunOperator = nullptr;
    QLineEdit* Edit_RunOperator = nullptr;
    QLabel* Label_RunLot = nullptr;
    QLineEdit* Edit_RunLot = nullptr;
    QLabel* Label_RunStation = nullptr;
    QLineEdit* Edit_RunStation = nullptr;
    QLabel* Label_BatchComment = nullptr;
    QLineEdit* Edit_BatchComment = nullptr;

    QLabel* Label_Verdict = nullptr;  // PASS / FAIL LOW / FAIL HIGH, or the running peak
    QLabel* Label_VerdictPeak = nullptr;
    QTableView* Table_Runs = nullptr;
    QLabel* Label_RunStats = nullptr;
    QCustomPlot* Chart_RunHistogram = nullptr;
    // The result the statistics, the histogram and the control chart are of (the peak first), and which of
    // the two pictures is shown.
    QLabel* Label_RunStatsResult = nullptr;
    QComboBox* ComboBox_RunStatsResult = nullptr;
    QComboBox* ComboBox_RunChartKind = nullptr;  // histogram, control chart

    QPushButton* Button_NewBatch = nullptr;
    QPushButton* Button_RunsExport = nullptr;
    QPushButton* Button_RunsReport = nullptr;
    QPushButton* Button_RunsFile = nullptr;
    QLineEdit* Edit_RunsFile = nullptr;
};

// Builds the page's controls with their Polish design texts on a new page widget (no parent yet).
[[nodiscard]] TestsPage BuildTestsPage();

}  // namespace tz::app
