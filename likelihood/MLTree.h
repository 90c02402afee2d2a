// The likelihood engine's tree: aligned sequences, a substitution model with
// its rate categories, and a rooted binary tree of likelihood nodes whose
// partials give the log likelihood of the alignment. The root's two branches
// act as one branch of an unrooted tree: the first child's length is 0 and
// never fitted, the second carries the sum.
//
// The tree owns its nodes; it reads the sequences and the model of its
// creator, who keeps them alive (a copy made by Assign owns its own).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/TProgressFunc.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"
#include "likelihood/MLTreeNode.h"
#include "likelihood/MLTreeServices.h"

namespace zelk {

// How a run of parallel branch-length passes ended: a pass gained less than
// the tolerance, a pass lowered the log likelihood and was undone (the lengths
// moved together overshoot), or the round limit cut the passes off.
enum class TPassesEnd : std::uint8_t { Settled, Undone, Cut };

class TGammaRateVariationModel;
class TTreeData;
class TWorkerPool;
struct TRandomState;

// Status of the progress report after a stop was asked for.
inline constexpr const char* CancelingMLOptimization = "Canceling ML Optimization";
// What a site whose likelihood is 0 or below costs: a site the tree makes
// impossible, as a zero-length branch between two different residues does
// (fits start from and try such lengths). Partials near the bottom of the
// extended range are scaled, each rate category on its own where they lie
// far apart (TPartialArray::WriteScaledRow), so no site's likelihood comes to
// 0 by underflow; a site whose likelihood is not a number, or whose product
// of rows comes to 0 although a term has no factor of 0, is an error.
inline constexpr long double UnderflowSitePenalty = 11399.0L;

// Work buffers of one log-likelihood sum (one per thread that sums).
struct TSumScratch {
    std::vector<long double> Freq;
    std::vector<long double> Blocks; // the sum of each block of patterns
    // The powers of two each pattern's value carries, for the blocks where
    // one carries any.
    std::vector<std::int64_t> Powers;
    // The products f_i x c of a changing partial c, or f_i x c x a of its
    // joint rows with a fixed one (BranchLogLikelihood).
    TPartialArray FC;
};

// One state's probability at a node and a site, named by its letter.
struct TAncStateRec {
    std::string Name;
    double Prob = 0.0;
};

// One branch fit at an internal node: per whole-tree pattern, the rows of
// the two partials that stay fixed while the third one changes.
struct TBranchSum {
    // The fixed partials (B null at the root, whose LUp is missing) and
    // their rows per pattern.
    const TPartialArray* A = nullptr;
    const TPartialArray* B = nullptr;
    std::vector<std::int32_t> ARow;
    std::vector<std::int32_t> BRow;
    std::vector<std::int32_t> Row; // the changing partial's row per pattern
    // Below the root, when the changing partial is L1 or L2: the rows of the
    // node's own subtree patterns, each a pair of a changing and a fixed row
    // (JointC, JointA), and each pattern's one (JointRow; empty when the
    // subtree has more than a quarter of the patterns). A trial then multiplies each
    // pair once rather than once per pattern.
    std::vector<std::int32_t> JointRow;
    std::vector<std::int32_t> JointC;
    std::vector<std::int32_t> JointA;
    std::vector<long double> Values; // variable-site likelihood per pattern
    TSumScratch Scratch;
};

// The buffers of one branch fit on its own (a parallel pass's worker): the
// matrices and the changing partial of the trial length, and the sum.
struct TBranchWorkBuffers {
    std::vector<TExtendedMatrix> Prob;
    TPartialArray Partial;
    TBranchSum Branch;
};

// The sites of one whole-tree pattern that share an invariant-site state
// (-1: none): one term ln(L) x Weight of the log-likelihood sum, or the
// unweighted penalty of Sites sites where L is not above 0.
struct TSiteTerm {
    std::int32_t Pattern = 0;
    std::int32_t State = -1;
    std::int32_t Sites = 0;
    long double Weight = 0;
    // The running product this term joins (its weight less one, for small
    // whole weights), or -1 when it takes its own log.
    std::int32_t Product = -1;
};

// Raised by TMLTree::AnchorClockTree when no calibrated internal node stands
// above height 0, so no time factor can be fitted (a bootstrap resample of
// constant sites only gives such a tree).
class ENoTimeScale : public Exception {
public:
    using Exception::Exception;
};

class TMLTree : public TMLTreeServices {
public:
    // Raises zelk::Exception, building nothing, when the sequences are not
    // aligned, the record has another number of taxa, is not one binary tree
    // or holds a branch length that is not finite, or the model was not
    // prepared from sequences of this length.
    // processorCount gives NoOfThreads (2 when it is below 1: unknown).
    TMLTree(const std::vector<std::string>& seqs, const TTreeData& tree,
            TGammaRateVariationModel& model, std::int32_t processorCount = GetNoOfProcessors());
    ~TMLTree() override;
    TMLTree(const TMLTree&) = delete;
    TMLTree& operator=(const TMLTree&) = delete;

