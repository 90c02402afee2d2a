// Random letters, positions and counts for the data the tests and benchmarks
// make from the portable generator's stream: the whole part of n * Ran1,
// drawn again when it equals n. The data stay the same whatever the engines
// draw their indices and resamples from.
#pragma once

#include <cstdint>

#include "core/ZelkUtils_Math.h"

namespace zelk::testing {

inline std::int32_t Ran1Index(TRandomState& state, std::int32_t n) {
    std::int32_t index;
    do
        index = static_cast<std::int32_t>(n * Ran1(state));
    while (index == n);
    return index;
}

} // namespace zelk::testing
