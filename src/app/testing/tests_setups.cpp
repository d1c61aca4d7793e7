// The Tests page's named setups: the setups box, its buttons, and the setups file beside config.ini.
#include "app/testing/tests_binding.h"

#include "app/testing/limit_boxes.h"
#include "app/window/dialogs.h"
#include "app/window/error_box.h"
#include "lang/translator.h"
#include "runs/user_file.h"
#include "userfile/user_file.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace tz::app {

namespace {

// A number as a box shows it: as typed, without trailing zeros, in the user's decimal separator.
QString BoxText(double x, const numtext::Separators& separators) {
    // Fifteen digits bring a typed decimal of up to that length back unchanged, without the noise
    // of the binary value: 0.1 stays 0.1.
    return QString::fromStdString(numtext::GeneralText(x, 15, separators));
}

// No value gives an empty box, which for the limits means that there is none on that side.
QString BoxText(const std::optional<double>& x, const numtext::Separators& separators) {
    return x ? BoxText(*x, separators) : QString();
}

}  // namespace

// Built from the detector and the batch, not from the boxes, so callers that want the latest edits
// run applySettings first.
std::optional<runs::Setup> TestsBinding::pageSetup(const std::string& name) const {
    // What the page judges with now: the boxes as last taken (a refused box judges nothing, so the page's
    // setup is the one in force).
    const runs::DetectorSettings& s = detector_.settings();
    runs::Setup setup;
    setup.name = name;
    // Trigger is tested first because applySettings gives a trigger run the direction Up as well;
    // the other way round it would pass for a Pull.
    setup.kind = s.trigger                              ? runs::RunKind::Trigger
                 : s.direction == runs::Direction::Down ? runs::RunKind::Push
                                                        : runs::RunKind::Pull;
    setup.start = s.start;
    setup.end = s.end;
    setup.hold = s.hold;
    setup.minDuration = s.minDuration;
    setup.breaking = s.breaking;
    setup.meanWindow = s.meanWindow;
    setup.atTime = s.atTime;
    setup.peak = batch_.limits();
    setup.results = batch_.resultLimits();
    setup.unit = unit().toStdString();
    return setup;
}

// The reverse of pageSetup, except that the unit is not put anywhere. The flag holds back
// applySettings while the boxes hold parts of two setups.
void TestsBinding::putSetup(const runs::Setup& setup) {
    // The boxes first, all of them, then one judgement with what they say.
    puttingSetup_ = true;
    const numtext::Separators& sep = context_.separators;
    page_.ComboBox_RunMode->setCurrentIndex(setup.kind == runs::RunKind::Push      ? 1
                                            : setup.kind == runs::RunKind::Trigger ? 2
                                                                                   : 0);
    page_.Edit_RunStart->setText(BoxText(setup.start, sep));
    page_.Edit_RunEnd->setText(BoxText(setup.end, sep));
    // A setup's thresholds count as typed, so a later setRatedCapacity does not replace them.
    thresholdsTyped_ = true;
    page_.Edit_RunHold->setText(BoxText(setup.hold, sep));
    page_.Edit_RunMinDuration->setText(BoxText(setup.minDuration, sep));
    page_.Edit_RunLow->setText(BoxText(setup.peak.low, sep));
    page_.Edit_RunHigh->setText(BoxText(setup.peak.high, sep));
    const runs::BreakSettings& b = setup.breaking;
    page_.ComboBox_RunBreak->setCurrentIndex(b.mode == runs::BreakMode::Sharp  ? 1
                                             : b.mode == runs::BreakMode::Drop ? 2
                                                                               : 0);
    // Boxes the mode does not use are emptied, which readJudging accepts in exactly those modes.
    // The window goes back to the box's thousandths: 0.05 shows as 50.
    page_.Edit_RunBreakPercent->setText(b.mode == runs::BreakMode::Off ? QString() : BoxText(b.percent, sep));
    page_.Edit_RunBreakWindow->setText(b.mode == runs::BreakMode::Sharp ? BoxText(b.window * 1000.0, sep) : QString());
    page_.Edit_RunActivate->setText(BoxText(b.activation, sep));
    page_.Edit_RunResultLimits->setText(
        ResultLimitsShown(runs::ResultLimitsText(setup.results, setup.meanWindow, setup.atTime), sep));
    // Has to fall before the call below, which would otherwise return without taking anything.
    puttingSetup_ = false;
    applySettings();
}

