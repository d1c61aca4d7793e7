/*
 * Reads a log in pieces of up to PieceBytes and turns them into blocks of samples. Bytes go from
 * the file through the buffer into the stream reader, which hands samples back to take for the
 * block's parallel columns. open comes first, since it sizes that buffer; LoadLog then repeats
 * readPiece until it gives false and calls finish once.
 */
#include "review/log_load.h"

#include <algorithm>

namespace tz::review {

userfile::FileResult LogLoad::open(const std::string& path) {
    buffer_.resize(PieceBytes);
    return file_.open(path);
}

void LogLoad::take(const runs::LogSample& s, SampleBlock& block) {
    if (!sawSample_) {
        sawSample_ = true;
        // The first sample settles the time source for the whole log; later ones do not change it.
        source_ = !s.stamp ? TimeSource::Counted : s.stamp->year > 0 ? TimeSource::DateAndTime : TimeSource::TimeOnly;
    }
    block.times.push_back(s.sample.time);
    block.values.push_back(s.sample.value);
    block.status.push_back(s.sample.status);
    // Clamped before narrowing: 300 becomes 255, where the bare cast would give 44.
    block.decimals.push_back(static_cast<std::uint8_t>(std::clamp(s.decimals, 0, 255)));
}

bool LogLoad::readPiece(SampleBlock& block) {
    block.clear();
    const std::size_t n = file_.read(buffer_.data(), buffer_.size(), error_);
    if (n == 0) {
        return false;
    }
    std::string_view piece(buffer_.data(), n);
    // A UTF-8 byte-order mark, as an editor on Windows may put first, is no part of the first line.
    if (bytesRead_ == 0 && piece.substr(0, 3) == "\xEF\xBB\xBF") {
        piece.remove_prefix(3);
    }
    // Counts `n`, with any byte-order mark included, so that the sum stays comparable with the
    // file size.
    bytesRead_ += n;
    stream_.feed(piece, [&](const runs::LogSample& s) { take(s, block); });
    return true;
}

void LogLoad::finish(SampleBlock& block) {
    block.clear();
    stream_.finish([&](const runs::LogSample& s) { take(s, block); });
}

LoadOutcome LoadLog(const std::string& path, double rate, SampleSeries& series, const std::atomic<bool>& cancel,
                    const std::function<void(double)>& progress) {
    LoadOutcome outcome;
    series.clear();
    LogLoad load(rate);
    outcome.file = load.open(path);
    if (!outcome.file.ok()) {
        return outcome;
    }
    SampleBlock block;
    bool reserved = false;
    while (load.readPiece(block)) {
        if (!reserved && block.size() > 0) {
            // Room for the whole file at the density of its first piece, so that the samples are not copied
            // again and again as they grow.
            const double perByte = static_cast<double>(block.size()) / static_cast<double>(load.bytesRead());
            // If the first 1,048,576 bytes give 50,000 samples, a file ten times as long gets room
            // for about 511,000: 500,000 plus two percent plus 1024.
            series.reserve(static_cast<std::size_t>(perByte * static_cast<double>(load.fileSize()) * 1.02) + 1024);
            reserved = true;
        }
        series.append(block);
        if (progress && load.fileSize() > 0) {
            progress(std::min(1.0, static_cast<double>(load.bytesRead()) / static_cast<double>(load.fileSize())));
        }
        // Checked after the append, so a cancelled load keeps the pieces read so far.
        if (cancel.load(std::memory_order_relaxed)) {
            outcome.cancelled = true;
            break;
        }
    }
    // After a cancel, an unfinished line is merely cut off at a piece boundary and must not be
    // read as the file's last line.
    if (!outcome.cancelled) {
        load.finish(block);
        series.append(block);
    }
    series.setTimeSource(load.timeSource());
    series.setRate(rate);
    outcome.file = load.error();
    outcome.reading = load.reading();
    return outcome;
}

}  // namespace tz::review
