// The distance-tree searches as plain calls on the calling thread: UPGMA and
// neighbour joining with their bootstrap, the minimum-evolution search (the
// best tree or several equally short ones) with its bootstrap, OLS branch
// lengths of a given tree, the placements of the last taxon on every branch,
// and the interior-branch test. The thread adaptors (MNJUPGMAThreads,
// MMEThreads) run them on a worker; the RelTime least-squares run calls the
// OLS lengths in place.
//
// Progress and Stop come through one TProgressFunc: the percentage of the
// tree being built (an empty status), polls that only ask whether to stop
// (NoNewPercent), and in bootstrap runs the steps of each replicate, whose
// first value is the replicate (1-based) and whose status is the step. The
// answer of every call is the stop request; a search reads it where it can
// end early and returns.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/TProgressFunc.h"
#include "core/ZelkUtils_Math.h"

namespace zelk {

class TPartitionList;
class TTreeList;

enum class TDistTreeSearch {
    UPGMA,
    NJ,
    BootstrapUPGMA,
    BootstrapNJ,
    ME,
    OLSLengths,
    LastOTUPlacements,
    BootstrapME,
    InteriorBranchTest
};

// The steps of a bootstrap run (the status of their progress calls).
// Before the replicates (its first value NoNewPercent): the joining bootstraps
// prepare the window (after the data's NJ tree, before the data's UPGMA tree).
inline constexpr const char* ReplicatesStartStep = "Bootstrap replicates";
// A replicate begins (the joining bootstraps).
inline constexpr const char* ReplicateStartStep = "Bootstrap replicate";
// Its distances are computed (the joining bootstraps).
inline constexpr const char* ReplicateDistancesStep = "Bootstrap replicate distances";
// Its tree is built (in the interior-branch test: its lengths are fitted, or
// its distances failed); the answer ends the replicates when true.
inline constexpr const char* ReplicateTreeStep = "Bootstrap replicate tree";
// It is done: its tree is counted (in the interior-branch test: its lengths,
// when its distances could be computed).
inline constexpr const char* ReplicateDoneStep = "Bootstrap replicate done";

// Makes one bootstrap replicate's distance matrix in d (diagonal 0, both
// triangles); false when the distances could not be computed. The progress
// function shows nothing: it only answers whether to stop.
using TResampleFunc = std::function<bool(TSquareMatrix& d, const TProgressFunc& progress)>;

// What a search works on and gives back.
struct TDistTreeData {
    TDistTreeData();
    ~TDistTreeData();
    TDistTreeData(TDistTreeData&&) noexcept;
    TDistTreeData& operator=(TDistTreeData&&) noexcept;

    // The joining fills the last tree of the list; the least-squares
    // searches start from the first tree and leave their results, sorted by
    // length (the interior-branch test: the first tree with its errors).
    std::unique_ptr<TTreeList> Trees;
    // The distances, full square. The searches use the lower triangle as work
    // space and restore it; the bootstrap replicates overwrite it.
    TSquareMatrix D;
    // The bootstraps: the replicate trees' bipartitions.
    std::unique_ptr<TPartitionList> Partitions;
};

struct TDistTreeSettings {
    // Joining: the scan order is shuffled at every join.
    bool RandomTieBreak = false;
    // The minimum-evolution searches: the most trees kept (more than one
    // keeps the trees within Tolerance of the best), and whether a
    // neighbour-joining tree is built first (else the first tree is the
    // start).
    std::int32_t MaxNoOfTrees = 100;
    bool MakeInitialTree = true;
    double Tolerance = 1e-10;
    // The bootstraps and the interior-branch test.
    std::int32_t NoOfReps = 0;
    TResampleFunc Resample;
    // The interior-branch test: 0 the given tree, 1 a neighbour-joining
    // tree, 2 a minimum-evolution tree.
    std::uint8_t InitialTreeMethod = 0;
};

struct TDistTreeSearchEnd {
    bool Stopped = false;
    std::int32_t NoOfTreesExamined = 0;
};

// Raises Exception when the data do not fit the search: no tree list, an
// empty list or fewer than 3 taxa for the least-squares searches, a matrix
// smaller than the trees, or a bootstrap without its partition list or
// resampling.
void CheckDistTreeData(TDistTreeSearch search, const TDistTreeData& data,
                       const TDistTreeSettings& settings);

// Runs the search on data, drawing random tie-breaks from random. The
// joining reports its percentage after each join; the minimum-evolution
// search after each pass.
TDistTreeSearchEnd RunDistTreeSearch(TDistTreeSearch search, TDistTreeData& data,
                                     const TDistTreeSettings& settings, TRandomState& random,
                                     const TProgressFunc& progress);

// The bootstraps' gauge: Trunc(rep / noOfReps * 100).
std::int32_t ReplicatePercent(std::int32_t rep, std::int32_t noOfReps);

} // namespace zelk
