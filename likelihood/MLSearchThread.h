// The worker threads of the maximum-likelihood analyses. TMLTreeThread puts
// an analyzer on top of the tree-search thread protocol: the thread builds its
// analyzer from the analysis it finds on its progress reporter (or is given
// one), drives it, mirrors the analyzer's progress into the reporter, lets a
// Stop reach the analyzer's loops through the progress callback, and shows
// an error's message itself when it has a UI, so that the thread's outcome
// tells the completion object whether anything is left to show.
// The model test and the optimisation of a given tree are here; the tree
// search is in MLTreeSearchThread.h, the bootstrap and the clock test in
// MLBootstrapThread.h.
//
// A launcher creates a thread with no analyzer, sets ProgressDlg (whose
// RunAnalysis is the analysis), UsePercentGauge, the termination handler and
// UI, points the reporter's Stop at the thread and starts it. The thread frees
// itself after its termination handler; the analyzer belongs to the analysis.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/MainWindowState.h"
#include "core/TProgressFunc.h"
#include "trees/MTreeSearchThread.h"

namespace zelk {

class IMLAnalysisInfo;
class IZelkUI;
class TGammaRateVariationModel;
class TMLTreeAnalyzer;
class TTreeData;

inline constexpr const char* StatusRow = "Status";
inline constexpr const char* LogLikelihoodRow = "Log Likelihood";

class TMLTreeThread : public TTreeSearchThread, public TCountedMLRun {
public:
    // analyzer: the one to drive (not owned), or null: Initialize builds it
    // from the analysis and hands it to the analysis.
    explicit TMLTreeThread(TMLTreeAnalyzer* analyzer);
    ~TMLTreeThread() override;

    TMLTreeAnalyzer* MLTreeAnalyzer = nullptr;
    // The seam error messages are shown through (the launcher passes the
    // program's); none: nothing is shown and an error is left to the
    // completion object.
    IZelkUI* UI = nullptr;

    const std::string& Status() const { return FStatus; }
    // The analysis found on the reporter (null before Initialize).
    IMLAnalysisInfo* Analysis() const { return FAnalysis; }

protected:
    // An Exception with a message is shown through UI, when there is one,
    // and the run ends as a failure already shown; anything else (running
    // out of memory, other objects) is left to the completion object.
    bool ShowFailure(const std::exception_ptr& error) override;
    // The analyzer gets its own progress callback back, before the
    // termination handler (which may free the analyzer).
    void AfterRun() noexcept override { RestoreProgress(); }
    // GUI thread: the "Status" row, the percentage and, once something was
    // computed, the "Log Likelihood" row.
    void DoOnProgress() override;
    virtual bool Initialize() = 0;

    // The analyzer's callback: keeps the percentage and the status, shows
    // them when a reporter is attached, and answers whether the thread was
    // asked to stop.
    bool AnalyzerProgress(std::int32_t progress, const std::string& status);

    // ---- Set-up shared by the threads (worker thread) ----
    // The analysis on the reporter; raises when there is none.
    IMLAnalysisInfo& TakeAnalysis();
    // The analyzer of the analysis's sequences and model, with the user tree
    // when the tree pack holds one; the analysis gets a new tree list.
    std::unique_ptr<TMLTreeAnalyzer>
    CreateAnalyzer(IMLAnalysisInfo& analysis, std::unique_ptr<TGammaRateVariationModel> model);
    // The set-up every analysis starts with: the analysis from the reporter,
    // the wait display on, the model, the analyzer (made from the analysis
    // and handed to it when the thread has none) and the thread's progress
    // callback in the analyzer.
    IMLAnalysisInfo& BeginSetUp();
    // Puts callback in place of the analyzer's own, which is kept (once).
    void InstallProgress(TProgressFunc callback);
    // The kept callback back into the analyzer (once).
    void RestoreProgress();
    // The analysis's branch-length filter when it is set (above -1).
    void ApplyBLenFilter(IMLAnalysisInfo& analysis);
    // Takes an analyzer this thread made and hands it to the analysis.
    void AdoptAnalyzer(IMLAnalysisInfo& analysis, std::unique_ptr<TMLTreeAnalyzer> analyzer);
    // The analyzer's initial-tree method from the analysis (also into the
    // tree pack) and its taxon names.
    void ApplyInitialTreeMethod(IMLAnalysisInfo& analysis);

    // ---- The progress window (GUI thread, synchronised; nothing without a
    // reporter) ----
    void SetWaitAnimation(bool on);
    void SetStatusRow(const std::string& name, const std::string& value);
    void ProcessMessages();
    void ShowProgressWindow();
    // Shows a message through UI on the GUI thread (nothing without one).
    void ShowMessageText(const std::string& text);
    // Raises an Exception with text, shown first through UI when there is one
    // (so the run ends as a failure already shown).
    [[noreturn]] void RaiseShown(const std::string& text);

    std::string FStatus;
    double FStartTime = 0;
    IMLAnalysisInfo* FAnalysis = nullptr;

private:
    TProgressFunc FSavedProgress;
    bool FProgressInstalled = false;
};

// The model test: 24 nucleotide models, or 56 protein models when the
// analysis's model is a protein matrix model.
class TModelTestThread : public TMLTreeThread {
public:
    using TMLTreeThread::TMLTreeThread;

protected:
    void Search() override;
    bool Initialize() override;
};

// Branch lengths and model parameters of a given tree, and its clock tree when
// the analysis asks for one.
class TMLTreeAnalyzeThread : public TMLTreeThread {
public:
    using TMLTreeThread::TMLTreeThread;

    bool OptimizeBLens = false;
    bool OptimizeParams = false;

protected:
    void Search() override;
    bool Initialize() override;
};

// The likelihood-ratio test of the molecular clock on one topology of N
// taxa: D = lnL without the clock - lnL with it; 2D is chi-square with
// N - 1 - clocks degrees of freedom (the free tree's 2N - 3 lengths against
// the clock tree's N - 1 heights and its clocks' rates, the first rate being
// the time scale).
struct TClockTestResult {
    double Statistic = 0; // D
    std::int32_t DegreesOfFreedom = 0;
    double P = 1;
};
// A D below 0 counts as 0 when the two log likelihoods differ by less than 3
// percent (p is then 1); beyond that, or without degrees of freedom, it
// raises an Exception.
TClockTestResult MolecularClockTest(double lnLWithoutClock, double lnLWithClock,
                                    std::int32_t noOfOTUs, std::int32_t noOfClocks);

// The clock test on the analysis's user tree: the fit without and with a
// global clock, both models' results, the test and the clock tree with its
// node table, all written into the analysis.
class TMLClockTestThread : public TMLTreeThread {
public:
    using TMLTreeThread::TMLTreeThread;

    bool OptimizeBLens = false;
    bool OptimizeParams = false;
    // True when the test completed.
    bool IsSuccess = false;

protected:
    void Search() override;
    bool Initialize() override;
};

// Fixed-point text of a log likelihood or parameter with the decimals (12
// significant digits before the point at most; scientific beyond).
std::string FixedText12(long double value, std::int32_t decimals);

} // namespace zelk
