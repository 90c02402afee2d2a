#include <gtest/gtest.h>

#include <random>

#include "alignment/MAlnMatrices.h"
#include "alignment/MAlnThread.h"
#include "tests/alignment/AlnHelpers.h"

namespace zelk {
namespace {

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
    tree.SetNode(0, 0, 1);
    tree.SetNode(1, 3, 2);
    for (std::int32_t node = 0; node < 4; ++node)
        tree.SetBLen(node, 0.6);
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
        ASSERT_EQ(asked,
                  std::vector<std::string>{"Some sequences are too divergent to be aligned."});
        EXPECT_EQ(t.Canceled, !ignore);
        EXPECT_EQ(lines == input, !ignore);
    }
}

} // namespace
} // namespace zelk
