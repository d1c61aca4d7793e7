#include "widgets/flag_combo_box.h"

#include <QAbstractItemView>
#include <QStyledItemDelegate>

#include "widgets/svg_pictures.h"

namespace tz::widgets {
namespace {

constexpr qreal HighDensityRatio = 2.0;

class FixedRowDelegate : public QStyledItemDelegate {
public:
    FixedRowDelegate(const FlagComboBox* box, QObject* parent) : QStyledItemDelegate(parent), box_(box) {}

    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(box_->itemHeight());
        return size;
    }

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->decorationSize = box_->iconSize();
    }

private:
    const FlagComboBox* box_;
};

}  // namespace

FlagComboBox::FlagComboBox(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setIconSize(FlagSize);
    setItemDelegate(new FixedRowDelegate(this, this));
}

void FlagComboBox::addFlagItem(const QString& flagPath, const QString& name) {
    QIcon flag;
    for (const qreal ratio : {1.0, HighDensityRatio}) {
        const QPixmap pixmap = svgPixmap(flagPath, iconSize(), ratio);
        if (!pixmap.isNull()) {
            // Without a picture of its own for the selected row Qt tints the flag with the highlight colour.
            flag.addPixmap(pixmap, QIcon::Normal);
            flag.addPixmap(pixmap, QIcon::Selected);
        }
    }
    addItem(flag, name);
}

void FlagComboBox::setItemHeight(int height) {
    if (height <= 0 || height == itemHeight_) {
        return;
    }
    itemHeight_ = height;
    // The view caches row heights; a layout pass makes it ask the delegate again.
    view()->doItemsLayout();
    update();
}

}  // namespace tz::widgets
