// The synonymous and nonsynonymous distance estimator for codon sequences:
// Nei-Gojobori and Ina (synonymous and nonsynonymous sites and differences
// over the mutational pathways), and the degeneracy-class methods of
// Li-Wu-Luo, Pamilo-Bianchi-Li and Comeron-Kumar; the dS and dN (Ks and Ka)
// distances, their ratio or difference, and the statistics of the Z and
// Fisher tests of selection.
//
// Codon codes: 0 to 63 (TCodons' base order T, C, A, G); 64 or more is a gap,
// missing or ambiguous codon. Call SetCodeTable before computing.
//
// A pair that cannot be estimated gets the invalid marker and, with
// FStopOnError, raises its code and message. A ratio whose denominator is 0
// or a Ks/Ka formula whose site sum is 0 fails the pair (never Inf or NaN).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/MCodons.h"
#include "distance/MSeqDistBase.h"

namespace zelk {

class TSynNonsynDist : public TSeqDistBase {
public:
    TSynNonsynDist();
    ~TSynNonsynDist() override;

    // A new genetic code (64 amino-acid letters by codon code).
    void SetCodeTable(std::string_view codeTable);
    const TCodonInfo* CodonInfo() const { return FCodonInfo.get(); }

    // Builds the codon tables the method needs, then runs the base's driver.
    bool ComputeDistances();
    void ComputeDistance(std::int32_t i, std::int32_t j) override;
    // These distances are estimated pair by pair.
    void ComputeAllDistances(TSquareMatrix& matrix, bool isFinal) override;

    double FInaR = -1.0;

    // The outcome of one pair: distance, variance and the method's error.
    struct TOutcome {
        double D = InvalidDistValue;
        double V = InvalidDistValue;
        std::int32_t ErrorCode = 0;
        std::string ErrorMessage;
    };

protected:
    bool PairsRunConcurrently() const override { return true; }
    void PreparePairPass() override;
    TPairOutcome EstimatePair(std::int32_t i, std::int32_t j) const override;

private:
    // Per codon pair (a, b) the four pathway means, and per differing
    // position the four counts over the valid pathways.
    struct TPathCounts {
        std::array<double, 4> Pos{}; // sTs, nTs, sTv, nTv
    };
    struct TTables {
        std::array<double, 64> SynSites{};
        std::array<bool, 64> Stop{};
        std::array<std::array<std::int8_t, 3>, 64> Class{};
        // [a][b]: SynTs, SynTv, NonsynTs, NonsynTv means over the pathways.
        std::array<std::array<std::array<double, 4>, 64>, 64> Diffs{};
        // [a][b][position]
        std::array<std::array<std::array<TPathCounts, 3>, 64>, 64> Paths{};
        double TsWeight = -1.0; // of SynSites and Diffs; -1: not built
        bool HasPaths = false;
    };

    void PrepareTables();
    TOutcome Estimate(std::int32_t i, std::int32_t j) const;
    // The pair's synonymous (S) and nonsynonymous (N) sites and its
    // differences (SynTs, SynTv, NonsynTs, NonsynTv), weighted by the site
    // frequencies; Ina's method leaves out codons with a stop.
    struct TSiteCounts {
        double S = 0.0, N = 0.0;
        std::array<double, 4> D{};
    };
    TSiteCounts CountSites(std::int32_t i, std::int32_t j, bool ina) const;
    void NeiGojoboriOrIna(std::int32_t i, std::int32_t j, bool ina, TOutcome& out) const;
    // The pair's sites of each degeneracy class (La, Lb, by the class of
    // each sequence's codon position) and its transitions and transversions
    // credited to the classes, weighted by the site frequencies.
    struct TClassCounts {
        std::array<double, 5> La{}, Lb{}, Ts{}, Tv{};
    };
    TClassCounts CountClasses(std::int32_t i, std::int32_t j) const;
    void ClassMethod(std::int32_t i, std::int32_t j, TOutcome& out) const;
    // The mutational pathways between a and b, counted per differing position.
    void CountPathways(std::uint8_t a, std::uint8_t b, std::array<TPathCounts, 3>& out) const;
    TDistType SelectionTestType() const;

    std::unique_ptr<TCodonInfo> FCodonInfo;
    std::unique_ptr<TTables> FTables;
};

} // namespace zelk
