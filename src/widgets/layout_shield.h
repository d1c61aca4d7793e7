#pragma once

#include <QWidget>

namespace tz::widgets {

// A place in a layout for one widget whose size hints change often, such as a label whose text changes at
// every frame. A widget in a layout that changes its text asks the whole window to lay itself out again, and
// the tab widget repaints all of itself when it does; in the shield the widget just fills the place, which
// keeps the height given here and takes the width the layout gives it.
class LayoutShield : public QWidget {
    Q_OBJECT
public:
    LayoutShield(QWidget* child, int height, QWidget* parent = nullptr);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* child_;
};

}  // namespace tz::widgets
