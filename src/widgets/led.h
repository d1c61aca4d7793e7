#pragma once

#include <QWidget>

namespace tz::widgets {

// A round indicator lamp with two states: lit (lime) and unlit (red).
class Led : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool lit READ isLit WRITE setLit NOTIFY litChanged)

public:
    static constexpr QRgb LitColor = 0x00FF00;
    static constexpr QRgb UnlitColor = 0xFF0000;
    static constexpr int Diameter = 20;

    explicit Led(QWidget* parent = nullptr);

    [[nodiscard]] bool isLit() const { return lit_; }
    // Repaints at once, so that a flash of a few timer ticks is seen.
    void setLit(bool lit);

    [[nodiscard]] QSize sizeHint() const override { return {Diameter, Diameter}; }

Q_SIGNALS:
    void litChanged(bool lit);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool lit_ = false;
};

}  // namespace tz::widgets
