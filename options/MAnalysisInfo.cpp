/*
 * Carries an analysis from the user's options to the settings and taxa its run works with.
 * PrepareTaxaAndGroups collects the taxa, then the preferences dialog is filled and shown, and
 * TakeChosenOptions turns a confirmed dialog into option packs, clock settings and the MySubsetOpt
 * flags. MyIncludedOtus is the shared base: names, group ids, outgroup flags and the dialog's
 * taxon indexes follow its order. Groups files and user trees can be loaded separately, and the
 * RelTime methods lend the tree list, calibrations and distances to a run and take them back
 * afterwards.
 */
#include "options/MAnalysisInfo.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "core/MDataWindows.h"
#include "core/MOtuInfo.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/MainWindowState.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "divtime/MCalibrationData.h"
#include "divtime/MRelTime.h"
#include "divtime/MRelTimeAnalyzer.h"
#include "options/IAnalysisPrefDlg.h"
#include "options/MUsageStatistics.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

// The site-label characters of the active sequence data, in the data's order
// (empty without sequence data or labels).
std::string ActiveSiteLabels() {
    std::string labels;
    if (D_InputSeqData)
        for (std::int32_t i = 0; i < D_InputSeqData->NoOfSiteLabels(); ++i)
            labels += D_InputSeqData->SiteLabelAt(i);
    return labels;
}

// Both tests are refused on non-coding data, and only for them is the dialog told about groups.
bool IsSelectionTest(TDistTreeDlgOption option) {
    return option == dtdoSelectionZTest || option == dtdoSelectionExactTest;
}

// Option groups of the data-subset choice.
bool IsDistanceGroup(TDistTreeDlgOption o) {
    // The ranges depend on the declaration order of TDistTreeDlgOption: an option inserted between
    // two endpoints joins this group without any edit here.
    return (o >= dtdoPairwiseDist && o <= dtdoNetGroupMean) ||
           (o >= dtdoAvgDiversityWithinSubPops && o <= dtdoTajimaClockTest) ||
           (o >= dtdoCompositionDistance && o <= dtdoMCLTsTvBias) || o == dtdoNJTree ||
           o == dtdoMETree || o == dtdoUPGMATree || o == dtdoOLSInteriorBranchTest ||
           o == dtdoOLSComputeUserTreeBLens || o == dtdoRelTimeLS || o == dtdoQuorix;
}

bool IsParsimonyGroup(TDistTreeDlgOption o) {
    return o == dtdoMPTree || o == dtdoMPInferAncSeq || o == dtdoMPComputeUserTreeBLens ||
           o == dtdoMPInferAncSeqMyVox;
}

// Decides which options get the dsoNoMap data subset in TakeChosenOptions. A new likelihood option
// must be listed here, or it leaves that method without a site type.
bool IsLikelihoodGroup(TDistTreeDlgOption o) {
    switch (o) {
    case dtdoMLClockTest:
    case dtdoMLClockTestLocal:
    case dtdoMLModelTest:
    case dtdoMLTree:
    case dtdoMLInferAncSeq:
    case dtdoMLPredictLivingSeq:
    case dtdoMLComputePattern:
    case dtdoMLTsTvBias:
    case dtdoMLGammRates:
    case dtdoMLInferSiteBySiteRates:
    case dtdoMLComputeUserTreeBLens:
    case dtdoRelTimeML:
    case dtdoMLInferAncSeqMyVox:
    case dtdoCalTest:
        return true;
    default:
        return false;
    }
}

// Detaches the reused dialog from the request when the options step ends.
class TDialogRequestGuard {
public:
    explicit TDialogRequestGuard(IAnalysisPrefDlg& dialog) : FDialog(dialog) {}
    // Runs on a normal return and on an exception alike, so the dialog keeps no pointer to a
    // request that may be destroyed before the dialog is shown again.
    ~TDialogRequestGuard() { FDialog.SetProcessPack(nullptr); }
    TDialogRequestGuard(const TDialogRequestGuard&) = delete;
    TDialogRequestGuard& operator=(const TDialogRequestGuard&) = delete;

private:
    IAnalysisPrefDlg& FDialog;
};

