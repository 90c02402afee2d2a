/*
 * Scores sites on a fixed rooted binary tree by Fitch parsimony and derives tree length,
 * consistency and retention indices, ancestral states and a gamma shape from the scores.
 * SetTreeData must come first, since it turns the tree into child arrays and a children-first node
 * order that the passes walk. For each site LoadSite fills the shared code buffer and two flags,
 * FitchLength then works up from the taxa to the root, and FinalPass works back down using the
 * sets it left. These buffers hold one site at a time, so results must be read before the next
 * site is loaded.
 */
#include "parsimony/MComputeParsimInfo.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>

#include "core/MPleaseWait.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "trees/MTreeData.h"

namespace zelk {

// The state count also decides how LoadSite masks codes and which sites it holds valid, so it must
// match the loaded sequences.
void TComputeParsimInfo::SetIsNuc(bool isNuc) {
    FIsNuc = isNuc;
    FNoOfStates = isNuc ? 4 : 20;
}

// Taxa are nodes 0 to n - 1 and internal nodes n to 2n - 2, the root last; row j of the tree
// describes node n + j. With 4 taxa the internal nodes are 4 and 5 and the root is 6. A tree that
// breaks this layout is refused before any member changes.
void TComputeParsimInfo::SetTreeData(const TTreeData& tree) {
    const std::int32_t n = tree.NoOfOTUs();
    if (!tree.IsWellFormed() || tree.FindRoot() != 2 * n - 2)
        throw Exception("The tree is not a binary tree rooted at its last node.");
    FN = n;
    const auto nodes = static_cast<std::size_t>(2 * n - 1);
    FDes1.assign(nodes, -1);
    FDes2.assign(nodes, -1);
    for (std::int32_t j = 0; j < n - 1; ++j) {
        FDes1[static_cast<std::size_t>(n + j)] = tree.GetNode(j).des1;
        FDes2[static_cast<std::size_t>(n + j)] = tree.GetNode(j).des2;
    }
    // Popping a node before pushing its children lists parents first; the reversal below then puts
    // both children ahead of their parent, without recursion that a very deep tree could exhaust.
    FPostOrder.clear();
    std::vector<std::int32_t> stack{2 * n - 2};
    while (!stack.empty()) {
        const std::int32_t x = stack.back();
        stack.pop_back();
        if (x < n)
            continue;
        FPostOrder.push_back(x);
        stack.push_back(FDes1[static_cast<std::size_t>(x)]);
        stack.push_back(FDes2[static_cast<std::size_t>(x)]);
    }
    std::reverse(FPostOrder.begin(), FPostOrder.end());
    FBLens.clear();
    if (tree.isBLen())
        FBLens = tree.BLens();
    FSiteCodes.assign(static_cast<std::size_t>(n), 0);
    FDownSets.assign(nodes, 0);
    FUpSets.assign(nodes, 0);
    FFinalSets.assign(nodes, 0);

    // The enumeration's edges: a branch from each node to its parent, the
    // root's two branches joined into one from its first child to the second.
    const auto below = static_cast<std::size_t>(2 * n - 2);
    FParent.assign(nodes, -1);
    for (const std::int32_t x : FPostOrder) {
        FParent[static_cast<std::size_t>(FDes1[static_cast<std::size_t>(x)])] = x;
        FParent[static_cast<std::size_t>(FDes2[static_cast<std::size_t>(x)])] = x;
    }
    // Dropping the last entry removes the root, which leaves 2n - 2 nodes. For ((0,1),(2,3)) with
    // inner nodes 4 and 5, the parents 4,4,5,5,6,6 become 4,4,5,5,5,-1: node 4 now hangs from node
    // 5, which is the new top.
    FUp.assign(FParent.begin(), FParent.end() - 1);
    FUp[static_cast<std::size_t>(FDes1[below])] = FDes2[below];
    FUp[static_cast<std::size_t>(FDes2[below])] = -1;
    // Children are packed into one array, with those of node x at FBelowStart[x] up to
    // FBelowStart[x + 1]. Counts go one slot to the right so that the running sum turns them into
    // starts: in the example above nodes 4 and 5 have 2 and 3 children, giving 0,0,0,0,0,2,5.
    FBelowStart.assign(below + 1, 0);
    for (const std::int32_t u : FUp)
        if (u >= 0)
            ++FBelowStart[static_cast<std::size_t>(u) + 1];
    for (std::size_t x = 0; x < below; ++x)
        FBelowStart[x + 1] += FBelowStart[x];
    FBelow.assign(static_cast<std::size_t>(FBelowStart[below]), 0);
    // A write cursor per node, copied so that filling the lists leaves the starts intact; children
    // end up in ascending order.
    std::vector<std::int32_t> next(FBelowStart.begin(), FBelowStart.end() - 1);
    for (std::size_t y = 0; y < below; ++y)
        if (FUp[y] >= 0)
            FBelow[static_cast<std::size_t>(next[static_cast<std::size_t>(FUp[y])]++)] =
                static_cast<std::int32_t>(y);
    // The enumeration's arrays: up to 20 candidates per node.
    TPathsWork& w = FWork;
    w.CandStart.assign(below + 1, 0);
    w.Cands.clear();
    w.Cands.reserve(below * 20);
    w.Best.reserve(below * 20);
    w.Free.clear();
    w.Free.reserve(below);
    w.Stack.reserve(below);
    for (auto* v : {&w.Digit, &w.Choice, &w.MaxDigit, &w.Inside, &w.First})
        v->assign(below, 0);
    w.State.assign(below, 0);
    w.Changed.assign(below, 0);
    w.Mark.assign(below, 0);
    w.Block.assign(below, 0);
}

// Sequences may be longer than NoOfSites but not shorter, as the site loops index them without a
// further check. SiteLength and LoadNodeStateSets don't call this themselves, so their callers
// must.
void TComputeParsimInfo::CheckData() const {
    if (FN < 2 || static_cast<std::int32_t>(FSeqs.size()) != FN)
        throw Exception("The data have " + std::to_string(FSeqs.size()) +
                        " sequences, but the tree has " + std::to_string(FN) + " taxa.");
    for (std::size_t i = 0; i < FSeqs.size(); ++i)
        if (static_cast<std::int32_t>(FSeqs[i].size()) < NoOfSites)
            throw Exception("Sequence " + std::to_string(i + 1) + " has fewer than " +
                            std::to_string(NoOfSites) + " sites.");
}

void TComputeParsimInfo::LoadSite(std::int32_t s) {
    CurrentSite = s;
    std::uint32_t all = 0, common = ~0u;
    for (std::int32_t i = 0; i < FN; ++i) {
        std::uint32_t c = FSeqs[static_cast<std::size_t>(i)][static_cast<std::size_t>(s)];
        if (FNoOfStates <= 4)
            c &= 0xFFu;
        FSiteCodes[static_cast<std::size_t>(i)] = c;
        all |= c;
        common &= c;
    }
    // A single bit in the union means no taxon holds a second state, so the site needs no steps.
    FIsConstantSite = std::popcount(all) == 1;
    // The intersection can have more bits than there are states only if every taxon's code does,
    // so a site is invalid when no taxon has a real state or a narrower code.
    FIsValidSite = std::popcount(common) <= FNoOfStates;
}

// Returns the site's step count and leaves each node's set in FDownSets for FinalPass. With codes
// 1,2,1,2 on ((0,1),(2,3)), both inner nodes have disjoint children, take the union 3 and cost a
// step each; the root intersects 3 with 3 at no cost, so the length is 2.
std::int32_t TComputeParsimInfo::FitchLength() {
    std::copy(FSiteCodes.begin(), FSiteCodes.end(), FDownSets.begin());
    std::int32_t length = 0;
    for (const std::int32_t x : FPostOrder) {
        const std::uint32_t a =
            FDownSets[static_cast<std::size_t>(FDes1[static_cast<std::size_t>(x)])];
        const std::uint32_t b =
            FDownSets[static_cast<std::size_t>(FDes2[static_cast<std::size_t>(x)])];
        std::uint32_t d = a & b;
        if (d == 0) {
            d = a | b;
            ++length;
        }
        FDownSets[static_cast<std::size_t>(x)] = d;
    }
    return length;
}

// Needs the FDownSets of a FitchLength call on the same site. A child's up set combines its
// parent's up set with its sibling's down set, so it carries the states seen from outside the
// child's own subtree.
void TComputeParsimInfo::FinalPass() {
    const auto nodes = FDownSets.size();
    FUpSets.assign(nodes, 0);
    FFinalSets.assign(nodes, 0);
    const auto combine = [](std::uint32_t x, std::uint32_t y) {
        return (x & y) != 0 ? x & y : x | y;
    };
    const auto root = static_cast<std::size_t>(2 * FN - 2);
    // Nothing lies above the root, so its own down set stands in; the three-way rule below then
    // gives back that same set as the root's final set.
    FUpSets[root] = FDownSets[root];
    // Parents before children: the post-order backwards.
    for (auto it = FPostOrder.rbegin(); it != FPostOrder.rend(); ++it) {
        const auto x = static_cast<std::size_t>(*it);
        const auto d1 = static_cast<std::size_t>(FDes1[x]);
        const auto d2 = static_cast<std::size_t>(FDes2[x]);
        const std::uint32_t p = FUpSets[x], c1 = FDownSets[d1], c2 = FDownSets[d2];
        FUpSets[d1] = combine(p, c2);
        FUpSets[d2] = combine(p, c1);
        // The three neighbouring sets vote: states in all three win, else those in at least two,
        // else the union. Sets 1, 3 and 2 share nothing overall, but the pairs give 1 and 2, so
        // the result is 3; sets 1, 2 and 4 fall through to 7.
        std::uint32_t f = c1 & c2 & p;
        if (f == 0)
            f = (c1 & c2) | (c1 & p) | (c2 & p);
        if (f == 0)
            f = c1 | c2 | p;
        FFinalSets[x] = f;
    }
    // Taxa keep their observed codes, ambiguity included, rather than a set narrowed by the tree.
    for (std::int32_t t = 0; t < FN; ++t)
        FFinalSets[static_cast<std::size_t>(t)] = FSiteCodes[static_cast<std::size_t>(t)];
}

// Returns -1 for an invalid site, which callers must keep out of sums and array indices.
std::int32_t TComputeParsimInfo::SiteLength(std::int32_t s) {
    LoadSite(s);
    if (!FIsValidSite)
        return -1;
    if (FIsConstantSite)
        return 0;
    return FitchLength();
}

std::int64_t TComputeParsimInfo::ComputeTreeLength() {
    CheckData();
    TPleaseWait wait;
    wait.SetCaption("Parsimony Analysis");
    wait.SetAction("Computing tree length...");
    wait.Show();
    // Zero for fewer than 100 sites; the test on step in the loop then also prevents a remainder
    // by zero.
    const std::int32_t step = NoOfSites / 100;
    std::int64_t total = 0;
    for (std::int32_t s = 0; s < NoOfSites; ++s) {
        const std::int32_t l = SiteLength(s);
        if (l > 0)
            total += l;
        if (step > 0 && s % step == 0)
            wait.SetPercentDone(s / step);
    }
    wait.Hide();
    return total;
}

// Works on the site already loaded and overwrites its ambiguity codes in FSiteCodes, so the site
// must be loaded again before a pass that needs them. The two flags still describe the codes as
// loaded.
TSiteIndices TComputeParsimInfo::LoadedSiteIndices() {
    TSiteIndices x;
    if (FIsValidSite && !FIsConstantSite) {
        // Ambiguity codes count as missing data here.
        for (std::uint32_t& c : FSiteCodes)
            if (std::popcount(c) > 1)
                c = GapCode();
        x.L = FitchLength();
    }
    if (x.L <= 0)
        return x;
    // Taxa of one state, counted per state (one bit of at most 32).
    std::array<std::int32_t, 32> counts{};
    std::uint32_t shared = ~0u;
    std::int32_t singles = 0, distinct = 0, twice = 0, most = 0;
    for (const std::uint32_t c : FSiteCodes) {
        if (std::popcount(c) != 1)
            continue;
        std::int32_t& k = counts[static_cast<std::size_t>(std::countr_zero(c))];
        // Before the increment, k is 0 for a state's first taxon and 1 for its second, so distinct
        // counts the states present and twice those held by at least two taxa.
        distinct += k == 0;
        twice += k == 1;
        most = std::max(most, ++k);
        shared &= c;
        ++singles;
    }
    // M is the fewest steps any tree needs and G the most. Codes 1,1,2,2,4 give M = 3 - 1 = 2 and
    // G = 5 - 2 = 3; with L = 3 the CI is 2/3 and the RI is 0. The test on shared also keeps M at
    // 0 rather than -1 when no taxon has a single state.
    x.M = shared != 0 ? 0 : distinct - 1;
    x.G = std::min(FN + 1, singles - most);
    x.Informative = twice >= 2;
    x.CI = x.M / static_cast<double>(x.L);
    // When G equals M every tree fits the site equally well, and the guard avoids a division by
    // zero.
    x.RI = x.G > x.M ? (x.G - x.L) / static_cast<double>(x.G - x.M) : 0.0;
    x.RC = x.CI * x.RI;
    return x;
}

TSiteIndices TComputeParsimInfo::SiteIndices(std::int32_t s) {
    CheckData();
    LoadSite(s);
    return LoadedSiteIndices();
}

std::vector<TSiteIndices> TComputeParsimInfo::ComputeSiteIndices() {
    CheckData();
    std::vector<TSiteIndices> sites;
    sites.reserve(static_cast<std::size_t>(std::max(NoOfSites, 0)));
    for (std::int32_t s = 0; s < NoOfSites; ++s) {
        LoadSite(s);
        sites.push_back(LoadedSiteIndices());
    }
    return sites;
}

// The indices are ratios of sums over sites, not means of the per-site ratios, so sites with more
// steps weigh more. The i-prefixed results use the informative sites alone.
TParsimIndices TComputeParsimInfo::ComputeTreeIndices() {
    CheckData();
    if (FNoOfStates != 4 && FNoOfStates != 20)
        throw Exception("Unanticipated number of states");
    TPleaseWait wait;
    wait.SetCaption("Parsimony Analysis");
    wait.SetAction("Computing tree indices...");
    wait.Show();
    const std::int32_t step = NoOfSites / 100;
    double sumL = 0, sumM = 0, sumG = 0, iL = 0, iM = 0, iG = 0;
    for (std::int32_t s = 0; s < NoOfSites; ++s) {
        LoadSite(s);
        const TSiteIndices x = LoadedSiteIndices();
        if (x.L <= 0)
            continue;
        sumL += x.L;
        sumM += x.M;
        sumG += x.G;
        if (x.Informative) {
            iL += x.L;
            iM += x.M;
            iG += x.G;
            if (step > 0 && s % step == 0)
                wait.SetPercentDone(s / step);
        }
    }
    wait.Hide();
    // CI and RC read 0 when no site has a step.
    auto indices = [](double l, double m, double g, double& ci, double& ri, double& rc) {
        ci = l > 0 ? m / l : 0.0;
        ri = g > m ? (g - l) / (g - m) : 0.0;
        rc = ci * ri;
    };
    TParsimIndices r;
    indices(sumL, sumM, sumG, r.CI, r.RI, r.RC);
    indices(iL, iM, iG, r.iCI, r.iRI, r.iRC);
    return r;
}

// Fills FFinalSets for all nodes: empty sets at an invalid site, the one shared state at a
// constant site, and the two Fitch passes otherwise.
void TComputeParsimInfo::LoadNodeStateSets(std::int32_t s) {
    LoadSite(s);
    if (!FIsValidSite) {
        std::fill(FFinalSets.begin(), FFinalSets.end(), 0u);
    } else if (FIsConstantSite) {
        std::fill(FFinalSets.begin(), FFinalSets.end(), FSiteCodes[0]);
    } else {
        FitchLength();
        FinalPass();
    }
}

std::vector<std::uint32_t> TComputeParsimInfo::NodeStateSets(std::int32_t s) {
    CheckData();
    LoadNodeStateSets(s);
    return FFinalSets;
}

// Gives one string per node in node order, the taxa first and the root last.
std::vector<std::string> TComputeParsimInfo::AncestralSequences() {
    CheckData();
    std::vector<std::string> seqs(FFinalSets.size(),
                                  std::string(static_cast<std::size_t>(NoOfSites), ' '));
    for (std::int32_t s = 0; s < NoOfSites; ++s) {
        LoadNodeStateSets(s);
        for (std::size_t x = 0; x < seqs.size(); ++x)
            seqs[x][static_cast<std::size_t>(s)] =
                FIsNuc ? NucBitsToLetter(static_cast<std::uint8_t>(FFinalSets[x]))
                       : AminoBitsToLetter(FFinalSets[x]);
    }
    return seqs;
}

// Site numbers count from 1, and an invalid site is listed with length -1.
std::vector<std::string> TComputeParsimInfo::SiteLengthList() {
    CheckData();
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(std::max(NoOfSites, 0)));
    for (std::int32_t s = 0; s < NoOfSites; ++s)
        lines.push_back(std::to_string(s + 1) + "=" + std::to_string(SiteLength(s)));
    return lines;
}

