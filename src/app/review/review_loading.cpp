// Reading the log off the UI thread, taking its blocks over, and following a file that still grows.
#include "app/review/review_window.h"

#include "app/review/review_look.h"
#include "app/review/review_runs_panel.h"
#include "app/testing/tests_report.h"
#include "userfile/user_file.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace tz::app {

using namespace review_look;

// Moves a log from disk into `series_` through two threads: the worker reads pieces with `load_`
// and posts each as a queued call, and the UI thread alone changes `series_` and the widgets.
// `takeBlock` receives the pieces in the order read and `takeEnd` comes after them, joins the
// worker and sets `loaded_`. From then on `followTick` reads the same `load_` from the UI thread,
// so one thread at a time uses the reader. `startLoad` needs a `worker_` that is already joined,
// since assigning over a running thread ends the program.
userfile::FileResult ReviewWindow::startLoad() {
    cancel_ = false;
    loaded_ = false;
    Button_ReviewReport->setEnabled(false);
    userMoved_ = false;
    series_.clear();
    load_ = std::make_shared<review::LogLoad>(Edit_ReviewRate->value());
    userfile::FileResult opened = load_->open(path_.toStdString());
    if (!opened.ok()) {
        load_.reset();
        return opened;
    }
    ProgressBar_Review->setValue(0);
    ProgressBar_Review->show();
    Button_ReviewCancel->show();
    status_.clear();
    outcome_ = {};
    worker_ = std::thread([this, load = load_] {
        review::SampleBlock block;
        bool first = true;
        review::LoadOutcome outcome;
        while (load->readPiece(block)) {
            const double size = static_cast<double>(load->fileSize());
            const double read = static_cast<double>(load->bytesRead());
            std::size_t room = 0;
            // With 1000 samples in the first 50,000 bytes of a 1,000,000 byte file this gives 1000
            // / 50,000 * 1,000,000 * 1.02 + 1024 = 21,424 samples. Later pieces post a `room` of
            // 0, which reserves nothing.
            if (first && block.size() > 0) {
                // Room for the whole file at the density of its first piece: the samples are not copied
                // again and again as they grow.
                room = static_cast<std::size_t>(static_cast<double>(block.size()) / read * size * 1.02) + 1024;
                first = false;
            }
            auto taken = std::make_shared<review::SampleBlock>(std::move(block));
            // The block was moved from, so it is set to a fresh one before `readPiece` fills it
            // again.
            block = {};
            const double progress = size > 0 ? std::min(1.0, read / size) : 1.0;
            QMetaObject::invokeMethod(
                this,
                [this, taken, progress, room] {
                    if (room > 0) {
                        series_.reserve(room);
                    }
                    takeBlock(taken, progress);
                },
                Qt::QueuedConnection);
            // Looked at after the piece is posted: what was read before the cancel still reaches
            // the chart.
            if (cancel_.load()) {
                outcome.cancelled = true;
                break;
            }
        }
        outcome.file = load->error();
        QMetaObject::invokeMethod(
            this, [this, outcome] { takeEnd(outcome); }, Qt::QueuedConnection);
    });
    return opened;
}

// The worker looks at the flag once per piece, so the join can wait for the piece in hand to be
// read.
void ReviewWindow::stopLoad() {
    cancel_ = true;
    followTimer_->stop();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void ReviewWindow::takeBlock(const std::shared_ptr<review::SampleBlock>& block, double progress) {
    const bool firstSamples = series_.empty();
    series_.append(*block);
    // Only the first samples set the time source, the rate and the axis; later blocks are appended
    // under the same ones.
    if (firstSamples && !series_.empty() && load_) {
        series_.setTimeSource(load_->timeSource());
        series_.setRate(load_->rate());
        placeTimeAxis();
    }
    ProgressBar_Review->setValue(static_cast<int>(progress * 1000.0));
    // The flag is put back after `showAll`, so a view set by the program never counts as moved by
    // the user.
    if (!userMoved_) {
        showAll();
        userMoved_ = false;
    }
}

void ReviewWindow::takeEnd(const review::LoadOutcome& outcome) {
    if (worker_.joinable()) {
        worker_.join();
    }
    loaded_ = true;
    ProgressBar_Review->hide();
    Button_ReviewCancel->hide();
    // With following on, a last line without its end may still be being written, so it is left for
    // `followTick`. After a cancel the reader stands somewhere inside the file, and there is no
    // last line to finish.
    if (!outcome.cancelled && !CheckBox_ReviewFollow->isChecked() && load_) {
        // The end for good: a last line without its line end is read (or counted as cut).
        review::SampleBlock last;
        load_->finish(last);
        series_.append(last);
    }
    if (load_ && series_.empty() && load_->sawSample()) {
        series_.setTimeSource(load_->timeSource());
        series_.setRate(load_->rate());
    }
    outcome_ = outcome;
    showStatus();
    if (!userMoved_) {
        showAll();
        userMoved_ = false;
    } else {
        redraw();
    }
    Runs->judge(series_);
    Button_ReviewReport->setEnabled(true);
    if (CheckBox_ReviewFollow->isChecked()) {
        followTimer_->start();
    }
    Q_EMIT loadFinished();
}

void ReviewWindow::setFollow(bool on) {
    // Where box and request differ, this call only sets the box; the timer is touched by a call
    // that finds them equal.
    if (CheckBox_ReviewFollow->isChecked() != on) {
        CheckBox_ReviewFollow->setChecked(on);
        return;
    }
    // Only a followed file has a timer; an idle review costs nothing.
    if (on && loaded_ && load_) {
        followTimer_->start();
    } else {
        followTimer_->stop();
    }
}

void ReviewWindow::followTick() {
    if (!load_ || !loaded_) {
        return;
    }
    // Taken before reading, because the new samples move the end: a view at 20 to 30 s with the
    // newest sample at 30 becomes 22 to 32 when samples up to 32 arrive.
    const bool atEnd = series_.empty() || shownTo() >= series_.times().back();
    const std::size_t before = series_.size();
    review::SampleBlock block;
    while (load_->readPiece(block)) {
        if (series_.empty() && block.size() > 0) {
            series_.setTimeSource(load_->timeSource());
            series_.setRate(load_->rate());
            placeTimeAxis();
        }
        series_.append(block);
    }
    // No new samples means no judging and no redraw on this tick.
    if (series_.size() == before) {
        return;
    }
    Runs->judge(series_);
    showStatus();
    if (!userMoved_) {
        showAll();
        userMoved_ = false;
    } else if (atEnd) {
        // The span shown keeps its length and moves on with the newest sample.
        const double length = shownTo() - shownFrom();
        const double end = series_.times().back();
        showSpan(end - length, end);
    } else {
        redraw();
    }
}

}  // namespace tz::app