// Keeps the order of taxa, so a position in the names is also a position in the taxon list. Each
// pointer is dereferenced, so the list must hold no null.
std::vector<std::string> NamesOf(const std::vector<TOtuInfo*>& taxa) {
    std::vector<std::string> names;
    names.reserve(taxa.size());
    for (const TOtuInfo* otu : taxa)
        names.push_back(otu->Name);
    return names;
}

} // namespace

// The clock starts at construction, so UpdateProgress reports nothing in the first 300
// milliseconds.
TAnalysisInfo::TAnalysisInfo()
    : AnalysisSummary(std::make_unique<TAnalysisSummary>()),
      LastUpdateTime(std::chrono::steady_clock::now()) {}

// Every owned object is a member and goes with the object; the progress
// reporter and the request are not owned.
TAnalysisInfo::~TAnalysisInfo() = default;

// Leaves the analysis without its tree list, calibrations and distances until KeepRelTimeRun
// returns them. In between, NoOfTaxa answers 0 for an analysis that has no taxa of its own. The
// names are copied, not moved, so they stay usable here.
TRelTimeData TAnalysisInfo::TakeRelTimeData() {
    TRelTimeData data;
    data.Trees = MyOriTreeList.release();
    data.OtuNames = MyOtuNames;
    data.Calibrations = MyCalibrations.release();
    data.D = std::move(MyOriD);
    return data;
}

void TAnalysisInfo::KeepRelTimeRun(TRelTimeData data, std::optional<TRelTimeResult> result) {
    // The data goes back before the result is looked at, so a run that ended without one still
    // restores what TakeRelTimeData took.
    MyOriTreeList = std::move(data.Trees);
    MyCalibrations = std::move(data.Calibrations);
    MyOriD = std::move(data.D);
    if (!result)
        return;
    // Without this count the summary keeps the data type and number of taxa it had.
    if (result->SummaryNoOfTaxa) {
        SetSummaryDataType(snTree);
        SetSummaryNoOfTaxa(*result->SummaryNoOfTaxa);
    }
    SetRelTimeAnalyzer(std::move(result->Analyzer));
    SetResultTable(std::move(result->Table));
}

void TAnalysisInfo::SetRelTimeAnalyzer(std::unique_ptr<TRelTimeAnalyzer> analyzer) {
    MyRelTimeAnalyzer = std::move(analyzer);
}

void TAnalysisInfo::SetSummaryDataType(TSnTokenCode type) {
    // AnalysisSummary is a public member that other code can empty, so the summary setters make a
    // new one when needed.
    if (AnalysisSummary == nullptr)
        AnalysisSummary = std::make_unique<TAnalysisSummary>();
    AnalysisSummary->SetDataType(type);
}

void TAnalysisInfo::SetSummaryNoOfTaxa(std::int32_t n) {
    if (AnalysisSummary == nullptr)
        AnalysisSummary = std::make_unique<TAnalysisSummary>();
    AnalysisSummary->SetNumTaxa(n);
}

// Hands out the one shared dialog, not a copy. What it answers after the options step is therefore
// valid only until it is filled for another analysis.
IAnalysisPrefDlg& TAnalysisInfo::Dialog() const {
    return AnalysisPrefDlg();
}

bool TAnalysisInfo::ApplyAnalysisOptions(TDistTreeDlgOption option) {
    return ApplyAnalysisOptions(option, IsPrototyper);
}