    const std::vector<std::string>* Seqs = nullptr;
    TGammaRateVariationModel* Model = nullptr;
    std::int32_t NoOfSeqs = 0;
    std::int32_t NoOfSites = 0;
    long double LogLikelihood = 0;
    std::int32_t NoOfThreads = 2;
    std::int32_t MaxIter = 20;
    long double deltaL = 1e-4L;
    // The time scale of a clock tree: the time of height h is TimeOffset +
    // h x TimeFactor; HasTimeScale when it comes from sampling times.
    long double TimeFactor = 0;
    long double TimeOffset = 0;
    bool HasTimeScale = false;
    bool Initialized = false;
    TMLTreeNode* Root = nullptr;
    // 2N slots: tips 0..N-1, internal nodes N..2N-2; the last stays empty.
    std::vector<std::unique_ptr<TMLTreeNode>> Node;
    // Makes the private model copies of the branch workers and of Assign: the
    // model-copy factory unless a test installs another.
    using TModelCopier =
        std::function<std::unique_ptr<TGammaRateVariationModel>(const TGammaRateVariationModel*)>;
    TModelCopier CopyModel;

    // Topology, lengths, standard errors, coverage and outgroup flags from a
    // record of N taxa (checked as for the constructor; nothing changes on an
    // error). Clears Initialized.
    void SetTreeData(const TTreeData& tree);
    // Writes them and the log likelihood into a record of the same N; false
    // (nothing written) for another N.
    bool GetTreeData(TTreeData& tree) const;

    void Initialize(bool optimizeGamma);
    // Every child partial bottom-up, then the sum at the root (not stored).
    long double ComputeLogLikelihood() override;
    long double RootLogLikelihood();
    // The sum at an internal node from its current LUp, L1 and L2.
    long double NodeLogLikelihood(TMLTreeNode& x);
    // LUp of every internal node top-down; stores RootLogLikelihood.
    void ComputeLUpAll();
    void UpdateProbMatrices() override;
    void UpdateProbMatrix(TMLTreeNode& node);
    void ComputeL1(TMLTreeNode& x);
    void ComputeL2(TMLTreeNode& x);
    void ComputeLUp(TMLTreeNode& x);
    void SetTipLikelihoods(const std::vector<std::string>& seqs);
    void SetSitePatterns(const std::vector<std::string>& seqs);
    void OptimizeModelParameters();
    // The same, asking stop between the parameters' steps; false (the tree's
    // matrices and log likelihood current for the values reached) when it
    // asked to stop.
    bool OptimizeModelParameters(const TProgressFunc& stop);
    std::int32_t GetNoOfThreads() const { return NoOfThreads; }
    void MarkOutgroupLineages();
    // An independent copy of source, with its own copies of the sequences and
    // the model.
    void Assign(const TMLTree& source);
    // Reads seqs and model from now on (the caller keeps them alive: equal to
    // what the tree read before); the copies an Assign made are freed.
    void Rebind(const std::vector<std::string>& seqs, TGammaRateVariationModel& model);
    // Replaces the model (the tree owns the new one), recomputes every matrix
    // and stores the log likelihood.
    void SetModel(std::unique_ptr<TGammaRateVariationModel> model);
    // Diagnostic texts of the tree's settings, and a table of its nodes.
    std::vector<std::string> StateToStringList(const std::string& comment) const;
    std::string ToString() const;
    std::vector<std::string> NodeTable() const;

