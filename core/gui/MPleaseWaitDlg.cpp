#include "core/gui/MPleaseWaitDlg.h"

namespace zelk {

const TPleaseWaitDlgFactory& QtPleaseWaitDlgFactory() {
    static const TPleaseWaitDlgFactory factory = [] { return std::make_unique<TPleaseWaitDlg>(); };
    return factory;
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
