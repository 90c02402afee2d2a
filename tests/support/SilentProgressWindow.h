// A progress window that shows nothing: every call is a no-op and it is never
// visible. Test windows derive from it and override only what they watch.
#pragma once

#include <string>

#include "core/MRuntimeProgressDlg.h"

namespace zelk {

class TSilentProgressWindow : public IRuntimeProgressWindow {
public:
    void SetCaption(const std::string&) override {}
    void ShowGauge(int, int, int) override {}
    void SetGaugePanelVisible(bool) override {}
    void SetGridRowCount(int) override {}
    void SetGridRow(int, const std::string&, const std::string&) override {}
    void FitNameColumn(const std::string&) override {}
    void RepaintGrid() override {}
    void ScrollToGridRow(int) override {}
    void SetRunStatusPaneVisible(bool) override {}
    void SetAnalysisOptionsPaneVisible(bool) override {}
    void SetAnimationTimerEnabled(bool, int) override {}
    void StopStatusUpdateTimer() override {}
    void SetStopButtonEnabled(bool) override {}
    void SetPauseButton(bool, const std::string&) override {}
    void AddStdOutLine(const std::string&) override {}
    void ClearStdOut() override {}
    void Show() override {}
    void Hide() override {}
    bool IsVisible() const override { return false; }
    void Repaint() override {}
};

} // namespace zelk