// Replaces setups_ when the whole file reads well, or empties it when there is no file. After a
// fault the list in memory stays.
void TestsBinding::loadSetups() {
    if (!context_.setupsFilePath) {
        return;
    }
    const QString path = context_.setupsFilePath();
    const runs::FileText file = runs::ReadUserFile(path.toStdString(), runs::SetupsFileLimit);
    if (file.missing) {
        setups_.clear();
        return;
    }
    const QString caption = text("IDS_609");
    if (!file.ok()) {
        // Unreadable: the last good setups stay, and the file is not written over until a setup is saved.
        context_.showStatus(QString::fromStdString(file.error));
        return;
    }
    const runs::SetupsReading read = runs::ReadSetupsText(file.text);
    // One bad line refuses the file as a whole; no part of it is taken over.
    if (!read.ok()) {
        const QString why = text("IDS_612").arg(path).arg(read.line).arg(QString::fromStdString(read.fault));
        context_.showStatus(why);
        context_.dialogs.messageBox(page_.TabSheet_Tests, why, caption, QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    setups_ = read.setups;
}

// Selects chosen but does not set chosenSetup_. The last step, showSetupChanged, goes by
// chosenSetup_, so callers set that first, or call applySettings afterwards as load does.
void TestsBinding::fillSetupBox(const QString& chosen) {
    QComboBox* box = page_.ComboBox_RunSetup;
    // Clearing and filling would otherwise send index changes, as if the user had picked an entry.
    const QSignalBlocker quiet(box);
    // The first entry carries the translated caption for no setup, so it is saved before the list
    // is cleared. The fixed text serves a box that is still empty.
    const QString none = box->count() > 0 ? box->itemText(0) : QStringLiteral("(brak)");
    box->clear();
    box->addItem(none);
    int index = 0;
    for (const runs::Setup& s : setups_) {
        box->addItem(QString::fromStdString(s.name));
        if (QString::fromStdString(s.name) == chosen) {
            index = box->count() - 1;
        }
    }
    box->setCurrentIndex(index);
    page_.Action_SetupDelete->setEnabled(index > 0);
    showSetupChanged();
}

void TestsBinding::showSetupChanged() {
    // With no setup chosen, or a name no longer in the list, nothing is found: the note is hidden
    // and deleting is disabled.
    const runs::Setup* chosen = runs::FindSetup(setups_, chosenSetup_.toStdString());
    bool changed = false;
    if (chosen) {
        const std::optional<runs::Setup> now = pageSetup(chosen->name);
        // The unit is the meter's now, not a setting: compared only when both are known.
        runs::Setup saved = *chosen;
        if (now && (saved.unit.empty() || now->unit.empty())) {
            // Makes the two units equal so that the comparison passes over them. A saved "N" with
            // the meter's unit unknown counts as unchanged; "N" against "kN" counts as changed.
            saved.unit = now->unit;
        }
        changed = !now || !(*now == saved);
    }
    page_.Label_RunSetupChanged->setVisible(changed);
    page_.Action_SetupDelete->setEnabled(chosen != nullptr);
}

// An empty name drops the choice and leaves the page's settings as they are. An unknown name
// returns false and changes nothing.
bool TestsBinding::chooseSetup(const QString& name) {
    if (name.isEmpty()) {
        chosenSetup_.clear();
        fillSetupBox({});
        return true;
    }
    const runs::Setup* setup = runs::FindSetup(setups_, name.toStdString());
    if (!setup) {
        return false;
    }
    // FindSetup points into setups_; the copy stays valid whatever happens to that list while the
    // boxes are filled.
    const runs::Setup copy = *setup;
    chosenSetup_ = name;
    fillSetupBox(name);
    const QString meterUnit = unit();
    // The numbers are put into the boxes unconverted; the status line tells of the two units.
    if (!copy.unit.empty() && !meterUnit.isEmpty() && QString::fromStdString(copy.unit) != meterUnit) {
        context_.showStatus(text("IDS_616").arg(name, QString::fromStdString(copy.unit), meterUnit));
    }
    putSetup(copy);
    // applySettings may return early without refreshing the note, so it is done here in any case.
    // Had a box been refused, the note would show, as the old settings are still in force.
    showSetupChanged();
    return true;
}

// Writes the full list, and setups_ takes it over after the write succeeded, so that memory and
// file agree. Callers therefore change a copy and hand it in.
bool TestsBinding::writeSetups(const std::vector<runs::Setup>& setups) {
    if (!context_.setupsFilePath) {
        return false;
    }
    const QString path = context_.setupsFilePath();
    const userfile::FileResult written = userfile::WriteUserFile(path.toStdString(), runs::SetupsText(setups));
    if (!written.ok()) {
        context_.dialogs.messageBox(page_.TabSheet_Tests,
                                    text("IDS_613").arg(path, QString::fromStdString(written.reason)), text("IDS_609"),
                                    QMessageBox::Ok, QMessageBox::Critical);
        return false;
    }
    setups_ = setups;
    return true;
}

// With a setup chosen this overwrites it without a question, since saveSetupAs asks about names
// other than the chosen one. Without one it asks for a name, and a cancelled question returns
// false.
bool TestsBinding::saveSetup() {
    if (chosenSetup_.isEmpty()) {
        const std::optional<QString> name =
            context_.dialogs.askText(page_.TabSheet_Tests, text("IDS_609"), text("IDS_608"), QString());
        return name && saveSetupAs(*name);
    }
    return saveSetupAs(chosenSetup_);
}

bool TestsBinding::saveSetupAs(const QString& typed) {
    const QString name = typed.trimmed();
    if (name.isEmpty()) {
        context_.dialogs.messageBox(page_.TabSheet_Tests, text("IDS_631"), text("IDS_609"), QMessageBox::Ok,
                                    QMessageBox::Warning);
        return false;
    }
    // Takes an edit still standing in a box; pageSetup below sees the detector and batch alone.
    applySettings();
    std::optional<runs::Setup> setup = pageSetup(name.toStdString());
    if (!setup) {
        return false;
    }
    // Checked before the list is touched, so a setup with a fault does not reach the file.
    if (const std::string fault = runs::SetupFault(*setup); !fault.empty()) {
        context_.dialogs.messageBox(page_.TabSheet_Tests, text("IDS_617").arg(name, QString::fromStdString(fault)),
                                    text("IDS_609"), QMessageBox::Ok, QMessageBox::Warning);
        return false;
    }
    // A copy, so that a No below or a failed write leaves the list in use as it was.
    std::vector<runs::Setup> next = setups_;
    auto same = std::find_if(next.begin(), next.end(), [&](const runs::Setup& s) { return s.name == setup->name; });
    if (same != next.end()) {
        if (name != chosenSetup_ && context_.dialogs.messageBox(page_.TabSheet_Tests, text("IDS_610").arg(name),
                                                                text("IDS_609"), QMessageBox::Yes | QMessageBox::No,
                                                                QMessageBox::Question) != QMessageBox::Yes) {
            return false;
        }
        *same = *setup;
    } else {
        next.push_back(*setup);
    }
    if (!writeSetups(next)) {
        return false;
    }
    // Set after the write: if that fails, the page keeps its former choice.
    chosenSetup_ = name;
    fillSetupBox(name);
    return true;
}

bool TestsBinding::deleteSetup() {
    // With nothing chosen the first test settles it and no question appears.
    if (chosenSetup_.isEmpty() ||
        context_.dialogs.messageBox(page_.TabSheet_Tests, text("IDS_611").arg(chosenSetup_), text("IDS_609"),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::Question) != QMessageBox::Yes) {
        return false;
    }
    std::vector<runs::Setup> next = setups_;
    // Compares with chosenSetup_, which for that reason is cleared after the write and not before.
    std::erase_if(next, [this](const runs::Setup& s) { return s.name == chosenSetup_.toStdString(); });
    if (!writeSetups(next)) {
        return false;
    }
    // The page keeps judging as it did; only the name is gone.
    chosenSetup_.clear();
    fillSetupBox({});
    return true;
}

// Merges the file into a copy of the list and writes once at the end, so a failed write takes over
// none of it.
bool TestsBinding::importSetups(const QString& path) {
    const runs::FileText file = runs::ReadUserFile(path.toStdString(), runs::SetupsFileLimit);
    const QString caption = text("IDS_609");
    if (!file.ok()) {
        context_.dialogs.messageBox(page_.TabSheet_Tests, QString::fromStdString(file.error), caption, QMessageBox::Ok,
                                    QMessageBox::Warning);
        return false;
    }
    const runs::SetupsReading read = runs::ReadSetupsText(file.text);
    // A file that reads well but holds no setup is refused too, with its own message.
    if (!read.ok() || read.setups.empty()) {
        context_.dialogs.messageBox(
            page_.TabSheet_Tests,
            read.ok() ? text("IDS_615").arg(path)
                      : text("IDS_612").arg(path).arg(read.line).arg(QString::fromStdString(read.fault)),
            caption, QMessageBox::Ok, QMessageBox::Warning);
        return false;
    }
    std::vector<runs::Setup> next = setups_;
    for (const runs::Setup& in : read.setups) {
        // Searched in the growing list, so a name that comes twice in the file also raises the
        // question. With A already here and A and B in the file, a No keeps the old A and still
        // adds B.
        auto same = std::find_if(next.begin(), next.end(), [&](const runs::Setup& s) { return s.name == in.name; });
        if (same == next.end()) {
            next.push_back(in);
        } else if (context_.dialogs.messageBox(
                       page_.TabSheet_Tests, text("IDS_610").arg(QString::fromStdString(in.name)), caption,
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::Question) == QMessageBox::Yes) {
            *same = in;
        }
    }
    if (!writeSetups(next)) {
        return false;
    }
    fillSetupBox(chosenSetup_);
    // One setup imported is the one the user wants to test with.
    if (read.setups.size() == 1) {
        // Chosen by name: after a No to the question it is the setup already here that is chosen.
        chooseSetup(QString::fromStdString(read.setups.front().name));
    }
    return true;
}

// Exports what the page judges with now, which may differ from the saved setup of that name. The
// result is a list of one, in the form importSetups reads.
bool TestsBinding::exportSetup(const QString& path) {
    applySettings();
    const std::optional<runs::Setup> setup =
        pageSetup(chosenSetup_.isEmpty() ? std::string("setup") : chosenSetup_.toStdString());
    if (!setup || !mayWrite(path)) {
        return false;
    }
    return writeWhole(path, runs::SetupsText({*setup}));
}

}  // namespace tz::app
