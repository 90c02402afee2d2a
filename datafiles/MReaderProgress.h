// Reader callbacks backed by a progress reporter: the reader's gauge is the
// reporter's percent gauge, its Stop check the reporter's Stop button, its
// stage caption a status row, and its messages and questions go to the UI.
#pragma once

#include "datafiles/IReaderCallbacks.h"

namespace zelk {

class TRuntimeProgress;

class TProgressReaderCallbacks final : public IReaderCallbacks {
public:
    explicit TProgressReaderCallbacks(TRuntimeProgress& progress) : FProgress(progress) {}

    void ProgressStart() override;
    void ProgressAdvance(std::int32_t percent) override;
    void ProcessMessages() override;
    bool StopRequested() override;
    void SetStatusCaption(const std::string& caption) override;
    void ShowMessage(const std::string& message) override;
    TModalResult AskQuestion(const std::string& message, TMsgDlgButtons buttons,
                             TModalResult defaultResult) override;

private:
    TRuntimeProgress& FProgress;
};

} // namespace zelk
