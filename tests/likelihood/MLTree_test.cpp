/*
 * Checks the likelihood code of TMLTree against slow, plainly written answers. A tree record and
 * an alignment become a model and a tree, Initialize builds the pattern maps, partials and
 * likelihood, and the tests compare these with a scan of the sites, plain matrix sums or
 * ReferenceLogLikelihood. Order matters: site weights are set before SetParamsFromSeqs, which runs
 * before Initialize; ComputeLUpAll precedes sums at nodes below the root; UpdateSiteTerms and
 * PrepareBranchSum precede a branch trial. Further tests cover values that leave the number range,
 * independence of the thread count, bad input and the printed texts.
 */
#include "likelihood/MLTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "core/ZelkUtils_NV.h"
#include "tests/likelihood/MLTreeFixtures.h"

namespace zelk::test {
namespace {

// The pattern map written the slow way: the first earlier site with the same
// operand values, searched from the larger operand.
std::vector<std::int32_t> ScanPairMap(const std::vector<std::int32_t>& a,
                                      const std::vector<std::int32_t>& b) {
    // Entry 0 is padding, since sites count from 1. A site whose operands are both 0 starts its
    // search at j = 0, matches the padding and gets 0, so a site outside the operand maps stays
    // outside the result.
    std::vector<std::int32_t> out(a.size(), 0);
    for (std::size_t s = 1; s < a.size(); ++s) {
        out[s] = static_cast<std::int32_t>(s);
        // A map value does not exceed its own site, so an operand equal to s marks a pattern first
        // seen here, and no earlier site can hold the same pair.
        if (a[s] >= static_cast<std::int32_t>(s) || b[s] >= static_cast<std::int32_t>(s))
            continue;
        // No site before the larger operand can match, because each operand is itself the first
        // site with its value. With a = {0,1,1,3,1} and b = {0,1,2,2,2}, site 4 holds the pair
        // (1,2); the search starts at 2 and matches there, so out[4] = 2.
        for (std::int32_t j = std::max(a[s], b[s]); j < static_cast<std::int32_t>(s); ++j)
            if (a[static_cast<std::size_t>(j)] == a[s] && b[static_cast<std::size_t>(j)] == b[s]) {
                out[s] = j;
                break;
            }
    }
    return out;
}

// Keeps the inputs alive as long as the tree built from them. Members are destroyed in reverse
// order, so the tree goes before the model, the record and the sequences; keep it declared last.
struct TTreeSetup {
    std::vector<std::string> seqs;
    // Only a start value that lets make_unique build the struct; MakeSetup overwrites it with the
    // caller's record.
    TTreeData record{2, true, false, true};
    std::unique_ptr<TEqualRatesModel> model;
    std::unique_ptr<TMLTree> tree;
};

// Fills the struct in place on the heap, so the sequences and the model keep their addresses once
// the tree has been built on them. Tests may still change the model through the struct before
// Initialize, and the tree computes with the changed values.
std::unique_ptr<TTreeSetup> MakeSetup(std::vector<std::string> seqs, const TTreeData& record,
                                      std::int32_t states = 4, bool invar = false,
                                      std::int32_t rates = 1) {
    auto t = std::make_unique<TTreeSetup>();
    t->seqs = std::move(seqs);
    t->record = record;
    t->model = std::make_unique<TEqualRatesModel>(states, invar, rates);
    // Must come before the tree is built: the constructor refuses a model that was not prepared
    // from sequences of the same length.
    t->model->SetParamsFromSeqs(t->seqs);
    t->tree = std::make_unique<TMLTree>(t->seqs, t->record, *t->model);
    return t;
}

TEST(MLTreePatterns, TipLetterClassesFollowTheTables) {
    // a/A share a class, U/T share one, N ? - X share the catch-all class.
    TTreeData rec(2, true, false, true);
    rec.SetNode(0, 0, 1);
    auto t = MakeSetup({"aAUTN?-XRYr", "AAAAAAAAAAA"}, rec);
    t->tree->Initialize(false);
    const TMLTreeNode& tip = *t->tree->Node[0];
    // A map entry is the first site of its class, with entry 0 unused. The lower-case r at site 11
    // therefore gives 9, the site of the upper-case R, and T at site 4 gives 3, the site of U.
    const std::vector<std::int32_t> expected = {0, 1, 1, 3, 3, 5, 5, 5, 5, 9, 10, 9};
    EXPECT_EQ(tip.Des1Map.Map, expected);
    EXPECT_EQ(tip.UpMap.Map, expected);
    // A tip has no children, so its own letter classes stand in all three maps. That lets a parent
    // pair a child's Des1Map and Des2Map without asking whether the child is a tip.
    EXPECT_EQ(tip.Des2Map.Map, expected);
    // N and - share a pattern but not a gap byte.
    EXPECT_EQ(tip.GapSet[5], GapSetResidue);
    EXPECT_EQ(tip.GapSet[7], GapSetGap);
    for (std::int32_t s = 1; s <= 11; ++s) {
        // Slot turns a site into the row of its pattern, and a row of TipVec holds one value per
        // state. Site 9 (R) is the fourth distinct class, so if rows follow first appearance its
        // values start at 3 * 4 = 12.
        const auto row = static_cast<std::size_t>(tip.Des1Map.Slot[static_cast<std::size_t>(s)]);
        const std::vector<long double> v(tip.TipVec.begin() + static_cast<std::ptrdiff_t>(row * 4),
                                         tip.TipVec.begin() +
                                             static_cast<std::ptrdiff_t>(row * 4 + 4));
        EXPECT_EQ(v, ReferenceTipVector(t->seqs[0][static_cast<std::size_t>(s - 1)], 4)) << s;
    }
}

TEST(MLTreePatterns, ProteinTipsHaveTwentyClassesAndACatchAll) {
    TTreeData rec(2, true, false, true);
    rec.SetNode(0, 0, 1);
    auto t = MakeSetup({"ArBZX-w", "AAAAAAA"}, rec, 20);
    t->tree->Initialize(false);
    // B, Z, X and the gap at sites 3 to 6 all fall into the catch-all class and point to site 3,
    // while the lower-case r and w keep classes of their own.
    const std::vector<std::int32_t> expected = {0, 1, 2, 3, 3, 3, 3, 7};
    EXPECT_EQ(t->tree->Node[0]->Des1Map.Map, expected);
}

// Compares the maps the tree builds with the result of ScanPairMap. The maps must agree entry by
// entry, not just group sites alike, because the first site of a pattern is its representative.
TEST(MLTreePatterns, HashedMapsEqualTheScanOnEveryNode) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        auto t = MakeSetup(RandomAlignment(9, 300, "ACGTRYN-", seed, 0.8), RandomTree(9, seed));
        t->tree->Initialize(false);
        // Nine tips take the indices 0 to 8, and the internal nodes follow as 9 to 16 with the
        // root last.
        for (std::size_t i = 9; i < 17; ++i) {
            const TMLTreeNode& x = *t->tree->Node[i];
            // What a node sees through its first child is the pair of patterns below that child's
            // own two children, so each map needs the maps one level down to be finished first.
            EXPECT_EQ(x.Des1Map.Map, ScanPairMap(x.des1->Des1Map.Map, x.des1->Des2Map.Map));
            EXPECT_EQ(x.Des2Map.Map, ScanPairMap(x.des2->Des1Map.Map, x.des2->Des2Map.Map));
            for (std::size_t s = 1; s < x.Des1Map.Map.size(); ++s) {
                const auto m = static_cast<std::size_t>(x.Des1Map.Map[s]);
                // A representative must represent itself. Otherwise two sites of one pattern could
                // lead to different rows.
                EXPECT_EQ(x.Des1Map.Map[m], static_cast<std::int32_t>(m));
            }
            const TMLTreeNode* p = x.anc;
            // The pair rule for UpMap holds only where the parent has something above it. A child
            // of the root sees just its sibling's side, which the three-taxon test below covers.
            if (p != nullptr && p->anc != nullptr) {
                const bool first = p->des1 == &x;
                // The operand beside the parent's UpMap is the sibling's side: Des2Map if this
                // node is the first child, Des1Map if it is the second.
                EXPECT_EQ(x.UpMap.Map,
                          ScanPairMap(p->UpMap.Map, first ? p->Des2Map.Map : p->Des1Map.Map));
            }
        }
        // Compression at work: fewer whole-tree patterns than sites.
        EXPECT_LT(t->tree->Root->UpMap.NoOfRows(), 300);
    }
}

