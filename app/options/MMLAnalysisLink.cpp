/*
 * Forwards the calls of the likelihood threads to the analysis object it refers to, and stores
 * their results there. It keeps no data of its own, so each change is at once visible to other
 * users of that analysis.
 */
#include "app/options/MMLAnalysisLink.h"

#include "app/options/MSubstitutionModelFactory.h"
#include "likelihood/MLGammaModel.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "trees/MTreeList.h"

namespace zelk {

std::unique_ptr<TGammaRateVariationModel>
TMLAnalysisLink::CreateSubstitutionModel(bool showStatus) {
    // The qualification is needed: a plain call would find this member and not the factory
    // function in the namespace.
    return zelk::CreateSubstitutionModel(FAnalysis, showStatus);
}

bool TMLAnalysisLink::HasTreeType(TTreeType type) const {
    // Without a tree pack no type is present, so the answer is false.
    return FAnalysis.MyTreePack && FAnalysis.MyTreePack->HasTreeType(type);
}

void TMLAnalysisLink::SetMLInitialTreesMethod(std::int32_t method) {
    if (FAnalysis.MyTreePack)
        FAnalysis.MyTreePack->SetMLInitialTreesMethod(method);
}

// Replaces the analysis's earlier list, so a pointer taken from TreeList() before this call must
// be fetched again.
TTreeList& TMLAnalysisLink::NewTreeList() {
    FAnalysis.MyOriTreeList = std::make_unique<TTreeList>();
    return *FAnalysis.MyOriTreeList;
}

// Ownership passes to the analysis, and MLAnalyzer() then gives out the plain pointer.
void TMLAnalysisLink::SetMLAnalyzer(std::unique_ptr<TMLTreeAnalyzer> analyzer) {
    FAnalysis.MyMLAnalyzer = std::move(analyzer);
}

void TMLAnalysisLink::SetGlobalClock(bool value) {
    FAnalysis.GlobalClockType = value ? 1 : 0;
    // Set for false as well, to record that a choice was made.
    FAnalysis.ClockTypeSet = true;
}

void TMLAnalysisLink::SetClockTestResults(const TMLClockTestResults& results) {
    FAnalysis.FLogLWClock = results.LogLikelihoodWithClock;
    FAnalysis.FLoglWoClock = results.LogLikelihoodWithoutClock;
    FAnalysis.InvarWClock = results.InvarWithClock;
    FAnalysis.GammaWClock = results.GammaWithClock;
    FAnalysis.InvarWoClock = results.InvarWithoutClock;
    FAnalysis.GammaWoClock = results.GammaWithoutClock;
    FAnalysis.FullMdlName = results.FullModelName;
    FAnalysis.DegreesOfFreedom = results.DegreesOfFreedom;
    FAnalysis.MolClockTest = results.MolecularClockTest;
}

void TMLAnalysisLink::SetClockTreeTable(std::vector<std::string> lines) {
    FAnalysis.MyExtraLines = std::move(lines);
}

} // namespace zelk
