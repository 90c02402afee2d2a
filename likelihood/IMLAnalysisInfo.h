// What the maximum-likelihood threads read and write of the analysis they
// run: the data, the options they are started with, the substitution model
// the options choose, and the places their results go. The options layer's
// analysis information implements it; the thread finds it on its progress
// reporter (TRuntimeProgress::RunAnalysis). Tests implement it with a fake.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/IRunAnalysis.h"
#include "core/MDistTreeDlgOption.h"
#include "core/MTreeTypes.h"
#include "core/ZelkConsts.h"

namespace zelk {

class TGammaRateVariationModel;
class TMLTreeAnalyzer;
class TTreeList;

// The results of the molecular-clock test, as the analysis shows them.
struct TMLClockTestResults {
    std::string LogLikelihoodWithClock;
    std::string LogLikelihoodWithoutClock;
    std::string InvarWithClock;
    std::string GammaWithClock;
    std::string InvarWithoutClock;
    std::string GammaWithoutClock;
    std::string FullModelName;
    std::string DegreesOfFreedom;
    std::string MolecularClockTest; // the p-value
};

class IMLAnalysisInfo : public IRunAnalysis {
public:
    // The substitution model the options choose (class, rate categories,
    // invariant sites), its parameters taken from the analysis's sequences
    // and its thread count from the analysis; the "Status" row shows
    // "Setting model parameters" first when showStatus. Raises an Exception
    // when no model applies. Called on the worker thread.
    virtual std::unique_ptr<TGammaRateVariationModel> CreateSubstitutionModel(bool showStatus) = 0;

    // ---- Data ----
    virtual std::int32_t NoOfSeqs() const = 0;
    virtual std::int32_t NoOfSites() const = 0;
    // The aligned sequences, one string per taxon.
    virtual const std::vector<std::string>& SeqStrings() const = 0;
    // The taxon names, in sequence order.
    virtual const std::vector<std::string>& OtuNames() const = 0;
    // The user tree as Newick text (empty when none was loaded).
    virtual const std::string& UserNewickTree() const = 0;

    // ---- Options ----
    virtual TDistTreeDlgOption InitialUsrOperation() const = 0;
    // Whether the tree pack holds the type.
    virtual bool HasTreeType(TTreeType type) const = 0;
    // The tree pack's initial-tree method: 0, 1, 3 or 4; any other value
    // raises "Invalid value given for TTreePack.FMLInitialTreesMethod.".
    virtual void SetMLInitialTreesMethod(std::int32_t method) = 0;
    // The analysis's ML initial-tree method (the analyzer's InitialTreeOption).
    virtual std::int32_t MLInitialTreeMethod() const = 0;
    // The number of threads the user asked for.
    virtual std::int32_t NumThreadsToUse() const = 0;
    // The ML branch-length filter; -1 when not set.
    virtual long double MLBLensFilter() const = 0;
    virtual std::int32_t BootReps() const = 0;

    // ---- Results ----
    // A new, empty tree list for the input and result trees replaces the
    // analysis's list; the reference stays valid until the next call.
    virtual TTreeList& NewTreeList() = 0;
    // The current tree list (null before the first NewTreeList).
    virtual TTreeList* TreeList() = 0;
    // The run's analyzer: the analysis owns it from here on and keeps it for
    // the result displays; it outlives the thread that made it.
    virtual void SetMLAnalyzer(std::unique_ptr<TMLTreeAnalyzer> analyzer) = 0;
    virtual TMLTreeAnalyzer* MLAnalyzer() const = 0;
    virtual TClockType ClockType() const = 0;
    virtual void SetClockType(TClockType type) = 0;
    virtual void SetClockLevel(TClockLevel level) = 0;
    virtual void SetGlobalClock(bool value) = 0;
    virtual void SetClockTestResults(const TMLClockTestResults& results) = 0;
    // The clock tree's node table, kept for the display.
    virtual void SetClockTreeTable(std::vector<std::string> lines) = 0;
};

} // namespace zelk
