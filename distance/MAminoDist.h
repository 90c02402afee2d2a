// The amino-acid distance estimator: for one pair of sequences the compared
// sites and differences, and from them the count, p, Poisson, equal-input
// (with or without heterogeneous patterns), JTT or Dayhoff maximum-likelihood
// distance (with or without gamma rates), the excess-identity measure, the
// composition distance and the disparity index and its test.
//
// Residue codes: 0 to 19 in the order ACDEFGHIKLMNPQRSTVWY; 20 or more is a
// gap or a missing residue and never a compared site.
//
// A pair that cannot be estimated raises (the base gives it the invalid
// marker unless FStopOnError); a maximum-likelihood estimate that runs past
// the upper bound fails like any other model failure.
#pragma once

#include <array>
#include <cstdint>

#include "distance/AminoModelTables.h"
#include "distance/MSeqDistBase.h"

namespace zelk {

inline constexpr std::int32_t AminoGap = 20;

// Residue code (ACDEFGHIKLMNPQRSTVWY) to model index (ARNDCQEGHILKMFPSTWYV).
inline constexpr std::array<std::uint8_t, 20> AminoModelIndex = {
    0, 4, 3, 6, 13, 7, 8, 9, 11, 10, 12, 2, 14, 5, 1, 15, 16, 19, 17, 18};

// The counts of one pair over its compared sites.
struct TAminoPairCounts {
    double L = 0.0;  // compared sites (weighted)
    double Nd = 0.0; // differences (weighted)
    // Weighted pairs of residues, by residue code: [first][second].
    std::array<std::array<std::int32_t, 20>, 20> Pairs{};
    // Unweighted residue counts of both sequences (excess identity only).
    std::array<std::int32_t, 20> ResidueCount{};
};

class TAminoDist : public TSeqDistBase {
public:
    TAminoDist();

    void ComputeDistance(std::int32_t i, std::int32_t j) override;
    // Amino-acid distances are estimated pair by pair.
    void ComputeAllDistances(TSquareMatrix& matrix, bool isFinal) override;

    // The maximum-likelihood distance (in substitutions per site) of a table
    // of residue pairs by model index under a model; -1 when the estimate
    // runs past the upper bound. gammaPara <= 0: equal rates.
    static double LikelihoodDistance(const TAminoModelTable& model,
                                     const std::array<std::array<double, 20>, 20>& pairs,
                                     double gammaPara);

    std::array<std::int32_t, 20> FResidueCount{};
    std::array<std::int32_t, 20> FResidueWtI{};
    std::array<std::int32_t, 20> FResidueWtJ{};
    const std::array<std::array<double, 20>, 20>* FModelVectors = nullptr;
    const std::array<double, 20>* FModelValues = nullptr;

protected:
    bool PairsRunConcurrently() const override;
    TPairOutcome EstimatePair(std::int32_t i, std::int32_t j) const override;

private:
    bool UsesComposition() const;
    void Count(std::int32_t i, std::int32_t j, TAminoPairCounts& c) const;
    // The model estimate of a counted pair; raises the pair's error.
    void Evaluate(std::int32_t i, std::int32_t j, const TAminoPairCounts& c, double& d,
                  double& v) const;
};

} // namespace zelk
