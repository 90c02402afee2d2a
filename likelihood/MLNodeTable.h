// The values of a clock tree's or a timetree's node table as the analyzer
// computed them: one entry per node of the likelihood tree, the tips 0..N-1
// first, then the internal nodes N..2N-2. The text of the table is made from
// them by the launcher's side.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelk {

struct TMLNodeValues {
    std::int32_t Index = 0;
    // The children's indices; -1 at a tip.
    std::int32_t Des1 = -1;
    std::int32_t Des2 = -1;
    long double Height = 0;
    long double HeightSE = 0;
    long double Rate = 0;
    // The bootstrap error of the rate (0 without replicates).
    long double RateSE = 0;
    // The timetree's time of an internal node and its 95% interval (earlier
    // bound first on a sampling-time scale); none on an outgroup lineage.
    bool HasTime = false;
    long double Time = 0;
    long double TimeLower = 0;
    long double TimeUpper = 0;
    double DataCoverage = 0;
};

struct TMLNodeTable {
    // The clock tree's heights (and rates unless the clock is global), or the
    // timetree's relative and divergence times.
    enum TKind { nkClockTree, nkRelTime };
    TKind Kind = nkClockTree;
    std::int32_t NoOfTips = 0;
    bool GlobalClock = false;
    // Rate errors from bootstrap replicates.
    bool Bootstrapped = false;
    std::vector<TMLNodeValues> Nodes;
};

// Raises "The table needs N taxon names; M given." for fewer names than tips.
void CheckNodeTableNames(const std::vector<std::string>& names, std::int32_t noOfTips);

} // namespace zelk
