// One analysis from its options to its results: the request and the option
// code, the option packs, the data subset, its taxa and groups, the user tree,
// the progress reporter and the run summary. A launcher creates it, links it
// with a progress reporter and calls ApplyAnalysisOptions, which fills and
// shows the analysis-preferences dialog and, with the prototyper switch off,
// takes the chosen options.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/MD_InputSeqData.h"
#include "core/MD_Sequences.h"
#include "core/MDistTreeDlgOption.h"
#include "core/MLateOwned.h"
#include "core/MPropertyReader.h"
#include "core/MTreeTypes.h"
#include "core/ZelkConsts.h"
#include "core/ZelkUtils_Math.h"
#include "options/MAnalysisSummary.h"
#include "options/MDistPack.h"
#include "options/MTreePack.h"

namespace zelk {

class TProcessPack;
class TRuntimeProgress;
class TOtuInfo;
class IAnalysisPrefDlg;
// Completed by their own subsystems (trees, distances, likelihood, divergence
// times) and by the gene-duplication information.
class TTreeData;
class TTreeList;
class TPartitionList;
class TSeqDistBase;
class TMLTreeAnalyzer;
class TRelTimeAnalyzer;
struct TRelTimeData;
struct TRelTimeResult;
class TCalibrations;
class TGeneDupsInfo;

// The text of the refusal of codon-based tests on non-coding data.
inline constexpr const char* CodonTestsNeedCodingMsg =
    "Codon-based tests Of selection require coding sequences.";

class TAnalysisInfo : public IPropertyReader {
public:
    TAnalysisInfo();
    ~TAnalysisInfo() override;
    TAnalysisInfo(const TAnalysisInfo&) = delete;
    TAnalysisInfo& operator=(const TAnalysisInfo&) = delete;

    // The published properties, for captions.
    std::string PropertyClassName() const override { return "TAnalysisInfo"; }
    std::optional<TPropertyValue> ReadProperty(std::string_view name) const override;

    // ---- The options step ----
    // Fills and shows the analysis-preferences dialog (shown again while it
    // answers Retry). False when it did not end with OK, and always with the
    // prototyper switch on; otherwise takes the chosen options and answers
    // True. The dialog is detached from the request on every way out.
    bool ApplyAnalysisOptions(TDistTreeDlgOption option);
    // The same with the prototyper switch given (both sides are testable).
    bool ApplyAnalysisOptions(TDistTreeDlgOption option, bool prototyper);

    // ---- Taxa, groups, labels and user trees ----
    // Takes the taxa in use (with groups for group options), their names,
    // groups and outgroup flags, and checks the group and taxon counts for
    // the option.
    void PrepareTaxaAndGroups(TDistTreeDlgOption option);
    // Appends the three taxa chosen in the dialog for a three-taxon test.
    void GetSelectedTestTaxa(std::vector<TOtuInfo*>& list) const;
    // Reads the dialog's site-label choice into the subset options.
    void ReadLabelChoice(IAnalysisPrefDlg& dialog);
    // Gives the dialog each site-label character of the active data.
    void FillLabelList(IAnalysisPrefDlg& dialog) const;
    bool OutgroupDefined() const;
    bool IngroupDefined() const;
    std::int32_t NoOfTaxa() const;
    // Reads a groups file (lines "taxon=group") for the given taxon names;
    // True when at least one of them was found.
    bool LoadGroupsFile(const std::string& fileName, const std::vector<std::string>& taxonNames);
    // Obtains the user tree: the given file when its taxa match, else the
    // user's choice in the tree-input window (DataWindowFactory). False when
    // no tree was chosen or an error was shown. The tree-input window of this
    // edition reports nothing to the progress reporter.
    bool ChooseUserTree(TDistTreeDlgOption option, const std::string& fileName,
                        TRuntimeProgress* progress, std::vector<std::string>* names,
                        TTreeType initialTreeMethod, bool userTreeRequired);
    // Loads the user tree from a file whose taxa must match the given taxa.
    bool LoadUserTreeFile(const std::string& fileName, TRuntimeProgress* progress,
                          const std::vector<TOtuInfo*>& taxa);

    // ---- Progress ----
    // Progress callback of long loops; always answers "continue" (false).
    bool UpdateProgress(std::int32_t percent, const std::string& status);
    TRuntimeProgress* Progress() const { return RuntimeProgress; }
    // Links the reporter (not owned; null unlinks it).
    void SetProgress(TRuntimeProgress* progress) { RuntimeProgress = progress; }

    // The value of a name in the settings list (empty when absent).
    std::string GetAnalysisSetting(const std::string& name) const;

