/*
 * Builds the model and analyzer of one maximum-likelihood search from the thread's input while
 * status rows show the setup, then opens the progress window and runs the search on this same
 * thread.
 */
#include "likelihood/MLTreeSearchThread.h"

#include "likelihood/MLGammaModel.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "trees/MTreeList.h"

namespace zelk {

void TMLTreeSearchThread::Search() {
    SetWaitAnimation(true);
    if (!FInput.UseUserTree)
        SetStatusRow(StatusRow, "Making initial tree");
    if (!FIsReplicate && FInput.Model.HasOptions)
        SetStatusRow(StatusRow, "Setting model parameters");
    auto model = MakeModel();
    FResult.Trees = std::make_unique<TTreeList>();
    TMLAnalyzerSettings settings;
    settings.NoOfThreads = FInput.Threads;
    ApplyBLenFilter(settings, FInput);
    settings.SearchLevel = FInput.SearchLevel;
    settings.InitialTreeOption = FInput.InitialTreeMethod;
    // The tree list must exist before this call, because the analyzer is made with a reference to
    // it.
    FResult.Analyzer =
        MakeMLAnalyzer(FInput, std::move(model), *FResult.Trees, UI, std::move(settings));
    TMLTreeAnalyzer& a = *FResult.Analyzer;
    ProcessMessages();
    ShowProgressWindow();
    ApplySeqNames();
    SetWaitAnimation(false);
    Progress = 0;
    TMLTreeSearch(a).Run(ProgressFunc());
}

} // namespace zelk
