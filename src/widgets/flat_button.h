#pragma once

#include <QPushButton>

namespace tz::widgets {

// A flat push button: a light gradient face, a thin border that lights up under the mouse, and an optional
// 16 x 16 icon left of the caption. Signals, text and icon are QPushButton's own.
class FlatButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(bool hovered READ isHovered)

public:
    static constexpr int IconSide = 16;

    explicit FlatButton(QWidget* parent = nullptr);
    explicit FlatButton(const QString& text, QWidget* parent = nullptr);
    FlatButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);

    [[nodiscard]] bool isHovered() const { return hovered_; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool hovered_ = false;
};

}  // namespace tz::widgets