bool TAnalysisInfo::ApplyAnalysisOptions(TDistTreeDlgOption option, bool prototyper) {
    const IMainWindowState& data = MainWindowState();
    // Checked before the taxa or the dialog are touched, so a refused test changes neither.
    if (IsSelectionTest(option) && !data.IsCodingData())
        RaiseErrorMessage(HC_Wrong_Type_Of_Data_s_For_Analysis, CodonTestsNeedCodingMsg, true);

    IAnalysisPrefDlg& dialog = Dialog();
    // With the prototyper switch on, the taxa, names and group count stay as they were, and the
    // dialog is not given a number of taxa.
    if (!prototyper) {
        PrepareTaxaAndGroups(option);
        dialog.SetNoOfTaxa(NoOfTaxa());
    }

    // Must stand before SetProcessPack, so that an exception from any later step still detaches
    // the dialog.
    const TDialogRequestGuard detach(dialog);
    dialog.SetAnalysisOption(option);
    dialog.SetProcessPack(MyProcessPack);

    // Without sequence data the input counts as a distance matrix, and the questions about sites,
    // groups and labels are not set up.
    if (!data.HasSequenceData()) {
        dialog.SetIsDistance(true);
    } else {
        dialog.SetIsNucleotide(data.IsNucleotideData());
        dialog.SetIsCoding(data.IsCodingData());
        // Amino acid is taken as the opposite of nucleotide, so exactly one of the two flags is
        // set.
        dialog.SetIsAmino(!data.IsNucleotideData());
        dialog.SetHasGroups(MyNoOfGps >= 1 && IsSelectionTest(option));
        dialog.SetHasLabels(!ActiveSiteLabels().empty());
        if (dialog.HasLabels())
            FillLabelList(dialog);
        dialog.SetIsDistance(false);
    }
    // The user picks test taxa from these names, and GetSelectedTestTaxa uses the picked indexes
    // on MyIncludedOtus. Both lists must therefore keep the same order.
    if (option == dtdoTajimaClockTest)
        dialog.SetTaxaNames(MyOtuNames);

    int result = dialog.ShowModal();
    // Retry shows the same dialog again without refilling it. Any answer other than Retry ends the
    // loop.
    while (result == mrRetry)
        result = dialog.ShowModal();
    if (result != mrOK || prototyper)
        return false;

    TakeChosenOptions(dialog, option);
    return true;
}

