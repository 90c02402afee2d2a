// The values of the node tables as the analyzer gives them: the timetree's
// times and intervals worked by hand, the outgroup lineages without times,
// and which values that are not numbers refuse the table.
#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "core/ZelkUtils_NV.h"
#include "likelihood/MLNodeTable.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "tests/likelihood/TableAnalyzer.h"

namespace zelk::test {
namespace {

TEST(MLNodeTableValues, TheTimetreeHasTimesAndIntervalsOutsideTheOutgroupLineages) {
    auto a = TableAnalyzer();
    a->MLTree->Node[2]->IsOutgroup = true;
    a->IsBootstrapped = true;
    const TMLNodeTable t = a->RelTimeTableValues();
    EXPECT_EQ(t.Kind, TMLNodeTable::nkRelTime);
    EXPECT_EQ(t.NoOfTips, 4);
    EXPECT_TRUE(t.Bootstrapped);
    ASSERT_EQ(t.Nodes.size(), 7u);
    const TMLNodeValues& x = t.Nodes[4];
    EXPECT_EQ(x.Index, 4);
    EXPECT_EQ(x.Des1, 0);
    EXPECT_EQ(x.Des2, 1);
    // Height 0.25 with standard error 0.02 and factor 10: 2.5, 2.5 -/+ 1.96 x 0.2.
    EXPECT_TRUE(x.HasTime);
    EXPECT_NEAR(static_cast<double>(x.HeightSE), 0.02, 1e-15);
    EXPECT_NEAR(static_cast<double>(x.Time), 2.5, 1e-15);
    EXPECT_NEAR(static_cast<double>(x.TimeLower), 2.108, 1e-15);
    EXPECT_NEAR(static_cast<double>(x.TimeUpper), 2.892, 1e-15);
    EXPECT_NEAR(static_cast<double>(t.Nodes[0].RateSE), 0.01, 1e-15);
    EXPECT_EQ(t.Nodes[0].Des1, -1);
    // The tips and the outgroup's lineage (node 5 and the root) have no time.
    for (const std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u}) {
        EXPECT_FALSE(t.Nodes[i].HasTime) << i;
    }
}

struct TNaNCase {
    const char* Name;
    std::function<void(TMLTreeAnalyzer&)> Set;
    bool RelTimeRaises;
    bool ClockTreeRaises;
};

void PrintTo(const TNaNCase& c, std::ostream* os) {
    *os << c.Name;
}

class NaNValues : public ::testing::TestWithParam<TNaNCase> {};

TEST_P(NaNValues, RaiseWhereTheTableShowsThem) {
    const TNaNCase& c = GetParam();
    auto a = TableAnalyzer();
    c.Set(*a);
    const auto raises = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "A calculated value is NAN (Not a Number)");
            return true;
        }
        return false;
    };
    EXPECT_EQ(raises([&] { a->RelTimeTableValues(); }), c.RelTimeRaises);
    EXPECT_EQ(raises([&] { a->ClockTreeTableValues(); }), c.ClockTreeRaises);
}

constexpr long double NaN = std::numeric_limits<long double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, NaNValues,
    ::testing::Values(
        TNaNCase{"tip_rate", [](TMLTreeAnalyzer& a) { a.MLTree->Node[2]->rate = NaN; }, true, true},
        TNaNCase{"tip_rate_of_a_global_clock",
                 [](TMLTreeAnalyzer& a) {
                     a.MLTree->Node[2]->rate = NaN;
                     a.SetClock(true, a.Settings().GlobalClockLevel);
                 },
                 true, false},
        // The clock tree's height error reads NAN in its table.
        TNaNCase{"height_error", [](TMLTreeAnalyzer& a) { a.MLTree->Node[4]->vh = NaN; }, true,
                 false},
        TNaNCase{"height", [](TMLTreeAnalyzer& a) { a.MLTree->Node[5]->height = NaN; }, true, true},
        TNaNCase{"rate_error_without_replicates",
                 [](TMLTreeAnalyzer& a) { a.MLTree->Node[1]->vr = NaN; }, false, false},
        TNaNCase{"rate_error_with_replicates",
                 [](TMLTreeAnalyzer& a) {
                     a.MLTree->Node[1]->vr = NaN;
                     a.IsBootstrapped = true;
                 },
                 true, true}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
} // namespace zelk::test
