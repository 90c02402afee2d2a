// The common base of the pairwise-distance estimators: the options, the input
// checks, the loop over sequence pairs and the handling of a pair that cannot
// be estimated, bootstrap variances by resampling sites, group and diversity
// averages, progress and Stop. A subclass supplies the estimate of one pair
// (ComputeDistance) or of the whole matrix (ComputeAllDistances).
//
// Caller protocol: create, SetProgress, SetDistPack (and, in a developer
// build, SetUI for its question on a failing pair), write the public input
// and result fields, then ComputeDistancesWholeMatrix (for gdCML) or
// ComputeDistances. Every failure is an Exception; a stop the progress
// function asks for is the user stop (an Exception without a message).
//
// Matrices are lower triangles (TRowMatrix rows of i + 1 doubles; only cells
// [i][j] with i > j are used). A value at or below InvalidDistValue means "not
// estimated".
//
// Threads: an estimator belongs to the thread that calls it. When the
// subclass's pairs are independent (PairsRunConcurrently) the pair loop runs
// on SetNoOfThreads workers while the calling thread keeps the progress, polls
// Stop and takes the failing pairs in loop order, so results are the same for
// any thread count.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/TDistPackValues.h"
#include "core/TProgressFunc.h"
#include "core/ZelkConsts.h"
#include "core/ZelkUtils_Math.h"

namespace zelk {

class IZelkUI;
class TWorkerPool;

// -(2147483647 div 10).
inline constexpr double InvalidDistValue = -214748364.0;
inline constexpr std::int32_t MaxCompositionStates = 21;

// The estimators' own failure codes.
inline constexpr std::int32_t HC_Fisher_Exact_Test_Failed = 4502;
inline constexpr std::int32_t HC_Poisson_Gamma_Incalculable = 4503;
inline constexpr std::int32_t HC_Poisson_Incalculable = 4516;
inline constexpr std::int32_t HC_Equal_Input_Incalculable = 4522;

// The two state-count arrays of the composition kernels.
struct TStateCounts {
    std::array<std::int64_t, MaxCompositionStates> A{};
    std::array<std::int64_t, MaxCompositionStates> B{};
};

class TSeqDistBase {
public:
    TSeqDistBase();
    virtual ~TSeqDistBase();
    TSeqDistBase(const TSeqDistBase&) = delete;
    TSeqDistBase& operator=(const TSeqDistBase&) = delete;

    // ---- Caller protocol ----
    // Where the percentage and the status texts go and Stop is asked, on the
    // calling thread; a function is told 0 when it is set. Empty: nothing is
    // reported and nothing stops the run.
    void SetProgress(TProgressFunc progress);
    void SetDistPack(const TDistPackValues& pack);
    // Where the developer build asks whether to set every invalid distance
    // to 10.0; without one nothing is asked and the pair's error stands.
    void SetUI(IZelkUI* ui) { FUI = ui; }
    // Threads of the pair loops (at least 1; capped at the processor count).
    void SetNoOfThreads(std::int32_t threads);
    std::int32_t NoOfThreads() const { return FNoOfThreads; }

    bool ComputeDistances();
    bool ComputeDistancesWholeMatrix();

    // One pair (i > j): FPairD and, with gdAnalyticalVar, FPairV; raises on failure.
    virtual void ComputeDistance(std::int32_t i, std::int32_t j) = 0;
    // Every pair at once into matrix; leaves FK1, FK2 and the base frequencies set.
    virtual void ComputeAllDistances(TSquareMatrix& matrix, bool isFinal) = 0;

    // (sum x_k^2 f_k - (sum x_k f_k)^2) / n over values = x_1, f_1, ..., n.
    static double DeltaVariance(std::span<const double> values);

    // Composition kernels over m states (a code equal to g, or at or above m,
    // is a gap). The first argument is not used.
    double CompositionDistance(std::int32_t sites, std::int32_t m, const std::uint8_t* seqA,
                               const std::uint8_t* seqB, std::int32_t g);
    void DisparityIndexTest(double observed, std::int32_t nDiff, std::int32_t nSites,
                            std::int32_t m, const std::uint8_t* seqA, const std::uint8_t* seqB,
                            std::int32_t g);

    // ---- Inputs, written by the caller ----
    const std::vector<std::string>* FSequences = nullptr; // one state code per byte
    std::int32_t FNoOfSeqs = 0;
    std::int32_t FNoOfGps = 0;
    std::vector<std::int32_t> FGpId; // empty: not set
    bool FStopOnError = true;
    std::int32_t FNoOfSites = 0;
    std::vector<std::int32_t> FreqTable; // site weights; empty: every site once
    std::int32_t FNoOfFreqSites = 0;
    // Error left by a kernel that does not raise at once.
    std::int32_t FErrorCode = 0;
    std::string FErrorMessage;

    // ---- The caller's result arrays (null or empty when not used) ----
    TSquareMatrix* FD = nullptr;
    TSquareMatrix* FV = nullptr;
    TSquareMatrix* FBetweenGpD = nullptr;
    TSquareMatrix* FBetweenGpV = nullptr;
    std::span<double> FWithinGpD;
    std::span<double> FWithinGpV;
    double* FMeanD = nullptr;
    double* FMeanV = nullptr;

