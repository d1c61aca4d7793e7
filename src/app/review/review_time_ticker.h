#pragma once

#include <qcustomplot.h>

#include <QString>

namespace tz::app {

// Ticks of the review's time axis at round clock steps (1, 2, 5 ms ... 1, 2, 5, 10, 15, 30 s, 1, 2, 5 ...
// 30 min, 1, 2, 3, 6, 12 h, days), the smallest step whose labels, as wide as the axis's font draws them,
// stand apart at the axis's width: whatever the zoom, the size of the window or the scale of the desktop,
// no label runs into the next, and each tells its tick from its neighbours (milliseconds where the step
// needs them). Times are seconds: of the clock (since 1970, the log's own clock read as UTC) or counted
// from the log's first record.
class ReviewTimeTicker : public QCPAxisTicker {
public:
    enum class Kind { Counted, Clock, DateAndClock };

    ReviewTimeTicker(QCPAxis& axis, Kind kind) : axis_(axis), kind_(kind) {}

    // The label of time `t` for ticks `step` seconds apart.
    [[nodiscard]] QString label(double t, double step, bool crossesMidnight) const;

protected:
    double getTickStep(const QCPRange& range) override;
    int getSubTickCount(double /*tickStep*/) override { return 0; }
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;

private:
    [[nodiscard]] int labelWidth(const QString& text) const;

    QCPAxis& axis_;
    Kind kind_;
    double step_ = 1.0;
    bool crossesMidnight_ = false;
};

}  // namespace tz::app
