// The rows of the analysis-preferences dialog without a display: which option
// rows an analysis shows for a data kind, their defaults and ranges, the
// refresh pass that sets their choices, editability and applicability from
// other rows and from the distance options, and the rules that run when a
// choice changes. It also keeps the state of the dialog's other controls
// (codon positions, site labels, time limit, data symbols), so the readers of
// the chosen options need no widgets. The Qt dialog is a thin view over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/MDistTreeDlgOption.h"
#include "core/ZelkConsts.h"
#include "options/MAnalysisPrefChoices.h"
#include "options/MAnalysisSettings.h"
#include "options/MDistPack.h"
#include "options/MTreePack.h"
#include "options/TAnalysisCatalogue.h"

namespace zelk {

// Option classes of the dialog: the option-code families of TAnalysisCatalogue.
bool IsDistanceOption(TDistTreeDlgOption AOption);
bool IsDistanceTreeOption(TDistTreeDlgOption AOption);
bool IsSelectionTestOption(TDistTreeDlgOption AOption);
bool IsLikelihoodOption(TDistTreeDlgOption AOption);
bool IsCompositionOption(TDistTreeDlgOption AOption);
bool IsParsimonyOption(TDistTreeDlgOption AOption);
bool IsUserTreeOption(TDistTreeDlgOption AOption);
bool IsAutomaticTreeOption(TDistTreeDlgOption AOption);

// What the distance options allow, by the TDistType values they hold.
bool ModelSeparatesTransitions(const TDistPack& APack);
bool SynNonsynWithoutDegenerateSites(const TDistPack& APack);
bool AdmitsGammaRates(const TDistPack& APack);
bool AdmitsInvariantSites(const TDistPack& APack);
bool AdmitsHeterogeneousPatterns(const TDistPack& APack);
bool AdmitsVariance(const TDistPack& APack);
bool HasAnalyticalFormula(const TDistPack& APack);

// The names of the 24 genetic codes, in the order of the code tables.
const std::vector<std::string>& GeneticCodeNames();

// The value text of a header row.
inline constexpr const char* HeaderValueText = "====================";
// The text the threads row shows while a likelihood analysis runs.
inline constexpr const char* MultithreadingRestrictedText =
    "Multithreading restricted to single ML analysis";

// Facts of the machine and the build that decide some rows; injected so the
// rows are the same on every machine.
struct TPrefRowsEnvironment {
    std::int32_t NoOfProcessors = 1;
    bool IsPrototyper = zelk::IsPrototyper;
    bool IsDeveloperMode = zelk::IsDeveloperMode;
};

// Which of the panels that cover a row's setting cell are shown.
struct TPrefPanels {
    bool CodonPositions = false;
    bool Labels = false;
    bool TimeLimit = false;
};

// One site label of the data and whether analyses use its sites.
struct TSiteLabelChoice {
    char Label = ' ';
    bool Checked = true;
};

class TAnalysisPrefRows {
public:
    explicit TAnalysisPrefRows(TPrefRowsEnvironment AEnvironment = {});

    // ---- The request, set before the rows are built --------------------------
    // A new request: the next activation builds the rows again.
    void SetAnalysisOption(TDistTreeDlgOption AOption);
    void MarkNewRequest() { FNewRequest = true; }
    TDistTreeDlgOption AnalysisOption() const { return FOption; }
    void SetIsNucleotide(bool v);
    void SetIsAmino(bool v);
    void SetIsCoding(bool v) { FIsCoding = v && FIsNucleotide; }
    void SetIsDistance(bool v);
    void SetHasGroups(bool v) { FHasGroups = v; }
    // Also clears the label list.
    void SetHasLabels(bool v);
    void AddLabel(char ALabel);
    bool IsNucleotide() const { return FIsNucleotide; }
    bool IsAmino() const { return FIsAmino; }
    bool IsCoding() const { return FIsCoding; }
    bool IsDistance() const { return FIsDistance; }
    bool HasGroups() const { return FHasGroups; }
    bool HasLabels() const { return FHasLabels; }
    void SetTaxaNames(std::vector<std::string> ANames) { FTaxaNames = std::move(ANames); }
    const std::vector<std::string>& TaxaNames() const { return FTaxaNames; }
    void SetNoOfTaxa(std::int32_t v) { FNoOfTaxa = v; }
    std::int32_t NoOfTaxa() const { return FNoOfTaxa; }
    void SetTreeFileName(const std::string& s) { FTreeFileName = s; }
    const std::string& TreeFileName() const { return FTreeFileName; }
    const TPrefRowsEnvironment& Environment() const { return FEnvironment; }

