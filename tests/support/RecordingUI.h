// A scripted UI for tests: records every dialog and answers from a queue.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ZelkUI.h"

struct TRecordedDialog {
    std::string Caption;
    std::string Text;
    TMsgDlgType Kind = mtCustom;
    TMsgDlgButtons Buttons = 0;
    int HelpContext = 0;
    bool Plain = false; // ShowMessage
};

class TRecordingUI final : public IZelkUI {
public:
    TRecordingUI() { InstallZelkUI(this); }
    ~TRecordingUI() override { InstallZelkUI(nullptr); }

    std::vector<TRecordedDialog> Dialogs;
    std::deque<TModalResult> Answers; // next answers; empty: the cautious one
    bool CheckBoxAnswer = false;
    // Runs after each dialog is recorded (optional).
    std::function<void()> OnDialog;

    TModalResult MessageDlg(const std::string& caption, const std::string& text, TMsgDlgType kind,
                            TMsgDlgButtons buttons, int helpContext) override {
        Dialogs.push_back({caption, text, kind, buttons, helpContext, false});
        if (OnDialog)
            OnDialog();
        return Next(buttons);
    }
    TModalResult MessageDlgWithCheckBox(const std::string& text, const std::string& caption,
                                        const std::string&, bool& checked, TMsgDlgType kind,
                                        TMsgDlgButtons buttons, int helpContext) override {
        Dialogs.push_back({caption, text, kind, buttons, helpContext, false});
        checked = CheckBoxAnswer;
        return Next(buttons);
    }
    void ShowMessage(const std::string& text) override {
        Dialogs.push_back({"", text, mtCustom, mbOK, 0, true});
        if (OnDialog)
            OnDialog();
    }

private:
    TModalResult Next(TMsgDlgButtons buttons) {
        if (Answers.empty())
            return CautiousAnswer(buttons);
        const TModalResult r = Answers.front();
        Answers.pop_front();
        return r;
    }
};
