/*
 * Checks the alignment thread and the residue and matrix helpers it depends on. A run is set up by
 * handing the thread the sequence lines and, if wanted, a progress callback or guide tree, then
 * calling Start and WaitFor. The thread works on the caller's own vector, so results are read from
 * that vector after the wait, and a stopped run must leave it equal to the input. Some tests go
 * through a helper that runs the aligner and reports success.
 */
#include <gtest/gtest.h>

#include <random>

#include "alignment/MAlnMatrices.h"
#include "alignment/MAlnThread.h"
#include "tests/alignment/AlnHelpers.h"

namespace zelk {
namespace {

// Case is folded before the lookup, so 'a' and 'A' share code 0. The byte 0xC3 is negative where
// char is signed, so it checks that such a value ends as unknown rather than as a bad index.
TEST(AlnResidueCodes, LastMatchingLetterCaseInsensitive) {
    EXPECT_EQ(ResidueCode('A'), 0);
    EXPECT_EQ(ResidueCode('a'), 0);
    EXPECT_EQ(ResidueCode('U'), 18);
    EXPECT_EQ(ResidueCode('Z'), 23);
    EXPECT_EQ(ResidueCode('J'), UnknownResidue);
    EXPECT_EQ(ResidueCode('*'), UnknownResidue);
    EXPECT_EQ(ResidueCode(static_cast<char>(0xC3)), UnknownResidue);
}

TEST(AlnPipeline, TwoIdenticalProteins) {
    TClustalWThread thread;
    std::vector<std::string> lines = {"MKVLAAGIVGLLLAQ", "MKVLAAGIVGLLLAQ"};
    ASSERT_TRUE(test::RunAligner(thread, lines));
    EXPECT_EQ(lines[0], "MKVLAAGIVGLLLAQ");
    EXPECT_DOUBLE_EQ(thread.DistMatrix[0][1], 99.0); // similarity of the clipped tree distance
}

// The output sequence of mt19937 is fixed by the C++ standard, and the plain modulo avoids
// library-dependent distributions. A given seed therefore yields the same sequences on every
// platform.
std::vector<std::string> Unrelated(std::uint32_t seed, int n, int length) {
    std::mt19937 rng(seed);
    std::vector<std::string> lines;
    for (int k = 0; k < n; ++k) {
        std::string s;
        for (int i = 0; i < length; ++i)
            s.push_back("ACDEFGHIKLMNPQRSTVWY"[rng() % 20]);
        lines.push_back(s);
    }
    return lines;
}

TEST(AlnProgress, BothPhasesReportAndTrueStopsTheRun) {
    const std::vector<std::string> input = Unrelated(3, 12, 60);
    std::vector<std::string> lines = input;
    std::vector<std::string> statuses;
    std::int32_t lastPairwise = -1;
    TClustalWThread t;
    t.SetProgress([&](std::int32_t percent, const std::string& status) {
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
        // Repeated reports of one phase collapse into a single entry, so the list shows the order
        // of phases and not the number of reports.
        if (statuses.empty() || statuses.back() != status)
            statuses.push_back(status);
        if (status == AlnPairwiseStatus)
            lastPairwise = percent;
        return status == AlnMultipleStatus; // Stop at the first report of the second phase
    });
    t.SetSequences(lines);
    t.Start();
    t.WaitFor();
    EXPECT_EQ(statuses, (std::vector<std::string>{AlnPairwiseStatus, AlnMultipleStatus}));
    EXPECT_EQ(lastPairwise, 100);
    EXPECT_TRUE(t.Canceled);
    EXPECT_EQ(lines, input);
}

TEST(AlnQuestions, TooDivergentIsAskedThroughTheSeam) {
    // A guide tree whose patristic distances exceed 1.1 asks the question.
    TTreeData tree(3, true, false, false);
    // Taxa are numbered 0 to 2, so the first join of 0 and 1 becomes node 3, which the second join
    // links to taxon 2. With every branch at 0.6, taxa 0 and 1 are 1.2 apart, and taxon 2 is 1.8
    // from either, so all pairs pass the 1.1 limit.
    tree.SetNode(0, 0, 1);
    tree.SetNode(1, 3, 2);
    for (std::int32_t node = 0; node < 4; ++node)
        tree.SetBLen(node, 0.6);
    // A false answer aborts: the run counts as canceled and the lines stay as they were. A true
    // answer carries on, and the lines change.
    for (const bool ignore : {false, true}) {
        std::vector<std::string> asked;
        TAlnUserSeam seam;
        seam.AskAbortIgnore = [&](const std::string& text) {
            asked.push_back(text);
            return ignore;
        };
        const std::vector<std::string> input = Unrelated(5, 3, 40);
        std::vector<std::string> lines = input;
        TClustalWThread t({}, seam);
        t.SetSequences(lines);
        t.SetUserTree(tree);
        t.Start();
        t.WaitFor();
        // Comparing the whole list also proves that the question comes once per run, although
        // three pairs are over the limit.
        ASSERT_EQ(asked,
                  std::vector<std::string>{"Some sequences are too divergent to be aligned."});
        EXPECT_EQ(t.Canceled, !ignore);
        EXPECT_EQ(lines == input, !ignore);
    }
}

// The user's guide tree is copied out into a tree of as many taxa; one of
// another size, or a thread without a user tree, leaves the tree as it was.
TEST(AlnUserTree, IsCopiedOutIntoATreeOfTheSameSize) {
    TTreeData tree(3, true, false, false);
    tree.SetNode(0, 0, 1);
    tree.SetNode(1, 3, 2);
    // The lengths 0.1, 0.2, 0.3 and 0.4 all differ, so a copy that mixed up branches would fail
    // the comparison below.
    for (std::int32_t node = 0; node < 4; ++node)
        tree.SetBLen(node, 0.1 * (node + 1));
    std::vector<std::string> lines = Unrelated(7, 3, 20);
    TClustalWThread t;
    t.SetSequences(lines);

    TTreeData untouched(3, false, false, false);
    t.GetUserTree(untouched);
    EXPECT_FALSE(t.HasUserTree());
    EXPECT_EQ(untouched.Nodes(), TTreeData(3, false, false, false).Nodes());

    t.SetUserTree(tree);
    ASSERT_TRUE(t.HasUserTree());
    TTreeData out(3, true, false, false);
    t.GetUserTree(out);
    EXPECT_EQ(out.Nodes(), tree.Nodes());
    EXPECT_EQ(out.BLens(), tree.BLens());

    // Four taxa against the stored three: the target must still equal a freshly built tree, in its
    // nodes and its lengths.
    TTreeData bigger(4, true, false, false);
    t.GetUserTree(bigger);
    EXPECT_EQ(bigger.Nodes(), TTreeData(4, true, false, false).Nodes());
    EXPECT_EQ(bigger.BLens(), TTreeData(4, true, false, false).BLens());
}

} // namespace
} // namespace zelk