void TAnalysisInfo::TakeChosenOptions(IAnalysisPrefDlg& dialog, TDistTreeDlgOption option) {
    const IMainWindowState& data = MainWindowState();

    // Read once, so the statistics, the progress window and the summary get the same lines.
    const std::vector<std::string> chosen = dialog.ChosenOptionsSummary();
    // Counted only while the user agrees to the collection of usage data; a
    // failure there does not stop the analysis.
    try {
        TUsageStatistics statistics;
        statistics.RecordAnalysis(chosen);
    } catch (...) {
    }
    if (RuntimeProgress)
        RuntimeProgress->AssignAnalysisOptions(chosen);
    for (const std::string& line : chosen)
        AnalysisSummary->AddOptionPair(line);
    AnalysisSummary->SetStartTime(std::chrono::system_clock::now());

    // The Z test becomes a group test only through this choice in the dialog, after the taxa were
    // already collected. They are collected again under the group option, which also demands at
    // least one group.
    if (option == dtdoSelectionZTest && dialog.DistPack().HasDistType(gdWithinGroupMean))
        PrepareTaxaAndGroups(dtdoSelectionZGpTest);

    // A global clock test runs without bootstrap replicates. The local clock options take
    // stringency, rate merging and replicates from the dialog, and for other options these fields
    // keep their earlier values.
    if (option == dtdoMLClockTest) {
        ClockType = ctGlobal;
        MyBootReps = 0;
    } else if (option == dtdoMLClockTestLocal || option == dtdoRelTimeML) {
        ClockType = ctLocal;
        ClockLevel = static_cast<TClockLevel>(dialog.ClockStringencyLevel());
        MergeRates = dialog.MergeClockRates();
        MyBootReps = dialog.BootstrapReplicates();
    }
    MLBLensFilter = dialog.BranchSwapFilter();

    if (!MyTreePack)
        MyTreePack = std::make_unique<TTreePack>();
    // The analysis fills a pack of its own, because the dialog and its pack serve later requests
    // too.
    MyTreePack->Assign(dialog.TreePack());

    if (data.HasSequenceData()) {
        // Flags only accumulate below, so the set must start empty or options of an earlier call
        // would remain. The label choice is read after this point for the same reason.
        MySubsetOpt = {};
        if (!MyDistPack)
            MyDistPack = std::make_unique<TDistPack>();
        MyDistPack->Assign(dialog.DistPack());
        // At most one deletion flag is set, which the deletion properties rely on. The coverage
        // cutoff is stored only for partial deletion.
        if (dialog.IsCompleteDeletion()) {
            IncludeSubsetOption(dsoCompleteDeletion);
        } else if (dialog.IsPartialDeletion()) {
            IncludeSubsetOption(dsoPartialDeletion);
            MySiteCoverage = dialog.SiteCoverageCutoff();
        } else if (dialog.IsPairwiseDeletion()) {
            IncludeSubsetOption(dsoPairwiseDeletion);
        }
        if (!ActiveSiteLabels().empty())
            ReadLabelChoice(dialog);

        // Coding data can be analysed by codon position, by codon or by amino acid, while other
        // nucleotide data has only its sites.
        const bool coding = data.IsCodingData();
        // Nucleotide sites: the chosen codon positions for coding data,
        // otherwise the sites as non-coding ones.
        const auto addNucleotideSites = [&] {
            IncludeSubsetOption(dsoUseNuc);
            if (coding)
                AddCodonPositions(dialog);
            else
                IncludeSubsetOption(dsoUseNonCod);
        };
        // This option ignores the codon positions ticked in the dialog: all three positions and
        // the non-coding sites are included.
        if (option == dtdoMLCodonOmega) {
            MyDistPack->AddType(gdPairwise);
            for (const dsoDataSubsetOption o :
                 {dsoNoMap, dsoUseNuc, dsoUse1stPos, dsoUse2ndPos, dsoUse3rdPos, dsoUseNonCod})
                IncludeSubsetOption(o);
        } else if (IsDistanceGroup(option)) {
            // The distance trees and the interior-branch test work on the
            // matrix of every pair.
            if (option == dtdoUPGMATree || option == dtdoNJTree || option == dtdoMETree ||
                option == dtdoOLSComputeUserTreeBLens || option == dtdoOLSInteriorBranchTest ||
                option == dtdoQuorix)
                MyDistPack->AddType(gdPairwise);
            IncludeSubsetOption(dsoDistMap);
            // One-nucleotide and three-nucleotide distances exclude each other here, with the
            // former winning. The amino-acid type is tested separately and can add its flag to
            // either.
            if (MyDistPack->HasDistType(gdOneNuc))
                addNucleotideSites();
            else if (MyDistPack->HasDistType(gdThreeNuc))
                IncludeSubsetOption(dsoUseCodon);
            if (MyDistPack->HasDistType(gdAmino))
                IncludeSubsetOption(dsoUseAmino);
            // Recoding adds to the site choice made above and does not replace it. Both recode
            // fields receive the same name.
            if (dialog.UseRecoding()) {
                IncludeSubsetOption(dsoRecodeBases);
                MyRecodeScheme = dialog.RecodeSchemeName();
                MyRecodeSchemeName = MyRecodeScheme;
            }
        } else if (IsParsimonyGroup(option)) {
            IncludeSubsetOption(dsoParsimMap);
            // For coding data the tree type decides: nucleotide parsimony uses the chosen codon
            // positions, any other type uses codons together with amino acids.
            if (coding) {
                if (MyTreePack->HasTreeType(ttNucParsim)) {
                    AddCodonPositions(dialog);
                } else {
                    IncludeSubsetOption(dsoUseCodon);
                    IncludeSubsetOption(dsoUseAmino);
                }
            } else if (data.IsNucleotideData()) {
                IncludeSubsetOption(dsoUseNuc);
            } else {
                IncludeSubsetOption(dsoUseAmino);
            }
            // Must follow the site choice, since it reads dsoUseNuc. AddCodonPositions sets that
            // flag as well, so transversion parsimony also works for coding data, but not for
            // codon or amino-acid sites.
            if (HasSubsetOption(dsoUseNuc) && MyTreePack->HasTreeType(ttTvParsim))
                IncludeSubsetOption(dsoNucToTvParsim);
        } else if (IsLikelihoodGroup(option)) {
            // Only the tree search needs a starting tree. The listed options that work on a given
            // tree take just the thread count, and the remaining likelihood options leave
            // MyNumThreadsToUse as it was (1 by default).
            if (option == dtdoMLTree) {
                MyNumThreadsToUse = dialog.NumberOfThreads();
                MyInitialTreeMethod = dialog.InitialTreeMethod();
            } else if (option == dtdoMLComputeUserTreeBLens || option == dtdoMLClockTestLocal ||
                       option == dtdoMLClockTest || option == dtdoCalTest ||
                       option == dtdoRelTimeML) {
                MyNumThreadsToUse = dialog.NumberOfThreads();
            }
            IncludeSubsetOption(dsoNoMap);
            // Amino acid is the fallback when the distance pack names neither nucleotide type. A
            // codon model includes the amino-acid flag beside the codon flag.
            if (MyDistPack->HasDistType(gdOneNuc)) {
                addNucleotideSites();
            } else if (MyDistPack->HasDistType(gdThreeNuc)) {
                IncludeSubsetOption(dsoUseCodon);
                IncludeSubsetOption(dsoUseAmino);
            } else {
                IncludeSubsetOption(dsoUseAmino);
            }
        }
    }

    // Outside the sequence-data branch, so a user tree is also taken for distance data.
    if (MyTreePack->HasTreeType(ttUserTree))
        MyUserTreeFile = MyTreePack->TreeFile();
}

