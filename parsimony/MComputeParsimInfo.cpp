#include "parsimony/MComputeParsimInfo.h"

#include <algorithm>
#include <bit>
#include <map>

#include "core/MPleaseWait.h"
#include "core/ZelkUtils_NV.h"
#include "trees/MTreeData.h"

namespace zelk {

void TComputeParsimInfo::SetIsNuc(bool isNuc) {
    FIsNuc = isNuc;
    FNoOfStates = isNuc ? 4 : 20;
}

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
}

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
    FIsConstantSite = std::popcount(all) == 1;
    FIsValidSite = std::popcount(common) <= FNoOfStates;
}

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

void TComputeParsimInfo::FinalPass() {
    const auto nodes = FDownSets.size();
    FUpSets.assign(nodes, 0);
    FFinalSets.assign(nodes, 0);
    const auto combine = [](std::uint32_t x, std::uint32_t y) {
        return (x & y) != 0 ? x & y : x | y;
    };
    const auto root = static_cast<std::size_t>(2 * FN - 2);
    FUpSets[root] = FDownSets[root];
    // Parents before children: the post-order backwards.
    for (auto it = FPostOrder.rbegin(); it != FPostOrder.rend(); ++it) {
        const auto x = static_cast<std::size_t>(*it);
        const auto d1 = static_cast<std::size_t>(FDes1[x]);
        const auto d2 = static_cast<std::size_t>(FDes2[x]);
        const std::uint32_t p = FUpSets[x], c1 = FDownSets[d1], c2 = FDownSets[d2];
        FUpSets[d1] = combine(p, c2);
        FUpSets[d2] = combine(p, c1);
        std::uint32_t f = c1 & c2 & p;
        if (f == 0)
            f = (c1 & c2) | (c1 & p) | (c2 & p);
        if (f == 0)
            f = c1 | c2 | p;
        FFinalSets[x] = f;
    }
    for (std::int32_t t = 0; t < FN; ++t)
        FFinalSets[static_cast<std::size_t>(t)] = FSiteCodes[static_cast<std::size_t>(t)];
}

