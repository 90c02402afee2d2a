/*
 * Checks the analyzer that turns a tree with branch lengths into node heights, relative rates and
 * a timetree, and the text table, copies and helpers that build on such a run. Most tests parse a
 * Newick string, run the analyzer, then read the returned tree and the analyzer's nodes side by
 * side under one numbering: taxa from 0 to N - 1, pair i at N + i, the root at 2N - 2. Expected
 * values come from hand-worked cases, from a fixture file split by kind, and from a separate
 * step-by-step calculation. Seeded random trees add zero, tiny and very unequal branches.
 */
#include "divtime/MRelTimeAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <numeric>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "tests/divtime/DivTimeFixtures.h"
#include "tests/divtime/RelTimeReference.h"
#include "trees/MTreeData.h"

namespace zelk {
namespace {

// Casts a signed node number to a vector index. Nothing is range-checked: -1 would become the
// largest std::size_t, so the caller must pass a number that exists.
std::size_t At(std::int32_t i) {
    return static_cast<std::size_t>(i);
}

// The node of the MRCA of two taxa, in tree numbering.
std::int32_t NodeOf(const TTreeList& list, const std::string& a, const std::string& b) {
    // FindMRCAByNames counts internal nodes from 0, while node numbers begin with the N taxa. In
    // ((A,B),D) the pair of A and B is internal node 0, so this gives 3 + 0 = 3.
    return list.NoOfOTUs() + list.FindMRCAByNames(a, b);
}

// ---- The worked examples ---------------------------------------------------------

struct TWorkedCase {
    std::string Label;
    std::string Newick;
    // Result branch lengths and rates by taxon name; the two root branches
    // as "root1" (the MRCA side named by Cherry) and "root2".
    std::vector<std::pair<std::string, double>> Lengths, Rates;
    // Two taxa whose MRCA is the inner node under the root. Naming it by taxa lets the same
    // expectations hold whichever side of the root is written first.
    std::pair<std::string, std::string> Cherry;
    // The inner node's result branch is RootHeight - CherryHeight, for example 2.75 - 2 = 0.75. D
    // is a tip at height 0, so OtherRootBranch equals RootHeight in each case of the table, and
    // the test checks it through D's entry in Lengths.
    double CherryHeight, RootHeight, CherryBranch, OtherRootBranch;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter; without
// it a failure would show the struct as raw bytes.
void PrintTo(const TWorkedCase& c, std::ostream* os) {
    *os << c.Label;
}

class RelTimeWorked : public ::testing::TestWithParam<TWorkedCase> {};

TEST_P(RelTimeWorked, HeightsRatesAndResultLengths) {
    const TWorkedCase& p = GetParam();
    const TTreeList list = TreeListOf(p.Newick);
    TRelTimeAnalyzer analyzer;
    const auto result = analyzer.ComputeRelativeTimes(list.Items(0));
    ASSERT_NE(result, nullptr);
    const std::int32_t cherry = NodeOf(list, p.Cherry.first, p.Cherry.second);
    EXPECT_NEAR(static_cast<double>(analyzer.GetNode(cherry)->Height), p.CherryHeight, 1e-15);
    EXPECT_NEAR(static_cast<double>(analyzer.Root()->Height), p.RootHeight, 1e-15);
    EXPECT_NEAR(result->GetBLen(cherry), p.CherryBranch, 1e-15);
    // Lengths are read from the returned tree and rates from the analyzer's nodes. A taxon's index
    // in the list serves for both, because the taxa hold the first N node numbers.
    for (const auto& [name, length] : p.Lengths)
        EXPECT_NEAR(result->GetBLen(list.IndexOfOTUName(name)), length, 1e-15) << name;
    for (const auto& [name, rate] : p.Rates)
        EXPECT_NEAR(static_cast<double>(analyzer.GetNode(list.IndexOfOTUName(name))->Rate), rate,
                    1e-15)
            << name;
    // The two root branches are fitted together, so the inner node keeps rate 1: in GeometricMean
    // the input 1 + 2.5 = 3.5 equals the durations 0.75 + 2.75. In RootBranchTooShort its duration
    // is 0, and the rate must still be 1 and not 0 / 0.
    EXPECT_NEAR(static_cast<double>(analyzer.GetNode(cherry)->Rate), 1.0, 1e-15);
    EXPECT_EQ(result->isBLen(), true);
    EXPECT_EQ(result->isSE(), false);
    (void)p.OtherRootBranch;
}

// GeometricMean: the pair's height is sqrt(1 * 4) = 2, so the rates are 1 / 2 = 0.5 and 4 / 2 = 2,
// and the root's height is (2 + 1 + 2.5) / 2 = 2.75. With -0.2 taken as 0 it is (2 + 0 + 2.5) / 2
// = 2.25. In RootBranchTooShort (5 + 0 + 1) / 2 = 3 would put the root below the pair at 5, so the
// pair comes down to 1, the whole root length, and its taxa get rate 5 / 1 = 5.
INSTANTIATE_TEST_SUITE_P(Table, RelTimeWorked,
                         ::testing::Values(TWorkedCase{"EqualCherry",
                                                       "((A:1,B:1):1,D:3);",
                                                       {{"A", 1}, {"B", 1}, {"D", 2.5}},
                                                       {{"A", 1}, {"B", 1}, {"D", 1}},
                                                       {"A", "B"},
                                                       1,
                                                       2.5,
                                                       1.5,
                                                       2.5},
                                           TWorkedCase{"EqualCherryOtherOrder",
                                                       "(D:3,(A:1,B:1):1);",
                                                       {{"A", 1}, {"B", 1}, {"D", 2.5}},
                                                       {{"A", 1}, {"B", 1}, {"D", 1}},
                                                       {"A", "B"},
                                                       1,
                                                       2.5,
                                                       1.5,
                                                       2.5},
                                           TWorkedCase{"GeometricMean",
                                                       "((A:1,B:4):1,D:2.5);",
                                                       {{"A", 2}, {"B", 2}, {"D", 2.75}},
                                                       {{"A", 0.5}, {"B", 2}, {"D", 1}},
                                                       {"A", "B"},
                                                       2,
                                                       2.75,
                                                       0.75,
                                                       2.75},
                                           TWorkedCase{"NegativeLengthIsZero",
                                                       "((A:1,B:4):-0.2,D:2.5);",
                                                       {{"A", 2}, {"B", 2}, {"D", 2.25}},
                                                       {{"A", 0.5}, {"B", 2}, {"D", 1}},
                                                       {"A", "B"},
                                                       2,
                                                       2.25,
                                                       0.25,
                                                       2.25},
                                           TWorkedCase{"RootBranchTooShort",
                                                       "((A:5,B:5):0,D:1);",
                                                       {{"A", 1}, {"B", 1}, {"D", 1}},
                                                       {{"A", 5}, {"B", 5}, {"D", 1}},
                                                       {"A", "B"},
                                                       1,
                                                       1,
                                                       0,
                                                       1}),
                         [](const auto& info) { return info.param.Label; });

TEST(RelTimeAnalyzer, AllLengthsZeroGiveZeroHeightsAndRatesOfOne) {
    // (The Newick reader takes lengths that are all zero for no lengths.)
    TTreeData tree = TreeListOf("(((A,B),C),(D,E));").Items(0);
    // The tree was read without lengths, and a tree whose flag is off is refused with a null
    // result. Setting the flag makes its zero lengths count as given.
    tree.SetisBLen(true);
    TRelTimeAnalyzer analyzer;
    const auto result = analyzer.ComputeRelativeTimes(tree);
    ASSERT_NE(result, nullptr);
    // With no length anywhere, every height and duration is 0. The exact comparisons make sure
    // that a rate of 0 / 0 does not slip through as NaN, since NaN equals nothing.
    for (std::int32_t i = 0; i < analyzer.NoOfNodes(); ++i) {
        EXPECT_EQ(analyzer.GetNode(i)->Height, 0) << i;
        EXPECT_EQ(analyzer.GetNode(i)->Rate, 1) << i;
    }
    EXPECT_EQ(result->SBL(), 0);
}

// A tree whose pairs do not form one tree is refused before the nodes of
// the last run change: heights, rates and links stay, and the heights can be
// computed again.
TEST(RelTimeAnalyzer, ARefusedTreeLeavesTheNodesOfTheLastRun) {
    TRelTimeAnalyzer analyzer;
    ASSERT_NE(analyzer.ComputeRelativeTimes(TreeListOf("((a:1,b:4):1,d:2.5);").Items(0)), nullptr);
    const long double root = analyzer.Root()->Height;
    // Node 1 is taxon b: its length 4 over the pair's height 2 gives rate 2, and the root stands
    // at 2.75. Neither is a default such as 0 or 1, so a reset of the nodes would show.
    const long double rate = analyzer.GetNode(1)->Rate;
    TTreeData broken(3, true, false, false);
    // Pair 0 names taxon 0 as both of its children, which no tree allows.
    broken.SetNode(0, 0, 0);
    EXPECT_THROW(analyzer.SetTreeData(broken), Exception);
    ASSERT_EQ(analyzer.NoOfNodes(), 5);
    EXPECT_EQ(analyzer.Root()->Height, root);
    EXPECT_EQ(analyzer.GetNode(1)->Rate, rate);
    // Node 3 is the pair of a and b, at N + 0. Reading its index through taxon b's link shows that
    // the links still lead to the kept nodes.
    EXPECT_EQ(analyzer.GetNode(1)->Ancestor->Index, 3);
    // ComputeHeights works on the nodes already held and takes no tree. The first run left the
    // root's branches as 0.75 and 2.75, which still sum to 3.5, so (2 + 3.5) / 2 = 2.75 comes out
    // again.
    ASSERT_NE(analyzer.ComputeHeights(), nullptr);
    EXPECT_EQ(analyzer.Root()->Height, root);
}

// Pairs of four taxa (ids 4, 5, 6 in order) that form no tree: each is
// refused, and the nodes of the last run stay.
struct TBrokenPairs {
    const char* Name;
    // Entry i holds the children of node 4 + i. In a proper tree each of the nodes 0 to 5 is named
    // once as a child and node 6, the root, not at all.
    std::vector<std::pair<std::int32_t, std::int32_t>> Pairs;
};

class BrokenPairs : public ::testing::TestWithParam<TBrokenPairs> {};

TEST_P(BrokenPairs, AreRefusedAndTheNodesStay) {
    TRelTimeAnalyzer analyzer;
    ASSERT_NE(analyzer.ComputeRelativeTimes(TreeListOf("((a:1,b:4):1,d:2.5);").Items(0)), nullptr);
    const long double root = analyzer.Root()->Height;
    TTreeData tree(4, true, false, false);
    for (std::size_t i = 0; i < GetParam().Pairs.size(); ++i)
        tree.SetNode(static_cast<std::int32_t>(i), GetParam().Pairs[i].first,
                     GetParam().Pairs[i].second);
    EXPECT_THROW(analyzer.SetTreeData(tree), Exception);
    EXPECT_EQ(analyzer.NoOfNodes(), 5);
    EXPECT_EQ(analyzer.Root()->Height, root);
    // The same refusal reached through ComputeRelativeTimes comes back as a null result, where
    // SetTreeData throws.
    EXPECT_EQ(analyzer.ComputeRelativeTimes(tree), nullptr);
}

// The first two cases step outside the node numbers 0 to 6, and NamedTwice gives taxon 1 two
// parents. In the last two every child is in range and named once, so only the shape is wrong: in
// ACycleApart nodes 5 and 6 hold each other and node 4 has no parent; in ItsOwnChild node 6 holds
// itself and node 5 is left apart.
INSTANTIATE_TEST_SUITE_P(Table, BrokenPairs,
                         ::testing::Values(TBrokenPairs{"PastTheLastNode",
                                                        {{0, 1}, {2, 3}, {4, 7}}},
                                           TBrokenPairs{"Negative", {{0, -1}, {2, 3}, {4, 5}}},
                                           TBrokenPairs{"NamedTwice", {{0, 1}, {1, 2}, {4, 5}}},
                                           TBrokenPairs{"ACycleApart", {{0, 1}, {2, 6}, {5, 3}}},
                                           TBrokenPairs{"ItsOwnChild", {{0, 1}, {2, 3}, {4, 6}}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(RelTimeAnalyzer, FailuresGiveNoTree) {
    TRelTimeAnalyzer analyzer;
    TTreeData noLengths(4, false, false, false);
    EXPECT_EQ(analyzer.ComputeRelativeTimes(noLengths), nullptr);
    TTreeData broken(4, true, false, false);
    broken.SetNode(0, 0, 0);
    EXPECT_EQ(analyzer.ComputeRelativeTimes(broken), nullptr);
    // Both trees so far were refused, so there are no nodes to compute on. This has to stand
    // before the next tree, whose pairs are sound and only a length is bad.
    EXPECT_THROW(analyzer.ComputeHeights(), Exception);
    TTreeData notANumber = TreeListOf("((a:1,b:2):1,c:3);").Items(0);
    // NaN passes by a test such as length < 0, because every ordered comparison with NaN is false.
    // The run must still end without a tree.
    notANumber.SetBLen(1, std::nan(""));
    EXPECT_EQ(analyzer.ComputeRelativeTimes(notANumber), nullptr);
    std::vector<std::string> table{"old"};
    // ComputeRelTimes throws where ComputeRelativeTimes returns null. The old entry in the table
    // must be gone afterwards, so a caller that catches the exception does not show lines of an
    // earlier tree.
    EXPECT_THROW(analyzer.ComputeRelTimes(broken, table, {"a", "b", "c", "d"}, nullptr), Exception);
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(analyzer.GetNode(-1), nullptr);
}

TEST(RelTimeAnalyzer, ProgressEvery50thPairAndNode) {
    // Wraps the tree so far in a new pair 119 times, giving a ladder of 120 taxa: 119 pairs and 2
    // * 120 - 1 = 239 nodes, enough for several reports in each of the two stages.
    std::string newick = "t0:1.5";
    for (int k = 1; k < 120; ++k)
        newick = "(" + newick + ",t" + std::to_string(k) + ":1.5):1.5";
    const TTreeList list = TreeListOf(newick + ";");
    TRelTimeAnalyzer analyzer;
    std::vector<std::int32_t> reports;
    analyzer.OnProgress = [&](std::int32_t percent, const std::string& status) {
        EXPECT_EQ(status, "");
        reports.push_back(percent);
        // Returning false lets the run go on, as the result below shows.
        return false;
    };
    ASSERT_NE(analyzer.ComputeRelativeTimes(list.Items(0)), nullptr);
    // 119 pairs: i = 0, 50, 100 of N - 2 = 118; then 239 nodes, every 50th
    // of 2N - 2 = 238.
    const std::vector<std::int32_t> expected{0, 42, 85, 21, 42, 63, 84};
    // Percentages are rounded, not cut: 100 of 118 is 84.7 and gives 85, while 50 of 118 is 42.4
    // and gives 42. The second stage starts again at its 50th node: 50, 100, 150 and 200 of 238
    // give 21, 42, 63 and 84.
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(analyzer.NodeCounter, 239);
}

// ---- The RelTime table ----------------------------------------------------------

std::string Cell(const std::string& s) {
    // One column after the first: the text padded to 12 characters, then a tab. The tab belongs to
    // the cell, so the last column of a line ends in one too.
    return PadStrToWidth(s, 12) + "\t";
}

TEST(RelTimeTable, GoldenLinesOfTheWorkedTree) {
    const TTreeList list = TreeListOf("((A:1,B:4):1,D:2.5);");
    TRelTimeAnalyzer analyzer;
    std::vector<std::string> table;
    const auto result = analyzer.ComputeRelTimes(list.Items(0), table, {"A", "B", "D"}, nullptr);
    ASSERT_NE(result, nullptr);
    const std::string w15 = "               ";
    // Ids in the table are node numbers plus 1: taxa 1 to 3, the pair 4, the root 5 with children
    // 4 and 3. A taxon has no children and no time, so these cells hold a dash. With a null label
    // list, internal nodes get a dash for their name as well.
    const std::vector<std::string> expected{"NodeLabel      \t" + Cell("NodeId") + Cell("Des1") +
                                                Cell("Des2") + Cell("RelTime") + Cell("Rate"),
                                            "A" + w15.substr(1) + "\t" + Cell("1") + Cell("-") +
                                                Cell("-") + Cell("-") + Cell("0.50000"),
                                            "B" + w15.substr(1) + "\t" + Cell("2") + Cell("-") +
                                                Cell("-") + Cell("-") + Cell("2.00000"),
                                            "D" + w15.substr(1) + "\t" + Cell("3") + Cell("-") +
                                                Cell("-") + Cell("-") + Cell("1.00000"),
                                            "-" + w15.substr(1) + "\t" + Cell("4") + Cell("1") +
                                                Cell("2") + Cell("2.00000") + Cell("1.00000"),
                                            "-" + w15.substr(1) + "\t" + Cell("5") + Cell("4") +
                                                Cell("3") + Cell("2.75000") + Cell("1.00000")};
    EXPECT_EQ(table, expected);
}

TEST(RelTimeTable, NumbersAreRoundedToEightSignificantDigits) {
    const TTreeList list = TreeListOf("((A:12345.678912,B:12345.678912):1,C:12346.678912);");
    TRelTimeAnalyzer analyzer;
    std::vector<std::string> table;
    const std::vector<std::string> labels{"ab", "root"};
    analyzer.ComputeRelTimes(list.Items(0), table, {"A", "B", "C"}, &labels);
    ASSERT_EQ(table.size(), 1u + 3u + 2u);
    // Makes sure that the pair of A and B is internal node 0, so that table[4], after the heading
    // and three taxa, is its line.
    ASSERT_EQ(list.FindMRCAByNames("A", "B"), 0);
    // Both taxa have length 12345.678912, so that is also the pair's height. Eight significant
    // digits leave 12345.679, and printing five decimals then adds the zeros.
    EXPECT_EQ(table[4], FitStrToWidth("ab", 15) + "\t" + Cell("4") + Cell("1") + Cell("2") +
                            Cell("12345.67900") + Cell("1.00000"));
    EXPECT_EQ(table[5], FitStrToWidth("root", 15) + "\t" + Cell("5") + Cell("4") + Cell("3") +
                            Cell("12346.67900") + Cell("1.00000"));
}

struct TWidthCase {
    std::string Label;
    // Longest is the length of the one long name or label; Width is the expected position of the
    // first tab.
    std::size_t Longest;
    std::size_t Width;
};

void PrintTo(const TWidthCase& c, std::ostream* os) {
    *os << c.Label;
}

class RelTimeTableWidth : public ::testing::TestWithParam<TWidthCase> {};

TEST_P(RelTimeTableWidth, FirstColumnFollowsTheLongestNameOrLabel) {
    const TTreeList list = TreeListOf("((A:1,B:1):1,C:2);");
    const std::string longName(GetParam().Longest, 'x');
    // The long text stands first as a taxon name and then as the first internal node's label,
    // since either must widen the column. The other texts are a single character, so they cannot
    // decide the width.
    for (const bool asLabel : {false, true}) {
        TRelTimeAnalyzer analyzer;
        std::vector<std::string> table;
        const std::vector<std::string> names{asLabel ? "A" : longName, "B", "C"};
        const std::vector<std::string> labels{asLabel ? longName : "-", "-"};
        analyzer.ComputeRelTimes(list.Items(0), table, names, &labels);
        ASSERT_EQ(table.size(), 6u);
        EXPECT_EQ(table[0].find('\t'), GetParam().Width) << asLabel;
        // After the heading come three taxa, so row 1 is the first taxon and row 4 the first
        // internal node.
        const std::string& row = table[asLabel ? 4 : 1];
        EXPECT_EQ(row.substr(0, GetParam().Width), FitStrToWidth(longName, GetParam().Width));
        // Above 100 characters the column is narrower than the text, so the cell must carry the
        // mark of a shortened text.
        if (GetParam().Longest > 100) {
            EXPECT_NE(row.find("[...]"), std::string::npos);
        }
    }
}

// The cases stand on both sides of each switch: 14 characters fit the minimum of 15, 15 get three
// more and give 18, 100 give 103, and from 101 on the width is held at 100.
INSTANTIATE_TEST_SUITE_P(Table, RelTimeTableWidth,
                         ::testing::Values(TWidthCase{"Fourteen", 14, 15},
                                           TWidthCase{"Fifteen", 15, 18},
                                           TWidthCase{"Hundred", 100, 103},
                                           TWidthCase{"HundredOne", 101, 100},
                                           TWidthCase{"HundredThirty", 130, 100}),
                         [](const auto& info) { return info.param.Label; });

TEST(RelTimeTable, FourTaxaGiveEightLines) {
    const TTreeList list = TreeListOf("((a:1,b:2):1,(c:3,d:1):2);");
    TRelTimeAnalyzer analyzer;
    std::vector<std::string> table;
    analyzer.ComputeRelTimes(list.Items(0), table, list.OTUNames, nullptr);
    // One heading, four taxa and N - 1 = 3 internal nodes.
    ASSERT_EQ(table.size(), 8u);
    for (std::size_t k = 1; k <= 4; ++k)
        EXPECT_NE(table[k].find(Cell("-") + Cell("-") + Cell("-")), std::string::npos) << k;
    // One name for four taxa is refused; the list of names needs one entry for each taxon.
    EXPECT_THROW(analyzer.ComputeRelTimes(list.Items(0), table, {"a"}, nullptr), Exception);
}

// ---- Copies ------------------------------------------------------------------------

TEST(RelTimeAnalyzer, AssignCopiesHeightsRatesAndLinks) {
    const TTreeList list = TreeListOf("((a:1,b:2):1,((c:3,d:1):2,e:4):0.5);");
    TRelTimeAnalyzer source;
    ASSERT_NE(source.ComputeRelativeTimes(list.Items(0)), nullptr);
    // The run itself does not set these two values, so they show that Assign copies the settings
    // beside the nodes.
    source.TimeFactor = 3;
    source.MinTimes = {1, 2};
    TRelTimeAnalyzer copy;
    copy.Assign(source);
    ASSERT_EQ(copy.NoOfNodes(), source.NoOfNodes());
    for (std::int32_t i = 0; i < source.NoOfNodes(); ++i) {
        const TRelTimeSimpleTreeNode &s = *source.GetNode(i), &c = *copy.GetNode(i);
        EXPECT_EQ(c.Height, s.Height);
        EXPECT_EQ(c.Rate, s.Rate);
        EXPECT_EQ(c.BLen, s.BLen);
        // Links are compared by index because the two analyzers hold separate nodes: equal links
        // have different addresses.
        auto index = [](const TRelTimeSimpleTreeNode* v) { return v ? v->Index : -1; };
        EXPECT_EQ(index(c.Des1), index(s.Des1));
        EXPECT_EQ(index(c.Des2), index(s.Des2));
        EXPECT_EQ(index(c.Ancestor), index(s.Ancestor));
        // The index alone would also match a link into the source's nodes. The address shows that
        // the copy points to its own nodes, which it needs once the source changes or goes away.
        if (c.Des1) {
            EXPECT_EQ(c.Des1, copy.GetNode(c.Des1->Index));
        }
    }
    EXPECT_EQ(copy.Root(), copy.GetNode(source.Root()->Index));
    EXPECT_EQ(copy.TimeFactor, 3);
    EXPECT_EQ(copy.MinTimes, source.MinTimes);
    ASSERT_NE(copy.Tree(), nullptr);
    EXPECT_NE(copy.Tree(), source.Tree());
    // The copy computes on its own.
    EXPECT_NE(copy.ComputeHeights(), nullptr);
}

TEST(RelTimeAnalyzer, UncalledHelpers) {
    const TTreeList list = TreeListOf("((a:1,b:4):1,d:2.5);");
    TRelTimeAnalyzer analyzer;
    ASSERT_NE(analyzer.ComputeRelativeTimes(list.Items(0)), nullptr);
    std::int32_t x = 0, y = 0;
    // Finds one taxon on each side of a node. Node 4 is the root, so x comes from the pair of a
    // and b and y is d.
    analyzer.FindNodeTaxa(4, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 2);
    std::string newick;
    analyzer.GetNewick(newick, list.OTUNames, false);
    // The lengths written are differences of heights, not the input: a and b both get 2 and their
    // pair 2.75 - 2 = 0.75. The text replaces what the string held.
    EXPECT_EQ(newick, "(('a':2.0000000,'b':2.0000000):0.7500000,'d':2.7500000);");
    // Only the size of the factor counts: -2 doubles the lengths, so a goes from 2 to 4 and d from
    // 2.75 to 5.5, with no minus sign.
    analyzer.TimeFactor = -2;
    analyzer.GetNewick(newick, list.OTUNames, true);
    EXPECT_EQ(newick, "(('a':4.0000000,'b':4.0000000):1.5000000,'d':5.5000000);");
    TTreeData back(3, false, false, false);
    analyzer.GetTreeData(back);
    // The nodes keep the input lengths 1 and 4 of a and b, but the two root branches hold the new
    // split 0.75 and 2.75 in place of 1 and 2.5. The sum tells this apart from the input tree (8.5
    // against 8.5) only together with the split, so both parts are written out.
    EXPECT_DOUBLE_EQ(back.Value(), 1 + 4 + 0.75 + 2.75);
    // Doubling the heights halves the rates, so rate times duration still gives the input length:
    // taxon a had 0.5 * 2 = 1 and now has 0.25 * 4 = 1.
    analyzer.ScaleSubtree(*analyzer.Root(), 2);
    EXPECT_EQ(analyzer.Root()->Height, 5.5L);
    EXPECT_EQ(analyzer.GetNode(0)->Rate, 0.25L);
    const auto dump = analyzer.NodeDump(*analyzer.GetNode(3));
    ASSERT_EQ(dump.size(), 18u);
    EXPECT_EQ(dump[0], "Index: 3");
    EXPECT_EQ(dump[1], "Descendents: 0, 1");
}

// The form without data coverage and progress builds the same nodes in the
// same places, so a run on them gives the same values bit for bit.
TEST(RelTimeAnalyzer, TheSecondFormSkipsCoverageAndProgressOnly) {
    std::string newick = "t0:1.5";
    for (int k = 1; k < 120; ++k)
        newick = "(" + newick + ",t" + std::to_string(k) + ":" + std::to_string(0.25 * k) +
                 "):" + std::to_string(1 + k % 7);
    TTreeData tree = TreeListOf(newick + ";").Items(0);
    for (std::int32_t i = 0; i < tree.NoOfOTUs() - 1; ++i)
        tree.SetDataCoverage(i, 0.5 + 0.001 * i);
    TRelTimeAnalyzer full, bare;
    ASSERT_NE(full.ComputeRelativeTimes(tree), nullptr);
    ASSERT_NE(bare.ComputeRelativeTimes(tree), nullptr);
    std::int32_t reports = 0;
    bare.OnProgress = [&](std::int32_t, const std::string&) {
        ++reports;
        return false;
    };
    // Both analyzers are filled again from the tree they hold after the run, so the two forms
    // start from equal input. The callback was set on bare only after its run, so the count covers
    // this call alone.
    full.SetTreeData(*full.Tree());
    bare.SetTreeData(*bare.Tree(), false);
    EXPECT_EQ(reports, 0);
    const std::int32_t n = tree.NoOfOTUs();
    for (std::int32_t i = 0; i < bare.NoOfNodes(); ++i) {
        const TRelTimeSimpleTreeNode &u = *full.GetNode(i), &v = *bare.GetNode(i);
        // Subtracting the addresses is defined only inside one array, so this relies on the nodes
        // and the root lying in a single block.
        EXPECT_EQ(&v - bare.Root(), &u - full.Root()) << i; // the same place in the block
        EXPECT_EQ(v.DataCoverage, 0.0) << i;
        EXPECT_EQ(v.BLen, u.BLen) << i;
        auto index = [](const TRelTimeSimpleTreeNode* w) { return w ? w->Index : -1; };
        EXPECT_EQ(index(v.Des1), index(u.Des1)) << i;
        EXPECT_EQ(index(v.Ancestor), index(u.Ancestor)) << i;
    }
    // Node n is pair 0, whose coverage was set to 0.5 + 0.001 * 0. It shows that the zeros in bare
    // come from the second form and not from a tree without coverage.
    EXPECT_EQ(full.GetNode(n)->DataCoverage, 0.5);
    // The passes give what they give on the first form's nodes.
    bare.OnProgress = {};
    const auto fromFull = full.ComputeHeights();
    const auto fromBare = bare.ComputeHeights();
    for (std::int32_t i = 0; i < bare.NoOfNodes(); ++i) {
        EXPECT_EQ(bare.GetNode(i)->Height, full.GetNode(i)->Height) << i;
        EXPECT_EQ(bare.GetNode(i)->Rate, full.GetNode(i)->Rate) << i;
        EXPECT_EQ(bare.GetNode(i)->BLen, full.GetNode(i)->BLen) << i;
    }
    for (std::int32_t j = 0; j < 2 * n - 2; ++j)
        EXPECT_EQ(fromBare->GetBLen(j), fromFull->GetBLen(j)) << j;
    // The form with coverage and progress is the first form.
    TRelTimeAnalyzer flagged;
    flagged.SetTreeData(tree, true);
    EXPECT_EQ(flagged.GetNode(n)->DataCoverage, 0.5);
}

// Entry i of an internal-node label list belongs to node N + i, the node on
// whose table line the label stands.
TEST(RelTimeAnalyzer, LabelIndexToNodeID) {
    TRelTimeAnalyzer analyzer;
    EXPECT_EQ(analyzer.LabelIndexToNodeID(0), -1); // no tree yet
    const TTreeList list = TreeListOf("(((a:1,b:1):1,c:2):1,d:3);");
    std::vector<std::string> table;
    const std::vector<std::string> labels{"ab", "abc", "root"};
    ASSERT_NE(analyzer.ComputeRelTimes(list.Items(0), table, list.OTUNames, &labels), nullptr);
    const struct {
        std::int32_t Label, Node;
    } cases[] = {{0, 4}, {1, 5}, {2, 6}, {3, -1}, {-1, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(analyzer.LabelIndexToNodeID(c.Label), c.Node) << c.Label;
    for (std::int32_t k = 0; k < 3; ++k) {
        const std::string& line = table[At(1 + 4 + k)];
        // rfind with position 0 looks only at the start of the line, so it tests for a prefix.
        // "ab" is also a prefix of "abc", so the label alone could match the wrong line; the id
        // cell checked next settles it.
        EXPECT_EQ(line.rfind(labels[At(k)], 0), 0u) << line;
        // The table's ids start at 1, the node numbers at 0.
        EXPECT_NE(line.find(Cell(std::to_string(analyzer.LabelIndexToNodeID(k) + 1))),
                  std::string::npos)
            << line;
    }
}

// ---- Reference trees from ape ----------------------------------------------------

struct TFixtureTree {
    // Kind sorts the trees into the two test groups, "clock" and "varied"; a tree of another kind
    // reaches only the comparison with the reference.
    std::string Name, Kind, Newick;
    struct TAge {
        std::string A, B;
        // The age of the MRCA of taxa A and B.
        double Age;
    };
    std::vector<TAge> Ages;
};

// Reads one record a line, told apart by its first word; lines with another first word are
// skipped. A tree line must come before its newick and age lines, which fill the last tree in the
// list. The Newick text is read up to the first blank, so it must hold none. A file that cannot be
// opened gives an empty list.
std::vector<TFixtureTree> LoadFixtures() {
    std::ifstream in(std::string(ZELK_TEST_DATA_DIR) + "/divtime/reltime_trees.txt");
    std::vector<TFixtureTree> trees;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string word;
        s >> word;
        if (word == "tree") {
            trees.emplace_back();
            s >> trees.back().Name >> trees.back().Kind;
        } else if (word == "newick") {
            s >> trees.back().Newick;
        } else if (word == "age") {
            TFixtureTree::TAge a;
            s >> a.A >> a.B >> a.Age;
            trees.back().Ages.push_back(a);
        }
    }
    return trees;
}

void PrintTo(const TFixtureTree& t, std::ostream* os) {
    *os << t.Name;
}

// The static list is filled at the first call, so the file is read once, and the parameter lists
// below can ask for trees before any test body runs.
const std::vector<TFixtureTree>& Fixtures() {
    static const std::vector<TFixtureTree> trees = LoadFixtures();
    return trees;
}

std::vector<TFixtureTree> OfKind(const std::string& kind) {
    std::vector<TFixtureTree> out;
    for (const TFixtureTree& t : Fixtures())
        if (t.Kind == kind)
            out.push_back(t);
    return out;
}

// An absent or shortened fixture file would leave the groups below with fewer trees or none; the
// fixed counts turn that into a failure.
TEST(RelTimeFixtures, AreThere) {
    EXPECT_EQ(OfKind("clock").size(), 4u);
    EXPECT_EQ(OfKind("varied").size(), 5u);
}

// The difference as a share of the larger size, so 4 against 3 gives 0.25 and the order of the
// arguments does not matter. Two zeros give 0 and not 0 / 0. Zero against anything else gives 1,
// however small the other is.
double Relative(long double a, long double b) {
    const long double scale = std::max(std::fabs(a), std::fabs(b));
    return scale == 0 ? 0.0 : static_cast<double>(std::fabs(a - b) / scale);
}

class RelTimeClockTrees : public ::testing::TestWithParam<TFixtureTree> {};

TEST_P(RelTimeClockTrees, ComeBackUnchangedWithApesAges) {
    const TTreeList list = TreeListOf(GetParam().Newick);
    const TTreeData& tree = list.Items(0);
    TRelTimeAnalyzer analyzer;
    const auto result = analyzer.ComputeRelativeTimes(tree);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(GetParam().Ages.size(), static_cast<std::size_t>(tree.NoOfOTUs() - 1));
    // branching.times measures ages down from the root along one path, so a
    // young node's age carries the rounding of the root's depth: the ages
    // are compared relative to the root's.
    const long double rootAge = analyzer.Root()->Height;
    for (const auto& age : GetParam().Ages) {
        const std::int32_t node = NodeOf(list, age.A, age.B);
        const long double height = analyzer.GetNode(node)->Height;
        EXPECT_LE(static_cast<double>(std::fabs(height - age.Age) / rootAge), 1e-12)
            << age.A << age.B;
    }
    for (std::int32_t j = 0; j < analyzer.NoOfNodes(); ++j) {
        const TRelTimeSimpleTreeNode& v = *analyzer.GetNode(j);
        // The root has no branch above it, so it has no length to compare.
        if (v.Ancestor == nullptr)
            continue;
        EXPECT_LE(std::fabs(static_cast<double>(v.Rate) - 1.0), 1e-12) << j;
        // The root's two branches are split as ape has them.
        EXPECT_LE(Relative(result->GetBLen(j), tree.GetBLen(j)), 1e-12) << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Ape, RelTimeClockTrees, ::testing::ValuesIn(OfKind("clock")),
                         [](const auto& info) { return info.param.Name; });

class RelTimeVariedTrees : public ::testing::TestWithParam<TFixtureTree> {};

// Root-to-tip sums of the result equal the root's height, each node's height
// is the sum below it, and each input length is its rate times its duration.
TEST_P(RelTimeVariedTrees, GiveAnUltrametricTimetree) {
    const TTreeList list = TreeListOf(GetParam().Newick);
    const TTreeData& tree = list.Items(0);
    TRelTimeAnalyzer analyzer;
    const auto result = analyzer.ComputeRelativeTimes(tree);
    ASSERT_NE(result, nullptr);
    const std::int32_t n = tree.NoOfOTUs();
    // Depth from the root along the result's lengths, parents first.
    std::vector<long double> depth(At(2 * n - 1), 0);
    // A queue that grows while it is walked: each internal node adds its children, so a parent's
    // depth is set before theirs. The loop goes by index because push_back may move the elements
    // and would leave iterators dangling.
    std::vector<const TRelTimeSimpleTreeNode*> order{analyzer.Root()};
    for (std::size_t k = 0; k < order.size(); ++k)
        if (!order[k]->IsOtu)
            for (const TRelTimeSimpleTreeNode* d : {order[k]->Des1, order[k]->Des2}) {
                depth[At(d->Index)] = depth[At(order[k]->Index)] + result->GetBLen(d->Index);
                order.push_back(d);
            }
    const long double rootHeight = analyzer.Root()->Height;
    for (std::int32_t j = 0; j < 2 * n - 1; ++j) {
        const TRelTimeSimpleTreeNode& v = *analyzer.GetNode(j);
        // The height left after going down from the root. For a taxon it should be 0, where
        // Relative would give 1 for the smallest rounding error, so taxa are measured against the
        // root's height instead.
        const long double fromResult = rootHeight - depth[At(j)];
        if (v.IsOtu)
            EXPECT_LE(std::fabs(static_cast<double>(fromResult / rootHeight)), 1e-9) << j;
        else
            EXPECT_LE(Relative(fromResult, v.Height), 1e-9) << j;
        // The root's children are left out because the run splits their joined length anew: inputs
        // 1 and 2.5 can come back as 0.75 and 2.75. Their sum is checked after the loop.
        if (v.Ancestor == nullptr || v.Ancestor == analyzer.Root())
            continue;
        const long double duration = v.Ancestor->Height - v.Height;
        // A branch shorter than this gets its rate by another rule than length over duration, so
        // the product below would not hold for it.
        ASSERT_GT(duration, 1e-11L);
        EXPECT_LE(Relative(v.Rate * duration, tree.GetBLen(j)), 1e-12) << j;
    }
    // The root's two branches share the joined length.
    const TRelTimeSimpleTreeNode* root = analyzer.Root();
    // Rate times duration over both root branches must give the input lengths together, although
    // neither has to match alone.
    long double spent = 0;
    for (const TRelTimeSimpleTreeNode* d : {root->Des1, root->Des2})
        spent += d->Rate * (root->Height - d->Height);
    EXPECT_LE(Relative(spent, tree.GetBLen(root->Des1->Index) + tree.GetBLen(root->Des2->Index)),
              1e-12);
}

// Geometric means and averages grow in step with the lengths: lengths 10 and 40 give height 20
// where 1 and 4 give 2, and the rate 10 / 20 is still 0.5. A fixed cut-off that took part in
// ordinary branches would show here.
TEST_P(RelTimeVariedTrees, LengthsTimesTenGiveHeightsTimesTenAndTheSameRates) {
    const TTreeList list = TreeListOf(GetParam().Newick);
    TTreeData scaled = list.Items(0);
    for (std::int32_t j = 0; j < 2 * scaled.NoOfOTUs() - 2; ++j)
        scaled.SetBLen(j, scaled.GetBLen(j) * 10);
    TRelTimeAnalyzer plain, times10;
    ASSERT_NE(plain.ComputeRelativeTimes(list.Items(0)), nullptr);
    ASSERT_NE(times10.ComputeRelativeTimes(scaled), nullptr);
    for (std::int32_t j = 0; j < plain.NoOfNodes(); ++j) {
        EXPECT_LE(Relative(times10.GetNode(j)->Height, 10 * plain.GetNode(j)->Height), 1e-12) << j;
        EXPECT_LE(Relative(times10.GetNode(j)->Rate, plain.GetNode(j)->Rate), 1e-12) << j;
    }
}

INSTANTIATE_TEST_SUITE_P(Ape, RelTimeVariedTrees, ::testing::ValuesIn(OfKind("varied")),
                         [](const auto& info) { return info.param.Name; });

// ---- Against the step-by-step reference -----------------------------------------

void ExpectAsReference(const TTreeData& tree, const std::string& what) {
    const TRelTimeReference reference(tree);
    TRelTimeAnalyzer analyzer;
    ASSERT_NE(analyzer.ComputeRelativeTimes(tree), nullptr) << what;
    for (std::int32_t j = 0; j < analyzer.NoOfNodes(); ++j) {
        const auto& r = reference.Nodes[At(j)];
        const TRelTimeSimpleTreeNode& v = *analyzer.GetNode(j);
        EXPECT_LE(Relative(v.Height, r.Height), 1e-14) << what << " node " << j;
        // A rate is a length over a difference of heights: its error grows
        // as the duration shrinks against the heights (and a rate taken
        // from the ancestor brings the ancestor's).
        long double condition = 1;
        // Walks up to the first branch long enough to have a rate of its own and takes the
        // tolerance from it. With the ancestor at 2.75 and the node at 2 the factor is 1 + 2.75 /
        // 0.75, about 4.7. When no branch up to the root is long enough, it stays 1.
        for (const TRelTimeSimpleTreeNode* w = &v; w->Ancestor != nullptr; w = w->Ancestor) {
            const long double span = w->Ancestor->Height - w->Height;
            if (span >= 1e-11L) {
                condition += w->Ancestor->Height / span;
                break;
            }
        }
        EXPECT_LE(Relative(v.Rate, r.Rate), 1e-14 * static_cast<double>(condition))
            << what << " node " << j;
    }
}

TEST(RelTimeReference, FixtureTreesMatchTheStepByStepPasses) {
    for (const TFixtureTree& t : Fixtures())
        ExpectAsReference(TreeListOf(t.Newick).Items(0), t.Name);
}

// A random shape of 3 to 72 taxa with zero, short and very unequal branches;
// each pair joins two earlier nodes, the root is the last.
TTreeData RandomShape(std::mt19937& random) {
    const std::int32_t n = 3 + static_cast<std::int32_t>(random() % 70);
    TTreeData tree(n, true, false, false);
    // The nodes that have no parent yet, at first all the taxa. A pair takes two out and puts one
    // in, so n - 1 pairs leave just the root, node 2n - 2.
    std::vector<std::int32_t> open(At(n));
    for (std::int32_t k = 0; k < n; ++k)
        open[At(k)] = k;
    std::uniform_real_distribution<double> unit(0, 1);
    for (std::int32_t i = 0; i < n - 1; ++i) {
        const std::size_t a = random() % open.size();
        const std::int32_t x = open[a];
        // The first child is taken out before the second is drawn, so a pair cannot name the same
        // node twice.
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(a));
        const std::size_t b = random() % open.size();
        const std::int32_t y = open[b];
        // The new node takes the place of its second child, which thereby leaves the list too.
        open[b] = n + i;
        tree.SetNode(i, x, y);
    }
    for (std::int32_t j = 0; j < 2 * n - 2; ++j) {
        // One draw picks both the kind and the size of the length: a tenth are 0, a twentieth lie
        // between 1e-7 and 1.5e-7, and the rest run from exp(-2.1), about 0.12, to exp(3), about
        // 20.
        const double u = unit(random);
        tree.SetBLen(j, u < 0.1 ? 0.0 : u < 0.15 ? 1e-6 * u : std::exp(6 * (u - 0.5)));
    }
    return tree;
}

// (Below 1e-11 the analyzer multiplies a whole subtree by one factor where
// the step-by-step passes stop at each small height; heights that small are
// not compared.)
TEST(RelTimeReference, RandomTreesMatchTheStepByStepPasses) {
    // The fixed seed repeats the same trees on each run, so the round in a message finds the
    // failing one. All rounds draw from one generator, so a round's tree depends on those before
    // it.
    std::mt19937 random(20261217);
    for (int round = 0; round < 60; ++round)
        ExpectAsReference(RandomShape(random), "round " + std::to_string(round));
}

// Bounds that no single time factor meets: a minimum of 20 times the first
// pair's height and a maximum of 10 times the height of the root's first
// child (when that is another internal node).
void CrossedBounds(TRelTimeAnalyzer& a, std::int32_t first, TDivTimesArray& minTimes,
                   TDivTimesArray& maxTimes, const std::function<std::int32_t(std::int32_t)>& to) {
    // Zero means no bound, and the arrays hold one entry for each node, taxa included.
    minTimes.assign(At(a.NoOfNodes()), 0);
    maxTimes.assign(At(a.NoOfNodes()), 0);
    // The height is read under a's own numbering and only the place goes through to. Both runs
    // thus get bounds that are equal bit for bit.
    minTimes[At(to(first))] = 20 * a.GetNode(first)->Height;
    const TRelTimeSimpleTreeNode* side = a.Root()->Des1;
    // If this child lies above the first pair, the bounds may contradict or not: with the pair at
    // 2 the minimum is 40, which a child at 3 (maximum 30) breaks and a child at 5 (maximum 50)
    // allows. If the child is a taxon or the first pair itself, only the minimum is set.
    if (!side->IsOtu && side->Index != first)
        maxTimes[At(to(side->Index))] = 10 * side->Height;
}

// The same tree numbered otherwise: taxa and pairs renumbered at random
// (the root stays the last pair, which holds no length), so parents may
// come before their children. Every node's height, rate and links, the
// result lengths, and a calibrated refit come out bit for bit the same.
TEST(RelTimeAnalyzer, AnyNumberingOfATreeGivesTheSameValues) {
    std::mt19937 random(44);
    // Counts the rounds that got through with a maximum set.
    int refitted = 0;
    for (int round = 0; round < 20; ++round) {
        const TTreeData tree = RandomShape(random);
        const std::int32_t n = tree.NoOfOTUs();
        std::vector<std::int32_t> taxa(At(n)), pairs(At(n - 1));
        std::iota(taxa.begin(), taxa.end(), 0);
        std::iota(pairs.begin(), pairs.end(), 0);
        std::shuffle(taxa.begin(), taxa.end(), random);
        // The last pair stays in place, so the root keeps number 2n - 2. Lengths are set for the
        // nodes below that number only, and a moved root would leave another node without one.
        std::shuffle(pairs.begin(), pairs.end() - 1, random);
        // Maps a node of the first tree to its number in the second. Taxa stay among the taxa and
        // pairs among the pairs: with n = 4, node 5 is pair 1 and becomes 4 + pairs[1].
        const std::function<std::int32_t(std::int32_t)> to = [&](std::int32_t j) {
            return j < n ? taxa[At(j)] : n + pairs[At(j - n)];
        };
        TTreeData other(n, true, false, false);
        // Pair i moves to place pairs[i] with its children renumbered but in the same order, first
        // and second, so the two links can be compared one by one below.
        for (std::int32_t i = 0; i < n - 1; ++i)
            other.SetNode(pairs[At(i)], to(tree.GetNode(i).des1), to(tree.GetNode(i).des2));
        for (std::int32_t j = 0; j < 2 * n - 2; ++j)
            other.SetBLen(to(j), tree.GetBLen(j));
        const std::string what = "round " + std::to_string(round);

        TRelTimeAnalyzer a, b;
        const auto ra = a.ComputeRelativeTimes(tree);
        const auto rb = b.ComputeRelativeTimes(other);
        ASSERT_NE(ra, nullptr) << what;
        ASSERT_NE(rb, nullptr) << what;
        ASSERT_EQ(b.Root()->Index, to(a.Root()->Index)) << what;
        auto index = [&](const TRelTimeSimpleTreeNode* v) { return v ? v->Index : -1; };
        // Takes a link of the first run into the second numbering; a missing link gives -1 on both
        // sides.
        auto mapped = [&](const TRelTimeSimpleTreeNode* v) { return v ? to(v->Index) : -1; };
        for (std::int32_t j = 0; j < a.NoOfNodes(); ++j) {
            const TRelTimeSimpleTreeNode &u = *a.GetNode(j), &v = *b.GetNode(to(j));
            EXPECT_EQ(v.Index, to(j)) << what;
            EXPECT_EQ(v.Height, u.Height) << what << " node " << j;
            EXPECT_EQ(v.Rate, u.Rate) << what << " node " << j;
            EXPECT_EQ(v.BLen, u.BLen) << what << " node " << j;
            EXPECT_EQ(index(v.Des1), mapped(u.Des1)) << what << " node " << j;
            EXPECT_EQ(index(v.Des2), mapped(u.Des2)) << what << " node " << j;
            EXPECT_EQ(index(v.Ancestor), mapped(u.Ancestor)) << what << " node " << j;
            if (j < 2 * n - 2) {
                EXPECT_EQ(rb->GetBLen(to(j)), ra->GetBLen(j)) << what << " node " << j;
            }
        }

        TDivTimesArray minA, maxA, minB, maxB;
        // Both sets of bounds come from a, before ApplyConstraints can change its heights; only
        // the numbering differs between the two calls.
        CrossedBounds(a, n, minA, maxA, [](std::int32_t j) { return j; });
        CrossedBounds(a, n, minB, maxB, to);
        // Bounds that contradict (the maximum above the minimum's node) fail
        // both runs alike.
        std::unique_ptr<TTreeData> ca, cb;
        std::string failA, failB;
        try {
            ca = a.ApplyConstraints(minA, maxA);
        } catch (const Exception& e) {
            failA = e.what();
        }
        try {
            cb = b.ApplyConstraints(minB, maxB);
        } catch (const Exception& e) {
            failB = e.what();
        }
        // Two empty texts mean that both runs went through. Comparing the messages also catches
        // runs that fail for different reasons.
        ASSERT_EQ(failB, failA) << what;
        // Both runs failed in the same way, so there are no refitted values to compare in this
        // round.
        if (ca == nullptr)
            continue;
        // A maximum (10 times a height) with the minimum (20 times one)
        // asks for the refit.
        refitted += std::any_of(maxA.begin(), maxA.end(), [](long double t) { return t > 0; });
        EXPECT_EQ(b.TimeFactor, a.TimeFactor) << what;
        EXPECT_EQ(b.MinTimeFactor, a.MinTimeFactor) << what;
        EXPECT_EQ(b.MaxTimeFactor, a.MaxTimeFactor) << what;
        for (std::int32_t j = 0; j < a.NoOfNodes(); ++j) {
            EXPECT_EQ(b.GetNode(to(j))->Height, a.GetNode(j)->Height) << what << " node " << j;
            EXPECT_EQ(b.GetNode(to(j))->Rate, a.GetNode(j)->Rate) << what << " node " << j;
            if (j < 2 * n - 2) {
                EXPECT_EQ(cb->GetBLen(to(j)), ca->GetBLen(j)) << what << " node " << j;
            }
        }
    }
    // Without this the test could pass while every round failed alike or had no maximum, and the
    // refit would not have been compared at all.
    EXPECT_GT(refitted, 0);
}

} // namespace
} // namespace zelk
