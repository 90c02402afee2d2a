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
    FResult.Analyzer = MakeMLAnalyzer(FInput, std::move(model), *FResult.Trees, UI);
    TMLTreeAnalyzer& a = *FResult.Analyzer;
    a.SetNoOfThreads(FInput.Threads);
    ApplyBLenFilter(a, FInput);
    ProcessMessages();
    ShowProgressWindow();
    a.FSearchLevel = FInput.SearchLevel;
    ApplyInitialTreeMethod();
    SetWaitAnimation(false);
    Progress = 0;
    TMLTreeSearch(a).Run(ProgressFunc());
}

} // namespace zelk
