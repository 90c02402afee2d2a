// One maximum-likelihood analysis of one alignment under one substitution
// model: it owns the aligned sequences, the model, the initial tree and the
// likelihood tree, builds the initial tree and its starting branch lengths
// when the user gave none, and wraps the optimisation of the likelihood tree.
// The same object runs the model test (the candidate models fitted on one
// topology and scored by AICc and BIC), gives the values of the node tables
// of clock trees and timetrees, and builds clock trees and calibrated
// timetrees with their bootstrap errors.
//
// Its creator chooses the settings first (TMLAnalyzerSettings: the processor
// and thread counts, the random seed, the search's filter, level, rounds and
// precision, the initial-tree method, the gamma categories of the model test,
// the clock and the sampling times) and hands them to the constructor; the
// analyzer reads them through Settings(). A few change within a run, each by
// a setter of its own: the seed (reseeded by the bootstrap), the search level,
// rounds and precision (the bootstrap's replicates), the clock (switched by a
// clock build), the sampling times (set by a timetree run) and the thread
// count and branch-swap filter (of an analyzer that a later run takes up).
// The processor count and the seed are injected by the creator (tests inject
// them), so a result never depends on the machine or the time of day.
//
// Everything runs on the calling thread; long operations report through
// OnProgress, whose true answer asks them to stop.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/MModelInfo.h"
#include "core/TProgressFunc.h"
#include "core/ZelkUtils_Math.h"
#include "likelihood/MLAnalyzerSettings.h"
#include "likelihood/MLNodeTable.h"
#include "likelihood/MLTree.h"

namespace zelk {

class IZelkUI;
class TGammaRateVariationModel;
struct TCandidateStart;
struct TCandidateJob;
class TTreeData;

// The results of a model test, in test order; the list owns its items.
class TModelList {
public:
    TModelList() = default;
    TModelList(const TModelList& source);
    TModelList& operator=(const TModelList& source);
    TModelList(TModelList&&) noexcept = default;
    TModelList& operator=(TModelList&&) noexcept = default;

    std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
    // Raises an Exception for an index outside 0..Count-1.
    const TModelInfo& GetModelInfo(std::int32_t index) const;
    TModelInfo& GetModelInfo(std::int32_t index);
    void SetModelInfo(std::int32_t index, const TModelInfo& info);
    TModelInfo& Add(const TModelInfo& info);
    // Before entry index (0..Count); raises an Exception outside that range.
    TModelInfo& Insert(std::int32_t index, const TModelInfo& info);
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TModelInfo>> FItems;
};

// One candidate rearrangement of a subtree-regraft search: which of the two
// regraft positions (Kind 1 or 2), its gain in log likelihood, and the nodes,
// branch lengths and standard errors of the rebuilt path (entries 0..Size of
// NodeIds, 1..Size of the others; Size is 2 x depth + 1).
struct TSwapData {
    explicit TSwapData(std::int32_t size);
    // Re-allocates the three arrays to n + 1 entries, keeping their leading
    // values, when n differs from Size.
    void SetSize(std::int32_t n);

    std::int32_t Kind = 0;
    long double LogL = 0;
    std::vector<std::int32_t> NodeIds;
    std::vector<long double> BLens;
    std::vector<long double> SEs;
    bool Applied = false;
    std::int32_t Size = 0;
};

// The current time as days since 1899-12-30, the form of the search times.
double NowAsDays();

// True when some sequence holds at some site a letter that tells something
// of the state: for nucleotides A, C, G, T, U or an ambiguity code (R, Y, M,
// K, W, S, B, V, D, H), for proteins one of the 20 amino acids. Gaps and
// missing data tell nothing: a likelihood of such data is 1 on any tree.
bool AnySiteHoldsData(std::span<const std::string> seqs, bool protein);
// The error that refuses data without such a site.
std::string NoSiteWithDataMessage(bool protein);

// The calibration arrays of a timetree: one time per tree node (tips 0..N-1,
// internal nodes N..2N-2); a value <= 1e-12 means none.
using TDivTimesArray = std::vector<long double>;

class TMLTreeAnalyzer {
public:
    // Takes the sequences (one aligned string per taxon), the initial tree
    // (or null: it is made by Initialize) and the model, which must have been
    // prepared from these sequences (SetParamsFromSeqs). A given tree gets
    // branch lengths switched on and its support values cleared, so that a
    // user's supports never hold branches fixed. The settings are read from
    // then on; empty sampling times become one zero per sequence.
    TMLTreeAnalyzer(std::vector<std::string> seqs, std::unique_ptr<TTreeData> initTree,
                    std::unique_ptr<TGammaRateVariationModel> model,
                    TMLAnalyzerSettings settings = {});
    ~TMLTreeAnalyzer();
    TMLTreeAnalyzer(const TMLTreeAnalyzer&) = delete;
    TMLTreeAnalyzer& operator=(const TMLTreeAnalyzer&) = delete;

