#include "widgets/fonts.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

namespace tz::widgets {
namespace {

// fonts-wine installs its faces for Wine's own use, outside the directories fontconfig scans. Its
// tahomabd.ttf is left out on purpose: it is drawn with regular strokes, only spaced wider, so bold requests
// look better emboldened from the regular face.
constexpr auto kWineFontDir = "/usr/share/wine/fonts";

struct WineFont {
    const char* family;
    const char* file;
};
// Wine's MS Sans Serif is a bitmap face whose strikes match the heights Windows draws it at (13 px lines for
// the 11 px window font), which is what the window was laid out with.
constexpr WineFont kWineFonts[] = {{"Tahoma", "tahoma.ttf"}, {"MS Sans Serif", "ms_sans_serif.ttf"}};

struct Substitution {
    const char* family;
    QStringList candidates;  // best match first
};

// Carlito, Liberation Sans, Arimo and Nimbus Sans share the advance widths of the fonts they replace;
// DejaVu Sans is wider and only a last resort.
const QList<Substitution>& substitutionTable() {
    static const QList<Substitution> table = {
        {"Calibri", {"Carlito", "Liberation Sans", "Arimo", "DejaVu Sans"}},
        {"Arial", {"Liberation Sans", "Arimo", "Nimbus Sans", "DejaVu Sans"}},
        {"Tahoma", {"Liberation Sans", "Arimo", "Nimbus Sans", "DejaVu Sans"}},
        // Windows itself draws dialogs that ask for MS Sans Serif in Tahoma.
        {"MS Sans Serif", {"Tahoma", "Liberation Sans", "Arimo", "Nimbus Sans", "DejaVu Sans"}},
    };
    return table;
}

void registerWineFonts() {
    const QDir dir(kWineFontDir);
    for (const WineFont& font : kWineFonts) {
        const QString path = dir.filePath(font.file);
        if (!QFontDatabase::hasFamily(font.family) && QFileInfo::exists(path)) {
            QFontDatabase::addApplicationFont(path);
        }
    }
}

QString firstInstalled(const QStringList& candidates) {
    for (const QString& candidate : candidates) {
        if (QFontDatabase::hasFamily(candidate)) {
            return candidate;
        }
    }
    return {};
}

bool substitutionsInstalled = false;

}  // namespace

void installFontSubstitutions() {
    // The font database belongs to the GUI application and lives on its thread; calls come from there only.
    if (substitutionsInstalled || QGuiApplication::instance() == nullptr) {
        return;
    }
    substitutionsInstalled = true;
    registerWineFonts();
    for (const Substitution& entry : substitutionTable()) {
        if (QFontDatabase::hasFamily(entry.family)) {
            continue;
        }
        QStringList installed;
        for (const QString& candidate : entry.candidates) {
            if (QFontDatabase::hasFamily(candidate)) {
                installed << candidate;
            }
        }
        QFont::insertSubstitutions(entry.family, installed);
    }
}

QString installedFamily(const QString& family) {
    installFontSubstitutions();
    if (QFontDatabase::hasFamily(family)) {
        return family;
    }
    // QFont::substitutes() hands the names back in lower case; the table keeps them as installed.
    for (const Substitution& entry : substitutionTable()) {
        if (family.compare(entry.family, Qt::CaseInsensitive) == 0) {
            const QString substitute = firstInstalled(entry.candidates);
            return substitute.isEmpty() ? family : substitute;
        }
    }
    return family;
}

QFont makeFont(const QString& family, int pixelSize, bool bold) {
    QFont font(installedFamily(family));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

}  // namespace tz::widgets
