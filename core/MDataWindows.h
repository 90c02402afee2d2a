// The windows that go with the active data, and the dialogs that lower layers
// show, as lower layers see them. The program's start-up installs a factory of
// its Qt windows (DataWindowFactoryPort); without one a headless factory gives
// windows that do nothing and dialogs that answer Cancel.
//
// The windows of the active data live in the globals below until the data is
// closed; the main window frees them (and must do so before the application
// object goes away).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/MLateOwned.h"
#include "core/TPort.h"
#include "core/ZelkUI.h"

namespace zelk {

class TSelectGeneticCodeDlg;
class TInputDataOptionsDlg;
class TAnalysisInfo;
class TComputeParsimInfo;

// The taxa/groups dialog.
class ITaxaGpsDlg {
public:
    virtual ~ITaxaGpsDlg() = default;
    virtual void SetSelectionMode(bool value) = 0;
    virtual TModalResult ShowModal() = 0;
    // Shows the taxa and groups of the new active data.
    virtual void TakeNewData() = 0;
};

// The genes/domains dialog.
class IGeneDomainDlg {
public:
    virtual ~IGeneDomainDlg() = default;
    virtual void TakeNewData() = 0;
};

// The sequence explorer window.
class ISeqDataExplorer {
public:
    virtual ~ISeqDataExplorer() = default;
    virtual void RefreshColumns() = 0;
    virtual void SetTopRow(std::int32_t row) = 0;
    virtual void SetPosition(std::int32_t row, std::int32_t column) = 0;
    virtual void ApplyViewState() = 0;
    virtual void TakeNewData() = 0;
    // Change notice of the view state's view lines.
    virtual void ViewLinesChanged() = 0;
    virtual void SetEnabled(bool enabled) = 0;
};

// The distance explorer window.
class IDistDataExplorer {
public:
    virtual ~IDistDataExplorer() = default;
    virtual void TakeNewData() = 0;
    virtual void ShowGroupMeans() = 0;
};

// The dialog that asks how far the enumeration of equally parsimonious
// reconstructions of a site may go: it is given the current limit, and after
// it was shown the limit and whether it still holds are read back.
class IEvoPathsDlg {
public:
    virtual ~IEvoPathsDlg() = default;
    virtual void SetMaxPaths(std::int32_t value) = 0;
    virtual TModalResult ShowModal() = 0;
    virtual std::int32_t MaxPaths() const = 0;
    virtual bool KeepChecking() const = 0;
};

// What the enumeration does with the paths dialog's answer.
struct TEvoPathsAnswer {
    std::int32_t MaxPaths = 0; // the limit from now on
    bool KeepChecking = true;  // whether the limit still applies to this enumeration
    bool EndSite = false;      // stop enumerating the current site with what was found
};
// OK takes the dialog's limit and its keep-checking choice; Abort takes its
// limit and ends the current site; any other answer goes on as before.
TEvoPathsAnswer EvoPathsAnswer(TModalResult result, const IEvoPathsDlg& dialog,
                               std::int32_t currentLimit, bool keepChecking);

// The calibration wizard as the calibration dialog knows it.
class ICalibrationWizard {
public:
    virtual ~ICalibrationWizard() = default;
};

enum TCalibrationDlgMode { cdmBefore, cdmAfter };

// The calibration dialog that works beside the tree explorer while the user
// picks calibration nodes; the explorer holds it.
class ICalibrationDlg {
public:
    virtual ~ICalibrationDlg() = default;
    ICalibrationWizard* Wizard = nullptr;
    std::function<void()> OnWizardNotify;
    // Stores the mode when it differs from the one held.
    void SetMode(TCalibrationDlgMode mode) {
        if (mode != FMode)
            FMode = mode;
    }
    TCalibrationDlgMode Mode() const { return FMode; }
    // Shows the dialog, not modally.
    virtual void Show() = 0;
    virtual void Prepare() = 0;

private:
    TCalibrationDlgMode FMode = cdmBefore;
};

// The tree viewer. Owned by the application once created.
class ITreeViewForm {
public:
    virtual ~ITreeViewForm() = default;
    // Hands the viewer the finished analysis, which it owns from then on.
    virtual void SetAnalysisInfo(TLateOwned<TAnalysisInfo> info) {
        FAnalysisInfo = std::move(info);
    }
    TAnalysisInfo* AnalysisInfo() const { return FAnalysisInfo.get(); }
    // The parsimony statistics of a parsimony display, owned by the viewer.
    TLateOwned<TComputeParsimInfo> ParsimInfo;
    // The calibration dialog beside the viewer.
    virtual ICalibrationDlg& CalibrationDlg() = 0;
    virtual bool OpenNewickFile(const std::string& fileName, bool flag) = 0;
    virtual void ShowResults() = 0;
    virtual std::string ActiveTabName() const = 0;
    virtual std::string AncStateCaption() const = 0;
    virtual std::string BLenCaption() const = 0;
    virtual std::string StatPosCaption() const = 0;
    virtual std::string AnalysisType() const = 0;

private:
    TLateOwned<TAnalysisInfo> FAnalysisInfo;
};

// The user-tree input form through which an analysis obtains the user's tree:
// given the expected taxon names, it loads a Newick file and tells whether the
// tree's taxa match; shown modally, the user chooses a tree. Lives for one
// question.
class ITreeInputForm {
public:
    virtual ~ITreeInputForm() = default;
    virtual void SetOtuNames(const std::vector<std::string>& names) = 0;
    // True when the file's tree matches the expected names.
    virtual bool OpenTreeFile(const std::string& fileName) = 0;
    virtual TModalResult ShowModal() = 0;
    // The accepted tree: its Newick text and the file it was read from.
    virtual void GetTreeResult(std::string& tree, std::string& treeFileName) = 0;
};

class IDataWindowFactory {
public:
    virtual ~IDataWindowFactory() = default;
    virtual std::unique_ptr<ITaxaGpsDlg> CreateTaxaGpsDlg() = 0;
    virtual std::unique_ptr<IGeneDomainDlg> CreateGeneDomainDlg() = 0;
    virtual std::unique_ptr<ISeqDataExplorer> CreateSeqDataExplorer() = 0;
    virtual std::unique_ptr<IDistDataExplorer> CreateDistDataExplorer() = 0;
    // A new tree viewer owned by the application (the factory); never null.
    virtual ITreeViewForm* CreateTreeViewForm() = 0;
    virtual std::unique_ptr<ITreeInputForm> CreateTreeInputForm() = 0;
    // The paths dialog of the parsimony enumeration; lives until it ends.
    virtual std::unique_ptr<IEvoPathsDlg> CreateEvoPathsDlg() = 0;
    // A calibration dialog, for a tree viewer to hold.
    virtual std::unique_ptr<ICalibrationDlg> CreateCalibrationDlg() = 0;
    // The text editor: a file at a position (0-based line and column), or lines.
    virtual void OpenFileInEditorAt(const std::string& fileName, std::int32_t line,
                                    std::int32_t column) = 0;
    virtual void ShowStringsInEditor(const std::vector<std::string>& lines,
                                     const std::string& caption, std::int32_t flag) = 0;
    // Modal dialogs over plain records: the window shows the record and, on
    // OK, writes the user's choice back into it.
    virtual TModalResult ShowInputDataOptionsDlg(TInputDataOptionsDlg& dlg) = 0;
    virtual TModalResult ShowSelectGeneticCodeDlg(TSelectGeneticCodeDlg& dlg) = 0;
    // Closing the main window: asks each text-editor window, the last opened
    // first, to close; false when one refuses (the main window stays open).
    virtual bool CloseTextEditors() { return true; }
    // Closing the main window: marks every open tree viewer as closing.
    virtual void MarkTreeViewsClosing() {}
};

// What a placeholder says for a window this edition does not have:
// "This edition has no <window>, so <what>."
std::string NotInThisEdition(const std::string& window, const std::string& what);

// The port, and its installed factory (THeadlessDataWindowFactory when none is).
TPort<IDataWindowFactory>& DataWindowFactoryPort();
IDataWindowFactory& DataWindowFactory();

// Windows that accept every call and do nothing; modal dialogs answer Cancel.
class THeadlessDataWindowFactory : public IDataWindowFactory {
public:
    std::unique_ptr<ITaxaGpsDlg> CreateTaxaGpsDlg() override;
    std::unique_ptr<IGeneDomainDlg> CreateGeneDomainDlg() override;
    std::unique_ptr<ISeqDataExplorer> CreateSeqDataExplorer() override;
    std::unique_ptr<IDistDataExplorer> CreateDistDataExplorer() override;
    ITreeViewForm* CreateTreeViewForm() override;
    std::unique_ptr<ITreeInputForm> CreateTreeInputForm() override;
    // A paths dialog that answers Cancel (the enumeration goes on as before),
    // and a calibration dialog that shows nothing.
    std::unique_ptr<IEvoPathsDlg> CreateEvoPathsDlg() override;
    std::unique_ptr<ICalibrationDlg> CreateCalibrationDlg() override;
    void OpenFileInEditorAt(const std::string&, std::int32_t, std::int32_t) override {}
    void ShowStringsInEditor(const std::vector<std::string>&, const std::string&,
                             std::int32_t) override {}
    TModalResult ShowInputDataOptionsDlg(TInputDataOptionsDlg&) override { return mrCancel; }
    TModalResult ShowSelectGeneticCodeDlg(TSelectGeneticCodeDlg&) override { return mrCancel; }

private:
    std::vector<std::unique_ptr<ITreeViewForm>> FTreeViews;
};

// The editor operations, through the installed factory.
void OpenFileInEditorAt(const std::string& fileName, std::int32_t line, std::int32_t column);
void ShowStringsInEditor(const std::vector<std::string>& lines, const std::string& caption,
                         std::int32_t flag);

// The windows of the active data; null while not created. Slots of
// ActiveData() (core/TActiveData).
extern std::unique_ptr<ITaxaGpsDlg>& TaxaGpsDlg;
extern std::unique_ptr<IGeneDomainDlg>& GeneDomainDlg;
extern std::unique_ptr<ISeqDataExplorer>& V_SeqDataExplorer;
extern std::unique_ptr<IDistDataExplorer>& V_DistDataExplorer;

} // namespace zelk
