#include "IAnalysisPrefDlg.h"

namespace {
IAnalysisPrefDlg* installedDialog = nullptr;
} // namespace

IAnalysisPrefDlg* AnalysisPrefDlgPort() {
    return installedDialog;
}

void InstallAnalysisPrefDlgPort(IAnalysisPrefDlg* dialog) {
    installedDialog = dialog;
}
