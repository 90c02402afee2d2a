// The bootstrap of clock trees: sites resampled with replacement into the
// model's site weights, and the sums of node heights and rates over the
// replicates that ran, from which their variances come.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ZelkUtils_Math.h"

namespace zelk {

class TMLTree;
class TSubstitutionModel;

// Puts the model's site weights back to none (every site weight 1) when it
// goes, whichever way a build ends.
class TSiteWeightGuard {
public:
    explicit TSiteWeightGuard(TSubstitutionModel& model) : FModel(model) {}
    ~TSiteWeightGuard();
    TSiteWeightGuard(const TSiteWeightGuard&) = delete;
    TSiteWeightGuard& operator=(const TSiteWeightGuard&) = delete;

private:
    TSubstitutionModel& FModel;
};

class TClockBootstrap {
public:
    // Sums for a tree of n taxa; weights sized for the sites (entries 1..S).
    TClockBootstrap(std::int32_t n, std::int32_t sites);

    // The weights of one resample: S sites drawn uniformly from 1..S.
    std::vector<std::int32_t>& Resample(TRandomState& random);
    std::vector<std::int32_t>& Weights() { return FWeights; }
    // "Bootstrapping ML clock tree (r/reps)" and its percentage.
    static std::string Status(std::int32_t r, std::int32_t reps);
    static std::int32_t Percent(std::int32_t r, std::int32_t reps);
    // Adds the heights of the internal nodes and the rates of every node.
    void Add(const TMLTree& tree);
    std::int32_t Replicates() const { return FCount; }
    // Over the replicates that ran (0 when none did); rounding that leaves a
    // variance just below 0 counts as 0.
    long double HeightVariance(std::int32_t k) const;
    long double RateVariance(std::int32_t i) const;

private:
    std::int32_t FN;
    std::int32_t FSites;
    std::vector<std::int32_t> FWeights;
    std::vector<long double> FSumH, FSumH2, FSumR, FSumR2;
    std::int32_t FCount = 0;
};

} // namespace zelk
