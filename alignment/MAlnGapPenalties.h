// Position-specific gap penalties of one profile: lowered where the profile
// has gaps, raised next to them, lowered in hydrophilic runs and scaled by
// residue-specific gap frequencies.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "alignment/MAlnThread.h"

namespace zelk {

inline constexpr std::int32_t GapColumn = 32;    // gap opening of a profile row
inline constexpr std::int32_t LengthColumn = 33; // gap extension of a profile row
using TProfileRow = std::array<std::int32_t, 34>;
using TProfile = std::vector<TProfileRow>; // rows 0..length + 1; position j is row j + 1

// The settings the penalties read.
struct TGapSettings {
    bool IsDNA = false;
    bool NoVariablePenalties = true;
    bool HydrophilicPenalty = true;
    bool ResidueSpecificPenalty = true;
    bool EndGapSeparation = false;
    bool EndGapPenalties = false;
    std::int32_t GapSeparationDistance = 4;
    // The profile's gap-penalty template is on: a digit 1..9 at a position
    // multiplies both penalties there; the other adjustments are off.
    bool StructPenalties = false;
    std::string Template;
};
// The settings of profile 1 or 2 of a join.
TGapSettings GapSettingsOf(const TClustalWThread& thread, std::int32_t profile);

// Fills gaps[0..L-1] and the GapColumn / LengthColumn of profile rows 0..L
// from the rows (each holding L codes) and the coefficients G and E.
void ComputeGapCoefficients(const TGapSettings& settings, const std::vector<TCodeRow>& rows,
                            std::int32_t L, std::int32_t G, std::int32_t E,
                            std::vector<std::int32_t>& gaps, TProfile& profile);

} // namespace zelk