std::vector<std::int32_t> TComputeParsimInfo::SiteLengthCounts() {
    CheckData();
    // Each of the n - 1 internal nodes adds at most one step, so every length fits within 2n
    // entries.
    std::vector<std::int32_t> counts(static_cast<std::size_t>(2 * FN), 0);
    for (std::int32_t s = 0; s < NoOfSites; ++s) {
        const std::int32_t l = SiteLength(s);
        if (l >= 0)
            ++counts[static_cast<std::size_t>(l)];
    }
    return counts;
}

std::vector<std::string> TComputeParsimInfo::SiteLengthHistogram() {
    const std::vector<std::int32_t> counts = SiteLengthCounts();
    std::vector<std::string> lines;
    for (std::size_t l = 0; l < counts.size(); ++l)
        if (counts[l] > 0)
            lines.push_back(std::to_string(l) + "=" + std::to_string(counts[l]));
    return lines;
}

// Matches moments: if step counts are Poisson with gamma-distributed rates, the variance is mean +
// mean²/shape, which is solved for the shape. Lengths 0,0,0,4 have mean 1 and variance 12/4 = 3,
// so the shape is 1/2. Without a valid site the estimate keeps its defaults.
TGammaShapeEstimate TComputeParsimInfo::EstimateGammaShape() {
    const std::vector<std::int32_t> counts = SiteLengthCounts();
    double n = 0, sum = 0;
    for (std::size_t l = 0; l < counts.size(); ++l) {
        n += counts[l];
        sum += static_cast<double>(l) * counts[l];
    }
    TGammaShapeEstimate g;
    if (n == 0)
        return g;
    g.Mean = sum / n;
    double squares = 0;
    for (std::size_t l = 0; l < counts.size(); ++l) {
        const double d = static_cast<double>(l) - g.Mean;
        squares += counts[l] * d * d;
    }
    g.Variance = squares / n;
    const double excess = g.Variance - g.Mean;
    // A variance at or barely above the mean shows no rate variation, and the formula would turn
    // negative or blow up, so 1000 stands for nearly equal rates.
    g.Shape = excess <= 0.001 ? 1000.0 : g.Mean * g.Mean / excess;
    return g;
}

} // namespace zelk
