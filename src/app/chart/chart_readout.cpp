// The read-out under the mouse: the measurement nearest in time to the point of the plot it is over.
#include "app/chart/page_chart.h"

#include "app/chart/chart_look.h"

#include <qcustomplot.h>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tz::app {

using namespace chart_look;

bool ChartPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ChartView) {
        if (event->type() == QEvent::MouseMove) {
            showCursorAt(static_cast<QMouseEvent*>(event)->position());
        } else if (event->type() == QEvent::Leave) {
            Label_ChartCursor->clear();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChartPage::showCursorAt(QPointF viewPos) {
    if (!QRectF(plotArea()).contains(viewPos) || curve_.sampleCount == 0) {
        Label_ChartCursor->clear();
        return;
    }
    // The measurement nearest in time to the point under the mouse.
    const std::int64_t t = spanEndMs_ + std::llround(ChartView->xAxis->pixelToCoord(viewPos.x()));
    const std::size_t first = curve_.firstIndex;
    const std::size_t last = first + curve_.sampleCount;
    std::size_t i = std::clamp(history_.lowerBound(t), first, last - 1);
    if (i > first && std::llabs(history_.timeAt(i - 1) - t) <= std::llabs(history_.timeAt(i) - t)) {
        --i;
    }
    const history::Sample s = history_.at(i);
    Label_ChartCursor->setText(localTime(s.timeMs, true) + QStringLiteral("   ") + valueText(s.value) + unitSuffix());
}

}  // namespace tz::app
