#pragma once

// How the Chart page looks and which texts it takes: shared by the files that build it, draw it and export it.

#include "app/chart/page_chart.h"
#include "app/window/window_layout.h"

#include <QColor>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>

namespace tz::app::chart_look {

inline constexpr unsigned CurveColour = 0x1F5FBF;
inline constexpr unsigned P1Colour = 0xE08A00;
inline constexpr unsigned P2Colour = 0xC0392B;
// The runs' limits: apart from the thresholds, the curve and the peaks' markers.
inline constexpr unsigned LimitColour = 0x8E24AA;
inline constexpr int BandAlpha = 45;
inline constexpr unsigned HighestColour = 0xC0392B;
inline constexpr unsigned LowestColour = 0x1E8449;
inline constexpr qreal MarkerSize = 9.0;
inline constexpr unsigned RunPassedColour = 0x9ACD32;
inline constexpr unsigned RunFailedColour = 0xFD7C66;
// The marks of the last hour of runs at one a second; older ones make room.
inline constexpr std::size_t MaxRunMarks = 3600;
inline constexpr int ValueDigits = 6;  // as the live display writes the value
inline constexpr int FixedValueTicks = 6;
inline constexpr int EditWidth = 70;
inline constexpr unsigned GridColour = 0xD9D9D9;
inline constexpr unsigned AxisColour = 0x8C8C8C;
inline constexpr int LabelGap = 4;  // between a peak's marker and its text
inline constexpr int LabelPadding = 2;
inline constexpr int LabelGroundAlpha = 210;
inline constexpr double DenseCurveHeights =
    100.0;  // the curve's rise and fall, in plot heights, beyond which it is dense

// Message keys of the texts that change with the page's state.
inline constexpr char SeriesKey[] = "IDS_122";
inline constexpr char TimeAxisKey[] = "IDS_123";
inline constexpr char ValueAxisKey[] = "IDS_124";
inline constexpr char HighestKey[] = "IDS_125";
inline constexpr char LowestKey[] = "IDS_126";
inline constexpr char NoDataKey[] = "IDS_128";
inline constexpr char PausedKey[] = "IDS_130";
inline constexpr char FilterPngKey[] = "IDS_131";
inline constexpr char FilterCsvKey[] = "IDS_132";
inline constexpr char LowLimitKey[] = "IDS_322";  // as the limit boxes of a review are captioned
inline constexpr char HighLimitKey[] = "IDS_323";
inline constexpr qint64 MaxRedrawIntervalMs = 1000;

// Ticks of the time axis and the form of their labels, per span.
struct TimeAxisLook {
    int ticks;
    const char* format;
};
inline constexpr std::array<TimeAxisLook, ChartPage::SpansMs.size()> TimeAxisLooks{
    {{6, "hh:mm:ss"}, {7, "hh:mm:ss"}, {6, "hh:mm"}, {7, "hh:mm"}}};
inline constexpr const char* SpanItems[] = {"10 s", "1 min", "10 min", "1 h"};

inline QColor colour(unsigned value, int alpha = 255) {
    QColor c = rgb(value);
    c.setAlpha(alpha);
    return c;
}

inline QString localTime(std::int64_t ms, bool withMilliseconds) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(withMilliseconds ? QStringLiteral("hh:mm:ss.zzz")
                                                                        : QStringLiteral("hh:mm:ss"));
}

}  // namespace tz::app::chart_look
