// The settings a maximum-likelihood analyzer is made with: its creator fills
// them in first and hands them to the constructor, which reads them from then
// on (TMLTreeAnalyzer::Settings).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/ZelkVerConsts.h"

namespace zelk {

struct TMLAnalyzerSettings {
    // The machine's processor count (below 1 when unknown): no more threads
    // are used than these.
    std::int32_t ProcessorCount = GetNoOfProcessors();
    // The threads asked for, lowered to the processor count when that is
    // known and smaller; unset: the processor count.
    std::optional<std::int32_t> NoOfThreads;
    // The seed of the bootstrap resamples; unset: one from the machine's
    // random device.
    std::optional<std::int32_t> RandomSeed;
    // The search's branch-swap filter, in standard errors of a path's length.
    long double BLenFilter = 3.5L;
    // The method of the initial tree (TMLTreeAnalyzer::Initialize).
    std::int32_t InitialTreeOption = 4;
    // The discrete gamma categories of the model test's candidates.
    std::int32_t NoOfRates = 5;
    // The depth of the search's rearrangements.
    std::int32_t SearchLevel = 2;
    // The optimisation's rounds, and the gain in log likelihood below which
    // it stops.
    std::int32_t MaxIter = 20;
    long double DeltaL = 1e-6L;
    // A clock tree of one global rate, and its level of the rate test.
    bool IsGlobalClock = false;
    std::int32_t GlobalClockLevel = 2;
    // One sampling time per sequence; empty: one zero per sequence.
    std::vector<long double> SamplingTimes;
};

} // namespace zelk
