#include "ZelkApplication.h"

#include <clocale>
#include <exception>

#include "MPlaceholderWindows.h"
#include "MPleaseWaitDlg.h"
#include "TQtZelkUI.h"
#include "TRuntimeProgressDlg.h"
#include "ZelkForm.h"
#include "ZelkUtils_NV.h"
#include "ZelkVerConsts.h"

namespace {
TQtZelkUI qtUI;
TQtSyncDispatcher qtDispatcher;
} // namespace

TZelkApplication::TZelkApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Qt adopts the user's locale for C's number formatting; files and user
    // texts are locale-free, so numbers go back to the C locale.
    std::setlocale(LC_NUMERIC, "C");
    setApplicationName("zelk-proto");
    InstallZelkUI(&qtUI);
    InstallSyncDispatcher(&qtDispatcher);
    InstallRuntimeProgressDlg();
    InstallPleaseWaitDlg();
    InstallDataWindows();
}

TZelkApplication::~TZelkApplication() {
    UninstallDataWindows();
    InstallSyncDispatcher(nullptr);
    InstallZelkUI(nullptr);
}

bool TZelkApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const Exception& e) {
        ShowErrorMessage(e);
    } catch (...) {
        const TExceptionInfo info = DescribeException(std::current_exception());
        ShowErrorMessage(Exception(info.Message));
    }
    return false;
}

int ZelkMain(int argc, char** argv) {
    RegisterBuiltInResources();
    TZelkApplication app(argc, argv);
    TZelkForm form;
    form.show();
    return TZelkApplication::exec();
}
