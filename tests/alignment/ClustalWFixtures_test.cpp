// The engine against clustalw 2.1 reference runs (tools/clustalw_fixtures):
// the aligned FASTA, each pair's identity score and the NJ guide tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "alignment/MAlnGuideTree.h"
#include "alignment/MAlnPairwise.h"
#include "alignment/MClustalW.h"
#include "tests/alignment/AlnHelpers.h"
#include "trees/MTreeList.h"

namespace zelk {
namespace {

using namespace test;

const std::filesystem::path FixtureRoot = std::filesystem::path(ZELK_TEST_DATA_DIR) / "alignment";

std::vector<std::string> FixtureCases() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FixtureRoot))
        if (std::filesystem::exists(entry.path() / "out.fa"))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Cases whose aligned output still differs from clustalw 2.1, with the cause.
// Only the residues are checked for them.
const std::map<std::string, std::string> KnownDifferences = {
    // '*' is recorded, aligned as X and put back; clustalw drops it as it
    // reads (its output equals that of the input without the '*').
    {"prot_lower_x_star", "'*' aligned as X"},
};

// Guide trees whose text differs from clustalw's tree file, each with its
// cause (none at present: prot_long_blosum's fifth decimal agrees since the
// distances are held in single precision as clustalw holds them).
const std::set<std::string> RoundedTrees = {};

std::string WithoutGaps(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '-'), s.end());
    return Upper(s);
}

class ClustalWFixture : public ::testing::TestWithParam<std::string> {};

bool SameAlignment(const std::vector<std::string>& ours, const TFasta& expected) {
    if (ours.size() != expected.Seqs.size())
        return false;
    for (std::size_t i = 0; i < ours.size(); ++i)
        if (Upper(ours[i]) != Upper(expected.Seqs[i]))
            return false;
    return true;
}

TEST_P(ClustalWFixture, AlignmentMatchesReference) {
    const auto dir = FixtureRoot / GetParam();
    const TFasta input = ReadFasta(dir / "in.fa");
    const TFasta expected = ReadFasta(dir / "out.fa");
    std::vector<std::string> aligned;
    ASSERT_TRUE(
        AlignAsClustalw(SettingsOf(ReadSettings(dir / "settings.txt"), dir), input, aligned));
    ASSERT_EQ(aligned.size(), expected.Seqs.size());
    const auto known = KnownDifferences.find(GetParam());
    if (known != KnownDifferences.end()) {
        RecordProperty("ExpectedDifference", known->second);
        for (std::size_t i = 0; i < input.Seqs.size(); ++i)
            EXPECT_EQ(WithoutGaps(aligned[i]), WithoutGaps(input.Seqs[i])) << "sequence " << i + 1;
        // A listed difference that has gone away is a stale entry.
        EXPECT_FALSE(SameAlignment(aligned, expected)) << "now agrees with clustalw";
        return;
    }
    for (std::size_t i = 0; i < expected.Seqs.size(); ++i)
        EXPECT_EQ(Upper(aligned[i]), Upper(expected.Seqs[i])) << "sequence " << i + 1;
}

TEST_P(ClustalWFixture, PairScoresAndGuideTreeMatchReference) {
    const auto dir = FixtureRoot / GetParam();
    const auto settings = ReadSettings(dir / "settings.txt");
    const TFasta input = ReadFasta(dir / "in.fa");
    const auto known = KnownDifferences.find(GetParam());
    if (known != KnownDifferences.end() && known->second == "'*' aligned as X") {
        RecordProperty("ExpectedDifference", known->second);
        return; // the sequences differ from clustalw's from the start
    }
    // The component's cleaning, then the pairwise phase alone.
    const auto run = RunPairwise(SettingsOf(settings, dir), input);
    ASSERT_TRUE(run->Done);
    const TClustalWThread& t = *run->Thread;

    const std::string log = ReadText(dir / "log.txt");
    const std::regex scoreLine(R"(Sequences \((\d+):(\d+)\) Aligned\. Score:\s+(-?\d+))");
    std::int32_t checked = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), scoreLine);
         it != std::sregex_iterator(); ++it) {
        const std::int32_t i = std::stoi((*it)[1]) - 1, j = std::stoi((*it)[2]) - 1;
        const double ours = 100.0 * (1.0 - t.DistMatrix[i][j]);
        EXPECT_EQ(static_cast<std::int32_t>(ours + 1e-6), std::stoi((*it)[3]))
            << "pair " << i + 1 << ":" << j + 1 << " ours " << ours;
        ++checked;
    }
    EXPECT_EQ(checked, t.NumSeqs * (t.NumSeqs - 1) / 2);

    // The guide tree is clustalw's tree file, digit for digit.
    const std::vector<std::vector<double>> d = run->Distances();
    const std::string theirs = TreeFileText(dir / "nj.dnd");
    if (RoundedTrees.count(GetParam()) == 0)
        EXPECT_EQ(GuideTreeNewick(d, t.NumSeqs), theirs);
    else
        EXPECT_NE(GuideTreeNewick(d, t.NumSeqs), theirs) << "now agrees with clustalw";
}

// The characters outside the residue set come back as they were: the '*' and
// the lower-case x. Read as X they give clustalw's alignment of the input
// with the '*' written as X (the fixture prot_star_as_x).
TEST(ClustalWStar, AStopIsAlignedAsXAndComesBackAsItWas) {
    const auto dir = FixtureRoot / "prot_lower_x_star";
    const TFasta input = ReadFasta(dir / "in.fa");
    const TFasta asX = ReadFasta(FixtureRoot / "prot_star_as_x" / "out.fa");
    std::vector<std::string> aligned;
    ASSERT_TRUE(
        AlignAsClustalw(SettingsOf(ReadSettings(dir / "settings.txt"), dir), input, aligned));
    ASSERT_EQ(aligned.size(), asX.Seqs.size());
    for (std::size_t i = 0; i < aligned.size(); ++i) {
        std::string read = aligned[i];
        std::replace(read.begin(), read.end(), '*', 'X');
        EXPECT_EQ(Upper(read), Upper(asX.Seqs[i])) << "sequence " << i + 1;
    }
    EXPECT_EQ(std::count(aligned[1].begin(), aligned[1].end(), '*'), 1);
    EXPECT_EQ(std::count(aligned[2].begin(), aligned[2].end(), 'x'), 1);
}

INSTANTIATE_TEST_SUITE_P(Reference, ClustalWFixture, ::testing::ValuesIn(FixtureCases()),
                         [](const auto& info) { return info.param; });
} // namespace
} // namespace zelk
