// A dispatcher for tests that presses Stop (and confirms it) while a worker
// runs: at the first call the worker sends to the GUI thread while the last
// progress window has a worker, it answers the question Yes and clicks Stop;
// every call then runs as the headless dispatcher runs it.
#pragma once

#include <functional>

#include "core/MRuntimeProgressDlg.h"
#include "core/ZelkUtils_NV.h"
#include "tests/support/RecordingProgressWindow.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

class TStoppingDispatcher final : public ISyncDispatcher {
public:
    TStoppingDispatcher(TRecordingProgressWindows& windows, TRecordingUI& ui)
        : FWindows(windows), FUI(ui) {}
    void RunOnGuiThread(const std::function<void()>& call) override {
        if (!Pressed && FWindows.Live > 0 && FWindows.Last->GetThread() != nullptr) {
            Pressed = true;
            FUI.Answers = {mrYes};
            FWindows.Last->StopBitBtnClick();
        }
        call();
    }
    bool Pressed = false;

private:
    TRecordingProgressWindows& FWindows;
    TRecordingUI& FUI;
    TPort<ISyncDispatcher>::TScoped FInstalled{SyncDispatcherPort(), *this};
};

} // namespace zelk