TEST(MLTreePatterns, AZeroWeightSiteIsInNoMapAndAddsNothing) {
    TTreeData rec = RandomTree(5, 7);
    auto seqs = RandomAlignment(5, 40, "ACGT", 7);
    std::vector<std::int32_t> weights(41, 1);
    // Weights are indexed by site from 1 like the maps, hence 41 entries for 40 sites and a 0 in
    // front.
    weights[0] = 0;
    weights[6] = 0;
    weights[7] = 3;
    auto t = MakeSetup(seqs, rec);
    t->model->SiteWeight = weights;
    // MakeSetup prepared the model before these weights were set, so it has to be prepared again
    // before Initialize builds the maps.
    t->model->SetParamsFromSeqs(t->seqs);
    t->tree->Initialize(false);
    // Five taxa give nine nodes. Tips are included, since the site has to be missing from their
    // maps too.
    for (std::size_t i = 0; i < 9; ++i) {
        const TMLTreeNode& x = *t->tree->Node[i];
        EXPECT_EQ(x.Des1Map.Map[6], 0);
        EXPECT_EQ(x.Des2Map.Map[6], 0);
        EXPECT_EQ(x.UpMap.Map[6], 0);
        // Slot has to be -1 rather than 0, because 0 is the row of a real pattern.
        EXPECT_EQ(x.Des1Map.Slot[6], -1);
    }
    // Weight 3 counts site 7 three times; weight 0 drops site 6.
    std::vector<std::string> expanded = seqs;
    for (auto& s : expanded) {
        // String positions count from 0, so position 5 is site 6. After the erase, position 5
        // holds the old site 7, and two more copies at the end make three. The 40 sites become 40
        // - 1 + 2 = 41.
        s.erase(5, 1);
        s += std::string(2, s[5]);
    }
    auto plain = MakeSetup(expanded, rec);
    plain->tree->Initialize(false);
    EXPECT_NEAR(static_cast<double>(t->tree->LogLikelihood),
                static_cast<double>(plain->tree->LogLikelihood), 1e-9);
}

TEST(MLTreePatterns, ThreeTaxaTheInternalChildSeesTheTipAbove) {
    TTreeData rec(3, true, false, true);
    // Node 3 joins tips 1 and 2, and the root, node 4, joins tip 0 with node 3.
    rec.SetNode(0, 1, 2);
    rec.SetNode(1, 0, 3);
    auto t = MakeSetup({"AACGTA", "ACCGTA", "ACCGAA"}, rec);
    t->tree->Initialize(false);
    // Nothing lies above the root, so the upward pattern of node 3 is tip 0's alone. For AACGTA
    // that is {0,1,1,3,4,5,1}.
    EXPECT_EQ(t->tree->Node[3]->UpMap.Map, t->tree->Node[0]->Des1Map.Map);
}

TEST(MLTreeNode, AZeroLengthBranchPassesTheProductThrough) {
    TTreeData rec(2, true, false, true);
    rec.SetNode(0, 0, 1);
    auto t = MakeSetup({"ACGTR", "AAAAA"}, rec);
    t->tree->Initialize(false);
    TMLTreeNode& tip = *t->tree->Node[0];
    // A matrix of sevens cannot be mistaken for an identity: if it were used for a zero length,
    // the output would hold 7 and 14 instead of the tip's 0 and 1.
    std::vector<TExtendedMatrix> junk(1, TExtendedMatrix(4));
    for (std::int32_t i = 0; i < 4; ++i)
        for (std::int32_t j = 0; j < 4; ++j)
            junk[0][i][j] = 7;
    const TMLTreeNode& root = *t->tree->Root;
    TPartialArray out;
    // The five letters of the first sequence are five different classes, so the output rows stand
    // in the same order as the tip's rows and the two arrays can be compared whole.
    out.Resize(static_cast<std::size_t>(root.Des1Map.NoOfRows()), 4);
    // A length of 5e-13 has to count as zero just like 0 itself.
    for (const long double len : {0.0L, 5e-13L}) {
        ComputeChildPartial(tip, junk, len, root.Des1Map, out);
        EXPECT_EQ(out.Values(), std::vector<long double>(tip.TipVec.begin(), tip.TipVec.end()));
    }
    // NaN is not a zero length: the matrix is used.
    ComputeChildPartial(tip, junk, std::numeric_limits<long double>::quiet_NaN(), root.Des1Map,
                        out);
    // The first row is A, with a single state set, so each sum is 7 * 1 = 7.
    EXPECT_EQ(out[0], 7.0L);
    EXPECT_EQ(out[4 * 4], 14.0L); // R: two states
}

// Every element of P c summed from 0 over j in order, as the combination steps
// define it.
std::vector<long double> PlainProducts(const std::vector<TExtendedMatrix>& prob,
                                       const std::vector<std::vector<long double>>& c) {
    std::vector<long double> out;
    const std::size_t K = prob.size();
    for (std::size_t n = 0; n < c.size(); ++n) {
        // The vectors in c are ordered by pattern and then by rate category, so n % K is the
        // category. With K = 2, n = 5 is pattern 2 in category 1.
        const TExtendedMatrix& P = prob[n % K];
        for (std::int32_t i = 0; i < P.Size(); ++i) {
            long double sum = 0;
            for (std::int32_t j = 0; j < P.Size(); ++j)
                sum += P[i][j] * c[n][static_cast<std::size_t>(j)];
            out.push_back(sum);
        }
    }
    return out;
}

