// The Tests page's settings: the boxes read and checked, the detector and the limits set from them, and
// section [Runs] of the settings file.
#include "app/testing/tests_binding.h"

#include "app/chart/page_chart.h"
#include "app/testing/limit_boxes.h"
#include "app/window/dialogs.h"
#include "app/window/window_layout.h"
#include "inifile/ini_file.h"
#include "lang/translator.h"
#include "runs/limits_check.h"
#include "runs/log_reader.h"
#include "runs/runs_file.h"
#include "runs/user_file.h"

#include <qcustomplot.h>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSysInfo>

#include <algorithm>
#include <cmath>

namespace tz::app {

namespace {

// Carries the run settings between the page's boxes, the detector and batch that work with them,
// and one section of the settings file. applySettings is the centre: it reads the boxes, has
// readJudging add break detection and the results' limits, and changes the detector and the batch
// once all of it is accepted, so a refused box leaves both as they were. load and setRatedCapacity
// fill boxes first and then go through that same path. save takes most numbers back from the
// detector and batch, so an edit reaches the file once applySettings has accepted it.
constexpr char RunsSection[] = "Runs";

}  // namespace

// On a fault value keeps what it held, and the box is neither marked nor reported; the caller
// decides what a refusal means.
bool TestsBinding::readBox(QLineEdit* box, bool mayBeEmpty, std::optional<double>& value) {
    const runs::TypedNumber read = runs::ReadTypedNumber(box->text().toStdString(), context_.separators, mayBeEmpty);
    if (read.fault != runs::TypedFault::None) {
        return false;
    }
    value = read.value;
    return true;
}

// Works on a local copy of the detector's settings and commits at the end, so each early return
// leaves detector and limits untouched. The guard covers two cases: a warning already open, and
// putSetup filling the boxes one by one, when a reading would mix the old setup with the new.
void TestsBinding::applySettings() {
    static bool warning = false;  // the box takes the focus, and the edit finishes once more under it
    if (warning || puttingSetup_) {
        return;
    }
    runs::DetectorSettings s = detector_.settings();
    const int mode = page_.ComboBox_RunMode->currentIndex();
    // Mode 2, the trigger, also gets direction Up; code that tells the kinds apart has to look at
    // trigger before direction.
    s.direction = mode == 1 ? runs::Direction::Down : runs::Direction::Up;
    s.trigger = mode == 2;
    std::optional<double> start, end, hold, minimum;
    QLineEdit* refused = nullptr;
    QString why;
    const std::pair<QLineEdit*, std::optional<double>*> boxes[] = {{page_.Edit_RunStart, &start},
                                                                   {page_.Edit_RunEnd, &end},
                                                                   {page_.Edit_RunHold, &hold},
                                                                   {page_.Edit_RunMinDuration, &minimum}};
    for (const auto& [box, value] : boxes) {
        const runs::TypedNumber read = runs::ReadTypedNumber(box->text().toStdString(), context_.separators, false);
        const bool ok = read.fault == runs::TypedFault::None;
        // Marks the first bad box and clears the mark on the others, so the mark and the message
        // speak of the same box. With Start and Hold both unreadable, Start is marked and named;
        // Hold has its turn once Start is right.
        PaintRefused(box, !ok && !refused);
        if (ok) {
            *value = read.value;
        } else if (!refused) {
            refused = box;
            why = TypedFaultText(read.fault, box->text().trimmed(), context_.separators, context_.translator);
        }
    }
    if (!refused) {
        // Safe to dereference because the boxes were read with mayBeEmpty false: no refusal means
        // that all four hold a number.
        s.start = *start;
        s.end = *end;
        s.hold = *hold;
        s.minDuration = *minimum;
        if (!runs::Valid(s)) {
            // Each number reads well here but the set does not fit together. A negative hold or
            // duration points at its own box; whatever else is wrong is put down to the End box.
            // With hold -1 and duration -1 the Hold box is marked.
            refused = s.hold < 0          ? page_.Edit_RunHold
                      : s.minDuration < 0 ? page_.Edit_RunMinDuration
                                          : page_.Edit_RunEnd;
            why = text("IDS_56");
            PaintRefused(refused, true);
        }
    }
    runs::ResultLimits others;
    if (!refused) {
        // The return value is not needed: a refusal shows in refused, which the next test looks at
        // for both stages.
        readJudging(s, others, why, refused);
    }
    if (refused) {
        warning = true;
        context_.dialogs.messageBox(page_.TabSheet_Tests, why, text("IDS_57"), QMessageBox::Ok, QMessageBox::Warning);
        warning = false;
        // The settings in force did not change, but the note beside the setups box is brought up
        // to date on this way out too.
        showSetupChanged();
        return;
    }
    // The limits through the one check of every pair of limit boxes; refused, they judge nothing.
    warning = true;
    const std::optional<runs::Limits> limits =
        TakeLimitBoxes(page_.Edit_RunLow, page_.Edit_RunHigh, batch_.limits(), context_.separators, context_.translator,
                       &context_.dialogs, page_.TabSheet_Tests);
    warning = false;
    if (!limits) {
        showSetupChanged();
        return;
    }
    const runs::DetectorSettings& was = detector_.settings();
    // The detector is reset and the open curve dropped when one of its own settings differs. A
    // change of limits alone leaves both running.
    if (s.direction != was.direction || s.trigger != was.trigger || s.start != was.start || s.end != was.end ||
        s.hold != was.hold || s.minDuration != was.minDuration || s.breaking != was.breaking ||
        s.meanWindow != was.meanWindow || s.atTime != was.atTime) {
        detector_.reset(s);
        openCurve_.clear();
    }
    setLimits(*limits, others);
    showSetupChanged();
}

// Adds to s what the first four boxes do not cover, and fills others with the results' limits. On
// refusal it sets why and refused and returns false at once; s may then be half changed, which
// does no harm because applySettings throws its copy away.
bool TestsBinding::readJudging(runs::DetectorSettings& s, runs::ResultLimits& others, QString& why,
                               QLineEdit*& refused) {
    const auto refuse = [&](QLineEdit* box, const QString& message) {
        refused = box;
        why = message;
        PaintRefused(box, true);
        return false;
    };
    // Old marks go first, since a box that reads well below is not painted again.
    for (QLineEdit* box :
         {page_.Edit_RunBreakPercent, page_.Edit_RunBreakWindow, page_.Edit_RunActivate, page_.Edit_RunResultLimits}) {
        PaintRefused(box, false);
    }
    // Break detection: the percent and (sharp) the window are needed only while it is on.
    runs::BreakSettings b;
    const int mode = page_.ComboBox_RunBreak->currentIndex();
    b.mode = mode == 1 ? runs::BreakMode::Sharp : mode == 2 ? runs::BreakMode::Drop : runs::BreakMode::Off;
    // Reads a box as readBox does, but a fault also marks the box and leaves the message for
    // applySettings to show.
    const auto typed = [&](QLineEdit* box, bool mayBeEmpty, std::optional<double>& value) {
        const runs::TypedNumber read =
            runs::ReadTypedNumber(box->text().toStdString(), context_.separators, mayBeEmpty);
        if (read.fault != runs::TypedFault::None) {
            return refuse(box,
                          TypedFaultText(read.fault, box->text().trimmed(), context_.separators, context_.translator));
        }
        value = read.value;
        return true;
    };
    std::optional<double> percent, window, activation;
    const bool on = b.mode != runs::BreakMode::Off;
    // The boxes are read in this order and the first fault ends it. An empty percent passes while
    // detection is off, an empty window passes unless the mode is Sharp, and activation may be
    // empty in each mode. Text that is no number is refused even where an empty box would do.
    if (!typed(page_.Edit_RunBreakPercent, !on, percent) ||
        !typed(page_.Edit_RunBreakWindow, b.mode != runs::BreakMode::Sharp, window) ||
        !typed(page_.Edit_RunActivate, true, activation)) {
        return false;
    }
    if (on) {
        // These dereferences rest on the mayBeEmpty arguments above: on requires a percent, Sharp
        // requires a window.
        b.percent = *percent;
        // The box holds thousandths of what the detector takes: 50 typed gives 0.05. In Drop mode
        // a typed window is ignored and 0 is used. putSetup multiplies by 1000 on the way back, so
        // the two must change together.
        b.window = b.mode == runs::BreakMode::Sharp ? *window / 1000.0 : 0.0;
        if (activation) {
            // The sign typed does not matter: -20 and 20 both activate at 20. An empty box leaves
            // the default of BreakSettings.
            b.activation = std::fabs(*activation);
        }
    }
    s.breaking = b;
    // The results beside the peak, as tz480k runs --limit takes them; a result alone is shown, not judged.
    // Typed with a decimal comma, the numbers are read with it.
    QString limitsText = page_.Edit_RunResultLimits->text().simplified();
    if (context_.separators.decimal == ",") {
        // Replaces each comma in the text, so with a decimal comma a comma cannot serve as a mark
        // between limits; blanks do that. "0,5..1,5" becomes "0.5..1.5".
        limitsText.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    // s came with the detector's present window and time. Without the reset a result deleted from
    // the box would live on, and a new window would be refused below as clashing with the old one.
    s.meanWindow.reset();
    s.atTime.reset();
    for (const QString& word : limitsText.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // A bare word becomes a range with both ends open, so one reader handles both forms.
        const QString token = word.contains(QLatin1Char('=')) ? word : word + QStringLiteral("=..");
        const runs::ResultLimitReading read = runs::ReadResultLimit(token.toStdString());
        if (!read.limit) {
            return refuse(page_.Edit_RunResultLimits, word + QStringLiteral(": ") + QString::fromStdString(read.fault));
        }
        // The peak has its own Low and High boxes, and a second place for its limits could
        // contradict them. The message names those two boxes by their captions.
        if (read.limit->result == runs::Result::Peak) {
            return refuse(page_.Edit_RunResultLimits, word + QStringLiteral(": ") + page_.Label_RunLow->text() +
                                                          QStringLiteral(" / ") + page_.Label_RunHigh->text());
        }
        // The detector has room for one window and one time, so two words that ask for different
        // ones cannot both be met. A result that already has its entry in others is refused as
        // well, even with the same limits.
        if ((read.limit->window && s.meanWindow && read.limit->window != s.meanWindow) ||
            (read.limit->at && s.atTime && read.limit->at != s.atTime) || others[read.limit->result]) {
            return refuse(page_.Edit_RunResultLimits, word);
        }
        others[read.limit->result] = read.limit->limits;
        if (read.limit->window) {
            s.meanWindow = read.limit->window;
        }
        if (read.limit->at) {
            s.atTime = read.limit->at;
        }
    }
    // The check in applySettings ran with the old break settings, window and time, so the full set
    // is checked again here. With break detection on, the percent box takes the blame, otherwise
    // the box of result limits.
    if (!runs::Valid(s)) {
        return refuse(on ? page_.Edit_RunBreakPercent : page_.Edit_RunResultLimits, text("IDS_56"));
    }
    return true;
}

// Takes the chosen setup's name from chosenSetup_, not from the box, so the name is empty while no
// setup is chosen.
runs::RunInfo TestsBinding::runInfo() const {
    return {chosenSetup_.toStdString(), page_.Edit_RunOperator->text().toStdString(),
            page_.Edit_RunLot->text().toStdString()};
}

void TestsBinding::setLimits(const runs::Limits& limits, const runs::ResultLimits& others) {
    // Called before the test for equal limits, so the receiver also hears of limits that did not
    // change, as after a load.
    if (context_.showLimits) {
        context_.showLimits(limits);
    }
    if (limits == batch_.limits() && others == batch_.resultLimits()) {
        return;
    }
    // The limits belong to the batch: its runs are judged again at once, so that verdicts, counts,
    // statistics and histogram never show two sets of limits side by side.
    std::vector<std::pair<runs::Verdict, std::optional<runs::Result>>> before;
    // Copies, because the setters below change the records in place. The comparison afterwards
    // goes by position and needs the batch to keep its runs and their order.
    for (const runs::RunRecord& r : batch_.runs()) {
        before.emplace_back(r.verdict, r.failedOn);
    }
    batch_.setResultLimits(others);
    batch_.setLimits(limits);
    int changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        const runs::RunRecord& r = batch_.runs()[i];
        // A run counts as changed when its verdict or the result it failed on differs: one that
        // failed on the peak and now fails on another result counts, though it is still a failure.
        changed += before[i] != std::pair(r.verdict, r.failedOn) ? 1 : 0;
    }
    writeJudgedAgain(batch_.runs());
    // The Chart page's marks are the same runs: they take the verdicts the table shows.
    if (context_.remarkPeak && changed > 0) {
        for (const runs::RunRecord& r : batch_.runs()) {
            // An incomplete run is passed over, so its verdict is not sent on as a failure.
            if (r.verdict != runs::Verdict::Incomplete) {
                context_.remarkPeak(PeakTimeMs(r), r.verdict == runs::Verdict::Pass);
            }
        }
    }
    fillStatisticsResults();
    model_->refresh();
    updateStatistics();
    updateHistogram();
    showVerdict();
    // An empty batch has nothing to judge again, so the status line keeps its text.
    if (!batch_.runs().empty()) {
        context_.showStatus(text("IDS_170").arg(batch_.number()) + QStringLiteral("; ") +
                            context_.translator.GetPluralText(QStringLiteral("IDS_171"), changed));
    }
}

// The capacity is kept even when typed thresholds win, because save writes it. Otherwise the
// default thresholds for it go into the boxes, and applySettings takes them from there.
void TestsBinding::setRatedCapacity(double capacity) {
    ratedCapacity_ = capacity;
    if (thresholdsTyped_) {
        return;
    }
    runs::DetectorSettings s = runs::DefaultSettings(capacity);
    // The defaults are for the upward direction; in mode 1 the signs turn, so a start of 5 becomes
    // -5.
    if (page_.ComboBox_RunMode->currentIndex() == 1) {
        s.start = -s.start;
        s.end = -s.end;
    }
    if (s.start == detector_.settings().start && s.end == detector_.settings().end) {
        return;
    }
    page_.Edit_RunStart->setText(QString::fromStdString(numtext::GeneralText(s.start, 15, context_.separators)));
    page_.Edit_RunEnd->setText(QString::fromStdString(numtext::GeneralText(s.end, 15, context_.separators)));
    applySettings();
}

// The order matters: boxes first, then the setups and the chosen name, then applySettings, then
// the runs file. The statistics choice comes last, as its names are built from the window and time
// applySettings has set.
void TestsBinding::load(const inifile::IniFile& ini) {
    const auto numberAt = [&ini](const char* key) -> std::optional<double> {
        return runs::ReadEitherDecimal(ini.ReadString(RunsSection, key, ""));
    };
    const int mode = ini.ReadInteger(RunsSection, "Mode", 0);
    // An index outside the list, as from an edited file, falls back to the first mode.
    page_.ComboBox_RunMode->setCurrentIndex(mode >= 0 && mode <= 2 ? mode : 0);
    if (const auto s = numberAt("Start")) {
        page_.Edit_RunStart->setText(number(*s, 6));
        // Start alone raises the flag; save writes Start and End together or leaves both empty.
        // From here on setRatedCapacity leaves the thresholds alone.
        thresholdsTyped_ = true;
    }
    if (const auto e = numberAt("End")) {
        page_.Edit_RunEnd->setText(number(*e, 6));
    }
    const auto setIf = [this](QLineEdit* box, std::optional<double> v) {
        if (v) {
            box->setText(number(*v, 6));
        }
    };
    setIf(page_.Edit_RunHold, numberAt("Hold"));
    setIf(page_.Edit_RunMinDuration, numberAt("MinDuration"));
    setIf(page_.Edit_RunLow, numberAt("Low"));
    setIf(page_.Edit_RunHigh, numberAt("High"));
    const int breakMode = ini.ReadInteger(RunsSection, "BreakMode", 0);
    page_.ComboBox_RunBreak->setCurrentIndex(breakMode >= 0 && breakMode <= 2 ? breakMode : 0);
    setIf(page_.Edit_RunBreakPercent, numberAt("BreakPercent"));
    setIf(page_.Edit_RunBreakWindow, numberAt("BreakWindow"));
    setIf(page_.Edit_RunActivate, numberAt("Activate"));
    // Trailing zeros of the six significant digits say nothing.
    for (QLineEdit* box :
         {page_.Edit_RunStart, page_.Edit_RunEnd, page_.Edit_RunHold, page_.Edit_RunMinDuration, page_.Edit_RunLow,
          page_.Edit_RunHigh, page_.Edit_RunBreakPercent, page_.Edit_RunBreakWindow, page_.Edit_RunActivate}) {
        if (const auto v = numtext::ReadDecimal(box->text().toStdString(), context_.separators)) {
            box->setText(QString::fromStdString(numtext::GeneralText(*v, 15, context_.separators)));
        }
    }
    const auto textAt = [&ini](const char* key, const QString& otherwise = {}) {
        // The odd default tells a missing key from an empty one. A station the user cleared stays
        // empty, while a missing key gives the machine's name. Text that cannot be unescaped is
        // shown as it stands.
        const std::string v = ini.ReadString(RunsSection, key, "\x01");
        return v == "\x01" ? otherwise : QString::fromStdString(runs::UnescapeField(v).value_or(v));
    };
    page_.Edit_RunResultLimits->setText(ResultLimitsShown(textAt("ResultLimits").toStdString(), context_.separators));
    page_.Edit_RunOperator->setText(textAt("Operator"));
    page_.Edit_RunLot->setText(textAt("Lot"));
    page_.Edit_RunStation->setText(textAt("Station", QSysInfo::machineHostName()));
    page_.Edit_BatchComment->setText(textAt("Comment"));
    // Read without unescaping, because save writes the two file names unescaped.
    page_.Edit_RunsFile->setText(QString::fromStdString(ini.ReadString(RunsSection, "FileName", "")));
    // The batch goes on in its file even when the log has moved to another folder since.
    batchFile_ = QString::fromStdString(ini.ReadString(RunsSection, "BatchFile", ""));
    loadSetups();
    fillSetupBox(textAt("Setup"));
    // Index 0 is the entry for no setup. A saved name that is gone from the setups file lands
    // there, and chosenSetup_ becomes empty with it.
    chosenSetup_ = page_.ComboBox_RunSetup->currentIndex() > 0 ? page_.ComboBox_RunSetup->currentText() : QString();
    applySettings();
    reloadRunsFile();
    // The picture and the result it is of, as the user left them.
    page_.ComboBox_RunChartKind->setCurrentIndex(ini.ReadInteger(RunsSection, "Picture", 0) == 1 ? 1 : 0);
    const QString statisticsOf = QString::fromStdString(ini.ReadString(RunsSection, "StatisticsOf", ""));
    for (int i = 0; i < page_.ComboBox_RunStatsResult->count(); ++i) {
        const auto r = static_cast<runs::Result>(page_.ComboBox_RunStatsResult->itemData(i).toInt());
        // Matched by name rather than index, since the entry's place in the list may differ. With
        // no match the selection stays as it is.
        if (QString::fromStdString(runs::ResultName(r, detector_.settings().meanWindow, detector_.settings().atTime)) ==
            statisticsOf) {
            page_.ComboBox_RunStatsResult->setCurrentIndex(i);
        }
    }
    updateStatistics();
    updateHistogram();
}

void TestsBinding::save(inifile::IniFile& ini) const {
    const runs::DetectorSettings& s = detector_.settings();
    // A window whose Tests page was never set up leaves config.ini as it has always been: [Options] alone.
    const runs::DetectorSettings defaults;
    const bool untouched =
        page_.ComboBox_RunMode->currentIndex() == 0 && !thresholdsTyped_ && s.hold == defaults.hold &&
        s.minDuration == defaults.minDuration && !batch_.limits().low && !batch_.limits().high &&
        page_.Edit_RunsFile->text().isEmpty() && batchFileSaved().empty() && !ratedCapacity_ &&
        page_.ComboBox_RunBreak->currentIndex() == 0 && !batch_.resultLimits().any() &&
        page_.Edit_RunOperator->text().isEmpty() && page_.Edit_RunLot->text().isEmpty() &&
        page_.Edit_BatchComment->text().isEmpty() && chosenSetup_.isEmpty() &&
        (page_.Edit_RunStation->text().isEmpty() || page_.Edit_RunStation->text() == QSysInfo::machineHostName());
    // The default "-" stands for a section without Mode. Once Mode has been written, later saves
    // go through even with defaults, or a return to the defaults would leave the old values in the
    // file.
    if (untouched && ini.ReadString(RunsSection, "Mode", "-").compare("-") == 0) {
        return;
    }
    ini.WriteInteger(RunsSection, "Mode", page_.ComboBox_RunMode->currentIndex());
    const auto write = [&ini](const char* key, std::optional<double> v) {
        // A missing value is written as empty text, which replaces an older number and is read
        // back by load as no number.
        ini.WriteString(RunsSection, key, v ? QString::number(*v, 'g', 15).toStdString() : std::string());
    };
    // Thresholds that follow the meter are saved empty; written as numbers they would come back as
    // typed and stop following it.
    write("Start", thresholdsTyped_ ? std::optional<double>(s.start) : std::nullopt);
    write("End", thresholdsTyped_ ? std::optional<double>(s.end) : std::nullopt);
    write("Hold", s.hold);
    write("MinDuration", s.minDuration);
    write("Low", batch_.limits().low);
    write("High", batch_.limits().high);
    ini.WriteInteger(RunsSection, "BreakMode", page_.ComboBox_RunBreak->currentIndex());
    ini.WriteInteger(RunsSection, "Picture", page_.ComboBox_RunChartKind->currentIndex());
    ini.WriteString(RunsSection, "StatisticsOf", runs::ResultName(statisticsResult(), s.meanWindow, s.atTime));
    const auto typed = [this](QLineEdit* box) {
        return numtext::ReadDecimal(box->text().toStdString(), context_.separators);
    };
    // Taken from the boxes, since the detector gets no percent or window while break detection is
    // off. BreakWindow is thus stored in the box's unit: 50, not 0.05.
    write("BreakPercent", typed(page_.Edit_RunBreakPercent));
    write("BreakWindow", typed(page_.Edit_RunBreakWindow));
    write("Activate", typed(page_.Edit_RunActivate));
    // Texts as typed, escaped: a line end or ";" in a lot number cannot break the settings file.
    const auto writeText = [&ini](const char* key, const QString& v) {
        ini.WriteString(RunsSection, key, runs::EscapeField(v.toStdString()));
    };
    // The results' limits in force, with "." whatever the user's separator (tz480k runs reads them too).
    writeText("ResultLimits",
              QString::fromStdString(runs::ResultLimitsText(batch_.resultLimits(), s.meanWindow, s.atTime)));
    writeText("Setup", chosenSetup_);
    writeText("Operator", page_.Edit_RunOperator->text());
    writeText("Lot", page_.Edit_RunLot->text());
    writeText("Station", page_.Edit_RunStation->text());
    writeText("Comment", page_.Edit_BatchComment->text());
    ini.WriteString(RunsSection, "FileName", page_.Edit_RunsFile->text().toStdString());
    // batchFileSaved gives an empty text for a simulated batch, and writing that would wipe the
    // name of the real batch's file.
    if (!simulated_) {
        ini.WriteString(RunsSection, "BatchFile", batchFileSaved());
    }
    // What S and E follow until typed, for tz480k runs --settings on a log, which names no meter.
    if (ratedCapacity_) {
        write("RatedCapacity", ratedCapacity_);
    }
}

// An empty result also counts towards an untouched page in save.
std::string TestsBinding::batchFileSaved() const {
    // Named only where the batch's file is not the one the next batch would take; a simulated batch's never.
    return simulated_ || batchFile_.isEmpty() || batchFile_ == nextRunsFilePath() ? std::string()
                                                                                  : batchFile_.toStdString();
}

}  // namespace tz::app
