// The interface of message boxes and questions: what a caller hands to code
// that must show a message or ask (an engine takes it as an argument; the
// installed port of core/ZelkUI.h is the program's own).
#pragma once

#include <functional>
#include <string>

namespace zelk {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Dialog buttons, combined as a bit set.
using TMsgDlgButtons = unsigned;
inline constexpr TMsgDlgButtons mbYes = 1u << 0, mbNo = 1u << 1, mbOK = 1u << 2, mbCancel = 1u << 3,
                                mbAbort = 1u << 4, mbRetry = 1u << 5, mbIgnore = 1u << 6,
                                mbAll = 1u << 7, mbNoToAll = 1u << 8, mbYesToAll = 1u << 9,
                                mbHelp = 1u << 10, mbClose = 1u << 11;
inline constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
inline constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
inline constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

// Modal results, numbered as the original component library numbered them.
using TModalResult = int;
inline constexpr TModalResult mrNone = 0, mrOK = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4,
                              mrIgnore = 5, mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9,
                              mrYesToAll = 10, mrClose = 11;

class IZelkUI {
public:
    virtual ~IZelkUI() = default;

    // A modal message dialog of the given kind and buttons; an empty caption
    // means the kind's standard caption. defaultButton (one of the buttons)
    // is the one Return presses; 0 leaves the choice to the dialog. Returns
    // the modal result.
    virtual TModalResult MessageDlg(const std::string& caption, const std::string& text,
                                    TMsgDlgType kind, TMsgDlgButtons buttons, int helpContext,
                                    TMsgDlgButtons defaultButton = 0) = 0;

    // The same with a check box under the message; its final state is left in
    // checked.
    virtual TModalResult MessageDlgWithCheckBox(const std::string& text, const std::string& caption,
                                                const std::string& checkBoxCaption, bool& checked,
                                                TMsgDlgType kind, TMsgDlgButtons buttons,
                                                int helpContext) = 0;

    // A plain message box with an OK button.
    virtual void ShowMessage(const std::string& text) = 0;

    // Lets pending GUI events run during a long loop on the GUI thread.
    virtual void ProcessMessages() {}

    // A save-file dialog opened in initialDir (when not empty) with the
    // proposed name in fileName; filter pairs a caption and a pattern,
    // "Caption|*.ext". The dialog does not ask about overwriting an existing
    // file; the caller does. True with the chosen path left in fileName;
    // false when cancelled, which is also the headless answer.
    virtual bool SaveFileDialog(const std::string& initialDir, const std::string& filter,
                                std::string& fileName) {
        (void)initialDir;
        (void)filter;
        (void)fileName;
        return false;
    }

    // An open-file dialog, as SaveFileDialog: fileName holds the proposed
    // name and receives the chosen existing file. False when cancelled,
    // which is also the headless answer.
    virtual bool OpenFileDialog(const std::string& initialDir, const std::string& filter,
                                std::string& fileName) {
        (void)initialDir;
        (void)filter;
        (void)fileName;
        return false;
    }

    // Opens a web address in the user's web browser, handed to it as one
    // argument (never through a shell). False when no browser was found or it
    // could not be started, which is also the headless answer. failedLater,
    // when set, runs on the GUI thread when the browser, once started, soon
    // ends with a failure.
    virtual bool OpenUrl(const std::string& url, std::function<void()> failedLater = {}) {
        (void)url;
        (void)failedLater;
        return false;
    }
};

// The modal result of the most cautious button in a set (see THeadlessZelkUI).
TModalResult CautiousAnswer(TMsgDlgButtons buttons);

} // namespace zelk
