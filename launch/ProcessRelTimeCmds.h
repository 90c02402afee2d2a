// The RelTime starters and their completion object. A starter takes a
// prepared analysis and its reporter (linked both ways), creates the RelTime
// thread, hands the run to a TRelTimeTerminator and starts it
// (StartRunThread); from then on the thread and the terminator own the run.
// The terminator's handler runs once, on the GUI thread, when the thread
// ends: it hands the analysis to its RelTime display, or frees it (a stopped
// or failed run).
#pragma once

#include <memory>
#include <string>

#include "core/MDistTreeDlgOption.h"
#include "core/MRuntimeProgressDlg.h"
#include "divtime/MCalibrationData.h"
#include "launch/ThreadRun.h"
#include "options/MAnalysisInfo.h"

namespace zelk {

class TTreeSearchThread;

inline constexpr const char* RelTimeNoOutgroupMsg =
    "No outgroup is defined but it is required for the timetree analysis";
inline constexpr const char* RelTimeMLNoOutgroupMsg =
    "No outgroup has been defined but it is required for the timetree analysis";
inline constexpr const char* RelTimeMLLaunchErrorMsg = "Oh no! An error has occurred: ";
inline constexpr const char* CalibratedRelTimeMLLaunchErrorMsg =
    "Oh no! An error occurred when launching the analysis: ";
// Followed directly by the message.
inline constexpr const char* AnchoredRelTimeMLLaunchErrorMsg = "Oh no! An error has occurred";
inline constexpr const char* RelTimeFinalizeErrorMsg =
    "Oh no! An error occurred when finalizing the reltime calculation: ";
inline constexpr const char* CalTestFinalizeErrorMsg =
    "Oh no! An error occurred when finalizing the CalTest calculation: ";
inline constexpr const char* RelTimeNewickImportMsg =
    "ZELK encountered a problem importing the newick file; it may not be a valid newick "
    "standard file.";
inline constexpr const char* RelTimeNoBLensMsg =
    "ZELK did not find branch lengths in the newick file that was specified and therefore "
    "cannot complete the RelTime calculation.";

// The completion of a RelTime run: a completed run goes to its RelTime
// display (the calibration test has none), a failure is freed and shown
// ("Error: " and its message, the error report when the memory ran out,
// nothing when it was shown already), a stopped run is freed quietly; a
// likelihood run is released on every way out.
class TRelTimeTerminator final : public TThreadRun {
public:
    // Only dtdoRelTimeML, dtdoRelTimeBLens, dtdoRelTimeLS and dtdoCalTest;
    // any other operation raises "Developer Error: Invalid operation supplied
    // to TRelTimeTerminator". A failure while finishing is shown after
    // finalizeError.
    explicit TRelTimeTerminator(TDistTreeDlgOption operation,
                                const char* finalizeError = RelTimeFinalizeErrorMsg);

    TDistTreeDlgOption Operation() const { return FOperation; }

    void ThreadDone(TTreeSearchThread& thread, const TRunOutcome& outcome) override;

private:
    TDistTreeDlgOption FOperation;
    const char* FFinalizeError;
};

// Re-roots tree 0 of the analysis' tree list on its outgroup.
void RootUserTreeOnOutgroup(TAnalysisInfo& analysis);

// RelTime on the branch lengths of tree 0, without and with the analysis'
// calibrations (validated first: errors raise "Validation of time
// constraints failed: " and the messages; warnings are shown as
// "TimeConstraints validation warning: " and the messages, and the run goes
// on). Failures before the start raise to the caller, the run freed.
void LaunchRelTimeBLenThread(std::unique_ptr<TAnalysisInfo> analysis,
                             std::unique_ptr<TRuntimeProgress> progress);
void LaunchCalibratedRelTimeBLenThread(std::unique_ptr<TAnalysisInfo> analysis,
                                       std::unique_ptr<TRuntimeProgress> progress);
// RelTime on least-squares branch lengths fitted to MyOriD.
void LaunchRelTimeLSThread(std::unique_ptr<TAnalysisInfo> analysis,
                           std::unique_ptr<TRuntimeProgress> progress, bool percentGauge);

// The likelihood RelTime starters: the user tree (tree 0) fitted by maximum
// likelihood, then its timetree; the run is counted on the main window and
// registered with the reporter. Without calibrations (the analysis' own
// likelihood analyzer driven when it has one; rooted on the outgroup first),
// with the tip sampling times of the calibrations (filled into
// samplingTimes), and anchored by the calibrations' minimum and maximum node
// times (filled into the two arrays). The terminator finishes the analysis'
// InitialUsrOperation. A failure before the start is shown ("Oh no! ..." and
// its message) and the run freed; nothing is raised.
void LaunchRelTimeMLThread(std::unique_ptr<TAnalysisInfo> analysis,
                           std::unique_ptr<TRuntimeProgress> progress);
void LaunchCalibratedRelTimeMLThread(std::unique_ptr<TAnalysisInfo> analysis,
                                     std::unique_ptr<TRuntimeProgress> progress,
                                     TDivTimesArray& samplingTimes);
void LaunchAnchoredRelTimeMLThread(std::unique_ptr<TAnalysisInfo> analysis,
                                   std::unique_ptr<TRuntimeProgress> progress,
                                   TDivTimesArray& minTimes, TDivTimesArray& maxTimes);
// The calibration test of the user's timetree; an unrooted tree list is
// rooted on the outgroup first. Nothing calls it yet.
void LaunchCalTestThread(std::unique_ptr<TAnalysisInfo> analysis,
                         std::unique_ptr<TRuntimeProgress> progress);

// Whether the analysis has an outgroup: a taxon of its own marked so, or a
// flag read from a group file.
bool RelTimeOutgroupDefined(const TAnalysisInfo& analysis);

} // namespace zelk
