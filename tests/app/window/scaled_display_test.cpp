// The window on scaled screens. This suite runs three times (see CMakeLists.txt): with the other window tests
// at a device pixel ratio of 1, at QT_SCALE_FACTOR=2, and on two offscreen screens of different ratios between
// which the window is moved.

#include "device/simulated_backend.h"
#include "form_fixture.h"
#include "widgets/flag_combo_box.h"
#include "widgets/fonts.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTabWidget>

#include <map>
#include <optional>
#include <vector>

using namespace tz;

namespace {

const QString MsSansSerif = QStringLiteral("MS Sans Serif");

bool isOne(qreal ratio) {
    return qFuzzyCompare(ratio, 1.0);
}

QString nameOf(const QWidget* widget) {
    QString name;
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        const QString part =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        name = name.isEmpty() ? part : part + QLatin1Char('/') + name;
        if (!w->objectName().isEmpty()) {
            break;
        }
    }
    return name;
}

bool drawnSmoothly(const QFont& font) {
    const QFontInfo face(font);
    return QFontDatabase::isSmoothlyScalable(face.family(), face.styleName());
}

// MS Sans Serif as Debian's fonts-wine brings it: a bitmap face with one strike.
bool msSansSerifIsABitmapFace() {
    return QFontDatabase::hasFamily(MsSansSerif) && !QFontDatabase::isSmoothlyScalable(MsSansSerif);
}

class ScaledDisplay : public test::FormFixture {
protected:
    void SetUp() override {
        createForm(*backend, QByteArrayLiteral("[Options]\r\nLanguage=0\r\n"));
        ASSERT_TRUE(form);
        form->show();
        settle();
        ownRatio = form->devicePixelRatioF();
    }

    void TearDown() override {
        widgets::setDisplayScale(ownRatio);
        FormFixture::TearDown();
    }