// Compares exactly, with no tolerance, but lets a NaN match a NaN. The == operator is false for
// two NaNs, and the cases with a NaN matrix entry would otherwise fail on correct results.
bool SameValues(const std::vector<long double>& a, const std::vector<long double>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i]))))
            return false;
    return true;
}

// Feeds arbitrary matrices to ComputeChildPartial and ComputeUpPartial. The rows need not sum to
// one, so a shortcut that relies on properties of a probability matrix would show up as a
// difference from the plain sums.
TEST(MLTreeNode, CombinationStepsEqualThePlainSumsForAnyMatrix) {
    // Entries with all 64 bits of the extended mantissa in use, then one below
    // the double range and one NaN: every result must equal the plain sum.
    struct TCase {
        std::int32_t states;
        long double odd;
    };
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    for (const TCase c : {TCase{4, 0.0L}, TCase{4, 1e-330L}, TCase{4, nan}, TCase{20, 0.0L},
                          TCase{20, 1e-330L}, TCase{20, nan}}) {
        SCOPED_TRACE(c.states);
        SCOPED_TRACE(static_cast<double>(c.odd));
        TTreeData rec(4, true, false, true);
        // Builds ((0,1),(2,3)): nodes 4 and 5 are cherries and node 6 is the root. This gives a
        // tip child, an internal child and an upward step to test in one tree.
        rec.SetNode(0, 0, 1);
        rec.SetNode(1, 2, 3);
        rec.SetNode(2, 4, 5);
        for (std::int32_t i = 0; i < 6; ++i)
            rec.SetBLen(i, 0.05 + 0.03 * i);
        const std::vector<std::string> seqs =
            c.states == 4 ? std::vector<std::string>{"ACGTRACGTAAC", "ACGTACCGTANC", "AGGTACGTTAAC",
                                                     "ACGAACGTCYAC"}
                          : std::vector<std::string>{"ARNDCQEGHILK", "ARNDCQEGHXLK", "MRNDCQFGHILK",
                                                     "ARWDCQEGHIPK"};
        // Two rate categories are used so that a mix-up between the matrices of different
        // categories cannot go unseen.
        auto t = MakeSetup(seqs, rec, c.states, false, 2);
        t->tree->Initialize(false);
        const std::int32_t Q = c.states;
        // The fixed seed makes the matrices, and so any failure, the same in each run.
        std::mt19937_64 bits(42);
        std::vector<TExtendedMatrix> prob(2, TExtendedMatrix(Q));
        // Setting the lowest bit makes the 64-bit integer odd, and ldexp scales it by 2^-64 into
        // the range from 0 to 1. A step that rounded such an entry to double would lose its low
        // bits and fail the exact comparison.
        for (auto& P : prob)
            for (std::int32_t i = 0; i < Q; ++i)
                for (std::int32_t j = 0; j < Q; ++j)
                    P[i][j] = std::ldexp(static_cast<long double>(bits() | 1), -64);
        // Only category 1 gets the odd entry, in its last row, so category 0 must still come out
        // as ordinary sums.
        prob[1][Q - 1][1] = c.odd;
        const TMLTreeNode& root = *t->tree->Root;
        const TMLTreeNode& y = *root.des1; // internal
        const TMLTreeNode& tip = *y.des1;
        const std::size_t K = 2;
        // Rebuilds the vectors that ComputeChildPartial multiplies with the matrices: one per
        // representative site of the rows and per category. The node's own Slot arrays lead from
        // the site to its rows.
        auto child = [&](const TMLTreeNode& node, const TPatternMap& rows) {
            std::vector<std::vector<long double>> cs;
            for (const std::int32_t s : rows.Reps)
                for (std::size_t k = 0; k < K; ++k) {
                    std::vector<long double> v(static_cast<std::size_t>(Q));
                    const auto a = static_cast<std::size_t>(node.Des1Map.Slot[s]);
                    const auto b = static_cast<std::size_t>(node.Des2Map.Slot[s]);
                    // A tip has one row per pattern, the same for every category. An internal node
                    // has a row for each category, and its vector is the product of what comes
                    // from both children.
                    for (std::size_t j = 0; j < v.size(); ++j)
                        v[j] = node.HasTipShape() ? node.TipVec[a * v.size() + j]
                                                  : node.L1[(a * K + k) * v.size() + j] *
                                                        node.L2[(b * K + k) * v.size() + j];
                    cs.push_back(v);
                }
            return cs;
        };
        for (const TMLTreeNode* node : {&y, &tip}) {
            // The output rows belong to the parent's view of the child, so y is computed in rows
            // of the root's map and the tip in rows of y's map.
            const TPatternMap& rows = node == &y ? root.Des1Map : y.Des1Map;
            TPartialArray out;
            out.Resize(rows.Reps.size(), K * static_cast<std::size_t>(Q));
            // The length 0.1 only has to be nonzero, so that the matrices given here are applied
            // instead of being bypassed.
            ComputeChildPartial(*node, prob, 0.1L, rows, out);
            EXPECT_TRUE(SameValues(out.Values(), PlainProducts(prob, child(*node, rows))));
        }
        // The vectors for the step up to y combine what lies above the root with the side of y's
        // sibling. As y is the first child, the sibling's side is L2 with Des2Map, the same pair
        // that is passed to ComputeUpPartial.
        std::vector<std::vector<long double>> up;
        for (const std::int32_t s : y.UpMap.Reps)
            for (std::size_t k = 0; k < K; ++k) {
                std::vector<long double> v(static_cast<std::size_t>(Q));
                const auto u = static_cast<std::size_t>(root.UpMap.Slot[s]);
                const auto b = static_cast<std::size_t>(root.Des2Map.Slot[s]);
                for (std::size_t j = 0; j < v.size(); ++j)
                    v[j] =
                        root.LUp[(u * K + k) * v.size() + j] * root.L2[(b * K + k) * v.size() + j];
                up.push_back(v);
            }
        TPartialArray out;
        out.Resize(y.UpMap.Reps.size(), K * static_cast<std::size_t>(Q));
        ComputeUpPartial(y, prob, 0.1L, root, root.L2, root.Des2Map, out);
        EXPECT_TRUE(SameValues(out.Values(), PlainProducts(prob, up)));
    }
}

