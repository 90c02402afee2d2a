/*
 * Carries values between an analysis and its likelihood runs. The two input functions gather the
 * data and options before a run, and the two record functions write back what it left, turning
 * figures and tables into text. The RelTime pair builds on the plain pair. The tree list, and on
 * request the analyzer, leave the analysis for the run and return when its result is recorded.
 */
#include "launch/MLRunValues.h"

#include <utility>

#include "launch/MLNodeTables.h"
#include "launch/MLResultTables.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "options/MAnalysisInfo.h"
#include "options/MSubstitutionModelFactory.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

bool PackHas(const TAnalysisInfo& analysis, TTreeType type) {
    // Without a tree pack every question is answered no, so the run gets no user tree, no clock
    // tree and search level 1.
    return analysis.MyTreePack && analysis.MyTreePack->HasTreeType(type);
}

} // namespace

TMLRunInput MLRunInputOf(TAnalysisInfo& a) {
    TMLRunInput input;
    input.Seqs = a.MySeqStrings;
    input.Names = a.MyOtuNames;
    input.UseUserTree = PackHas(a, ttUserTree);
    input.UserNewickTree = a.MyUserNewickTree;
    input.Model = SubstitutionModelChoice(a);
    input.Threads = a.MyNumThreadsToUse;
    input.BLenFilter = a.MLBLensFilter;
    // The fast SPR type is asked first and wins if both are present.
    input.SearchLevel = PackHas(a, ttSPRFast) ? 3 : PackHas(a, ttSPRExtensive) ? 5 : 1;
    input.InitialTreeMethod = a.MyInitialTreeMethod;
    input.BootReps = a.BootReps();
    // The tree options' seed, as the distance and parsimony runs take it.
    input.RandomSeed = a.MyTreePack ? a.MyTreePack->RandSeed() : 1;
    input.Operation = a.InitialUsrOperation();
    input.ClockTree = PackHas(a, ttClock);
    input.ClockType = a.ClockType;
    return input;
}

void RecordMLRunResult(TAnalysisInfo& a, TMLRunResult& r) {
    if (r.Trees)
        a.MyOriTreeList = std::move(r.Trees);
    if (r.Analyzer)
        a.MyMLAnalyzer = std::move(r.Analyzer);
    if (r.BootPartitions)
        a.MyBootPartitionList = std::move(r.BootPartitions);
    if (r.ClockType)
        a.ClockType = *r.ClockType;
    if (r.ClockLevel)
        a.ClockLevel = *r.ClockLevel;
    // Tests whether the run left a setting, not its value: a stored false still records type 0 and
    // marks the clock type as set.
    if (r.GlobalClock) {
        a.GlobalClockType = *r.GlobalClock ? 1 : 0;
        a.ClockTypeSet = true;
    }
    if (r.ClockTest) {
        const TMLClockTestResults t = ClockTestResultTexts(*r.ClockTest);
        a.FLogLWClock = t.LogLikelihoodWithClock;
        a.FLoglWoClock = t.LogLikelihoodWithoutClock;
        a.InvarWClock = t.InvarWithClock;
        a.GammaWClock = t.GammaWithClock;
        a.InvarWoClock = t.InvarWithoutClock;
        a.GammaWoClock = t.GammaWithoutClock;
        a.FullMdlName = t.FullModelName;
        a.DegreesOfFreedom = t.DegreesOfFreedom;
        a.MolClockTest = t.MolecularClockTest;
    }
    if (r.ClockTreeTable)
        a.MyExtraLines = NodeTableLines(*r.ClockTreeTable);
}

TRelTimeMLInput RelTimeMLInputOf(TAnalysisInfo& a, bool driveAnalyzer) {
    TRelTimeMLInput input;
    input.ML = MLRunInputOf(a);
    input.ClockLevel = a.ClockLevel;
    // From here the analysis has no tree list until a result brings one back.
    input.Trees = a.MyOriTreeList.release();
    if (driveAnalyzer)
        input.Analyzer = a.MyMLAnalyzer.release();
    return input;
}

void RecordRelTimeMLResult(TAnalysisInfo& a, TRelTimeMLThread& thread) {
    // Goes first, so the analyzer is back in place before the sequences are dropped. The swap at
    // the end frees their memory, which clear() need not do.
    RecordMLRunResult(a, thread.Result());
    TRelTimeMLResult& r = thread.RelTimeResult();
    if (r.Table)
        a.SetResultTable(NodeTableLines(*r.Table));
    if (r.MergeRates)
        a.MergeRates = *r.MergeRates;
    // The analyzer keeps its own copy: the analysis lets its strings go.
    if (r.SequencesReleased)
        std::vector<std::string>().swap(a.MySeqStrings);
}

} // namespace zelk