    // ---- Ancestral states and site rates (partials current both ways:
    // ComputeLogLikelihood, then ComputeLUpAll) ----
    // The posterior weight of each rate category at site s (1-based) in
    // prob[0..K-1] and of the invariant class in prob[K]; false for a site
    // without residues or when every weight underflowed.
    bool GetRateCategoryProbs(std::int32_t site, std::span<long double> prob);
    // 0..K-1, or K for the invariant class.
    std::int32_t GetMostLikelyRateCategory(std::int32_t site);
    long double GetSiteRate(std::int32_t site);
    // The marginal probability of each state at node nodeIndex; true when
    // the node has data at the site. states holds NoOfStates records.
    bool GetAncStateProbs(std::int32_t nodeIndex, std::int32_t site,
                          std::span<TAncStateRec> states);
    // The state of a tip predicted from the rest of the tree (internal nodes:
    // as GetAncStateProbs); the observed states are marked "*".
    bool GetPredictedStateProbs(std::int32_t nodeIndex, std::int32_t site,
                                std::span<TAncStateRec> states);

    // ---- Clock trees ----
    // The clock tree of tree's topology: heights, rates and their variances,
    // the time scale from sampling times (one per tip, 0 = none), and the
    // height differences written into tree. Returns the number of clocks.
    // Bootstrap resamples are drawn from random, in replicate order. A Stop
    // answered in the fit of the full data's heights ends the build after
    // it, without the rounds of the merged clocks' heights.
    std::int32_t MakeClockTree(TTreeData& tree, bool isGlobalClock, const TProgressFunc& onProgress,
                               std::int32_t noOfReps, long double clockLevel, bool option,
                               std::span<const long double> samplingTimes, TRandomState& random);
    long double GetTimeFactor() const { return TimeFactor; }
    void MakeClockHeights(std::span<const long double> samplingTimes);
    void SetSamplingTimeScale(std::span<const long double> samplingTimes);
    void FitHeights(TMLTreeNode& x);
    void StretchSubtree(TMLTreeNode& y, long double dx);
    void SetRatesFromHeights(TMLTreeNode& y, long double threshold = 1e-11L);
    // The merged rates (and heights); returns the number of clocks. With the
    // global clock every node then sits at least MinBranchLength (at the
    // child's rate) above each child, so no branch of the clock start is 0.
    std::int32_t MergeClocks(bool isGlobalClock, long double clockLevel);
    void BlensFromHeights();
    void ComputeHeightVariances(TMLTreeNode& x);
    // Rounds of the joint height fit, the node-height steps and the model
    // parameters; false when the callback asked to stop (at the end of a
    // round, or asked alone, StopAsked, during the joint fit, which then ends
    // the loop at once).
    bool OptimizeHeightLoop(const TProgressFunc& onProgress);
    void OptimizeHeights(TMLTreeNode& x, bool order, long double h);
    void OptimizeNodeHeight(TMLTreeNode& x, long double h);

    // ---- Calibrated timetrees (after MakeClockTree) ----
    // False, with only the two arrays changed (bounds propagated), when the
    // calibrations contradict each other. The arrays hold one value per node.
    bool AnchorClockTree(TTreeData* tree, std::vector<long double>& minTimes,
                         std::vector<long double>& maxTimes);
    bool CheckCalibrations(std::vector<long double>& minTimes,
                           std::vector<long double>& maxTimes) const;
    long double FitHeightsToBounds(TMLTreeNode& x);
    void StretchWithinBounds(TMLTreeNode& y, long double dx);
    void ReoptimizeBlens();

