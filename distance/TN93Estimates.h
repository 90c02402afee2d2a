// Initial substitution-parameter estimates of the Tamura-Nei family from raw
// nucleotide texts: every pairwise time and the two transition/transversion
// rate ratios by maximum composite likelihood over all pairs, with exponential
// or gamma-distributed rates, and the HKY, T92 and K2P special cases. Meant as
// starting values for model fitting.
//
// Texts: one per sequence, all of one length; A, C, G, T or U in either case
// are compared, anything else is not. Weights: one per site (0 leaves the site
// out); empty means 1 each. Each entry point returns whether every pair had
// compared sites; a pair without any counts as distance 0. Bad input (texts of
// different lengths, a weight list of another length or a negative weight),
// a non-finite value or an iteration that does not converge raises an
// Exception (code 4523).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/ZelkUtils_Math.h"

namespace zelk {

struct TTN93Estimate {
    TSquareMatrix Distances; // n x n, symmetric, diagonal 0
    long double K1 = 1.0L;   // purines
    long double K2 = 1.0L;   // pyrimidines
    // The frequencies used (pooled, averaged for T92, 0.25 for K2P).
    double FreqA = 0.25, FreqT = 0.25, FreqC = 0.25, FreqG = 0.25;
    double LnL = 0.0; // the composite log-likelihood
};

bool TN93ByMCL(const std::vector<std::string>& seqs, std::span<const std::int32_t> weights,
               TTN93Estimate& out);
bool TN93WithKappas(const std::vector<std::string>& seqs, std::span<const std::int32_t> weights,
                    long double k1, long double k2, TTN93Estimate& out);
bool HKYWithKappa(const std::vector<std::string>& seqs, std::span<const std::int32_t> weights,
                  long double kappa, TTN93Estimate& out);
bool T92WithKappa(const std::vector<std::string>& seqs, std::span<const std::int32_t> weights,
                  long double kappa, TTN93Estimate& out);
bool K2PWithKappa(const std::vector<std::string>& seqs, std::span<const std::int32_t> weights,
                  long double kappa, TTN93Estimate& out);
// params: k1, k2, shape.
bool TN93GammaWithParameters(const std::vector<std::string>& seqs,
                             std::span<const std::int32_t> weights, std::span<const double> params,
                             TTN93Estimate& out);
// params: kappa (both ratios), shape.
bool HKYGammaWithParameters(const std::vector<std::string>& seqs,
                            std::span<const std::int32_t> weights, std::span<const double> params,
                            TTN93Estimate& out);
bool T92GammaWithParameters(const std::vector<std::string>& seqs,
                            std::span<const std::int32_t> weights, std::span<const double> params,
                            TTN93Estimate& out);
bool K2PGammaWithParameters(const std::vector<std::string>& seqs,
                            std::span<const std::int32_t> weights, std::span<const double> params,
                            TTN93Estimate& out);

} // namespace zelk
