// The aligner's built-in substitution matrices: lower triangles, row by row,
// in AminoAcidMatrixOrder (276 values) or NucleotideMatrixOrder (153 values).
// Generated into MAlnMatrices.cpp by tools/clustalw_fixtures/make_matrices.py.
#pragma once

#include <array>
#include <cstdint>

namespace zelk::aln {

using TProteinTable = std::array<std::int32_t, 276>;
using TNucleotideTable = std::array<std::int32_t, 153>;

extern const TProteinTable Blosum30Matrix;
extern const TProteinTable Blosum40Matrix;
extern const TProteinTable Blosum45Matrix;
extern const TProteinTable Blosum62x2Matrix; // BLOSUM62 doubled
extern const TProteinTable Blosum80Matrix;
extern const TProteinTable Pam20Matrix;
extern const TProteinTable Pam60Matrix;
extern const TProteinTable Pam120Matrix;
extern const TProteinTable Pam350Matrix;
extern const TProteinTable Gonnet80Matrix; // Gonnet matrices x 10
extern const TProteinTable Gonnet120Matrix;
extern const TProteinTable Gonnet160Matrix;
extern const TProteinTable Gonnet250Matrix;
extern const TProteinTable Gonnet350Matrix;
extern const TProteinTable IdentityMatrix;
extern const TNucleotideTable IubMatrix;          // IUB ambiguity codes
extern const TNucleotideTable BaseIdentityMatrix; // the "clustalw" DNA matrix

} // namespace zelk::aln