    // ---- Copies and debug lines ----
    // Copies every field of source, making new copies of what it owns (the
    // lists, the option packs, the likelihood and RelTime analyzers, the
    // trees, tree and partition lists, calibrations, distance matrices, the
    // summary and the gene-duplication record) and, when source is linked
    // with a progress reporter, a new reporter of this object's own, linked
    // both ways. The request is shared (it is not owned); the distance
    // estimator is not copied (estimators have no copies; this object then
    // has none). The sequence rows are copied at the sizes the subset
    // builders give them: MyNoOfSites + 1 characters, four bytes a site for
    // amino-acid parsimony rows. Raises, with this object unchanged, when an
    // owned object cannot be copied (a likelihood model of no known class).
    void Assign(const TAnalysisInfo& source);
    // "TAnalysisInfo=" + name, "Comment=" + comment when one is given, then
    // "TAnalysisInfo.<field>=<value>" for the texts, counts and lists (an item
    // as "<field>[<index>]=<value>", a missing object as "=nil"), followed by
    // the debug lines of the request, the distance and tree options and the
    // three distance matrices (a row as "<matrix>[<row>]=" and its values).
    std::vector<std::string> GetDebugStrings(const std::string& name,
                                             const std::string& comment = {}) const;
    // "MyType=SubsetOptions" and "TAnalysisInfo.<option>=True" or "=False" for
    // each data-subset option but dsoUseOnlyUnlabelledSites.
    std::vector<std::string> GetSubsetOptionsDebugStrings() const;

    // ---- Properties ----
    TDistTreeDlgOption InitialUsrOperation() const { return MyUsrOperation; }
    void SetInitialUsrOperation(TDistTreeDlgOption value) { MyUsrOperation = value; }
    std::int32_t NoOfSeqs() const { return MyNoOfSeqs; }
    std::int32_t NoOfSites() const { return MyNoOfSites; }
    std::int32_t NoOfGps() const { return MyNoOfGps; }
    std::int32_t BootReps() const { return MyBootReps; }
    void SetBootReps(std::int32_t value) { MyBootReps = value; }
    // The site-coverage cutoff with partial deletion; -1 otherwise.
    std::int32_t SiteCoverage() const { return IsPartialDeletion() ? MySiteCoverage : -1; }
    const std::string& UserTreeFile() const { return MyUserTreeFile; }
    const std::string& RecodeScheme() const { return MyRecodeScheme; }
    const std::string& RecodeSchemeName() const { return MyRecodeSchemeName; }
    bool HasSubsetOption(dsoDataSubsetOption option) const { return MySubsetOpt.Contains(option); }

    // ---- Computed properties for captions and legends ----
    bool IsCompleteDeletion() const { return MySubsetOpt.Contains(dsoCompleteDeletion); }
    bool IsPairwiseDeletion() const { return MySubsetOpt.Contains(dsoPairwiseDeletion); }
    bool IsPartialDeletion() const { return MySubsetOpt.Contains(dsoPartialDeletion); }
    // 100 - SiteCoverage (101 without partial deletion).
    std::int32_t SiteCoverageReverse() const { return 100 - SiteCoverage(); }
    // The active sequence data set exists and is coding data.
    bool IsCoding() const;
    bool HasDistPack() const { return MyDistPack != nullptr; }
    bool HasCalibrations() const { return NumCalibrations() > 0; }
    std::int32_t NumCalibrations() const;
    // By the distance pack, else by the request; raises "AnalysisInfo is
    // missing packs" with neither.
    bool isAminoAcid() const;
    bool IsPairwiseStyleAnalysis() const;
    // "1st", "+2nd", "+3rd", "+Noncoding" for the positions used (coding data).
    std::string CodonPositions() const;
    std::string DistComputationTypeTitleCaption() const;
    std::string DistComputationTypeShortCaption() const;
    std::string DistUnitCaption() const;
    std::string DistGammaParaCaption() const;
    std::string DistHeteroPatternCaption() const;
    std::string KumarGadagkar2001InfoCaption() const;
    std::string DistModelName() const;
    // Makes the user tree the built-in timetree of 46 vertebrates.
    bool SetBuiltInSpeciesTree();

    // ---- Species of the analysis' taxa (MyIncludedOtus) ----
    // Every taxon has a species name (False without taxa); any taxon has one.
    bool AllTaxaHaveSpeciesNames() const;
    bool AnyTaxonHasSpeciesName() const;
    // The taxa's species names in taxon order (empty for a taxon without one).
    std::vector<std::string> SpeciesNames() const;
    // The species names sorted, each once (ASCII case ignored; the first
    // spelling kept); empty names left out.
    std::vector<std::string> DistinctSpeciesNames() const;
    // Gives each taxon of MyOriTreeList the species name of the analysis'
    // taxon of that name; raises without a tree list, or for a taxon the
    // tree list does not have.
    void CopySpeciesNamesToTreeList();
    // The taxa of the active data that have a group, as name=group lines.
    static std::vector<std::string> ActiveGroupNameLines();
    // The sequences of the analysis' taxa as text, in taxon order; raises
    // when the active data has no sequences.
    std::vector<std::string> TaxaSequences() const;