TSitePaths TComputeParsimInfo::EnumerateSitePaths(std::int32_t s, const TPathsSeams& seams) {
    CheckData();
    if (FNoOfStates != 4 && FNoOfStates != 20)
        throw Exception("Unable to handle the number of states");
    LoadSite(s);
    FitchLength();
    FinalPass();
    const std::int32_t below = 2 * FN - 2; // nodes 0 .. 2N-3
    const std::int32_t root = below;
    std::vector<std::vector<std::uint32_t>> candidates(static_cast<std::size_t>(below));
    for (std::int32_t x = 0; x < below; ++x) {
        auto& c = candidates[static_cast<std::size_t>(x)];
        const std::uint32_t f = FFinalSets[static_cast<std::size_t>(x)];
        if (f == GapCode()) {
            c.push_back(0); // no state
            continue;
        }
        for (std::uint32_t bits = f; bits != 0; bits &= bits - 1)
            c.push_back(bits & (~bits + 1));
    }
    // Each node's parent; the root's second child hangs on its first.
    std::vector<std::int32_t> up(static_cast<std::size_t>(below), -1);
    for (const std::int32_t x : FPostOrder) {
        up[static_cast<std::size_t>(FDes1[static_cast<std::size_t>(x)])] = x;
        up[static_cast<std::size_t>(FDes2[static_cast<std::size_t>(x)])] = x;
    }
    const std::int32_t first = FDes1[static_cast<std::size_t>(root)];
    const std::int32_t second = FDes2[static_cast<std::size_t>(root)];
    up[static_cast<std::size_t>(first)] = second;
    up[static_cast<std::size_t>(second)] = -1;

    TSitePaths r;
    r.BranchChanges.assign(static_cast<std::size_t>(below), 0);
    std::vector<std::size_t> choice(static_cast<std::size_t>(below), 0);
    std::vector<std::uint32_t> state(static_cast<std::size_t>(below));
    std::vector<std::int32_t> changed;
    std::int32_t limit = MaxPathsPerSite;
    bool checking = true;
    std::int64_t sinceAsked = 0;
    for (bool more = true; more;) {
        for (std::int32_t x = 0; x < below; ++x)
            state[static_cast<std::size_t>(x)] =
                candidates[static_cast<std::size_t>(x)][choice[static_cast<std::size_t>(x)]];
        // The changes of this combination, given up once they exceed the
        // fewest of a reconstruction already kept.
        changed.clear();
        bool over = false;
        for (std::int32_t x = 0; x < below && !over; ++x) {
            const std::int32_t p = up[static_cast<std::size_t>(x)];
            if (p < 0)
                continue;
            const std::uint32_t a = state[static_cast<std::size_t>(x)];
            const std::uint32_t b = state[static_cast<std::size_t>(p)];
            if (a != 0 && b != 0 && a != b) {
                changed.push_back(x);
                over = r.Found > 0 && static_cast<std::int32_t>(changed.size()) > r.MinChanges;
            }
        }
        if (!over) {
            const auto n = static_cast<std::int32_t>(changed.size());
            if (r.Found == 0 || n < r.MinChanges) {
                r.MinChanges = n;
                r.Found = 0;
                std::fill(r.BranchChanges.begin(), r.BranchChanges.end(), 0);
            }
            if (n == r.MinChanges) {
                ++r.Found;
                for (const std::int32_t x : changed)
                    ++r.BranchChanges[static_cast<std::size_t>(x)];
            }
        }
        ++r.Explored;
        ++sinceAsked;
        // The next combination: the last node fastest.
        more = false;
        for (std::int32_t x = below - 1; x >= 0; --x) {
            auto& k = choice[static_cast<std::size_t>(x)];
            if (++k < candidates[static_cast<std::size_t>(x)].size()) {
                more = true;
                break;
            }
            k = 0;
        }
        if (more && r.Explored % 1000 == 0 && seams.Poll && seams.Poll(r.Explored, r.Found) &&
            seams.ConfirmAbort && seams.ConfirmAbort())
            return r; // abandoned: not completed
        if (more && checking && sinceAsked >= limit) {
            sinceAsked = 0;
            if (seams.AskLimit) {
                const TPathsLimitAnswer a = seams.AskLimit(limit, checking);
                limit = a.MaxPaths;
                checking = a.KeepChecking;
                MaxPathsPerSite = limit;
                if (a.EndSite)
                    break;
            }
        }
    }
    r.Completed = true;
    return r;
}

std::int32_t TComputeParsimInfo::SiteLength(std::int32_t s) {
    LoadSite(s);
    if (!FIsValidSite)
        return -1;
    if (FIsConstantSite)
        return 0;
    return FitchLength();
}

std::int32_t TComputeParsimInfo::ComputeTreeLength() {
    CheckData();
    TPleaseWait wait;
    wait.SetCaption("Parsimony Analysis");
    wait.SetAction("Computing tree length...");
    wait.Show();
    const std::int32_t step = NoOfSites / 100;
    std::int32_t total = 0;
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
    std::map<std::uint32_t, std::int32_t> counts;
    for (std::int32_t s = 0; s < NoOfSites; ++s) {
        LoadSite(s);
        std::int32_t l = 0;
        if (FIsValidSite && !FIsConstantSite) {
            // Ambiguity codes count as missing data here.
            for (std::uint32_t& c : FSiteCodes)
                if (std::popcount(c) > 1)
                    c = GapCode();
            l = FitchLength();
        }
        if (l <= 0)
            continue;
        counts.clear();
        std::uint32_t shared = ~0u;
        std::int32_t singles = 0;
        for (const std::uint32_t c : FSiteCodes) {
            if (std::popcount(c) > 1)
                continue;
            ++counts[c];
            shared &= c;
            ++singles;
        }
        const std::int32_t m = shared != 0 ? 0 : static_cast<std::int32_t>(counts.size()) - 1;
        std::int32_t g = FN + 1;
        std::int32_t twice = 0;
        for (const auto& [code, k] : counts) {
            g = std::min(g, singles - k);
            if (k >= 2)
                ++twice;
        }
        sumL += l;
        sumM += m;
        sumG += g;
        if (twice >= 2) {
            iL += l;
            iM += m;
            iG += g;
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

} // namespace zelk
