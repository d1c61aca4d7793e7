// The report of a batch: one PDF on A4 with everything a customer or an auditor asks for.
#include "app/testing/tests_report.h"

#include "app/window/files_in_use.h"

#include "app/testing/limit_boxes.h"
#include "app/testing/report_pictures.h"
#include "app/testing/tests_binding.h"

#include "app/window/dialogs.h"
#include "app/window/error_box.h"
#include "app/window/files_in_use.h"
#include "config/config_message.h"
#include "lang/translation_table.h"
#include "lang/translator.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <functional>
#include <iterator>

namespace tz::app {

namespace {

// Device pixels per inch for the whole report. SetUpPage gives it to the writer and
// PrepareReportPictures to the picture recorders, so both work in the same pixels.
constexpr int ReportResolution = 300;  // dots an inch
constexpr int MarginMm = 15;
constexpr int FooterMm = 8;
// Read in two places that must agree: PictureBox, which sizes the recorded pictures, and
// DrawReport, which reserves the boxes they are drawn into.
constexpr int PictureHeightMm = 60;  // each picture across the full width of the page
constexpr int SignatureHeightMm = 28;

// Draws lines from the top of a page down and starts a new page when one does not fit. Every page gets a
// footer with the report's title and "page / pages"; a table under way gets its header again at the top.
class ReportPen {
public:
    // The margin, the width and the bottom edge are worked out before drawFooter(), which reads
    // them. The footer of page 1 is drawn here, those of later pages in room(). A pageCount of 0
    // marks the counting pass.
    ReportPen(QPdfWriter& writer, QPainter& painter, QString footer, int pageCount)
        : writer_(writer), painter_(painter), footer_(std::move(footer)), pageCount_(pageCount) {
        margin_ = mm(MarginMm);
        width_ = writer.width() - 2 * margin_;
        bottom_ = writer.height() - margin_ - mm(FooterMm);
        y_ = margin_;
        drawFooter();
    }

    // Millimetres to device pixels: an inch is 25.4 mm, hence 10 / 254. It multiplies before
    // dividing, so rounding down happens once: at 300 dots an inch, mm(15) is 45000 / 254 = 177.
    [[nodiscard]] int mm(int millimetres) const { return writer_.resolution() * millimetres * 10 / 254; }

    // Leaves the font set on the painter. Callers that measure text must call it first, since
    // boundingRect and fontMetrics go by the painter's current font.
    void font(int points, bool bold = false) {
        QFont f(QStringLiteral("DejaVu Sans"), points);
        f.setBold(bold);
        // No ligatures: "fi" stays two letters, so that the PDF's text is found and copied as it reads.
        f.setStyleStrategy(QFont::PreferNoShaping);
        painter_.setFont(f);
    }

    // Makes sure that `height` pixels fit above the footer, turning the page when they do not. It
    // may move y_ and, through the continuation, draw a header that changes the painter's font and
    // pen, so callers read y_ after it and set their font again where a continuation is active. A
    // height larger than a page still gets a single new page and runs over its end.
    void room(int height) {
        if (y_ + height > bottom_) {
            writer_.newPage();
            ++page_;
            y_ = margin_;
            drawFooter();
            // The continuation draws through this same pen and so comes back into room(). That
            // ends at once because y_ is already at the top margin and a header row is far lower
            // than a page.
            if (continuation_) {
                continuation_();
            }
        }
    }

