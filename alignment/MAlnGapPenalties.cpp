/*
 * Turns the alignment rows of one profile into a gap opening and a gap extension penalty per
 * position, stored in the profile's rows. The percent identity of the rows decides which group of
 * adjustments applies, then per-column tables are filled: gap counts, window identity, residue
 * weights and hydrophilic shares. The gap counts become signed marks, positive inside a gapped run
 * and negative near one, and the final loop combines marks and tables into the two penalties. The
 * end rows are set last because they may overwrite what that loop wrote.
 */
#include "alignment/MAlnGapPenalties.h"

#include <algorithm>
#include <cstring>

namespace zelk {

namespace {

constexpr double ReducedGap = 1.0;
// Halves the extension penalty in columns that already hold a gap; the product is truncated, so an
// E of 5 becomes 2.
constexpr double ExtensionFactor = 0.5;
constexpr std::int32_t VariableZoneThreshold = 60;
constexpr std::int32_t HydrophilicRun = 4;
constexpr std::int32_t VariableZoneMinimum = 50;

bool IsGap(std::uint8_t code) {
    return code > MaxResidueCode;
}
bool IsResidue(std::uint8_t code) {
    return code <= MaxResidueCode;
}

// The residue test comes first because a gap code must not be used as an index into
// ResidueLetters.
bool IsHydrophilic(std::uint8_t code) {
    return IsResidue(code) && std::strchr(HydrophilicResidues, ResidueLetters[code]) != nullptr;
}

// 180 minus the residue's gap value, 0 for residues outside the table.
std::int32_t ResidueGapWeight(std::uint8_t code) {
    if (!IsResidue(code))
        return 0;
    // The offset of the letter found is also the index of its value, so the letter and value
    // tables must keep the same order.
    const char* p = std::strchr(ResidueSpecificGapLetters, ResidueLetters[code]);
    return p == nullptr ? 0 : 180 - ResidueSpecificGapValues[p - ResidueSpecificGapLetters];
}

using TRows = std::vector<TCodeRow>;

std::uint8_t CodeAt(const TRows& rows, std::int32_t r, std::int32_t j) {
    return rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)];
}

// The percent identity of a pair of rows over the residues of the first; 0
// unless there are exactly two rows.
std::int32_t PairIdentityPercent(const TRows& rows, std::int32_t L) {
    // A result of 0 falls below VariableZoneThreshold, so a profile of one row or of three and
    // more never takes the variable zone branch.
    if (rows.size() != 2)
        return 0;
    std::int32_t counted = 0, same = 0;
    for (std::int32_t j = 0; j < L; ++j)
        if (CodeAt(rows, 0, j) < MaxResidueCode) {
            // The code MaxResidueCode itself is left out here, although IsResidue accepts it. A
            // gap in the second row still counts as a mismatch: 4 counted residues with 2 matches
            // and 1 gap opposite give 50.
            ++counted;
            if (CodeAt(rows, 0, j) == CodeAt(rows, 1, j))
                ++same;
        }
    if (counted == 0)
        return 0;
    return static_cast<std::int32_t>(100.0f * static_cast<float>(same) /
                                     static_cast<float>(counted));
}

// Which adjustments shape the penalties: the template alone, the variable
// zones of a close pair, or the hydrophilic, residue-specific and gap-distance
// rules.
struct TAdjustments {
    bool VariableZones = false;
    bool Hydrophilic = false;
    bool ResidueSpecific = false;
    std::int32_t GapDistance = 0;
};

// The three cases exclude each other. At an identity of 60 the residue rules still apply, at 61
// the variable zones do. Where GapDistance stays 0, GapMarks returns plain gap counts and no
// position gets a negative mark.
TAdjustments AdjustmentsFor(const TGapSettings& settings, std::int32_t pcid) {
    TAdjustments a;
    if (settings.StructPenalties) {
        // The template alone shapes the penalties.
    } else if (settings.NoVariablePenalties || pcid <= VariableZoneThreshold) {
        a.Hydrophilic = settings.HydrophilicPenalty;
        a.ResidueSpecific = settings.ResidueSpecificPenalty;
        a.GapDistance = settings.GapSeparationDistance;
    } else {
        a.VariableZones = true;
    }
    return a;
}

