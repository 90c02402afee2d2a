// Test helpers for distance trees: a square matrix from rows, and the
// unrooted splits of a tree with their lengths.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/ZelkUtils_Math.h"
#include "trees/MTreeData.h"

namespace zelk::testing {

inline TSquareMatrix MatrixOf(const std::vector<std::vector<double>>& rows) {
    const auto n = static_cast<std::int32_t>(rows.size());
    TSquareMatrix d = NewSquareMatrix(n);
    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t j = 0; j < n; ++j)
            d[i][j] = rows[i][j];
    return d;
}

inline std::vector<std::vector<double>> RowsOf(const TSquareMatrix& d) {
    std::vector<std::vector<double>> rows;
    for (std::int32_t i = 0; i < d.Dim(); ++i)
        rows.emplace_back(d[i], d[i] + d.Dim());
    return rows;
}

// Taxa below each node (2N-1 nodes), by a walk over the pairs.
inline std::vector<std::string> ClustersOf(const TTreeData& tree) {
    const std::int32_t n = tree.NoOfOTUs();
    std::vector<std::string> below(static_cast<std::size_t>(2 * n - 1), std::string(n, '0'));
    for (std::int32_t k = 0; k < n; ++k)
        below[k][k] = '1';
    // Children may carry larger ids than their parent: repeat until stable.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::int32_t p = 0; p < n - 1; ++p) {
            std::string s(n, '0');
            const TNodePair pair = tree.GetNode(p);
            for (std::int32_t k = 0; k < n; ++k)
                if (below[pair.des1][k] == '1' || below[pair.des2][k] == '1')
                    s[k] = '1';
            if (s != below[n + p]) {
                below[n + p] = s;
                changed = true;
            }
        }
    }
    return below;
}

// Unrooted splits (the side without taxon 0, as a 0/1 string) with the
// length of their edge; the two edges at the root make one.
inline std::map<std::string, double> UnrootedSplits(const TTreeData& tree) {
    const std::int32_t n = tree.NoOfOTUs();
    const auto below = ClustersOf(tree);
    const std::int32_t root = tree.FindRoot();
    std::map<std::string, double> splits;
    for (std::int32_t v = 0; v < 2 * n - 1; ++v) {
        if (v == root)
            continue;
        std::string s = below[v];
        if (s[0] == '1')
            for (char& c : s)
                c = c == '1' ? '0' : '1';
        splits[s] += tree.GetBLen(v);
    }
    return splits;
}

// Rooted clusters with the length of the branch above them.
inline std::map<std::string, double> RootedClusters(const TTreeData& tree) {
    const std::int32_t n = tree.NoOfOTUs();
    const auto below = ClustersOf(tree);
    const std::int32_t root = tree.FindRoot();
    std::map<std::string, double> clusters;
    for (std::int32_t v = 0; v < 2 * n - 1; ++v)
        if (v != root)
            clusters[below[v]] = tree.GetBLen(v);
    return clusters;
}

} // namespace zelk::testing