    // ---- Building and changing the rows -----------------------------------------
    // Discards every row and default row and builds them for the option and
    // the data kind, then runs the refresh pass.
    void BuildRows();
    // An activation of the dialog: builds the rows only for a new request, so
    // that the user's edits survive a second showing (after a rejected
    // symbol check) and the activations after message boxes. True when built.
    bool Activate();
    // The dependency rules for a row whose value changed (after a choice).
    void OnRowValueChanged(std::size_t AIndex);
    // Edits from the grid's editors. A choice runs OnRowValueChanged; numbers
    // and texts are taken as they are (the editors keep them in range).
    void ChooseItem(std::size_t AIndex, std::int32_t AItem);
    void SetIntegerValue(std::size_t AIndex, std::int32_t AValue);
    void SetFloatValue(std::size_t AIndex, double AValue);
    void SetTextValue(std::size_t AIndex, const std::string& AValue);
    // A number typed into an integer or floating row: empty when the text is
    // a plain decimal number within the row's range (and, for a floating
    // row, with no more decimals than it shows); else the message that
    // refuses it, naming the allowed range.
    std::string NumberProblem(std::size_t AIndex, const std::string& AText) const;
    // Why a path typed into a tree-file row cannot be taken: it names no
    // existing file, no regular file, or one that cannot be read
    // (TreeFileStateOf; the message names the path as typed). Empty when it
    // can, and for an empty text, which leaves the row without a file.
    static std::string TreeFileProblem(const std::string& ATyped);
    // Stores a typed tree-file path (absolute) after TreeFileProblem accepted
    // it; false (nothing changed) when it refuses it.
    bool SetTreeFileText(std::size_t AIndex, const std::string& ATyped);
    // Stores a typed number after NumberProblem accepted it; false (nothing
    // changed) otherwise.
    bool SetNumberText(std::size_t AIndex, const std::string& AText);
    // Whether the row names the tree file the user picks ("User Tree File",
    // "Initial Tree File").
    bool IsTreeFileRow(std::size_t AIndex) const;
    // The checks Save Settings repeats before writing: at least one codon
    // position where the codon-position row applies, and a tree file that
    // exists and is a regular file where a row says "Use tree from file"
    // (UserTreeFileProblem). Empty when all pass.
    std::string SaveProblem() const;
    // Positive while rows are built or refreshed.
    bool IsUpdating() const { return FUpdateCount > 0; }

    // ---- Further operations of the dialog ----------------------------------------
    // The label choice: "Labelled Sites" takes "Sites with Selected Labels"
    // or "Unlabelled Sites" (and its rule updates "Labels to Include"), so
    // UseSelectedLabels or UseUnlabelledSites then answers true. False, with
    // nothing changed, without the two label rows.
    bool SetUseSelectedLabels();
    bool SetUseUnlabelledSites();
    // Whether a row name is one of the numeric rows (a name of the defaults
    // table with a range), and whether its row has an editor of its own
    // (codon positions, labels, the tree and calibration files, the numeric
    // rows, the genetic code, the threads).
    static bool IsNumericRowName(const std::string& AName);
    static bool HasOwnEditor(const std::string& AName);
    // Whether the row is "Tree to Use".
    bool IsTreeToUseRow(std::size_t AIndex) const;
    // The folder the tree-file edit opens in: that of the default of
    // "Initial Tree File" when it names an existing file, else the current
    // folder.
    std::string TreeFileEditFolder() const;
    // The choices of "Scope" and of "Test Hypothesis (HA: alternative)" in the
    // codon-based Z-test.
    static std::vector<std::string> SelectionScopeChoices(bool AHasGroups);
    static const std::vector<std::string>& TestHypothesisChoices();
    // Makes the component a text stands for the distance options' component
    // (TDistPack::SetDistComponentFromText); false for no component text.
    bool SetDistComponentFromText(const std::string& AText) {
        return FDistPack.SetDistComponentFromText(AText);
    }

