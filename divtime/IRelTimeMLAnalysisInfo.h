// What the likelihood RelTime threads read and write of the analysis beyond
// what every maximum-likelihood thread does: the clock level of the rate
// test, the merge switch of the result display, the result table, and the
// sequences, which the analysis may drop once the analyzer holds its own.
// The thread finds it on its progress reporter, as the other ML threads do,
// or is given it by the launcher.
#pragma once

#include <string>
#include <vector>

#include "core/ZelkConsts.h"
#include "likelihood/IMLAnalysisInfo.h"

namespace zelk {

class IRelTimeMLAnalysisInfo : public IMLAnalysisInfo {
public:
    virtual TClockLevel ClockLevel() const = 0;
    virtual void SetMergeRates(bool value) = 0;
    // The result text table: its lines replace the analysis's.
    virtual void SetResultTable(std::vector<std::string> lines) = 0;
    // The analyzer has its own copy of the sequences from here on.
    virtual void ReleaseSequences() = 0;
};

} // namespace zelk
