#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/ZelkUtils_Text.h"
#include "trees/MPatristicDist.h"
#include "trees/MTreeDataAdapter.h"
#include "trees/MTreeList.h"

namespace zelk {
namespace {

// Lengths with no short binary form, so that the order of the sums shows.
std::string Length(int k) {
    return ":0." + std::to_string(1000 + (k * 7919) % 8999);
}

// ((t0,t1),t2),t3 ... : each internal node holds every taxon below it.
std::string Ladder(int n) {
    std::string s = "(t0" + Length(0) + ",t1" + Length(1) + ")";
    for (int k = 2; k < n; ++k)
        s = "(" + s + Length(n + k) + ",t" + std::to_string(k) + Length(k) + ")";
    return s + ";";
}

// Taxa first .. first + n - 1 halved at every node, as a subtree with its length.
std::string Halves(int first, int n) {
    if (n == 1)
        return Concat({"t", std::to_string(first), Length(first)});
    const int left = n / 2;
    return Concat({"(", Halves(first, left), ",", Halves(first + left, n - left), ")",
                   Length(3 * first + n)});
}

std::string Balanced(int n) {
    return Concat({"(", Halves(0, n / 2), ",", Halves(n / 2, n - n / 2), ");"});
}

// The mean as the sum of the entries in list order over their count.
double InOrderMean(const TPatristicDistances& list) {
    double sum = 0.0;
    for (std::int32_t i = 0; i < list.Count(); ++i)
        sum += list.Items(i).Distance;
    return sum / list.Count();
}

struct TTreeCase {
    const char* Name;
    std::string Newick;
};

void PrintTo(const TTreeCase& c, std::ostream* os) {
    *os << c.Name;
}

class PatristicMeans : public ::testing::TestWithParam<TTreeCase> {};

// Each node's list takes the entries of its children; its mean adds each
// entry once, in list order, so the work stays linear in the entries and the
// mean is the in-order sum to the last bit. A second computation over the
// same nodes starts its sums afresh.
TEST_P(PatristicMeans, EachEntryIsSummedOnceInListOrder) {
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewick(GetParam().Newick)) << list.NewickError().Message();
    TSimpleTreeDataAdapter adapter;
    adapter.SetTreeData(list.Items(0), true);
    TSimpleTreeNodeArray nodes;
    adapter.GetNodes(nodes);
    for (const int round : {1, 2}) {
        ASSERT_TRUE(adapter.ComputePatristicDistances());
        std::int64_t entries = 0;
        std::int64_t summed = 0;
        for (const TSimpleTreeNode* node : nodes) {
            if (node->IsOtu)
                continue;
            const TPatristicDistances& d = *node->PatristicDistances;
            entries += d.Count();
            summed += d.SummedDistances();
            EXPECT_EQ(d.MeanDistance(), InOrderMean(d)) << "node " << node->NodeId;
        }
        EXPECT_EQ(summed, round * entries) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Trees, PatristicMeans,
                         ::testing::Values(TTreeCase{"ladder", Ladder(60)},
                                           TTreeCase{"balanced", Balanced(77)}));

std::unique_ptr<TPatristicDist> Entry(double distance) {
    auto e = std::make_unique<TPatristicDist>();
    e->Distance = distance;
    return e;
}

// An entry changed in place counts in the mean from the next Add on, and a
// copy goes on from its source's sum.
TEST(PatristicMeans, AChangedEntryCountsFromTheNextAdd) {
    TPatristicDistances list;
    for (const double d : {0.1, 0.2, 0.7})
        list.Add(Entry(d));
    list.Items(1).Distance = 0.3;
    EXPECT_EQ(list.MeanDistance(), (0.1 + 0.2 + 0.7) / 3);
    list.Add(Entry(0.9));
    EXPECT_EQ(list.MeanDistance(), InOrderMean(list));
    EXPECT_EQ(list.MeanDistance(), (0.1 + 0.3 + 0.7 + 0.9) / 4);

    TPatristicDistances copy;
    copy.Assign(list);
    copy.Add(Entry(1.1));
    EXPECT_EQ(copy.MeanDistance(), (0.1 + 0.3 + 0.7 + 0.9 + 1.1) / 5);
    copy.ClearAll();
    copy.Add(Entry(0.4));
    EXPECT_EQ(copy.MeanDistance(), 0.4);
}

} // namespace
} // namespace zelk
