// The query launcher: the options step, the target read from the data file
// and aligned to each reference sequence, the data subset of the references,
// the user tree joined by the target, the target's and the references'
// distances, and the hand-over to the placement thread.
#include "launch/ProcessQuorixCmds.h"

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "alignment/MD_Align.h"
#include "core/MD_InputSeqData.h"
#include "core/MD_Sequences.h"
#include "core/MOtuInfo.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/ZelkConsts.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "distance/MSeqDistBase.h"
#include "launch/AnalysisLaunchers.h"
#include "launch/DistTreeThreads.h"
#include "launch/MLaunchFrame.h"
#include "launch/ProgressLinkReport.h"
#include "launch/SeqDistSetup.h"
#include "links/AppLinker.h"
#include "options/MAnalysisInfo.h"
#include "options/MDistPack.h"
#include "options/MProcessPack.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

const char* const NoAlignerMsg =
    "Quorix analysis is not yet supported for the visual version of ZELK.";
const char* const NoUserTreeMsg =
    "Quorix analysis is not yet supported in the visual version of ZELK";
const char* const ReferenceDistancesFailedMsg =
    "Quorix analysis is not yet supported in the visual version of ZELK.";
const char* const NoCommonSitesMsg =
    "No common sites found for computing distances.  This is NOT an error with ZELK, please "
    "click the help button for an explanation the problem.";

// The query analysis as the aligners' links see it: a report on the
// launcher's reporter, which outlives each run.
class TQueryLinkAnalysis final : public ILinkAnalysis {
public:
    explicit TQueryLinkAnalysis(TRuntimeProgress& progress) : FReport(progress) {}
    ILinkReport& Report() override { return FReport; }
    bool HasProcessPack() const override { return true; }
    bool IsQuorix() const override { return true; }
    bool KeepsReporter() const override { return true; }

private:
    TProgressLinkReport FReport;
};

std::unique_ptr<TSequence> NewSequence(const std::string& name, const std::string& data) {
    auto seq = std::make_unique<TSequence>();
    seq->SeqName = name;
    seq->NucSeq = data;
    return seq;
}

// The analysis' taxa with their letters, in the analysis' order.
TSequenceList ReferenceSequences(const TAnalysisInfo& info) {
    if (!D_InputSeqData)
        throw Exception("No sequence data is active");
    const TD_InputSeqData& data = *D_InputSeqData;
    const auto length = static_cast<std::size_t>(data.IsNuc ? data.NoOfNucSites : data.NoOfSites);
    TSequenceList list;
    list.IsNuc = data.IsNuc;
    list.IsCoding = data.IsCoding;
    for (const TOtuInfo* otu : info.MyIncludedOtus) {
        const auto* letters = static_cast<const char*>(otu->Data);
        list.Add(NewSequence(otu->Name, letters ? std::string(letters, length) : std::string()));
    }
    return list;
}

// The built-in aligner's options: the request's name=value settings, with
// the data type of the active data unless the request names one.
TAlignerOptions AlignerOptionsOf(const TProcessPack& request, bool dna) {
    TAlignerOptions options;
    for (const std::string& line : request.Settings) {
        const std::size_t eq = line.find('=');
        options[line.substr(0, eq)] = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    }
    if (!request.HasSetting("DataType"))
        options["DataType"] = dna ? "DNA" : "Protein";
    return options;
}

// The target aligned to each reference, by the aligner the request names
// (MUSCLE before ClustalW): pairs (target, reference i).
std::unique_ptr<TSequenceList> AlignTarget(TQuorixAnalysisInfo& info, const TProcessPack& request,
                                           TRuntimeProgress& progress) {
    const bool muscle = request.ContainsProcessType(ppMuscle);
    if (!muscle && !request.ContainsProcessType(ppClustalW))
        throw Exception(NoAlignerMsg);
    std::unique_ptr<TD_Align>& driver = CurrentAlign();
    if (!driver)
        driver = std::make_unique<TD_Align>(ZelkUI(), TAlnUserSeam{}, &SyncDispatcher());
    TSequenceList references = ReferenceSequences(info);
    // The driver aligns its current list: the references, while this runs.
    struct TRestore {
        TSequenceList*& Target;
        TSequenceList* Value;
        ~TRestore() { Target = Value; }
    } restore{driver->SeqList, driver->SeqList};
    driver->SeqList = &references;
    TQueryLinkAnalysis link(progress);
    const bool dna = TProcessPack::IsNucleotideData();
    const bool coding = TProcessPack::IsCodingData();
    if (!muscle)
        return driver->ClustalWPairwiseAlign(AlignerOptionsOf(request, dna), &link,
                                             info.QuorixTargetName, info.QuorixTargetSequence);
    if (!request.ContainsProcessType(ppProfileAlignment))
        return driver->MusclePairwiseAlign(nullptr, coding, dna, "", &link, info.QuorixTargetName,
                                           info.QuorixTargetSequence);
    // The profile aligns the list's last sequence, the target, to the others;
    // its last pair (the target with itself) stays empty and is dropped.
    references.Add(NewSequence(info.QuorixTargetName, info.QuorixTargetSequence));
    std::unique_ptr<TSequenceList> pairs =
        driver->MuscleProfileAlign(nullptr, coding, dna, "", &link);
    if (pairs->Count() >= 2) {
        pairs->Extract(pairs->Count() - 1);
        pairs->Extract(pairs->Count() - 1);
    }
    return pairs;
}

