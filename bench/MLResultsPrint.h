// What the likelihood analyses leave, printed so that two builds can be
// compared line by line (tools/likelihood/compare_ml_runs.sh): trees as Newick
// text with every length to the last bit, log likelihoods and model scores
// with 21 significant digits, partitions with their counts, result tables as
// they stand.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/MModelInfo.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"

namespace zelk::bench {

// The L in the format must match the long double argument. 64 bytes are ample for a sign, 21
// digits, the point and an exponent.
inline std::string ExactText(long double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.21Lg", x);
    return text;
}

// 17 significant digits identify an IEEE double exactly, so 0.1 prints as 0.10000000000000001 and
// a change in the last bit shows up in the text.
inline std::string ExactText(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", x);
    return text;
}

// The subtree of node k (taxa 0..n-1, internal node n + i the pair i).
inline std::string NewickOf(const TTreeData& tree, std::int32_t k,
                            const std::vector<std::string>& names) {
    const std::int32_t n = tree.NoOfOTUs();
    std::string text;
    // With 4 taxa, nodes 0 to 3 are leaves and 4 to 6 are the pairs 0 to 2. Node 6 = 2n - 2 is the
    // root, and a call with k = 6 writes the whole tree by recursion.
    if (k >= n) {
        const TNodePair pair = tree.GetNode(k - n);
        text.append(1, '(').append(NewickOf(tree, pair.des1, names));
        text.append(1, ',').append(NewickOf(tree, pair.des2, names)).append(1, ')');
    } else if (static_cast<std::size_t>(k) < names.size()) {
        text.append(names[static_cast<std::size_t>(k)]);
    } else {
        // A taxon beyond the end of names gets its one-based number, so k = 0 becomes t1. An empty
        // names list therefore still gives readable trees.
        text.append(1, 't').append(std::to_string(k + 1));
    }
    // The root has no branch above it, so no length is written for it, even when the tree has
    // lengths.
    if (k != 2 * n - 2 && tree.isBLen())
        text.append(1, ':').append(ExactText(tree.GetBLen(k)));
    return text;
}

inline void PrintTree(const char* label, const TTreeData& tree,
                      const std::vector<std::string>& names) {
    std::printf("%s %s;\n", label, NewickOf(tree, 2 * tree.NoOfOTUs() - 2, names).c_str());
    if (tree.isSE()) {
        std::string se;
        // One value for each node below the root, in node order: 4 taxa give the 6 nodes 0 to 5.
        // The order follows the numbering of the tree, not the Newick text.
        for (std::int32_t i = 0; i < 2 * tree.NoOfOTUs() - 2; ++i)
            se.append(" ").append(ExactText(tree.GetSE(i)));
        std::printf("%s errors%s\n", label, se.c_str());
    }
    if (tree.isStats()) {
        std::string stats;
        for (std::int32_t i = 0; i < 2 * tree.NoOfOTUs() - 2; ++i)
            stats.append(" ").append(ExactText(tree.GetStats(i)));
        std::printf("%s stats%s\n", label, stats.c_str());
    }
}

inline void PrintValue(const char* label, long double x) {
    std::printf("%s %s\n", label, ExactText(x).c_str());
}

inline void PrintModel(const TModelInfo& m) {
    // The declared type of each field picks the ExactText overload, and with it the number of
    // digits. Changing a field between double and long double changes this output.
    std::printf("model %s lnL %s AICc %s BIC %s params %d gamma %s invar %s\n", m.FullName.c_str(),
                ExactText(m.LnL).c_str(), ExactText(m.AICc).c_str(), ExactText(m.BIC).c_str(),
                m.NoOfParams, ExactText(m.Gamma).c_str(), ExactText(m.Invar).c_str());
    std::string rates;
    for (const double r : m.Rate)
        rates.append(" ").append(ExactText(r));
    std::string freqs;
    for (const double f : m.Freq)
        freqs.append(" ").append(ExactText(f));
    std::printf("model %s tstv %s rates%s freqs%s\n", m.ModelName.c_str(),
                ExactText(m.TsTvRatio).c_str(), rates.c_str(), freqs.c_str());
}

inline void PrintLines(const char* label, const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        std::printf("%s %s\n", label, line.c_str());
}

inline void PrintPartitions(const TPartitionList& parts) {
    for (std::int32_t i = 0; i < parts.NoOfPartitions(); ++i) {
        const TPartition& p = *parts.GetPartition(i);
        std::printf("partition %s %s\n", p.Dump().c_str(), ExactText(p.Freq).c_str());
    }
    // The total lets partition counts be read as shares of the replicates.
    std::printf("replicates %s\n", ExactText(parts.TotalFrequency()).c_str());
}

} // namespace zelk::bench