    // ---- Fields ----
    std::vector<std::string> SeqNames; // taxon names, set by the caller
    std::string OptimizeMessage;       // status text of Optimize
    TProgressFunc OnProgress;
    IZelkUI* UI = nullptr; // where the search's messages are shown; not owned
    std::unique_ptr<TTreeData> InitTree;
    std::unique_ptr<TMLTree> MLTree;
    std::vector<std::string> Seqs;
    TModelList ModelList;
    std::unique_ptr<TTreeData> NonClockTree;
    std::unique_ptr<TGammaRateVariationModel> NonClockModel;
    std::unique_ptr<TGammaRateVariationModel> Model;
    // Clocks of the clock tree that the likelihood tree holds; 0 once a free
    // tree is loaded or fitted again.
    std::int32_t FNoOfClocks = 0;
    // An initial tree was given to the constructor.
    bool FIsUserSuppliedTree = false;
    // The last clock tree has bootstrap errors.
    bool IsBootstrapped = false;
    double StartTime = 0; // of the last tree search (days since 1899-12-30)
    double EndTime = 0;
    // EndTime - StartTime in whole milliseconds.
    std::int64_t LastSearchMilliseconds() const {
        return std::llround((EndTime - StartTime) * 86400000.0);
    }

    // ---- Settings ----
    // As given to the constructor, with the changes of the setters below; the
    // seed and the sampling times as they are used.
    const TMLAnalyzerSettings& Settings() const { return FSettings; }
    // The threads used: those asked for, lowered to the processor count when
    // that is known and smaller (the processor count when none were asked for).
    std::int32_t GetNoOfThreads() const { return FNoOfThreadsToUse; }
    // The thread count a likelihood tree is given: the one used, or 2 while
    // that is unknown (below 1).
    std::int32_t TreeThreadCount() const;
    std::int32_t ProcessorCount() const { return FSettings.ProcessorCount; }
    std::int32_t RandomSeed() const { return *FSettings.RandomSeed; }
    TRandomState& Random() { return FRandom; }

    // ---- Settings changed within a run ----
    // The threads and the branch-swap filter of an analyzer that a later run
    // takes up; the threads are lowered as the constructor lowers them, and
    // the likelihood tree follows when it exists.
    void SetNoOfThreads(std::int32_t n);
    void SetBLenFilter(long double filter);
    // The bootstrap's replicates search with settings of their own; the
    // rounds and the precision also reach the model.
    void SetSearchLevel(std::int32_t level);
    void SetMaxIter(std::int32_t n);
    void SetDeltaL(long double x);
    // The generator of the bootstrap resamples, seeded again with seed
    // (recorded in the settings).
    void SetRandomSeed(std::int32_t seed);
    // The clock of the next clock build and its level of the rate test (a
    // clock build's own, or a later run's).
    void SetClock(bool isGlobalClock, std::int32_t globalClockLevel);
    // The sampling times a timetree run gives, one per sequence.
    void SetSamplingTimes(std::vector<long double> times);

    bool HasInitTree() const { return InitTree != nullptr; }
    bool GetIsUserSuppliedTree() const { return FIsUserSuppliedTree; }
    const std::vector<std::string>& GetSeqs() const { return Seqs; }
    TGammaRateVariationModel* GetModel() const { return Model.get(); }
    std::int32_t GetNoOfSeqs() const { return static_cast<std::int32_t>(Seqs.size()); }
    std::int32_t GetNoOfSites() const;
    // The likelihood tree's log likelihood, or 0 unless both the initial tree
    // and the likelihood tree exist.
    long double GetLogLikelihood() const;

    // ---- Trees ----
    // Takes tree when it has one taxon per sequence (true; tree is then
    // empty): clears its supports, switches its branch lengths on, gives it
    // starting lengths when they sum to less than 1e-12 and loads it into the
    // likelihood tree when that exists. A tree of another size is left with
    // the caller (false).
    bool SetInitTree(std::unique_ptr<TTreeData>& tree);
    void GetTreeData(TTreeData& tree) const;
    // Makes the initial tree by a method: 0 neighbour joining, 1 its lambda
    // variant, 2 minimum evolution, 3 maximum parsimony, 4 chosen by the
    // number of usable sites; another value builds nothing.
    void Initialize(std::int32_t initTreeMethod);
    // Starting branch lengths of the initial tree: the better of parsimony
    // and ordinary least squares (ties keep least squares).
    void MakeInitialBLens();
    void CreateMLTree();
    // Branch lengths and model parameters; false when OnProgress asked to stop.
    bool Optimize();
    // Branch lengths only; frees the copies kept of the tree and model before
    // a clock build.
    void OptimizeQuietly();
    void OptimizeModelParameters();