    // ---- What the RelTime runs without likelihood take and give ----
    // The run's data, taken out of the analysis: the tree list, the
    // calibrations and the distances (the worker owns them while it runs),
    // and a copy of the taxon names.
    TRelTimeData TakeRelTimeData();
    // The run's data back and, when it completed, its result: the analyzer,
    // the table and (a branch-length run) the summary's tree data and taxa.
    void KeepRelTimeRun(TRelTimeData data, std::optional<TRelTimeResult> result);
    // The analysis owns the analyzer from here on and keeps it for the
    // result display.
    void SetRelTimeAnalyzer(std::unique_ptr<TRelTimeAnalyzer> analyzer);
    // The result text table: its lines replace the analysis's.
    void SetResultTable(std::vector<std::string> lines) { ResultTextTable = std::move(lines); }
    // The analysis summary's data type and number of taxa.
    void SetSummaryDataType(TSnTokenCode type);
    void SetSummaryNoOfTaxa(std::int32_t n);

    // ---- Gene-duplication information (a record made by the first setter) ----
    bool IsGeneDupsTree() const { return GeneDupsInfo.get() != nullptr; }
    // True makes the record; False changes nothing.
    void SetIsGeneDupsTree(bool value);
    bool GeneTreeRooted() const;
    bool SpeciesTreeRooted() const;
    bool UsedSpeciesTree() const;
    std::int32_t NumConfigs() const;
    std::int32_t NumGeneDups() const;
    std::int32_t NumSpeciations() const;
    std::int32_t NumSpecies() const;
    std::int32_t GeneDupsRootIndex() const;
    void SetGeneTreeRooted(bool value);
    void SetSpeciesTreeRooted(bool value);
    void SetUsedSpeciesTree(bool value);
    void SetNumConfigs(std::int32_t value);
    void SetNumGeneDups(std::int32_t value);
    void SetNumSpeciations(std::int32_t value);
    void SetNumSpecies(std::int32_t value);
    void SetGeneDupsRootIndex(std::int32_t value);
    bool GeneDupsFound() const { return IsGeneDupsTree() && NumGeneDups() > 0; }

    // ---- The block stored in a tree session of version sessionVersion ----
    // From version 602 on the block holds the calibrations (their count, then
    // the calibration list's own block). Raises, having written nothing, when
    // a calibration cannot be stored or MyConstContribute exceeds the block's
    // 32-bit field.
    void WriteToSession(std::ostream& stream, std::int32_t sessionVersion) const;
    // False, with the object unchanged, when the block is short or damaged.
    // Otherwise the calibration list holds the block's calibrations (it is
    // made when they follow, emptied when none do).
    bool ReadFromSession(std::istream& stream, std::int32_t sessionVersion);

