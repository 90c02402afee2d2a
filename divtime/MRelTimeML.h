// The likelihood RelTime threads: thin adaptors that run likelihood RelTime
// (TRelTimeMLRun, MRelTimeMLRun.h) on their own thread: the user tree fitted
// by maximum likelihood, then the timetree, without calibrations or with tip
// sampling times (TRelTimeMLThread), anchored by divergence-time calibrations
// (TAnchoredRelTimeMLThread), or checked against the user's own timetree
// (TCalTestThread); an existing clock tree is anchored alone by
// TAnchorMLReltimeTreeThread. The launcher makes the input on the GUI thread
// (the analysis' tree list and analyzer move into it), sets MergeRates,
// OptimizeWithProgress, the reporter and the termination handler, and starts
// the thread; it frees itself afterwards. The result holds the tree list
// (headed by the timetree and the ML tree), the analyzer, the table's values
// and both models' figures. A failure ends the run as the thread's outcome
// says (and IsSuccess turns False); a stop in the fit or while the timetree
// is built ends the run with no timetree.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "divtime/MRelTimeMLRun.h"
#include "likelihood/MLSearchThread.h"
#include "trees/MSimpleTreeNode.h"

namespace zelk {

class TCalibrations;
class TTreeData;
class TTreeList;

// The input of a likelihood RelTime run beside the likelihood run's own.
struct TRelTimeMLInput {
    TRelTimeMLInput();
    ~TRelTimeMLInput();
    TRelTimeMLInput(TRelTimeMLInput&&) noexcept;
    TRelTimeMLInput& operator=(TRelTimeMLInput&&) noexcept;

    // The sequences, names, model choice, threads, branch-swap filter and
    // replicates.
    TMLRunInput ML;
    // The clock level of the rate test.
    TClockLevel ClockLevel = clUnknown;
    // The analysis' tree list, the user tree first.
    std::unique_ptr<TTreeList> Trees;
    // The analyzer to drive (the analysis' own), or null: the run makes one
    // of the sequences and the user tree.
    std::unique_ptr<TMLTreeAnalyzer> Analyzer;
};

// What a likelihood RelTime run leaves beside the likelihood run's result.
struct TRelTimeMLResult {
    // The values of the timetree's table, with its names and labels (the
    // launcher's side makes the text).
    std::optional<TMLNodeTableResult> Table;
    std::optional<bool> MergeRates;
    // The analysis may let its sequences go: the analyzer holds its own.
    bool SequencesReleased = false;
};

class TRelTimeMLThread : public TMLTreeThread {
public:
    explicit TRelTimeMLThread(TRelTimeMLInput input);
    ~TRelTimeMLThread() override;

    bool OptimizeWithProgress = false; // branch lengths and parameters, else lengths only
    bool MergeRates = false;
    bool IsSuccess = true;
    // One per taxon, or ignored (any other length).
    std::vector<long double> SamplingTimes;

    TRelTimeMLResult& RelTimeResult() { return FRelTime; }

protected:
    void Search() override;

    // The model, the analyzer on the first tree of the list and its RelTime
    // settings; False when that tree does not fit the data.
    bool Initialize();
    // The whole run of a kind; IsSuccess turns False on any failure or stop.
    // The anchored run takes the calibration arrays.
    void RunSearch(TRelTimeMLRun::TKind kind, std::vector<long double>* minTimes = nullptr,
                   std::vector<long double>* maxTimes = nullptr);
    // After both models' figures are written: nothing here.
    virtual void CheckTrees(TTreeList& /*trees*/) {}
    void SetPercent(std::int32_t percent);

    TClockLevel FClockLevel;
    TRelTimeMLResult FRelTime;

private:
    void RunSteps(TRelTimeMLRun::TKind kind, std::vector<long double>* minTimes,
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

// Anchors the input's analyzer's existing clock tree to calibrations, without
// a fit or a new clock build: the runs of the constraint comparison, each on
// its own analyzer copy. The anchored heights stay in the analyzer of the
// result (GetNodeHeights); a failure is kept as for the other threads.
class TAnchorMLReltimeTreeThread : public TAnchoredRelTimeMLThread {
public:
    using TAnchoredRelTimeMLThread::TAnchoredRelTimeMLThread;

    std::unique_ptr<TCalibrations> Calibrations;
    // The timetree to anchor; its lengths become the anchored heights'.
    std::unique_ptr<TTreeData> Tree;

protected:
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
