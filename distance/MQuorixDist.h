// The distance routines of the query placement: one distance per consecutive
// pair of sequences (the target aligned with each reference), a distance
// matrix extended by the target's row and column, and a matrix as text lines.
//
// The routines take the options they read as values: the distance options
// (nucleotide or amino-acid) and the data-subset options (deletion).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/MD_Sequences.h"
#include "core/TDistPackValues.h"
#include "core/ZelkConsts.h"
#include "core/ZelkUtils_Math.h"

namespace zelk {

// The distances of sequence pairs (0, 1), (2, 3), ... into result (one per
// pair), with the nucleotide estimator when the pack holds gdOneNuc, else the
// amino-acid one when it holds gdAmino. Raises (the estimator's code and
// message) on the first pair that cannot be estimated, and on an odd number
// of sequences, a pack of another kind or, without deletion, a pair of
// unequal lengths; result is then left as it was.
void ComputeConsecutivePairDistances(const TSequenceList& seqs, std::vector<double>& result,
                                     const TDistPackValues& pack, TDataSubsetOptions options);

// The state codes of two sequences for an estimator: nucleotides as A 0,
// T/U 1, C 2, G 3, anything else 4; with amino the residues 0 to 19
// (ACDEFGHIKLMNPQRSTVWY), anything else 20. With complete or pairwise
// deletion only the positions where both are nucleotides (residues) are
// kept; count is the number of positions passed on.
std::vector<std::string> PrepareSequencePair(const TSequence& a, const TSequence& b,
                                             TDataSubsetOptions options, bool amino,
                                             std::int32_t& count);

// The (n + 1)-square matrix of the target (row and column 0, with 0 on the
// diagonal) and the n x n matrix d; n is the number of query distances.
TSquareMatrix ExtendDistMatrix(const TSquareMatrix& d, std::span<const double> query);

// Per row i a line of "[" + d[i][j] with 3 decimals + "]" for j < n, then "=".
std::vector<std::string> DistMatrixToStringList(const TSquareMatrix& d, std::int32_t n);

} // namespace zelk