    // ---- Fields ----
    std::string DataFilename;
    std::string FLogLWClock, FLoglWoClock, MolClockTest, InvarWClock, GammaWClock, InvarWoClock,
        GammaWoClock, FullMdlName, codonsUsed;
    TClockType ClockType = ctUnknown;
    TClockLevel ClockLevel = clUnknown;
    bool MergeRates = false;
    std::string DegreesOfFreedom;
    // The result text table a run leaves for its completion object.
    std::vector<std::string> ResultTextTable;
    bool IsMyVoxAnalysis = false;
    std::vector<std::string> AnalysisSettings; // name=value lines
    std::string QuorixTargetSequence, QuorixTargetName;
    std::string SiteLabelsCaption;
    std::unique_ptr<TAnalysisSummary> AnalysisSummary;
    TLateOwned<TGeneDupsInfo> GeneDupsInfo;
    std::vector<bool> OutgroupMembers;
    std::int32_t MyNoOfSeqs = 0;
    std::int32_t MyNoOfSites = 0;
    std::vector<std::string> MySeqStrings;
    std::vector<std::vector<std::string>> MySeqStringLists;
    // The data subset, one buffer per taxon, and the parsimony site buffers, as
    // the subset builders of the active sequence data fill them.
    TD_InputSeqData::TSeqBuffers MySeqs;
    TD_InputSeqData::TSeqBuffers MyParsimSeqs;
    std::int32_t MyNoOfStates = 0;
    std::int32_t MyNoOfInfoSites = 0;
    // The steps of the sites that are not informative (a sum over sites).
    std::int64_t MyConstContribute = 0;
    std::int32_t MyTvWeight = 0;
    std::int32_t MyVoxSelection = 1;
    // The chosen site labels, one text per label (null: no label choice), as
    // the subset builders take them.
    std::unique_ptr<std::vector<std::string>> MyLabelsUsed;
    std::string MyRecodeScheme;
    std::string MyRecodeSchemeName;
    std::int32_t MyNoOfGammaCat = 0;
    std::int32_t MySiteCoverage = 0;
    std::int32_t MySearchFactor = 0;
    std::int32_t MySearchLevel = 0;
    std::int32_t MaxNoOfTrees = 0;
    std::int32_t MyNoOfGps = 0;
    std::vector<std::int32_t> MyGpIds;
    std::int32_t MyNoOfClusters = 0;
    std::vector<std::int32_t> MyClusterIds;
    TDataSubsetOptions MySubsetOpt;
    // The taxa of the analysis; items of the global taxon list unless
    // OwnsOtuInfos, when OwnedOtuInfos holds them.
    std::vector<TOtuInfo*> MyIncludedOtus;
    std::vector<std::unique_ptr<TOtuInfo>> OwnedOtuInfos;
    bool OwnsOtuInfos = false;
    std::vector<std::string> MyOtuNames;
    std::vector<std::string> MyGpNames; // name=group lines
    std::unique_ptr<TDistPack> MyDistPack;
    std::unique_ptr<TTreePack> MyTreePack;
    TProcessPack* MyProcessPack = nullptr; // the request, not owned
    TLateOwned<TMLTreeAnalyzer> MyMLAnalyzer;
    TLateOwned<TRelTimeAnalyzer> MyRelTimeAnalyzer;
    std::int32_t MyNumThreadsToUse = 1;
    std::int32_t MyInitialTreeMethod = 0;
    std::vector<std::int32_t> MySiteFreqs;
    std::int32_t MyBootReps = 0;
    std::int32_t MyNoOfReps = 0;
    std::int32_t MyValidReps = 0;
    std::string MyUserTreeFile;
    std::string MyUserNewickTree;
    std::int32_t GlobalClockType = 0;
    bool ClockTypeSet = false;
    std::vector<std::string> MyExtraLines;
    std::string MyCalibrationFile;
    long double MLBLensFilter = 0.0L;
    TDistTreeDlgOption MyUsrOperation = dtdoUnknown;
    TLateOwned<TSeqDistBase> DistanceEstimator;
    TRuntimeProgress* RuntimeProgress = nullptr; // linked, not owned
    // The reporter this object made for itself (a copy's, by Assign); when
    // set, RuntimeProgress is this one.
    TLateOwned<TRuntimeProgress> OwnedProgress;
    // Full square distance matrices of MyNoOfSeqs rows.
    TSquareMatrix MyShowD, MyOriD, MyBootD;
    TLateOwned<TTreeData> MyOriTree;
    TLateOwned<TTreeList> MyOriTreeList;
    TLateOwned<TPartitionList> MyBootPartitionList;
    TLateOwned<TCalibrations> MyCalibrations;
    std::chrono::steady_clock::time_point LastUpdateTime;

private:
    IAnalysisPrefDlg& Dialog() const;
    void TakeChosenOptions(IAnalysisPrefDlg& dialog, TDistTreeDlgOption option);
    void AddCodonPositions(IAnalysisPrefDlg& dialog);
    void IncludeSubsetOption(dsoDataSubsetOption option) { MySubsetOpt.Include(option); }
};

// The analysis of a Quorix query: a target sequence placed into a user tree
// of reference sequences.
class TQuorixAnalysisInfo : public TAnalysisInfo {
public:
    TQuorixAnalysisInfo() = default;
    ~TQuorixAnalysisInfo() override = default;

    // The analysis' properties and the target's.
    std::string PropertyClassName() const override { return "TQuorixAnalysisInfo"; }
    std::optional<TPropertyValue> ReadProperty(std::string_view name) const override;

    // Reads the target from the main window's data file: a line holding ">"
    // names it (without its first character), any other line replaces the
    // sequence.
    void ReadTargetSequence();
    // One distance per consecutive pair of PairWiseAlignments with the
    // analysis' distance and subset options; raises (the estimator's message)
    // when a pair cannot be estimated, leaving TargetDistances as it was.
    void ComputeTargetDistances();
    // Extends MyOriD by the target distances as row and column 0, then
    // exchanges rows and columns 0 and MyNoOfSeqs, and the names likewise,
    // so that the target is the last taxon. Raises when the number of target
    // distances is not MyNoOfSeqs.
    void AddTargetToData();

    // The target aligned to the references.
    std::unique_ptr<TSequenceList> PairWiseAlignments;
    // The distances of the target to the references.
    std::vector<double> TargetDistances;
};

} // namespace zelk
