#pragma once

#include <QObject>
#include <QPoint>
#include <QSize>

class QScrollBar;
class QWidget;

namespace tz::widgets {

// Keeps a window of a fixed designed size and place inside the available area of its screen. Where the design
// fits, the window has exactly its designed size and place; where it does not (a small screen, or a desktop
// scaled to 150 or 200 %), the window is moved inside the area and made as large as the area allows, and
// scroll bars bring the rest of its content into view. The window's children keep their designed places
// relative to each other; scrolling moves them together.
class ScreenFit : public QObject {
    Q_OBJECT

public:
    ScreenFit(QWidget& window, QSize designSize, QPoint designPlace);

    // Sizes the window for the area of its screen; `place` also moves it to its designed place, or as near to it
    // as the area allows.
    void fit(bool place);

    // The window keeps its designed size and place from now on, whatever its screen: for pictures of the whole
    // window (on the offscreen platform, whose screen is smaller than the window).
    void keepDesign();

    // How far the content is scrolled from its designed place.
    [[nodiscard]] QPoint scrolled() const { return offset_; }
    [[nodiscard]] QScrollBar* verticalBar() const { return vertical_; }
    [[nodiscard]] QScrollBar* horizontalBar() const { return horizontal_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scrollTo(QPoint offset);
    void watchScreen();

    QWidget& window_;
    QSize design_;
    QPoint place_;
    QScrollBar* vertical_ = nullptr;
    QScrollBar* horizontal_ = nullptr;
    QPoint offset_;
    bool shown_ = false;
    bool keepDesign_ = false;
};

// Keeps a window whose layout can shrink (its content in a scroll area) inside the available area of its
// screen: it opens at `wanted` where that fits and is made as large as the area allows where it does not (a
// small screen, or a desktop scaled to 150 or 200 %), then moved so that its whole frame lies inside the area;
// again once the window system has told the frame, and when the window moves to another screen.
class AreaFit : public QObject {
    Q_OBJECT

public:
    AreaFit(QWidget& window, QSize wanted);

    void fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    QSize wanted_;
    bool shown_ = false;
};

}  // namespace tz::widgets