void TAnalysisInfo::AddCodonPositions(IAnalysisPrefDlg& dialog) {
    // A bit set: 1, 2 and 4 stand for the codon positions and 8 for non-coding sites. For example,
    // 5 (1 + 4) includes the 1st and 3rd positions. dsoUseNuc is added even when no bit is set.
    const std::int32_t positions = dialog.CodonPositionSet();
    if (positions & 1)
        IncludeSubsetOption(dsoUse1stPos);
    if (positions & 2)
        IncludeSubsetOption(dsoUse2ndPos);
    if (positions & 4)
        IncludeSubsetOption(dsoUse3rdPos);
    if (positions & 8)
        IncludeSubsetOption(dsoUseNonCod);
    IncludeSubsetOption(dsoUseNuc);
}

// ---- Taxa and groups ----------------------------------------------------------

void TAnalysisInfo::PrepareTaxaAndGroups(TDistTreeDlgOption option) {
    // Everything is cleared first, so without active taxon data the lists are empty and the counts
    // are 0 when the checks below run. MyNoOfSites is cleared as well, so a site count from an
    // earlier selection does not outlive its taxa.
    MyNoOfSeqs = 0;
    MyNoOfGps = 0;
    MyNoOfSites = 0;
    MyIncludedOtus.clear();
    MyGpIds.clear();

    if (const TAllOtuInfo* all = GetActiveOtuInfo())
        all->GetUsedOtus(MyIncludedOtus, IsGroupOption(option));
    MyOtuNames = NamesOf(MyIncludedOtus);
    MyGpNames.clear();

    OutgroupMembers.assign(MyIncludedOtus.size(), false);
    for (std::size_t i = 0; i < MyIncludedOtus.size(); ++i) {
        const TOtuInfo& otu = *MyIncludedOtus[i];
        OutgroupMembers[i] = otu.IsOutgroupMember;
        // Only taxa with a group get a line, so MyGpNames can be shorter than MyOtuNames and must
        // not be indexed by taxon.
        if (!otu.GpName.empty())
            MyGpNames.push_back(otu.Name + "=" + otu.GpName);
    }
    MyNoOfSeqs = static_cast<std::int32_t>(MyIncludedOtus.size());
    // Counted with the case rule of the group numbering (ASCII case ignored),
    // so that every group index has its group.
    std::vector<std::string> groups;
    // Taxa in "Apes", "apes" and "Rodents" give two groups: the second name matches the first and
    // is not added.
    for (const TOtuInfo* otu : MyIncludedOtus)
        if (!otu->GpName.empty() &&
            std::none_of(groups.begin(), groups.end(),
                         [&](const std::string& g) { return SameText(g, otu->GpName); }))
            groups.push_back(otu->GpName);
    MyNoOfGps = static_cast<std::int32_t>(groups.size());

    // The group checks come before the taxon count, so a missing group is reported first when both
    // conditions fail.
    switch (option) {
    case dtdoWithinGroupMean:
    case dtdoSelectionZGpTest:
        if (MyNoOfGps < 1)
            RaiseErrorMessage(HC_Groups_Not_Defined, "At least one group must be defined.", false);
        break;
    case dtdoBetweenGroupMean:
    case dtdoNetGroupMean:
        if (MyNoOfGps < 2)
            RaiseErrorMessage(HC_Groups_Not_Defined, "At least two groups must be defined.", false);
        break;
    case dtdoAvgDiversityWithinSubPops:
    case dtdoInterPopDiversity:
    case dtdoPropOfInterPopDiversity:
        if (MyNoOfGps < 2)
            RaiseErrorMessage(HC_Groups_Not_Defined,
                              "At least two groups (subpopulations) must be defined.", false);
        break;
    case dtdoAvgDiversityForEntirePop:
        if (MyNoOfGps < 1)
            RaiseErrorMessage(HC_Groups_Not_Defined,
                              "At least one group must be defined to use this option.  If you "
                              "wish to calculate mean distance, please use the \"Overall "
                              "mean...\" option in the Distances menu.",
                              false);
        break;
    default:
        break;
    }

    const std::int32_t least = MinNoOfTaxa(option);
    if (MyNoOfSeqs < least)
        RaiseAndShowError("At least " + std::to_string(least) + " taxa are required");

    if (IsGroupOption(option)) {
        // One entry for each taxon, starting at -1, before the group numbers are filled in. For
        // options without groups MyGpIds stays empty, so test its size before indexing it.
        MyGpIds.assign(MyIncludedOtus.size(), -1);
        GetGroupIndexes(MyIncludedOtus, MyGpIds);
    }

    if (RuntimeProgress) {
        RuntimeProgress->UpdateRunStatusInfo("No. of Taxa", std::to_string(MyNoOfSeqs));
        if (MyNoOfGps > 0)
            RuntimeProgress->UpdateRunStatusInfo("No. of Groups", std::to_string(MyNoOfGps));
    }
}

