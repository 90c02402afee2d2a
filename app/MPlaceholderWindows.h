// The Qt windows behind the data-window seam: the taxa/groups and
// genes/domains dialogs, the sequence and distance explorers, the tree viewer,
// the user-tree input form, and the two small dialogs that fill plain records
// (the genetic-code choice and the data-type question). The data windows are
// placeholders in this edition: they accept every call and show nothing more
// than their controls.
#pragma once

#include <QDialog>
#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <vector>

#include "core/MDataWindows.h"

class QAction;
class QComboBox;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTableWidget;
class QTreeWidget;

namespace zelk {

class TTaxaGpsDlg final : public QDialog, public ITaxaGpsDlg {
    Q_OBJECT
public:
    TTaxaGpsDlg();
    void SetSelectionMode(bool value) override { FSelectionMode = value; }
    bool SelectionMode() const { return FSelectionMode; }
    TModalResult ShowModal() override;
    void TakeNewData() override {}

private:
    QTreeWidget* FTreeView;
    bool FSelectionMode = false;
};

class TGeneDomainDlg final : public QDialog, public IGeneDomainDlg {
    Q_OBJECT
public:
    TGeneDomainDlg();
    void TakeNewData() override {}

private:
    QTreeWidget* FTreeView;
};

class TV_SeqDataExplorer final : public QMainWindow, public ISeqDataExplorer {
    Q_OBJECT
public:
    TV_SeqDataExplorer();
    void RefreshColumns() override {}
    void SetTopRow(std::int32_t) override {}
    void SetPosition(std::int32_t, std::int32_t) override {}
    void ApplyViewState() override {}
    void TakeNewData() override {}
    void ViewLinesChanged() override {}
    void SetEnabled(bool enabled) override { setEnabled(enabled); }
    QTableWidget* DataGrid() const { return FDataGrid; }

private:
    QTableWidget* FDataGrid;
};

class TV_DistDataExplorer final : public QMainWindow, public IDistDataExplorer {
    Q_OBJECT
public:
    TV_DistDataExplorer();
    void TakeNewData() override {}
    void ShowGroupMeans() override {}
    QTableWidget* DataGrid() const { return FDataGrid; }

private:
    QTableWidget* FDataGrid;
};

// The tree viewer is a placeholder in this edition: asked to open a file or
// show results, it says that there is no tree viewer.
class TTreeViewForm final : public QMainWindow, public ITreeViewForm {
    Q_OBJECT
public:
    TTreeViewForm();
    ~TTreeViewForm() override;
    ICalibrationDlg& CalibrationDlg() override;
    bool OpenNewickFile(const std::string& fileName, bool flag) override;
    void ShowResults() override;
    std::string ActiveTabName() const override { return {}; }
    std::string AncStateCaption() const override { return {}; }
    std::string BLenCaption() const override { return {}; }
    std::string StatPosCaption() const override { return {}; }
    std::string AnalysisType() const override { return {}; }
    QAction* miCaptionExpert() const { return FCaptionExpert; }

    bool MolecularClockTest = false;
    bool codonsUsed = false;
    // Set when the main window closes.
    bool Closing = false;

private:
    QAction* FCaptionExpert;
    std::unique_ptr<ICalibrationDlg> FCalibrationDlg;
};

class TTreeInputForm final : public QDialog, public ITreeInputForm {
    Q_OBJECT
public:
    TTreeInputForm();
    void SetOtuNames(const std::vector<std::string>&) override {}
    bool OpenTreeFile(const std::string&) override { return false; }
    TModalResult ShowModal() override;
    void GetTreeResult(std::string& tree, std::string& treeFileName) override;
};

// Shows a genetic-code record: the names (one ticked), the tables and the
// selected index; OK selects the current name in the record.
class TSelectGeneticCodeWindow final : public QDialog {
    Q_OBJECT
public:
    explicit TSelectGeneticCodeWindow(TSelectGeneticCodeDlg& dlg);
    QListWidget* NamesLBx() const { return FNames; }
    QListWidget* CodesLBx() const { return FCodes; }
    QSpinBox* CodeSelSEdit() const { return FCodeSel; }
    void done(int result) override;

private:
    TSelectGeneticCodeDlg& FDlg;
    QListWidget* FNames;
    QListWidget* FCodes;
    QSpinBox* FCodeSel;
};

// The data-type question: a data type and the missing, identical and gap
// symbols; OK writes them into the record.
class TInputDataOptionsWindow final : public QDialog {
    Q_OBJECT
public:
    explicit TInputDataOptionsWindow(TInputDataOptionsDlg& dlg);
    QComboBox* DataTypeCombo() const { return FDataType; }
    QLineEdit* MissingEdit() const { return FMissing; }
    QLineEdit* IdenticalEdit() const { return FIdentical; }
    QLineEdit* GapEdit() const { return FGap; }
    void done(int result) override;

private:
    TInputDataOptionsDlg& FDlg;
    QComboBox* FDataType;
    QLineEdit* FMissing;
    QLineEdit* FIdentical;
    QLineEdit* FGap;
};

// The application's factory. Tree viewers belong to the application: they
// are freed when closed or, at the latest, by ReleaseWindows.
class TQtDataWindowFactory final : public IDataWindowFactory {
public:
    std::unique_ptr<ITaxaGpsDlg> CreateTaxaGpsDlg() override;
    std::unique_ptr<IGeneDomainDlg> CreateGeneDomainDlg() override;
    std::unique_ptr<ISeqDataExplorer> CreateSeqDataExplorer() override;
    std::unique_ptr<IDistDataExplorer> CreateDistDataExplorer() override;
    ITreeViewForm* CreateTreeViewForm() override;
    std::unique_ptr<ITreeInputForm> CreateTreeInputForm() override;
    std::unique_ptr<IEvoPathsDlg> CreateEvoPathsDlg() override;
    std::unique_ptr<ICalibrationDlg> CreateCalibrationDlg() override;
    // The text editor is a placeholder in this edition: it says that there
    // is none, naming the file or the caption; no editor window is opened.
    void OpenFileInEditorAt(const std::string& fileName, std::int32_t line,
                            std::int32_t column) override;
    void ShowStringsInEditor(const std::vector<std::string>& lines, const std::string& caption,
                             std::int32_t flag) override;
    TModalResult ShowInputDataOptionsDlg(TInputDataOptionsDlg& dlg) override;
    TModalResult ShowSelectGeneticCodeDlg(TSelectGeneticCodeDlg& dlg) override;
    // No text-editor window is ever opened in this edition: nothing to ask.
    bool CloseTextEditors() override { return true; }
    void MarkTreeViewsClosing() override;

    // Frees the windows of the active data and the open tree viewers.
    void ReleaseWindows();

private:
    std::vector<QPointer<TTreeViewForm>> FTreeViews;
};

} // namespace zelk
