// Rounding to the nearest whole number, a half going to the even neighbour
// (0.5 -> 0, 1.5 -> 2, -2.5 -> -2): the rounding of the progress percentages,
// replicate counts and whole-number table cells. Unlike std::nearbyint it does
// not depend on the floating-point rounding mode; in the default mode the two
// agree on every value.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>

namespace zelk {

// x must be finite and its rounding must fit Int. Every double is a long
// double exactly, so a double argument is rounded as it stands.
template <std::integral Int = std::int32_t> Int RoundHalfEven(long double x) {
    const long double below = std::floor(x);
    const long double rest = x - below; // exact: the fraction of x
    if (rest > 0.5L || (rest == 0.5L && std::fmod(below, 2.0L) != 0.0L))
        return static_cast<Int>(below + 1.0L);
    return static_cast<Int>(below);
}

} // namespace zelk
