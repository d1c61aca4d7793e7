/*
 * Writes the chart to a file, as a picture of the plot or as records of the span last drawn.
 * exportWithDialog() settles the path and calls the writer it is given; both writers build their
 * bytes in memory and hand them to writeExport().
 */
#include "app/chart/page_chart.h"

#include "app/chart/chart_look.h"
#include "app/window/dialogs.h"
#include "app/window/files_in_use.h"
#include "app/window/user_file_save.h"

#include <qcustomplot.h>
#include <QBuffer>

namespace tz::app {

using namespace chart_look;

void ChartPage::exportWithDialog(const char* filterKey, const char* extension,
                                 bool (ChartPage::*write)(const QString&)) {
    const QString answer = context_.dialogs.saveFileName(this, text(filterKey));
    if (answer.isEmpty()) {
        return;
    }
    // The suffix comes first, so that both checks see the name that is written; a file in use is
    // refused before the question about replacing it.
    const QString path = WithSuffix(answer, QString::fromLatin1(extension));
    if (RefuseFileInUse(context_.dialogs, this, context_.translator, path) ||
        !MayReplace(context_.dialogs, this, context_.translator, path)) {
        return;
    }
    (this->*write)(path);
}

bool ChartPage::exportPng(const QString& path) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ChartView->grab().save(&buffer, "PNG");
    return writeExport(path, std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
}

bool ChartPage::exportCsv(const QString& path) {
    // The span's end is left out: from 1000 to 11000 ms, a sample at 11000 is not exported.
    // Records are numbered from 1 in each file.
    const std::size_t first = history_.lowerBound(spanStartMs_);
    const std::size_t last = history_.lowerBound(spanEndMs_);
    std::string records;
    std::int32_t number = 0;
    for (std::size_t i = first; i < last; ++i) {
        records += context_.formatRecord(history_.at(i), ++number);
    }
    return writeExport(path, records);
}

bool ChartPage::writeExport(const QString& path, std::string_view bytes) {
    if (RefuseFileInUse(context_.dialogs, this, context_.translator, path)) {
        return false;
    }
    // Replaced as a whole, so a full disk never leaves half a file; a link is written through, and a
    // device, FIFO or folder is refused rather than replaced.
    return WriteWholeFile(context_.dialogs, this, context_.translator, path, bytes);
}

}  // namespace tz::app
