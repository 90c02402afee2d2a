/*
 * Passes each call of a link's report straight on to the one progress reporter the object was
 * built with. No state is kept here: lines, rows and position live in the reporter, so a question
 * such as HasStdOutLine is answered from what the reporter holds.
 */
#include "launch/ProgressLinkReport.h"

#include "core/MRuntimeProgressDlg.h"

namespace zelk {

void TProgressLinkReport::AddStdOutLine(const std::string& line) {
    FProgress.AddStdOutLine(line);
}

bool TProgressLinkReport::HasStdOutLine(const std::string& line) const {
    return FProgress.HasStdOutLine(line);
}

void TProgressLinkReport::AddRunStatusInfo(const std::string& name, const std::string& value) {
    FProgress.AddRunStatusInfo(name, value);
}

void TProgressLinkReport::UpdateRunStatusInfo(const std::string& name, const std::string& value) {
    FProgress.UpdateRunStatusInfo(name, value);
}

void TProgressLinkReport::SetPosition(int percent) {
    FProgress.SetPosition(percent);
}

void TProgressLinkReport::Show() {
    FProgress.Show();
}

void TProgressLinkReport::Hide() {
    FProgress.Hide();
}

// Asks the button afresh at each call; nothing is remembered between calls.
bool TProgressLinkReport::StopPressed() const {
    return FProgress.IsStopBtnDown();
}

void TProgressLinkReport::SetUseStatusUpdateTimer(bool flag) {
    FProgress.SetUseStatusUpdateTimer(flag);
}

void TProgressLinkReport::SetShowCommandLineOutput(bool flag) {
    FProgress.SetShowCommandLineOutput(flag);
}

} // namespace zelk
