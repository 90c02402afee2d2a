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
#include <sstream>

#include "alignment/MAlnPairwise.h"
#include "alignment/MClustalW.h"
#include "tests/alignment/AlnHelpers.h"
#include "tests/trees/TreeSplits.h"
#include "trees/MNeighborJoining.h"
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

// Cases whose aligned output differs from clustalw 2.1, the reason, and the
// reference aligner's rules under which the engine gives clustalw's output
// exactly (ReferenceTree: the guide tree clustalw wrote and read back, nj.dnd).
// Open cases are not traced: only the residues are checked.
using TReferenceRules = TAlnSettings::TReferenceRules;
struct TKnownDifference {
    std::string Reason;
    bool ReferenceTree = false;
    TReferenceRules Rules{};
    bool Open = false;
};

// clustalw's pairwise stage scores transitions as plain mismatches (the
// engine weights them there too), so its guide tree differs; with its tree the
// alignments agree.
const TKnownDifference PairwiseTransitions{"pairwise transition weight", true};
// After a gap run the scan resumes on the farthest separation mark and clears
// it; clustalw keeps that mark.
const TKnownDifference FarSeparationMark{
    "gap separation rescan", false, {.KeepFarSeparationMark = true}};

const std::map<std::string, TKnownDifference> KnownDifferences = {
    {"dna_iub", PairwiseTransitions},
    {"dna_endgaps", PairwiseTransitions},
    {"dna_gapdist1", PairwiseTransitions},
    {"dna_lower_n", PairwiseTransitions},
    {"dna_transweight0", PairwiseTransitions},
    // Twelve sequences: clustalw's first-pass weights are also finer.
    {"dna_many",
     {"pairwise transition weight; weights on a 1000 scale", true, {.TreeWeightsPerMille = true}}},
    {"prot_gonnet", FarSeparationMark},
    {"prot_pam", FarSeparationMark},
    {"prot_nohgap", FarSeparationMark},
    {"prot_maxdiv0", FarSeparationMark},
    {"prot_endgaps", FarSeparationMark},
    {"prot_many", FarSeparationMark},
    {"prot_divergent", FarSeparationMark},
    // With negative matrices the engine keeps the gonnet series; clustalw
    // aligns every profile with GONNET250.
    {"prot_negative",
     {"gonnet series with negative matrices", false, {.GonnetNegativeFixed = true}}},
    // A one-residue sequence gets a negative NJ branch; the rooting then
    // depends on the tree's layout, and clustalw roots the tree it read back
    // from its file (the one-residue step itself agrees: gap coefficient 0).
    {"prot_one_residue", {"guide tree layout", true}},
    // Held back past the first pass: the second pass starts from the first
    // of two equally similar pairs (clustalw: the last).
    {"prot_far_three", {"second-pass start on ties", false, {.LastPairOnTies = true}}},
    // All sequences are held back: the second pass starts from the first of
    // equally similar pairs (clustalw: the last), and the mean residue count
    // of a profile leaves out the aligner's own gaps (clustalw counts them).
    {"prot_long",
     {"second-pass start on ties; mean residue count",
      true,
      {.LastPairOnTies = true, .MeanLengthCountsInsertedGaps = true}}},
    // '*' is recorded and aligned as X; clustalw drops it.
    {"prot_lower_x_star", {"'*' aligned as X", false, {}, true}},
    // Every step uses GONNET350. clustalw's table differs from the derived one
    // by one in about half of its entries (see the matrix generator); with
    // clustalw's entries the output is identical. No exact table is at hand,
    // so no rule reproduces it here.
    {"prot_far", {"derived GONNET350 entries", false, {}, true}},
    // Every sequence is held back past the first pass. With clustalw's
    // GONNET80 and GONNET350 entries the output is identical under the gap
    // separation, second-pass start, untruncated series similarity and
    // longer-length gap coefficient rules (GapCoefficientFromLongerLength,
    // UntruncatedSeriesSimilarity); without exact tables it stays listed.
    {"prot_maxdiv90",
     {"derived GONNET80 entries; untruncated series similarity; gap coefficient from the "
      "longer length",
      false,
      {},
      true}},
};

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
    TClustalW c;
    c.SetShowProgress(false);
    c.Settings = SettingsOf(ReadSettings(dir / "settings.txt"));
    c.SetSequences(input.Seqs);
    c.SetNames(input.Names);
    c.Align();
    ASSERT_NE(c.Thread(), nullptr);
    c.Thread()->WaitFor();
    ASSERT_TRUE(c.Succeeded());
    ASSERT_EQ(c.SeqList().size(), expected.Seqs.size());
    const auto known = KnownDifferences.find(GetParam());
    if (known != KnownDifferences.end()) {
        RecordProperty("ExpectedDifference", known->second.Reason);
        for (std::size_t i = 0; i < input.Seqs.size(); ++i)
            EXPECT_EQ(WithoutGaps(c.SeqList()[i]), WithoutGaps(input.Seqs[i]))
                << "sequence " << i + 1;
        // A listed difference that has gone away is a stale entry.
        EXPECT_FALSE(SameAlignment(c.SeqList(), expected)) << "now agrees with clustalw";
        return;
    }
    for (std::size_t i = 0; i < expected.Seqs.size(); ++i)
        EXPECT_EQ(Upper(c.SeqList()[i]), Upper(expected.Seqs[i])) << "sequence " << i + 1;
}

