// The per-site parsimony statistics of a given tree: site indices and
// lengths against phangorn and by hand, the Fitch sets of every node, the
// ancestral sequences, the site-length histogram and its gamma shape, and
// what is computed over each site's most parsimonious reconstructions (the
// reconstructions themselves, the state-change table and the average branch
// lengths with their progress, questions and messages).
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "parsimony/MComputeParsimInfo.h"
#include "tests/parsimony/ParsimonyFixtures.h"
#include "tests/support/FakeProgressClock.h"
#include "tests/support/RandomTree.h"
#include "tests/support/RecordingUI.h"

namespace zelk {
namespace {

using namespace parsimony_fixtures;

// Letters as the data subset codes them (N, X, "-" and "?" are the gap code;
// B and Z are two residues).
std::vector<std::vector<std::uint32_t>> SubsetCodes(const std::vector<std::string>& rows,
                                                    bool nuc) {
    return nuc ? CodesBy(rows, NucLetterToBits) : CodesBy(rows, AminoLetterToBits);
}

TComputeParsimInfo Scorer(const std::vector<std::string>& rows, const TTreeData& tree,
                          bool nuc = true) {
    return TreeScorer(SubsetCodes(rows, nuc), nuc, tree);
}

// The rows of four taxa from their sites.
std::vector<std::string> Taxa(const std::vector<std::string>& sites) {
    std::vector<std::string> rows(sites[0].size());
    for (const std::string& site : sites)
        for (std::size_t t = 0; t < site.size(); ++t)
            rows[t] += site[t];
    return rows;
}

// (((0,1),2),((3,4),5)): pairs 0 (0,1) = node 6, 1 (6,2) = 7, 2 (3,4) = 8,
// 3 (8,5) = 9, 4 (7,9) = the root 10.
TTreeData SixTaxa() {
    TTreeData t(6, false, false, false);
    t.SetNode(0, 0, 1);
    t.SetNode(1, 6, 2);
    t.SetNode(2, 3, 4);
    t.SetNode(3, 8, 5);
    t.SetNode(4, 7, 9);
    return t;
}

constexpr std::uint32_t A = 1, T = 2, C = 4, G = 8, Gap = 0xFF;

template <typename F> std::string ThrownText(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// ---- Per-site indices ----

struct TIndexCase {
    const char* Name;
    const char* Site;
    bool Grouped; // ((0,1),(2,3)) or ((0,2),(1,3))
    std::int32_t Length, L, M, G;
    bool Informative;
    double CI, RI;
};

void PrintTo(const TIndexCase& c, std::ostream* os) {
    *os << c.Name;
}

class SiteIndices : public ::testing::TestWithParam<TIndexCase> {};

TEST_P(SiteIndices, FollowLMAndG) {
    const TIndexCase& c = GetParam();
    const auto tree = c.Grouped ? FourTaxa(0, 1, 2, 3) : FourTaxa(0, 2, 1, 3);
    TComputeParsimInfo p = Scorer(Taxa({c.Site}), *tree);
    EXPECT_EQ(p.SiteLength(0), c.Length);
    const TSiteIndices x = p.SiteIndices(0);
    EXPECT_EQ(x.L, c.L);
    EXPECT_EQ(x.M, c.M);
    EXPECT_EQ(x.G, c.G);
    EXPECT_EQ(x.Informative, c.Informative);
    EXPECT_DOUBLE_EQ(x.CI, c.CI);
    EXPECT_DOUBLE_EQ(x.RI, c.RI);
    EXPECT_DOUBLE_EQ(x.RC, c.CI * c.RI);
}

INSTANTIATE_TEST_SUITE_P(HandWorked, SiteIndices,
                         ::testing::Values(
                             // A, A, C, C: one change where the tree groups them, two where not.
                             TIndexCase{"AACC_grouped", "AACC", true, 1, 1, 1, 2, true, 1, 1},
                             TIndexCase{"AACC_split", "AACC", false, 2, 2, 1, 2, true, 0.5, 0},
                             // A constant site and a gaps-only one add nothing.
                             TIndexCase{"constant", "AAAA", true, 0, 0, 0, 0, false, 0, 0},
                             TIndexCase{"gaps_only", "----", true, -1, 0, 0, 0, false, 0, 0},
                             // R is a set in the length (C, C | R, R costs a step) and missing
                             // data in the indices (C, C, -, -: no step).
                             TIndexCase{"R_set_in_length_missing_in_indices", "CCRR", true, 1, 0, 0,
                                        0, false, 0, 0},
                             // A, A, R, C as A, A, -, C: M = G = 1, so RI is 0.
                             TIndexCase{"R_as_missing", "AARC", false, 1, 1, 1, 1, false, 1, 0},
                             // Four states: M = G = 3.
                             TIndexCase{"four_states", "ACGT", true, 3, 3, 3, 3, false, 1, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The realistic sets scored by phangorn (tools/parsimony/make_site_stats_fixtures.R).
struct TPhangornSet {
    TSeqs Seqs;
    std::unique_ptr<TTreeData> Tree;
    std::int32_t TreeLength = 0;
    std::vector<std::vector<std::string>> Sites;
};

TPhangornSet ReadSet(const std::string& name) {
    TPhangornSet s;
    s.Seqs = ReadSeqs(name + ".seqs");
    const auto tree = Rows(name + ".tree").at(0);
    s.Tree = ParseTree(tree.at(0), s.Seqs.Names);
    s.TreeLength = std::stoi(tree.at(1));
    s.Sites = Rows(name + ".site");
    return s;
}

// phangorn's NaN (0 / 0), or its number.
bool IsNaN(const std::string& text) {
    return text == "NaN";
}

class PhangornSets : public ::testing::TestWithParam<bool> {};

TEST_P(PhangornSets, SiteLengthsAndIndicesEqualPhangorn) {
    const bool nuc = GetParam();
    const TPhangornSet set = ReadSet(nuc ? "sites_dna" : "sites_aa");
    TComputeParsimInfo p = Scorer(set.Seqs.Letters, *set.Tree, nuc);
    ASSERT_EQ(static_cast<std::size_t>(p.NoOfSites), set.Sites.size());
    EXPECT_EQ(p.ComputeTreeLength(), set.TreeLength);
    const auto codes = SubsetCodes(set.Seqs.Letters, nuc);
    const std::uint32_t gap = nuc ? 0xFFu : 0x0FFFFFFFu;
    const std::vector<TSiteIndices> indices = p.ComputeSiteIndices();
    std::int32_t comparedCI = 0, comparedRI = 0, partialSites = 0, differRaw = 0;
    double largest = 0; // the largest difference of a ratio
    for (std::int32_t s = 0; s < p.NoOfSites; ++s) {
        SCOPED_TRACE(::testing::Message() << "site " << s + 1);
        const auto& row = set.Sites[static_cast<std::size_t>(s)];
        bool partial = false, anyState = false;
        for (const auto& taxon : codes) {
            const std::uint32_t c = taxon[static_cast<std::size_t>(s)];
            partial = partial || (c != gap && std::popcount(c) > 1);
            anyState = anyState || c != gap;
        }
        partialSites += partial;
        // Lengths: ambiguity codes as sets, exactly; a site of gaps only is
        // -1 here and 0 in phangorn.
        EXPECT_EQ(p.SiteLength(s), anyState ? std::stoi(row[0]) : -1);
        // Indices: ours take ambiguity codes as missing data, so they equal
        // phangorn's on the data with each partial code made missing.
        const TSiteIndices& x = indices[static_cast<std::size_t>(s)];
        if (IsNaN(row[1])) {
            EXPECT_EQ(x.L, 0);
            EXPECT_EQ(x.CI, 0);
        } else {
            EXPECT_NEAR(x.CI, std::stod(row[1]), 1e-12);
            largest = std::max(largest, std::abs(x.CI - std::stod(row[1])));
            ++comparedCI;
        }
        if (IsNaN(row[2]) || std::isinf(std::stod(row[2]))) {
            EXPECT_LE(x.G, x.M); // no tree could do better or worse
            EXPECT_EQ(x.RI, 0);
        } else {
            EXPECT_NEAR(x.RI, std::stod(row[2]), 1e-12);
            largest = std::max(largest, std::abs(x.RI - std::stod(row[2])));
            ++comparedRI;
        }
        EXPECT_DOUBLE_EQ(x.RC, x.CI * x.RI);
        // On the data as they are phangorn counts a partial code as a set in
        // the fewest and most changes too: only sites holding one differ.
        const bool same = row[1] == row[3] && row[2] == row[4];
        if (!same) {
            ++differRaw;
            EXPECT_TRUE(partial);
        }
    }
    EXPECT_GT(comparedCI, p.NoOfSites / 3);
    EXPECT_GT(comparedRI, p.NoOfSites / 3);
    EXPECT_GT(differRaw, 0);
    RecordProperty("sites", p.NoOfSites);
    RecordProperty("ci_compared", comparedCI);
    RecordProperty("ri_compared", comparedRI);
    RecordProperty("sites_with_partial_codes", partialSites);
    RecordProperty("differ_from_phangorn_on_raw_data", differRaw);
    RecordProperty("largest_difference", ::testing::PrintToString(largest));
}

INSTANTIATE_TEST_SUITE_P(Realistic, PhangornSets, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "dna" : "aa"; });

// ---- The Fitch sets of every node, and the sequences they spell ----

TEST(ParsimNodeSets, AreTheFitchSetsByHand) {
    // Site 1 A C A G G A: length 2, every node a single state.
    // Site 2 A C C G T G: length 3; the root holds C or G.
    // Site 3 is constant (T), site 4 gaps only.
    TComputeParsimInfo p = Scorer({"AAT-", "CCT-", "ACT-", "GGT-", "GTT-", "AGT-"}, SixTaxa());
    EXPECT_EQ(p.SiteLength(0), 2);
    EXPECT_EQ(p.SiteLength(1), 3);
    using V = std::vector<std::uint32_t>;
    EXPECT_EQ(p.NodeStateSets(0), (V{A, C, A, G, G, A, A, A, G, A, A}));
    EXPECT_EQ(p.NodeStateSets(1), (V{A, C, C, G, T, G, C, C, G, G, C | G}));
    EXPECT_EQ(p.NodeStateSets(2), V(11, T));
    EXPECT_EQ(p.NodeStateSets(3), V(11, 0));

    const std::vector<std::string> seqs = p.AncestralSequences();
    EXPECT_EQ(seqs, (std::vector<std::string>{"AAT?", "CCT?", "ACT?", "GGT?", "GTT?", "AGT?",
                                              "ACT?", "ACT?", "GGT?", "AGT?", "AST?"}));
}

TEST(ParsimNodeSets, SpellAminoAcidSetsWithTheirLetters) {
    // D N D N on ((0,1),(2,3)): every internal node holds D or N (B).
    TComputeParsimInfo p = Scorer({"D", "N", "D", "N"}, *FourTaxa(0, 1, 2, 3), false);
    EXPECT_EQ(p.AncestralSequences(),
              (std::vector<std::string>{"D", "N", "D", "N", "B", "B", "B"}));
}

// ---- Site lengths, their histogram and the gamma shape ----

TEST(ParsimSiteLengths, ListHistogramAndGammaShape) {
    // ((0,1),(2,3)): 0, 1, 2, -1 (gaps only), 3.
    TComputeParsimInfo p =
        Scorer(Taxa({"AAAA", "AACC", "ACAC", "----", "ACGT"}), *FourTaxa(0, 1, 2, 3));
    EXPECT_EQ(p.SiteLengthList(), (std::vector<std::string>{"1=0", "2=1", "3=2", "4=-1", "5=3"}));
    EXPECT_EQ(p.SiteLengthHistogram(), (std::vector<std::string>{"0=1", "1=1", "2=1", "3=1"}));
    EXPECT_EQ(p.SiteLengthCounts(), (std::vector<std::int32_t>{1, 1, 1, 1, 0, 0, 0, 0}));
    // Mean 1.5 and variance 1.25: v - m <= 0.001 gives 1000.
    TGammaShapeEstimate g = p.EstimateGammaShape();
    EXPECT_DOUBLE_EQ(g.Mean, 1.5);
    EXPECT_DOUBLE_EQ(g.Variance, 1.25);
    EXPECT_EQ(g.Shape, 1000);

    // 0, 0, 0, 3: mean 0.75, variance 1.6875, shape 0.5625 / 0.9375.
    TComputeParsimInfo q = Scorer(Taxa({"AAAA", "AAAA", "AAAA", "ACGT"}), *FourTaxa(0, 1, 2, 3));
    EXPECT_EQ(q.SiteLengthHistogram(), (std::vector<std::string>{"0=3", "3=1"}));
    g = q.EstimateGammaShape();
    EXPECT_DOUBLE_EQ(g.Mean, 0.75);
    EXPECT_DOUBLE_EQ(g.Variance, 1.6875);
    EXPECT_DOUBLE_EQ(g.Shape, 0.6);

    // No site to estimate from: all three stay -1.
    TComputeParsimInfo none = Scorer(Taxa({"----", "----"}), *FourTaxa(0, 1, 2, 3));
    EXPECT_TRUE(none.SiteLengthHistogram().empty());
    g = none.EstimateGammaShape();
    EXPECT_EQ(g.Mean, -1);
    EXPECT_EQ(g.Variance, -1);
    EXPECT_EQ(g.Shape, -1);
}

// ---- The reconstructions of a site ----

TEST(ParsimReconstructions, ListEveryMostParsimoniousOneInOdometerOrder) {
    // A C A C on ((0,1),(2,3)): nodes 4 and 5 both A or both C (two changes);
    // states are numbered A 0, T 1, C 2, G 3.
    TComputeParsimInfo p = Scorer(Taxa({"ACAC", "A-CC", "----"}), *FourTaxa(0, 1, 2, 3));
    TSiteReconstructions r = p.SiteReconstructions(0);
    EXPECT_TRUE(r.Completed);
    using V = std::vector<std::int32_t>;
    EXPECT_EQ(r.States, (std::vector<V>{{0, 2, 0, 2, 0, 0}, {0, 2, 0, 2, 2, 2}}));
    // A gap has no state.
    r = p.SiteReconstructions(1);
    EXPECT_EQ(r.States, (std::vector<V>{{0, -1, 2, 2, 0, 2}, {0, -1, 2, 2, 2, 2}}));
    EXPECT_EQ(ThrownText([&] { p.SiteReconstructions(2); }),
              "Site does not have a valid configuration");
}

// ---- The state-change table ----

TEST(ParsimStateChanges, AverageEachSitesReconstructionsAndMakeTheTableSymmetric) {
    // A A C C on ((0,1),(2,3)): one reconstruction, its five branches A-A,
    // A-A, C-C, C-C and C-A (the root's edge). A A A A is constant: 2N - 3 =
    // 5 on A's diagonal entry, N = 4 to A's frequency.
    TComputeParsimInfo p = Scorer(Taxa({"AACC", "AAAA"}), *FourTaxa(0, 1, 2, 3));
    TStateChangeTable t = p.ComputeStateChangeTable();
    ASSERT_TRUE(t.Completed);
    ASSERT_EQ(t.Changes.Dim(), 4);
    const std::vector<std::vector<double>> want = {
        {7, 0, 0.5, 0}, {0, 0, 0, 0}, {0.5, 0, 2, 0}, {0, 0, 0, 0}};
    for (std::int32_t i = 0; i < 4; ++i)
        for (std::int32_t j = 0; j < 4; ++j)
            EXPECT_DOUBLE_EQ(t.Changes[i][j],
                             want[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)])
                << i << "," << j;
    EXPECT_EQ(t.Freqs, (std::vector<double>{0.75, 0, 0.25, 0}));

    // A C A C: two reconstructions; per branch and reconstruction A-A 3/2,
    // A-C 1, C-A 1, C-C 3/2. The gap taxon of A - C C has no state.
    TComputeParsimInfo q = Scorer(Taxa({"ACAC"}), *FourTaxa(0, 1, 2, 3));
    t = q.ComputeStateChangeTable();
    EXPECT_DOUBLE_EQ(t.Changes[0][0], 1.5);
    EXPECT_DOUBLE_EQ(t.Changes[0][2], 1);
    EXPECT_DOUBLE_EQ(t.Changes[2][0], 1);
    EXPECT_DOUBLE_EQ(t.Changes[2][2], 1.5);
    EXPECT_EQ(t.Freqs, (std::vector<double>{0.5, 0, 0.5, 0}));

    TComputeParsimInfo none = Scorer(Taxa({"----"}), *FourTaxa(0, 1, 2, 3));
    EXPECT_EQ(ThrownText([&] { none.ComputeStateChangeTable(); }), "No valid sites in the data");
}

TEST(ParsimStateChanges, RowsSumToTheBranchesPerSiteOnRealisticData) {
    // Every valid site puts one unit per branch with two stated ends into
    // the table: with no gaps and no ambiguity, 2N - 3 per site.
    const TSeqs seqs = ReadSeqs("clean.seqs");
    const auto tree = ParseTree(Rows("ci.trees").at(0).at(0), seqs.Names);
    TComputeParsimInfo p = Scorer(seqs.Letters, *tree);
    const TStateChangeTable t = p.ComputeStateChangeTable();
    double total = 0, freqs = 0;
    for (std::int32_t i = 0; i < 4; ++i) {
        freqs += t.Freqs[static_cast<std::size_t>(i)];
        for (std::int32_t j = 0; j < 4; ++j) {
            total += t.Changes[i][j];
            EXPECT_DOUBLE_EQ(t.Changes[i][j], t.Changes[j][i]);
        }
    }
    const auto n = static_cast<double>(seqs.Names.size());
    EXPECT_NEAR(total, (2 * n - 3) * p.NoOfSites, 1e-9);
    EXPECT_NEAR(freqs, 1, 1e-12);
}

// ---- The enumeration with its shortcuts against a plain odometer ----

// Every combination of the final sets' states, the last node fastest, each
// walked in full, with the same limit and poll rules.
struct TPlainPaths {
    TSitePaths Paths;
    std::vector<std::vector<std::int32_t>> Kept;
    std::vector<std::int64_t> Polls, Asks;
    std::int32_t Limit = 0; // the limit at the end
};

TPlainPaths PlainOdometer(const TTreeData& tree, const std::vector<std::uint32_t>& finals,
                          std::int32_t limit, const TPathsSeams& seams) {
    const std::int32_t n = tree.NoOfOTUs();
    const auto below = static_cast<std::size_t>(2 * n - 2);
    std::vector<std::int32_t> up(below, -1);
    for (std::int32_t j = 0; j < n - 2; ++j) {
        up[static_cast<std::size_t>(tree.GetNode(j).des1)] = n + j;
        up[static_cast<std::size_t>(tree.GetNode(j).des2)] = n + j;
    }
    up[static_cast<std::size_t>(tree.GetNode(n - 2).des1)] = tree.GetNode(n - 2).des2;
    std::vector<std::vector<std::uint32_t>> cands(below);
    for (std::size_t x = 0; x < below; ++x)
        if (finals[x] == Gap)
            cands[x] = {0};
        else
            for (std::uint32_t b = 1; b <= 8; b <<= 1)
                if (finals[x] & b)
                    cands[x].push_back(b);
    TPlainPaths r;
    r.Limit = limit;
    r.Paths.BranchChanges.assign(below, 0);
    std::vector<std::size_t> choice(below, 0);
    std::int64_t since = 0;
    bool checking = true;
    for (bool more = true; more;) {
        std::vector<std::int32_t> changed;
        for (std::size_t x = 0; x < below; ++x) {
            if (up[x] < 0)
                continue;
            const std::uint32_t a = cands[x][choice[x]];
            const std::uint32_t b =
                cands[static_cast<std::size_t>(up[x])][choice[static_cast<std::size_t>(up[x])]];
            if (a && b && a != b)
                changed.push_back(static_cast<std::int32_t>(x));
        }
        const auto c = static_cast<std::int32_t>(changed.size());
        if (r.Paths.Found == 0 || c < r.Paths.MinChanges) {
            r.Paths.MinChanges = c;
            r.Paths.Found = 0;
            std::fill(r.Paths.BranchChanges.begin(), r.Paths.BranchChanges.end(), 0);
            r.Kept.clear();
        }
        if (c == r.Paths.MinChanges) {
            ++r.Paths.Found;
            for (const std::int32_t x : changed)
                ++r.Paths.BranchChanges[static_cast<std::size_t>(x)];
            std::vector<std::int32_t> path;
            for (std::size_t x = 0; x < below; ++x)
                path.push_back(cands[x][choice[x]] == 0 ? -1
                                                        : std::countr_zero(cands[x][choice[x]]));
            r.Kept.push_back(path);
        }
        ++r.Paths.Explored;
        ++since;
        more = false;
        for (std::size_t x = below; x-- > 0;) {
            if (++choice[x] < cands[x].size()) {
                more = true;
                break;
            }
            choice[x] = 0;
        }
        if (more && r.Paths.Explored % 1000 == 0) {
            r.Polls.push_back(r.Paths.Explored);
            if (seams.Poll(r.Paths.Explored, r.Paths.Found) && seams.ConfirmAbort())
                return r;
        }
        if (more && checking && since >= limit) {
            since = 0;
            r.Asks.push_back(r.Paths.Explored);
            const TPathsLimitAnswer a = seams.AskLimit(limit, checking);
            r.Limit = limit = a.MaxPaths;
            checking = a.KeepChecking;
            if (a.EndSite)
                break;
        }
    }
    r.Paths.Completed = true;
    return r;
}

// A limit, the answers to its questions (OK with the same limit twice, then
// the last answer), and the count from which a poll stops.
struct TOdometerCase {
    std::uint32_t Seed;
    std::int32_t Limit;
    TPathsLimitAnswer Last;
    std::int64_t StopFrom; // 0: never
};

void PrintTo(const TOdometerCase& c, std::ostream* os) {
    *os << "seed" << c.Seed << "_limit" << c.Limit << (c.Last.EndSite ? "_abort" : "_ok")
        << (c.Last.KeepChecking ? "_keep" : "") << "_stop" << c.StopFrom;
}

class PathShortcuts : public ::testing::TestWithParam<TOdometerCase> {};

// Sites of 6 to 9 taxa with many ambiguity codes and some gaps: the counts,
// the reconstructions kept (in their order) and the questions are those of
// visiting every combination, also when the limit's answer ends the site part
// of the way; polls come at multiples of 1000, and a stop abandons the site.
TEST_P(PathShortcuts, GiveWhatVisitingEveryCombinationGives) {
    const TOdometerCase& c = GetParam();
    std::mt19937 rng(c.Seed);
    const std::string letters = "ACGTRYKMSWBDHVN-";
    std::int32_t compared = 0;
    for (const std::int32_t n : {6, 7, 8, 9}) {
        const TTreeData tree = testing::RandomTree(n, rng);
        std::vector<std::string> rows(static_cast<std::size_t>(n));
        for (std::int32_t s = 0; s < 8; ++s)
            for (auto& row : rows)
                row += letters[rng() % (s < 4 ? letters.size() : 4)];
        TComputeParsimInfo p = Scorer(rows, tree);
        for (std::int32_t s = 0; s < 8; ++s) {
            SCOPED_TRACE(::testing::Message() << n << " taxa, site " << s);
            const std::vector<std::uint32_t> finals = p.NodeStateSets(s);
            double combinations = 1;
            for (std::size_t x = 0; x + 1 < finals.size(); ++x)
                combinations *= finals[x] == Gap ? 1 : std::popcount(finals[x]);
            if (finals[0] == 0 || combinations > 300000)
                continue; // gaps only, or too many to visit one by one
            ++compared;
            std::vector<std::int64_t> polls, asks;
            std::int32_t questions = 0;
            TPathsSeams seams;
            seams.Poll = [&](std::int64_t explored, std::int64_t) {
                polls.push_back(explored);
                return c.StopFrom > 0 && explored >= c.StopFrom;
            };
            seams.ConfirmAbort = [] { return true; };
            seams.AskLimit = [&](std::int32_t limit, bool) {
                return ++questions < 3 ? TPathsLimitAnswer{limit, true, false} : c.Last;
            };
            seams.ShowCounts = [&](std::int64_t explored, std::int64_t) {
                asks.push_back(explored);
            };
            const auto run = [&](auto&& enumerate) {
                polls.clear();
                asks.clear();
                questions = 0;
                p.MaxPathsPerSite = c.Limit;
                return enumerate();
            };
            const TSiteReconstructions got = run([&] { return p.SiteReconstructions(s, seams); });
            const std::vector<std::int64_t> listAsks = asks;
            const TSitePaths paths = run([&] { return p.EnumerateSitePaths(s, seams); });
            const std::vector<std::int64_t> pathPolls = polls, pathAsks = asks;
            const std::int32_t limitAfter = p.MaxPathsPerSite;
            const TPlainPaths want =
                run([&] { return PlainOdometer(tree, p.FinalSets(), c.Limit, seams); });

            EXPECT_EQ(got.Completed, want.Paths.Completed);
            EXPECT_EQ(paths.Completed, want.Paths.Completed);
            for (const std::int64_t at : pathPolls)
                EXPECT_EQ(at % 1000, 0);
            if (!want.Paths.Completed) {
                // Stopped: at the first poll from the stop on.
                EXPECT_GE(paths.Explored, c.StopFrom);
                EXPECT_EQ(paths.Explored, pathPolls.back());
                continue;
            }
            EXPECT_EQ(paths.Explored, want.Paths.Explored);
            EXPECT_EQ(paths.Found, want.Paths.Found);
            EXPECT_EQ(paths.MinChanges, want.Paths.MinChanges);
            EXPECT_EQ(paths.BranchChanges, want.Paths.BranchChanges);
            EXPECT_EQ(got.States, want.Kept);
            EXPECT_EQ(pathAsks, want.Asks);
            EXPECT_EQ(listAsks, want.Asks);
            EXPECT_EQ(limitAfter, want.Limit);
        }
    }
    EXPECT_GE(compared, 16);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PathShortcuts,
                         ::testing::Values(TOdometerCase{5, 1 << 30, {}, 0},
                                           TOdometerCase{6, 1 << 30, {}, 0},
                                           TOdometerCase{7, 37, {37, true, true}, 0},
                                           TOdometerCase{8, 1000, {1000, true, true}, 0},
                                           TOdometerCase{9, 250, {5000, false, false}, 0},
                                           TOdometerCase{10, 1 << 30, {}, 2000}),
                         [](const auto& info) {
                             std::ostringstream os;
                             PrintTo(info.param, &os);
                             return os.str();
                         });

// ---- The display rules of the enumeration ----

TEST(ParsimPathsProgress, RefreshesTheCountsOnTheClockEveryKCombinations) {
    testing::TFakeProgressClock clock;
    std::vector<std::pair<std::string, std::string>> rows;
    TPathsRunSeams run;
    run.ShowRow = [&](const std::string& name, const std::string& value) {
        rows.emplace_back(name, value);
    };
    run.Clock = &clock;
    TPathsProgress paths(run);
    const TPathsSeams& seams = paths.Seams();
    ASSERT_TRUE(seams.Poll);
    EXPECT_FALSE(seams.Poll(1000, 3)); // no progress function: never a stop
    EXPECT_TRUE(rows.empty());         // not more than 1000 ms yet
    clock.Advance(std::chrono::milliseconds(1001));
    seams.Poll(1500, 3); // not a multiple of k
    EXPECT_TRUE(rows.empty());
    seams.Poll(2000, 4);
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{
                        {PathsExploredRow, "2.000e+03"}, {PathsFoundRow, "4.000e+00"}}));

    // Beyond 100 000 combinations k doubles at each poll, up to 5000: with
    // the time always due, the counts show at 101 000 (k 1000), 102 000 (k
    // 2000), not 103 000 or 104 000 (k 4000, 5000), then every 5000.
    clock.Advance(std::chrono::milliseconds(10000));
    clock.Step = std::chrono::milliseconds(10000);
    rows.clear();
    std::vector<std::int64_t> shown;
    for (std::int64_t e = 101000; e <= 120000; e += 1000) {
        const std::size_t before = rows.size();
        seams.Poll(e, 0);
        if (rows.size() > before)
            shown.push_back(e);
    }
    EXPECT_EQ(shown, (std::vector<std::int64_t>{101000, 102000, 105000, 110000, 115000, 120000}));
    // At the limit the counts show at once.
    rows.clear();
    seams.ShowCounts(7, 1);
    EXPECT_EQ(rows.size(), 2u);
}

TEST(ParsimPathsProgress, AsksTheStopQuestionWithTheWindowHidden) {
    TRecordingUI ui;
    std::vector<bool> window;
    TPathsRunSeams run;
    run.UI = &ui;
    run.ShowWindow = [&](bool visible) { window.push_back(visible); };
    std::int32_t calls = 0;
    run.Progress = [&](std::int32_t percent, const std::string& status) {
        EXPECT_EQ(percent, 40);
        EXPECT_EQ(status, "");
        return ++calls == 2;
    };
    TPathsProgress paths(run);
    paths.SetPercent(40);
    EXPECT_FALSE(paths.Seams().Poll(1000, 0));
    EXPECT_TRUE(paths.Seams().Poll(2000, 0));
    ui.Answers = {mrNo, mrYes};
    EXPECT_FALSE(paths.Seams().ConfirmAbort());
    EXPECT_TRUE(paths.Seams().ConfirmAbort());
    ASSERT_EQ(ui.Dialogs.size(), 2u);
    EXPECT_EQ(ui.Dialogs[0].Text, AbortPathsQuestion);
    EXPECT_EQ(ui.Dialogs[0].Kind, mtConfirmation);
    EXPECT_EQ(ui.Dialogs[0].Buttons, mbYesNo);
    // Hidden while asked, shown again after No, left hidden after Yes.
    EXPECT_EQ(window, (std::vector<bool>{false, true, false}));
    // Without a UI nothing is asked and the stop holds.
    TPathsProgress silent(TPathsRunSeams{});
    EXPECT_TRUE(silent.Seams().ConfirmAbort());
    EXPECT_FALSE(silent.Seams().Poll);
}

// ---- The average branch lengths ----

TEST(ParsimAvgBranchLengths, AreTheChangesPerBranchByHand) {
    using V = std::vector<double>;
    // A A C C grouped: one change, on the root's edge (counted on node 4).
    EXPECT_EQ(Scorer(Taxa({"AACC"}), *FourTaxa(0, 1, 2, 3)).ComputeAvgBranchLengths().Lengths,
              (V{0, 0, 0, 0, 1, 0}));
    // Split: two reconstructions of two changes each on the taxa's branches.
    EXPECT_EQ(Scorer(Taxa({"AACC"}), *FourTaxa(0, 2, 1, 3)).ComputeAvgBranchLengths().Lengths,
              (V{0.5, 0.5, 0.5, 0.5, 0, 0}));
    // The six-taxon site A C C G T G: taxon 0, taxon 4 and the root's edge
    // (node 7); with a constant and a gaps-only site, which add nothing.
    const TAvgBranchLengths six =
        Scorer({"AT-", "CT-", "CT-", "GT-", "TT-", "GT-"}, SixTaxa()).ComputeAvgBranchLengths();
    EXPECT_TRUE(six.Completed);
    EXPECT_EQ(six.SitesDone, 3);
    EXPECT_EQ(six.Lengths, (V{1, 0, 0, 0, 1, 0, 0, 1, 0, 0}));
}

TEST(ParsimAvgBranchLengths, SumToTheTreeLengthOnFiftyTaxa) {
    const TPhangornSet set = ReadSet("sites_dna");
    TComputeParsimInfo p = Scorer(set.Seqs.Letters, *set.Tree);
    const TAvgBranchLengths avg = p.ComputeAvgBranchLengths();
    ASSERT_TRUE(avg.Completed);
    ASSERT_EQ(avg.Lengths.size(), 98u);
    double sum = 0;
    for (const double l : avg.Lengths)
        sum += l;
    EXPECT_NEAR(sum, set.TreeLength, 1e-9);
    EXPECT_EQ(avg.Lengths[static_cast<std::size_t>(set.Tree->GetNode(48).des2)], 0);
}

// A run's seams that record what the run shows and asks.
struct TRecordedRun {
    TRecordingUI UI;
    std::vector<std::pair<std::int32_t, std::string>> Progress;
    std::vector<std::pair<std::string, std::string>> Rows;
    std::vector<bool> Window;
    std::function<bool(std::int32_t call)> StopAt = [](std::int32_t) { return false; };
    TPathsRunSeams Seams() {
        TPathsRunSeams run;
        run.Progress = [this](std::int32_t percent, const std::string& status) {
            Progress.emplace_back(percent, status);
            return StopAt(static_cast<std::int32_t>(Progress.size()));
        };
        run.ShowRow = [this](const std::string& name, const std::string& value) {
            Rows.emplace_back(name, value);
        };
        run.ShowWindow = [this](bool visible) { Window.push_back(visible); };
        run.UI = &UI;
        return run;
    }
    std::vector<std::string> RowValues(const std::string& name) const {
        std::vector<std::string> values;
        for (const auto& [row, value] : Rows)
            if (row == name)
                values.push_back(value);
        return values;
    }
};

TEST(ParsimAvgBranchLengths, ShowTheSiteTheLimitAndTheGaugeEveryFifthSite) {
    // Eight sites: the gauge shows round(100 x 5 / 8) = 62.5 -> 62 (halves
    // to even) from the sixth site on.
    TComputeParsimInfo p =
        Scorer(Taxa({"AACC", "AAAA", "ACAC", "----", "ACGT", "AACC", "CCAA", "AAAC"}),
               *FourTaxa(0, 1, 2, 3));
    p.MaxPathsPerSite = 7;
    TRecordedRun run;
    const TAvgBranchLengths avg = p.ComputeAvgBranchLengths(run.Seams());
    EXPECT_TRUE(avg.Completed);
    EXPECT_EQ(p.MaxPathsPerSite, 50000000);
    std::vector<std::pair<std::int32_t, std::string>> want;
    for (const std::int32_t percent : {0, 0, 0, 0, 0, 62, 62, 62})
        want.emplace_back(percent, AvgBLenStatus);
    EXPECT_EQ(run.Progress, want);
    EXPECT_EQ(run.RowValues(CurrentSiteRow),
              (std::vector<std::string>{"", "1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(run.RowValues(MaxPathsRow), (std::vector<std::string>{"5.000e+07"}));
    EXPECT_EQ(run.RowValues(PathsExploredRow), (std::vector<std::string>{""}));
    EXPECT_TRUE(run.UI.Dialogs.empty());
    EXPECT_TRUE(run.Window.empty());
}

TEST(ParsimAvgBranchLengths, StopBeforeASiteAsksAndYesKeepsTheSitesDone) {
    const std::vector<std::string> rows = Taxa({"AACC", "ACAC", "AACC", "CACA", "AACC"});
    // Yes at the fourth site: the first three count.
    TComputeParsimInfo p = Scorer(rows, *FourTaxa(0, 1, 2, 3));
    TRecordedRun yes;
    yes.StopAt = [](std::int32_t call) { return call == 4; };
    yes.UI.Answers = {mrYes};
    const TAvgBranchLengths stopped = p.ComputeAvgBranchLengths(yes.Seams());
    EXPECT_FALSE(stopped.Completed);
    EXPECT_EQ(stopped.SitesDone, 3);
    ASSERT_EQ(yes.UI.Dialogs.size(), 2u);
    EXPECT_EQ(yes.UI.Dialogs[0].Text, CancelAvgBLenQuestion);
    EXPECT_EQ(yes.UI.Dialogs[0].Kind, mtConfirmation);
    EXPECT_EQ(yes.UI.Dialogs[0].Buttons, mbYesNo);
    EXPECT_TRUE(yes.UI.Dialogs[1].Plain);
    EXPECT_EQ(yes.UI.Dialogs[1].Text, "Only estimates from the first 3 sites will be used");
    TComputeParsimInfo first3 = Scorer(Taxa({"AACC", "ACAC", "AACC"}), *FourTaxa(0, 1, 2, 3));
    EXPECT_EQ(stopped.Lengths, first3.ComputeAvgBranchLengths().Lengths);
    EXPECT_EQ(yes.RowValues(CurrentSiteRow).back(), "3");

    // No goes on and shows the window again.
    TRecordedRun no;
    no.StopAt = [](std::int32_t call) { return call == 2; };
    no.UI.Answers = {mrNo};
    const TAvgBranchLengths all = p.ComputeAvgBranchLengths(no.Seams());
    EXPECT_TRUE(all.Completed);
    EXPECT_EQ(all.SitesDone, 5);
    EXPECT_EQ(no.UI.Dialogs.size(), 1u);
    EXPECT_EQ(no.Window, (std::vector<bool>{false, true}));

    // Without a UI the stop is taken as it came, with nothing shown.
    TPathsRunSeams quiet;
    std::int32_t calls = 0;
    quiet.Progress = [&](std::int32_t, const std::string&) { return ++calls == 2; };
    const TAvgBranchLengths cut = p.ComputeAvgBranchLengths(quiet);
    EXPECT_FALSE(cut.Completed);
    EXPECT_EQ(cut.SitesDone, 1);
}

// Six taxa of V (A, C or G) at the second site: 3^10 combinations to try.
TComputeParsimInfo ManyPaths() {
    return Scorer({"AV", "AV", "CV", "CV", "GV", "GV"}, SixTaxa());
}

TEST(ParsimAvgBranchLengths, AnAbandonedSiteHidesTheWindowAndKeepsTheSitesBefore) {
    TComputeParsimInfo p = ManyPaths();
    TRecordedRun run;
    // Calls 1 and 2 come before the sites; the third is the first poll.
    run.StopAt = [](std::int32_t call) { return call == 3; };
    run.UI.Answers = {mrYes};
    const TAvgBranchLengths avg = p.ComputeAvgBranchLengths(run.Seams());
    EXPECT_FALSE(avg.Completed);
    EXPECT_EQ(avg.SitesDone, 1);
    ASSERT_EQ(run.UI.Dialogs.size(), 2u);
    EXPECT_EQ(run.UI.Dialogs[0].Text, AbortPathsQuestion);
    EXPECT_EQ(run.UI.Dialogs[1].Text, "Only estimates from the first 1 sites will be used");
    EXPECT_EQ(run.Window, (std::vector<bool>{false, false}));
    EXPECT_EQ(run.Progress[2], (std::pair<std::int32_t, std::string>{0, ""}));
}

TEST(ParsimAvgBranchLengths, TheLimitsAbortEndsOnlyTheSite) {
    // Ten taxa of V at the second site: 3^18 combinations, more than the
    // limit of 50 000 000. Abort ends that site with what it found (the all-A
    // reconstruction: no change) and the run goes on.
    const TTreeData tree = testing::RandomTree(10, 17u);
    const std::vector<std::string> rows = {"AVA", "AVC", "AVA", "AVC", "AVA",
                                           "CVC", "CVA", "CVC", "CVA", "CVC"};
    TComputeParsimInfo p = Scorer(rows, tree);
    TRecordedRun run;
    std::vector<std::int32_t> asked;
    TPathsRunSeams seams = run.Seams();
    seams.AskLimit = [&](std::int32_t limit, bool) {
        asked.push_back(limit);
        return TPathsLimitAnswer{limit, true, true};
    };
    const TAvgBranchLengths avg = p.ComputeAvgBranchLengths(seams);
    EXPECT_TRUE(avg.Completed);
    EXPECT_EQ(avg.SitesDone, 3);
    EXPECT_EQ(asked, (std::vector<std::int32_t>{50000000}));
    std::vector<std::string> others;
    for (const std::string& row : rows)
        others.push_back({row[0], row[2]});
    EXPECT_EQ(avg.Lengths, Scorer(others, tree).ComputeAvgBranchLengths().Lengths);
}

// Stop is seen within 0.2 s: the run polls its progress function before
// every site and every 1000 combinations; on fifty taxa and 1000 sites the
// longest stretch between two polls is far shorter, and a stop half way
// through is asked about at once.
TEST(ParsimAvgBranchLengths, AnswerStopWithinAFifthOfASecond) {
    const TPhangornSet set = ReadSet("sites_dna");
    TComputeParsimInfo p = Scorer(set.Seqs.Letters, *set.Tree);
    using Clock = std::chrono::steady_clock;
    Clock::duration longest{};
    Clock::time_point last{}, requested{}, asked{};
    std::int32_t calls = 0, stopAt = -1;
    TPathsRunSeams run;
    run.Progress = [&](std::int32_t, const std::string&) {
        const Clock::time_point now = Clock::now();
        if (calls++ > 0)
            longest = std::max(longest, now - last);
        last = now;
        if (calls == stopAt) {
            requested = now;
            return true;
        }
        return false;
    };
    ASSERT_TRUE(p.ComputeAvgBranchLengths(run).Completed);
    EXPECT_LT(longest, std::chrono::milliseconds(200));

    TRecordingUI ui;
    ui.OnDialog = [&] {
        if (asked == Clock::time_point{})
            asked = Clock::now();
    };
    ui.Answers = {mrYes};
    run.UI = &ui;
    stopAt = calls / 2;
    calls = 0;
    const TAvgBranchLengths avg = p.ComputeAvgBranchLengths(run);
    EXPECT_FALSE(avg.Completed);
    ASSERT_EQ(ui.Dialogs.size(), 2u);
    EXPECT_LT(asked - requested, std::chrono::milliseconds(200));
    RecordProperty(
        "longest_between_polls_us",
        static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(longest).count()));
    RecordProperty(
        "stop_to_question_us",
        static_cast<int>(
            std::chrono::duration_cast<std::chrono::microseconds>(asked - requested).count()));
}

} // namespace
} // namespace zelk
