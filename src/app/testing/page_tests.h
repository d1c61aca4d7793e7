#pragma once

class QComboBox;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QPushButton;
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

    QLabel* Label_Verdict = nullptr;  // PASS / FAIL LOW / FAIL HIGH, or the running peak
    QLabel* Label_VerdictPeak = nullptr;
    QTableView* Table_Runs = nullptr;
    QLabel* Label_RunStats = nullptr;
    QCustomPlot* Chart_RunHistogram = nullptr;

    QPushButton* Button_NewBatch = nullptr;
    QPushButton* Button_RunsExport = nullptr;
    QPushButton* Button_RunsReport = nullptr;
    QPushButton* Button_RunsFile = nullptr;
    QLineEdit* Edit_RunsFile = nullptr;
};

// Builds the page's controls with their Polish design texts on a new page widget (no parent yet).
[[nodiscard]] TestsPage BuildTestsPage();

}  // namespace tz::app