    // Wraps the text to the page's width, measures it, makes room for the measured height and then
    // draws. The gap below is a thirtieth of an inch, 10 pixels at 300 dots an inch.
    void line(const QString& text, int points = 10, bool bold = false) {
        font(points, bold);
        // The height of 10'000 is only a limit that the wrapped text should not reach; what counts
        // is the height that comes back.
        const QRect bounds =
            painter_.boundingRect(QRect(margin_, y_, width_, 10'000), Qt::TextWordWrap | Qt::AlignLeft, text);
        room(bounds.height());
        // The rectangle is built anew instead of reusing `bounds`, because room() may have moved
        // y_ to the top of another page.
        painter_.drawText(QRect(margin_, y_, width_, bounds.height()), Qt::TextWordWrap | Qt::AlignLeft, text);
        y_ += bounds.height() + writer_.resolution() / 30;
    }

    // A caption and its value in two columns, the value wrapped when it is long (a file name).
    void field(const QString& caption, const QString& value) {
        font(10);
        // Three tenths of the width go to the caption, the rest to the value. The measuring above
        // the drawing must use the same width as the drawing, or the wrapped value would need
        // another height than was reserved.
        const int captionWidth = width_ * 3 / 10;
        const QRect bounds = painter_.boundingRect(QRect(0, 0, width_ - captionWidth, 10'000),
                                                   Qt::TextWrapAnywhere | Qt::AlignLeft, value);
        // An empty value measures as no height or less than a line; the caption still needs one
        // full line.
        const int height = std::max(bounds.height(), painter_.fontMetrics().height());
        room(height);
        painter_.drawText(QRect(margin_, y_, captionWidth, height), Qt::AlignLeft | Qt::AlignTop, caption);
        painter_.drawText(QRect(margin_ + captionWidth, y_, width_ - captionWidth, height),
                          Qt::TextWrapAnywhere | Qt::AlignLeft | Qt::AlignTop, value);
        y_ += height + writer_.resolution() / 40;
    }

    // Moves down without asking for room. If that passes the bottom edge, the next room() call
    // turns the page.
    void gap() { y_ += writer_.resolution() / 8; }

    // A rectangle of the given height across the page, moved on past it.
    QRect block(int height) {
        // Moves on by `height` plus a tenth of an inch (30 pixels at 300 dots an inch). Table rows
        // must follow without that gap, so they ask for their height less resolution() / 10 and
        // then draw with their own full height, not with that of the returned rectangle. A row may
        // thus reach up to 30 pixels below bottom_, still above the footer's line, which lies
        // mm(8) / 2 = 47 pixels below it.
        room(height);
        const QRect r(margin_, y_, width_, height);
        y_ += height + writer_.resolution() / 10;
        return r;
    }

    // Drawn at the top of each further page until it is cleared (a table's header).
    void continueWith(std::function<void()> continuation) { continuation_ = std::move(continuation); }

    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int resolution() const { return writer_.resolution(); }
    // The number of the page being drawn, which is the total once nothing more follows. It starts
    // at 1, so DrawReport can keep 0 for a stopped drawing.
    [[nodiscard]] int pages() const { return page_; }

private:
    void drawFooter() {
        // room() can turn the page after a caller has chosen its font, so the font is put back at
        // the end. The pen is not: it stays black.
        const QFont was = painter_.font();
        font(8);
        const QRect area(margin_, bottom_ + mm(FooterMm) / 2, width_, mm(FooterMm) / 2);
        painter_.setPen(Qt::black);
        painter_.drawLine(area.topLeft(), area.topRight());
        painter_.drawText(area, Qt::AlignLeft | Qt::AlignBottom, footer_);
        // The first pass does not know the number of pages yet; it only counts them.
        painter_.drawText(area, Qt::AlignRight | Qt::AlignBottom,
                          QStringLiteral("%1 / %2").arg(page_).arg(pageCount_ > 0 ? pageCount_ : page_));
        painter_.setFont(was);
    }

    QPdfWriter& writer_;
    QPainter& painter_;
    QString footer_;
    // 0 while the pages are being counted.
    int pageCount_ = 0;
    // The writer's first page is there without a newPage() call.
    int page_ = 1;
    int margin_ = 0;
    int width_ = 0;
    // The lowest y for content; the footer's strip lies between it and the bottom margin.
    int bottom_ = 0;
    // Where the next item goes, in device pixels from the top; everything drawn through the pen
    // moves it down.
    int y_ = 0;
    // Empty while no table is under way.
    std::function<void()> continuation_;
};

// Sets a writer up for the report's page.
void SetUpPage(QPdfWriter& writer) {
    // Shared by DrawReport and PictureBox so that both see the same page width. The resolution has
    // to be set before a ReportPen is made, which turns millimetres into pixels at once.
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(ReportResolution);
}

// The box of each picture, in device pixels: the page's width within its margins, PictureHeightMm high.
QSize PictureBox() {
    // A writer on a throwaway buffer, made just to ask for the page's width in pixels; nothing is
    // painted on it.
    QByteArray none;
    QBuffer file(&none);
    file.open(QIODevice::WriteOnly);
    QPdfWriter writer(&file);
    SetUpPage(writer);
    // The margin in pixels, by the same formula as ReportPen::mm(). The result must match the box
    // that ReportPen::block() hands out for a picture, so a change to the margins or the rounding
    // belongs in both. At 300 dots an inch the height is 180000 / 254 = 708 pixels.
    const int mm = [&](int millimetres) { return writer.resolution() * millimetres * 10 / 254; }(MarginMm);
    return {writer.width() - 2 * mm, writer.resolution() * PictureHeightMm * 10 / 254};
}

const QColor FailedRowFill(0xFF, 0xD6, 0xD6);
const QColor FailedText(0xB0, 0x10, 0x10);
// The check comes at rows 0, 25, 50 and so on, so a request to stop waits for at most 25 rows.
constexpr int ProgressEvery = 25;  // rows between two reports of progress

// Draws the report into `pdf` with "page / pageCount" on each page (pageCount 0: not known yet); returns the
// number of pages drawn, or 0 when `progress` stopped it (told `done` + the rows drawn of `total`).
int DrawReport(const RunsReport& report, const lang::Translator& translator, QByteArray& pdf, int pageCount,
               const ReportProgress& progress, int done, int total) {
    const auto text = [&translator](const char* key) { return translator.GetTextOrDefault(QString::fromLatin1(key)); };
    // The painter draws on the writer and the writer writes to the buffer, so they are made in
    // this order and go in the reverse one.
    QBuffer file(&pdf);
    file.open(QIODevice::WriteOnly);
    QPdfWriter writer(&file);
    SetUpPage(writer);
    writer.setTitle(text("IDS_156"));
    writer.setCreator(QStringLiteral("TZ480K-PC ") + QString::fromLatin1(ProgramVersion));
    QPainter painter(&writer);
    const QString batchText = text("IDS_166") + QStringLiteral(" ") + QString::number(report.batch);
    ReportPen pen(writer, painter, text("IDS_156") + QStringLiteral(" - ") + batchText, pageCount);
    const QString none = text("IDS_165");
    // A blank cell could be read as a mistake in the report; an empty value is shown as the word
    // for none instead. The identity fields below are left out when empty.
    const auto orNone = [&none](const QString& shown) { return shown.isEmpty() ? none : shown; };

    pen.line(text("IDS_156"), 16, true);
    pen.gap();
    pen.field(text("IDS_166"), QString::number(report.batch));
    pen.field(text("IDS_157"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    pen.field(text("IDS_158"), orNone(report.firmware));
    pen.field(text("IDS_173"), QStringLiteral("TZ480K-PC ver.") + QString::fromLatin1(ProgramVersion));
    pen.field(text("IDS_159"), orNone(report.unit));
    pen.field(text("IDS_174"), orNone(QDir::toNativeSeparators(report.logFile)));
    pen.field(text("IDS_175"), orNone(QDir::toNativeSeparators(report.runsFile)));
    // Who tested what, as far as it was typed.
    for (const auto& [caption, value] : report.identity) {
        if (!value.isEmpty()) {
            pen.field(caption, value);
        }
    }
    pen.gap();

    pen.line(text("IDS_160"), 12, true);
    for (const auto& [caption, value] : report.settings) {
        pen.field(caption, orNone(value));
    }
    pen.gap();

    // The statistics as a table: what, how much, in what unit.
    pen.room(pen.mm(25));
    pen.line(text("IDS_161"), 12, true);
    {
        // Caption, value and unit take 50, 30 and 20 percent of the width. The sum below must
        // follow when a weight changes.
        constexpr int StatWeights[] = {5, 3, 2};
        constexpr int StatWeightSum = 10;
        // Draws one row and the line under it. The height is measured in the row's own font before
        // the block is reserved, and the value ends 2 mm before its column does while the unit
        // starts 2 mm after, so that the two stay apart.
        const auto statRow = [&](const QString& caption, const QString& value, const QString& unit, bool bold) {
            pen.font(10, bold);
            const int height = painter.fontMetrics().height() + pen.mm(1);
            const QRect r = pen.block(height - pen.resolution() / 10);
            // Set again because block() may have turned the page and drawn the header there, which
            // leaves the bold font on.
            pen.font(10, bold);
            painter.setPen(Qt::black);
            const int captionWidth = r.width() * StatWeights[0] / StatWeightSum;
            const int valueWidth = r.width() * StatWeights[1] / StatWeightSum;
            const int unitWidth = r.width() * StatWeights[2] / StatWeightSum;
            painter.drawText(QRect(r.left(), r.top(), captionWidth, height), Qt::AlignLeft | Qt::AlignVCenter, caption);
            painter.drawText(QRect(r.left() + captionWidth, r.top(), valueWidth - pen.mm(2), height),
                             Qt::AlignRight | Qt::AlignVCenter, value);
            painter.drawText(QRect(r.left() + captionWidth + valueWidth + pen.mm(2), r.top(), unitWidth, height),
                             Qt::AlignLeft | Qt::AlignVCenter, unit);
            // Black under the header, light grey under the other rows. A pen of width 0 draws one
            // device pixel wide.
            painter.setPen(QPen(bold ? Qt::black : QColor(0xC8, 0xC8, 0xC8), 0));
            painter.drawLine(r.left(), r.top() + height, r.left() + captionWidth + valueWidth + unitWidth,
                             r.top() + height);
        };
        const auto statHeader = [&] { statRow(text("IDS_535"), text("IDS_124"), text("IDS_159"), true); };
        statHeader();
        // From here a page turned within the table repeats the header; the first header has been
        // drawn already.
        pen.continueWith(statHeader);
        for (const StatisticsRow& r : report.statistics) {
            statRow(r.caption, orNone(r.value), r.unit, false);
        }
        // Cleared before anything else is drawn, so that the pictures and titles that follow do
        // not start a page with this header.
        pen.continueWith(nullptr);
        // Each other result's statistics as a table of its own, under its title.
        for (const auto& [title, rows] : report.resultStatistics) {
            pen.gap();
            pen.room(pen.mm(25));
            // The last row left its light grey line pen on the painter, and line() does not choose
            // a pen.
            painter.setPen(Qt::black);
            pen.line(title, 11, true);
            statHeader();
            pen.continueWith(statHeader);
            for (const StatisticsRow& r : rows) {
                statRow(r.caption, orNone(r.value), r.unit, false);
            }
            pen.continueWith(nullptr);
        }
    }
    pen.gap();

    // Each picture with its caption on one page, across the full width.
    const int captionHeight = pen.mm(8);
    const int pictureHeight = pen.mm(PictureHeightMm);
    pen.room(captionHeight + pictureHeight);
    pen.line(text("IDS_162"), 12, true);
    const QRect histogramBox = pen.block(pictureHeight);
    DrawRecordedPicture(painter, histogramBox, report.histogramPicture);

    // Present when reportContent() decided on a control chart; PrepareReportPictures has recorded
    // its picture under the same condition.
    if (report.controlChart) {
        pen.room(captionHeight + pictureHeight);
        pen.line(report.controlChartTitle, 12, true);
        const QRect chartBox = pen.block(pictureHeight);
        DrawRecordedPicture(painter, chartBox, report.controlChartPicture);
    }

    pen.room(captionHeight + pictureHeight);
    pen.line(report.curveTitle, 12, true);
    const QRect curveBox = pen.block(pictureHeight);
    // Without a curve to record, the box keeps its size and shows the word for none in a frame.
    if (report.recordCurve) {
        DrawRecordedPicture(painter, curveBox, report.curvePicture);
    } else {
        painter.setPen(QPen(Qt::black, 2));
        painter.drawRect(curveBox);
        painter.drawText(curveBox, Qt::AlignCenter, none);
    }

    // The table of runs, its header again at the top of every further page; its title never alone at the
    // foot of a page.
    pen.room(pen.mm(25));
    pen.line(text("IDS_164"), 12, true);
    // The results beside the peak take columns of their own; the verdict then names the result that failed,
    // and is given more room.
    const int columns = ColumnCount + static_cast<int>(report.resultHeaders.size());
    const bool results = !report.resultHeaders.isEmpty();
    // Shares of the width for run, start, duration, peak and verdict; the start needs more because
    // it carries the date. Each result column adds a share of 2: with two results the weights are
    // 1, 4, 2, 2, 5, 2, 2, their sum is 18 and the verdict gets 5/18 of the width.
    std::vector<int> Weights = results ? std::vector<int>{1, 4, 2, 2, 5} : std::vector<int>{1, 3, 2, 2, 3};
    Weights.resize(static_cast<std::size_t>(columns), 2);
    int WeightSum = 0;
    for (const int w : Weights) {
        WeightSum += w;
    }
    // More columns in the same width: a point smaller.
    const int tablePoints = results ? 8 : 9;
    // Draws one row of the runs table, header rows included. Missing cells leave their columns
    // blank, and cells beyond `columns` are not drawn.
    const auto row = [&](const QStringList& cells, bool bold, bool failed) {
        pen.font(tablePoints, bold);
        const int height = painter.fontMetrics().height() + pen.mm(1);
        // The amount taken off here is what block() adds after the rectangle, so the rows follow
        // one another exactly `height` apart.
        const QRect r = pen.block(height - pen.resolution() / 10);
        // A failed run stands out on a red band, its verdict in bold red (bold alone on a grey print).
        if (failed) {
            painter.fillRect(QRect(r.left(), r.top(), r.width(), height), FailedRowFill);
        }
        pen.font(tablePoints, bold);  // a header drawn on a new page may have set its own
        painter.setPen(Qt::black);
        int left = r.left();
        for (int c = 0; c < static_cast<int>(cells.size()) && c < columns; ++c) {
            // Rounded down, so the columns together can fall a few pixels short of the row's width
            // but never pass it.
            const int width = r.width() * Weights[static_cast<std::size_t>(c)] / WeightSum;
            // Numbers end a little before their column does; the verdict starts a little after it begins.
            const QRect cell = c == VerdictColumn ? QRect(left + pen.mm(4), r.top(), width - pen.mm(4), height)
                                                  : QRect(left, r.top(), width - pen.mm(2), height);
            if (failed && c == VerdictColumn) {
                pen.font(tablePoints, true);
                painter.setPen(FailedText);
            }
            painter.drawText(cell, (c == VerdictColumn ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, cells[c]);
            left += width;
        }
        // The line under the header and whatever follows the row expect black.
        painter.setPen(Qt::black);
        if (bold) {
            painter.drawLine(r.left(), r.top() + height, r.right(), r.top() + height);
        }
    };
    QStringList header;
    for (int c = 0; c < ColumnCount; ++c) {
        header << RunsTableHeader(c, translator);
    }
    header << report.resultHeaders;
    const auto drawHeader = [&] { row(header, true, false); };
    drawHeader();
    // Set after the header has been drawn, and cleared after the last row, as for the statistics.
    pen.continueWith(drawHeader);
    for (std::size_t i = 0; i < report.rows.size(); ++i) {
        // `done` is what the earlier pass has drawn, so the count runs on over both passes. With
        // 60 rows the total is 121: the first pass reports 0, 25 and 50, the second 60, 85 and
        // 110.
        if (progress && i % ProgressEvery == 0 && !progress(done + static_cast<int>(i), total)) {
            // The painter is ended before the return, so that the writer is no longer painted on
            // when it goes.
            painter.end();
            return 0;
        }
        row(report.rows[i].cells, false, report.rows[i].failed);
    }
    pen.continueWith(nullptr);
    pen.gap();

    // Who measured, who checked, when: signed on the printed page.
    pen.room(pen.mm(SignatureHeightMm));
    const QRect block = pen.block(pen.mm(SignatureHeightMm) - pen.resolution() / 10);
    pen.font(10);
    painter.setPen(Qt::black);
    const QString captions[] = {text("IDS_176"), text("IDS_177"), text("IDS_178")};
    // Three equal columns, each 8 mm narrower than its share to keep the signature lines apart.
    const int columnWidth = block.width() / 3;
    for (int c = 0; c < 3; ++c) {
        const QRect column(block.left() + c * columnWidth, block.top(), columnWidth - pen.mm(8), block.height());
        painter.drawText(column, Qt::AlignLeft | Qt::AlignTop, captions[c]);
        // The line lies 6 mm above the foot of the block, which leaves room for the 5 mm high note
        // under it.
        const int lineY = column.bottom() - pen.mm(6);
        painter.drawLine(column.left(), lineY, column.right(), lineY);
        pen.font(7);
        painter.drawText(QRect(column.left(), lineY, column.width(), pen.mm(5)), Qt::AlignLeft | Qt::AlignBottom,
                         c < 2 ? text("IDS_179") : QString());
        pen.font(10);
    }
    // Ending the painter finishes the document in `pdf`; until then its bytes are not complete.
    painter.end();
    return pen.pages();
}

// Indexed by the number of the verdict in RunCellText, so the order must follow runs::Verdict, and
// a further verdict needs its key here.
constexpr const char* VerdictKeys[] = {"IDS_140", "IDS_141", "IDS_142", "IDS_149"};

}  // namespace

// The text of a cell in one of the fixed columns. Result columns, numbered from ColumnCount on,
// get an empty text here; ResultCellText gives theirs.
QString RunCellText(const runs::RunRecord& r, int column, const numtext::Separators& separators,
                    const lang::Translator& translator) {
    const auto number = [&separators](double x, int places) {
        return QString::fromStdString(numtext::FixedText(x, 15, places, separators));
    };
    switch (column) {
        case RunColumn:
            return QString::number(r.run);
        // The time of day without the date, with leading zeros: 9 h 5 min 3 s 7 ms reads
        // "09:05:03.007". ReportRows uses RunStartWithDate for this column instead. A run without
        // a start shows "-".
        case StartColumn: {
            if (!r.start) {
                return QStringLiteral("-");
            }
            const runs::Timestamp& t = *r.start;
            return QStringLiteral("%1:%2:%3.%4")
                .arg(t.hour, 2, 10, QLatin1Char('0'))
                .arg(t.minute, 2, 10, QLatin1Char('0'))
                .arg(t.second, 2, 10, QLatin1Char('0'))
                .arg(t.millisecond, 3, 10, QLatin1Char('0'));
        }
        case DurationColumn:
            return number(r.result.duration, 3);
        case PeakColumn:
            // The decimals kept with the run itself, so a run keeps its precision whatever the
            // others have.
            return number(r.result.peak, r.result.decimals);
        case VerdictColumn: {
            const QString word =
                translator.GetTextOrDefault(QString::fromLatin1(VerdictKeys[static_cast<int>(r.verdict)]));
            // Judged on more than the peak, a failed run names the first result that failed, and its value.
            if (!r.failedOn || (*r.failedOn == runs::Result::Peak && !r.resultLimits.any())) {
                return word;
            }
            // The title takes the time window and the moment stored in the run's own result, not
            // the settings in force now, so an older run is still named by what it was measured
            // with.
            return word + QStringLiteral(": ") +
                   ResultTitle(*r.failedOn, r.result.window, r.result.atTime, separators, translator) +
                   QLatin1Char(' ') + ResultCellText(r, *r.failedOn, separators);
        }
        default:
            return {};
    }
}

QString RunsTableHeader(int column, const lang::Translator& translator) {
    // In the order of the column numbers. The assertion stops the build when a column is added
    // without its key; a column out of range gives an empty text.
    static const char* const keys[] = {"IDS_144", "IDS_145", "IDS_146", "IDS_147", "IDS_148"};
    static_assert(std::size(keys) == ColumnCount);
    return column >= 0 && column < ColumnCount ? translator.GetTextOrDefault(QString::fromLatin1(keys[column]))
                                               : QString();
}

// The name of a result as shown to the user, with its time window or moment in seconds where it
// has one. `window` and `at` matter for WindowMean and At alone.
QString ResultTitle(runs::Result result, const std::optional<runs::TimeWindow>& window, const std::optional<double>& at,
                    const numtext::Separators& separators, const lang::Translator& translator) {
    const auto text = [&translator](const char* key) { return translator.GetTextOrDefault(QString::fromLatin1(key)); };
    const auto seconds = [&separators](double x) {
        return QString::fromStdString(numtext::GeneralText(x, 6, separators));
    };
    switch (result) {
        case runs::Result::Peak:
            return text("IDS_600");
        case runs::Result::Break:
            return text("IDS_601");
        case runs::Result::Mean:
            return text("IDS_602");
        case runs::Result::WindowMean:
            // Without a window the plain mean's title is used, as there are no times to put into
            // the other one.
            return window ? text("IDS_603").arg(seconds(window->from), seconds(window->to)) : text("IDS_602");
        case runs::Result::At:
            // The "?" stands for a moment that is not set, so that no bare place marker shows.
            return at ? text("IDS_604").arg(seconds(*at)) : text("IDS_604").arg(QStringLiteral("?"));
        case runs::Result::Duration:
            return text("IDS_605");
        case runs::Result::Impulse:
            // Leaves the switch for the return below, which so also covers a value outside the
            // listed ones. With no default here, a compiler can warn of a result that was added
            // but not handled.
            break;
    }
    return text("IDS_606");
}

// A result the run does not have is shown as "-". Durations have three decimals, the others those
// of the run.
QString ResultCellText(const runs::RunRecord& r, runs::Result result, const numtext::Separators& separators) {
    const std::optional<double> value = runs::ValueOf(r.result, result);
    if (!value) {
        return QStringLiteral("-");
    }
    const int places = result == runs::Result::Duration ? 3 : r.result.decimals;
    return QString::fromStdString(numtext::FixedText(*value, 15, places, separators));
}

// Fills two lists in step: values[i] belongs to the run numbered runs[i]. Incomplete runs and runs
// without this result are left out of both, so the numbers may have gaps: when run 2 of three is
// incomplete, runs holds 1 and 3. The order is that of the batch.
ResultSeries JudgedValues(const runs::Batch& batch, runs::Result result) {
    ResultSeries series;
    for (const runs::RunRecord& r : batch.runs()) {
        if (r.verdict == runs::Verdict::Incomplete) {
            continue;
        }
        if (const std::optional<double> v = runs::ValueOf(r.result, result)) {
            series.runs.push_back(r.run);
            series.values.push_back(*v);
        }
    }
    return series;
}

QString ResultStatisticsText(const runs::Batch& batch, runs::Result result, const QString& title,
                             const numtext::Separators& separators, const lang::Translator& translator) {
    // The peak's line goes without a title.
    if (result == runs::Result::Peak) {
        return BatchStatisticsText(batch, separators, translator);
    }
    const runs::Statistics s = batch.statistics(result);
    const auto value = [&](const std::optional<double>& x, int places) {
        return x ? QString::fromStdString(numtext::FixedText(*x, 15, places, separators))
                 : translator.GetTextOrDefault(QStringLiteral("IDS_165"));
    };
    const int d = result == runs::Result::Duration ? 3 : batch.decimals();
    // The markers are filled from the lowest number up: batch, count, passed and failed take %1 to
    // %4, the last call the seven values %5 to %11. The order here must therefore match the
    // translated text. Mean and standard deviation get one decimal more than the measurements:
    // with two decimals, 10.125 beside a minimum of 10.12.
    return title + QStringLiteral(" — ") +
           translator.GetTextOrDefault(QStringLiteral("IDS_150"))
               .arg(batch.number())
               .arg(RunsCountText(s.count, translator))
               .arg(s.passed)
               .arg(s.failed)
               .arg(value(s.mean, d + 1), value(s.stddev, d + 1), value(s.min, d), value(s.max, d), value(s.range, d),
                    value(s.cp, 2), value(s.cpk, 2));
}

QString BatchStatisticsText(const runs::Batch& batch, const numtext::Separators& separators,
                            const lang::Translator& translator) {
    const runs::Statistics s = batch.statistics();
    const auto value = [&](const std::optional<double>& x, int places) {
        return x ? QString::fromStdString(numtext::FixedText(*x, 15, places, separators))
                 : translator.GetTextOrDefault(QStringLiteral("IDS_165"));
    };
    // The batch's own decimals; mean and standard deviation show one more, Cp and Cpk always two.
    const int d = batch.decimals();
    return translator.GetTextOrDefault(QStringLiteral("IDS_150"))
        .arg(batch.number())
        .arg(RunsCountText(s.count, translator))
        .arg(s.passed)
        .arg(s.failed)
        .arg(value(s.mean, d + 1), value(s.stddev, d + 1), value(s.min, d), value(s.max, d), value(s.range, d),
             value(s.cp, 2), value(s.cpk, 2));
}

// Records the pictures once, at the size and resolution of the page, so that both drawings of the
// report can replay them. It may be called ahead of RunsReportPdf, which then skips it because of
// `prepared`. A control chart or curve that the report lacks is left without a picture.
void PrepareReportPictures(RunsReport& report) {
    const QSize box = PictureBox();
    report.histogramPicture = RecordHistogramPicture(box, ReportResolution, report.histogram);
    if (report.controlChart) {
        report.controlChartPicture = RecordControlChartPicture(box, ReportResolution, *report.controlChart);
    }
    if (report.recordCurve) {
        report.curvePicture = report.recordCurve(box, ReportResolution);
    }
    report.prepared = true;
}

// Returns the finished PDF, or an empty array when `progress` answered false. The report is taken
// by value, so pictures prepared here do not change the caller's. Both passes must lay out the
// same content, since the second prints the page count found by the first; the footer's number
// does not move anything.
QByteArray RunsReportPdf(RunsReport report, const lang::Translator& translator, const ReportProgress& progress) {
    if (!report.prepared) {
        PrepareReportPictures(report);
    }
    // The first drawing counts the pages, the second numbers them.
    const int rows = static_cast<int>(report.rows.size());
    // Two passes over the rows and one step more, reported once the PDF is complete, so that the
    // end is not shown early.
    const int total = 2 * rows + 1;
    QByteArray pdf;
    const int pages = DrawReport(report, translator, pdf, 0, progress, 0, total);
    // The second pass must start from an empty array, not on top of the first one's bytes.
    pdf.clear();
    if (pages == 0 || DrawReport(report, translator, pdf, pages, progress, rows, total) == 0) {
        return {};
    }
    if (progress) {
        // The answer is not looked at: the PDF is finished and there is nothing left to stop.
        progress(total, total);
    }
    return pdf;
}

// A second translator for a report, with a table object of its own and the language active at the
// time of the call. The caller owns it.
std::unique_ptr<lang::Translator> ReportTranslator(const lang::Translator& translator) {
    auto own =
        std::make_unique<lang::Translator>(nullptr, std::make_shared<const lang::TranslationTable>(translator.table()));
    own->setActiveLanguage(translator.ActiveLanguage());
    return own;
}

// Parts are padded with zeros, month 3 as "03" and millisecond 7 as "007", so the texts have equal
// length and sort by time. A run without a start gives "-".
QString RunStartWithDate(const runs::RunRecord& r) {
    if (!r.start) {
        return QStringLiteral("-");
    }
    const runs::Timestamp& t = *r.start;
    return QStringLiteral("%1-%2-%3 %4:%5:%6.%7")
        .arg(t.year, 4, 10, QLatin1Char('0'))
        .arg(t.month, 2, 10, QLatin1Char('0'))
        .arg(t.day, 2, 10, QLatin1Char('0'))
        .arg(t.hour, 2, 10, QLatin1Char('0'))
        .arg(t.minute, 2, 10, QLatin1Char('0'))
        .arg(t.second, 2, 10, QLatin1Char('0'))
        .arg(t.millisecond, 3, 10, QLatin1Char('0'));
}

// The translator picks the plural form that fits the count in its language.
QString RunsCountText(long long count, const lang::Translator& translator) {
    return translator.GetPluralText(QStringLiteral("IDS_520"), count);
}

std::vector<StatisticsRow> ResultStatisticsTable(const runs::Batch& batch, runs::Result result, int decimals,
                                                 const numtext::Separators& separators,
                                                 const lang::Translator& translator, const QString& unit) {
    std::vector<StatisticsRow> rows = BatchStatisticsTable(batch, decimals, separators, translator, unit, result);
    // Relies on BatchStatisticsTable ending with exactly those two rows: twelve come back, ten
    // stay. A row appended after them there would make this cut the wrong ones.
    rows.resize(rows.size() - 2);  // the first and last run are the batch's, said once
    return rows;
}

// One row for each figure, with its unit where it has one. A figure that cannot be given stays an
// empty text here; DrawReport shows the word for none in its place. ResultStatisticsTable depends
// on the last two rows.
std::vector<StatisticsRow> BatchStatisticsTable(const runs::Batch& batch, int decimals,
                                                const numtext::Separators& separators,
                                                const lang::Translator& translator, const QString& unit,
                                                runs::Result result) {
    const runs::Statistics s = batch.statistics(result);
    const auto text = [&translator](const char* key) { return translator.GetTextOrDefault(QString::fromLatin1(key)); };
    const auto value = [&](const std::optional<double>& x, int places) {
        return x ? QString::fromStdString(numtext::FixedText(*x, 15, places, separators)) : QString();
    };
    const int d = decimals;
    std::vector<StatisticsRow> rows{
        {text("IDS_521"), QString::number(s.count), {}},  {text("IDS_522"), QString::number(s.passed), {}},
        {text("IDS_523"), QString::number(s.failed), {}}, {text("IDS_524"), value(s.mean, d + 1), unit},
        {text("IDS_525"), value(s.stddev, d + 1), unit},  {text("IDS_526"), value(s.min, d), unit},
        {text("IDS_527"), value(s.max, d), unit},         {text("IDS_528"), value(s.range, d), unit},
        {QStringLiteral("Cp"), value(s.cp, 2), {}},       {QStringLiteral("Cpk"), value(s.cpk, 2), {}},
    };
    // When the batch began and ended, by the starts of its runs, with their dates.
    const auto& runs = batch.runs();
    // Runs without a start are passed over from both ends: if runs 2 to 5 of 6 have one, these are
    // runs 2 and 5. When none has a start, both cells stay empty. The batch's order counts; the
    // times are not compared.
    const auto started = std::find_if(runs.begin(), runs.end(), [](const runs::RunRecord& r) { return r.start; });
    const auto lastStarted =
        std::find_if(runs.rbegin(), runs.rend(), [](const runs::RunRecord& r) { return r.start.has_value(); });
    rows.push_back({text("IDS_531"), started != runs.end() ? RunStartWithDate(*started) : QString(), {}});
    rows.push_back({text("IDS_532"), lastStarted != runs.rend() ? RunStartWithDate(*lastStarted) : QString(), {}});
    return rows;
}

// Turns the batch into plain text rows, so that drawing the report no longer needs the batch.
// `columns` counts the fixed columns and the results after them; `cell` supplies every column but
// the start, which gets its date here.
std::vector<ReportRow> ReportRows(const runs::Batch& batch,
                                  const std::function<QString(const runs::RunRecord&, int)>& cell, int columns) {
    std::vector<ReportRow> rows;
    rows.reserve(batch.runs().size());
    for (const runs::RunRecord& r : batch.runs()) {
        ReportRow row;
        for (int c = 0; c < columns; ++c) {
            row.cells << (c == StartColumn ? RunStartWithDate(r) : cell(r, c));
        }
        // An incomplete run is not marked as failed and gets no red band.
        row.failed = r.verdict == runs::Verdict::FailLow || r.verdict == runs::Verdict::FailHigh;
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---------------------------------------------------------------- the Tests page's report

bool TestsBinding::saveReport(const QString& path) {
    // A file the program writes or shows is refused first, whatever there is to report.
    if (RefuseFileInUse(context_.dialogs, page_.TabSheet_Tests, context_.translator, path)) {
        return false;
    }
    // A batch without runs has nothing to report.
    if (batch_.runs().empty()) {
        context_.dialogs.messageBox(
            page_.TabSheet_Tests,
            text("IDS_533").arg(text("IDS_166") + QStringLiteral(" ") + QString::number(batch_.number())),
            QString::fromLatin1(ApplicationTitle), QMessageBox::Ok, QMessageBox::Information);
        return false;
    }
    // Asked after the checks above, so that the user is not troubled about replacing a file when
    // there is nothing to write.
    if (!mayWrite(path)) {
        return false;
    }
    // The whole PDF is made in memory before the file is touched.
    const QByteArray pdf = RunsReportPdf(reportContent(), context_.translator);
    // The view refers to the bytes of `pdf`, which lives until the call returns. The size is given
    // because a PDF may contain zero bytes.
    return writeWhole(path, std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
}

// Collects what the report shows from the page, the batch and the detector as they are now.
// Drawing then works from this content and does not look at the page.
RunsReport TestsBinding::reportContent() const {
    RunsReport report;
    report.batch = batch_.number();
    // As the connection strip shows it.
    if (context_.firmwareVersion > 0) {
        report.firmware = QStringLiteral("ver.") +
                          QString::fromStdString(config::VersionText(context_.firmwareVersion, context_.separators));
    }
    report.unit = unit();
    report.logFile = context_.logFileName ? context_.logFileName() : QString();
    report.runsFile = runsFilePath();
    // The unit with a space before it, or nothing at all, so that a value without a unit gets no
    // trailing space.
    const QString u = unit().isEmpty() ? QString() : QStringLiteral(" ") + unit();
    // The settings the runs are judged with, whatever a box holds while it is being typed into.
    const runs::DetectorSettings& inForce = detector_.settings();
    const auto setting = [&](QLabel* caption, double value, const QString& unitText) {
        // The captions are taken from the page's labels, so the report names a setting as the page
        // does.
        report.settings.emplace_back(caption->text(), LimitText(value, context_.separators) + unitText);
    };
    report.settings.emplace_back(page_.Label_RunMode->text(), page_.ComboBox_RunMode->currentText());
    // Start, end and hold are left out when the runs are bounded by a trigger.
    if (!inForce.trigger) {
        setting(page_.Label_RunStart, inForce.start, u);
        setting(page_.Label_RunEnd, inForce.end, u);
        setting(page_.Label_RunHold, inForce.hold, QString());
    }
    setting(page_.Label_RunMinDuration, inForce.minDuration, QString());
    // The limits in force, whatever a box holds while it is being typed into.
    for (const auto& [caption, limit] :
         {std::pair{page_.Label_RunLow, batch_.limits().low}, std::pair{page_.Label_RunHigh, batch_.limits().high}}) {
        // A limit that is not set gives an empty text, which the report shows as none.
        report.settings.emplace_back(caption->text(), limit ? LimitText(limit, context_.separators) + u : QString());
    }
    // Break detection (when on) and the results beside the peak, as in force.
    const runs::BreakSettings& b = inForce.breaking;
    const auto plain = [this](double x) {
        return QString::fromStdString(numtext::GeneralText(x, 6, context_.separators));
    };
    if (b.mode != runs::BreakMode::Off) {
        // The sharp mode also tells its window, turned from seconds into milliseconds: 0.05
        // becomes 50. With no activation value of its own, the caption of the start threshold
        // stands in its place.
        report.settings.emplace_back(
            page_.Label_RunBreak->text(),
            b.mode == runs::BreakMode::Sharp
                ? text("IDS_621").arg(plain(b.percent), plain(b.window * 1000.0),
                                      b.activation ? plain(*b.activation) + u : page_.Label_RunStart->text())
                : text("IDS_622").arg(plain(b.percent),
                                      b.activation ? plain(*b.activation) + u : page_.Label_RunStart->text()));
    }
    if (batch_.resultLimits().any()) {
        report.settings.emplace_back(
            page_.Label_RunResultLimits->text(),
            QString::fromStdString(runs::ResultLimitsText(batch_.resultLimits(), inForce.meanWindow, inForce.atTime)));
    }
    // Entries left empty here do not appear in the report at all.
    report.identity = {{text("IDS_627"), chosenSetup_},
                       {text("IDS_623"), page_.Edit_RunOperator->text()},
                       {text("IDS_624"), page_.Edit_RunLot->text()},
                       {text("IDS_625"), page_.Edit_RunStation->text()},
                       {text("IDS_626"), page_.Edit_BatchComment->text()}};
    report.statistics =
        BatchStatisticsTable(batch_, batch_.decimals(), context_.separators, context_.translator, unit());
    const std::vector<runs::Result> results = shownResults();
    // Result k is column ColumnCount + k. Its header, its statistics and the cells made at the end
    // all go by this numbering, so they must use the same list in the same order: with five fixed
    // columns, two results are columns 5 and 6.
    for (std::size_t k = 0; k < results.size(); ++k) {
        const runs::Result r = results[k];
        // An impulse is a value multiplied by seconds, so "·s" is added to the unit.
        const QString resultUnit = r == runs::Result::Impulse ? unit() + QStringLiteral("·s") : unit();
        report.resultStatistics.emplace_back(
            headerText(ColumnCount + static_cast<int>(k)),
            ResultStatisticsTable(batch_, r, batch_.decimals(), context_.separators, context_.translator, resultUnit));
        report.resultHeaders << headerText(ColumnCount + static_cast<int>(k));
    }
    report.histogram = histogramLook();
    // The control chart of the result chosen on the page, once there is one beside the peak.
    if (!results.empty() || page_.ComboBox_RunChartKind->currentIndex() == 1) {
        report.controlChart = controlChartLook();
        report.controlChartTitle = text("IDS_628").arg(page_.ComboBox_RunStatsResult->currentText());
    }
    report.curveTitle = text("IDS_163");
    // A line needs two points. With fewer, recordCurve stays empty and DrawReport draws the frame
    // with the word for none.
    if (lastCurve_.size() >= 2) {
        CurvesLook look{
            {lastCurve_},
            batch_.limits(),
            text("IDS_123") + QStringLiteral(" [s]"),
            text("IDS_124") + (unit().isEmpty() ? QString() : QStringLiteral(" [") + unit() + QLatin1Char(']'))};
        // Recording waits until PrepareReportPictures knows the size of the box. The curve and
        // limits are moved into the function, so a run finished in the meantime does not change
        // the picture.
        report.recordCurve = [look = std::move(look)](QSize box, int dpi) {
            return RecordCurvesPicture(box, dpi, look);
        };
    }
    // The function refers to this object but is used up within the call; the rows keep just the
    // finished texts.
    report.rows = ReportRows(
        batch_, [this](const runs::RunRecord& r, int column) { return cellText(r, column); },
        ColumnCount + static_cast<int>(results.size()));
    return report;
}

}  // namespace tz::app
