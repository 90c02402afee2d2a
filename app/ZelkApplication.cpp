#include "app/ZelkApplication.h"

#include <clocale>
#include <exception>
#include <memory>

#include "app/MPlaceholderWindows.h"
#include "app/ZelkForm.h"
#include "app/manalysisprefdlg.h"
#include "app/mupdates.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkVerConsts.h"
#include "core/gui/MPleaseWaitDlg.h"
#include "core/gui/TQtZelkUI.h"
#include "core/gui/TRuntimeProgressDlg.h"
#include "launch/AnalysisLaunchers.h"

namespace zelk {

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

void RegisterBuiltInFiles() {
    RegisterBuiltInResources();
}

int ZelkMain(int argc, char** argv) {
    // The modules' start-up steps: the tables of the engines fill themselves
    // on first use; the built-in files are registered here.
    RegisterBuiltInFiles();
    TZelkApplication app(argc, argv);
    // The main window loads the first example data set while it is created.
    TZelkForm form;
    // One analysis-preferences dialog for the whole run, and the update notice.
    const auto analysisPrefDlg = std::make_unique<TAnalysisPrefDlg>(&form);
    const auto updatesDlg = std::make_unique<TUpdatesDlg>(&form);
    // The launchers the analysis dispatch calls.
    TAnalysisLaunchers launchers;
    InstallAnalysisLaunchers(&launchers);
    struct TUninstall {
        ~TUninstall() { InstallAnalysisLaunchers(nullptr); }
    } uninstall;
    form.show();
    return TZelkApplication::exec();
}

} // namespace zelk
