// The aligner's settings: one value, held by the component and handed to
// each run's thread, which reads it and never changes it.
#pragma once

#include <cstdint>

namespace zelk {

enum class TDNAMatrix { iub, clustalw };
enum class TProteinMatrix { blosum, pam, gonnet, identity };
// Declared with the engine; nothing reads it.
enum TAlignMode { amMultiple, amProfile, amSequence };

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

    // ---- switches that no option dialog offers
    bool NoVariablePenalties = true; // variable-zone gap penalties off
    bool EndGapPenalties = false;    // end gaps penalised in profile joins
    bool NoWeights = false;          // equal sequence weights
    // 1: the order in which sequences join the alignment; 0: input order.
    std::int32_t OutputOrder = 1;

    // Workers of the pairwise stage (1 runs it on the run's own thread); the
    // result does not depend on it.
    std::int32_t PairwiseThreads = 1;

    // Rules of the reference aligner (clustalw 2.1) where it departs from
    // this engine. All are off in every run of the system; the reference
    // tests switch them on to show which rule each known difference comes from.
    struct TReferenceRules {
        // After a gap run the farthest separation mark stays set.
        bool KeepFarSeparationMark = false;
        // "gonnet" with negative matrices aligns every profile with GONNET250.
        bool GonnetNegativeFixed = false;
        // The second pass starts from the last of equally similar pairs.
        bool LastPairOnTies = false;
        // A profile's mean residue count counts the aligner's own gaps.
        bool MeanLengthCountsInsertedGaps = false;
        // First-pass weights sum to 1000; the second pass scales them back to 100.
        bool TreeWeightsPerMille = false;
        // The matrix series compares the mean similarity untruncated.
        bool UntruncatedSeriesSimilarity = false;
        // A protein step's gap coefficient takes the log of the longer mean
        // residue count and no length-difference factor.
        bool GapCoefficientFromLongerLength = false;
    };
    TReferenceRules ReferenceRules;
};

} // namespace zelk
