#include "core/gui/MPleaseWaitDlg.h"

#include <QCoreApplication>
#include <QThread>

namespace zelk {

const TPleaseWaitDlgFactory& QtPleaseWaitDlgFactory() {
    // Widgets live on the GUI thread only; work that makes an indicator on a
    // worker thread (a reader run by an analysis) gets one without a window.
    static const TPleaseWaitDlgFactory factory = []() -> std::unique_ptr<IPleaseWaitDlg> {
        const QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() != app->thread())
            return nullptr;
        return std::make_unique<TPleaseWaitDlg>();
    };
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