namespace zelk {
namespace {

struct TUserMatrixCase {
    std::string Letters;
    // Number of packed scores. A triangle with its diagonal needs n(n+1)/2 of them, so 4 letters
    // take 10.
    std::size_t Values;
    std::string Error; // empty: accepted
};
void PrintTo(const TUserMatrixCase& c, std::ostream* os) {
    *os << c.Letters << "/" << c.Values;
}
class AlnUserMatrix : public ::testing::TestWithParam<TUserMatrixCase> {};

TEST_P(AlnUserMatrix, LettersAndValuesAreChecked) {
    const TUserMatrixCase& c = GetParam();
    // The scores are all 1 because the check under test looks only at the letters and the number
    // of values.
    const TUserMatrix m{c.Letters, std::vector<std::int32_t>(c.Values, 1)};
    if (c.Error.empty()) {
        const TXref xref = UserMatrixXref(m);
        for (std::size_t k = 0; k < c.Letters.size(); ++k)
            EXPECT_EQ(xref[k], ResidueCode(c.Letters[k]));
        // The entry after the last letter is -1, which marks the end of the list.
        EXPECT_EQ(xref[c.Letters.size()], -1);
        return;
    }
    try {
        UserMatrixXref(m);
        ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), c.Error);
    }
}

// "ACGa" shows that duplicates are found regardless of case. The empty matrix has the right count
// for no letters, 0 values, so it must be refused by the limit on letters instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlnUserMatrix,
    ::testing::Values(
        TUserMatrixCase{"ACGT", 10, ""}, TUserMatrixCase{"acgt", 10, ""},
        TUserMatrixCase{"ACGT", 9, "A user matrix of 4 letters needs 10 values; it has 9."},
        TUserMatrixCase{"AC*T", 10, "The user matrix letter '*' is not a residue letter."},
        TUserMatrixCase{"ACGa", 10, "The user matrix letter 'a' occurs twice."},
        TUserMatrixCase{"", 0, "A user matrix needs 1 to 24 residue letters; it has 0."}));

// A user matrix replaces the named one in both stages: identity scores as
// a user table align like the built-in identity matrix.
TEST(AlnUserMatrix, ReplacesTheNamedMatrix) {
    TAlnSettings named;
    named.ProteinMatrix = TProteinMatrix::identity;
    TAlnSettings user;
    TUserMatrix id{"ABCDEFGHIKLMNPQRSTVWXYZ", {}};
    // Fills the lower triangle row by row, diagonal included: row 2 adds 0, 0, 10. The 23 letters
    // give 23 * 24 / 2 = 276 values.
    for (std::size_t i = 0; i < id.Letters.size(); ++i)
        for (std::size_t j = 0; j <= i; ++j)
            id.Packed.push_back(i == j ? 10 : 0);
    // Both the pairwise and the multiple stage need the table, as either one left on its default
    // matrix could change the alignment.
    user.UserProteinMatrix = user.UserPWProteinMatrix = id;
    const std::vector<std::string> input = {"MKVLAAGIVGLLWQE", "MKVLSAGIVGLLW", "MKAGIVGLLWQE",
                                            "MKVLAAGIVWQE"};
    std::vector<std::string> a = input, b = input;
    TClustalWThread ta(named), tb(user);
    ASSERT_TRUE(test::RunAligner(ta, a));
    ASSERT_TRUE(test::RunAligner(tb, b));
    EXPECT_EQ(a, b);
}

} // namespace
} // namespace zelk