void TAnalysisInfo::GetSelectedTestTaxa(std::vector<TOtuInfo*>& list) const {
    // Appends without clearing the caller's list. The indexes refer to MyIncludedOtus as it was
    // when the dialog got its names, and at() throws for one outside the list.
    for (const std::int32_t index : Dialog().SelectedTestTaxa())
        list.push_back(MyIncludedOtus.at(static_cast<std::size_t>(index)));
}

void TAnalysisInfo::ReadLabelChoice(IAnalysisPrefDlg& dialog) {
    // The old choice is dropped first, so when the dialog asks for neither kind of site,
    // MyLabelsUsed stays null, meaning no label choice.
    SiteLabelsCaption.clear();
    MyLabelsUsed.reset();
    if (dialog.UseUnlabelledSites()) {
        IncludeSubsetOption(dsoUseOnlyUnlabelledSites);
        SiteLabelsCaption = "Unlabelled sites";
    } else if (dialog.UseSelectedLabels()) {
        MyLabelsUsed = std::make_unique<std::vector<std::string>>();
        IncludeSubsetOption(dsoUseOnlyLabelledSites);
        // With site labels A, B and C and only A and C checked, MyLabelsUsed becomes "A", "C" and
        // the caption "AC", in the data's order. With none checked the list exists but is empty,
        // which differs from null.
        for (const char label : ActiveSiteLabels())
            if (dialog.IsLabelChecked(label)) {
                MyLabelsUsed->push_back(std::string(1, label));
                SiteLabelsCaption += label;
            }
    }
}

void TAnalysisInfo::FillLabelList(IAnalysisPrefDlg& dialog) const {
    for (const char label : ActiveSiteLabels())
        dialog.AddLabel(label);
}

