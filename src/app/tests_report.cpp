// The report of a batch: one PDF on A4 with everything a customer or an auditor asks for.
#include "app/dialogs.h"
#include "app/report_pictures.h"
#include "app/tests_binding.h"

#include "lang/translator.h"

#include <QBuffer>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace tz::app {

namespace {

// Draws lines from the top of a page down and starts a new page when one does not fit.
class ReportPen {
public:
    // Takes the page's measures once, so size and resolution must be set on the writer before.
    // Lengths are in dots: at 300 per inch the margin is 300 * 15 / 25 = 180.
    ReportPen(QPdfWriter& writer, QPainter& painter) : writer_(writer), painter_(painter) {
        margin_ = writer.resolution() * 15 / 25;  // 15 mm
        width_ = writer.width() - 2 * margin_;
        bottom_ = writer.height() - margin_;
        y_ = margin_;
    }

    void font(int points, bool bold = false) {
        QFont f(QStringLiteral("DejaVu Sans"), points);
        f.setBold(bold);
        painter_.setFont(f);
    }

    // Called before drawing, with the height about to be used; y_ may jump to the top of a new
    // page, so positions are taken from it afterwards.
    void room(int height) {
        if (y_ + height > bottom_) {
            writer_.newPage();
            y_ = margin_;
        }
    }

