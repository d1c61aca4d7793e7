#pragma once

// A PDF as a person reads it: its words where they stand on their pages (pdftotext -bbox), and a page as
// pixels (pdftoppm), both from poppler-utils.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

#include <vector>

namespace tz::test {

struct PdfWord {
    QString text;
    int page = 0;                                   // from 1
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // points from the page's top left
};

inline std::vector<PdfWord> PdfWords(const QString& pdf) {
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    text.waitForFinished(60'000);
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    std::vector<PdfWord> words;
    int page = 0;
    static const QRegularExpression tag(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">"
                       "([^<]*)</word>"));
    for (auto it = tag.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        QString word = m.captured(5);
        word.replace(QStringLiteral("&amp;"), QStringLiteral("&"))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        words.push_back({word, page, m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble()});
    }
    return words;
}

// The words on each line of each page, left to right, joined by a blank: a table's rows as they read.
inline QStringList PdfLines(const std::vector<PdfWord>& words) {
    std::vector<PdfWord> sorted = words;
    std::stable_sort(sorted.begin(), sorted.end(), [](const PdfWord& a, const PdfWord& b) {
        const long ya = std::lround(a.yMax);
        const long yb = std::lround(b.yMax);
        return a.page != b.page ? a.page < b.page : ya != yb ? ya < yb : a.xMin < b.xMin;
    });
    QStringList lines;
    int page = -1;
    long y = -1;
    for (const PdfWord& w : sorted) {
        if (w.page != page || std::lround(w.yMax) != y) {
            lines << w.text;
            page = w.page;
            y = std::lround(w.yMax);
        } else {
            lines.last() += QLatin1Char(' ') + w.text;
        }
    }
    return lines;
}

// Page `page` (from 1) at 72 dots an inch: a pixel for each point of PdfWord's boxes.
inline QImage PdfPage(const QString& pdf, int page) {
    QTemporaryDir dir;
    const QString stem = QDir(dir.path()).filePath(QStringLiteral("page"));
    QProcess ppm;
    ppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                           QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                           QString::number(page), QStringLiteral("-singlefile"), pdf, stem});
    ppm.waitForFinished(60'000);
    return QImage(stem + QStringLiteral(".png"));
}

}  // namespace tz::test
