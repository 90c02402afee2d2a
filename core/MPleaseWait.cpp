/*
 * Keeps the caption, action and percentage of a busy indicator and passes each change on to its
 * window, if it has one. The installed factory is asked once, at construction, so installing
 * another later does not affect existing indicators. Show and Hide process pending messages even
 * without a window.
 */
#include "core/MPleaseWait.h"

#include "core/ZelkConsts.h"
#include "core/ZelkUI.h"

namespace zelk {

namespace {
// The factory is an empty std::function, which tests false, so the constructor skips the call and
// FDlg stays null.
const TPleaseWaitDlgFactory& NoWindow() {
    static const TPleaseWaitDlgFactory factory;
    return factory;
}
} // namespace

TPort<const TPleaseWaitDlgFactory>& PleaseWaitDlgFactoryPort() {
    static TPort<const TPleaseWaitDlgFactory> port(&NoWindow);
    return port;
}

const TPleaseWaitDlgFactory& PleaseWaitDlgFactory() {
    return PleaseWaitDlgFactoryPort().Get();
}

TPleaseWait::TPleaseWait() {
    if (const TPleaseWaitDlgFactory& factory = PleaseWaitDlgFactory())
        FDlg = factory();
}

TPleaseWait::~TPleaseWait() = default; // destroying the window closes it

void TPleaseWait::SetCaption(const std::string& text) {
    FCaption = text;
    if (FDlg)
        FDlg->SetCaption(text);
}

void TPleaseWait::SetAction(const std::string& text) {
    FAction = text;
    if (FDlg)
        FDlg->SetAction(text);
}

void TPleaseWait::SetPercentDone(std::int32_t value) {
    FPercentDone = value;
    if (FDlg)
        FDlg->SetPercentDone(value);
}

void TPleaseWait::Show() {
    if (!IsPrototyper && FDlg)
        FDlg->Show();
    ZelkUI().ProcessMessages();
}

void TPleaseWait::Hide() {
    if (FDlg)
        FDlg->Hide();
    ZelkUI().ProcessMessages();
}

bool TPleaseWait::StopRequested() const {
    return FDlg ? FDlg->StopRequested() : false;
}

} // namespace zelk
