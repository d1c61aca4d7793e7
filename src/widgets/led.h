#pragma once

#include <QWidget>

namespace tz::widgets {

// A round indicator lamp with two states: lit (lime) and unlit (red).
class Led : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool lit READ isLit WRITE setLit NOTIFY litChanged)

public:
    static constexpr QRgb kLitColor = 0x00FF00;
    static constexpr QRgb kUnlitColor = 0xFF0000;
    static constexpr int kDiameter = 20;

    explicit Led(QWidget* parent = nullptr);

    [[nodiscard]] bool isLit() const { return lit_; }
    // Repaints at once, so that a flash of a few timer ticks is seen.
    void setLit(bool lit);

    [[nodiscard]] QSize sizeHint() const override { return {kDiameter, kDiameter}; }

Q_SIGNALS:
    void litChanged(bool lit);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool lit_ = false;
};

}  // namespace tz::widgets
