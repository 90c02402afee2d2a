/*
 * Joins the encoded sequences held by a TClustalWThread into one alignment along its guide tree.
 * ProgressiveAlign sets the sequence weights, turns tree distances into percent similarities in
 * DistMatrix, then hands the sets of the tree to ProfileAlign. Sequences at or below the
 * divergence cutoff are left out of that pass and joined one at a time, closest first, with
 * weights recomputed for each. The joins share the thread's weights and similarities, so both must
 * be in place before the first one. A score over the finished rows closes the run.
 */
#include "alignment/MAlnProgressive.h"

#include <algorithm>
#include <cmath>

#include "alignment/MAlnGuideTree.h"
#include "alignment/MAlnMatrices.h"
#include "alignment/MAlnProfile.h"
#include "alignment/MAlnThread.h"

namespace zelk {

namespace {

inline constexpr const char* TooDivergentText = "Some sequences are too divergent to be aligned.";
// The sum of a run's sequence weights in both passes (clustalw's scale).
inline constexpr std::int32_t WeightScale = 10 * IntScaleFactor;

// Patristic distances (summed as clustalw sums them) turned into percent
// similarities in DistMatrix. False when some pair was too divergent and the
// user did not choose Ignore.
bool TreeSimilarities(TClustalWThread& thread, const TGuideNodeTree& tree) {
    const std::int32_t n = thread.NumSeqs;
    std::int32_t divergent = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::vector<double> d = tree.PathDistances(i);
        for (std::int32_t j = 0; j < i; ++j) {
            double dij = d[static_cast<std::size_t>(j)];
            // A distance of 0.25 becomes a similarity of 75. One of 1.05 is clamped to similarity
            // 0 without counting as divergent, while 1.3 gives 0 and counts.
            if (dij > 1.1)
                ++divergent;
            dij = std::clamp(dij, 0.01, 1.0);
            thread.DistMatrix[i][j] = thread.DistMatrix[j][i] = 100.0 - 100.0 * dij;
        }
        thread.DistMatrix[i][i] = 0.0;
    }
    if (divergent == 0)
        return true;
    // Without a question handler AskIgnore returns false, which counts as an abort. The matrix is
    // complete by now, so Ignore goes on with the clamped values.
    thread.AbortRequested = !thread.AskIgnore(TooDivergentText);
    thread.WarningText = TooDivergentText;
    return !thread.AbortRequested;
}

// Cuts the percentage to a whole number, so 74.9 and 74.1 tie at 74 and the callers' tie rules
// decide.
std::int32_t TruncSimilarity(const TClustalWThread& thread, std::int32_t i, std::int32_t j) {
    return static_cast<std::int32_t>(thread.DistMatrix[i][j]);
}

// Slots and stored numbers are 1-based. If index 4 is the first to be recorded, it goes to slot 1
// with OutputOrder 1 and to slot 5 otherwise. ix grows even when the slot is out of range, because
// ProgressiveAlign ends its loop on it.
void RecordOutput(TClustalWThread& thread, std::int32_t& ix, std::int32_t i) {
    const auto slot = thread.Settings().OutputOrder == 1 ? static_cast<std::size_t>(ix) + 1
                                                         : static_cast<std::size_t>(i) + 1;
    if (slot < thread.OutputIndex.size())
        thread.OutputIndex[slot] = i + 1;
    ++ix;
}

// Adds up the matrix scores of columns where both rows have residues and subtracts the gap
// openings; extensions cost nothing. Scores and GapOpen are both scaled by 100 until the final
// division, so three openings at GapOpen 10 take off 3000, or 30 in the result. MeanMismatch is
// overwritten on the way.
std::int32_t OverallScore(TClustalWThread& thread) {
    TScoreMatrix M{};
    BuildScoreMatrix(aln::Blosum45Matrix, thread.AAXref, M, true, 100, thread.MeanMismatch);
    std::int64_t total = 0;
    for (std::int32_t s1 = 1; s1 <= thread.NumSeqs; ++s1)
        for (std::int32_t s2 = 1; s2 < s1; ++s2) {
            const TCodeRow& a = thread.Sequences[static_cast<std::size_t>(s1)];
            const TCodeRow& b = thread.Sequences[static_cast<std::size_t>(s2)];
            const std::int32_t l = std::min(thread.SeqLengths[static_cast<std::size_t>(s1)],
                                            thread.SeqLengths[static_cast<std::size_t>(s2)]);
            for (std::int32_t i = 1; i < l; ++i) {
                const std::uint8_t c1 = a[static_cast<std::size_t>(i)];
                const std::uint8_t c2 = b[static_cast<std::size_t>(i)];
                if (c1 <= MaxResidueCode && c2 <= MaxResidueCode)
                    total += M[c1][c2];
            }
            total -= static_cast<std::int64_t>(thread.GapOpen * 100.0 * CountGapOpenings(a, b, l));
        }
    return static_cast<std::int32_t>(total / 100);
}

} // namespace

