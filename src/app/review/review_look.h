#pragma once

// The review window's texts (message keys) and steps: shared by the files that build it, load the log, show
// it and export it.

#include <QColor>

namespace tz::app::review_look {

inline constexpr char TitleKey[] = "IDS_301";
inline constexpr char PngKey[] = "IDS_302";
inline constexpr char CsvKey[] = "IDS_303";
inline constexpr char FollowKey[] = "IDS_304";
inline constexpr char CancelKey[] = "IDS_305";
inline constexpr char RateKey[] = "IDS_306";
inline constexpr char RecordsKey[] = "IDS_307";
inline constexpr char SkippedKey[] = "IDS_308";
inline constexpr char CannotOpenKey[] = "IDS_309";
inline constexpr char NoRecordsKey[] = "IDS_310";
inline constexpr char CancelledKey[] = "IDS_311";
inline constexpr char CursorKey[] = "IDS_312";
inline constexpr char ShownKey[] = "IDS_313";
inline constexpr char ReadErrorKey[] = "IDS_314";
inline constexpr char ValueAxisKey[] = "IDS_124";
inline constexpr char FilterPngKey[] = "IDS_131";
inline constexpr char FilterCsvKey[] = "IDS_132";
inline constexpr char FilterPdfKey[] = "IDS_155";
inline constexpr char ReportKey[] = "IDS_327";
inline constexpr char TimeAxisKey[] = "IDS_123";
inline constexpr char PeakKey[] = "IDS_147";
inline constexpr char CountKey[] = "IDS_169";
inline constexpr char OverlayKey[] = "IDS_324";
inline constexpr char NoRunsKey[] = "IDS_533";
inline constexpr char DrawingReportKey[] = "IDS_534";
inline constexpr char LowLimitKey[] = "IDS_322";
inline constexpr char HighLimitKey[] = "IDS_323";

// The plot's graphs of the peak's lower and upper limit, after the curve (0) and the peak of the run clicked (1).
inline constexpr int LowLimitGraph = 2;
inline constexpr int HighLimitGraph = 3;
// The limits' lines, dash and dot, as on the Chart page: apart from the curve's blue and the failed runs' red.
inline constexpr QRgb LimitColour = 0x8E24AA;

// The window's size where its screen has room for it.
inline constexpr int DesignWidth = 1100;
inline constexpr int DesignHeight = 600;
inline constexpr int FollowIntervalMs = 500;
inline constexpr double SmallestSpanSeconds = 0.02;
inline constexpr double KeyZoomFactor = 0.5;
inline constexpr double KeyPanShare = 0.2;

}  // namespace tz::app::review_look
