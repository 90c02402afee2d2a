// Agglomerative distance trees on a full square matrix: neighbour joining, its
// lambda-weighted variant and UPGMA, plus the repair of missing distances.
//
// The builders read only the strict lower triangle of D (D[i][j], i > j) and,
// on return, copy the upper triangle back over it, so a symmetric input comes
// back unchanged. They fill the tree's N-1 node pairs (pair k made by join
// k+1, the root last) and its branch lengths; nothing else of the tree is
// touched. Ties between equal criteria go to the pair found last in the scan;
// with random tie-breaking the scan order is shuffled at every join, drawn
// from the generator the caller passes in.
#pragma once

#include <cstdint>

#include "core/TProgressFunc.h"
#include "core/ZelkUtils_Math.h"

namespace zelk {

class TTreeData;

enum class TJoinMethod { NJ, LambdaNJ, UPGMA };

// Trunc(max - max * ((n-2)(n-1)/N) / (N-1)) after the join of n clusters.
std::int32_t JoinProgress(std::int32_t maxProgress, std::int32_t n, std::int32_t noOfOTUs);

// The joining scheme shared by the builders and the searches. After every
// join of n clusters it reports JoinProgress(maxProgress, n, N) with an
// empty status; true back stops the joining (the tree is then incomplete,
// unless that was the last join). Raises Exception (code 4510) when a
// distance in the lower triangle is not finite, and Exception when D is
// smaller than the tree, the tree has no branch lengths, or random
// tie-breaking has no generator; nothing is changed then. UPGMA lengths are
// the node-height differences, not clamped. Returns false when it was
// stopped before its last join.
bool JoinClusters(TTreeData& tree, TSquareMatrix& d, TJoinMethod method, bool randomTieBreak,
                  TRandomState* random, const TProgressFunc& progress = {},
                  std::int32_t maxProgress = 100);

// Neighbour joining; negative lengths are kept as computed.
void MakeNJTree(TTreeData& tree, TSquareMatrix& d, bool randomTieBreak = false,
                TRandomState* random = nullptr);
// Neighbour joining whose reduction weights the two joined rows by lambda
// (unclamped; 0.5 for a zero distance or the last join).
void MakeLambdaNJTree(TTreeData& tree, TSquareMatrix& d, bool randomTieBreak = false,
                      TRandomState* random = nullptr);

// Replaces every negative entry of the strict lower triangle of the first n
// rows by an estimate from the nearest neighbours of its two taxa (distances
// up to 10 only; 0 when nothing applies) and mirrors it into the upper one.
void FillMissingDistances(TSquareMatrix& d, std::int32_t n);

} // namespace zelk