    // ---- Row access -----------------------------------------------------------------
    const TAnalysisSettingList& Settings() const { return FSettings; }
    std::size_t Count() const { return FSettings.size(); }
    TAnalysisSetting& Setting(std::size_t AIndex) const { return *FSettings.at(AIndex); }
    // -1 when no row has the name.
    std::int32_t FindSettingIndex(const std::string& AName) const;
    bool HasSetting(const std::string& AName) const { return FindSettingIndex(AName) >= 0; }
    TAnalysisSetting* GetSetting(const std::string& AName) const;
    const TAnalysisSetting* GetDefaultSetting(const std::string& AName) const;
    std::string DefaultValueText(const std::string& AName) const;
    // The row exists and its value text is AText.
    bool RowValueIs(const std::string& AName, const std::string& AText) const;
    // The text the grid shows in a row's setting cell (empty for headers).
    std::string CellText(std::size_t AIndex) const;
    static bool IsHeader(const TAnalysisSetting& ASetting);

    // The rows' name=value lines as last refreshed, and the distance options
    // built from them.
    const std::vector<std::string>& NameValueList() const { return FNameValues; }
    const TDistPack& DistPack() const { return FDistPack; }
    TTreePack& TreePack() { return FTreePack; }
    const TTreePack& TreePack() const { return FTreePack; }
    TPrefPanels Panels() const;
    // The OK button's hand-over: the name=value lines and both option packs
    // from the rows; false (after a message) when the tree file is missing.
    bool AcceptChosenOptions();
    // The codon-position check boxes as the option readers take them.
    TCodonPositionChoice CodonPositionChoice() const;

    // ---- The dialog's other controls (reset for each new request) ------------
    // Codon positions 0..3: 1st, 2nd, 3rd, non-coding sites.
    bool CodonPosChecked(std::int32_t APos) const { return FCodonPos.at(APos); }
    // False (after an error message) when it would clear the last position of
    // coding data; the position then stays checked.
    bool SetCodonPosChecked(std::int32_t APos, bool AChecked);
    const std::vector<TSiteLabelChoice>& Labels() const { return FLabels; }
    bool IsLabelChecked(char ALabel) const;
    // False (after an error message) when it would clear the last label.
    bool SetLabelChecked(char ALabel, bool AChecked);
    bool MaxRuntimeChecked() const { return FMaxRuntimeChecked; }
    void SetMaxRuntimeChecked(bool v) { FMaxRuntimeChecked = v; }
    std::int32_t MaxExecutionHours() const { return FMaxExecutionHours; }
    void SetMaxExecutionHours(std::int32_t v) { FMaxExecutionHours = v; }
    const std::string& MissingSymbol() const { return FMissingSymbol; }
    const std::string& IdenticalSymbol() const { return FIdenticalSymbol; }
    const std::string& GapSymbol() const { return FGapSymbol; }
    void SetMissingSymbol(const std::string& s) { FMissingSymbol = s; }
    void SetIdenticalSymbol(const std::string& s) { FIdenticalSymbol = s; }
    void SetGapSymbol(const std::string& s) { FGapSymbol = s; }
    void RestoreDefaultSymbols();

private:
    // Raised while rows are built or refreshed; lowered on every path.
    class TUpdatePass {
    public:
        explicit TUpdatePass(std::int32_t& ACount) : FCount(ACount) { ++FCount; }
        ~TUpdatePass() { --FCount; }
        TUpdatePass(const TUpdatePass&) = delete;
        TUpdatePass& operator=(const TUpdatePass&) = delete;

