// A scripted UI for tests: records every dialog and answers from a queue.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/ZelkUI.h"

namespace zelk {

struct TRecordedDialog {
    std::string Caption;
    std::string Text;
    TMsgDlgType Kind = mtCustom;
    TMsgDlgButtons Buttons = 0;
    int HelpContext = 0;
    bool Plain = false; // ShowMessage
    TMsgDlgButtons DefaultButton = 0;
};

struct TRecordedSaveDialog {
    std::string InitialDir;
    std::string Filter;
    std::string ProposedName;
};

// Installed in ZelkUIPort for its own lifetime.
class TRecordingUI final : public IZelkUI {
public:
    std::vector<TRecordedDialog> Dialogs;
    std::deque<TModalResult> Answers; // next answers; empty: the cautious one
    bool CheckBoxAnswer = false;
    // Runs after each dialog is recorded (optional).
    std::function<void()> OnDialog;
    // Runs where pending events would (optional): what a user might do then.
    std::function<void()> OnProcessMessages;
    // Save dialogs and their next answers (a path, or nullopt for cancelled;
    // empty: cancelled).
    std::vector<TRecordedSaveDialog> SaveDialogs;
    std::deque<std::optional<std::string>> SaveAnswers;
    // Open dialogs (recorded as save dialogs are) and their next answers.
    std::vector<TRecordedSaveDialog> OpenDialogs;
    std::deque<std::optional<std::string>> OpenAnswers;
    // Web addresses handed to the URL opener, and whether it takes them.
    std::vector<std::string> OpenedUrls;
    bool UrlOpenerAnswer = true;
    // The failure call handed with each address (a test runs it to play a
    // browser that failed after it started).
    std::vector<std::function<void()>> UrlFailures;

    TModalResult MessageDlg(const std::string& caption, const std::string& text, TMsgDlgType kind,
                            TMsgDlgButtons buttons, int helpContext,
                            TMsgDlgButtons defaultButton = 0) override {
        Dialogs.push_back({caption, text, kind, buttons, helpContext, false, defaultButton});
        if (OnDialog)
            OnDialog();
        return Next(buttons);
    }
    TModalResult MessageDlgWithCheckBox(const std::string& text, const std::string& caption,
                                        const std::string&, bool& checked, TMsgDlgType kind,
                                        TMsgDlgButtons buttons, int helpContext) override {
        Dialogs.push_back({caption, text, kind, buttons, helpContext, false, 0});
        checked = CheckBoxAnswer;
        return Next(buttons);
    }
    void ShowMessage(const std::string& text) override {
        Dialogs.push_back({"", text, mtCustom, mbOK, 0, true, 0});
        if (OnDialog)
            OnDialog();
    }

    void ProcessMessages() override {
        if (OnProcessMessages)
            OnProcessMessages();
    }

    bool SaveFileDialog(const std::string& initialDir, const std::string& filter,
                        std::string& fileName) override {
        SaveDialogs.push_back({initialDir, filter, fileName});
        if (SaveAnswers.empty())
            return false;
        const std::optional<std::string> answer = SaveAnswers.front();
        SaveAnswers.pop_front();
        if (!answer)
            return false;
        fileName = *answer;
        return true;
    }

    bool OpenFileDialog(const std::string& initialDir, const std::string& filter,
                        std::string& fileName) override {
        OpenDialogs.push_back({initialDir, filter, fileName});
        if (OpenAnswers.empty())
            return false;
        const std::optional<std::string> answer = OpenAnswers.front();
        OpenAnswers.pop_front();
        if (!answer)
            return false;
        fileName = *answer;
        return true;
    }

    bool OpenUrl(const std::string& url, std::function<void()> failedLater = {}) override {
        OpenedUrls.push_back(url);
        UrlFailures.push_back(std::move(failedLater));
        return UrlOpenerAnswer;
    }

private:
    TModalResult Next(TMsgDlgButtons buttons) {
        if (Answers.empty())
            return CautiousAnswer(buttons);
        const TModalResult r = Answers.front();
        Answers.pop_front();
        return r;
    }

    TPort<IZelkUI>::TScoped FInstalled{ZelkUIPort(), *this};
};

} // namespace zelk
