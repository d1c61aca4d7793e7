// The Chart page at its longest span with a full hour of history (360,000 samples at 100 a second): the time
// of one frame in CPU time of the user-interface thread, split into the decimation alone, the update of the
// chart's series and axes, and the repaint. The process is pinned to one core unless --all-cores is given.
// --span picks the span by its place in the span list (0 = 10 s .. 3 = 1 h, the default).
// Usage: bench_chart_page [--frames N] [--span INDEX] [--all-cores]

#include "app/application.h"
#include "app/chart/page_chart.h"
#include "app/window/dialogs.h"
#include "device/meter_model.h"
#include "frame_timing.h"
#include "history/decimation.h"
#include "lang/translator.h"
#include "widgets/fonts.h"
#include "widgets/svg_pictures.h"

#include <qcustomplot.h>
#include <QComboBox>
#include <QElapsedTimer>

#include <sched.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

namespace {

using namespace tz;

class NoDialogs : public app::Dialogs {
public:
    QMessageBox::StandardButton messageBox(QWidget*, const QString&, const QString&, QMessageBox::StandardButtons,
                                           QMessageBox::Icon) override {
        return QMessageBox::Ok;
    }
    QString saveFileName(QWidget*, const QString&) override { return {}; }
    QString openFileName(QWidget*, const QString&) override { return {}; }
    std::optional<QString> askText(QWidget*, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
};

using tz::bench::Figures;
using tz::bench::timeFrames;

}  // namespace

int main(int argc, char** argv) {
    int frames = 100;
    bool allCores = false;
    int spanIndex = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--span") == 0 && i + 1 < argc) {
            spanIndex = std::clamp(std::atoi(argv[++i]), 0, static_cast<int>(app::ChartPage::SpansMs.size()) - 1);
        } else if (std::strcmp(argv[i], "--all-cores") == 0) {
            allCores = true;
        }
    }
    tz::bench::PrepareFrameBench(allCores);
    app::Application application(argc, argv);
    widgets::initResources();
    widgets::installFontSubstitutions();

    const std::uint8_t decimals = 2;
    const numtext::Separators separators{".", ","};
    QComboBox unit;
    unit.addItem(QStringLiteral("N   - Niutony"));
    NoDialogs dialogs;
    lang::Translator translator;
    app::ChartPage page({decimals, separators, &unit, dialogs, translator,
                         [](const history::Sample&, std::int32_t) { return std::string(); }});
    page.resize(564, 560);  // the page's place in the window
    page.show();
    page.setThresholds(app::Thresholds{500.0f, 800.0f, 10.0f});

    // A full hour ending now: the simulated meter's force with some noise, at 100 samples a second.
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    constexpr int Samples = 360'000;
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0.0f, 2.0f);
    for (int i = 0; i < Samples; ++i) {
        page.history().append(now - (Samples - i) * 10,
                              static_cast<float>(device::MeterModel::forceAt(i * 0.01)) + noise(random), 0);
    }
    page.ComboBox_ChartSpan->setCurrentIndex(spanIndex);
    const std::int64_t span = app::ChartPage::SpansMs[static_cast<std::size_t>(spanIndex)];
    QCoreApplication::processEvents();

    const std::int64_t end = now;
    const int columns = static_cast<int>(page.plotArea().width());
    history::Curve curve;
    const Figures decimation =
        timeFrames(frames, [&] { history::DecimateSpan(page.history(), end - span, end, columns, curve); });
    const Figures update = timeFrames(frames, [&] { page.redraw(); });
    const Figures frame = timeFrames(frames, [&] {
        page.redraw();
        page.ChartView->repaint();
    });
    // The page draws only its curve and markers antialiased; this is the cost of the whole plot antialiased.
    page.ChartView->setAntialiasedElements(QCP::aeAll);
    const Figures smooth = timeFrames(frames, [&] {
        page.redraw();
        page.ChartView->repaint();
    });
    page.ChartView->setAntialiasedElements(QCP::aeNone);
    const Figures idle = timeFrames(frames, [&] { page.ChartView->repaint(); });

    std::printf("samples %d, plot columns %d, points drawn %zu, history %.1f MB\n", Samples, columns,
                page.curve().points.size(), static_cast<double>(page.history().memoryBytes()) / 1e6);
    std::printf("%-34s median %7.3f ms   worst %7.3f ms\n", "decimation (full buffer)", decimation.medianMs,
                decimation.worstMs);
    std::printf("%-34s median %7.3f ms   worst %7.3f ms\n", "decimation + series and axes", update.medianMs,
                update.worstMs);
    std::printf("%-34s median %7.3f ms   worst %7.3f ms\n", "whole frame (with repaint)", frame.medianMs,
                frame.worstMs);
    std::printf("%-34s median %7.3f ms   worst %7.3f ms\n", "whole frame, all antialiased", smooth.medianMs,
                smooth.worstMs);
    std::printf("%-34s median %7.3f ms   worst %7.3f ms\n", "repaint alone", idle.medianMs, idle.worstMs);
    return 0;
}
