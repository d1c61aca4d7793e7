/*
 * Checks that FlagComboBox lists each name with its flag in rows of the set height, and that a
 * name is still listed when its flag cannot be loaded.
 */
#include "widgets/flag_combo_box.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>

namespace tz::widgets {
namespace {

TEST(FlagComboBox, ListsLanguagesWithFlagsInFixedHeightRows) {
    FlagComboBox box;
    box.addFlagItem(":/flag_pl.svg", "Polski");
    box.addFlagItem(":/flag_gb.svg", "English");

    EXPECT_FALSE(box.isEditable());
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemText(0), "Polski");
    EXPECT_EQ(box.itemText(1), "English");
    EXPECT_FALSE(box.itemIcon(0).isNull());
    EXPECT_FALSE(box.itemIcon(1).isNull());
    EXPECT_EQ(box.view()->sizeHintForRow(0), FlagComboBox::DefaultItemHeight);

    // Set after the items were added, so the new height must also reach rows already in the list.
    box.setItemHeight(20);
    EXPECT_EQ(box.view()->sizeHintForRow(1), 20);
}

TEST(FlagComboBox, UnreadableFlagLeavesTheNameAlone) {
    FlagComboBox box;
    box.addFlagItem(":/no_such_flag.svg", "Deutsch");
    ASSERT_EQ(box.count(), 1);
    EXPECT_EQ(box.itemText(0), "Deutsch");
    EXPECT_TRUE(box.itemIcon(0).isNull());
}

}  // namespace
}  // namespace tz::widgets
