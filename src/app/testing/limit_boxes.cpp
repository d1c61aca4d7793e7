/*
 * Judges the texts of a lower and an upper limit box together and gives back either limits to use
 * or nothing. A refusal runs through a fixed course: the box at fault is coloured, a message is
 * put together from the fault and the limits in force, and both boxes are then set back to those
 * limits. The fault texts and the number formatting serve this course and can be called on their
 * own. No state is kept here: the boxes carry the text and the colour.
 */
#include "app/testing/limit_boxes.h"

#include "app/window/dialogs.h"
#include "app/window/window_layout.h"
#include "lang/translator.h"

#include <QApplication>
#include <QLineEdit>

namespace tz::app {

namespace {

constexpr char ParameterErrorKey[] = "IDS_57";
constexpr char NoneKey[] = "IDS_165";

QString Text(const lang::Translator& translator, const char* key) {
    return translator.GetTextOrDefault(QString::fromLatin1(key));
}

}  // namespace

void PaintRefused(QLineEdit* box, bool refused) {
    QPalette palette = box->palette();
    // The normal colour comes from the application's palette, since the box's own may still hold
    // the refused colour. Only Base changes; the other roles stay.
    palette.setColor(QPalette::Base,
                     refused ? rgb(NotConnectedColour) : QApplication::palette(box).color(QPalette::Base));
    box->setPalette(palette);
}

QString TypedFaultText(runs::TypedFault fault, const QString& typed, const numtext::Separators& separators,
                       const lang::Translator& translator) {
    // This text has two places to fill, the typed text and the decimal separator in use; the
    // general one has a single place.
    if (fault == runs::TypedFault::OtherSeparator) {
        return Text(translator, "IDS_462").arg(typed, QString::fromStdString(separators.decimal));
    }
    return Text(translator, "IDS_461").arg(typed);
}

QString LimitText(const std::optional<double>& limit, const numtext::Separators& separators) {
    return limit ? QString::fromStdString(numtext::GeneralText(*limit, 15, separators)) : QString();
}

std::optional<runs::Limits> TakeLimitBoxes(QLineEdit* low, QLineEdit* high, const runs::Limits& inForce,
                                           const numtext::Separators& separators, const lang::Translator& translator,
                                           Dialogs* dialogs, QWidget* parent) {
    const runs::LimitsCheck check =
        runs::CheckLimits(low->text().toStdString(), high->text().toStdString(), separators);
    // An accepted pair returns here, before any message, and clears whatever colour was left on
    // either box.
    if (check.ok()) {
        PaintRefused(low, false);
        PaintRefused(high, false);
        return check.limits;
    }
    QString message;
    switch (check.fault) {
        case runs::LimitsFault::Low:
            PaintRefused(low, true);
            message = Text(translator, "IDS_463") + QLatin1Char(' ') +
                      TypedFaultText(check.typed, low->text().trimmed(), separators, translator);
            break;
        case runs::LimitsFault::High:
            PaintRefused(high, true);
            message = Text(translator, "IDS_464") + QLatin1Char(' ') +
                      TypedFaultText(check.typed, high->text().trimmed(), separators, translator);
            break;
        // Here neither box alone is at fault, so both are coloured and the message quotes both
        // texts.
        default:
            PaintRefused(low, true);
            PaintRefused(high, true);
            message = Text(translator, "IDS_460").arg(low->text().trimmed(), high->text().trimmed());
            break;
    }
    // One missing limit is written with the text for none; only when both are missing does the
    // sentence without places serve.
    const QString inForceText =
        inForce.low || inForce.high
            ? Text(translator, "IDS_465")
                  .arg(inForce.low ? LimitText(inForce.low, separators) : Text(translator, NoneKey),
                       inForce.high ? LimitText(inForce.high, separators) : Text(translator, NoneKey))
            : Text(translator, "IDS_466");
    // Without dialogs the message is dropped, but the boxes are still set back and nothing is
    // returned.
    if (dialogs != nullptr) {
        dialogs->messageBox(parent, message + QLatin1Char('\n') + inForceText, Text(translator, ParameterErrorKey),
                            QMessageBox::Ok, QMessageBox::Warning);
    }
    // Whatever was typed judges nothing: the boxes say what does.
    low->setText(LimitText(inForce.low, separators));
    high->setText(LimitText(inForce.high, separators));
    PaintRefused(low, false);
    PaintRefused(high, false);
    return std::nullopt;
}

QString ResultLimitsShown(const std::string& limits, const numtext::Separators& separators) {
    QString shown = QString::fromStdString(limits);
    if (separators.decimal == ",") {
        // Order matters: "400.5..900" first becomes "400,5,,900", then the doubled comma turns
        // back and gives "400,5..900".
        shown.replace(QLatin1Char('.'), QLatin1Char(','));
        shown.replace(QStringLiteral(",,"), QStringLiteral(".."));  // the ranges keep their two points
    }
    return shown;
}

}  // namespace tz::app
