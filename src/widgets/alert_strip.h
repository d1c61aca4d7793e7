#pragma once

#include <QLabel>

namespace tz::widgets {

// A strip across a page for something the user must not miss and that lasts: a file that cannot be written
// (white on red), or a lasting fact about what is shown (black on pale yellow). It stays until its text is
// taken back, and takes no room while it has none.
class AlertStrip : public QLabel {
public:
    enum class Kind : unsigned char { Failure, Note };
    static constexpr unsigned FailureColour = 0xC62828;
    static constexpr unsigned FailureTextColour = 0xFFFFFF;
    static constexpr unsigned NoteColour = 0xFFF1B8;
    static constexpr unsigned NoteTextColour = 0x000000;

    explicit AlertStrip(QWidget* parent = nullptr);

    // Shows `text` (hides the strip when it is empty).
    void setAlert(const QString& text, Kind kind = Kind::Failure);
    [[nodiscard]] Kind kind() const { return kind_; }

private:
    Kind kind_ = Kind::Failure;
};

}  // namespace tz::widgets
