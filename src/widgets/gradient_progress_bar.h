#pragma once

#include <QWidget>

namespace tz::widgets {

// A smooth horizontal bar on white whose filled part is a green gradient. Any position is accepted and
// kept clamped into [minimum, maximum].
class GradientProgressBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int position READ position WRITE setPosition NOTIFY positionChanged)
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)

public:
    static constexpr QRgb FillStart = 0x29D331;
    static constexpr QRgb FillEnd = 0xADEEAD;
    static constexpr QRgb BorderColor = 0x7F9DB9;
    static constexpr int DefaultMaximum = 100;

    explicit GradientProgressBar(QWidget* parent = nullptr);

    [[nodiscard]] int position() const { return position_; }
    [[nodiscard]] int minimum() const { return minimum_; }
    [[nodiscard]] int maximum() const { return maximum_; }

    void setPosition(int position);
    // As with QProgressBar, a bound that crosses the other one drags it along.
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void setRange(int minimum, int maximum);

    // Width in pixels of the filled part for a given inner width; exposed for tests of the drawing.
    [[nodiscard]] int filledWidth(int innerWidth) const;

    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void positionChanged(int position);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyPosition(int requested);

    int minimum_ = 0;
    int maximum_ = DefaultMaximum;
    int position_ = 0;
};

}  // namespace tz::widgets
