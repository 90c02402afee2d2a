#include "launch/ThreadRun.h"

#include <utility>

#include "trees/MTreeSearchThread.h"

namespace zelk {

void FreeRun(std::unique_ptr<TAnalysisInfo>& analysis,
             std::unique_ptr<TRuntimeProgress>& progress) {
    if (progress) {
        progress->SetThread(nullptr);
        progress->SetAnalysisInfo(nullptr);
    }
    if (analysis)
        analysis->SetProgress(nullptr);
    progress.reset();
    analysis.reset();
}

TThreadRun::TThreadRun(std::unique_ptr<TAnalysisInfo> analysis,
                       std::unique_ptr<TRuntimeProgress> progress)
    : FAnalysis(std::move(analysis)), FProgress(std::move(progress)) {}

TThreadRun::~TThreadRun() {
    FreeRun(FAnalysis, FProgress);
}

void TThreadRun::TakeRun(std::unique_ptr<TAnalysisInfo>& analysis,
                         std::unique_ptr<TRuntimeProgress>& progress) {
    analysis = std::move(FAnalysis);
    progress = std::move(FProgress);
    if (progress)
        progress->SetThread(nullptr);
}

void StartRunThread(std::unique_ptr<TTreeSearchThread> thread, std::shared_ptr<TThreadRun> run) {
    TRuntimeProgress& reporter = run->Progress();
    thread->ProgressDlg = &reporter;
    thread->SetOnTerminate(
        [run](TZELKThread& ended) { run->ThreadDone(static_cast<TTreeSearchThread&>(ended)); });
    reporter.SetThread(thread.get());
    if (!reporter.IsVisible())
        reporter.Show();
    thread.release()->Start();
}

} // namespace zelk
