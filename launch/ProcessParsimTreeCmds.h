// The maximum-parsimony launcher's search steps and its completion object:
// the search settings and thread class chosen from the tree pack, the start
// of the search (plain or bootstrap) on the analysis' parsimony site
// buffers, and the completion that hands the trees to the parsimony display
// or frees the run.
#pragma once

#include <memory>

#include "core/MRuntimeProgressDlg.h"
#include "launch/ThreadRun.h"
#include "options/MAnalysisInfo.h"

namespace zelk {

// The search a tree pack asks for, tested in this order.
enum class TParsimSearchKind {
    SPR,
    TBR,
    BranchBound,
    MiniMiniCNI,
    RandomAdditionCNI,
    BranchLengths,
    AncestralStates,
};

// Sets the analysis' transversion weight (the pack's with weighted
// parsimony, else 1), its most trees kept, and the replicate count, search
// factor (the floor of the pack's) and search level of the chosen search;
// the exact search keeps the analysis' own. Raises when the pack names no
// parsimony search.
TParsimSearchKind SetParsimSearch(TAnalysisInfo& info);

// Start the search thread of the analysis' tree pack on its site buffers
// (MyParsimSeqs) into its tree list; the branch lengths of a user tree and
// the ancestral states go to the display at once (the bootstrap form then
// starts nothing). Both take the analysis and its reporter (linked both
// ways); on a failure before the start both are freed and the error raised,
// except the bootstrap random-addition search on nucleotides, which shows its
// own message.
void LaunchParsimSearch(std::unique_ptr<TAnalysisInfo> analysis,
                        std::unique_ptr<TRuntimeProgress> progress);
void LaunchBootstrapParsimSearch(std::unique_ptr<TAnalysisInfo> analysis,
                                 std::unique_ptr<TRuntimeProgress> progress);

// The completion of a parsimony search: a failed run completes its summary
// and shows its error report (a run out of memory the memory report;
// nothing when the failure was shown already), a stopped one is freed
// quietly, and otherwise the trees go to the parsimony display (the
// bootstrap form with its count of valid replicates).
class TParsimThreadTerminator final : public TThreadRun {
public:
    using TThreadRun::TThreadRun;
    void ThreadDone(TTreeSearchThread& thread, const TRunOutcome& outcome) override;
};

} // namespace zelk