TEST(MLTree, RootBranchesAreMergedAndWrittenBack) {
    TTreeData rec(2, true, true, true);
    rec.SetNode(0, 0, 1);
    rec.SetBLen(0, 0.1);
    rec.SetBLen(1, 0.3);
    rec.SetSE(0, 0.01);
    rec.SetSE(1, 0.02);
    const std::vector<std::string> seqs = {"AACGTTACGA", "AACGTAACCA"};
    auto t = MakeSetup(seqs, rec);
    // Only the sum of the two root branches affects the likelihood of a reversible model. The sum
    // 0.1 + 0.3 goes to the second child, the first child gets exactly 0, and the standard errors
    // are added as well: 0.01 + 0.02 = 0.03.
    EXPECT_EQ(t->tree->Root->des1->blen, 0.0L);
    EXPECT_NEAR(static_cast<double>(t->tree->Root->des2->blen), 0.4, 1e-15);
    EXPECT_NEAR(static_cast<double>(t->tree->Root->des2->GetBLenSE()), 0.03, 1e-15);
    t->tree->Initialize(false);
    // Two sequences: ln(1/4 P_ab(0.4)) per site.
    const long double e = std::exp(-4.0L / 3 * 0.4L);
    // For equal rates, P_aa(t) = 1/4 + 3/4 e and P_ab(t) = 1/4 - 1/4 e. At t = 0.4, e is about
    // 0.587, giving roughly 0.690 and 0.103. The sequences agree at eight sites and differ at
    // sites 6 and 9.
    const long double same = std::log(0.25L * (0.25L + 0.75L * e));
    const long double diff = std::log(0.25L * (0.25L - 0.25L * e));
    EXPECT_NEAR(static_cast<double>(t->tree->LogLikelihood),
                static_cast<double>(8 * same + 2 * diff), 1e-12);
    TTreeData back(2, false, false, true);
    ASSERT_TRUE(t->tree->GetTreeData(back));
    // The record gets the merged lengths back, not the 0.1 and 0.3 it was read from.
    EXPECT_EQ(back.GetBLen(0), 0.0);
    EXPECT_NEAR(back.GetBLen(1), 0.4, 1e-15);
    EXPECT_NEAR(back.Value(), static_cast<double>(t->tree->LogLikelihood), 1e-12);
    // A record for another number of taxa is reported by the return value, not by an exception.
    TTreeData other(3, true, false, true);
    EXPECT_FALSE(t->tree->GetTreeData(other));
}

// A branch is fixed only if it has a support value and a positive length. Node 0 has support 90
// but its length of -0.2 became 0, node 1 has both, and node 2 has no support.
TEST(MLTree, NegativeLengthsBecomeZeroAndSupportedBranchesAreFixed) {
    TTreeData rec(3, true, false, true);
    rec.SetNode(0, 0, 1);
    rec.SetNode(1, 3, 2);
    rec.SetBLen(0, -0.2);
    rec.SetBLen(1, 0.2);
    rec.SetBLen(2, 0.1);
    rec.SetBLen(3, 0.1);
    rec.SetStats(1, 80);
    rec.SetStats(0, 90);
    auto t = MakeSetup({"ACGT", "ACGA", "ACTT"}, rec);
    EXPECT_EQ(t->tree->Node[0]->blen, 0.0L);
    EXPECT_FALSE(t->tree->Node[0]->Fixed); // length 0
    EXPECT_TRUE(t->tree->Node[1]->Fixed);
    EXPECT_FALSE(t->tree->Node[2]->Fixed);
    // Depth counts levels upward from the tips, which have 0: the cherry is 1 and the root, one
    // above its deeper child, is 2.
    EXPECT_EQ(t->tree->Node[3]->depth, 1);
    EXPECT_EQ(t->tree->Node[4]->depth, 2);
}

struct TLikelihoodCase {
    const char* name;
    std::int32_t taxa, sites, states, rates;
    bool invar;
    const char* alphabet;
};
// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it, a failing case would be shown as raw bytes.
void PrintTo(const TLikelihoodCase& c, std::ostream* os) {
    *os << c.name;
}

class MLTreeLikelihood : public ::testing::TestWithParam<TLikelihoodCase> {};

TEST_P(MLTreeLikelihood, EqualsSiteBySitePruningAtEveryNode) {
    const TLikelihoodCase& c = GetParam();
    for (std::uint32_t seed : {11u, 12u}) {
        const TTreeData rec = RandomTree(c.taxa, seed);
        auto t = MakeSetup(RandomAlignment(c.taxa, c.sites, c.alphabet, seed), rec, c.states,
                           c.invar, c.rates);
        // The rates are written after the tree is built but before Initialize, which computes with
        // them. They differ between categories (0.25, 0.75, 1.25, 1.75 for four), so using the
        // wrong category's matrix changes the result.
        for (std::int32_t k = 0; k < c.rates; ++k)
            t->model->Rate[static_cast<std::size_t>(k)] = 0.25L + 0.5L * k;
        if (c.invar)
            t->model->Invar = 0.2L;
        t->tree->Initialize(false);
        const long double ref = ReferenceLogLikelihood(t->seqs, rec, *t->model);
        // The ratio makes the tolerance relative, so one bound of 1e-13 serves short DNA and long
        // protein cases alike.
        EXPECT_NEAR(static_cast<double>(t->tree->LogLikelihood / ref), 1.0, 1e-13);
        // The same sum at every internal node once LUp is current.
        t->tree->ComputeLUpAll();
        // Summing at a node needs LUp as well as the two partials from below. With a reversible
        // model each internal node must then give the same total as the root.
        for (std::int32_t i = c.taxa; i < 2 * c.taxa - 1; ++i)
            EXPECT_NEAR(
                static_cast<double>(
                    t->tree->NodeLogLikelihood(*t->tree->Node[static_cast<std::size_t>(i)]) / ref),
                1.0, 1e-13)
                << i;
    }
}

// A branch trial whose changing partial is L1 takes f x L1 x L2 (x LUp) in the
// order of the node's own sum, so the two agree to the last bit; with LUp
// changing the factors come in another order. Enough sites that a cherry has
// at most a quarter of the tree's patterns, so its trials multiply joint rows.
TEST_P(MLTreeLikelihood, BranchTrialsEqualTheNodeSum) {
    const TLikelihoodCase& c = GetParam();
    const auto letters = static_cast<std::int32_t>(std::strlen(c.alphabet));
    // A cherry has at most letters * letters pairs of letters, so five times that many sites
    // leaves room for far more patterns in the whole tree. With 4 letters the minimum is 80 and
    // the case's 200 sites stand; with 22 letters it is 2420.
    const std::int32_t sites = std::max(c.sites, 5 * letters * letters);
    const TTreeData rec = RandomTree(c.taxa, 13u);
    auto t =
        MakeSetup(RandomAlignment(c.taxa, sites, c.alphabet, 13u), rec, c.states, c.invar, c.rates);
    for (std::int32_t k = 0; k < c.rates; ++k)
        t->model->Rate[static_cast<std::size_t>(k)] = 0.3L + 0.4L * k;
    if (c.invar)
        t->model->Invar = 0.15L;
    t->tree->Initialize(false);
    t->tree->ComputeLUpAll();
    std::int32_t joint = 0; // nodes whose trials multiply joint rows
    for (std::int32_t i = c.taxa; i < 2 * c.taxa - 1; ++i) {
        TMLTreeNode& x = *t->tree->Node[static_cast<std::size_t>(i)];
        const long double node = t->tree->NodeLogLikelihood(x);
        TBranchSum sum;
        // The site terms have to be current before PrepareBranchSum, which sets up the sum for the
        // trials that follow.
        t->tree->UpdateSiteTerms();
        // The second argument selects the side that will vary: 1 for L1 here and 0 for LUp below.
        // The matching partial must then be passed to BranchLogLikelihood.
        t->tree->PrepareBranchSum(x, 1, sum);
        joint += sum.JointRow.empty() ? 0 : 1;
        EXPECT_EQ(t->tree->BranchLogLikelihood(x, x.L1, sum), node) << i;
        // The root has no branch above it, so there is no trial with a changing LUp.
        if (x.anc == nullptr)
            continue;
        t->tree->PrepareBranchSum(x, 0, sum);
        EXPECT_NEAR(static_cast<double>(t->tree->BranchLogLikelihood(x, x.LUp, sum) / node), 1.0,
                    1e-15)
            << i;
    }
    // Makes sure the joint-row path was really taken at least once; otherwise the equalities above
    // would say nothing about it.
    EXPECT_GT(joint, 0);
}

