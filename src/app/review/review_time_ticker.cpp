/*
 * Chooses how far apart the time axis's ticks stand and writes their labels. getTickStep tries
 * steps from small to large, measuring for each the very text that label would draw, and keeps the
 * step and the midnight flag in members. getTickLabel formats with those two, so QCustomPlot has
 * to ask for the step of a range before the labels of its ticks, as it does when it generates
 * ticks.
 */
#include "app/review/review_time_ticker.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace tz::app {

namespace {

constexpr double Day = 86400.0;
// The round steps of a clock, in seconds; beyond the last, whole days at 1, 2, 5 times a power of ten.
constexpr double ClockSteps[] = {0.001, 0.002, 0.005,  0.01,   0.02,   0.05,    0.1,     0.2,     0.5,
                                 1.0,   2.0,   5.0,    10.0,   15.0,   30.0,    60.0,    120.0,   300.0,
                                 600.0, 900.0, 1800.0, 3600.0, 7200.0, 10800.0, 21600.0, 43200.0, Day};

// Decimals of a second that tell ticks `step` apart.
int MillisecondDigits(double step) {
    // The 1e-9 lets a step that fell just short of a bound by rounding still count as that bound;
    // 0.2 gives 1 digit, 0.05 gives 2 and 0.002 gives 3.
    if (step >= 1.0 - 1e-9) {
        return 0;
    }
    return step >= 0.1 - 1e-9 ? 1 : step >= 0.01 - 1e-9 ? 2 : 3;
}

}  // namespace

QString ReviewTimeTicker::label(double t, double step, bool crossesMidnight) const {
    const auto ms = static_cast<long long>(std::llround(t * 1000.0));
    const int digits = MillisecondDigits(step);
    QString fraction;
    if (digits > 0) {
        // The second modulo keeps the part within 0 to 999 for times before 1970 too: -250 ms
        // gives 750. The digits are then cut, not rounded, so no carry into the seconds is needed.
        const long long part = ((ms % 1000) + 1000) % 1000;
        fraction = QStringLiteral(".") + QStringLiteral("%1").arg(part, 3, 10, QLatin1Char('0')).left(digits);
    }
    if (kind_ == Kind::Counted) {
        // Taken from the rounded milliseconds, not from `t`, so that a carry reaches the minutes:
        // 59.9996 s becomes 60000 ms and reads 0:01:00.
        const long long whole = static_cast<long long>(std::floor(static_cast<double>(ms) / 1000.0));
        return QStringLiteral("%1:%2:%3")
                   .arg(whole / 3600)
                   .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
                   .arg(whole % 60, 2, 10, QLatin1Char('0')) +
               fraction;
    }
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    const QString date = at.toString(QStringLiteral("dd.MM.yyyy"));
    if (kind_ == Kind::DateAndClock && step >= Day) {
        return date;
    }
    const QString time = at.toString(QStringLiteral("HH:mm:ss")) + fraction;
    // The date where the span shown crosses midnight, above the time.
    return kind_ == Kind::DateAndClock && crossesMidnight ? date + QLatin1Char('\n') + time : time;
}

int ReviewTimeTicker::labelWidth(const QString& text) const {
    const QFontMetrics metrics(axis_.tickLabelFont());
    int widest = 0;
    // A date above a time takes two lines, and the wider one decides.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

double ReviewTimeTicker::getTickStep(const QCPRange& range) {
    // Set before the early return and before `fits`, which measures labels with it. Seconds 86399
    // to 86401 lie on days 0 and 1, so they cross.
    crossesMidnight_ = std::floor(range.lower / Day) != std::floor(range.upper / Day);
    const double span = range.size();
    const double pixels = axis_.axisRect() != nullptr ? std::max(1, axis_.axisRect()->width()) : 1.0;
    // Written as a negation so that a NaN span is caught too; an infinite one would keep the loop
    // over days from ending.
    if (!(span > 0.0) || !std::isfinite(span)) {
        step_ = 1.0;
        return step_;
    }
    // Room between neighbours: two digits' width.
    const int gap = QFontMetrics(axis_.tickLabelFont()).horizontalAdvance(QStringLiteral("00"));
    const auto fits = [&](double step) {
        // The widest label of the span at this step: its ends are as long as any tick's between them.
        const int width = std::max(labelWidth(label(range.lower, step, crossesMidnight_)),
                                   labelWidth(label(range.upper, step, crossesMidnight_)));
        // With 600 pixels for 60 s, a step of 5 s leaves 50 pixels for a label and the gap.
        return step * pixels / span >= width + gap;
    };
    for (const double step : ClockSteps) {
        if (fits(step)) {
            step_ = step;
            return step_;
        }
    }
    for (double days = 2.0;; days *= 10.0) {
        for (const double factor : {1.0, 2.5, 5.0}) {
            const double step = days * factor * Day / 2.0;  // 1, 2.5, 5, 10 ... days
            // The second condition ends the search on an axis too narrow for its labels.
            if (fits(step) || step > span) {
                step_ = step;
                return step_;
            }
        }
    }
}

QString ReviewTimeTicker::getTickLabel(double tick, const QLocale& /*locale*/, QChar /*formatChar*/,
                                       int /*precision*/) {
    return label(tick, step_, crossesMidnight_);
}

}  // namespace tz::app
