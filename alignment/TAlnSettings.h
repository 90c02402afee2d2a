// The aligner's settings: one value, held by the component and handed to
// each run's thread, which reads it and never changes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelk {

enum class TDNAMatrix { iub, clustalw };
enum class TProteinMatrix { blosum, pam, gonnet, identity };
// Declared with the engine; nothing reads it.
enum TAlignMode { amMultiple, amProfile, amSequence };

// A substitution matrix of the user's: its lower triangle, row by row
// (Letters.size() x (Letters.size() + 1) / 2 values), in the order of
// Letters, up to 24 of the residue letters "ABCDEFGHIKLMNPQRSTUVWXYZ", each
// once. Scores are whole numbers on the scale of the published matrices.
struct TUserMatrix {
    std::string Letters;
    std::vector<std::int32_t> Packed;
};

struct TAlnSettings {
    // ---- the component's properties (what a user chooses)
    TDNAMatrix DNAMatrix = TDNAMatrix::iub;                // pairwise and multiple alignment
    TProteinMatrix ProteinMatrix = TProteinMatrix::gonnet; // pairwise and multiple alignment
    double DNAPWGapOpenPenalty = 15.0;
    double DNAPWGapExtendPenalty = 6.66;
    double DNAGapOpenPenalty = 15.0;
    double DNAGapExtendPenalty = 6.66;
    double ProteinPWGapOpenPenalty = 10.0;
    double ProteinPWGapExtendPenalty = 0.1;
    double ProteinGapOpenPenalty = 10.0;
    double ProteinGapExtendPenalty = 0.2;
    // Percent similarity at or below which a sequence joins after the others.
    std::int32_t DivergentCutoff = 30;
    // Share of a match score given to a DNA transition.
    double TransitionWeight = 0.5;
    bool UseNegativeMatrix = false;
    bool ResidueSpecificPenalty = true;
    bool HydrophilicPenalty = true;
    // End gaps count when gap positions are marked.
    bool EndGapSeparation = false;
    std::int32_t GapSeparationDistance = 4;
    // The component removes the input's gaps before a run.
    bool ResetGaps = true;
    // The data are nucleotides (a run re-tests it on the first sequence).
    bool IsDNA = false;

    // User matrices: when set, each replaces the named matrix of its phase
    // and data type (the multiple-alignment ones without a matrix series).
    std::optional<TUserMatrix> UserProteinMatrix;
    std::optional<TUserMatrix> UserPWProteinMatrix;
    std::optional<TUserMatrix> UserDNAMatrix;
    std::optional<TUserMatrix> UserPWDNAMatrix;

    // Gap-penalty templates of the first and second profile of every join
    // (one character per position; a digit 1..9 multiplies the position's
    // penalties), used while the flags are on. Each run carries them through
    // the gaps its joins insert.
    bool StructPenalties1 = false;
    bool StructPenalties2 = false;
    bool UseSecStruct1 = true;
    bool UseSecStruct2 = true;
    std::string GapPenaltyTemplate1;
    std::string GapPenaltyTemplate2;

    // ---- switches that no option dialog offers
    bool NoVariablePenalties = true; // variable-zone gap penalties off
    bool EndGapPenalties = false;    // end gaps penalised in profile joins
    bool NoWeights = false;          // equal sequence weights
    // 1: the order in which sequences join the alignment; 0: input order.
    std::int32_t OutputOrder = 1;

    // Workers of the pairwise stage (1 runs it on the run's own thread); the
    // result does not depend on it.
    std::int32_t PairwiseThreads = 1;
};

} // namespace zelk