// The alphabets decide which tip classes occur. The plain DNA case has only single-state letters,
// while the others add ambiguity codes, gaps or catch-all letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, MLTreeLikelihood,
    ::testing::Values(TLikelihoodCase{"DNA", 7, 200, 4, 1, false, "ACGT"},
                      TLikelihoodCase{"DNAGammaInvar", 8, 150, 4, 4, true, "ACGTRYKN-"},
                      TLikelihoodCase{"Protein", 6, 80, 20, 1, false, "ARNDCQEGHILKMFPSTWYVX-"},
                      TLikelihoodCase{"ProteinGammaInvar", 5, 60, 20, 3, true,
                                      "ARNDCQEGHILKMFPSTWYVB"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MLTree, ASiteOfLikelihoodZeroCostsTheUnweightedPenalty) {
    // Every length 0: P is the identity, so a varying column has likelihood 0.
    TTreeData rec(3, true, false, true);
    rec.SetNode(0, 0, 1);
    rec.SetNode(1, 3, 2);
    auto t = MakeSetup({"AAC", "AAA", "AAA"}, rec);
    // Site 3 is the varying column, C A A, and has weight 3. Its penalty of 11399 must be charged
    // once, not three times. Sites 1 and 2 are constant and contribute ln(1/4) each, so the total
    // is about -11401.77.
    std::vector<std::int32_t> weights = {0, 1, 1, 3};
    t->model->SiteWeight = weights;
    t->model->SetParamsFromSeqs(t->seqs);
    t->tree->Initialize(false);
    EXPECT_NEAR(static_cast<double>(t->tree->LogLikelihood), 2 * std::log(0.25) - 11399, 1e-9);
}

// Equal rates whose changes have probability epsilon on every branch (an
// extended value below the normal range: each one keeps fewer digits), or
// whose frequency of A is not a number.
class TBrokenModel : public TEqualRatesModel {
public:
    TBrokenModel(long double epsilon, bool nanFreq) : TEqualRatesModel(4, false, 1), FEps(epsilon) {
        // A NaN frequency spreads into each site's sum while the partials from the tips stay
        // ordinary numbers.
        if (nanFreq)
            Freq[0] = std::numeric_limits<long double>::quiet_NaN();
    }
    // Ignores the branch length. The diagonal 1 - 3 * FEps lets each row sum to one; for a tiny
    // FEps it rounds to exactly 1.
    void ComputeProbMatrix(TExtendedMatrix& p, long double) override {
        for (std::int32_t i = 0; i < 4; ++i)
            for (std::int32_t j = 0; j < 4; ++j)
                p[i][j] = i == j ? 1 - 3 * FEps : FEps;
    }
    // Overridden too, so that the same matrix results whichever of the two functions the tree
    // calls.
    void ComputeGammaProbMatrix(TExtendedMatrix& p, long double t) override {
        ComputeProbMatrix(p, t);
    }

private:
    long double FEps;
};

// The site number is kept as text because it is compared with the wording of the error message.
struct TUnrepresentableCase {
    const char* name;
    std::vector<std::string> seqs;
    long double epsilon;
    bool nanFreq;
    const char* site;
};
void PrintTo(const TUnrepresentableCase& c, std::ostream* os) {
    *os << c.name;
}

class MLTreeUnrepresentable : public ::testing::TestWithParam<TUnrepresentableCase> {};

TEST_P(MLTreeUnrepresentable, ASiteIsAnErrorThatNamesIt) {
    // ((t0,t1),t2): where two tips differ, each state of a partial or of the
    // sum needs a change of probability epsilon.
    const TUnrepresentableCase& c = GetParam();
    TTreeData rec(3, true, false, true);
    rec.SetNode(0, 0, 1);
    rec.SetNode(1, 3, 2);
    for (std::int32_t d = 0; d < 4; ++d)
        rec.SetBLen(d, 0.1);
    const std::vector<std::string>& seqs = c.seqs;
    TBrokenModel model(c.epsilon, c.nanFreq);
    model.SetParamsFromSeqs(seqs);
    // A processor count of 1 gives a tree that works on one thread.
    TMLTree tree(seqs, rec, model, 1);
    try {
        tree.Initialize(false);
        // FAIL returns from the test function instead of throwing, so the handler below does not
        // catch it.
        FAIL() << "no error; log likelihood " << static_cast<double>(tree.LogLikelihood);
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find(std::string("site ") + c.site + " cannot be"),
                  std::string::npos)
            << e.what();
    }
}

