/*
 * Keeps the Chart page's wording as one constant table of key, Polish text and English text, and
 * hands it out as a read-only view.
 */
#include "app/chart_texts.h"

namespace tz::app {

namespace {

// The columns are filled by position, so Polish must stay before English. Keys such as
// Label_ChartSpan equal the object names that ChartPage gives its controls; for Edit_ChartMin and
// Edit_ChartMax the text is the tooltip, not the content.
constexpr lang::MessageText Texts[] = {
    {"TabSheet_Chart", "Wykres", "Chart"},
    {"Label_ChartSpan", "Zakres czasu", "Time span"},
    {"Label_ChartScale", "Skala", "Scale"},
    {"ChartScaleAuto", "Automatyczna", "Automatic"},
    {"ChartScaleFixed", "Stała", "Fixed"},
    {"Edit_ChartMin", "Dolna granica skali", "Lower end of the scale"},
    {"Edit_ChartMax", "Górna granica skali", "Upper end of the scale"},
    {"Button_ChartPause", "Pauza", "Pause"},
    {"ChartResume", "Wznów", "Resume"},
    {"Button_ChartPng", "Zapisz PNG", "Save PNG"},
    {"Button_ChartCsv", "Zapisz CSV", "Save CSV"},
    {"ChartSeriesValue", "Pomiar", "Measurement"},
    {"ChartAxisTime", "Czas", "Time"},
    {"ChartAxisValue", "Wartość", "Value"},
    {"ChartHighest", "Maks.", "Max"},
    {"ChartLowest", "Min.", "Min"},
    {"ChartAt", "o", "at"},
    {"ChartNoData", "Brak pomiarów w pokazanym zakresie", "No measurements in the span shown"},
    {"ChartCursor", "Kursor", "Cursor"},
    {"ChartPaused", "Wstrzymano", "Paused"},
    {"ChartFilterPng", "Obrazy PNG (*.png)", "PNG pictures (*.png)"},
    {"ChartFilterCsv", "Pliki CSV (*.csv)", "CSV files (*.csv)"},
    {"ChartCannotWrite", "Nie można zapisać pliku", "Cannot write the file"},
    {"ChartReplace", "Plik już istnieje. Zastąpić go?", "The file exists already. Replace it?"},
    {"ChartRangeHint", "Podaj dwie liczby, mniejszą po lewej", "Enter two numbers, the smaller on the left"},
};

}  // namespace

// The view points into static storage and stays valid while the program runs; its length comes
// from the array, so a new row needs no count changed.
std::span<const lang::MessageText> ChartTexts() {
    return Texts;
}

}  // namespace tz::app
