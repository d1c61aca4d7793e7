#pragma once

#include <QComboBox>
#include <QSize>

namespace tz::widgets {

// A drop-down list (no typing) whose items show a national flag left of the name, as the language list
// does. Rows are a fixed height so that the list keeps its compact look whatever the font.
class FlagComboBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(int itemHeight READ itemHeight WRITE setItemHeight)

public:
    static constexpr int DefaultItemHeight = 16;
    static constexpr QSize FlagSize{16, 11};

    explicit FlagComboBox(QWidget* parent = nullptr);

    // Adds an item whose icon is the SVG picture at flagPath (a resource such as ":/flag_pl.svg") drawn at
    // the flag size; an unreadable picture leaves the item without a flag.
    void addFlagItem(const QString& flagPath, const QString& name);

    [[nodiscard]] int itemHeight() const { return itemHeight_; }
    void setItemHeight(int height);

private:
    int itemHeight_ = DefaultItemHeight;
};

}  // namespace tz::widgets
