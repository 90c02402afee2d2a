/*
 * Keeps an analysis and its progress reporter together from the start of a worker until the run is
 * handed on or freed. StartRunThread links thread, reporter and completion object before the
 * thread starts, and the termination handler later calls ThreadDone on that object. Whatever
 * TakeRun has not moved out goes through FreeRun in the destructor.
 */
#include "launch/ThreadRun.h"

#include <utility>

#include "core/MainWindowState.h"
#include "trees/MTreeSearchThread.h"

namespace zelk {

void FreeRun(std::unique_ptr<TAnalysisInfo>& analysis,
             std::unique_ptr<TRuntimeProgress>& progress) {
    // The links between the objects are cut while both still exist, so neither is left pointing at
    // a destroyed one.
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
                       std::unique_ptr<TRuntimeProgress> progress) {
    Adopt(std::move(analysis), std::move(progress));
}

TThreadRun::~TThreadRun() {
    FreeRun(FAnalysis, FProgress);
}

void TThreadRun::Adopt(std::unique_ptr<TAnalysisInfo> analysis,
                       std::unique_ptr<TRuntimeProgress> progress) {
    FAnalysis = std::move(analysis);
    FProgress = std::move(progress);
}

void TThreadRun::TakeRun(std::unique_ptr<TAnalysisInfo>& analysis,
                         std::unique_ptr<TRuntimeProgress>& progress) {
    analysis = std::move(FAnalysis);
    progress = std::move(FProgress);
    if (progress)
        progress->SetThread(nullptr);
}

void StartRunThread(std::unique_ptr<TTreeSearchThread> thread, std::shared_ptr<TThreadRun> run,
                    const TRunStartOptions& options) {
    TRuntimeProgress* reporter = run->Progress();
    const std::int32_t threads =
        run->Analysis() != nullptr ? run->Analysis()->MyNumThreadsToUse : 1;
    thread->ProgressDlg = reporter;
    // The handler's shared pointer keeps the completion object, and with it the reporter and
    // analysis, alive while the worker runs.
    thread->SetOnTerminate([run](TZELKThread& ended) {
        run->ThreadDone(static_cast<TTreeSearchThread&>(ended), ended.Outcome());
    });
    if (reporter != nullptr) {
        reporter->SetThread(thread.get());
        if (options.ShowWindow && !reporter->IsVisible())
            reporter->Show();
    }
    if (options.CountLikelihoodRun)
        CountMLRunCounters(MainWindowState(), threads);
    thread.release()->Start();
}

} // namespace zelk