    // ---- Tree search ----
    // The optimised starting tree of a search: a new initial tree when asked
    // or when there is none, starting lengths, then branch lengths and model
    // parameters. False when OnProgress asked to stop (before or during the
    // optimisation).
    bool PrepareSearchTree(bool makeInitialTree);
    // One complete search (TMLTreeSearch) on the calling thread: a new
    // initial tree when newInitialTree is set; its reports go to progress.
    // False when stopped or out of memory (the message is shown through UI);
    // an error with a message is shown through UI and raised again quietly
    // (an empty message), other errors are raised with their message.
    bool SearchMLTree(bool newInitialTree, const TProgressFunc& progress = {});
    // Moves the root of a likelihood tree onto the branch above x: x becomes
    // the root's first child with length 0, the path from x's parent to the
    // root is reversed (lengths, standard errors and Fixed flags move with
    // their edges), and the two former root branches become one.
    static void ChangeRoot(TMLTreeNode& root, TMLTreeNode& x);
    // depth := 1 + the larger depth of the children, for x's subtree.
    static void UpdateDepth(TMLTreeNode& x);
    // A deep copy of source; the copy's models are of source's classes.
    void Assign(const TMLTreeAnalyzer& source);

    // ---- Model test ----
    // Fits every candidate on one topology (the initial tree, or a
    // neighbour-joining tree of p-distances made for the test) into ModelList.
    void TestNucModels();
    void TestProteinModels();
    // Describes the current model and likelihood tree: parameter count k,
    // AICc, BIC and the normalised rate matrix. A clock tree counts its
    // n - 1 node heights and a rate for each further clock in place of the
    // 2n - 3 branch lengths (never more than those).
    void GetModelInfo(TModelInfo& info) const;

    // ---- Node tables ----
    // The values of the likelihood tree's node tables (MLNodeTable.h): the
    // clock tree's (heights with their errors, rates unless FIsGlobalClock,
    // rate errors when IsBootstrapped) and the timetree's, which first marks
    // the outgroup lineages, whose nodes get no time. Both raise an Exception
    // without a likelihood tree and for a value that the table shows and is
    // not a number (the clock tree's height errors, which read NAN, apart).
    TMLNodeTable ClockTreeTableValues() const;
    TMLNodeTable RelTimeTableValues();

    // ---- Clock trees and timetrees ----
    void MakeClockTree(TTreeData& tree, std::int32_t noOfReps, bool option);
    // The heights of the internal nodes N, N+1, ..., 2N-2.
    void GetNodeHeights(std::vector<long double>& heights) const;
    bool AnchorClockTree(TTreeData* tree, TDivTimesArray& minTimes, TDivTimesArray& maxTimes);
    // The calibrated timetree, with bootstrap errors of heights and rates when
    // noOfReps >= 1. Raises an Exception for arrays of another length than
    // the tree's nodes, for fewer than 3 taxa and (without replicates) for
    // calibrations that contradict each other; nothing is changed then.
    bool AnchorClockTreeBootstrap(TTreeData* tree, TDivTimesArray& minTimes,
                                  TDivTimesArray& maxTimes, std::int32_t noOfReps);
    void RestoreNonClockTree();

    // ---- Forwarded queries of the likelihood tree and the model ----
    bool GetRateCategoryProbs(std::int32_t site, std::span<long double> probs);
    std::int32_t GetMostLikelyRateCategory(std::int32_t site);
    long double GetSiteRate(std::int32_t site);
    bool GetAncStateProbs(std::int32_t nodeIndex, std::int32_t site,
                          std::span<TAncStateRec> states);
    void ComputeLUpAll();
    long double GetRate(std::int32_t index) const;

private:
    void ClearSupports(TTreeData& tree) const;
    // The likelihood tree, made first when there is an initial tree; null
    // without one.
    TMLTree* ReadyMLTree();
    // Fits the analyzer's model as a candidate (from the highest of starts
    // where that begins higher than its own starting values; stop, also asked
    // alone before the model's parameters are first fitted, ends the fit
    // early, nothing returned when it ended before those) and describes it in
    // info; the fitted values are returned for the candidates after it.
    TCandidateStart FitCandidate(std::span<const TCandidateStart> starts, const TProgressFunc& stop,
                                 TModelInfo& info);
    // One candidate fitted by a worker analyzer of its own, from the fits of
    // the candidates it starts from; its tree starts with treeThreads and
    // between rounds takes what reshare (when given) says.
    void FitJob(TCandidateJob& job, std::span<const TCandidateJob> jobs, std::int32_t treeThreads,
                const TProgressFunc& stop, const std::function<std::int32_t()>& reshare);
    // Fits the candidates, side by side on the processors, and records them
    // in list order up to a Stop or a candidate that raises.
    void RunCandidateJobs(std::vector<TCandidateJob>& jobs, bool keepInitTree);
    bool StartFrom(std::span<const TCandidateStart> starts);
    void BuildTestTree(bool protein);
    void RunModelTest(bool protein);
    // A tree (null: none given) of the sequences' size, sampling times of
    // their number, and the likelihood tree made; a clear error otherwise.
    void CheckClockInput(const TTreeData* tree, const std::string& what);
    void CheckCalibrationArrays(const TDivTimesArray& minTimes,
                                const TDivTimesArray& maxTimes) const;

    TMLAnalyzerSettings FSettings;
    std::int32_t FNoOfThreadsToUse = -1;
    TRandomState FRandom;
};

} // namespace zelk
