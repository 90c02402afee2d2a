// The report of a program link's run on the run's progress reporter: the
// program's lines go to the window's output pane, the rows to its run-status
// grid, the position to its gauge, Show and Hide to the window, and Stop is
// its Stop button.
#pragma once

#include <string>

#include "links/LinkSetup.h"

namespace zelk {

class TRuntimeProgress;

class TProgressLinkReport final : public ILinkReport {
public:
    // The reporter must outlive the report's calls.
    explicit TProgressLinkReport(TRuntimeProgress& progress) : FProgress(progress) {}

    void AddStdOutLine(const std::string& line) override;
    bool HasStdOutLine(const std::string& line) const override;
    void AddRunStatusInfo(const std::string& name, const std::string& value) override;
    void UpdateRunStatusInfo(const std::string& name, const std::string& value) override;
    void SetPosition(int percent) override;
    void Show() override;
    void Hide() override;
    // The Stop button's state is atomic: safe to ask on the program's worker.
    bool StopPressed() const override;
    void SetUseStatusUpdateTimer(bool flag) override;
    void SetShowCommandLineOutput(bool flag) override;

private:
    TRuntimeProgress& FProgress;
};

} // namespace zelk