    private:
        std::int32_t& FCount;
    };

    // The codon positions, the time limit and the data symbols take their
    // defaults, as the rows do, for each new request.
    void ResetOtherControls();

    // Row creation (each appends the row and its default clone).
    void Add(std::unique_ptr<TAnalysisSetting> ASetting);
    void AddText(const std::string& AName, const std::string& AValue, bool AReadOnly = true,
                 bool AApplicable = true);
    void AddHeader(const std::string& AName, bool AReadOnly = true, bool AApplicable = true);
    void AddInteger(const std::string& AName, bool AReadOnly, bool AApplicable);
    void AddFloat(const std::string& AName, bool AReadOnly, bool AApplicable);
    void AddPick(const std::string& AName, const std::vector<std::string>& AChoices);
    void AddPickText(const std::string& AName, const std::string& AChoiceText);

    // The row groups.
    void AddAnalysisRows();
    void AddScopeRows();
    void AddClockRows();
    void AddStatisticalMethodRows();
    void AddVarianceRows();
    void AddSubstitutionModelRows();
    void AddTypeRows();
    void AddCodeTableRow();
    void AddDataSubsetRows();
    void AddTreeInferenceRows();
    void AddSystemResourceRows();
    // Creates or re-lists "Model/Method"; true when a choice list was set.
    bool ApplyModelRule();

    // Row changes as the rules word them.
    void SetTo(const std::string& AName, const std::string& AValue);
    void SetNotApplicable(const std::string& AName);
    void Restore(const std::string& AName);
    // Makes the row editable and applicable with its default value.
    void RestoreEditable(const std::string& AName);
    void SetFlags(const std::string& AName, bool AReadOnly, bool AApplicable);
    void SetEditable(const std::string& AName, bool AEditable);
    void ReplaceChoices(const std::string& AName, const std::vector<std::string>& AChoices);
    std::string ValueOf(const std::string& AName) const;

    // The refresh pass and the rules.
    void RefreshNameValuesAndDistPack();
    void ScopeTaxaTreeRefresh();
    void PhylogenyTestRefresh();
    void DataSubsetRefresh();
    void UpdateGeneticCodeRow();
    void ModelCascade(const std::string& AName);
    void RatesRefresh();
    void SubstitutionsToIncludeRefresh();
    void VarianceRefresh();
    void TreeInferenceRefresh();
    void InitialTreeRefresh();
    void ClockRefresh();
    void ThreadsRefresh();
    void BootstrapRowRule();
    void GammaRowsRule(const std::string& ARates);
    void UpdateMPSearchLevelRange();
    // The default of a tree-file row when it names an existing file, else "".
    std::string ExistingFileDefault(const std::string& AName) const;
    // Chooses the text in "Labelled Sites" (see SetUseSelectedLabels).
    bool ChooseLabelledSites(const std::string& AChoice);

    TPrefRowsEnvironment FEnvironment;
    TDistTreeDlgOption FOption = dtdoUnknown;
    bool FIsNucleotide = false;
    bool FIsAmino = false;
    bool FIsCoding = false;
    bool FIsDistance = false;
    bool FHasGroups = false;
    bool FHasLabels = false;
    std::vector<TSiteLabelChoice> FLabels;
    std::vector<std::string> FTaxaNames;
    std::int32_t FNoOfTaxa = 0;
    std::string FTreeFileName;

    TAnalysisSettingList FSettings;
    TAnalysisSettingList FDefaults;
    std::vector<std::string> FNameValues;
    TDistPack FDistPack;
    TTreePack FTreePack;
    std::int32_t FUpdateCount = 0;
    bool FInScopeRefresh = false;
    bool FNewRequest = true;
    bool FThreadsRestricted = false;

    std::vector<bool> FCodonPos = {true, true, true, true};
    bool FMaxRuntimeChecked = false;
    std::int32_t FMaxExecutionHours = 0;
    std::string FMissingSymbol = "?";
    std::string FIdenticalSymbol = ".";
    std::string FGapSymbol = "-";
};

} // namespace zelk
