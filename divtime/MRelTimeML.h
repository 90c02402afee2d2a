// The likelihood RelTime threads: the user tree is fitted by maximum
// likelihood, then the analyzer's clock-tree machinery makes the timetree,
// without calibrations or with tip sampling times (TRelTimeMLThread),
// anchored by divergence-time calibrations (TAnchoredRelTimeMLThread), or
// checked against the user's own timetree (TCalTestThread); an existing
// clock tree is anchored alone by TAnchorMLReltimeTreeThread. The launcher
// creates the thread without an analyzer, sets AnalysisInfo (or puts the
// analysis on the reporter), MergeRates, OptimizeWithProgress, the reporter
// and the termination handler, and starts it; it frees itself afterwards.
// The results stay in the analysis: the tree list begins with the timetree
// and the ML tree, and the table, the analyzer and both models' figures are
// handed over. A failure ends the run as the thread's outcome says (and
// IsSuccess turns False); a stop after the fit ends the run with no timetree.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "likelihood/MLSearchThread.h"
#include "trees/MSimpleTreeNode.h"

namespace zelk {

class IRelTimeMLAnalysisInfo;
class TCalibrations;
class TTreeData;
class TTreeList;

inline constexpr const char* OptimizingUserTreeStatus = "Optimizing user tree";
inline constexpr const char* ConstructingTimetreeStatus = "Constructing timetree";
inline constexpr const char* AnchoringTimetreeStatus = "Anchoring timetree";
inline constexpr const char* UnableToCalculateDivTimesMsg =
    "Unable to calculate divergence times. Please check the provided calibration constraints";

class TRelTimeMLThread : public TMLTreeThread {
public:
    // analyzer: the one to drive (not owned), or null: Initialize builds it
    // from the analysis and hands it to the analysis.
    explicit TRelTimeMLThread(TMLTreeAnalyzer* analyzer);

    bool OptimizeWithProgress = false; // branch lengths and parameters, else lengths only
    IRelTimeMLAnalysisInfo* AnalysisInfo = nullptr; // null: the one on the reporter
    bool MergeRates = false;
    bool IsSuccess = true;
    // One per taxon, or ignored (any other length).
    std::vector<long double> SamplingTimes;

protected:
    // The model, the analyzer on the first tree of the analysis's list and
    // its RelTime settings; False when that tree does not fit the data.
    bool Initialize() override;
    void Search() override;

    // The kinds of run, each a variation of the same steps.
    enum TRunKind { rkPlain, rkAnchored, rkCalTest };
    // The whole run of a kind; IsSuccess turns False on any failure or stop.
    // The anchored run takes the calibration arrays.
    void RunSearch(TRunKind kind, std::vector<long double>* minTimes = nullptr,
                   std::vector<long double>* maxTimes = nullptr);
    // After both models' figures are written: nothing here.
    virtual void CheckTrees(TTreeList& /*trees*/) {}

    // The analysis set by the launcher, else the one on the reporter.
    IRelTimeMLAnalysisInfo& TheAnalysis();
    void SetPercent(std::int32_t percent);

private:
    void RunSteps(TRunKind kind, std::vector<long double>* minTimes,
                  std::vector<long double>* maxTimes);
};

// Anchored by divergence-time calibrations: one entry per node each (the
// calibration list's arrays).
class TAnchoredRelTimeMLThread : public TRelTimeMLThread {
public:
    using TRelTimeMLThread::TRelTimeMLThread;

    std::vector<long double> MinTimes, MaxTimes;

protected:
    void Search() override;
};

// Anchors the analyzer's existing clock tree to calibrations, without a fit
// or a new clock build: the runs of the constraint comparison, each on its
// own analyzer copy. The anchored heights stay in the analyzer
// (GetNodeHeights); a failure is kept as for the other threads.
class TAnchorMLReltimeTreeThread : public TAnchoredRelTimeMLThread {
public:
    using TAnchoredRelTimeMLThread::TAnchoredRelTimeMLThread;

    TCalibrations* Calibrations = nullptr; // not owned
    TTreeData* Tree = nullptr;             // the timetree to anchor; not owned

protected:
    // Nothing to set up: the analyzer comes with the thread.
    bool Initialize() override { return true; }
    void Search() override;
};

// An owned array of 2N - 1 nodes numbered 0 .. 2N - 2.
struct TOwnedSimpleTreeNodes {
    std::vector<std::unique_ptr<TSimpleTreeNode>> Owned;
    TSimpleTreeNodeArray Nodes; // views of Owned, in order
};

// The calibration test: the user's tree (third in the list) must be
// ultrametric, the timetree too, and the ML tree must give patristic
// distances; the three trees are left as node arrays.
class TCalTestThread : public TRelTimeMLThread {
public:
    using TRelTimeMLThread::TRelTimeMLThread;

    TOwnedSimpleTreeNodes UserTreeNodes, RelTimeTreeNodes, MLTreeNodes;

protected:
    void Search() override;
    void CheckTrees(TTreeList& trees) override;
};

} // namespace zelk
