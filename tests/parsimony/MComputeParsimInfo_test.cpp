// Tree length and consistency/retention indices of a given tree, against
// phangorn and the small cases worked by hand.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "core/ZelkUtils_NV.h"
#include "parsimony/MComputeParsimInfo.h"
#include "tests/parsimony/ParsimonyFixtures.h"
#include "tests/support/RandomTree.h"

namespace zelk {
namespace {

using namespace parsimony_fixtures;

TComputeParsimInfo Scorer(const std::vector<std::string>& rows, bool nuc, const TTreeData& tree) {
    return TreeScorer(Codes(rows, nuc), nuc, tree);
}

TEST(ComputeParsimInfo, LengthsEqualPhangorn) {
    for (const bool nuc : {true, false}) {
        const TSeqs seqs = ReadSeqs(nuc ? "dna.seqs" : "aa.seqs");
        for (const auto& row : Rows(nuc ? "dna.trees" : "aa.trees")) {
            TComputeParsimInfo p = Scorer(seqs.Letters, nuc, *ParseTree(row[0], seqs.Names));
            EXPECT_EQ(p.ComputeTreeLength(), std::stoi(row[1])) << row[0];
        }
    }
}

TEST(ComputeParsimInfo, IndicesEqualPhangorn) {
    const TSeqs seqs = ReadSeqs("clean.seqs");
    for (const auto& row : Rows("ci.trees")) {
        SCOPED_TRACE(row[0]);
        TComputeParsimInfo p = Scorer(seqs.Letters, true, *ParseTree(row[0], seqs.Names));
        EXPECT_EQ(p.ComputeTreeLength(), std::stoi(row[1]));
        const TParsimIndices x = p.ComputeTreeIndices();
        EXPECT_NEAR(x.CI, std::stod(row[2]), 1e-12);
        EXPECT_NEAR(x.RI, std::stod(row[3]), 1e-12);
        EXPECT_NEAR(x.RC, std::stod(row[2]) * std::stod(row[3]), 1e-12);
        EXPECT_NEAR(x.iCI, std::stod(row[4]), 1e-12);
        EXPECT_NEAR(x.iRI, std::stod(row[5]), 1e-12);
        EXPECT_NEAR(x.iRC, std::stod(row[4]) * std::stod(row[5]), 1e-12);
    }
}

std::vector<std::string> Rows4(const std::vector<std::string>& sites) {
    std::vector<std::string> rows(4);
    for (const std::string& site : sites)
        for (std::size_t t = 0; t < 4; ++t)
            rows[t] += site[t];
    return rows;
}

TEST(ComputeParsimInfo, HandWorkedCases) {
    struct TCase {
        std::vector<std::string> Sites;
        bool Grouped; // ((0,1),(2,3)) or ((0,2),(1,3))
        std::int32_t Length;
        double CI, RI, iCI, iRI;
    };
    const std::vector<TCase> cases = {
        // L = 1, M = 1, G = 2.
        {{"AACC"}, true, 1, 1, 1, 1, 1},
        // L = 2, M = 1, G = 2: RI = 0.
        {{"AACC"}, false, 2, 0.5, 0, 0.5, 0},
        // G = M (a singleton site): RI and RC 0; no informative site: 0.
        {{"AAAC"}, true, 1, 1, 0, 0, 0},
        // Constant and gap-only sites add nothing; R counts in the length
        // but is missing in the indices (A, A, -, C: L = M = G = 1, not
        // informative).
        {{"AAAA", "----", "AACC", "AARC"}, false, 2 + 1, 2.0 / 3, 0, 0.5, 0},
    };
    for (const TCase& c : cases) {
        const auto tree = c.Grouped ? FourTaxa(0, 1, 2, 3) : FourTaxa(0, 2, 1, 3);
        TComputeParsimInfo p = Scorer(Rows4(c.Sites), true, *tree);
        EXPECT_EQ(p.ComputeTreeLength(), c.Length);
        const TParsimIndices x = p.ComputeTreeIndices();
        EXPECT_DOUBLE_EQ(x.CI, c.CI);
        EXPECT_DOUBLE_EQ(x.RI, c.RI);
        EXPECT_DOUBLE_EQ(x.RC, c.CI * c.RI);
        EXPECT_DOUBLE_EQ(x.iCI, c.iCI);
        EXPECT_DOUBLE_EQ(x.iRI, c.iRI);
    }
    TComputeParsimInfo p = Scorer(Rows4({"----"}), true, *FourTaxa(0, 1, 2, 3));
    EXPECT_EQ(p.SiteLength(0), -1);
}

TEST(ComputeParsimInfo, RefusesDataThatDoNotFitTheTree) {
    TComputeParsimInfo p;
    p.NoOfSites = 4;
    p.SetSeqs(Codes({"AACC", "AACC", "AACC"}, true));
    p.SetTreeData(*FourTaxa(0, 1, 2, 3));
    EXPECT_THROW(p.ComputeTreeLength(), Exception);
    p.SetSeqs(Codes({"AACC", "AACC", "AACC", "AAC"}, true));
    EXPECT_THROW(p.ComputeTreeIndices(), Exception);
}

// Every reconstruction of a site by brute force: taxa take each state of
// their code (none for the gap code), internal nodes below the root any of
// the four states; a branch whose ends hold two different states is a
// change, the root's two branches one edge.
TSitePaths BruteForcePaths(const TTreeData& tree, const std::vector<std::uint32_t>& codes) {
    const std::int32_t n = tree.NoOfOTUs();
    const std::int32_t below = 2 * n - 2;
    std::vector<std::int32_t> parent(static_cast<std::size_t>(2 * n - 1), -1);
    for (std::int32_t j = 0; j < n - 1; ++j) {
        parent[static_cast<std::size_t>(tree.GetNode(j).des1)] = n + j;
        parent[static_cast<std::size_t>(tree.GetNode(j).des2)] = n + j;
    }
    std::vector<std::vector<std::uint32_t>> options(static_cast<std::size_t>(below));
    for (std::int32_t x = 0; x < below; ++x)
        if (x >= n)
            options[static_cast<std::size_t>(x)] = {1, 2, 4, 8};
        else if (codes[static_cast<std::size_t>(x)] == 0xFF)
            options[static_cast<std::size_t>(x)] = {0};
        else
            for (const std::uint32_t b : {1u, 2u, 4u, 8u})
                if ((codes[static_cast<std::size_t>(x)] & b) != 0)
                    options[static_cast<std::size_t>(x)].push_back(b);
    const std::int32_t root = 2 * n - 2;
    std::int32_t first = -1, second = -1;
    for (std::int32_t x = 0; x < below; ++x)
        if (parent[static_cast<std::size_t>(x)] == root)
            (first < 0 && tree.GetNode(n - 2).des1 == x ? first : second) = x;
    if (first < 0)
        first = tree.GetNode(n - 2).des1;
    TSitePaths r;
    r.MinChanges = 1 << 30;
    std::vector<std::int64_t> sums(static_cast<std::size_t>(below));
    std::vector<std::uint32_t> st(static_cast<std::size_t>(below));
    std::function<void(std::int32_t)> walk = [&](std::int32_t x) {
        if (x == below) {
            std::vector<std::int32_t> changes;
            for (std::int32_t y = 0; y < below; ++y) {
                const std::int32_t p = y == first    ? second
                                       : y == second ? -1
                                                     : parent[static_cast<std::size_t>(y)];
                if (p < 0)
                    continue;
                const std::uint32_t a = st[static_cast<std::size_t>(y)],
                                    b = st[static_cast<std::size_t>(p)];
                if (a != 0 && b != 0 && a != b)
                    changes.push_back(y);
            }
            const auto c = static_cast<std::int32_t>(changes.size());
            if (c < r.MinChanges) {
                r.MinChanges = c;
                r.Found = 0;
                std::fill(sums.begin(), sums.end(), 0);
            }
            if (c == r.MinChanges) {
                ++r.Found;
                for (const std::int32_t y : changes)
                    ++sums[static_cast<std::size_t>(y)];
            }
            return;
        }
        for (const std::uint32_t o : options[static_cast<std::size_t>(x)]) {
            st[static_cast<std::size_t>(x)] = o;
            walk(x + 1);
        }
    };
    walk(0);
    r.BranchChanges = sums;
    r.Completed = true;
    return r;
}

// Random trees of 4 to 7 taxa and sites with ambiguity codes, missing data
// (N) and gaps: the enumeration over the Fitch final sets finds exactly the
// reconstructions of the fewest changes that trying every state finds.
TEST(ComputeParsimInfo, EnumerationFindsEveryMostParsimoniousReconstruction) {
    std::mt19937 rng(11);
    const std::string letters = "ACGTACGTRYKN";
    for (const std::int32_t n : {4, 5, 6, 7}) {
        const TTreeData tree = testing::RandomTree(n, rng);
        std::vector<std::string> rows(static_cast<std::size_t>(n));
        const std::int32_t sites = 12;
        for (std::int32_t s = 0; s < sites; ++s) {
            const auto gapAt = static_cast<std::int32_t>(rng() % static_cast<unsigned>(2 * n));
            for (std::int32_t t = 0; t < n; ++t)
                rows[static_cast<std::size_t>(t)] +=
                    t == gapAt ? '-' : letters[rng() % letters.size()];
        }
        TComputeParsimInfo p = Scorer(rows, true, tree);
        const auto codes = Codes(rows, true);
        for (std::int32_t s = 0; s < sites; ++s) {
            SCOPED_TRACE(::testing::Message() << n << " taxa, site " << s);
            std::vector<std::uint32_t> site;
            for (const auto& row : codes)
                site.push_back(row[static_cast<std::size_t>(s)]);
            const TSitePaths want = BruteForcePaths(tree, site);
            const TSitePaths got = p.EnumerateSitePaths(s);
            EXPECT_TRUE(got.Completed);
            EXPECT_EQ(got.MinChanges, want.MinChanges);
            EXPECT_EQ(got.Found, want.Found);
            EXPECT_EQ(got.BranchChanges, want.BranchChanges);
            // The fewest changes are the site's Fitch length.
            if (p.SiteLength(s) > 0) {
                EXPECT_EQ(got.MinChanges, p.SiteLength(s));
            }
        }
    }
}

// The limit: OK takes the new limit and whether it still applies, Abort
// ends the site with what was found; a stop request asks, and Yes abandons.
TEST(ComputeParsimInfo, EnumerationLimitAndStopFollowTheAnswers) {
    // Six taxa of V (A, C or G): every node below the root may take any of
    // the three states, 3^10 combinations; the three of one state each have
    // no change.
    const std::vector<std::string> rows(6, "V");
    std::mt19937 rng(3);
    const TTreeData tree = testing::RandomTree(6, rng);
    const TSitePaths all = Scorer(rows, true, tree).EnumerateSitePaths(0);
    ASSERT_TRUE(all.Completed);
    EXPECT_EQ(all.Explored, 59049);
    EXPECT_EQ(all.Found, 3);
    EXPECT_EQ(all.MinChanges, 0);

    TComputeParsimInfo p = Scorer(rows, true, tree);
    p.MaxPathsPerSite = 100;
    std::vector<std::int32_t> asked;
    TPathsSeams seams;
    seams.AskLimit = [&](std::int32_t limit, bool keep) {
        EXPECT_TRUE(keep);
        asked.push_back(limit);
        // First OK with a limit of 250 that still applies, then Abort.
        return asked.size() == 1 ? TPathsLimitAnswer{250, true, false}
                                 : TPathsLimitAnswer{400, true, true};
    };
    const TSitePaths ended = p.EnumerateSitePaths(0, seams);
    EXPECT_TRUE(ended.Completed);
    EXPECT_EQ(asked, (std::vector<std::int32_t>{100, 250}));
    EXPECT_EQ(ended.Explored, 350);
    EXPECT_EQ(p.MaxPathsPerSite, 400);

    // OK without keeping the limit: asked once, then every combination.
    p.MaxPathsPerSite = 100;
    asked.clear();
    seams.AskLimit = [&](std::int32_t limit, bool) {
        asked.push_back(limit);
        return TPathsLimitAnswer{100, false, false};
    };
    const TSitePaths through = p.EnumerateSitePaths(0, seams);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(through.Explored, all.Explored);
    EXPECT_EQ(through.Found, all.Found);

    // Stop: polled every 1000 combinations; No goes on, Yes abandons.
    p.MaxPathsPerSite = 1 << 30;
    std::vector<std::int64_t> polls;
    std::int32_t questions = 0;
    TPathsSeams stop;
    stop.Poll = [&](std::int64_t explored, std::int64_t) {
        polls.push_back(explored);
        return true;
    };
    stop.ConfirmAbort = [&] { return ++questions == 2; };
    const TSitePaths abandoned = p.EnumerateSitePaths(0, stop);
    EXPECT_FALSE(abandoned.Completed);
    EXPECT_EQ(polls, (std::vector<std::int64_t>{1000, 2000}));
    EXPECT_EQ(abandoned.Explored, 2000);
}

} // namespace
} // namespace zelk
