/*
 * Creates the widgets of the Tests page and arranges them, without connecting a signal or reading
 * a setting. Each control is made as a child of the page and kept in the returned struct, then
 * placed in a row or grid. Three of the grids become tabs, and at the end one vertical layout
 * stacks the alert strip, the setup row, the tabs with the verdict, the table with the chart, the
 * statistics and the buttons. Small helpers create a control and give it its object name in one
 * step.
 */
#include "app/testing/page_tests.h"

#include "widgets/alert_strip.h"
#include "widgets/layout_shield.h"

#include <qcustomplot.h>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

namespace tz::app {

namespace {

// Pixels. It is the fixed width of the number boxes, and twice this is the least width of the
// result limits box.
constexpr int EditWidth = 60;

// Returns the same pointer with its own type, so that a control can be created, named and stored
// in one expression. The object names repeat the field names of TestsPage; keep the two alike, as
// a lookup by object name goes by these strings.
template <typename W>
W* named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* label(QWidget* page, const char* name, const QString& text) {
    return named(new QLabel(text, page), name);
}

// A width of 0 leaves the box to its layout, as for the operator, lot, station, comment and result
// limits boxes, which take text longer than a number.
QLineEdit* edit(QWidget* page, const char* name, int width = EditWidth) {
    auto* box = named(new QLineEdit(page), name);
    if (width > 0) {
        box->setFixedWidth(width);
    }
    box->setAutoFillBackground(true);
    return box;
}

QPushButton* button(QWidget* page, const char* name, const QString& text) {
    return named(new QPushButton(text, page), name);
}

}  // namespace

// The struct holds plain pointers and deletes nothing. TabSheet_Tests comes back without a parent,
// so the caller has to put it into a window or delete it; the controls go with it. A copy of the
// struct points to the same controls, and its pointers dangle once the page is gone.
TestsPage BuildTestsPage() {
    TestsPage p;
    auto* page = named(new QWidget, "TabSheet_Tests");
    p.TabSheet_Tests = page;

    p.Label_RunSetup = label(page, "Label_RunSetup", QStringLiteral("Ustawienie testu"));
    p.ComboBox_RunSetup = named(new QComboBox(page), "ComboBox_RunSetup");
    p.ComboBox_RunSetup->setMinimumWidth(120);
    // Entry 0 stands for no setup. Setups added later have to come after it, as the combo box is
    // otherwise empty here.
    p.ComboBox_RunSetup->addItem(QStringLiteral("(brak)"));
    p.Label_RunSetupChanged = label(page, "Label_RunSetupChanged", QStringLiteral("(zmienione)"));
    // Hidden explicitly, so that showing the page does not show it too: a child hidden this way
    // stays hidden until it is made visible itself.
    p.Label_RunSetupChanged->setVisible(false);
    p.Button_SetupSave = button(page, "Button_SetupSave", QStringLiteral("Zapisz"));
    p.Button_SetupSaveAs = button(page, "Button_SetupSaveAs", QStringLiteral("Zapisz jako..."));
    p.Button_SetupMore = button(page, "Button_SetupMore", QStringLiteral("..."));
    p.Button_SetupMore->setMaximumWidth(40);
    // setMenu does not take ownership, so the button is made the menu's parent and deletes it. The
    // actions belong to the menu.
    auto* more = new QMenu(p.Button_SetupMore);
    p.Action_SetupDelete = named(more->addAction(QStringLiteral("Usuń")), "Action_SetupDelete");
    p.Action_SetupImport = named(more->addAction(QStringLiteral("Importuj...")), "Action_SetupImport");
    p.Action_SetupExport = named(more->addAction(QStringLiteral("Eksportuj...")), "Action_SetupExport");
    p.Button_SetupMore->setMenu(more);
    // Like the other inner layouts, this row has no parent until it is added to the page's layout
    // near the end. The stretch of 1 gives spare width to the combo box, not to the buttons.
    auto* setupRow = new QHBoxLayout;
    setupRow->addWidget(p.Label_RunSetup);
    setupRow->addWidget(p.ComboBox_RunSetup, 1);
    setupRow->addWidget(p.Label_RunSetupChanged);
    for (QPushButton* b : {p.Button_SetupSave, p.Button_SetupSaveAs, p.Button_SetupMore}) {
        setupRow->addWidget(b);
    }

    p.Label_RunMode = label(page, "Label_RunMode", QStringLiteral("Rodzaj testu"));
    p.ComboBox_RunMode = named(new QComboBox(page), "ComboBox_RunMode");
    // The entries are pull, push, trigger input, with indexes 0, 1 and 2. Whatever goes by the
    // index depends on this order, so a new entry belongs at the end.
    p.ComboBox_RunMode->addItems({QStringLiteral("Rozciąganie (w górę)"), QStringLiteral("Ściskanie (w dół)"),
                                  QStringLiteral("Wejście wyzwalające")});
    p.Label_RunStart = label(page, "Label_RunStart", QStringLiteral("Początek S"));
    p.Edit_RunStart = edit(page, "Edit_RunStart");
    // The unit labels start empty, and nothing in this function fills them. They still get a grid
    // cell, so that a unit can appear later without a change of layout.
    p.Label_RunStartUnit = label(page, "Label_RunStartUnit", QString());
    p.Label_RunEnd = label(page, "Label_RunEnd", QStringLiteral("Koniec E"));
    p.Edit_RunEnd = edit(page, "Edit_RunEnd");
    p.Label_RunEndUnit = label(page, "Label_RunEndUnit", QString());
    p.Label_RunHold = label(page, "Label_RunHold", QStringLiteral("Podtrzymanie H [s]"));
    p.Edit_RunHold = edit(page, "Edit_RunHold");
    p.Label_RunMinDuration = label(page, "Label_RunMinDuration", QStringLiteral("Min. czas M [s]"));
    p.Edit_RunMinDuration = edit(page, "Edit_RunMinDuration");
    p.Label_RunLow = label(page, "Label_RunLow", QStringLiteral("Granica dolna"));
    p.Edit_RunLow = edit(page, "Edit_RunLow");
    p.Label_RunLowUnit = label(page, "Label_RunLowUnit", QString());
    p.Label_RunHigh = label(page, "Label_RunHigh", QStringLiteral("Granica górna"));
    p.Edit_RunHigh = edit(page, "Edit_RunHigh");
    p.Label_RunHighUnit = label(page, "Label_RunHighUnit", QString());

    p.Label_RunBreak = label(page, "Label_RunBreak", QStringLiteral("Zerwanie"));
    p.ComboBox_RunBreak = named(new QComboBox(page), "ComboBox_RunBreak");
    // Index 0 is off, 1 the sharp fall by X % within Y ms, 2 the drop to P % of the peak. The
    // percent box below serves as X for the one and as P for the other; the time window belongs to
    // the sharp fall.
    p.ComboBox_RunBreak->addItems({QStringLiteral("wyłączone"), QStringLiteral("nagły spadek o X % w Y ms"),
                                   QStringLiteral("spadek do P % szczytu")});
    p.Label_RunBreakPercent = label(page, "Label_RunBreakPercent", QStringLiteral("X / P [%]"));
    p.Edit_RunBreakPercent = edit(page, "Edit_RunBreakPercent");
    p.Label_RunBreakWindow = label(page, "Label_RunBreakWindow", QStringLiteral("Y [ms]"));
    p.Edit_RunBreakWindow = edit(page, "Edit_RunBreakWindow");
    p.Label_RunActivate = label(page, "Label_RunActivate", QStringLiteral("Aktywacja"));
    p.Edit_RunActivate = edit(page, "Edit_RunActivate");
    p.Label_RunActivateUnit = label(page, "Label_RunActivateUnit", QString());
    p.Label_RunResultLimits = label(page, "Label_RunResultLimits", QStringLiteral("Wyniki"));
    p.Edit_RunResultLimits = edit(page, "Edit_RunResultLimits", 0);
    // With width 0 above, the box has no fixed size: it starts at 120 pixels or more and grows
    // over the columns it spans.
    p.Edit_RunResultLimits->setMinimumWidth(2 * EditWidth);

    // Six columns, used as two groups of caption, box and unit: 0 to 2 and 3 to 5. The mode list
    // spans columns 1 to 5, beside its caption.
    auto* settings = new QGridLayout;
    settings->setHorizontalSpacing(6);
    settings->setVerticalSpacing(3);
    settings->addWidget(p.Label_RunMode, 0, 0);
    settings->addWidget(p.ComboBox_RunMode, 0, 1, 1, 5);
    // Fills one group starting at column c, so row(1, 3, ...) uses columns 3, 4 and 5. A null unit
    // leaves its cell empty, and the boxes of both groups stay in line.
    const auto row = [settings](int r, int c, QLabel* caption, QLineEdit* box, QLabel* unit) {
        settings->addWidget(caption, r, c);
        settings->addWidget(box, r, c + 1);
        if (unit) {
            settings->addWidget(unit, r, c + 2);
        }
    };
    row(1, 0, p.Label_RunStart, p.Edit_RunStart, p.Label_RunStartUnit);
    row(1, 3, p.Label_RunEnd, p.Edit_RunEnd, p.Label_RunEndUnit);
    row(2, 0, p.Label_RunHold, p.Edit_RunHold, nullptr);
    row(2, 3, p.Label_RunMinDuration, p.Edit_RunMinDuration, nullptr);
    row(3, 0, p.Label_RunLow, p.Edit_RunLow, p.Label_RunLowUnit);
    row(3, 3, p.Label_RunHigh, p.Edit_RunHigh, p.Label_RunHighUnit);
    // Row 4 holds nothing and takes the spare height, which keeps rows 0 to 3 together at the top
    // of the tab.
    settings->setRowStretch(4, 1);

    auto* results = new QGridLayout;
    results->setHorizontalSpacing(6);
    results->setVerticalSpacing(3);
    results->addWidget(p.Label_RunBreak, 0, 0);
    results->addWidget(p.ComboBox_RunBreak, 0, 1, 1, 5);
    results->addWidget(p.Label_RunBreakPercent, 1, 0);
    results->addWidget(p.Edit_RunBreakPercent, 1, 1);
    // Starts at column 3 although column 2 is empty in this row: column 2 belongs to the unit of
    // the activation force one row below.
    results->addWidget(p.Label_RunBreakWindow, 1, 3);
    results->addWidget(p.Edit_RunBreakWindow, 1, 4);
    results->addWidget(p.Label_RunActivate, 2, 0);
    results->addWidget(p.Edit_RunActivate, 2, 1);
    results->addWidget(p.Label_RunActivateUnit, 2, 2);
    results->addWidget(p.Label_RunResultLimits, 3, 0);
    results->addWidget(p.Edit_RunResultLimits, 3, 1, 1, 5);
    // No control sits in column 5 alone. Only the break list and the result limits box reach into
    // it, so spare width goes to these two and the number boxes keep their places.
    results->setColumnStretch(5, 1);
    results->setRowStretch(4, 1);

    p.Label_RunOperator = label(page, "Label_RunOperator", QStringLiteral("Operator"));
    p.Edit_RunOperator = edit(page, "Edit_RunOperator", 0);
    p.Label_RunLot = label(page, "Label_RunLot", QStringLiteral("Partia"));
    p.Edit_RunLot = edit(page, "Edit_RunLot", 0);
    p.Label_RunStation = label(page, "Label_RunStation", QStringLiteral("Stanowisko"));
    p.Edit_RunStation = edit(page, "Edit_RunStation", 0);
    p.Label_BatchComment = label(page, "Label_BatchComment", QStringLiteral("Uwagi do serii"));
    p.Edit_BatchComment = edit(page, "Edit_BatchComment", 0);
    auto* who = new QGridLayout;
    who->setHorizontalSpacing(6);
    who->setVerticalSpacing(3);
    // The order of the pairs is the order of the rows on the tab. A further field needs only one
    // more pair here, beside its own controls.
    const std::pair<QLabel*, QLineEdit*> whoRows[] = {{p.Label_RunOperator, p.Edit_RunOperator},
                                                      {p.Label_RunLot, p.Edit_RunLot},
                                                      {p.Label_RunStation, p.Edit_RunStation},
                                                      {p.Label_BatchComment, p.Edit_BatchComment}};
    int whoRow = 0;
    for (const auto& [caption, box] : whoRows) {
        who->addWidget(caption, whoRow, 0);
        // The row number advances only after caption and box are both in place. After the loop it
        // is 4, the first free row, which then takes the spare height.
        who->addWidget(box, whoRow++, 1);
    }
    who->setRowStretch(whoRow, 1);

    p.PageControl_RunSettings = named(new QTabWidget(page), "PageControl_RunSettings");
    p.PageControl_RunSettings->setDocumentMode(true);
    // Turns a finished grid into a tab. The controls were created as children of the page;
    // setLayout moves them under the new tab, and addTab hands the tab to the tab control. The
    // grid must already hold its controls, and belongs to the tab afterwards.
    const auto sheet = [&p](const char* name, const QString& caption, QGridLayout* grid) {
        auto* tab = named(new QWidget, name);
        grid->setContentsMargins(2, 4, 2, 0);
        tab->setLayout(grid);
        p.PageControl_RunSettings->addTab(tab, caption);
        return tab;
    };
    // The order of these three calls is the order of the tabs.
    p.TabSheet_RunDetection = sheet("TabSheet_RunDetection", QStringLiteral("Przebieg"), settings);
    p.TabSheet_RunResults = sheet("TabSheet_RunResults", QStringLiteral("Zerwanie i wyniki"), results);
    p.TabSheet_RunOperator = sheet("TabSheet_RunOperator", QStringLiteral("Operator i partia"), who);

    p.Label_Verdict = label(page, "Label_Verdict", QStringLiteral("---"));
    p.Label_Verdict->setAlignment(Qt::AlignCenter);
    // The label fills its background from its palette, so a colour set there shows as a field
    // behind the verdict.
    p.Label_Verdict->setAutoFillBackground(true);
    // A floor of 170 by 62 pixels: a short text such as the dashes does not shrink the field,
    // while a longer one may still widen it.
    p.Label_Verdict->setMinimumSize(170, 62);
    QFont verdictFont(QStringLiteral("Arial"), 22, QFont::Bold);
    p.Label_Verdict->setFont(verdictFont);
    p.Label_VerdictPeak = label(page, "Label_VerdictPeak", QString());
    p.Label_VerdictPeak->setAlignment(Qt::AlignCenter);
    p.Label_VerdictPeak->setFont(QFont(QStringLiteral("Arial"), 13, QFont::Bold));
    auto* verdict = new QVBoxLayout;
    verdict->addWidget(p.Label_Verdict);
    verdict->addWidget(p.Label_VerdictPeak);
    // Takes the height left beside the tabs, so that the verdict and its peak stay at the top.
    verdict->addStretch(1);

    auto* top = new QHBoxLayout;
    top->addWidget(p.PageControl_RunSettings, 1);
    top->addSpacing(6);
    top->addLayout(verdict);

    p.Table_Runs = named(new QTableView(page), "Table_Runs");
    p.Table_Runs->verticalHeader()->setVisible(false);
    p.Table_Runs->verticalHeader()->setDefaultSectionSize(20);
    // The columns share the full width between them. In this mode neither the user nor a call to
    // resize a section can change a single column.
    p.Table_Runs->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // A click selects a whole run, and the next setting keeps the cells from being edited in
    // place.
    p.Table_Runs->setSelectionBehavior(QAbstractItemView::SelectRows);
    p.Table_Runs->setEditTriggers(QAbstractItemView::NoEditTriggers);
    p.Chart_RunHistogram = named(new QCustomPlot(page), "Chart_RunHistogram");
    p.Chart_RunHistogram->setMinimumWidth(190);
    p.Label_RunStatsResult = label(page, "Label_RunStatsResult", QStringLiteral("Statystyka"));
    p.ComboBox_RunStatsResult = named(new QComboBox(page), "ComboBox_RunStatsResult");
    // The list is still empty here; with this policy its width follows the entries as they are
    // added.
    p.ComboBox_RunStatsResult->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    p.ComboBox_RunChartKind = named(new QComboBox(page), "ComboBox_RunChartKind");
    // Entry 0 is the histogram, entry 1 the control chart. Both pictures share the one plot widget
    // below, so whoever draws one has to clear away the other.
    p.ComboBox_RunChartKind->addItems({QStringLiteral("Histogram"), QStringLiteral("Karta kontrolna")});
    auto* pictureChoice = new QHBoxLayout;
    pictureChoice->addWidget(p.Label_RunStatsResult);
    pictureChoice->addWidget(p.ComboBox_RunStatsResult, 1);
    pictureChoice->addWidget(p.ComboBox_RunChartKind, 1);
    auto* picture = new QVBoxLayout;
    picture->setSpacing(3);
    picture->addLayout(pictureChoice);
    picture->addWidget(p.Chart_RunHistogram, 1);
    auto* middle = new QHBoxLayout;
    // Table and picture share the width 5 to 3: of 800 pixels about 500 go to the table, as long
    // as the plot keeps its 190.
    middle->addWidget(p.Table_Runs, 5);
    middle->addLayout(picture, 3);

    p.Label_RunStats = label(page, "Label_RunStats", QString());
    // Long statistics wrap instead of widening the page. The shield around the label, further
    // down, is given the height of two text lines and 4 pixels.
    p.Label_RunStats->setWordWrap(true);

    // The & marks the key that works with Alt: N, E, R and S for these four buttons. The letters
    // have to stay different from each other.
    p.Button_NewBatch = named(new QPushButton(QStringLiteral("&Nowa seria"), page), "Button_NewBatch");
    p.Button_RunsExport = named(new QPushButton(QStringLiteral("&Eksport CSV"), page), "Button_RunsExport");
    p.Button_RunsReport = named(new QPushButton(QStringLiteral("Zapisz &raport"), page), "Button_RunsReport");
    p.Button_RunsFile = named(new QPushButton(QStringLiteral("Plik &serii..."), page), "Button_RunsFile");
    p.Edit_RunsFile = named(new QLineEdit(page), "Edit_RunsFile");
    // The file name can be selected and copied here but not typed; it changes only through code.
    p.Edit_RunsFile->setReadOnly(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(p.Button_NewBatch);
    buttons->addWidget(p.Button_RunsExport);
    buttons->addWidget(p.Button_RunsReport);
    buttons->addSpacing(8);
    buttons->addWidget(p.Button_RunsFile);
    buttons->addWidget(p.Edit_RunsFile, 1);

    p.Strip_RunsFile = named(new widgets::AlertStrip(page), "Strip_RunsFile");

    // Created with the page as its parent, so it is installed at once, and the rows added below
    // come under the page with it. The strip goes first to lie across the top; only the middle row
    // has a stretch, so a taller window gives its height to the table and the picture.
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(p.Strip_RunsFile);
    layout->addLayout(setupRow);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    // The statistics change with every run: in a place of their own height, so that the new text does not lay
    // out and repaint the whole window.
    layout->addWidget(
        new widgets::LayoutShield(p.Label_RunStats, 2 * p.Label_RunStats->fontMetrics().height() + 4, page));
    layout->addLayout(buttons);
    return p;
}

}  // namespace tz::app
