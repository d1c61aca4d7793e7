#pragma once

#include <qcustomplot.h>

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tz::app {

// Ticks of the time axis: one at each end of the span and evenly between, each labelled with the clock's time
// there. The axis holds milliseconds before the frame's end, so it stands still while its labels follow the
// clock.
class ClockTicker : public QCPAxisTicker {
public:
    // True when a label would read differently.
    bool set(std::int64_t endMs, int ticks, const char* format) {
        const QString f = QString::fromLatin1(format);
        const bool changed = ticks != ticks_ || f != format_ || label(endMs, 0.0) != label(endMs_, 0.0);
        endMs_ = endMs;
        ticks_ = std::max(2, ticks);
        format_ = f;
        return changed;
    }

protected:
    double getTickStep(const QCPRange& range) override { return range.size() / (ticks_ - 1); }
    int getSubTickCount(double /*tickStep*/) override { return 0; }
    QVector<double> createTickVector(double /*tickStep*/, const QCPRange& range) override {
        // Whole milliseconds, so that the ends fall on the range's ends exactly.
        const std::int64_t span = std::llround(range.size());
        const double end = range.upper;
        QVector<double> ticks;
        ticks.reserve(ticks_);
        for (int k = 0; k < ticks_; ++k) {
            ticks.append(end - static_cast<double>(span - span * k / (ticks_ - 1)));
        }
        return ticks;
    }
    QString getTickLabel(double tick, const QLocale& /*locale*/, QChar /*formatChar*/, int /*precision*/) override {
        return label(endMs_, tick);
    }

private:
    [[nodiscard]] QString label(std::int64_t endMs, double tick) const {
        return QDateTime::fromMSecsSinceEpoch(endMs + std::llround(tick)).toString(format_);
    }

    std::int64_t endMs_ = 0;
    int ticks_ = 2;
    QString format_ = QStringLiteral("hh:mm:ss");
};

}  // namespace tz::app
