/*
 * Runs DataKindName over a table of data types and coding flags, with a new state for each case.
 */
#include <gtest/gtest.h>

#include "core/MainWindowState.h"

namespace zelk {

namespace {

struct KindCase {
    TSnTokenCode type;
    bool coding;
    const char* expected;
};

TEST(DataKindName, FollowsTheDataTestsInOrder) {
    // The coding flag matters only for snNucleotide; distances and protein keep their names with
    // it set.
    const KindCase cases[] = {
        {snDistance, true, "distances"}, {snProtein, true, "protein"},
        {snNucleotide, true, "coding"},  {snNucleotide, false, "nucleotide"},
        {snNoToken, true, "unchanged"},  {snTree, false, "unchanged"},
    };
    for (const KindCase& c : cases) {
        TStoredMainWindowState state;
        state.SetDataType(c.type);
        state.SetCodingFlag(c.coding);
        // Preset so that a type without a name shows by leaving the text untouched.
        std::string name = "unchanged";
        DataKindName(state, name);
        EXPECT_EQ(name, c.expected) << EnumToName(c.type);
    }
}

} // namespace

} // namespace zelk
