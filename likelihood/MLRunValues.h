// The values a likelihood run is given and leaves. The launcher makes the
// input on the GUI thread from the analysis and its options; the run's thread
// owns it and fills the result; the completion object, on the GUI thread
// again, writes the result into the analysis.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/MDistTreeDlgOption.h"
#include "core/ZelkConsts.h"
#include "likelihood/MLAnalyzerSettings.h"
#include "likelihood/MLModelChoice.h"
#include "likelihood/MLNodeTable.h"

namespace zelk {

class IZelkUI;
class TGammaRateVariationModel;
class TMLTreeAnalyzer;
class TPartitionList;
class TTreeList;

struct TMLRunInput {
    // The aligned sequences, one string per taxon, and the taxon names.
    std::vector<std::string> Seqs;
    std::vector<std::string> Names;
    // The tree options hold the user tree; its Newick text (empty when none
    // was loaded).
    bool UseUserTree = false;
    std::string UserNewickTree;
    TMLModelChoice Model;
    // The number of threads the user asked for.
    std::int32_t Threads = 1;
    // The branch-swap filter; -1: not set.
    long double BLenFilter = -1;
    // The level of the tree search: 3 for SPR fast, 5 for SPR extensive, else 1.
    std::int32_t SearchLevel = 1;
    // The initial-tree method (the analyzer settings' InitialTreeOption).
    std::int32_t InitialTreeMethod = 0;
    std::int32_t BootReps = 0;
    // The seed of the analyzer's generator: the bootstrap's resampling, the
    // parsimony start, the clock bootstrap.
    std::int32_t RandomSeed = 1;
    TDistTreeDlgOption Operation = dtdoMLTree;
    // The tree options hold the clock; the analysis' clock type at the start.
    bool ClockTree = false;
    TClockType ClockType = ctUnknown;
};

// The figures of the two fits of a molecular-clock test or of likelihood
// RelTime, the model with the clock and without it, and the clock test's
// outcome; the launcher's side makes the texts the analysis shows.
struct TMLClockFits {
    enum TSource { cfClockTest, cfRelTime };
    TSource Source = cfClockTest;
    double LnLWithClock = 0;
    double LnLWithoutClock = 0;
    double InvarWithClock = 0;
    double GammaWithClock = 0;
    double InvarWithoutClock = 0;
    double GammaWithoutClock = 0;
    std::string FullModelName;
    // The clock test's (RelTime has none).
    std::int32_t DegreesOfFreedom = 0;
    double P = 1;
};

// A node table as a run leaves it: the values, and the taxon names and the
// labels of the internal nodes (none: every one reads "-") to show them with.
struct TMLNodeTableResult {
    TMLNodeTable Values;
    std::vector<std::string> Names;
    std::optional<std::vector<std::string>> Labels;
};

struct TMLRunResult {
    TMLRunResult();
    ~TMLRunResult();
    TMLRunResult(TMLRunResult&&) noexcept;
    TMLRunResult& operator=(TMLRunResult&&) noexcept;

    // The run's analyzer; the analysis keeps it for the result displays.
    std::unique_ptr<TMLTreeAnalyzer> Analyzer;
    // The run's tree list (the user tree and the result trees); null: the
    // run made none.
    std::unique_ptr<TTreeList> Trees;
    // The clock settings the run recorded, each when it did.
    std::optional<TClockType> ClockType;
    std::optional<TClockLevel> ClockLevel;
    std::optional<bool> GlobalClock;
    std::optional<TMLClockFits> ClockTest;
    // The clock tree's node table, kept for the display.
    std::optional<TMLNodeTableResult> ClockTreeTable;
    // The bootstrap's partitions of the replicate trees.
    std::unique_ptr<TPartitionList> BootPartitions;
};

// The analyzer of a run, the way every analysis starts: the input's
// sequences (moved into it) with model (made from the input's choice) and
// settings, seeded with the input's RandomSeed, and the user tree read into trees when the input
// uses one. A clear Exception for fewer than 3 sequences, no user tree, a tree that cannot be read
// (ui is asked while it is read) or one of other taxa.
std::unique_ptr<TMLTreeAnalyzer> MakeMLAnalyzer(TMLRunInput& input,
                                                std::unique_ptr<TGammaRateVariationModel> model,
                                                TTreeList& trees, IZelkUI* ui,
                                                TMLAnalyzerSettings settings = {});

// The input's branch-swap filter into the settings when it is set (above -1).
void ApplyBLenFilter(TMLAnalyzerSettings& settings, const TMLRunInput& input);

} // namespace zelk