std::int32_t CountGapOpenings(const std::vector<std::uint8_t>& s1,
                              const std::vector<std::uint8_t>& s2, std::int32_t l) {
    std::int32_t openings = 0;
    std::int32_t run1 = 0, run2 = 0; // gap runs up to the previous position
    for (std::int32_t i = 1; i < l; ++i) {
        const bool q = s1[static_cast<std::size_t>(i)] > MaxResidueCode;
        const bool r = s2[static_cast<std::size_t>(i)] > MaxResidueCode;
        // A gap opposite a residue opens when its run is no longer than the other row's. If both
        // rows have gaps at 2 and 3 and s1 alone goes on at 4 and 5, position 4 compares 2 with 2
        // and counts, while 5 compares 3 with 0 and does not.
        if ((q && !r && run1 <= run2) || (r && !q && run2 <= run1))
            ++openings;
        run1 = q ? run1 + 1 : 0;
        run2 = r ? run2 + 1 : 0;
    }
    return openings;
}

// With first 0 the joins follow the tree. Otherwise sequences 0 to first are taken as aligned
// already, so first 2 covers three rows.
std::int32_t ProgressiveAlign(TClustalWThread& thread, std::int32_t first) {
    const std::int32_t n = thread.NumSeqs;
    if (n < 2 || thread.GuideTree == nullptr)
        return 0;
    auto tree = std::make_unique<TGuideNodeTree>(*thread.GuideTree, n);
    thread.DistanceTree = true;

    if (thread.Settings().NoWeights) {
        // Equal weights, at least 1 each: of more sequences than the scale
        // a weight of 0 would leave every profile empty.
        for (std::int32_t i = 0; i < n; ++i)
            thread.SeqWeights[static_cast<std::size_t>(i)] = std::max(1, WeightScale / n);
    } else {
        const std::vector<std::int32_t> weights = tree->LeafWeights(WeightScale);
        std::copy(weights.begin(), weights.end(), thread.SeqWeights.begin());
    }
    if (!TreeSimilarities(thread, *tree))
        return 0;

    std::vector<std::int32_t> maxSimilarity(static_cast<std::size_t>(n), -1);
    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t j = 0; j < n; ++j)
            if (j != i)
                maxSimilarity[static_cast<std::size_t>(i)] = std::max(
                    maxSimilarity[static_cast<std::size_t>(i)], TruncSimilarity(thread, i, j));

    std::vector<bool> aligned(static_cast<std::size_t>(n), false);
    std::int32_t ix = 0;
    if (first == 0) {
        std::vector<std::vector<std::int32_t>> sets = tree->Sets();
        tree.reset();
        for (auto& set : sets) {
            std::int32_t entries = 0;
            for (std::int32_t i = 0; i < n; ++i) {
                // With a cutoff of 30, a best similarity of 30.8 is cut to 30 and the sequence
                // waits for the loop below. It stays unmarked, so ProfileAlign counts it as group
                // 0 whatever the set says.
                if (set[static_cast<std::size_t>(i)] == 0 ||
                    maxSimilarity[static_cast<std::size_t>(i)] <= thread.Settings().DivergentCutoff)
                    continue;
                ++entries;
                if (!aligned[static_cast<std::size_t>(i)]) {
                    RecordOutput(thread, ix, i);
                    aligned[static_cast<std::size_t>(i)] = true;
                }
            }
            thread.AlignScore = entries > 0 ? ProfileAlign(thread, set, aligned) : 0;
            if (thread.Terminated())
                return 0;
            if (thread.AlignScore < 0)
                return -1;
        }
    } else {
        tree.reset();
        for (std::int32_t i = 0; i <= first && i < n; ++i) {
            aligned[static_cast<std::size_t>(i)] = true;
            RecordOutput(thread, ix, i);
        }
    }

    // The loop below overwrites SeqWeights; starting from this copy keeps one round's scaling out
    // of the next.
    const std::vector<std::int32_t> treeWeights = thread.SeqWeights;
    // Nothing has been joined yet, so one sequence of the closest pair starts the alignment and
    // the loop adds the others.
    if (ix == 0) {
        // The last of equally similar pairs wins (clustalw's rule).
        std::int32_t best = -1, bestI = 0;
        for (std::int32_t i = 0; i < n; ++i)
            for (std::int32_t j = i + 1; j < n; ++j)
                if (const std::int32_t s = TruncSimilarity(thread, i, j); s >= best) {
                    best = s;
                    bestI = i;
                }
        aligned[static_cast<std::size_t>(bestI)] = true;
        RecordOutput(thread, ix, bestI);
    }
    while (ix < n) {
        for (std::int32_t i = 0; i < n; ++i) {
            if (aligned[static_cast<std::size_t>(i)])
                continue;
            std::int32_t best = -1;
            for (std::int32_t j = 0; j < n; ++j)
                if (aligned[static_cast<std::size_t>(j)])
                    best = std::max(best, TruncSimilarity(thread, i, j));
            maxSimilarity[static_cast<std::size_t>(i)] = best;
        }
        std::int32_t next = -1, best = -1;
        // The strict comparison gives ties to the lowest index.
        for (std::int32_t i = 0; i < n; ++i)
            if (!aligned[static_cast<std::size_t>(i)] &&
                maxSimilarity[static_cast<std::size_t>(i)] > best) {
                best = maxSimilarity[static_cast<std::size_t>(i)];
                next = i;
            }
        if (next < 0)
            break;
        // Rows closer to the new sequence weigh more. Tree weights 600 and 400 with similarities
        // 50 and 25 give 30000 and 10000, rescaled to 750 and 250.
        if (!thread.Settings().NoWeights) {
            std::int64_t sum = 0;
            for (std::int32_t j = 0; j < n; ++j)
                if (aligned[static_cast<std::size_t>(j)]) {
                    thread.SeqWeights[static_cast<std::size_t>(j)] = static_cast<std::int32_t>(
                        treeWeights[static_cast<std::size_t>(j)] * thread.DistMatrix[j][next]);
                    sum += thread.SeqWeights[static_cast<std::size_t>(j)];
                }
            // Similarities of 0 throughout would make the division below one by zero.
            if (sum == 0) {
                std::fill(thread.SeqWeights.begin(), thread.SeqWeights.end(), 1);
                sum = n;
            }
            for (std::int32_t j = 0; j < n; ++j)
                if (aligned[static_cast<std::size_t>(j)])
                    thread.SeqWeights[static_cast<std::size_t>(j)] = std::max<std::int32_t>(
                        1, static_cast<std::int32_t>(
                               static_cast<std::int64_t>(
                                   thread.SeqWeights[static_cast<std::size_t>(j)]) *
                               WeightScale / sum));
        }
        std::vector<std::int32_t> groups(static_cast<std::size_t>(n), 0);
        for (std::int32_t j = 0; j < n; ++j)
            if (aligned[static_cast<std::size_t>(j)])
                groups[static_cast<std::size_t>(j)] = 1;
        groups[static_cast<std::size_t>(next)] = 2;
        // Must precede the call: unmarked, the new sequence would count as group 0 and leave group
        // 2 empty.
        aligned[static_cast<std::size_t>(next)] = true;
        thread.AlignScore = ProfileAlign(thread, groups, aligned);
        if (thread.Terminated())
            return 0;
        RecordOutput(thread, ix, next);
    }
    if (thread.Terminated())
        return 0;
    // Replaces the score of the last join.
    thread.AlignScore = OverallScore(thread);
    return n;
}

} // namespace zelk
