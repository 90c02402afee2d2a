// The maximum-likelihood launcher's starters and their completion object. A
// starter takes a prepared analysis and its reporter (linked both ways),
// creates the likelihood thread with the run's input (MLRunInputOf: the
// data, the options, the model choice), hands the run to a
// TMLThreadTerminator and starts the thread as a counted likelihood run
// (StartRunThread). The terminator's handler runs once, on the GUI thread,
// when the thread ends: it releases the run, writes the thread's result into
// the analysis (RecordMLRunResult), then hands the analysis to its display or
// frees it.
#pragma once

#include <memory>
#include <string>

#include "core/MRuntimeProgressDlg.h"
#include "launch/ThreadRun.h"
#include "options/MAnalysisInfo.h"

namespace zelk {

class TProcessPack;
class TTreeSearchThread;

inline constexpr const char* MLTooFewSeqsMsg =
    "At least three sequences are needed for likelihood analysis";
inline constexpr const char* MLBootstrapTooFewSeqsMsg =
    "At least four taxa are needed for bootstrapping.";

// The likelihood launcher's refusal of a subset without sites.
std::string MLNoCommonSitesMessage();

// The completion of a likelihood run: a completed run goes to its display,
// a failed one completes its summary and shows its error report (nothing
// when the failure was shown already), a stopped one is freed quietly.
class TMLThreadTerminator final : public TThreadRun {
public:
    void ThreadDone(TTreeSearchThread& thread, const TRunOutcome& outcome) override;

private:
    void Display(std::unique_ptr<TAnalysisInfo> analysis,
                 std::unique_ptr<TRuntimeProgress> progress, TTreeSearchThread& thread);
};

// The likelihood launcher with the prototyper switch given: with it off, a
// confirmed options step goes on to the thread and its display.
void ProcessMLTreeCommand(TDistTreeDlgOption option, TProcessPack& request, bool prototyper);
// The same on the given analysis (a fresh one when null), which the run fills
// and its display frees: a caller's subclass sees what the run left in it.
void ProcessMLTreeCommand(TDistTreeDlgOption option, TProcessPack& request, bool prototyper,
                          std::unique_ptr<TAnalysisInfo> analysis);

// The data of a likelihood analysis after its options: the aligned sequence
// strings of its subset (the myVox option marks the analysis and takes the
// request's selection), the counts among the reporter's options, and the
// checks in their order: no site (4511), no site holding data, only gaps
// and missing data (4511), fewer than 3 sequences (4513), a bootstrap of
// fewer than 4 (4513).
void PrepareMLSeqStrings(TAnalysisInfo& analysis, TDistTreeDlgOption option,
                         const TProcessPack& request);

// The bootstrap result before its display: tree 0 of the tree list (added
// when the list is empty) holds the analyzer's likelihood tree with the
// bootstrap frequencies of its branches as statistics, and ValidReps the
// mean frequency per branch, rounded.
void PrepareMLBootstrapTree(TAnalysisInfo& analysis);

// The starters. A failure before the start frees the run and raises.
void LaunchMLAnalyzeUserTreeThread(std::unique_ptr<TAnalysisInfo> analysis,
                                   std::unique_ptr<TRuntimeProgress> progress);
void LaunchModelTestThread(std::unique_ptr<TAnalysisInfo> analysis,
                           std::unique_ptr<TRuntimeProgress> progress);
void LaunchMLClockTestThread(std::unique_ptr<TAnalysisInfo> analysis,
                             std::unique_ptr<TRuntimeProgress> progress);
void LaunchMLTreeSearchThread(std::unique_ptr<TAnalysisInfo> analysis,
                              std::unique_ptr<TRuntimeProgress> progress);
void LaunchBootstrapMLThread(std::unique_ptr<TAnalysisInfo> analysis,
                             std::unique_ptr<TRuntimeProgress> progress);

} // namespace zelk