    void line(const QString& text, int points = 10, bool bold = false) {
        font(points, bold);
        // Measures the wrapped text in a rectangle far taller than needed. The drawing below
        // builds its rectangle afresh from y_, since room may have moved to another page in
        // between.
        const QRect bounds =
            painter_.boundingRect(QRect(margin_, y_, width_, 10'000), Qt::TextWordWrap | Qt::AlignLeft, text);
        room(bounds.height());
        painter_.drawText(QRect(margin_, y_, width_, bounds.height()), Qt::TextWordWrap | Qt::AlignLeft, text);
        y_ += bounds.height() + writer_.resolution() / 30;
    }

    // Makes no check for the page's end; the next line or block does that.
    void gap() { y_ += writer_.resolution() / 8; }

    // A rectangle of the given height across the page, moved on past it.
    QRect block(int height) {
        room(height);
        const QRect r(margin_, y_, width_, height);
        // Adds a tenth of an inch below the rectangle, 30 dots at 300 per inch, which the table
        // rows further down have to reckon with.
        y_ += height + writer_.resolution() / 10;
        return r;
    }

    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int resolution() const { return writer_.resolution(); }

private:
    QPdfWriter& writer_;
    QPainter& painter_;
    int margin_ = 0;
    int width_ = 0;
    int bottom_ = 0;
    int y_ = 0;
};

}  // namespace

// Settings come from the boxes as they stand, while limits, statistics and runs come from the
// batch. The result is that of writeWhole.
bool TestsBinding::saveReport(const QString& path) {
    // Drawn into memory first, then written as a whole by the shared writer of user files.
    QByteArray pdf;
    QBuffer file(&pdf);
    file.open(QIODevice::WriteOnly);
    {
        // Writer and painter live in an inner scope, so both are gone and the document is complete
        // before its bytes are read.
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        // Before the painter and the pen, which work in the dots set here.
        writer.setResolution(300);
        writer.setTitle(text("IDS_156"));
        writer.setCreator(QStringLiteral("TZ480K-PC"));
        QPainter painter(&writer);
        ReportPen pen(writer, painter);

        pen.line(text("IDS_156"), 16, true);
        pen.line(text("IDS_157") + QStringLiteral(": ") +
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        pen.line(text("IDS_158") + QStringLiteral(": ") +
                 (context_.firmwareVersion > 0 ? number(context_.firmwareVersion, 2) : text("IDS_165")) +
                 QStringLiteral("    ") + text("IDS_159") + QStringLiteral(": ") +
                 (unit().isEmpty() ? text("IDS_165") : unit()));
        pen.line(text("IDS_166") + QStringLiteral(": ") + QString::number(batch_.number()));
        pen.gap();

        pen.line(text("IDS_160"), 12, true);
        const auto setting = [this](QLabel* caption, QLineEdit* box, const QString& unitText) {
            // An empty box prints the text for no value, without a unit behind it.
            const QString value = box->text().isEmpty() ? text("IDS_165") : box->text() + unitText;
            return caption->text() + QStringLiteral(": ") + value;
        };
        const QString u = unit().isEmpty() ? QString() : QStringLiteral(" ") + unit();
        pen.line(page_.Label_RunMode->text() + QStringLiteral(": ") + page_.ComboBox_RunMode->currentText());
        // A trigger run is not described by start, end and hold, so they are left out.
        if (!detector_.settings().trigger) {
            pen.line(setting(page_.Label_RunStart, page_.Edit_RunStart, u) + QStringLiteral("    ") +
                     setting(page_.Label_RunEnd, page_.Edit_RunEnd, u));
            pen.line(setting(page_.Label_RunHold, page_.Edit_RunHold, QString()));
        }
        pen.line(setting(page_.Label_RunMinDuration, page_.Edit_RunMinDuration, QString()));
        pen.line(setting(page_.Label_RunLow, page_.Edit_RunLow, u) + QStringLiteral("    ") +
                 setting(page_.Label_RunHigh, page_.Edit_RunHigh, u));
        pen.gap();

        pen.line(text("IDS_161"), 12, true);
        pen.line(statisticsText());
        pen.gap();

        pen.line(text("IDS_162"), 12, true);
        const QRect histogramBox = pen.block(pen.resolution() * 2);
        DrawHistogramPicture(painter, histogramBox, histogramLook());

        pen.line(text("IDS_163"), 12, true);
        const QRect curveBox = pen.block(pen.resolution() * 2);
        // A curve needs two points; with fewer, an empty frame of the same size keeps the layout
        // and carries the text for no value.
        if (lastCurve_.size() >= 2) {
            DrawCurvesPicture(
                painter, curveBox,
                {{lastCurve_},
                 batch_.limits(),
                 text("IDS_123") + QStringLiteral(" [s]"),
                 text("IDS_124") + (unit().isEmpty() ? QString() : QStringLiteral(" [") + unit() + QLatin1Char(']'))});
        } else {
            painter.setPen(QPen(Qt::black, 2));
            painter.drawRect(curveBox);
            painter.drawText(curveBox, Qt::AlignCenter, text("IDS_165"));
        }

        pen.line(text("IDS_164"), 12, true);
        const auto row = [&](const QStringList& cells, bool bold) {
            pen.font(9, bold);
            const int height = painter.fontMetrics().height() + 6;
            // block adds its own gap of a tenth of an inch, so that is taken off first and rows
            // follow each other closely: with height 50 it gets 20 and moves on by 20 + 30 = 50.
            // The cells use the full height.
            const QRect r = pen.block(height - pen.resolution() / 10);
            const int columns = static_cast<int>(cells.size());
            for (int c = 0; c < columns; ++c) {
                // Multiplied before dividing, so rounding does not add up across the columns: with
                // width 1000 and 7 columns the last starts at 857, not at 6 * 142 = 852.
                const QRect cell(r.left() + r.width() * c / columns, r.top(), r.width() / columns, height);
                painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, cells[c]);
            }
        };
        QStringList header;
        // Columns come from the table's model, and the rows below use the same indices, so header
        // and cells stay in step when a column is added.
        for (int c = 0; c < model_->columnCount(); ++c) {
            header << model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        }
        row(header, true);
        for (const runs::RunRecord& r : batch_.runs()) {
            QStringList cells;
            for (int c = 0; c < model_->columnCount(); ++c) {
                cells << cellText(r, c);
            }
            row(cells, false);
        }
        // Ends the drawing while the writer still exists.
        painter.end();
    }
    // Passed with its size, because PDF data may contain zero bytes that would cut a plain C
    // string short.
    return writeWhole(path, std::string_view(pdf.constData(), static_cast<std::size_t>(pdf.size())));
}

}  // namespace tz::app