    void pick(int index) {
        QComboBox* list = form->Connection.siLangCombo1;
        for (int step = 0; step < list->count() && list->currentIndex() != index; ++step) {
            QKeyEvent key(QEvent::KeyPress, list->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
            QCoreApplication::sendEvent(list, &key);
        }
        ASSERT_EQ(list->currentIndex(), index);
    }

    // The font of every control a user can see, on each page in turn.
    std::map<const QWidget*, QFont> visibleFonts() const {
        std::map<const QWidget*, QFont> fonts;
        const int page = form->PageControl1->currentIndex();
        for (int i = 0; i < form->PageControl1->count(); ++i) {
            form->PageControl1->setCurrentIndex(i);
            fonts[form.get()] = form->font();
            for (const QWidget* widget : form->findChildren<QWidget*>()) {
                if (widget->isVisible()) {
                    fonts[widget] = widget->font();
                }
            }
        }
        form->PageControl1->setCurrentIndex(page);
        return fonts;
    }

    // Every visible control is drawn with a face that suits the scale the fonts are chosen for; where a
    // reference is given, the families are those of the reference.
    std::map<const QWidget*, QFont> expectFacesFitTheScale(
        const std::optional<std::map<const QWidget*, QFont>>& reference = std::nullopt) const {
        const auto fonts = visibleFonts();
        EXPECT_TRUE(fonts.count(form->Connection.USBCOM_Status) == 1 && fonts.count(form->StatusBar) == 1);
        int bitmapDrawn = 0;
        for (const auto& [widget, font] : fonts) {
            SCOPED_TRACE(nameOf(widget).toStdString() + " in " + font.family().toStdString());
            if (!isOne(widgets::displayScale())) {
                EXPECT_TRUE(drawnSmoothly(font)) << "drawn with " << QFontInfo(font).family().toStdString();
            } else if (font.family() == MsSansSerif) {
                // As the window was laid out: the face of the family itself.
                EXPECT_EQ(QFontInfo(font).family(), MsSansSerif);
                ++bitmapDrawn;
            }
            if (reference) {
                const auto same = reference->find(widget);
                if (same != reference->end()) {
                    EXPECT_EQ(font.family(), same->second.family()) << "the family does not change with the scale";
                }
            }
        }
        if (isOne(widgets::displayScale()) && form->Connection.siLangCombo1->currentIndex() == 0) {
            EXPECT_GE(bitmapDrawn, 8) << "the window's own font and the connection strip";
        }
        return fonts;
    }

    // The meter's answers may show or hide controls meanwhile; the fonts compared are those seen before.
    static void expectFontsAsBefore(const std::map<const QWidget*, QFont>& before) {
        for (const auto& [widget, was] : before) {
            const QFont font = widget->font();
            EXPECT_EQ(font, was) << nameOf(widget).toStdString() << ": " << font.toString().toStdString() << " was "
                                 << was.toString().toStdString();
        }
    }

    std::unique_ptr<device::SimulatedHidBackend> backend = device::SimulatedHidBackend::withOneMeter();
    qreal ownRatio = 1;
};

// At a ratio of 1 the window's face is the bitmap face; without it there is nothing to check there.
#define SKIP_WITHOUT_THE_BITMAP_FACE()                                                                        \
    if (!msSansSerifIsABitmapFace()) {                                                                        \
        GTEST_SKIP() << "MS Sans Serif is not a bitmap face on this machine (Debian's fonts-wine brings it)"; \
    }

TEST_F(ScaledDisplay, FontsAreChosenForTheWindowsScreen) {
    if (isOne(ownRatio)) {
        SKIP_WITHOUT_THE_BITMAP_FACE();
    }
    EXPECT_EQ(widgets::displayScale(), form->devicePixelRatioF());
    expectFacesFitTheScale();
}

// The scale is changed in both languages, since the language change sets fonts of its own (the status box's
// family); the families found at the window's own ratio must stay at the other, and the fonts come back as
// they were when the ratio does.
TEST_F(ScaledDisplay, FacesFollowTheScaleWhileFamiliesStay) {
    SKIP_WITHOUT_THE_BITMAP_FACE();
    const qreal otherRatio = isOne(ownRatio) ? 2.0 : 1.0;
    const auto polish = expectFacesFitTheScale();
    pick(1);
    const auto english = expectFacesFitTheScale();

    widgets::setDisplayScale(otherRatio);
    expectFacesFitTheScale(english);
    pick(0);
    expectFacesFitTheScale(polish);

    widgets::setDisplayScale(ownRatio);
    expectFontsAsBefore(polish);
    pick(1);
    expectFacesFitTheScale(english);
    pick(0);
    expectFontsAsBefore(polish);
}

// Moving the window to a screen of another scale is what a user does; Qt reports the new screen.
TEST_F(ScaledDisplay, FollowsTheWindowToAScreenOfAnotherScale) {
    const QScreen* plain = nullptr;
    const QScreen* scaled = nullptr;
    for (const QScreen* screen : QGuiApplication::screens()) {
        (isOne(screen->devicePixelRatio()) ? plain : scaled) = screen;
    }
    if (plain == nullptr || scaled == nullptr) {
        GTEST_SKIP() << "needs a plain and a scaled screen (the run on two offscreen screens)";
    }
    SKIP_WITHOUT_THE_BITMAP_FACE();
    const auto moveTo = [this](const QScreen* screen) {
        form->move(screen->geometry().topLeft() + QPoint(20, 20));
        settle();
        ASSERT_EQ(form->screen(), screen);
    };

    moveTo(plain);
    EXPECT_EQ(widgets::displayScale(), 1.0);
    const auto onPlain = expectFacesFitTheScale();

    moveTo(scaled);
    EXPECT_EQ(widgets::displayScale(), scaled->devicePixelRatio());
    expectFacesFitTheScale(onPlain);

    moveTo(plain);
    expectFontsAsBefore(onPlain);
}

}  // namespace
