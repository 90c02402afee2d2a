/*
 * Forwards a reader's callbacks to the progress window and the UI, keeping no state besides the
 * reference to the reporter, which must outlive this object. ProgressStart has to come before the
 * first ProgressAdvance, since the advances add up on the gauge.
 */
#include "datafiles/MReaderProgress.h"

#include "core/MRuntimeProgressDlg.h"
#include "core/ZelkUI.h"

namespace zelk {

void TProgressReaderCallbacks::ProgressStart() {
    TPercentGauge* gauge = FProgress.GetPercentGauge();
    gauge->SetMin(0);
    gauge->SetMax(100);
    gauge->SetPosition(0);
}

void TProgressReaderCallbacks::ProgressAdvance(std::int32_t percent) {
    TPercentGauge* gauge = FProgress.GetPercentGauge();
    // The argument is a step, not a position: calls with 30 and then 20 leave the gauge at 50.
    gauge->SetPosition(gauge->Position() + percent);
}

void TProgressReaderCallbacks::ProcessMessages() {
    FProgress.ProcessMessages();
}

bool TProgressReaderCallbacks::StopRequested() {
    return FProgress.IsStopBtnDown();
}

void TProgressReaderCallbacks::SetStatusCaption(const std::string& caption) {
    FProgress.UpdateRunStatusInfo("Current", caption);
}

void TProgressReaderCallbacks::ShowMessage(const std::string& message) {
    ZelkUI().ShowMessage(message);
}

TModalResult TProgressReaderCallbacks::AskQuestion(const std::string& message,
                                                   TMsgDlgButtons buttons, TModalResult) {
    // The default result the reader passes is dropped; the answer is whatever the dialog returns.
    return ZelkUI().MessageDlg("", message, mtConfirmation, buttons, 0);
}

} // namespace zelk
