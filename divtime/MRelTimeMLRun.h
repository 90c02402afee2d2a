// Likelihood RelTime on the calling thread, in two steps: the
// maximum-likelihood fit of the user tree (the first tree of the list), then
// the timetree from the analyzer's clock-tree machinery, without
// calibrations or with tip sampling times, anchored by divergence-time
// calibrations, or for the calibration test. The timetree and the ML tree go
// to the head of the list; the table's values and both models' figures
// are kept.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/TProgressFunc.h"
#include "likelihood/MLRunValues.h"

namespace zelk {

class TMLTreeAnalyzer;
class TTreeList;

inline constexpr const char* OptimizingUserTreeStatus = "Optimizing user tree";
inline constexpr const char* ConstructingTimetreeStatus = "Constructing timetree";
inline constexpr const char* AnchoringTimetreeStatus = "Anchoring timetree";
inline constexpr const char* UnableToCalculateDivTimesMsg =
    "Unable to calculate divergence times. Please check the provided calibration constraints";

class TRelTimeMLRun {
public:
    enum TKind { rkPlain, rkAnchored, rkCalTest };

    // The run of a kind on the analyzer (its tree the list's first) and the
    // list.
    TRelTimeMLRun(TMLTreeAnalyzer& analyzer, TTreeList& trees, TKind kind);

    // The user tree's fit: its lengths, with optimizeAll also the model's
    // parameters (reported as "Optimizing user tree", which all but the
    // anchored run show first). False when stopped.
    bool FitUserTree(bool optimizeAll, const TProgressFunc& progress);
    // The status row of the timetree step: "Constructing timetree", or the
    // bootstrap timetrees' with replicates.
    std::string TimetreeStatus(std::int32_t bootReps) const;
    // The timetree (bootReps replicates) with the data coverage of its nodes,
    // the values of its table, and both models' figures. Sampling times of
    // every taxon give the RelTime table (not for the anchored run, which
    // takes the calibration arrays). Raises UnableToCalculateDivTimesMsg
    // when the calibrations cannot be met.
    void BuildTimetree(const std::vector<std::string>& names, std::int32_t bootReps,
                       bool mergeRates, std::span<const long double> samplingTimes,
                       std::vector<long double>* minTimes, std::vector<long double>* maxTimes,
                       const TProgressFunc& progress);

    // The values of the timetree's table, with the names and labels to
    // show them with.
    TMLNodeTableResult Table;
    TMLClockFits Results;
    // Set once the analyzer holds the only copy of the sequences needed.
    bool SequencesReleased = false;

private:
    TMLTreeAnalyzer& FAnalyzer;
    TTreeList& FTrees;
    TKind FKind;
};

} // namespace zelk
