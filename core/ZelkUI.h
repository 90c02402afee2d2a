// The port through which plain C++ code shows messages and asks questions.
// The program's start-up installs a Qt implementation; tests install a
// scripted one. Without an installation a headless default is used.
#pragma once

#include <string>

#include "core/IZelkUI.h"
#include "core/TPort.h"

namespace zelk {

// The port, and its installed implementation (THeadlessZelkUI when none is).
TPort<IZelkUI>& ZelkUIPort();
IZelkUI& ZelkUI();

// Headless default: writes to standard error and answers with the most
// cautious button offered (Cancel, then No, then OK, then the first one).
class THeadlessZelkUI final : public IZelkUI {
public:
    TModalResult MessageDlg(const std::string& caption, const std::string& text, TMsgDlgType kind,
                            TMsgDlgButtons buttons, int helpContext,
                            TMsgDlgButtons defaultButton = 0) override;
    TModalResult MessageDlgWithCheckBox(const std::string& text, const std::string& caption,
                                        const std::string& checkBoxCaption, bool& checked,
                                        TMsgDlgType kind, TMsgDlgButtons buttons,
                                        int helpContext) override;
    void ShowMessage(const std::string& text) override;
};

// The modal result of the most cautious button in a set (see THeadlessZelkUI).
TModalResult CautiousAnswer(TMsgDlgButtons buttons);

} // namespace zelk