    // Branch lengths and model parameters until the log likelihood settles;
    // false when the callback asked to stop.
    bool Optimize(const TProgressFunc& onProgress, const std::string& message);
    // Branch lengths, gamma shape, invariant share and log likelihood at the
    // end of an optimisation round.
    struct TFitPoint {
        std::vector<long double> Blens;
        long double Gamma = 0.0L;
        long double Invar = 0.0L;
        long double LogL = 0.0L;
    };
    TFitPoint FitPoint() const;
    // Puts p's values on the tree and recomputes its log likelihood.
    void SetFitPoint(const TFitPoint& p);
    // After a round that gained gain (the one before: lastGain, 0 when none
    // counts), with last the point before the round: tries the round's move
    // extended by its geometric tail, kept when the log likelihood rises.
    // last becomes the point reached; returns the gain the next round is
    // compared with (0 after a try).
    long double ExtrapolateRounds(TFitPoint& last, long double lastGain, long double gain);
    // Parallel passes until they settle, then serial sweeps; no progress.
    void OptimizeBlens();
    // Parallel passes until they settle (a new run only after a cut-off one
    // that gained), and serial sweeps when a pass was undone; true when the
    // sweeps ran. firstPassShare as in TIterateBlensThread. stopped is asked
    // after each pass: once it says true, nothing more runs (false).
    bool PassBlens(long double firstPassShare = 0.0L, const std::function<bool()>& stopped = {});
    bool SerialBlens(const TProgressFunc& onProgress, std::int32_t startPercent,
                     const std::string& message);
    // One run of parallel passes: every branch fitted against the same tree.
    // stopped is asked after each pass (a Stop ends the run as cut off).
    TPassesEnd ParallelBlens(long double firstPassShare = 0.0L,
                             const std::function<bool()>& stopped = {});
    // One branch step evaluated through the node's ancestor; the log
    // likelihood after it.
    long double OptimizeBranch(TMLTreeNode& x, TGammaRateVariationModel& model, long double L0,
                               long double step);
    // The same evaluated at the (internal) node itself.
    long double OptimizeBranchAtNode(TMLTreeNode& x, TGammaRateVariationModel& model,
                                     long double L0, long double step);

    // What the models' optimisers use.
    long double GetLogLikelihood() const override { return LogLikelihood; }
    void SetLogLikelihood(long double value) override { LogLikelihood = value; }
    std::int32_t GetNoOfSites() const override { return NoOfSites; }
    void ForEachNonRootNode(const TNodeMatricesVisitor& visit) override;
    bool StopRequested() override { return FStepStop && FStepStop(); }

