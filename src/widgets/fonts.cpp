#include "widgets/fonts.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QWidget>
#include <QWindow>

namespace tz::widgets {
namespace {

// fonts-wine installs its faces for Wine's own use, outside the directories fontconfig scans. Its
// tahomabd.ttf is left out on purpose: it is drawn with regular strokes, only spaced wider, so bold requests
// look better emboldened from the regular face.
constexpr auto WineFontDir = "/usr/share/wine/fonts";

struct WineFont {
    const char* family;
    const char* file;
};
// Wine's MS Sans Serif is a bitmap face whose strikes match the heights Windows draws it at (13 px lines for
// the 11 px window font), which is what the window was laid out with.
constexpr WineFont WineFonts[] = {{"Tahoma", "tahoma.ttf"}, {"MS Sans Serif", "ms_sans_serif.ttf"}};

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
    const QDir dir(WineFontDir);
    for (const WineFont& font : WineFonts) {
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
qreal fontScale = 1.0;

// The substitutes are also wanted where the family itself is only a bitmap face: they draw it when it is
// scaled.
bool needsSubstitutes(const QString& family) {
    return !QFontDatabase::hasFamily(family) || !QFontDatabase::isSmoothlyScalable(family);
}

int requestedPixelSize(const QFont& font) {
    if (font.pixelSize() > 0) {
        return font.pixelSize();
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
    return qRound(font.pointSizeF() * dpi / 72.0);
}

// The strikes of Windows' raster faces are as high as a line: the em and up to a quarter more for accents
// (13 px lines for the 11 px window font). A strike therefore serves the ems from 4/5 of its height to its
// height; any other size would be drawn with the nearest strike, too small or too large for its advances.
bool strikeFits(int strikePixels, int pixelSize) {
    return pixelSize <= strikePixels && strikePixels * 4 <= pixelSize * 5;
}

QFont::StyleStrategy withOutline(QFont::StyleStrategy strategy, bool outline) {
    const int bits = outline ? (strategy | QFont::ForceOutline) : (strategy & ~QFont::ForceOutline);
    return static_cast<QFont::StyleStrategy>(bits);
}

class DisplayScaleFollower : public QObject {
public:
    explicit DisplayScaleFollower(QWidget& window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The native window, and with it the screen, is only known once the window is shown; it may also be
        // made anew (a change of window flags), which shows the window again.
        if (watched == &window_ && event->type() == QEvent::Show) {
            attach();
        }
        return false;
    }

private:
    void attach() {
        QWindow* handle = window_.windowHandle();
        if (handle != nullptr && handle != handle_) {
            handle_ = handle;
            connect(handle, &QWindow::screenChanged, this, [this](QScreen* screen) { watchScreen(screen); });
        }
        watchScreen(handle != nullptr ? handle->screen() : window_.screen());
    }

    // A screen's scaling changes with its logical resolution (the desktop's scale setting).
    void watchScreen(QScreen* screen) {
        disconnect(logicalDpi_);
        disconnect(physicalDpi_);
        if (screen != nullptr) {
            logicalDpi_ = connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { update(); });
            physicalDpi_ = connect(screen, &QScreen::physicalDotsPerInchChanged, this, [this] { update(); });
        }
        update();
    }

    void update() { setDisplayScale(window_.devicePixelRatioF()); }

    QWidget& window_;
    QPointer<QWindow> handle_;
    QMetaObject::Connection logicalDpi_;
    QMetaObject::Connection physicalDpi_;
};

}  // namespace

void installFontSubstitutions() {
    // The font database belongs to the GUI application and lives on its thread; calls come from there only.
    if (substitutionsInstalled || QGuiApplication::instance() == nullptr) {
        return;
    }
    substitutionsInstalled = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        fontScale = screen->devicePixelRatio();
    }
    registerWineFonts();
    for (const Substitution& entry : substitutionTable()) {
        if (!needsSubstitutes(entry.family)) {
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
    return fitFaceToScale(font);
}

QFont fitFaceToScale(const QFont& font) {
    // Without a GUI application there is no font database to ask; nothing is drawn either.
    if (QGuiApplication::instance() == nullptr) {
        return font;
    }
    QFont own = font;
    own.setStyleStrategy(withOutline(font.styleStrategy(), false));
    const QFontInfo face(own);
    const bool outline = !QFontDatabase::isSmoothlyScalable(face.family(), face.styleName()) &&
                         (!qFuzzyCompare(fontScale, 1.0) || !strikeFits(face.pixelSize(), requestedPixelSize(font)));
    if (outline == ((font.styleStrategy() & QFont::ForceOutline) != 0)) {
        return font;
    }
    QFont fitted = font;
    fitted.setStyleStrategy(withOutline(font.styleStrategy(), outline));
    return fitted;
}

qreal displayScale() {
    return fontScale;
}

void setDisplayScale(qreal devicePixelRatio) {
    if (devicePixelRatio <= 0 || qFuzzyCompare(devicePixelRatio, fontScale)) {
        return;
    }
    fontScale = devicePixelRatio;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    const QFont applicationFont = QApplication::font();
    const QFont fittedApplicationFont = fitFaceToScale(applicationFont);
    if (fittedApplicationFont.styleStrategy() != applicationFont.styleStrategy()) {
        QApplication::setFont(fittedApplicationFont);
    }
    // Widgets without a font of their own follow their parent's.
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* widget : widgets) {
        if (widget->testAttribute(Qt::WA_SetFont)) {
            const QFont fitted = fitFaceToScale(widget->font());
            if (fitted.styleStrategy() != widget->font().styleStrategy()) {
                widget->setFont(fitted);
            }
        }
    }
}

void followDisplayScale(QWidget& window) {
    new DisplayScaleFollower(window);
}

}  // namespace tz::widgets
