// The analysis-preferences dialog: the options of one analysis as a grid of
// rows ("Option" and "Setting") with in-cell editors, the panels that cover
// some setting cells (codon positions, site labels, time limit) and the
// data-symbol page. Created once at start-up and reused for every request;
// the rows and their rules live in TAnalysisPrefRows, this class shows them.
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "options/IAnalysisPrefDlg.h"
#include "options/MAnalysisPrefRows.h"

class QAbstractSpinBox;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QVBoxLayout;
class QWidget;

namespace zelk {

class TAnalysisPrefDlg : public QDialog, public IAnalysisPrefDlg {
    Q_OBJECT
public:
    // Installs itself as the program's preferences dialog (and uninstalls
    // itself when destroyed). The processor count decides the threads row.
    explicit TAnalysisPrefDlg(QWidget* parent = nullptr);
    TAnalysisPrefDlg(std::int32_t noOfProcessors, QWidget* parent);
    ~TAnalysisPrefDlg() override;

    // IAnalysisPrefDlg
    void SetAnalysisOption(TDistTreeDlgOption option) override;
    void SetProcessPack(TProcessPack* request) override;
    void SetIsNucleotide(bool value) override { FRows.SetIsNucleotide(value); }
    void SetIsAmino(bool value) override { FRows.SetIsAmino(value); }
    void SetIsCoding(bool value) override { FRows.SetIsCoding(value); }
    void SetIsDistance(bool value) override { FRows.SetIsDistance(value); }
    void SetHasGroups(bool value) override { FRows.SetHasGroups(value); }
    void SetHasLabels(bool value) override { FRows.SetHasLabels(value); }
    bool HasLabels() const override { return FRows.HasLabels(); }
    void AddLabel(char label) override { FRows.AddLabel(label); }
    void SetTaxaNames(const std::vector<std::string>& names) override { FRows.SetTaxaNames(names); }
    void SetNoOfTaxa(int value) override { FRows.SetNoOfTaxa(value); }
    // Shows the dialog modally. The rows are built again only for a new
    // request, so a second showing after a retry keeps the user's edits.
    int ShowModal() override;

    // The chosen options, read from the rows after OK.
    const TDistPack& DistPack() const override { return FRows.DistPack(); }
    const TTreePack& TreePack() const override { return FRows.TreePack(); }
    std::vector<std::string> ChosenOptionsSummary() const override;
    bool IsCompleteDeletion() const override;
    bool IsPartialDeletion() const override;
    bool IsPairwiseDeletion() const override;
    std::int32_t SiteCoverageCutoff() const override;
    std::int32_t CodonPositionSet() const override;
    bool UseSelectedLabels() const override;
    bool UseUnlabelledSites() const override;
    bool IsLabelChecked(char label) const override { return FRows.IsLabelChecked(label); }
    std::int32_t BootstrapReplicates() const override;
    std::int32_t NumberOfThreads() const override;
    std::int32_t InitialTreeMethod() const override;
    std::int32_t ClockStringencyLevel() const override;
    bool MergeClockRates() const override;
    long double BranchSwapFilter() const override;
    bool UseRecoding() const override;
    std::string RecodeSchemeName() const override;

    TAnalysisPrefRows& Rows() { return FRows; }
    TProcessPack* ProcessPack() const { return FRequest; }
    // The modal result the closing button leaves; a button handler may change
    // it (retry keeps the caller showing the dialog; none keeps it open).
    void SetModalResult(int result) { FModalResult = result; }
    int ModalResult() const { return FModalResult; }

    // Prepares the dialog for showing: rows (for a new request), panels,
    // data-symbol page and layout.
    void FormActivate();