// gaps[j]: the rows with a gap at j, end gaps left out unless they count.
void CountGaps(const TRows& rows, std::int32_t L, bool endGapsCount,
               std::vector<std::int32_t>& gaps) {
    // The extra entry at L stays 0, and whatever the caller's vector held before is discarded.
    gaps.assign(static_cast<std::size_t>(L) + 1, 0);
    const auto n = static_cast<std::int32_t>(rows.size());
    for (std::int32_t r = 0; r < n; ++r) {
        std::int32_t is = 0, ie = L;
        if (!endGapsCount) {
            while (is < L && IsGap(CodeAt(rows, r, is)))
                ++is;
            // Bounding the trailing scan by L - is keeps a row of nothing but gaps from being
            // scanned twice; it ends with is and ie both at L and adds nothing. For "--AC-G-" is
            // becomes 2 and ie 6, so only position 4 is counted.
            std::int32_t trailing = 0;
            while (trailing < L - is && IsGap(CodeAt(rows, r, L - 1 - trailing)))
                ++trailing;
            ie = L - trailing;
        }
        for (std::int32_t j = is; j < ie; ++j)
            if (IsGap(CodeAt(rows, r, j)))
                ++gaps[static_cast<std::size_t>(j)];
    }
}

// The percent identity of the first two rows in a window of ten around each
// position (at least VariableZoneMinimum; 100 where the window has no pair of
// residues).
void FillVariableZones(const TRows& rows, std::int32_t L, std::vector<std::int32_t>& V) {
    for (std::int32_t j = 0; j < L; ++j) {
        std::int32_t sum = 0, t = 0;
        // The window reaches five positions back and four ahead, and is cut short at both ends of
        // the alignment.
        for (std::int32_t k = j - 5; k <= j + 4; ++k)
            if (k >= 0 && k < L && IsResidue(CodeAt(rows, 0, k)) && IsResidue(CodeAt(rows, 1, k))) {
                sum += CodeAt(rows, 0, k) == CodeAt(rows, 1, k) ? 1 : 0;
                ++t;
            }
        // Adding t to the matches puts the result halfway between the identity and 100: 6 matches
        // in 10 pairs give 16 * 100 / 20 = 80, and no match gives 50.
        std::int32_t v = sum + t;
        v = t > 0 ? static_cast<std::int32_t>(v * 100.0 / (2.0 * t)) : 100;
        V[static_cast<std::size_t>(j)] = std::max(v, VariableZoneMinimum);
    }
}

// The mean residue-specific gap weight of each position's column.
void FillResidueWeights(const TRows& rows, std::int32_t L, std::vector<std::int32_t>& P) {
    const auto n = static_cast<std::int32_t>(rows.size());
    for (std::int32_t j = 0; j < L; ++j) {
        std::int32_t sum = 0;
        for (std::int32_t r = 0; r < n; ++r)
            sum += ResidueGapWeight(CodeAt(rows, r, j));
        // Gaps add 0 to the sum but still count in n, so they pull the mean down: weights 90 and
        // 60 with one gap give 150 / 3 = 50.
        P[static_cast<std::size_t>(j)] = n > 0 ? sum / n : 0;
    }
}

// The share (in whole hundredths) of the rows that sit in a hydrophilic run
// of at least HydrophilicRun residues at each position.
void FillHydrophilicRuns(const TRows& rows, std::int32_t L, std::vector<std::int32_t>& H) {
    // H must come in zeroed, since the runs of each row are added to it.
    const auto n = static_cast<std::int32_t>(rows.size());
    for (std::int32_t r = 0; r < n; ++r) {
        std::int32_t j = 0;
        while (j < L) {
            if (!IsHydrophilic(CodeAt(rows, r, j))) {
                ++j;
                continue;
            }
            std::int32_t end = j;
            while (end < L && IsHydrophilic(CodeAt(rows, r, end)))
                ++end;
            // A gap ends a run. Three hydrophilic residues leave no trace, while four mark all
            // four positions.
            if (end - j >= HydrophilicRun)
                for (std::int32_t k = j; k < end; ++k)
                    H[static_cast<std::size_t>(k)] += 100;
            j = end;
        }
    }
    // One row of three gives 33. The caller tests for at least 1, so in up to 100 rows a single
    // row with a run is enough.
    for (std::int32_t j = 0; j < L; ++j)
        H[static_cast<std::size_t>(j)] =
            static_cast<std::int32_t>(static_cast<double>(H[static_cast<std::size_t>(j)]) / n);
}