    // The sum at internal node x from the partials given (lup null at the
    // root); siteL receives the variable-site value of each whole-tree pattern
    // (times 2 to the powers its partials' rows carry, their categories
    // brought to one power). Raises
    // zelk::Exception naming the site when a site's likelihood is not a
    // number.
    // The sum runs in fixed blocks of patterns, added in order; with a pool
    // the blocks are shared out, and the result does not depend on it.
    long double SumLogLikelihood(const TMLTreeNode& x, const TPartialArray& l1,
                                 const TPartialArray& l2, const TPartialArray* lup,
                                 std::vector<long double>& siteL, TSumScratch& scratch,
                                 TWorkerPool* pool = nullptr) const;
    // Readies sum for trials at internal node x where only its L1 (changing
    // 1), L2 (2) or LUp (0) changes; the other two are read in place and must
    // stay as they are until the trials end.
    void PrepareBranchSum(const TMLTreeNode& x, std::int32_t changing, TBranchSum& sum) const;
    // The log likelihood at x with the changing partial given (rows as in the
    // map of that side); siteL, when given, receives the pattern values (as
    // SumLogLikelihood's). Raises as SumLogLikelihood.
    long double BranchLogLikelihood(const TMLTreeNode& x, const TPartialArray& partial,
                                    TBranchSum& sum, std::vector<long double>* siteL = nullptr,
                                    TWorkerPool* pool = nullptr) const;
    // The transition matrices of every category for length t.
    static void FillProbMatrices(TGammaRateVariationModel& model,
                                 std::vector<TExtendedMatrix>& prob, long double t);
    // Sites that take part (weight above 0), 1-based.
    const std::vector<std::uint8_t>& UsedSites() const { return FUsed; }
    // The worker pool of the parallel passes (created on first use).
    TWorkerPool& Pool();
    // The pool when more than one thread is asked for, else null.
    TWorkerPool* ParallelPool();
    // The terms of the log-likelihood sum, rebuilt when the model's weights or
    // invariant sites changed.
    void UpdateSiteTerms();
    // The buffers of the parallel passes' workers, one per worker, kept from
    // pass to pass: each is allocated once rather than once per pass (which
    // left the freed ones scattered over the threads' heaps).
    std::vector<TBranchWorkBuffers> BranchWorkers;

private:
    // Runs the model's optimiser with stopped as its Stop; when stopped says
    // true, the matrices and log likelihood are made current again.
    void OptimizeModelParameters(const std::function<bool()>& stopped);
    void CheckTreeRecord(const TTreeData& tree) const;
    // visit(part, x) for every node but the root, in parts contiguous ranges
    // of the node slots, on the threads when there are; the first failing
    // range's exception is raised after every range has ended.
    void ForNodeRanges(std::size_t parts,
                       const std::function<void(std::size_t part, TMLTreeNode& x)>& visit);
    // The number of such ranges: one per thread.
    std::size_t NodeRangeCount();
    // The model's per-site statistics, frequencies and weights fit the data.
    void CheckModel() const;
    void ResetNodes();
    void AllocatePartials();
    void PostOrder(TMLTreeNode& x);
    void Visit(TMLTreeNode& x, std::int32_t round, long double h);
    long double SiteWeightOf(std::int32_t s) const;
    // Rows First..Last-1 of node x's L1 (Which 1), L2 (2) or LUp (0).
    struct TPartialJob {
        TMLTreeNode* Node = nullptr;
        std::int32_t Which = 0;
        std::size_t First = 0;
        std::size_t Last = 0;
    };
    void AddJobs(std::vector<TPartialJob>& jobs, TMLTreeNode& x, std::int32_t which,
                 std::int32_t parts) const;
    static std::size_t RowsPerJob(const TMLTreeNode& x, std::size_t rows, std::int32_t parts);
    // Subtrees that one thread computes whole (largest first), and the nodes
    // above them in levels, children first.
    struct TTreeSplit {
        std::vector<TMLTreeNode*> Subtrees;
        std::vector<std::vector<TMLTreeNode*>> Top;
    };
    TTreeSplit SplitTree(std::int32_t parts) const;
    // L1 and L2 of every internal node of the subtree, children first.
    static void SubtreePartials(TMLTreeNode& top);
    // LUp of the subtree's internal nodes (not the root's), parents first.
    static void SubtreeUpPartials(TMLTreeNode& top);
    static void RunJob(const TPartialJob& job);
    static void RunJobs(TWorkerPool& pool, const std::vector<TPartialJob>& jobs);
    // ln(L) x W over the terms of one block of patterns; the value of
    // pattern g is values[index[g]], or values[g] without an index, times
    // 2^powers[g] when powers is given. Not a number when a value is not.
    long double SumTerms(std::size_t block, const long double* values, const std::int32_t* index,
                         const std::int64_t* powers) const;
    // Raises the error of the first term whose value is not a number.
    [[noreturn]] void ThrowUnrepresentableSite(const long double* values,
                                               const std::int32_t* index) const;
    static long double SumBlocks(const std::vector<long double>& blocks);
    // One partial of x, shared out in row ranges when there is a pool.
    void ComputePartial(TMLTreeNode& x, std::int32_t which);

    std::unique_ptr<std::vector<std::string>> FOwnedSeqs;
    std::unique_ptr<TGammaRateVariationModel> FOwnedModel;
    std::unique_ptr<TWorkerPool> FPool;
    std::vector<std::uint8_t> FUsed;
    TSumScratch FSum;
    TBranchSum FBranch;
    std::vector<TSiteTerm> FTerms;
    std::vector<std::size_t> FTermStart; // first term of each block of patterns
    // What the terms were built from: the values, so that weights or
    // constant-site states changed in place are seen too.
    struct TTermsKey {
        std::vector<std::int32_t> Weights;
        std::vector<std::int32_t> ConstStates;
        bool Invar = false;
        const TPatternMap* Map = nullptr;
    };
    TTermsKey FTermsKey;
    bool FTermsValid = false;
    // What the model's optimisers ask between their steps (StopRequested)
    // while a fit that can be stopped runs them; empty otherwise.
    std::function<bool()> FStepStop;
};

} // namespace zelk