    // Escape and the window's close box: as the Cancel button.
    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Return in an in-cell editor commits the cell.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    // The parts FormCreate builds, in its order.
    void BuildSummaryPage();
    void BuildCellEditors();
    void BuildDataSettingsPage();
    void BuildPreviousOptionsPage();
    void BuildBottomPanel(QVBoxLayout& layout);
    void FillGrid();
    void LayoutGrid();
    void PlacePanels();
    void PlaceOver(QWidget* widget, std::int32_t settingIndex);
    void HideEditors();
    bool CommitEditors();
    // Takes the number typed into a spin editor into its row; false (after a
    // message naming the allowed range) when the row refuses it.
    bool CommitNumber(QAbstractSpinBox* editor);
    // Opens the file chooser for a tree-file row and takes the chosen file;
    // false when the chooser was cancelled.
    bool ChooseTreeFile(std::size_t index);
    // Takes the text typed into the text editor into its row; false (after
    // a message naming the path) when a tree-file row refuses it.
    bool CommitText();
    // The visible in-cell editor, or the grid when none is open.
    QWidget* OpenEditor() const;
    void FillLabelList();
    // The codon, time-limit and symbol controls as the rows hold them.
    void ShowOtherControls();
    // The setting shown in a grid row (row 0 is the title row); -1 for none.
    std::int32_t SettingIndexOfRow(int gridRow) const;

    // clicked: the cell was clicked (tree-file rows open their chooser).
    void OptionsChosenGridSelectEditor(int row, int column, bool clicked = false);
    void FPickListComboBxChange(int item);
    // The text editor's focus loss or Return: its text goes to its row (a
    // tree-file path is checked only when the user moves on or saves).
    void TreeFileNameEditExit();
    void CodPosChkBxClick(int position, bool checked);
    void ChkLBxClickCheck(QListWidgetItem* item);
    void MaxRuntimeCheckboxClick(bool checked);
    void DataSettingsDefaultsBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();
    // OK (hidden in the prototyper): takes the rows into the option packs;
    // the dialog stays open when the tree file is missing.
    void OkBtnClick();
    // Save Settings: checks the codon positions and the tree file, runs
    // SaveAnalysisOptions with the rows and controls and maps its outcome:
    // retry on a bad symbol, Cancel once written; a failed check, a cancelled
    // save dialog, a declined overwrite or a failed write keeps the dialog
    // open with its options.
    void SaveOptionsToTextAnalysisTBtnClick();
    // A button with a modal result: the result is set, the handler runs, and
    // the dialog closes with the result unless the handler cleared it.
    void CloseWith(int result, void (TAnalysisPrefDlg::*handler)());

    TAnalysisPrefRows FRows;
    TProcessPack* FRequest = nullptr;
    // The empty request the options file is built from when none was given.
    std::unique_ptr<TProcessPack> FOwnedRequest;
    int FModalResult = 0;
    std::int32_t FEditedSetting = -1;
    // The text the text editor opened with.
    std::string FOpenedText;

    QTabWidget* OptionsPageControl = nullptr;
    QWidget* OptionsSummaryTab = nullptr;
    QWidget* DataSettingsPage = nullptr;
    QWidget* PrevOptSheet = nullptr;
    QTableWidget* OptionsChosenGrid = nullptr;
    QTableWidget* PrevOptionVListEditor = nullptr;
    QComboBox* FPickListComboBx = nullptr;
    QSpinBox* seIntegerSpinEdit = nullptr;
    QDoubleSpinBox* seFloatSpinEdit = nullptr;
    QLineEdit* TreeFileNameEdit = nullptr;
    QFrame* SelectCodonPosPanel = nullptr;
    QCheckBox* Pos1ChkBx = nullptr;
    QCheckBox* Pos2ChkBx = nullptr;
    QCheckBox* Pos3ChkBx = nullptr;
    QCheckBox* NoncodingChkBx = nullptr;
    QFrame* SelectLabelsPanel = nullptr;
    QListWidget* ChkLBx = nullptr;
    QFrame* MaxExecutionTimePanel = nullptr;
    QCheckBox* MaxRuntimeCheckbox = nullptr;
    QSpinBox* MaxExecutionTimeEdit = nullptr;
    QLineEdit* MissingSymbolEdit = nullptr;
    QLineEdit* IdenticalSymbolEdit = nullptr;
    QLineEdit* GapSymbolEdit = nullptr;
    QPushButton* DataSettingsDefaultsBtn = nullptr;
    QLabel* DataTypeLabel = nullptr;
    QWidget* BottomPanel = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;
    QPushButton* SaveOptionsToTextAnalysisTBtn = nullptr;
};

} // namespace zelk