    // ---- Results and state readable after a run ----
    std::int32_t FErrorPairI = -1;
    std::int32_t FErrorPairJ = -1;
    std::int32_t FBootReps = 0;
    TDistType FComputationType = gdNone;
    TDistType FDistModel = gdNone;
    TDistType FDistCorrection = gdNone;
    TDistType FDistComponent = gdNone;
    TDistType FVarType = gdNone;
    bool FIsGamma = false;
    bool FIsHetero = false;
    double FGammaPara = -1.0;
    std::int32_t FNoOfScanSites = 0;
    double FGammaParaInv = -1.0;
    double FK1 = 0.0, FK2 = 0.0;
    double FFreqA = 0.0, FFreqG = 0.0, FFreqC = 0.0, FFreqT = 0.0, FFreqR = 0.0, FFreqY = 0.0;
    std::array<double, 6> FParamMean{}; // K1, K2, A, T, C, G
    std::array<double, 6> FParamVar{};
    double FPairD = 0.0;
    double FPairV = 0.0;
    std::vector<std::int32_t> FGpSize;
    const double FInvalidDist = InvalidDistValue;
    bool FShowPercent = false;
    TStateCounts FStateCounts;
    // The developer-build question on a failing pair (tests switch it on).
    bool FDeveloperBuild = IsDeveloperBuild;

protected:
    // ---- Hooks of the pair loops ----
    struct TPairOutcome {
        double D = InvalidDistValue;
        double V = InvalidDistValue;
        std::exception_ptr Error; // set when the pair failed
    };
    // True when EstimatePair may run for several pairs at once and gives
    // what ComputeDistance gives.
    virtual bool PairsRunConcurrently() const { return false; }
    // Called on the calling thread before each pass over the pairs (the site
    // weights may have changed).
    virtual void PreparePairPass() {}
    // Called when that pass ends, on every path.
    virtual void EndPairPass() {}
    struct TPassEnd {
        TSeqDistBase& Owner;
        ~TPassEnd() { Owner.EndPairPass(); }
    };
    // The thread-safe estimate of one pair (only when PairsRunConcurrently).
    virtual TPairOutcome EstimatePair(std::int32_t i, std::int32_t j) const;

    // Draws one bootstrap resample of the sites into weights (from the
    // estimator's generator).
    virtual void DrawSiteWeights(std::span<std::int32_t> weights);
    // One work unit of progress; raises the user stop when Stop is down.
    void IncProgress();
    // Raises the user stop when Stop is down.
    void CheckStop() const;
    bool StopRequested() const;
    // Reports the percentage, or the status text, to the progress function.
    void UpdatePercent(int percent);
    void UpdateStatus(const std::string& text);
    // The pool of the pair loops (one thread: runs on the calling thread).
    TWorkerPool& Pool();

    TDistPackValues FDistPack;
    TProgressFunc FProgress;
    // The last percentage reported (what the progress function shows).
    int FPercent = 0;
    IZelkUI* FUI = nullptr;
    double FProgressStep = 0.0;
    double FProgressCount = 0.0;
    // The estimator's own generator (bootstrap draws, the disparity test).
    TRandomState FRandom;
    // ---- Work arrays ----
    TSquareMatrix FWorkD;
    TSquareMatrix FWorkPairD;
    TSquareMatrix FWorkBetweenGpD;
    std::vector<double> FWorkWithinGpD;
    double FWorkMeanD = 0.0;
    TRowMatrix<std::int32_t> FWorkCount;
    TSquareMatrix FBootCountD;
    TSquareMatrix FBootCountBetweenGp;
    std::vector<double> FBootCountWithinGp;
    double FBootCountMean = 0.0;

private:
    void RunChecks();
    void ComputePairwiseDistances();
    void AllocateWorkArrays();
    // Every pair of one pass into FWorkD (group and bootstrap loops).
    void ComputePass();
    void Summarise();
    void StoreFinal();
    void ZeroResults(bool withVariances);
    void BeginReplicates();
    void AccumulateReplicate();
    void FinishReplicates();
    bool UsesWithin() const;
    bool UsesBetween() const;
    bool UsesMean() const;
    // Runs every pair concurrently into d (and v when given); failures are
    // returned by pair index in loop order. False when Stop cancelled.
    bool RunPairsConcurrently(TSquareMatrix& d, TSquareMatrix* v, bool percentEvery500ms,
                              std::vector<std::pair<std::int64_t, std::exception_ptr>>& failures);

    std::int32_t FNoOfThreads = 1;
    std::unique_ptr<TWorkerPool> FPool;
};

// The pair (i, j), 1-based, as messages name it: "(i+1,j+1)".
std::string PairText(std::int32_t i, std::int32_t j);
// Fails the pair with a clear error when a computed value is not finite.
void CheckFinite(double value, std::int32_t i, std::int32_t j);

} // namespace zelk
