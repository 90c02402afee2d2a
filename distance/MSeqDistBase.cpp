/*
 * Runs distance estimators over the pairs of a sequence set and reduces the pair distances to the
 * requested result: the pairs themselves, group means or diversity measures, with optional
 * bootstrap variances. The options and the caller's result arrays must be set first;
 * ComputeDistances or ComputeDistancesWholeMatrix then checks them and starts the work. Plain
 * pairwise runs write straight into FD, while other runs go through FWorkD, Summarise and
 * StoreFinal. The serial loops take each estimate from the shared fields FPairD and FPairV, the
 * concurrent ones from values returned by EstimatePair. FreqTable holds site weights during a
 * bootstrap and is empty when sites are unweighted.
 */
#include "distance/MSeqDistBase.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

#include "core/IZelkUI.h"
#include "core/RoundHalfEven.h"
#include "core/TWorkerPool.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "core/mruntimeprogressdlg.h"

namespace zelk {

namespace {

constexpr const char* UserStopMessage = "User stopped the computation.";
constexpr const char* NoMemoryMessage =
    "Distance computer doesn't have (was not provided with) enough memory.";

// The comparison is strict, so InvalidDistValue itself is invalid. A NaN fails it as well and is
// therefore left out of the means like a marker.
bool Valid(double x) {
    return x > InvalidDistValue;
}

// Also the loop index at which row n starts, which PairOfIndex relies on: 4 sequences have 6
// pairs, and row 4 starts at index 6. The cast comes before the product because 70000 sequences
// already give 2449965000 pairs, too many for 32 bits.
std::int64_t PairCount(std::int32_t n) {
    return static_cast<std::int64_t>(n) * (n - 1) / 2;
}

// The pair (i, j), i > j, of loop index k = i(i-1)/2 + j.
void PairOfIndex(std::int64_t k, std::int32_t& i, std::int32_t& j) {
    // Solves i(i-1)/2 = k for i and cuts off the fraction. For k = 4 the root is about 3.37, so i
    // = 3; row 3 starts at index 3, which leaves j = 1.
    auto ii =
        static_cast<std::int32_t>((1.0 + std::sqrt(1.0 + 8.0 * static_cast<double>(k))) / 2.0);
    // The square root is rounded and may land one row off for large k. The two loops restore
    // PairCount(ii) <= k < PairCount(ii + 1), without which j could be negative or reach i.
    while (PairCount(ii) > k)
        --ii;
    while (PairCount(ii + 1) <= k)
        ++ii;
    i = ii;
    j = static_cast<std::int32_t>(k - PairCount(ii));
}

// A null matrix counts as one that was not provided. A larger one is accepted, and the rows past n
// are not used.
bool MatrixFits(const TSquareMatrix* m, std::int32_t n) {
    return m != nullptr && m->Dim() >= n;
}

} // namespace

// Turns indices from 0 into the numbers from 1 that users see: (2, 0) gives "(3,1)".
std::string PairText(std::int32_t i, std::int32_t j) {
    std::string text = "(";
    text.append(std::to_string(i + 1)).append(",").append(std::to_string(j + 1)).append(")");
    return text;
}

// Stops NaN and both infinities before they can enter a result; the indices serve the message
// alone.
void CheckFinite(double value, std::int32_t i, std::int32_t j) {
    if (!std::isfinite(value))
        RaiseErrorMessage(HC_Unexpected_Error,
                          "A calculated value is not a finite number for the sequence pair " +
                              PairText(i, j) + ".");
}

TSeqDistBase::TSeqDistBase() = default;
TSeqDistBase::~TSeqDistBase() = default;

// A null pointer detaches the dialog, and the update methods below test for that. The gauge gets
// the range 0 to 100 because progress is reported in percent.
void TSeqDistBase::SetProgressDlg(TRuntimeProgress* progress) {
    FProgressDlg = progress;
    if (FProgressDlg != nullptr) {
        FProgressDlg->GetPercentGauge()->SetMin(0);
        FProgressDlg->GetPercentGauge()->SetMax(100);
        FProgressDlg->UpdatePercent(0);
    }
}

void TSeqDistBase::SetStopButton(TStopButton* button) {
    FStopButton = button;
}

void TSeqDistBase::SetStatusLabel(std::string* label) {
    FStatusLabel = label;
    if (FStatusLabel != nullptr)
        FStatusLabel->clear();
}

void TSeqDistBase::SetDistPack(const TDistPackValues& pack) {
    // 0 stands for no rate variation (5000 below); a negative or non-finite
    // shape would be used silently by every gamma formula.
    if (pack.HasDistType(gdGamma) &&
        (!std::isfinite(pack.GammaParameter) || pack.GammaParameter < 0.0))
        throw Exception("The gamma parameter must be a positive number; " +
                            FloatToStrShortest(pack.GammaParameter) + " was given.",
                        HC_Unexpected_Error);
    // Nothing is stored before the gamma check above has passed, so a rejected pack leaves the
    // earlier settings whole.
    FDistPack = pack;
    FComputationType = pack.ComputationType;
    FDistModel = pack.DistModel;
    FDistCorrection = pack.DistCorrection;
    FDistComponent = pack.DistComponent;
    FVarType = pack.VarType;
    if (FVarType == gdBootstrapVar)
        FBootReps = pack.BootReps;
    FIsGamma = pack.HasDistType(gdGamma);
    if (FIsGamma) {
        // A shape of 0 becomes 5000 with the inverse 0.0002, which avoids a division by zero.
        // Without gamma both fields keep their old values, so formulas must look at FIsGamma
        // first.
        FGammaPara = pack.GammaParameter == 0.0 ? 5000.0 : pack.GammaParameter;
        FGammaParaInv = 1.0 / FGammaPara;
    }
    FIsHetero = pack.HasDistType(gdHetero);
    // Seeding here makes random draws repeatable for the same pack; BeginReplicates seeds again
    // before a bootstrap.
    SetRandomSeed(FRandom, pack.RandSeed);
}

void TSeqDistBase::SetNoOfThreads(std::int32_t threads) {
    // On 8 processors a request for 20 threads gives 8, and 0 or less gives 1. A pool is built for
    // a fixed number of threads, so a change drops it and Pool makes a new one when next asked.
    threads = std::clamp(threads, 1, TWorkerPool::ProcessorCount());
    if (threads != FNoOfThreads)
        FPool.reset();
    FNoOfThreads = threads;
}

TWorkerPool& TSeqDistBase::Pool() {
    // Built on first use and then kept, so the passes of a bootstrap share one set of workers. The
    // pair loops here ask for it just when FNoOfThreads is above 1.
    if (!FPool)
        FPool = std::make_unique<TWorkerPool>(FNoOfThreads);
    return *FPool;
}

TSeqDistBase::TPairOutcome TSeqDistBase::EstimatePair(std::int32_t, std::int32_t) const {
    // Default for estimators that work through ComputeDistance. The error is returned and not
    // thrown, since RunPairsConcurrently collects failures from the outcome. A class that answers
    // true to PairsRunConcurrently must override this with code that several threads can run at
    // once, which rules out FPairD, FPairV and other shared fields as scratch space.
    TPairOutcome out;
    out.Error = std::make_exception_ptr(
        Exception("This estimator computes its pairs one at a time.", HC_Unexpected_Error));
    return out;
}

void TSeqDistBase::DrawSiteWeights(std::span<std::int32_t> weights) {
    // Draws from FRandom, so the weights of a replicate depend on the seed and on all draws made
    // before it.
    DrawBootstrapCounts(FRandom, weights);
}

// ---- Progress and Stop --------------------------------------------------------

bool TSeqDistBase::StopRequested() const {
    return FStopButton != nullptr && FStopButton->Down();
}

void TSeqDistBase::CheckStop() const {
    // Leaves the computation by an exception with its own code, which lets callers tell a stop
    // from a failed estimate.
    if (StopRequested())
        RaiseErrorMessage(HC_User_Stopped_Computation, UserStopMessage);
}

void TSeqDistBase::UpdatePercent(int percent) {
    if (FProgressDlg != nullptr)
        FProgressDlg->UpdatePercent(percent);
}

void TSeqDistBase::UpdateStatus(const std::string& text) {
    if (FProgressDlg != nullptr)
        FProgressDlg->UpdateRunStatusInfo("Status", text);
}

void TSeqDistBase::IncProgress() {
    // FProgressStep is the number of work units per percent. With 15 pairs it is 0.15: the first
    // pair makes k = 6, the percentage rises by 6, and 0.1 stays in the count for the next call. A
    // step of 0 turns off both the display and the stop check made here.
    FProgressCount += 1.0;
    if (FProgressStep > 0.0 && FProgressCount > FProgressStep) {
        const double k = std::trunc(FProgressCount / FProgressStep);
        if (FProgressDlg != nullptr && FShowPercent) {
            // A failing display must not end a long computation, so its errors are dropped.
            // CheckStop stands outside this block because its exception has to get through.
            try {
                FProgressDlg->UpdatePercent(
                    static_cast<int>(std::min(100.0, FProgressDlg->Percent() + k)));
            } catch (...) {
            }
        }
        FProgressCount -= k * FProgressStep;
        CheckStop();
    }
}

// ---- Checks ---------------------------------------------------------------------

bool TSeqDistBase::UsesWithin() const {
    // The net mean subtracts the within-group means and the diversity types average them, so these
    // types need them as an intermediate step even though just gdWithinGroupMean returns them.
    switch (FComputationType) {
    case gdWithinGroupMean:
    case gdNetGroupMean:
    case gdAvgDiversityWithinSubPops:
    case gdInterPopDiversity:
    case gdPropOfInterPopDiversity:
        return true;
    default:
        return false;
    }
}

bool TSeqDistBase::UsesBetween() const {
    return FComputationType == gdBetweenGroupMean || FComputationType == gdNetGroupMean;
}

bool TSeqDistBase::UsesMean() const {
    // These types yield a single number, written to *FMeanD, with its variance in *FMeanV.
    switch (FComputationType) {
    case gdOverallMean:
    case gdAvgDiversityWithinSubPops:
    case gdAvgDiversityForEntirePop:
    case gdInterPopDiversity:
    case gdPropOfInterPopDiversity:
        return true;
    default:
        return false;
    }
}

// Must run before any work starts: the loops and writers below index sequences, groups and result
// arrays without testing them again. It is more than a check, since it also fills FGpSize, which
// Summarise reads for the net means.
void TSeqDistBase::RunChecks() {
    bool basic = FSequences != nullptr && FNoOfSeqs >= 2 && FNoOfSites >= 1 &&
                 static_cast<std::int64_t>(FSequences->size()) >= FNoOfSeqs;
    // Every sequence must hold the sites that are scanned.
    for (std::int32_t k = 0; basic && k < FNoOfSeqs; ++k)
        basic = static_cast<std::int64_t>((*FSequences)[static_cast<std::size_t>(k)].size()) >=
                FNoOfSites;
    if (!basic)
        RaiseErrorMessage(HC_Unexpected_Error,
                          "Invalid basic information in distance computation.");
    // An empty table means that each site counts once. A filled one must cover the sites it claims
    // to describe.
    bool weights =
        FreqTable.empty() || (FNoOfFreqSites > 0 && FNoOfFreqSites <= FNoOfSites &&
                              FNoOfFreqSites <= static_cast<std::int32_t>(FreqTable.size()));
    // A negative weight counts nothing sensible.
    for (std::int32_t s = 0; weights && !FreqTable.empty() && s < FNoOfFreqSites; ++s)
        weights = FreqTable[static_cast<std::size_t>(s)] >= 0;
    if (!weights)
        RaiseErrorMessage(
            HC_Unexpected_Error,
            "Invalid bootstrap resample/site frequency information in distance computation.");
    FGpSize.clear();
    if (FNoOfGps >= 1) {
        // The ids index FGpSize below and the group arrays later, so each must lie in 0 to
        // FNoOfGps - 1. Sequences without a group are not accepted once groups are in use.
        bool ids = static_cast<std::int32_t>(FGpId.size()) >= FNoOfSeqs;
        for (std::int32_t k = 0; ids && k < FNoOfSeqs; ++k)
            ids = FGpId[static_cast<std::size_t>(k)] >= 0 &&
                  FGpId[static_cast<std::size_t>(k)] < FNoOfGps;
        if (!ids)
            RaiseErrorMessage(HC_Unexpected_Error,
                              "Group/cluster designation missing for sequences");
        FGpSize.assign(static_cast<std::size_t>(FNoOfGps), 0);
        for (std::int32_t k = 0; k < FNoOfSeqs; ++k)
            ++FGpSize[static_cast<std::size_t>(FGpId[static_cast<std::size_t>(k)])];
        // Counts the groups that hold at least one pair. Group sizes 3, 1 and 1 give multi = 1:
        // enough for gdWithinGroupMean, too few for gdNetGroupMean and the subpopulation
        // diversities.
        std::int32_t multi = 0;
        for (const std::int32_t size : FGpSize) {
            if (size == 0)
                RaiseErrorMessage(HC_Unexpected_Error,
                                  "At least one group/cluster contains 0 sequences.");
            if (size >= 2)
                ++multi;
        }
        if (FComputationType == gdWithinGroupMean && multi < 1)
            RaiseErrorMessage(HC_Groups_Not_Defined, "No multi-sequence groups found.");
        if (FComputationType == gdNetGroupMean && multi < 2)
            RaiseErrorMessage(HC_Groups_Not_Defined,
                              "At least two groups with two or more sequences needed.");
        if ((FComputationType == gdAvgDiversityWithinSubPops ||
             FComputationType == gdInterPopDiversity ||
             FComputationType == gdPropOfInterPopDiversity) &&
            multi < 2)
            RaiseErrorMessage(HC_Groups_Not_Defined,
                              "At least two populations with two or more sequences needed.");
    }
    // The result arrays belong to the caller. A variance array is demanded as soon as any variance
    // type is set; the bootstrap depends on it because it keeps its sums of squares there.
    const bool withVar = FVarType != gdNone;
    const auto groups = static_cast<std::size_t>(std::max(0, FNoOfGps));
    bool arrays = true;
    switch (FComputationType) {
    case gdPairwise:
        arrays = MatrixFits(FD, FNoOfSeqs) && (!withVar || MatrixFits(FV, FNoOfSeqs));
        break;
    case gdWithinGroupMean:
        arrays = FWithinGpD.size() >= groups && (!withVar || FWithinGpV.size() >= groups);
        break;
    case gdBetweenGroupMean:
    case gdNetGroupMean:
        arrays =
            MatrixFits(FBetweenGpD, FNoOfGps) && (!withVar || MatrixFits(FBetweenGpV, FNoOfGps));
        break;
    default:
        if (UsesMean())
            arrays = FMeanD != nullptr && (!withVar || FMeanV != nullptr);
        break;
    }
    if (!arrays)
        RaiseErrorMessage(HC_Unexpected_Error, NoMemoryMessage);
}

// Expects pairs of a coefficient and a frequency followed by one divisor, hence the odd length.
// The result is the mean of the squares minus the square of the mean, divided by the last value:
// 1, 0.2, 2, 0.1, 100 gives (0.6 - 0.16) / 100 = 0.0044.
double TSeqDistBase::DeltaVariance(std::span<const double> values) {
    if (values.empty() || values.size() % 2 == 0)
        RaiseErrorMessage(HC_Unexpected_Error, "Delta function failed.");
    double sumSq = 0.0;
    double sum = 0.0;
    for (std::size_t k = 0; k + 1 < values.size(); k += 2) {
        sumSq += values[k] * values[k] * values[k + 1];
        sum += values[k] * values[k + 1];
    }
    return (sumSq - sum * sum) / values.back();
}

// ---- The pair loops ---------------------------------------------------------------

bool TSeqDistBase::RunPairsConcurrently(
    TSquareMatrix& d, TSquareMatrix* v, bool percentEvery500ms,
    std::vector<std::pair<std::int64_t, std::exception_ptr>>& failures) {
    // The loop indices are split into chunks. Each pair has its own cell in d and v, so the
    // results are written without a lock; the shared failure list needs one. Cells of failed pairs
    // are not written here, and the caller has to fill them from failures.
    failures.clear();
    std::mutex failMutex;
    const std::int64_t total = PairCount(FNoOfSeqs);
    auto body = [&](std::int64_t begin, std::int64_t end) {
        std::int32_t i = 0;
        std::int32_t j = 0;
        // The square root is taken once per chunk; after that the pair is advanced by counting.
        PairOfIndex(begin, i, j);
        for (std::int64_t k = begin; k < end; ++k) {
            TPairOutcome out = EstimatePair(i, j);
            if (out.Error) {
                // Several workers can fail at the same moment, and growing the vector is not safe
                // without the lock. The index k is stored so that the pair can be found again and
                // the failures put in order.
                const std::lock_guard<std::mutex> lock(failMutex);
                failures.emplace_back(k, out.Error);
            } else {
                d[i][j] = out.D;
                if (v != nullptr)
                    (*v)[i][j] = out.V;
            }
            // Follows the index order of PairOfIndex: after (3, 2) comes (4, 0).
            if (++j == i) {
                ++i;
                j = 0;
            }
        }
    };
    auto last = std::chrono::steady_clock::now();
    std::int64_t reported = 0;
    // Receives the number of finished pairs and answers true when the user wants to stop. Progress
    // has two modes: a percentage of this pass, renewed after more than half a second, or the unit
    // count of IncProgress for passes that are part of a longer run.
    auto poll = [&](std::int64_t done) {
        if (StopRequested())
            return true;
        if (percentEvery500ms) {
            const auto now = std::chrono::steady_clock::now();
            if (now - last > std::chrono::milliseconds(500)) {
                UpdatePercent(
                    RoundHalfEven(100.0 * static_cast<double>(done) / static_cast<double>(total)));
                last = now;
            }
        } else {
            // done can jump by many pairs between calls, so each newly finished pair is counted
            // singly, and reported remembers where the last call ended. The step arithmetic is
            // that of IncProgress and must stay in line with it.
            for (; reported < done; ++reported) {
                FProgressCount += 1.0;
                if (FProgressStep > 0.0 && FProgressCount > FProgressStep) {
                    const double k = std::trunc(FProgressCount / FProgressStep);
                    if (FProgressDlg != nullptr && FShowPercent)
                        FProgressDlg->UpdatePercent(
                            static_cast<int>(std::min(100.0, FProgressDlg->Percent() + k)));
                    FProgressCount -= k * FProgressStep;
                }
            }
        }
        return false;
    };
    // Chunks of a few hundred pairs keep the counter cheap and the load even.
    const std::int64_t chunk = std::clamp<std::int64_t>(total / (64 * FNoOfThreads), 1, 512);
    // As an example of the chunk size, 100 sequences have 4950 pairs, and 4 threads give 4950 /
    // 256 = 19 pairs per chunk.
    const bool completed = Pool().ParallelFor(total, chunk, body, poll);
    // Counts the pairs that finished after the last poll. The answer can be ignored because the
    // stop button is read once more below.
    if (completed && !percentEvery500ms)
        poll(total);
    // Workers add failures in the order they happen. Sorting by index restores the order of the
    // serial loop, so the caller meets the same first failing pair whatever the number of threads.
    std::sort(failures.begin(), failures.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return completed && !StopRequested();
}

void TSeqDistBase::ComputePairwiseDistances() {
    // Checked again although ComputeDistances has done so, which keeps a direct call of this
    // method valid too.
    RunChecks();
    UpdatePercent(0);
    UpdateStatus("Computing distances");
    // Just these two variance types yield a variance per pair. Bootstrap variances come from the
    // replicates and take the other path of ComputeDistances.
    const bool storeV = FVarType == gdAnalyticalVar || FVarType == gdMonteCarloTest;
    bool askedYes = false;
    // The failure rule of the fast path: the marker, or the developer's
    // question (through the UI the caller gave), or the pair's error.
    auto fail = [&](std::exception_ptr error) {
        // Both fields are overwritten first, because after a failure they may still hold the
        // values of an earlier pair.
        FPairD = FInvalidDist;
        FPairV = FInvalidDist;
        if (!FStopOnError)
            return;
        if (!FDeveloperBuild || FUI == nullptr)
            std::rethrow_exception(error);
        // The question is put once per run. After a yes, later failures take the replacement
        // silently; any other answer raises the error of the pair at hand.
        if (!askedYes) {
            if (FUI->MessageDlg("", "Do you want to set all invalid distances to 10.0?",
                                mtConfirmation, mbYesNo, 0) != mrYes)
                std::rethrow_exception(error);
            askedYes = true;
        }
        // The replacement applies to the distance; the variance keeps the marker set above.
        FPairD = 10.0;
    };
    PreparePairPass();
    // A local object, so its destructor runs on each way out of the method, by return or by
    // exception. It is created after PreparePairPass, and therefore does not run when the
    // preparation itself raises.
    const TPassEnd passEnd{*this};
    if (PairsRunConcurrently() && FNoOfThreads > 1) {
        std::vector<std::pair<std::int64_t, std::exception_ptr>> failures;
        if (!RunPairsConcurrently(*FD, storeV ? FV : nullptr, true, failures))
            RaiseErrorMessage(HC_User_Stopped_Computation, UserStopMessage);
        // The workers have finished by now, so fail runs on the calling thread and may open its
        // dialog. The failures come in pair order, as in the serial loop.
        for (const auto& [k, error] : failures) {
            std::int32_t i = 0;
            std::int32_t j = 0;
            PairOfIndex(k, i, j);
            fail(error);
            (*FD)[i][j] = FPairD;
            if (storeV)
                (*FV)[i][j] = FPairV;
        }
        return;
    }
    auto last = std::chrono::steady_clock::now();
    const double total = static_cast<double>(PairCount(FNoOfSeqs));
    for (std::int32_t i = 1; i < FNoOfSeqs; ++i) {
        const auto now = std::chrono::steady_clock::now();
        if (now - last > std::chrono::milliseconds(500)) {
            // The rows before i hold PairCount(i) pairs. With 10 sequences, row 6 starts after 15
            // of 45 pairs, shown as 33 percent.
            UpdatePercent(RoundHalfEven(100.0 * static_cast<double>(PairCount(i)) / total));
            last = now;
        }
        for (std::int32_t j = 0; j < i; ++j) {
            // Outside the try block, because a stop must end the run and not be treated as a
            // failed pair.
            CheckStop();
            try {
                // Leaves its result in FPairD and FPairV, which fail replaces if the estimate
                // raises; the lines below store whatever the fields then hold.
                ComputeDistance(i, j);
            } catch (...) {
                fail(std::current_exception());
            }
            (*FD)[i][j] = FPairD;
            if (storeV)
                (*FV)[i][j] = FPairV;
        }
    }
}

void TSeqDistBase::ComputePass() {
    // Fills FWorkD for the current site weights and leaves the caller's arrays alone. Unlike the
    // pairwise path it asks no question and keeps no variances: a failing pair either raises or
    // gets the marker, which Summarise leaves out of its means.
    PreparePairPass();
    const TPassEnd passEnd{*this};
    if (PairsRunConcurrently() && FNoOfThreads > 1) {
        std::vector<std::pair<std::int64_t, std::exception_ptr>> failures;
        if (!RunPairsConcurrently(FWorkD, nullptr, false, failures))
            RaiseErrorMessage(HC_User_Stopped_Computation, UserStopMessage);
        for (const auto& [k, error] : failures) {
            // Notes the failing pair before the error leaves, so that its indices remain readable
            // after the exception.
            PairOfIndex(k, FErrorPairI, FErrorPairJ);
            if (FStopOnError)
                std::rethrow_exception(error);
            FPairD = FInvalidDist;
            FWorkD[FErrorPairI][FErrorPairJ] = FPairD;
        }
        return;
    }
    for (std::int32_t i = 1; i < FNoOfSeqs; ++i)
        for (std::int32_t j = 0; j < i; ++j) {
            CheckStop();
            try {
                ComputeDistance(i, j);
            } catch (...) {
                FErrorPairI = i;
                FErrorPairJ = j;
                // A bare throw passes on the original exception with its type and code unchanged.
                if (FStopOnError)
                    throw;
                FPairD = FInvalidDist;
            }
            FWorkD[i][j] = FPairD;
            // Must stay outside the try block, since it can raise the user's stop.
            IncProgress();
        }
}

void TSeqDistBase::AllocateWorkArrays() {
    // Called once per run and not per replicate, so the replicates reuse the same arrays. Just
    // what the computation type needs is allocated, and the counters of valid replicates are added
    // for a bootstrap.
    const bool boot = FVarType == gdBootstrapVar;
    FWorkD = TSquareMatrix(FNoOfSeqs, false);
    // At least one row, so that a run without groups still has a valid matrix.
    const std::int32_t groups = std::max(1, FNoOfGps);
    FWorkCount = TRowMatrix<std::int32_t>(groups, true);
    if (FComputationType == gdPairwise) {
        FWorkPairD = TSquareMatrix(FNoOfSeqs, false);
        if (boot)
            FBootCountD = TSquareMatrix(FNoOfSeqs, false);
    }
    if (UsesWithin()) {
        FWorkWithinGpD.assign(static_cast<std::size_t>(std::max(0, FNoOfGps)), 0.0);
        if (boot && FComputationType == gdWithinGroupMean)
            FBootCountWithinGp.assign(static_cast<std::size_t>(std::max(0, FNoOfGps)), 0.0);
    }
    if (UsesBetween()) {
        FWorkBetweenGpD = TSquareMatrix(std::max(0, FNoOfGps), false);
        if (boot)
            FBootCountBetweenGp = TSquareMatrix(std::max(0, FNoOfGps), false);
    }
}

// ---- Summaries --------------------------------------------------------------------

void TSeqDistBase::Summarise() {
    // Reduces FWorkD to the result of the chosen type, still in work fields, because a replicate
    // is added to sums while the final pass is copied. Pairs with the marker are skipped, and a
    // mean without any valid pair becomes the marker itself.
    const std::int32_t n = FNoOfSeqs;
    const std::int32_t g = std::max(0, FNoOfGps);
    if (FComputationType == gdPairwise) {
        for (std::int32_t i = 1; i < n; ++i)
            for (std::int32_t j = 0; j < i; ++j)
                FWorkPairD[i][j] = FWorkD[i][j];
        return;
    }
    // Overall mean of the valid pairs.
    auto overall = [&] {
        double sum = 0.0;
        std::int64_t count = 0;
        for (std::int32_t i = 1; i < n; ++i)
            for (std::int32_t j = 0; j < i; ++j)
                if (Valid(FWorkD[i][j])) {
                    sum += FWorkD[i][j];
                    ++count;
                }
        return count > 0 ? sum / static_cast<double>(count) : FInvalidDist;
    };
    auto gp = [&](std::int32_t k) { return FGpId[static_cast<std::size_t>(k)]; };
    if (UsesWithin() && g > 0) {
        std::vector<double> sum(static_cast<std::size_t>(g), 0.0);
        std::vector<std::int64_t> count(static_cast<std::size_t>(g), 0);
        for (std::int32_t i = 1; i < n; ++i)
            for (std::int32_t j = 0; j < i; ++j)
                if (gp(i) == gp(j) && Valid(FWorkD[i][j])) {
                    sum[static_cast<std::size_t>(gp(i))] += FWorkD[i][j];
                    ++count[static_cast<std::size_t>(gp(i))];
                }
        for (std::int32_t a = 0; a < g; ++a) {
            const auto sa = static_cast<std::size_t>(a);
            // The diagonal of FWorkCount holds the pairs within a group, the cells below it the
            // pairs between two groups.
            FWorkCount[a][a] = static_cast<std::int32_t>(count[sa]);
            // A group of one sequence has no pairs, so it gets the marker.
            FWorkWithinGpD[sa] =
                count[sa] > 0 ? sum[sa] / static_cast<double>(count[sa]) : FInvalidDist;
        }
    }
    if (UsesBetween() && g > 0) {
        TSquareMatrix sum(g, false);
        // The array survives from one replicate to the next, so old counts have to be cleared
        // before counting again.
        for (std::int32_t a = 0; a < g; ++a)
            for (std::int32_t b = 0; b < a; ++b)
                FWorkCount[a][b] = 0;
        for (std::int32_t i = 1; i < n; ++i)
            for (std::int32_t j = 0; j < i; ++j)
                if (gp(i) != gp(j) && Valid(FWorkD[i][j])) {
                    // Just the cells below the diagonal are used, so the larger group id goes
                    // first: a pair from groups 1 and 3 counts in [3][1], whichever sequence comes
                    // first.
                    const std::int32_t a = std::max(gp(i), gp(j));
                    const std::int32_t b = std::min(gp(i), gp(j));
                    sum[a][b] += FWorkD[i][j];
                    ++FWorkCount[a][b];
                }
        for (std::int32_t a = 0; a < g; ++a)
            for (std::int32_t b = 0; b < a; ++b)
                FWorkBetweenGpD[a][b] =
                    FWorkCount[a][b] > 0 ? sum[a][b] / FWorkCount[a][b] : FInvalidDist;
        // The within-group means were computed above in the same call, as UsesWithin includes this
        // type; the two blocks must keep that order.
        if (FComputationType == gdNetGroupMean) {
            for (std::int32_t a = 0; a < g; ++a)
                for (std::int32_t b = 0; b < a; ++b) {
                    double& cell = FWorkBetweenGpD[a][b];
                    if (!Valid(cell))
                        continue;
                    const double wa = FWorkWithinGpD[static_cast<std::size_t>(a)];
                    const double wb = FWorkWithinGpD[static_cast<std::size_t>(b)];
                    const bool multiA = FGpSize[static_cast<std::size_t>(a)] >= 2;
                    const bool multiB = FGpSize[static_cast<std::size_t>(b)] >= 2;
                    // A group with several sequences but no valid pair has an unknown within mean,
                    // so the net value is unknown too. A group of one sequence is different: it
                    // has no within mean to subtract and simply leaves the cell as it is.
                    if ((multiA && !Valid(wa)) || (multiB && !Valid(wb))) {
                        cell = FInvalidDist;
                        continue;
                    }
                    // Half of each within mean is taken off. A between mean of 0.5 with within
                    // means 0.1 and 0.2 gives 0.5 - 0.05 - 0.1 = 0.35.
                    if (multiA)
                        cell -= wa / 2.0;
                    if (multiB)
                        cell -= wb / 2.0;
                }
        }
    }
    // The mean of the within-group means, or the marker when one is invalid
    // (or there is no group).
    auto meanWithin = [&] {
        if (g == 0)
            return FInvalidDist;
        double sum = 0.0;
        for (const double w : FWorkWithinGpD) {
            // This includes the groups of one sequence, whose marker therefore makes the whole
            // mean invalid.
            if (!Valid(w))
                return FInvalidDist;
            sum += w;
        }
        // Each group weighs the same whatever its size: within means of 0.1 and 0.3 give 0.2.
        return sum / static_cast<double>(g);
    };
    switch (FComputationType) {
    case gdOverallMean:
    case gdAvgDiversityForEntirePop:
        FWorkMeanD = overall();
        break;
    case gdAvgDiversityWithinSubPops:
        FWorkMeanD = meanWithin();
        break;
    case gdInterPopDiversity:
    case gdPropOfInterPopDiversity: {
        // With an overall mean of 0.5 and a within mean of 0.4 the difference is 0.1 and the
        // proportion 0.2.
        const double all = overall();
        const double within = meanWithin();
        if (!Valid(all) || !Valid(within))
            FWorkMeanD = FInvalidDist;
        else if (FComputationType == gdInterPopDiversity)
            FWorkMeanD = all - within;
        else // an overall mean of 0 leaves the proportion undefined
            FWorkMeanD = all == 0.0 ? FInvalidDist : (all - within) / all;
        break;
    }
    default:
        break;
    }
}

void TSeqDistBase::StoreFinal() {
    // Overwrites the distances in the caller's arrays and leaves the variances alone. After a
    // bootstrap, the caller thus gets the estimate from the unweighted data together with the
    // variance from the replicates.
    const std::int32_t g = std::max(0, FNoOfGps);
    if (FComputationType == gdPairwise) {
        for (std::int32_t i = 1; i < FNoOfSeqs; ++i)
            for (std::int32_t j = 0; j < i; ++j)
                (*FD)[i][j] = FWorkPairD[i][j];
    } else if (FComputationType == gdWithinGroupMean) {
        for (std::int32_t a = 0; a < g; ++a)
            FWithinGpD[static_cast<std::size_t>(a)] = FWorkWithinGpD[static_cast<std::size_t>(a)];
    } else if (UsesBetween()) {
        for (std::int32_t a = 0; a < g; ++a)
            for (std::int32_t b = 0; b < a; ++b)
                (*FBetweenGpD)[a][b] = FWorkBetweenGpD[a][b];
    } else if (UsesMean()) {
        *FMeanD = FWorkMeanD;
    }
}

void TSeqDistBase::ZeroResults(bool withVariances) {
    // The result arrays double as the sums of the bootstrap, so they must start at zero, variances
    // included. Before the final pass withVariances is false, as the finished variances would
    // otherwise be lost.
    const std::int32_t g = std::max(0, FNoOfGps);
    const bool v = withVariances && FVarType != gdNone;
    switch (FComputationType) {
    case gdPairwise:
        for (std::int32_t i = 1; i < FNoOfSeqs; ++i)
            for (std::int32_t j = 0; j < i; ++j) {
                (*FD)[i][j] = 0.0;
                if (v)
                    (*FV)[i][j] = 0.0;
            }
        break;
    case gdWithinGroupMean:
        for (std::int32_t a = 0; a < g; ++a) {
            FWithinGpD[static_cast<std::size_t>(a)] = 0.0;
            if (v)
                FWithinGpV[static_cast<std::size_t>(a)] = 0.0;
        }
        break;
    case gdBetweenGroupMean:
    case gdNetGroupMean:
        for (std::int32_t a = 0; a < g; ++a)
            for (std::int32_t b = 0; b < a; ++b) {
                (*FBetweenGpD)[a][b] = 0.0;
                if (v)
                    (*FBetweenGpV)[a][b] = 0.0;
            }
        break;
    default:
        if (UsesMean()) {
            *FMeanD = 0.0;
            if (v)
                *FMeanV = 0.0;
        }
        break;
    }
}

// ---- Bootstrap ---------------------------------------------------------------------

void TSeqDistBase::BeginReplicates() {
    // The ones are placeholders that give the table its size; DrawSiteWeights replaces them before
    // each pass. As long as the table is filled, the kernels weight each site by it.
    FreqTable.assign(static_cast<std::size_t>(FNoOfSites), 1);
    FNoOfFreqSites = FNoOfSites;
    FBootReps = FDistPack.BootReps;
    // Seeding again at this point makes repeated runs on one object draw the same replicates.
    SetRandomSeed(FRandom, FDistPack.RandSeed);
    ZeroResults(true);
    const std::int32_t g = std::max(0, FNoOfGps);
    // Each cell has its own counter, since a replicate can fail for one pair and succeed for
    // another.
    for (std::int32_t i = 0; i < FBootCountD.Dim(); ++i)
        for (std::int32_t j = 0; j < i; ++j)
            FBootCountD[i][j] = 0.0;
    for (std::int32_t a = 0; a < FBootCountBetweenGp.Dim(); ++a)
        for (std::int32_t b = 0; b < a; ++b)
            FBootCountBetweenGp[a][b] = 0.0;
    FBootCountWithinGp.assign(FBootCountWithinGp.size(), 0.0);
    if (FComputationType == gdWithinGroupMean)
        FBootCountWithinGp.assign(static_cast<std::size_t>(g), 0.0);
    FBootCountMean = 0.0;
    FProgressStep = FBootReps / 100.0;
    FProgressCount = 0.0;
}

void TSeqDistBase::AccumulateReplicate() {
    // Sums of x and x^2 over the valid replicates; divided by their count at
    // the end.
    auto add = [](double x, double& m1, double& m2, double& count) {
        // A marker in the sums would spoil the mean; without the count it is also missing from the
        // divisor.
        if (!Valid(x))
            return;
        m1 += x;
        m2 += x * x;
        count += 1.0;
    };
    // The caller's distance array collects the sums of x and the variance array the sums of x
    // squared. RunChecks has made sure that the variance array exists, because a bootstrap is a
    // variance type.
    const std::int32_t g = std::max(0, FNoOfGps);
    switch (FComputationType) {
    case gdPairwise:
        for (std::int32_t i = 1; i < FNoOfSeqs; ++i)
            for (std::int32_t j = 0; j < i; ++j)
                add(FWorkPairD[i][j], (*FD)[i][j], (*FV)[i][j], FBootCountD[i][j]);
        break;
    case gdWithinGroupMean:
        for (std::int32_t a = 0; a < g; ++a) {
            const auto sa = static_cast<std::size_t>(a);
            add(FWorkWithinGpD[sa], FWithinGpD[sa], FWithinGpV[sa], FBootCountWithinGp[sa]);
        }
        break;
    case gdBetweenGroupMean:
    case gdNetGroupMean:
        for (std::int32_t a = 0; a < g; ++a)
            for (std::int32_t b = 0; b < a; ++b)
                add(FWorkBetweenGpD[a][b], (*FBetweenGpD)[a][b], (*FBetweenGpV)[a][b],
                    FBootCountBetweenGp[a][b]);
        break;
    default:
        if (UsesMean())
            add(FWorkMeanD, *FMeanD, *FMeanV, FBootCountMean);
        break;
    }
}

void TSeqDistBase::FinishReplicates() {
    auto finish = [this](double& m1, double& m2, double r) {
        // Fewer than 25 valid replicates count as too few, and both values become the marker. This
        // also keeps r - 1 away from zero.
        if (r < 25.0) {
            m1 = FInvalidDist;
            m2 = FInvalidDist;
            return;
        }
        m1 /= r;
        m2 /= r;
        // m1 is already the mean here, so the order of these lines matters. With r = 100 and sums
        // 50 and 26, the mean is 0.5 and the variance (0.26 - 0.25) * 100 / 99, about 0.0101.
        m2 = (m2 - m1 * m1) * r / (r - 1.0);
    };
    const std::int32_t g = std::max(0, FNoOfGps);
    switch (FComputationType) {
    case gdPairwise:
        for (std::int32_t i = 1; i < FNoOfSeqs; ++i)
            for (std::int32_t j = 0; j < i; ++j)
                finish((*FD)[i][j], (*FV)[i][j], FBootCountD[i][j]);
        break;
    case gdWithinGroupMean:
        for (std::int32_t a = 0; a < g; ++a) {
            const auto sa = static_cast<std::size_t>(a);
            finish(FWithinGpD[sa], FWithinGpV[sa], FBootCountWithinGp[sa]);
        }
        break;
    case gdBetweenGroupMean:
    case gdNetGroupMean:
        for (std::int32_t a = 0; a < g; ++a)
            for (std::int32_t b = 0; b < a; ++b)
                finish((*FBetweenGpD)[a][b], (*FBetweenGpV)[a][b], FBootCountBetweenGp[a][b]);
        break;
    default:
        if (UsesMean())
            finish(*FMeanD, *FMeanV, FBootCountMean);
        break;
    }
    // Without this the final pass would still use the weights of the last replicate.
    FreqTable.clear();
    FNoOfFreqSites = 0;
}

// ---- Drivers -----------------------------------------------------------------------

bool TSeqDistBase::ComputeDistances() {
    // A failure leaves by exception, so a return means that the results are complete. For a
    // bootstrap the order is fixed: sums are cleared, each replicate is drawn, computed,
    // summarised and added, and the sums are closed before the final pass starts.
    RunChecks();
    // Needs no work arrays, as the pairs go straight into the caller's matrix.
    if (FComputationType == gdPairwise && FVarType != gdBootstrapVar) {
        ComputePairwiseDistances();
        return true;
    }
    AllocateWorkArrays();
    if (FVarType == gdBootstrapVar) {
        BeginReplicates();
        for (std::int32_t rep = 0; rep < FBootReps; ++rep) {
            DrawSiteWeights(FreqTable);
            ComputePass();
            Summarise();
            AccumulateReplicate();
            IncProgress();
        }
        FinishReplicates();
    }
    // Set anew because the replicates counted in their own unit. The step is now a hundredth of
    // the pairs, 0.45 for 10 sequences.
    FProgressStep = static_cast<double>(PairCount(FNoOfSeqs)) / 100.0;
    FProgressCount = 0.0;
    // FinishReplicates has left bootstrap means in the distance arrays; they are dropped here in
    // favour of the values from the unweighted data.
    ZeroResults(false);
    ComputePass();
    Summarise();
    StoreFinal();
    return true;
}

bool TSeqDistBase::ComputeDistancesWholeMatrix() {
    // Same course as ComputeDistances, but ComputeAllDistances fills the matrix in one call, so
    // there is no loop over pairs and no handling of single failures here.
    RunChecks();
    if (FComputationType == gdPairwise && FVarType != gdBootstrapVar) {
        FProgressStep = 1.0;
        FProgressCount = 0.0;
        ComputeAllDistances(*FD, true);
        return true;
    }
    AllocateWorkArrays();
    FProgressStep = 1.0;
    if (FVarType == gdBootstrapVar) {
        BeginReplicates();
        std::array<double, 6> sum{};
        std::array<double, 6> sumSq{};
        for (std::int32_t rep = 0; rep < FBootReps; ++rep) {
            DrawSiteWeights(FreqTable);
            ComputeAllDistances(FWorkD, false);
            // Read straight after the call, since the next replicate overwrites these fields.
            const std::array<double, 6> p{FK1, FK2, FFreqA, FFreqT, FFreqC, FFreqG};
            for (std::size_t k = 0; k < 6; ++k) {
                sum[k] += p[k];
                sumSq[k] += p[k] * p[k];
            }
            Summarise();
            AccumulateReplicate();
            IncProgress();
        }
        for (std::size_t k = 0; k < 6; ++k) {
            FParamMean[k] = sum[k] / FBootReps;
            // Mean of the squares minus the square of the mean, over all replicates. In contrast
            // to FinishReplicates there is no factor r / (r - 1) and no test for valid values.
            FParamVar[k] = sumSq[k] / FBootReps - FParamMean[k] * FParamMean[k];
        }
        FinishReplicates();
    }
    ZeroResults(false);
    ComputeAllDistances(FWorkD, true);
    Summarise();
    StoreFinal();
    return true;
}

// ---- Composition kernels ------------------------------------------------------------

double TSeqDistBase::CompositionDistance(std::int32_t, std::int32_t m, const std::uint8_t* seqA,
                                         const std::uint8_t* seqB, std::int32_t g) {
    // m is limited to the size of the count arrays, and the loop skips codes of m or more, so no
    // code can index past their end.
    m = std::clamp(m, 0, MaxCompositionStates);
    auto& ca = FStateCounts.A;
    auto& cb = FStateCounts.B;
    std::fill(ca.begin(), ca.begin() + m, 0);
    std::fill(cb.begin(), cb.begin() + m, 0);
    std::int64_t nd = 0;
    const bool weighted = !FreqTable.empty();
    for (std::int32_t s = 0; s < FNoOfScanSites; ++s) {
        const std::int32_t a = seqA[s];
        const std::int32_t b = seqB[s];
        // A site that is missing in one sequence is dropped for both. The two sequences are
        // therefore counted over the same sites, and ta and tb come out equal.
        if (a == g || b == g || a >= m || b >= m)
            continue;
        // In a replicate a site can weigh 0 and add nothing, or more than 1 and count repeatedly.
        const std::int64_t w = weighted ? FreqTable[static_cast<std::size_t>(s)] : 1;
        ca[static_cast<std::size_t>(a)] += w;
        cb[static_cast<std::size_t>(b)] += w;
        if (a != b)
            nd += w;
    }
    double ta = 0.0;
    double tb = 0.0;
    for (std::int32_t k = 0; k < m; ++k) {
        const auto sk = static_cast<std::size_t>(k);
        if (ca[sk] != 0 || cb[sk] != 0) {
            ta += static_cast<double>(ca[sk]);
            tb += static_cast<double>(cb[sk]);
        }
    }
    const TDistType comp = FDistComponent;
    // These measures compare shares of the total, the others raw counts, which grow with the
    // number of sites.
    const bool byFreq = comp == gdBhattacharyaDist || comp == gdManhattanDist ||
                        comp == gdProvostiDist || comp == gdRogersDist || comp == gdNei1983Dist;
    double s = 0.0;
    for (std::int32_t k = 0; k < m; ++k) {
        const auto sk = static_cast<std::size_t>(k);
        // A state absent from both sequences has equal counts, so this avoids a division of 0 by 0
        // below, also when no site was counted at all.
        if (ca[sk] == cb[sk])
            continue;
        const double fa = static_cast<double>(ca[sk]) / ta;
        const double fb = static_cast<double>(cb[sk]) / tb;
        const double x =
            byFreq ? std::fabs(fa - fb) : std::fabs(static_cast<double>(ca[sk] - cb[sk]));
        switch (comp) {
        case gdBhattacharyaDist:
            s += x / (fa + fb);
            break;
        case gdManhattanDist:
        case gdProvostiDist:
            s += x;
            break;
        case gdNei1983Dist:
            s += std::sqrt(fa * fb);
            break;
        default:
            s += x * x;
            break;
        }
    }
    switch (comp) {
    case gdRogersDist:
        return std::sqrt(s / 2.0);
    case gdNei1983Dist:
        return 1.0 - s;
    case gdKumarGadagkarDisparityDist:
        // For AAAT and ATTT the counts differ by 2 in A and in T, so s = 8, and the two differing
        // sites give 8 / 2 - 2 = 2. Negative values are raised to 0.
        return std::max(0.0, s / 2.0 - static_cast<double>(nd));
    default:
        return s / 2.0;
    }
}

// Tests by simulation whether two sequences differ more in composition than chance would explain.
// FPairD receives the p-value and FPairV the observed index per site. Problems are reported
// through FErrorCode and FErrorMessage instead of an exception, so the caller must look at them
// after the call. The filter for usable sites has to match that of CompositionDistance, or nSites
// will not agree.
void TSeqDistBase::DisparityIndexTest(double observed, std::int32_t nDiff, std::int32_t nSites,
                                      std::int32_t m, const std::uint8_t* seqA,
                                      const std::uint8_t* seqB, std::int32_t g) {
    // The simulation draws sites with equal weight, so it cannot run inside a bootstrap replicate.
    if (!FreqTable.empty()) {
        FErrorCode = HC_Unexpected_Error;
        FErrorMessage = "Disparity Index Test cannot have FreqTable non-nil.";
        return;
    }
    // An index of 0 is no evidence of a difference, so the simulation is skipped.
    if (observed <= 0.0) {
        FPairD = 1.0;
        FPairV = 0.0;
        return;
    }
    FPairV = observed / nSites;
    m = std::clamp(m, 0, MaxCompositionStates);
    std::vector<std::uint8_t> a;
    std::vector<std::uint8_t> b;
    a.reserve(static_cast<std::size_t>(std::max(0, nSites)));
    b.reserve(static_cast<std::size_t>(std::max(0, nSites)));
    for (std::int32_t s = 0; s < FNoOfScanSites; ++s)
        if (seqA[s] != g && seqB[s] != g && seqA[s] < m && seqB[s] < m) {
            a.push_back(seqA[s]);
            b.push_back(seqB[s]);
        }
    // draw uses nSites to index both vectors, so a larger value would read past their end.
    if (static_cast<std::int64_t>(a.size()) != nSites) {
        FErrorCode = HC_Unexpected_Error;
        FErrorMessage = "Disparity Index Test has site number mismatch.";
        return;
    }
    // Without differing sites there is nothing to simulate. When nDiff counts real differences
    // between a and b, the pool holds at least two states, and that is what lets the substitution
    // loop below reach its goal.
    if (nDiff == 0) {
        FPairD = 1.0;
        FPairV = 0.0;
        return;
    }
    std::vector<std::uint8_t> x(a.size());
    std::vector<std::uint8_t> y(a.size());
    auto draw = [&] {
        // Picks a state from both sequences taken as one pool of 2 * nSites. With 10 sites, k = 13
        // means b[3].
        const std::int32_t k = RandomIndex(FRandom, 2 * nSites);
        return k < nSites ? a[static_cast<std::size_t>(k)]
                          : b[static_cast<std::size_t>(k - nSites)];
    };
    std::int64_t count = 0;
    const std::int32_t reps = FDistPack.BootReps;
    for (std::int32_t rep = 0; rep < reps; ++rep) {
        for (std::size_t s = 0; s < x.size(); ++s)
            x[s] = draw();
        // Both simulated sequences start out equal, as copies of one random ancestor, so d rightly
        // begins at 0.
        y = x;
        std::int32_t d = 0;
        // Substitutions go on until as many sites differ as in the real pair. One of them can also
        // remove a difference, so d may fall and the number of turns is not fixed.
        while (d < nDiff) {
            const std::uint8_t state = draw();
            const auto p = static_cast<std::size_t>(RandomIndex(FRandom, nSites));
            // Must be read before the change, since d moves just when the site switches between
            // equal and different.
            const bool equalBefore = x[p] == y[p];
            // An even chance decides which sequence changes, so both evolve under the same
            // process.
            if (RandomIndex(FRandom, 2) == 0)
                x[p] = state;
            else
                y[p] = state;
            if (x[p] == y[p] && !equalBefore)
                --d;
            else if (x[p] != y[p] && equalBefore)
                ++d;
        }
        std::array<std::int32_t, MaxCompositionStates> cx{};
        std::array<std::int32_t, MaxCompositionStates> cy{};
        for (std::size_t s = 0; s < x.size(); ++s) {
            ++cx[x[s]];
            ++cy[y[s]];
        }
        // The index of the simulated pair: half the sum of squared count differences, less the
        // number of differing sites. It may be negative here, as no floor at 0 is applied.
        long double id = 0.0L;
        for (std::int32_t k = 0; k < m; ++k) {
            const auto sk = static_cast<std::size_t>(k);
            if (cx[sk] != cy[sk]) {
                const float diff = static_cast<float>(cx[sk] - cy[sk]);
                id += static_cast<float>(diff * diff * 0.5f);
            }
        }
        id -= nDiff;
        // Strictly smaller, so a tie with the observed index counts towards chance and raises the
        // p-value.
        if (id < observed)
            ++count;
    }
    // The share of simulated pairs that reach the observed index or exceed it: 480 of 500 below it
    // gives 0.04.
    FPairD = 1.0 - static_cast<double>(count) / reps;
}

} // namespace zelk