// The user tree joined by the target as the sister of the whole tree, read
// with the names in the order the extended matrix will have (the target
// exchanged with the first taxon, so that it is the last).
std::unique_ptr<TTreeList> JoinedUserTree(const TQuorixAnalysisInfo& info) {
    const std::string joined = CheckNewickTree(info.MyUserNewickTree, info.QuorixTargetName);
    std::vector<std::string> names = info.MyOtuNames;
    names.insert(names.begin(), info.QuorixTargetName);
    std::swap(names.front(), names.back());
    auto trees = std::make_unique<TTreeList>();
    if (!trees->ImportFromNewick(joined, &names))
        throw Exception("The user tree joined by the target could not be read: " + joined);
    return trees;
}

void RunQueryComputation(TLaunchFrame& frame, TProcessPack& request) {
    auto& info = dynamic_cast<TQuorixAnalysisInfo&>(frame.Analysis());
    if (!info.MyDistPack)
        throw Exception("The analysis holds no distance options");
    const TDistPack& pack = *info.MyDistPack;
    TRuntimeProgress& progress = frame.Progress();
    progress.MeasureAnalysisOptions();
    info.ReadTargetSequence();
    if (info.QuorixTargetSequence.empty())
        throw Exception("No target sequence was found in " + ActiveDataFileName());

    info.PairWiseAlignments = AlignTarget(info, request, progress);

    progress.UpdateRunStatusInfo("Status", "Preparing data for distance based analysis");
    TSeqSubset subset = TakeAnalysisSubset(info);
    info.MySeqStrings = std::move(subset.Seqs);
    if (info.NoOfSites() < 1)
        RaiseErrorMessage(HC_No_Common_Sites, NoCommonSitesMsg, true);

    progress.UpdateRunStatusInfo("Status", "Parsing user tree...");
    if (!info.ChooseUserTree(dtdoQuorix, info.MyUserTreeFile, &progress, nullptr, ttNJ, false))
        throw Exception(NoUserTreeMsg);
    info.MyOriTreeList = JoinedUserTree(info);

    TSquareMatrix references = NewPointerMatrix(info.NoOfSeqs(), true);
    progress.UpdateRunStatusInfo("Status", "Computing pairwise distances for target sequence...");
    progress.Show();
    info.ComputeTargetDistances();

    std::unique_ptr<TSeqDistBase> estimator = CreateSeqDistEstimator(pack);
    SetUpTreeEstimator(*estimator, progress, pack, info.MySeqStrings, references, info.NoOfSites());
    progress.UpdateRunStatusInfo("Status",
                                 "Computing pairwise distances among reference sequences...");
    ComputeQueryReferenceDistances(*estimator, pack, progress);

    MirrorLowerTriangle(references);
    info.MyOriD = std::move(references);
    info.AddTargetToData();
    info.MyShowD = FullCopy(info.MyOriD);

    progress.UpdateRunStatusInfo(
        "Status", "Performing least squares analysis for placements in user tree...");
    std::unique_ptr<TRuntimeProgress> owned = frame.ReleaseProgress();
    LaunchTreeSearchThread(frame.ReleaseAnalysis(), std::move(owned), true);
}

} // namespace

void ComputeQueryReferenceDistances(TSeqDistBase& estimator, const TDistPack& pack,
                                    const TRuntimeProgress& progress) {
    try {
        RunSeqDistEstimator(estimator, pack);
    } catch (const std::bad_alloc&) {
        ZelkUI().MessageDlg("", DistanceOutOfMemoryMessage, mtWarning, mbOK, 0);
        throw TQueryStopped{};
    } catch (const std::exception& e) {
        // The estimator passes a stop on as a failure of the pair it reached.
        const auto* error = dynamic_cast<const Exception*>(&e);
        if (progress.IsStopBtnDown() ||
            (error != nullptr && error->HelpContext() == HC_User_Stopped_Computation))
            throw TQueryStopped{};
        throw Exception(ReferenceDistancesFailedMsg);
    }
}

void ProcessQuorixCommand(TProcessPack& request, bool prototyper) {
    TLaunchFrame frame;
    try {
        frame.CreateAnalysis(request, dtdoQuorix, std::make_unique<TQuorixAnalysisInfo>());
        frame.CreateProgress(ActiveDataFileName(), ActiveDataTitle());
        frame.LinkBothWays();
        if (!frame.Analysis().ApplyAnalysisOptions(dtdoQuorix, prototyper))
            return;
        RunQueryComputation(frame, request);
    } catch (const TQueryStopped&) {
        // Shown (or quiet) already; the frame frees what it still holds.
    } catch (...) {
        ShowLauncherException(std::current_exception());
    }
}

void ProcessQuorixCommand(TProcessPack& request) {
    ProcessQuorixCommand(request, IsPrototyper);
}

} // namespace zelk
