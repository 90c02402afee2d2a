/*
 * Checks the column list behind an explorer: adding, looking up, hiding, replacing and copying
 * columns, and the sort order of a single column. Lists are mostly built without an owner; where
 * one is given, it is a counting explorer, so a test can tell how many refreshes a series of
 * changes caused. Lookups are compared by address, which also checks that a column stays the same
 * object inside its list.
 */
#include <gtest/gtest.h>

#include "core/MDataWindows.h"
#include "core/MV_Columns.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

namespace {

// An explorer that counts the column refreshes it is asked for.
class TCountingExplorer final : public ISeqDataExplorer {
public:
    // Only RefreshColumns counts; the other overrides are empty because the interface demands
    // them.
    int Refreshes = 0;
    void RefreshColumns() override { ++Refreshes; }
    void SetTopRow(std::int32_t) override {}
    void SetPosition(std::int32_t, std::int32_t) override {}
    void ApplyViewState() override {}
    void TakeNewData() override {}
    void ViewLinesChanged() override {}
    void SetEnabled(bool) override {}
};

TEST(TColList, GrowsBeyondTenColumnsAndCountsOnlyColumns) {
    TColList list;
    EXPECT_EQ(list.Count(), 0);
    for (int i = 0; i < 25; ++i)
        list.AddColumn(Concat({"c", std::to_string(i)}), i % 2 == 0);
    EXPECT_EQ(list.Count(), 25);
    EXPECT_EQ(list.Items(24).Name, "c24");
    EXPECT_EQ(list.Items(24).Width, 80);
    // Flag1 was given as i % 2 == 0, so column 23 has it off.
    EXPECT_FALSE(list.Items(23).Flag1);
    EXPECT_EQ(list.Items(3).List(), &list);
    EXPECT_EQ(list.IndexOf(&list.Items(17)), 17);
    TCol stranger;
    EXPECT_EQ(list.IndexOf(&stranger), -1);
}

TEST(TColList, AccessOutsideTheListRaises) {
    TColList list;
    list.AddColumn("Name", true);
    // With one column, -1 and 1 lie just outside either end.
    for (const int index : {-1, 1, 10}) {
        try {
            list.Items(index);
            FAIL() << index;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Accessing a col that does not exist!");
        }
    }
    // A blank name raises, while a name that is merely unknown gives null.
    EXPECT_THROW(list.ItemByName("   "), Exception);
}

TEST(TColList, ItemByNameIgnoresCaseAndGivesNullWhenMissing) {
    TColList list;
    list.AddColumn("Name", true);
    TCol& group = list.AddColumn("Group", true);
    EXPECT_EQ(list.ItemByName("gROUP"), &group);
    EXPECT_EQ(list.ItemByName("Species"), nullptr);
}

TEST(TColList, VisibleColumnsSkipHiddenOnes) {
    TColList list;
    // This reference is used after two more columns are added, so the list must not move its
    // columns when it grows.
    TCol& a = list.AddColumn("a", true);
    TCol& b = list.AddColumn("b", true);
    TCol& c = list.AddColumn("c", true);
    // With b hidden, c has visible index 1 although its index in the list is 2. VisibleItems gives
    // null past the end, where Items raises.
    b.SetVisible(false);
    EXPECT_EQ(list.VisibleCount(), 2);
    EXPECT_EQ(list.VisibleItems(0), &a);
    EXPECT_EQ(list.VisibleItems(1), &c);
    EXPECT_EQ(list.VisibleItems(2), nullptr);
    EXPECT_EQ(list.VisibleIndexOf(&c), 1);
    EXPECT_EQ(list.VisibleIndexOf(&b), -1);
}

TEST(TColList, ChangesReachTheOwnerExplorer) {
    // Declared before the list so that it outlives the list pointing to it.
    TCountingExplorer explorer;
    TColList list(&explorer);
    TCol& col = list.AddColumn("a", true); // Add: 1
    col.SetVisible(false);                 // 2
    col.SetPosition(4);                    // 3
    list.Clear();                          // 4
    EXPECT_EQ(explorer.Refreshes, 4);
    EXPECT_EQ(list.Count(), 0);
}

TEST(TColList, AssignCopiesColumnsAndOwnerButKeepsOwnColumnsForAnEmptySource) {
    TCountingExplorer explorer;
    TColList source(&explorer);
    TCol& s = source.AddColumn("Name", false);
    // The values set from here on differ from those of a new column, such as width 120 against 80,
    // so a value that was not copied shows up.
    s.SortOrder = soDescending;
    s.Flag3 = true;
    s.Width = 120;
    s.SetVisible(false);
    s.SetPosition(9);

    TColList copy;
    // Must be gone after Assign: the count is 1, not 2.
    copy.AddColumn("old", true);
    copy.Assign(source);
    ASSERT_EQ(copy.Count(), 1);
    const TCol& c = copy.Items(0);
    EXPECT_EQ(c.Name, "Name");
    EXPECT_FALSE(c.Flag1);
    EXPECT_EQ(c.SortOrder, soDescending);
    EXPECT_TRUE(c.Flag3);
    EXPECT_EQ(c.Width, 120);
    EXPECT_FALSE(c.Visible());
    EXPECT_EQ(c.Position(), 0); // the position is not copied
    EXPECT_EQ(c.List(), &copy);
    EXPECT_EQ(copy.Owner(), &explorer);

    // Has neither columns nor owner. Assign still takes over the null owner, so copy keeps its
    // column but loses its explorer.
    TColList empty;
    copy.Assign(empty);
    EXPECT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.Owner(), nullptr);
}

TEST(TColList, PutReplacesAColumnInsideTheList) {
    TColList list;
    list.AddColumn("a", true);
    auto col = std::make_unique<TCol>();
    col->Name = std::string("b"); // a literal assigned: a false -Wrestrict in g++ 12
    list.Put(0, std::move(col));
    EXPECT_EQ(list.Items(0).Name, "b");
    EXPECT_EQ(list.Items(0).List(), &list);
    // Index 1 is one past the only column: Put raises there and does not append.
    EXPECT_THROW(list.Put(1, std::make_unique<TCol>()), Exception);
}

TEST(TCol, StartsVisibleUnsortedAndTogglesBetweenTheTwoOrders) {
    TCol col;
    EXPECT_TRUE(col.Visible());
    EXPECT_TRUE(col.Flag1);
    EXPECT_TRUE(col.Flag2);
    EXPECT_FALSE(col.Flag3);
    EXPECT_EQ(col.SortOrder, soNone);
    // Toggling leaves soNone on the first call and does not come back to it.
    col.ToggleSortOrder();
    EXPECT_EQ(col.SortOrder, soAscending);
    col.ToggleSortOrder();
    EXPECT_EQ(col.SortOrder, soDescending);
    col.ToggleSortOrder();
    EXPECT_EQ(col.SortOrder, soAscending);
}

} // namespace

} // namespace zelk
