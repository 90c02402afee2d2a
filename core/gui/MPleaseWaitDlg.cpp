#include "core/gui/MPleaseWaitDlg.h"

namespace zelk {

void InstallPleaseWaitDlg() {
    InstallPleaseWaitDlgFactory([] { return std::make_unique<TPleaseWaitDlg>(); });
}

TPleaseWaitDlg::TPleaseWaitDlg() {
    setWindowTitle("PleaseWaitDlg");
}

void TPleaseWaitDlg::SetCaption(const std::string& text) {
    setWindowTitle(QString::fromStdString(text));
}

void TPleaseWaitDlg::Show() {
    show();
    raise();
    activateWindow();
}

} // namespace zelk
