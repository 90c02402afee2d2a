/*
 * Hands out result windows and turns the output dialog's answers into an export type. The free
 * functions forward to whatever factory the port returns, so callers need not know which one is in
 * place. The port is built on first use around a headless factory, whose windows show nothing.
 */
#include "results/ResultWindows.h"

namespace zelk {

namespace {

class TNullBrowser final : public IResultBrowser {
public:
    void LoadHtml(const std::string&) override {}
};

class TCancelledOutputDlg final : public IWriteOutputDlg {
public:
    void SetExtraOption(bool) override {}
    TModalResult ShowModal() override { return mrCancel; }
    bool IsExcel() const override { return false; }
    bool IsSaveToFile() const override { return false; }
    bool IsText() const override { return false; }
    bool IsCsv() const override { return false; }
    std::string GetOutputFileName() const override { return {}; }
};

IResultWindowFactory& HeadlessFactory() {
    static THeadlessResultWindowFactory factory;
    return factory;
}

} // namespace

IResultBrowser* THeadlessResultWindowFactory::OpenBrowserWindow(TBrowserMode) {
    // One stateless browser serves every call. It has static storage, so a caller must not delete
    // it.
    static TNullBrowser browser;
    return &browser;
}

IDisplayMatrixDlg* THeadlessResultWindowFactory::CreateDisplayMatrixDlg() {
    // The vector may move its unique_ptrs as it grows, but the windows themselves stay put, so
    // pointers handed out earlier remain valid while the factory lives.
    FMatrixWindows.push_back(std::make_unique<TStoredDisplayMatrixDlg>());
    return FMatrixWindows.back().get();
}

IWriteOutputDlg& THeadlessResultWindowFactory::WriteOutputDlg() {
    static TCancelledOutputDlg dialog;
    return dialog;
}

TPort<IResultWindowFactory>& ResultWindowFactoryPort() {
    static TPort<IResultWindowFactory> port(&HeadlessFactory);
    return port;
}

IResultWindowFactory& ResultWindowFactory() {
    return ResultWindowFactoryPort().Get();
}

IResultBrowser* OpenBrowserWindow(TBrowserMode mode) {
    return ResultWindowFactory().OpenBrowserWindow(mode);
}

IWriteOutputDlg& WriteOutputDlg() {
    return ResultWindowFactory().WriteOutputDlg();
}

TExportType ExportTypeFromOutputDlg(IWriteOutputDlg& dialog, std::string& outputFileName) {
    dialog.SetExtraOption(true);
    if (dialog.ShowModal() != mrOK)
        return EXnone;
    if (dialog.IsExcel()) {
        if (dialog.IsSaveToFile()) {
            outputFileName = dialog.GetOutputFileName();
            return EXexcelSave;
        }
        outputFileName.clear();
        return EXexcelDisp;
    }
    if (dialog.IsText())
        return EXtext;
    if (dialog.IsCsv()) {
        outputFileName = dialog.GetOutputFileName();
        return EXcsvSave;
    }
    // OK with no format chosen: like Cancel, it leaves outputFileName as it was.
    return EXnone;
}

} // namespace zelk