// The gap mark of each position: the gap count inside a gapped run, -1..-gd
// for the positions up to gd before and after a run, 0 elsewhere. Without a
// gap distance (or for DNA) the marks are the gap counts.
std::vector<std::int32_t> GapMarks(const std::vector<std::int32_t>& gaps, std::int32_t L,
                                   std::int32_t gd, bool isDNA) {
    std::vector<std::int32_t> gp(static_cast<std::size_t>(L) + 1, 0);
    const auto gapsAt = [&](std::int32_t j) { return gaps[static_cast<std::size_t>(j)]; };
    if (isDNA || gd < 1) {
        for (std::int32_t j = 0; j < L; ++j)
            gp[static_cast<std::size_t>(j)] = gapsAt(j);
        return gp;
    }
    std::int32_t i = 0;
    while (i < L) {
        if (gapsAt(i) == 0) {
            gp[static_cast<std::size_t>(i)] = 0;
            ++i;
            continue;
        }
        // With gd = 4 the three positions before the run get -3, -2, -1. They replace marks left
        // after an earlier run: with gaps at 0 and 5 only, positions 1 to 4 end as -1, -3, -2, -1.
        for (std::int32_t k = -gd + 1; k <= -1; ++k)
            if (i + k >= 0 && i + k < L && gapsAt(i + k) == 0)
                gp[static_cast<std::size_t>(i + k)] = k;
        while (i < L && gapsAt(i) > 0) {
            gp[static_cast<std::size_t>(i)] = gapsAt(i);
            ++i;
        }
        std::int32_t k = 0;
        // Up to gd positions after the run get -1, -2 and so on, stopping early at the next gapped
        // column or at the end.
        for (; k < gd; ++k) {
            if (i + k >= L || gapsAt(i + k) > 0)
                break;
            gp[static_cast<std::size_t>(i + k)] = -k - 1;
        }
        // The scan resumes past the marks after the run, so its
        // farthest mark stays set (clustalw's rule; a resumption on that
        // mark would clear it).
        i += k;
    }
    return gp;
}

} // namespace

TGapSettings GapSettingsOf(const TClustalWThread& thread, std::int32_t profile) {
    TGapSettings s;
    const TAlnSettings& a = thread.Settings();
    s.IsDNA = thread.IsDNA;
    s.NoVariablePenalties = a.NoVariablePenalties;
    s.HydrophilicPenalty = a.HydrophilicPenalty;
    s.ResidueSpecificPenalty = a.ResidueSpecificPenalty;
    s.EndGapSeparation = a.EndGapSeparation;
    s.EndGapPenalties = a.EndGapPenalties;
    s.GapSeparationDistance = a.GapSeparationDistance;
    // Any profile number other than 1 selects the second profile's settings; the template below
    // must follow the same choice.
    s.StructPenalties = profile == 1 ? a.StructPenalties1 : a.StructPenalties2;
    s.Template = profile == 1 ? thread.Template1 : thread.Template2;
    return s;
}

