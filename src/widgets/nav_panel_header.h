#pragma once

#include <QString>
#include <QWidget>

namespace tz::widgets {

// A header bar over a group of controls: a blue gradient with a white bold caption.
class NavPanelHeader : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption NOTIFY captionChanged)
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)
    Q_PROPERTY(int captionPixelSize READ captionPixelSize WRITE setCaptionPixelSize)

public:
    static constexpr QRgb GradientStart = 0x5C83D0;   // left edge
    static constexpr QRgb GradientEnd = 0x093B90;     // right edge
    static constexpr int LargeCaptionPixelSize = 16;  // on the Measurements page
    static constexpr int SmallCaptionPixelSize = 13;  // on the other pages

    explicit NavPanelHeader(QWidget* parent = nullptr);
    NavPanelHeader(const QString& caption, QWidget* parent = nullptr);

    [[nodiscard]] QString caption() const { return caption_; }
    void setCaption(const QString& caption);

    // Only the horizontal part is used; the caption is always centred vertically.
    [[nodiscard]] Qt::Alignment alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment alignment);

    [[nodiscard]] int captionPixelSize() const { return font().pixelSize(); }
    void setCaptionPixelSize(int pixelSize);

    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void captionChanged(const QString& caption);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
};

}  // namespace tz::widgets