// Reads the flags of the taxa themselves, not OutgroupMembers, so a groups file read by
// LoadGroupsFile does not change the answer. Without taxa, both this and IngroupDefined answer
// false.
bool TAnalysisInfo::OutgroupDefined() const {
    return std::any_of(MyIncludedOtus.begin(), MyIncludedOtus.end(),
                       [](const TOtuInfo* otu) { return otu->IsOutgroupMember; });
}

bool TAnalysisInfo::IngroupDefined() const {
    return std::any_of(MyIncludedOtus.begin(), MyIncludedOtus.end(),
                       [](const TOtuInfo* otu) { return !otu->IsOutgroupMember; });
}

std::int32_t TAnalysisInfo::NoOfTaxa() const {
    // Without taxa of its own an analysis counts the taxa of its tree list.
    if (!MyIncludedOtus.empty())
        return static_cast<std::int32_t>(MyIncludedOtus.size());
    return MyOriTreeList ? MyOriTreeList->NoOfOTUs() : 0;
}

// ---- Groups file ----------------------------------------------------------------

bool TAnalysisInfo::LoadGroupsFile(const std::string& fileName,
                                   const std::vector<std::string>& taxonNames) {
    std::error_code error;
    // The error_code form does not throw: a path that cannot be examined counts as not existing.
    // This check stands outside the try block, so its message gets no prefix.
    if (!std::filesystem::is_regular_file(fileName, error))
        throw Exception("The specified groups file does not exist (" + fileName + ")");
    try {
        std::ifstream in(fileName, std::ios::binary);
        if (!in)
            throw Exception("the file could not be read");
        MyGpNames.clear();
        std::string line;
        while (std::getline(in, line)) {
            // The file is opened in binary mode, so the carriage return of a CRLF line end arrives
            // with the text and would otherwise become part of the group name.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            MyGpNames.push_back(line);
        }
        if (MyGpNames.empty())
            throw Exception("no group information found");

        struct TEntry {
            std::string Name, Group;
        };
        std::vector<TEntry> entries;
        entries.reserve(MyGpNames.size());
        for (const std::string& text : MyGpNames) {
            // The first "=" divides the line, so "A=B=C" gives taxon "A" and group "B=C". Without
            // one, the whole line becomes the name and the group is empty, which raises below. A
            // blank line raises too.
            const std::size_t cut = text.find('=');
            TEntry entry{Trim(std::string_view(text).substr(0, cut)),
                         cut == std::string::npos ? std::string()
                                                  : Trim(std::string_view(text).substr(cut + 1))};
            if (entry.Name.empty() || entry.Group.empty())
                throw Exception("Invalid group information - " + text);
            entries.push_back(std::move(entry));
        }

        // Flags follow the order of taxonNames and replace those set by PrepareTaxaAndGroups.
        OutgroupMembers.assign(taxonNames.size(), false);
        bool found = false;
        for (std::size_t i = 0; i < taxonNames.size(); ++i) {
            // The first matching entry wins: with "A=x" before "A=outgroup", taxon A is not an
            // outgroup member. Entries for names not in taxonNames are ignored.
            const auto match =
                std::find_if(entries.begin(), entries.end(), [&](const TEntry& entry) {
                    return SameText(entry.Name, taxonNames[i]);
                });
            if (match == entries.end())
                continue;
            found = true;
            // Only the group name "outgroup", in any case, sets a flag. A taxon in another group
            // still makes the result true.
            if (SameText(match->Group, "outgroup"))
                OutgroupMembers[i] = true;
        }
        return found;
    } catch (const Exception& e) {
        throw Exception("An error occurred when loading the groups information: " + e.Message());
    } catch (const std::exception& e) {
        throw Exception("An error occurred when loading the groups information: " +
                        std::string(e.what()));
    }
}

// ---- User trees ------------------------------------------------------------------

