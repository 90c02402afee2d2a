// The values of the likelihood runs on the launcher's side (GUI thread): the
// input a run is given, made from the analysis and its options, and what a
// run left, written into the analysis by its completion object.
#pragma once

#include "divtime/MRelTimeML.h"
#include "likelihood/MLRunValues.h"

namespace zelk {

class TAnalysisInfo;
class TRelTimeMLThread;

// The data, the options and the model choice of the analysis (which records
// its gamma categories, SubstitutionModelChoice).
TMLRunInput MLRunInputOf(TAnalysisInfo& analysis);

// The run's analyzer, tree list, partitions, clock settings, clock-test
// results and clock-tree table into the analysis, each when the run left
// one; the texts of the results and the table are made here.
void RecordMLRunResult(TAnalysisInfo& analysis, TMLRunResult& result);

// The likelihood RelTime input: the likelihood input, the clock level, and
// the analysis' tree list, which moves into it, with the analysis' analyzer
// when the run is to drive it (the analysis gets them back from the result).
TRelTimeMLInput RelTimeMLInputOf(TAnalysisInfo& analysis, bool driveAnalyzer);

// The likelihood run's result, then the RelTime table (its text made here)
// and merge switch; the analysis lets its sequences go when the run's
// analyzer holds its own.
void RecordRelTimeMLResult(TAnalysisInfo& analysis, TRelTimeMLThread& thread);

} // namespace zelk
