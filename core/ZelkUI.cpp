/*
 * Gives the program one shared user-interface port, and a fallback for running without a screen
 * that prints to standard error and picks an answer from the buttons offered.
 */
#include "core/ZelkUI.h"

#include <iostream>

namespace zelk {

namespace {
IZelkUI& HeadlessUI() {
    static THeadlessZelkUI ui;
    return ui;
}
} // namespace

// The port gets the function HeadlessUI, not an object, so the fallback is built only when
// something calls that function.
TPort<IZelkUI>& ZelkUIPort() {
    static TPort<IZelkUI> port(&HeadlessUI);
    return port;
}

IZelkUI& ZelkUI() {
    return ZelkUIPort().Get();
}

// The order of the tests is the ranking: a set of Yes and No gives mrNo, and an empty set ends at
// mrOK.
TModalResult CautiousAnswer(TMsgDlgButtons buttons) {
    if (buttons & mbCancel)
        return mrCancel;
    if (buttons & mbNo)
        return mrNo;
    if (buttons & mbOK)
        return mrOK;
    if (buttons & mbClose)
        return mrClose;
    if (buttons & mbAbort)
        return mrAbort;
    if (buttons & mbYes)
        return mrYes;
    return mrOK;
}

TModalResult THeadlessZelkUI::MessageDlg(const std::string& caption, const std::string& text,
                                         TMsgDlgType, TMsgDlgButtons buttons, int, TMsgDlgButtons) {
    std::cerr << (caption.empty() ? std::string() : caption + ": ") << text << '\n';
    return CautiousAnswer(buttons);
}

// The check box cannot be shown, so checked keeps the value the caller gave it.
TModalResult THeadlessZelkUI::MessageDlgWithCheckBox(const std::string& text,
                                                     const std::string& caption, const std::string&,
                                                     bool&, TMsgDlgType kind,
                                                     TMsgDlgButtons buttons, int helpContext) {
    return MessageDlg(caption, text, kind, buttons, helpContext);
}

void THeadlessZelkUI::ShowMessage(const std::string& text) {
    std::cerr << text << '\n';
}

} // namespace zelk