// The profile must already hold at least L + 1 rows, because position j is written to row j + 1
// and row 0 is set as well.
void ComputeGapCoefficients(const TGapSettings& settings, const std::vector<TCodeRow>& rows,
                            std::int32_t L, std::int32_t G, std::int32_t E,
                            std::vector<std::int32_t>& gaps, TProfile& profile) {
    const auto n = static_cast<std::int32_t>(rows.size());
    const TAdjustments adjust = AdjustmentsFor(settings, PairIdentityPercent(rows, L));
    const bool variableZones = adjust.VariableZones, hydrophilic = adjust.Hydrophilic,
               residueSpecific = adjust.ResidueSpecific;
    const std::int32_t gd = adjust.GapDistance;
    CountGaps(rows, L, settings.EndGapSeparation || settings.EndGapPenalties, gaps);

    const auto size = static_cast<std::size_t>(L) + 1;
    // The defaults are neutral for V, where 100 means a factor of 1, and for H, where 0 means no
    // run.
    std::vector<std::int32_t> V(size, 100), P(size, 0), H(size, 0);
    if (!settings.IsDNA) {
        if (variableZones && n >= 2)
            FillVariableZones(rows, L, V);
        if (residueSpecific)
            FillResidueWeights(rows, L, P);
        if (hydrophilic)
            FillHydrophilicRuns(rows, L, H);
    }

    const std::vector<std::int32_t> gp = GapMarks(gaps, L, gd, settings.IsDNA);
    const auto gapsAt = [&](std::int32_t j) { return gaps[static_cast<std::size_t>(j)]; };

    for (std::int32_t j = 0; j < L; ++j) {
        TProfileRow& row = profile[static_cast<std::size_t>(j) + 1];
        const std::int32_t mark = gp[static_cast<std::size_t>(j)];
        std::int32_t opening = 0, extension = 0;
        if (mark >= 1) {
            // Opening shrinks with the share of gapped rows: with G = 1000 and 1 gap in 4 rows it
            // is 750. A column gapped in all rows gives 0, which the floor of 1 below raises.
            opening =
                static_cast<std::int32_t>(static_cast<double>(n - gapsAt(j)) / n * ReducedGap * G);
            extension = static_cast<std::int32_t>(E * ExtensionFactor);
        } else {
            if (settings.IsDNA) {
                opening = G;
            } else {
                double w = 1.0;
                bool isHydrophilic = false;
                if (variableZones)
                    w = V[static_cast<std::size_t>(j)] / 100.0;
                if (hydrophilic && H[static_cast<std::size_t>(j)] >= 1) {
                    w *= 0.5;
                    isHydrophilic = true;
                }
                // A hydrophilic position keeps its halved penalty and skips the residue weight.
                // With G = 1000 it opens at 500, while another position with a mean weight of 150
                // opens at 1500.
                if (residueSpecific && !isHydrophilic)
                    w = static_cast<float>(P[static_cast<std::size_t>(j)]) / 100.0f *
                        static_cast<float>(w);
                opening = static_cast<std::int32_t>(static_cast<float>(G) * static_cast<float>(w));
            }
            extension = E;
            if (mark < 0) {
                // A negative mark implies gd >= 1, so the division is defined. With gd = 4 the
                // factor falls from 3.5 at mark -1 to 2 at mark -4, making a new gap close to an
                // existing one dearer.
                const float factor =
                    static_cast<float>(mark + gd) * 2.0f / static_cast<float>(gd) + 2.0f;
                opening = static_cast<std::int32_t>(static_cast<float>(opening) * factor);
            }
        }
        // The template may be shorter than the profile; positions past its end, and characters
        // other than 1 to 9, leave the penalties as they are. A '3' turns 750 into 2250.
        if (settings.StructPenalties && static_cast<std::size_t>(j) < settings.Template.size()) {
            const char mark = settings.Template[static_cast<std::size_t>(j)];
            if (mark >= '1' && mark <= '9') {
                opening *= mark - '0';
                extension *= mark - '0';
            }
        }
        // The floor comes after all the scaling, so truncation to 0 cannot leave an inner position
        // with free gaps.
        row[GapColumn] = std::max(1, opening);
        row[LengthColumn] = std::max(1, extension);
    }
    // This has to follow the loop: without end gap penalties, row L loses the values just stored
    // for the last position, and its zeros bypass the floor. With them, row L keeps those values
    // and only row 0 is set to the plain G and E.
    if (settings.EndGapPenalties) {
        profile[0][GapColumn] = G;
        profile[0][LengthColumn] = E;
    } else {
        profile[0][GapColumn] = profile[0][LengthColumn] = 0;
        profile[static_cast<std::size_t>(L)][GapColumn] = 0;
        profile[static_cast<std::size_t>(L)][LengthColumn] = 0;
    }
}

} // namespace zelk
