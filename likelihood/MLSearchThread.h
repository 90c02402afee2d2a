// The worker threads of the maximum-likelihood analyses: thin adaptors that
// run an analysis of likelihood/ on their own thread. TMLTreeThread takes the
// run's input value (made by the launcher on the GUI thread) when it is
// created, makes the analyzer from it, runs the analysis with its progress
// function (the reports mirrored into the progress reporter, a Stop answered
// from the thread's terminate flag), keeps what the run leaves in its result
// value for the completion object, and shows an error's message itself when
// it has a UI, so that the thread's outcome tells the completion object
// whether anything is left to show.
// The model test, the fit of a given tree and the clock test are here; the
// tree search is in MLTreeSearchThread.h, the bootstrap in
// MLBootstrapThread.h.
//
// A launcher creates a thread with the input, sets ProgressDlg,
// UsePercentGauge, the termination handler and UI, points the reporter's Stop
// at the thread and starts it (StartRunThread). The thread frees itself after
// its termination handler, which reads Result().
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/MainWindowState.h"
#include "core/TProgressFunc.h"
#include "likelihood/MLRunValues.h"
#include "trees/MTreeSearchThread.h"

namespace zelk {

class IZelkUI;
class TGammaRateVariationModel;
class TMLTreeAnalyzer;

inline constexpr const char* StatusRow = "Status";
inline constexpr const char* LogLikelihoodRow = "Log Likelihood";

class TMLTreeThread : public TTreeSearchThread, public TCountedMLRun {
public:
    explicit TMLTreeThread(TMLRunInput input);
    ~TMLTreeThread() override;

    // The seam error messages are shown through (the launcher passes the
    // program's); none: nothing is shown and an error is left to the
    // completion object.
    IZelkUI* UI = nullptr;

    const std::string& Status() const { return FStatus; }
    const TMLRunInput& Input() const { return FInput; }
    // What the run left (the completion object takes it over).
    TMLRunResult& Result() { return FResult; }
    // The run's analyzer; null before the run made it.
    TMLTreeAnalyzer* Analyzer() const { return FResult.Analyzer.get(); }

protected:
    // An Exception with a message is shown through UI, when there is one,
    // and the run ends as a failure already shown; anything else (running
    // out of memory, other objects) is left to the completion object.
    bool ShowFailure(const std::exception_ptr& error) override;
    // GUI thread: the "Status" row, the percentage and, once something was
    // computed, the "Log Likelihood" row.
    void DoOnProgress() override;

    // The run's progress function: keeps the percentage and the status,
    // shows them when a reporter is attached, and answers whether the thread
    // was asked to stop (a call that only asks that, StopAsked, shows
    // nothing).
    bool AnalyzerProgress(std::int32_t progress, const std::string& status);
    TProgressFunc ProgressFunc();

    // ---- Set-up shared by the threads (worker thread) ----
    // The model of the input's choice.
    virtual std::unique_ptr<TGammaRateVariationModel> MakeModel();
    // The set-up every analysis starts with: the wait display on, the model
    // (the "Status" row shows "Setting model parameters" first when
    // showStatus), a new tree list and the analyzer of settings
    // (MakeMLAnalyzer).
    TMLTreeAnalyzer& BeginSetUp(TMLAnalyzerSettings settings, bool showStatus = true);
    // The input's taxon names into the analyzer.
    void ApplySeqNames();

    // ---- The progress window (GUI thread, synchronised; nothing without a
    // reporter) ----
    void SetWaitAnimation(bool on);
    void SetStatusRow(const std::string& name, const std::string& value);
    void ProcessMessages();
    void ShowProgressWindow();
    // Shows a message through UI on the GUI thread (nothing without one).
    void ShowMessageText(const std::string& text);

    TMLRunInput FInput;
    TMLRunResult FResult;
    std::string FStatus;
};

// The model test: 24 nucleotide models, or 56 protein models when the
// input's model is a protein matrix model.
class TModelTestThread : public TMLTreeThread {
public:
    using TMLTreeThread::TMLTreeThread;

protected:
    void Search() override;
};

// Branch lengths and model parameters of a given tree, and its clock tree when
// the input asks for one.
class TMLTreeAnalyzeThread : public TMLTreeThread {
public:
    using TMLTreeThread::TMLTreeThread;

    bool OptimizeBLens = false;
    bool OptimizeParams = false;

protected:
    void Search() override;
};

// The clock test on the input's user tree (TMLClockTest): the fit without
// and with a global clock, both models' results, the test and the clock tree
// with its node table, all kept in the result.
class TMLClockTestThread : public TMLTreeThread {
public:
    using TMLTreeThread::TMLTreeThread;

    bool OptimizeParams = false;
    // True when the test completed.
    bool IsSuccess = false;

protected:
    void Search() override;
};

} // namespace zelk
