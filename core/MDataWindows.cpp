#include "core/MDataWindows.h"

namespace zelk {

namespace {

class TNullTaxaGpsDlg final : public ITaxaGpsDlg {
public:
    void SetSelectionMode(bool) override {}
    TModalResult ShowModal() override { return mrCancel; }
    void TakeNewData() override {}
};

class TNullGeneDomainDlg final : public IGeneDomainDlg {
public:
    void TakeNewData() override {}
};

class TNullSeqDataExplorer final : public ISeqDataExplorer {
public:
    void RefreshColumns() override {}
    void SetTopRow(std::int32_t) override {}
    void SetPosition(std::int32_t, std::int32_t) override {}
    void ApplyViewState() override {}
    void TakeNewData() override {}
    void ViewLinesChanged() override {}
    void SetEnabled(bool) override {}
};

class TNullDistDataExplorer final : public IDistDataExplorer {
public:
    void TakeNewData() override {}
    void ShowGroupMeans() override {}
};

class TNullEvoPathsDlg final : public IEvoPathsDlg {
public:
    // Kept so that MaxPaths reads back the limit that was put in, although EvoPathsAnswer does not
    // read it after the Cancel that ShowModal gives.
    void SetMaxPaths(std::int32_t value) override { FMaxPaths = value; }
    TModalResult ShowModal() override { return mrCancel; }
    std::int32_t MaxPaths() const override { return FMaxPaths; }
    bool KeepChecking() const override { return true; }

private:
    std::int32_t FMaxPaths = 0;
};

class TNullCalibrationDlg final : public ICalibrationDlg {
public:
    void Show() override {}
    void Prepare() override {}
};

class TNullTreeViewForm final : public ITreeViewForm {
public:
    // The dialog is a member of the viewer, so the reference is valid only as long as the viewer
    // lives.
    ICalibrationDlg& CalibrationDlg() override { return FCalibrationDlg; }
    bool OpenNewickFile(const std::string&, bool) override { return false; }
    void ShowResults() override {}
    std::string ActiveTabName() const override { return {}; }
    std::string AncStateCaption() const override { return {}; }
    std::string BLenCaption() const override { return {}; }
    std::string StatPosCaption() const override { return {}; }
    std::string AnalysisType() const override { return {}; }

private:
    TNullCalibrationDlg FCalibrationDlg;
};

class TNullTreeInputForm final : public ITreeInputForm {
public:
    void SetOtuNames(const std::vector<std::string>&) override {}
    bool OpenTreeFile(const std::string&) override { return false; }
    TModalResult ShowModal() override { return mrCancel; }
    void GetTreeResult(std::string& tree, std::string& treeFileName) override {
        // Both outputs are emptied so that text left in the caller's strings cannot pass for an
        // accepted tree.
        tree.clear();
        treeFileName.clear();
    }
};

} // namespace

// Both arguments are sentence fragments without a closing full stop: "tree window" and "no tree is
// shown" give "This edition has no tree window, so no tree is shown."
std::string NotInThisEdition(const std::string& window, const std::string& what) {
    return "This edition has no " + window + ", so " + what + ".";
}

namespace {

IDataWindowFactory& HeadlessFactory() {
    // Built on first use and kept until the program exits, and the tree viewers it owns live as
    // long.
    static THeadlessDataWindowFactory factory;
    return factory;
}

} // namespace

std::unique_ptr<ITaxaGpsDlg> THeadlessDataWindowFactory::CreateTaxaGpsDlg() {
    return std::make_unique<TNullTaxaGpsDlg>();
}
std::unique_ptr<IGeneDomainDlg> THeadlessDataWindowFactory::CreateGeneDomainDlg() {
    return std::make_unique<TNullGeneDomainDlg>();
}
std::unique_ptr<ISeqDataExplorer> THeadlessDataWindowFactory::CreateSeqDataExplorer() {
    return std::make_unique<TNullSeqDataExplorer>();
}
std::unique_ptr<IDistDataExplorer> THeadlessDataWindowFactory::CreateDistDataExplorer() {
    return std::make_unique<TNullDistDataExplorer>();
}
ITreeViewForm* THeadlessDataWindowFactory::CreateTreeViewForm() {
    // The list owns the viewer and the caller gets a plain pointer it must not delete. Growth of
    // the list moves only the owning pointers, so viewers handed out earlier stay where they are.
    FTreeViews.push_back(std::make_unique<TNullTreeViewForm>());
    return FTreeViews.back().get();
}
std::unique_ptr<ITreeInputForm> THeadlessDataWindowFactory::CreateTreeInputForm() {
    return std::make_unique<TNullTreeInputForm>();
}

std::unique_ptr<IEvoPathsDlg> THeadlessDataWindowFactory::CreateEvoPathsDlg() {
    return std::make_unique<TNullEvoPathsDlg>();
}
std::unique_ptr<ICalibrationDlg> THeadlessDataWindowFactory::CreateCalibrationDlg() {
    return std::make_unique<TNullCalibrationDlg>();
}

// With a current limit of 100 and 500 entered in the dialog, OK gives 500 with the dialog's
// keep-checking choice, Abort gives 500 with the caller's choice and ends the site, and Cancel
// gives 100 with nothing changed.
TEvoPathsAnswer EvoPathsAnswer(TModalResult result, const IEvoPathsDlg& dialog,
                               std::int32_t currentLimit, bool keepChecking) {
    if (result == mrOK)
        return {dialog.MaxPaths(), dialog.KeepChecking(), false};
    if (result == mrAbort)
        return {dialog.MaxPaths(), keepChecking, true};
    return {currentLimit, keepChecking, false};
}

TPort<IDataWindowFactory>& DataWindowFactoryPort() {
    static TPort<IDataWindowFactory> port(&HeadlessFactory);
    return port;
}

IDataWindowFactory& DataWindowFactory() {
    return DataWindowFactoryPort().Get();
}

void OpenFileInEditorAt(const std::string& fileName, std::int32_t line, std::int32_t column) {
    DataWindowFactory().OpenFileInEditorAt(fileName, line, column);
}

void ShowStringsInEditor(const std::vector<std::string>& lines, const std::string& caption,
                         std::int32_t flag) {
    DataWindowFactory().ShowStringsInEditor(lines, caption, flag);
}

} // namespace zelk