// In the first case the two tips of the cherry differ at site 3 and again at site 4; the message
// has to name the first one. In the second case the cherry agrees on A at site 2, and only the
// third tip's C needs a change.
INSTANTIATE_TEST_SUITE_P(
    Cases, MLTreeUnrepresentable,
    ::testing::Values(
        // The cherry's partial at site 3 lies below the normal range.
        TUnrepresentableCase{"InAPartial", {"ACAG", "ACCA", "ACCA"}, 0x1p-16400L, false, "3"},
        // Site 2's partials do not, the sum of their products does.
        TUnrepresentableCase{"InTheSum", {"AAA", "AAA", "ACA"}, 0x1p-16400L, false, "2"},
        TUnrepresentableCase{"NotANumber", {"AC", "AC", "AC"}, 0.01L, true, "1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MLTree, ASumOfProductsOfNonzeroRowsThatComesTo0IsAnErrorNotThePenalty) {
    // ((t0,t1),t2) with A, C, G and changes of probability 2^-9000: each of
    // the cherry's three sides peaks at another state, so every state of
    // their product takes two changes and comes to 0, though no row is 0.
    // The root's sum, whose side below is scaled, holds the same two
    // changes.
    TTreeData rec(3, true, false, true);
    rec.SetNode(0, 0, 1);
    rec.SetNode(1, 3, 2);
    for (std::int32_t d = 0; d < 4; ++d)
        rec.SetBLen(d, 0.1);
    const std::vector<std::string> seqs = {"A", "C", "G"};
    TBrokenModel model(0x1p-9000L, false);
    model.SetParamsFromSeqs(seqs);
    TMLTree tree(seqs, rec, model, 1);
    tree.Initialize(false);
    // With the first root branch at length 0, the states A, C and G each need exactly two changes,
    // so the likelihood is 3/4 * 2^-18000. Its logarithm lies about 0.29 below -18000 ln 2, well
    // inside the bounds.
    EXPECT_LT(tree.LogLikelihood, -18000 * std::log(2.0L) + 1);
    EXPECT_GT(tree.LogLikelihood, -18000 * std::log(2.0L) - 3);
    // Initialize needs only the sum at the root, so LUp and the site terms are brought up to date
    // before the sum at the cherry is taken.
    tree.ComputeLUpAll();
    tree.UpdateSiteTerms();
    TMLTreeNode& cherry = *tree.Node[3];
    // The penalty is meant for a site that the tree cannot produce. Here the product only becomes
    // too small for the number type: 2^-9000 squared is 2^-18000, and charging the penalty would
    // hide that.
    try {
        const long double lnl = tree.NodeLogLikelihood(cherry);
        FAIL() << "no error; log likelihood " << static_cast<double>(lnl);
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("site 1 cannot be represented"), std::string::npos)
            << e.what();
    }
}

TEST(MLTree, GapOnlyColumnGetsNoInvariantTerm) {
    TTreeData rec = RandomTree(4, 3);
    auto t = MakeSetup({"A-", "A-", "A-", "A-"}, rec, 4, true, 1);
    t->model->Invar = 0.3L;
    t->tree->Initialize(false);
    // The value -2 marks a column with gaps only, as opposed to a constant column with a real
    // state, which does get the invariant term.
    ASSERT_EQ(t->model->ConstSiteState[2], -2);
    // Column 2 is all ones at the tips: ln(1 - Invar).
    const long double col1 = ReferenceLogLikelihood({"A", "A", "A", "A"}, rec, *t->model);
    EXPECT_NEAR(static_cast<double>(t->tree->LogLikelihood),
                static_cast<double>(col1 + std::log(0.7L)), 1e-12);
}

// Repeats the same work with 1, 2 and 8 threads and keeps the single-thread results as the
// yardstick, so 1 must stay first in the list.
TEST(MLTree, LongAlignmentsSumTheSameOnAnyNumberOfThreads) {
    // Thousands of patterns: the partials and the sums are shared out in
    // ranges, subtrees and blocks. Weights 0..12 reach both the products of
    // equal small weights and the single logs of larger ones.
    const std::int32_t taxa = 9;
    const std::int32_t sites = 3000;
    const TTreeData rec = RandomTree(taxa, 21);
    const std::vector<std::string> seqs = RandomAlignment(taxa, sites, "ACGT", 21, 0.3);
    std::vector<std::int32_t> weights(static_cast<std::size_t>(sites) + 1, 0);
    // Since 7 and 12 have no common factor, 1 + (7s mod 12) runs through all weights from 1 to 12:
    // site 1 gets 8 and site 2 gets 3. Every 50th site gets 0 and drops out.
    for (std::int32_t s = 1; s <= sites; ++s)
        weights[static_cast<std::size_t>(s)] = s % 50 == 0 ? 0 : 1 + (s * 7) % 12;
    long double one = 0;
    std::vector<long double> oneNodes, oneLengths;
    for (const std::int32_t threads : {1, 2, 8}) {
        // Model and tree are built anew for each thread count, because OptimizeBlens changes the
        // lengths and the next run has to start from the same state.
        TEqualRatesModel model(4, true, 4);
        model.SiteWeight = weights;
        model.SetParamsFromSeqs(seqs);
        for (std::int32_t k = 0; k < 4; ++k)
            model.Rate[static_cast<std::size_t>(k)] = 0.25L + 0.5L * k;
        model.Invar = 0.2L;
        TMLTree tree(seqs, rec, model);
        // The callback receives only the base type, so it builds the concrete test model with the
        // same shape and lets Assign take over the values.
        tree.CopyModel = [](const TGammaRateVariationModel* m) {
            auto copy =
                std::make_unique<TEqualRatesModel>(m->NoOfStates, m->UseInvar, m->NoOfRates);
            copy->Assign(*m);
            return std::unique_ptr<TGammaRateVariationModel>(std::move(copy));
        };
        // Set before Initialize, so that the first maps and partials are already computed with
        // this number of threads.
        tree.NoOfThreads = threads;
        tree.Initialize(false);
        // Guards the test itself: with few patterns there would be little to share out, and the
        // thread counts might not be put to the test.
        ASSERT_GT(tree.Root->UpMap.NoOfRows(), 2000);
        const long double ref = ReferenceLogLikelihood(seqs, rec, model);
        EXPECT_NEAR(static_cast<double>(tree.LogLikelihood / ref), 1.0, 1e-13) << threads;
        tree.ComputeLUpAll();
        std::vector<long double> nodes;
        for (std::int32_t i = taxa; i < 2 * taxa - 1; ++i)
            nodes.push_back(tree.NodeLogLikelihood(*tree.Node[static_cast<std::size_t>(i)]));
        for (const long double v : nodes)
            EXPECT_NEAR(static_cast<double>(v / ref), 1.0, 1e-13) << threads;
        // One round is enough to run the branch optimization and to move the lengths, and it keeps
        // the test short.
        tree.MaxIter = 1;
        tree.OptimizeBlens();
        std::vector<long double> lengths;
        // The last node is the root, which has no branch above it, so it is left out.
        for (std::size_t i = 0; i + 1 < tree.Node.size(); ++i)
            lengths.push_back(tree.Node[i]->blen);
        EXPECT_GT(tree.LogLikelihood, ref);
        if (threads == 1) {
            one = tree.LogLikelihood;
            oneNodes = nodes;
            oneLengths = lengths;
            continue;
        }
        // Exact equality is intended. Floating-point sums depend on the order of their terms, so a
        // sum whose grouping followed the number of threads would differ in the last bits and fail
        // here.
        EXPECT_EQ(tree.LogLikelihood, one) << threads;
        EXPECT_EQ(nodes, oneNodes) << threads;
        EXPECT_EQ(lengths, oneLengths) << threads;
    }
}

TEST(MLTree, WeightsChangedInPlaceCountAtTheNextSum) {
    // The sums follow the model's weights as they are now, not as they were
    // when the tree was set up (positive weights stay positive here).
    const TTreeData rec = RandomTree(6, 41);
    auto t = MakeSetup(RandomAlignment(6, 120, "ACGT", 41), rec, 4, true, 2);
    std::vector<std::int32_t> weights(121, 1);
    t->model->SiteWeight = weights;
    t->model->SetParamsFromSeqs(t->seqs);
    t->model->Invar = 0.1L;
    t->tree->Initialize(false);
    // Sites 1, 4, 7 and so on go from weight 1 to 4. Weights must not cross 0 here, because a site
    // of weight 0 is left out when Initialize builds the maps.
    for (std::size_t s = 1; s < weights.size(); s += 3)
        weights[s] = 4;
    const long double ref = ReferenceLogLikelihood(t->seqs, rec, *t->model);
    // Calls ComputeLogLikelihood without a new Initialize: the maps are still valid, and only the
    // weighting of the sum is different.
    EXPECT_NEAR(static_cast<double>(t->tree->ComputeLogLikelihood() / ref), 1.0, 1e-13);
}

TEST(MLTree, SiteLikelihoodsFarBelowOneStillSumExactly) {
    // Forty taxa on long branches: every site likelihood is near 4^-40, so the
    // running products of a block leave the extended range many times over.
    const std::int32_t taxa = 40;
    TTreeData rec = RandomTree(taxa, 31);
    // Lengths run from 1.5 up to 2.27 over the 78 branches, long enough for tips to be nearly
    // independent of each other.
    for (std::int32_t d = 0; d < 2 * taxa - 2; ++d)
        rec.SetBLen(d, 1.5 + 0.01 * d);
    auto t = MakeSetup(RandomAlignment(taxa, 700, "ACGT", 31, 0.25), rec);
    t->tree->Initialize(false);
    const long double ref = ReferenceLogLikelihood(t->seqs, rec, *t->model);
    // At -50 or less per site, 256 patterns add up to -12800 or less, while ln(1e-4000) is about
    // -9210. The check makes sure the data really force the running products out of range.
    EXPECT_LT(ref / 700, -50); // below ln(1e-4000) per 256 patterns
    EXPECT_NEAR(static_cast<double>(t->tree->LogLikelihood / ref), 1.0, 1e-13);
}

TEST(MLTree, PartialsBelowTheDoubleRangeAreSummedAsTheOthers) {
    // Eleven hundred taxa on long branches: a subtree of several hundred tips
    // has partials near 4^-500, below what two doubles hold, so those rows
    // keep extended values; the sums at the root and every branch trial read
    // them as they read the others.
    const std::int32_t taxa = 1100;
    TTreeData rec = RandomTree(taxa, 41);
    for (std::int32_t d = 0; d < 2 * taxa - 2; ++d)
        rec.SetBLen(d, 2.0);
    auto t = MakeSetup(RandomAlignment(taxa, 30, "ACGT", 41, 0.25), rec);
    t->tree->Initialize(false);
    // Counts the rows that keep extended values. If there were none, the rest of the test would
    // pass without touching them.
    std::size_t marked = 0;
    for (std::int32_t i = taxa; i < 2 * taxa - 1; ++i) {
        const TMLTreeNode& x = *t->tree->Node[static_cast<std::size_t>(i)];
        for (const TPartialArray* p : {&x.L1, &x.L2})
            for (std::size_t r = 0; r < p->Rows(); ++r)
                marked += p->IsExtendedRow(r) ? 1 : 0;
    }
    EXPECT_GT(marked, 0U);
    // The whole tree reaches about 4^-1100, near 1e-662. That is beyond a double but within the
    // range of an 80-bit extended value.
    const long double ref = ReferenceLogLikelihood(t->seqs, rec, *t->model);
    EXPECT_NEAR(static_cast<double>(t->tree->LogLikelihood / ref), 1.0, 1e-13);
    t->tree->ComputeLUpAll();
    t->tree->UpdateSiteTerms();
    for (std::int32_t i = taxa; i < 2 * taxa - 1; ++i) {
        TMLTreeNode& x = *t->tree->Node[static_cast<std::size_t>(i)];
        const long double node = t->tree->NodeLogLikelihood(x);
        EXPECT_NEAR(static_cast<double>(node / ref), 1.0, 1e-13) << i;
        TBranchSum sum;
        t->tree->PrepareBranchSum(x, 1, sum);
        // Exact equality holds here as well, because a trial with a changing L1 multiplies in the
        // same order as the node's own sum, also for extended rows.
        EXPECT_EQ(t->tree->BranchLogLikelihood(x, x.L1, sum), node) << i;
    }
}

struct TBadInput {
    const char* name;
    std::vector<std::string> seqs;
    std::int32_t taxa;
    double badLength;
    bool badPairs;
    const char* message;
    // The default has four sites like the test sequences, so only a case that sets another text
    // makes the model mismatch.
    std::string modelSeq = "ACGT";
};
void PrintTo(const TBadInput& c, std::ostream* os) {
    *os << c.name;
}

class MLTreeBadInput : public ::testing::TestWithParam<TBadInput> {};

TEST_P(MLTreeBadInput, RaisesAClearErrorAndBuildsNothing) {
    const TBadInput& c = GetParam();
    TTreeData rec = RandomTree(c.taxa, 5);
    // A length of 0 means the record is left alone. NaN compares unequal to 0, so the NaN case is
    // written into the record as intended.
    if (c.badLength != 0)
        rec.SetBLen(1, c.badLength);
    // Gives the second internal node the tips 0 and 1 in place of its drawn children, so the pairs
    // no longer form one tree.
    if (c.badPairs)
        rec.SetNode(1, 0, 1);
    TEqualRatesModel model(4, false, 1);
    model.SetParamsFromSeqs(std::vector<std::string>{c.modelSeq});
    try {
        // The error must come from the constructor itself, before Initialize is called.
        TMLTree tree(c.seqs, rec, model);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
}

// The messages count differently: sequences from 1, so the short second one is "sequence 2", and
// nodes from 0, so the length set at index 1 is "above node 1". The last case prepares the model
// from five sites against four.
INSTANTIATE_TEST_SUITE_P(
    Cases, MLTreeBadInput,
    ::testing::Values(
        TBadInput{"Unaligned", {"ACGT", "ACG", "ACGT"}, 3, 0, false, "not aligned: sequence 2"},
        TBadInput{"OtherSize", {"ACGT", "ACGT", "ACGT"}, 4, 0, false, "4 taxa but there are 3"},
        TBadInput{"NaNLength",
                  {"ACGT", "ACGT", "ACGT"},
                  3,
                  std::numeric_limits<double>::quiet_NaN(),
                  false,
                  "above node 1 is not a finite"},
        TBadInput{"InfiniteLength",
                  {"ACGT", "ACGT", "ACGT"},
                  3,
                  std::numeric_limits<double>::infinity(),
                  false,
                  "not a finite number"},
        TBadInput{"NotATree", {"ACGT", "ACGT", "ACGT", "ACGT"}, 4, 0, true, "one binary tree"},
        TBadInput{"ModelOfOtherData",
                  {"ACGT", "ACGT", "ACGT"},
                  3,
                  0,
                  false,
                  "not prepared from these 4-site sequences",
                  "ACGTT"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MLTree, ABadRecordLeavesTheTreeAsItWas) {
    TTreeData rec = RandomTree(4, 9);
    auto t = MakeSetup(RandomAlignment(4, 30, "ACGT", 9), rec);
    t->tree->Initialize(false);
    const long double before = t->tree->LogLikelihood;
    TTreeData bad = rec;
    // The other fields stay valid, so a tree that copied lengths while still checking them would
    // end up half changed.
    bad.SetBLen(2, std::numeric_limits<double>::infinity());
    EXPECT_THROW(t->tree->SetTreeData(bad), Exception);
    EXPECT_TRUE(t->tree->Initialized);
    // Recomputing and comparing exactly shows that the lengths are untouched, which the stored
    // LogLikelihood alone would not.
    EXPECT_EQ(t->tree->ComputeLogLikelihood(), before);
}

TEST(MLTree, MarkOutgroupLineagesMarksTipsAndTheirAncestors) {
    TTreeData rec(4, true, false, true);
    rec.SetNode(0, 0, 1);
    rec.SetNode(1, 2, 3);
    rec.SetNode(2, 4, 5);
    // Tip 2 hangs below node 5, which hangs below the root, node 6. Those three are marked, while
    // tip 3 stays unmarked although it shares node 5.
    rec.SetIsOutgroup(2, true);
    auto t = MakeSetup({"A", "A", "A", "A"}, rec);
    t->tree->MarkOutgroupLineages();
    std::vector<bool> marked;
    for (std::size_t i = 0; i < 7; ++i)
        marked.push_back(t->tree->Node[i]->Marked);
    EXPECT_EQ(marked, (std::vector<bool>{false, false, true, false, false, true, true}));
}

struct TThreadCase {
    std::int32_t Processors;
    std::int32_t Threads;
};

void PrintTo(const TThreadCase& c, std::ostream* os) {
    *os << c.Processors << " processors";
}

class MLTreeThreads : public ::testing::TestWithParam<TThreadCase> {};

TEST_P(MLTreeThreads, AreTheProcessorCountOrTwoWhenItIsUnknown) {
    const TTreeData rec = RandomTree(4, 2);
    const auto seqs = RandomAlignment(4, 20, "ACGT", 2);
    TEqualRatesModel model(4, false, 1);
    model.SetParamsFromSeqs(seqs);
    TMLTree tree(seqs, rec, model, GetParam().Processors);
    EXPECT_EQ(tree.NoOfThreads, GetParam().Threads);
}

// Counts of 0 and below stand for an unknown number and give 2 threads. The case index is used for
// the name because GoogleTest allows only letters, digits and underscores, which rules out the
// minus sign of -1.
INSTANTIATE_TEST_SUITE_P(Counts, MLTreeThreads,
                         ::testing::Values(TThreadCase{-1, 2}, TThreadCase{0, 2}, TThreadCase{1, 1},
                                           TThreadCase{6, 6}),
                         [](const auto& info) { return "p" + std::to_string(info.index); });

TEST(MLTree, SetModelTakesTheNewModelAndRecomputesTheLikelihood) {
    const TTreeData rec = RandomTree(5, 3);
    const auto seqs = RandomAlignment(5, 60, "ACGT", 3);
    TEqualRatesModel model(4, false, 2);
    model.SetParamsFromSeqs(seqs);
    TMLTree tree(seqs, rec, model);
    tree.Initialize(false);
    const long double before = tree.LogLikelihood;
    auto other = std::make_unique<TEqualRatesModel>(4, false, 2);
    // The new model needs its own preparation from the same sequences before it is handed over.
    other->SetParamsFromSeqs(seqs);
    other->Rate = {0.2L, 1.8L};
    // SetModel takes ownership and leaves the unique_ptr empty, so the address is noted first for
    // the comparisons below.
    TGammaRateVariationModel* taken = other.get();
    tree.SetModel(std::move(other));
    EXPECT_EQ(tree.Model, taken);
    // SetModel alone has to refresh the stored value; no Initialize or ComputeLogLikelihood call
    // comes between.
    EXPECT_NE(tree.LogLikelihood, before);
    // The stored value is the new model's.
    EXPECT_NEAR(static_cast<double>(tree.LogLikelihood),
                static_cast<double>(ReferenceLogLikelihood(seqs, rec, *taken)), 1e-9);
    // Another number of categories is refused; the tree keeps its model.
    auto wrong = std::make_unique<TEqualRatesModel>(4, false, 3);
    // Prepared from the right sequences, so that the number of categories, 3 instead of 2, is the
    // only reason to refuse it.
    wrong->SetParamsFromSeqs(seqs);
    EXPECT_THROW(tree.SetModel(std::move(wrong)), Exception);
    EXPECT_EQ(tree.Model, taken);
}

TEST(MLTree, DiagnosticTextsAndTheNodeTable) {
    TTreeData rec(3, true, false, true);
    rec.SetNode(0, 0, 1);
    rec.SetNode(1, 3, 2);
    rec.SetBLen(0, 0.1);
    rec.SetBLen(1, 0.2);
    rec.SetBLen(2, 0.3);
    rec.SetBLen(3, 0.05);
    const std::vector<std::string> seqs = {"ACGT", "ACGA", "ACCA"};
    TEqualRatesModel model(4, false, 1);
    model.SetParamsFromSeqs(seqs);
    TMLTree tree(seqs, rec, model, 4);
    // Set by hand, as the tree is never initialized here. The texts round to five decimals, so
    // -12.345678 is shown as -12.34568.
    tree.LogLikelihood = -12.345678L;
    const std::vector<std::string> expected = {"TMLTree=MyName",
                                               "TMLTree.Comment=after the fit",
                                               "TMLTree.NoOfSites=4",
                                               "TMLTree.NoOfSeqs=3",
                                               "TMLTree.MaxIter=20",
                                               "TMLTree.NoOfThreads=4",
                                               "TMLTree.LogLikelihood=-12.34568",
                                               "TMLTree.deltaL=0.00010",
                                               "TMLTree.TGammaRateVariationModel=need "
                                               "StateToStringList for model",
                                               "TMLTree.Seqs=need StateToStringList for sequences"};
    EXPECT_EQ(tree.StateToStringList("after the fit"), expected);
    // An empty comment leaves out its whole line, so the list is one entry shorter.
    EXPECT_EQ(tree.StateToStringList("").size(), expected.size() - 1);
    EXPECT_EQ(tree.ToString(), "[TMLTree.ToString()] \n[NoOfSites] 4\n[NoOfSeqs] 3\n[MaxIter] "
                               "20\n[NoOfThreads] 4\n[LogLikelihood] -12.34568\n[deltaL] "
                               "0.00010\n[TGammaRateVariationModel] need toString for "
                               "model\n[Seqs] need toString sequences");
    const std::vector<std::string> table = tree.NodeTable();
    // One header line and five nodes for three taxa, so node i stands in table[i + 1].
    ASSERT_EQ(table.size(), 6u);
    EXPECT_EQ(table[0], "index\tanc\tdes1\tdes2\tdepth\tblen\trate\tvh\thse\tvb\theight");
    // A dash stands for a missing relative: a tip has no children, and the root has no ancestor.
    EXPECT_EQ(table[1], "0\t3\t-\t-\t0\t0.1\t1\t0\t0\t0\t0");
    // The root's branches are merged into its second child.
    EXPECT_EQ(table[3], "2\t4\t-\t-\t0\t0.35\t1\t0\t0\t0\t0");
    // Node 3 is the root's first child. Its length of 0.05 has moved to node 2, where 0.3 + 0.05
    // gives the 0.35 above, so it shows 0 here.
    EXPECT_EQ(table[4], "3\t4\t0\t1\t1\t0\t1\t0\t0\t0\t0");
    EXPECT_EQ(table[5], "4\t-\t3\t2\t2\t0\t1\t0\t0\t0\t0");
}

} // namespace
} // namespace zelk::test