std::vector<std::string> TracedCases() {
    std::vector<std::string> names;
    for (const auto& [name, why] : KnownDifferences)
        if (!why.Open)
            names.push_back(name);
    return names;
}

class ClustalWKnownDifference : public ::testing::TestWithParam<std::string> {};

// Each traced difference disappears under the reference rules named for it.
TEST_P(ClustalWKnownDifference, ComesFromItsRules) {
    const TKnownDifference& why = KnownDifferences.at(GetParam());
    RecordProperty("ExpectedDifference", why.Reason);
    const auto dir = FixtureRoot / GetParam();
    const TFasta input = ReadFasta(dir / "in.fa");
    const TFasta expected = ReadFasta(dir / "out.fa");
    TAlnSettings settings = SettingsOf(ReadSettings(dir / "settings.txt"));
    settings.ReferenceRules = why.Rules;
    std::vector<std::string> lines = Cleaned(settings, input.Seqs);
    TClustalWThread t(settings);
    t.SetSequences(lines);
    if (why.ReferenceTree) {
        TTreeList reference;
        ASSERT_TRUE(reference.ImportFromNewick(ReadText(dir / "nj.dnd"), &input.Names));
        t.SetUserTree(reference.Items(0));
        ASSERT_TRUE(t.HasUserTree());
    }
    ASSERT_TRUE(t.RunPipeline());
    ASSERT_EQ(lines.size(), expected.Seqs.size());
    for (std::size_t i = 0; i < expected.Seqs.size(); ++i)
        EXPECT_EQ(Upper(lines[i]), Upper(expected.Seqs[i])) << "sequence " << i + 1;
}

TEST_P(ClustalWFixture, PairScoresAndGuideTreeMatchReference) {
    const auto dir = FixtureRoot / GetParam();
    const auto settings = ReadSettings(dir / "settings.txt");
    const TFasta input = ReadFasta(dir / "in.fa");
    const auto known = KnownDifferences.find(GetParam());
    if (known != KnownDifferences.end() && known->second.Reason == "'*' aligned as X") {
        RecordProperty("ExpectedDifference", known->second.Reason);
        return; // the sequences differ from clustalw's from the start
    }
    TAlnSettings c = SettingsOf(settings);
    // The component's cleaning, then the pairwise phase alone.
    std::vector<std::string> lines = Cleaned(c, input.Seqs);
    // clustalw 2.1 scores transitions as plain mismatches in its pairwise
    // stage; the engine weights them there too (its stated rule). With the
    // weight that turns a transition into a mismatch (-0.9 of a match under
    // IUB) the identities must agree exactly.
    c.TransitionWeight = c.IsDNA && c.DNAMatrix == TDNAMatrix::iub ? -0.9 : 0.0;
    TClustalWThread t(c);
    t.SetSequences(lines);
    t.PWGapOpen = t.IsDNA ? c.DNAPWGapOpenPenalty : c.ProteinPWGapOpenPenalty;
    t.PWGapExtend = t.IsDNA ? c.DNAPWGapExtendPenalty : c.ProteinPWGapExtendPenalty;
    ASSERT_EQ(PairwiseAlign(t, 0, t.NumSeqs, 0, t.NumSeqs), 1);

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

    if (t.NumSeqs < 3)
        return;
    TTreeData ours(t.NumSeqs, true, false, false);
    MakeNJTree(ours, t.DistMatrix);
    TTreeList reference;
    ASSERT_TRUE(reference.ImportFromNewick(ReadText(dir / "nj.dnd"), &input.Names));
    const auto a = testing::UnrootedSplits(ours);
    const auto b = testing::UnrootedSplits(reference.Items(0));
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [split, length] : a) {
        ASSERT_TRUE(b.count(split)) << split;
        EXPECT_NEAR(length, b.at(split), 1e-5) << split;
    }
}

INSTANTIATE_TEST_SUITE_P(Reference, ClustalWFixture, ::testing::ValuesIn(FixtureCases()),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Reference, ClustalWKnownDifference, ::testing::ValuesIn(TracedCases()),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace zelk