bool TAnalysisInfo::ChooseUserTree(TDistTreeDlgOption, const std::string& fileName,
                                   TRuntimeProgress*, std::vector<std::string>* names, TTreeType,
                                   bool) {
    try {
        const std::vector<std::string> taxa = NamesOf(MyIncludedOtus);
        if (names)
            *names = taxa;
        const std::unique_ptr<ITreeInputForm> form = DataWindowFactory().CreateTreeInputForm();
        form->SetOtuNames(taxa);
        std::error_code error;
        // The tests run left to right and stop at the first failure, so the form opens only an
        // existing file with valid Newick text. Any failure leads to the window instead of an
        // error.
        bool accepted = std::filesystem::is_regular_file(fileName, error) &&
                        IsNewickValid(fileName) && form->OpenTreeFile(fileName);
        if (!accepted)
            accepted = form->ShowModal() == mrOK;
        if (!accepted)
            return false;
        // Reached only with an accepted tree, so cancelling keeps the previous one. The tree pack
        // gets the same file name, so the two stay in step.
        form->GetTreeResult(MyUserNewickTree, MyUserTreeFile);
        if (MyTreePack)
            MyTreePack->SetTreeFile(MyUserTreeFile);
        return true;
    } catch (const Exception& e) {
        ShowErrorMessage(e);
    } catch (const std::exception& e) {
        ShowErrorMessage(Exception(e.what()));
    }
    return false;
}

bool TAnalysisInfo::LoadUserTreeFile(const std::string& fileName, TRuntimeProgress*,
                                     const std::vector<TOtuInfo*>& taxa) {
    try {
        const std::unique_ptr<ITreeInputForm> form = DataWindowFactory().CreateTreeInputForm();
        form->SetOtuNames(NamesOf(taxa));
        std::error_code error;
        // Unlike ChooseUserTree, this never falls back to the window. Each failed check throws to
        // the handlers below, which show the message, and the method then answers false.
        if (!std::filesystem::is_regular_file(fileName, error))
            throw Exception("The Newick tree file could not be found. Please provide a valid "
                            "Newick tree file.");
        if (!IsNewickValid(fileName))
            throw Exception("The contents of the provided tree file do not conform to the Newick "
                            "Format standard. Please provide a valid Newick tree.");
        if (!form->OpenTreeFile(fileName))
            throw Exception("The taxa names in the provided Newick file do not match the expected "
                            "taxa names. Please resolve the mismatches before executing this "
                            "analysis.");
        // The form served only to match the taxa. The text is read straight from the file, and the
        // two fields are set last, so a failed check leaves the earlier user tree in place.
        std::ifstream in(fileName, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        MyUserTreeFile = fileName;
        MyUserNewickTree = std::move(text);
        return true;
    } catch (const Exception& e) {
        ShowErrorMessage(e);
    } catch (const std::exception& e) {
        ShowErrorMessage(Exception(e.what()));
    }
    return false;
}

// ---- Progress and settings -------------------------------------------------------

bool TAnalysisInfo::UpdateProgress(std::int32_t percent, const std::string& status) {
    const auto now = std::chrono::steady_clock::now();
    // At most one report per 300 milliseconds keeps long loops from spending their time on
    // redrawing: after a report at 1000 ms, a call at 1200 ms is skipped and one at 1310 ms is
    // shown.
    if (RuntimeProgress && now - LastUpdateTime >= std::chrono::milliseconds(300)) {
        RuntimeProgress->UpdateRunStatusInfo(status, std::to_string(percent));
        RuntimeProgress->Refresh();
        // Set before messages are processed, because event handlers run inside that call and a
        // nested UpdateProgress would otherwise report again at once.
        LastUpdateTime = now;
        ZelkUI().ProcessMessages();
    }
    return false;
}

std::string TAnalysisInfo::GetAnalysisSetting(const std::string& name) const {
    for (const std::string& line : AnalysisSettings) {
        const std::size_t cut = line.find('=');
        // The whole name must match, with case respected, and the first such line wins. Only the
        // first "=" divides, so "a=b=c" gives "b=c" for "a". An empty answer can also mean a
        // setting stored with an empty value.
        if (cut != std::string::npos && line.compare(0, cut, name) == 0)
            return line.substr(cut + 1);
    }
    return {};
}

} // namespace zelk
