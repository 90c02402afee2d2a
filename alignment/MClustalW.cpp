#include "alignment/MClustalW.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <exception>
#include <thread>

#include "core/MDataWindows.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_Text.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

// The user guide-tree reader is switched off in this edition: the code is
// compiled, never run.
#ifdef ZELK_CLUSTALW_USER_TREE
constexpr bool UserTreeReaderOn = true;
#else
constexpr bool UserTreeReaderOn = false;
#endif

const TClustalWProgressDlgFactory& HeadlessProgressDlgFactory() {
    static const TClustalWProgressDlgFactory factory = [] {
        return std::unique_ptr<IClustalWProgressDlg>(
            std::make_unique<THeadlessClustalWProgressDlg>());
    };
    return factory;
}

bool InLetterSet(char c, const char* letters) {
    const char upper = UpperChar(c);
    return upper != '\0' && std::strchr(letters, upper) != nullptr;
}

} // namespace

TPort<const TClustalWProgressDlgFactory>& ClustalWProgressDlgFactoryPort() {
    static TPort<const TClustalWProgressDlgFactory> port(&HeadlessProgressDlgFactory);
    return port;
}

TCustomClustalW::TCustomClustalW() {
    SetShowProgress(true);
}

TCustomClustalW::~TCustomClustalW() {
    StopThread();
    FThread.reset();
    FProgressDlg.reset();
}

void TCustomClustalW::SetShowProgress(bool value) {
    if (value == ShowProgress())
        return;
    if (value) {
        if (const TClustalWProgressDlgFactory& factory = ClustalWProgressDlgFactoryPort().Get())
            FProgressDlg = factory();
    } else {
        FProgressDlg.reset();
    }
}

void TCustomClustalW::SetSequences(const std::vector<std::string>& lines) {
    if (!lines.empty())
        FSeqList = lines;
}

void TCustomClustalW::SetNames(const std::vector<std::string>& lines) {
    if (!lines.empty())
        FNameList = lines;
}

void TCustomClustalW::StopThread() {
    if (FThread == nullptr || !FThread->Started() || FThread->Finished())
        return;
    // The thread may be waiting for the GUI thread (progress, its completion
    // handler): let those calls run while it stops.
    FRetiring = true;
    FThread->Terminate();
    while (!FThread->Finished()) {
        ZelkUI().ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FThread->WaitFor();
    FRetiring = false;
}

void TCustomClustalW::Align() {
    try {
        // The running thread owns SeqList until it ends: stop it before the
        // cleaning touches the lines.
        StopThread();
        FThread.reset();
        if (ResetGaps)
            for (std::string& line : FSeqList)
                line.erase(std::remove(line.begin(), line.end(), '-'), line.end());
        FReplacedResidues.clear();
        const char* letters = IsDNA ? CleanNucleotideLetters : CleanProteinLetters;
        const char replacement = IsDNA ? 'N' : 'X';
        for (std::string& line : FSeqList)
            for (char& c : line) {
                if (c == '-' || InLetterSet(c, letters))
                    continue;
                FReplacedResidues.push_back(c);
                c = replacement;
            }

        FThread = std::make_unique<TClustalWThread>(true);
        TClustalWThread& t = *FThread;
        t.SetDNAMatrix(DNAMatrix);
        t.SetProteinMatrix(ProteinMatrix);
        t.DNAPWGapOpenPenalty = DNAPWGapOpenPenalty;
        t.DNAPWGapExtendPenalty = DNAPWGapExtendPenalty;
        t.DNAGapOpenPenalty = DNAGapOpenPenalty;
        t.DNAGapExtendPenalty = DNAGapExtendPenalty;
        t.ProteinPWGapOpenPenalty = ProteinPWGapOpenPenalty;
        t.ProteinPWGapExtendPenalty = ProteinPWGapExtendPenalty;
        t.ProteinGapOpenPenalty = ProteinGapOpenPenalty;
        t.ProteinGapExtendPenalty = ProteinGapExtendPenalty;
        t.DivergentCutoff = DivergentCutoff;
        t.TransitionWeight = TransitionWeight;
        t.UseNegativeMatrix = UseNegativeMatrix;
        t.NoResidueSpecificPenalties = !ResidueSpecificPenalty;
        t.NoHydrophilicPenalties = !HydrophilicPenalty;
        t.EndGapSeparation = EndGapSeparation;
        t.GapSeparationDistance = GapSeparationDistance;
        t.PairwiseThreads = PairwiseThreads;
        t.IsDNA = IsDNA;
        t.SetSequences(FSeqList);
        t.SetNames(FNameList);
        t.SetProgressDialog(FProgressDlg.get());
        t.SetOnTerminate([this](TZELKThread& sender) { ThreadDone(sender); });
        if constexpr (UserTreeReaderOn)
            ReadUserGuideTree(t);
        t.Start();
    } catch (const std::exception& e) {
        ZelkUI().ShowMessage(std::string("Oh no! An error occurred: ") + e.what());
    }
}

void TCustomClustalW::ThreadDone(TZELKThread& sender) {
    if (FRetiring)
        return;
    FSucceeded = false;
    if (ShowProgress())
        FProgressDlg->Hide();
    const auto* thread = dynamic_cast<const TClustalWThread*>(&sender);
    if (thread != nullptr && !thread->Canceled) {
        if (!FReplacedResidues.empty()) {
            const char replaced = IsDNA ? 'N' : 'X';
            std::size_t next = 0;
            for (std::string& line : FSeqList) {
                for (char& c : line) {
                    if (next >= FReplacedResidues.size())
                        break;
                    if (c == replaced)
                        c = FReplacedResidues[next++];
                }
                if (next >= FReplacedResidues.size())
                    break;
            }
            FReplacedResidues.erase(0, next);
        }
        FSucceeded = true;
    }
    if (OnTerminate)
        OnTerminate(sender);
}

void TCustomClustalW::ReadUserGuideTree(TClustalWThread& thread) {
    if (GuideTreeFile.empty())
        return;
    const auto n = static_cast<std::int32_t>(FSeqList.size());
    TTreeData tree(n, true, false, false);
    if (!IsNewickValid(GuideTreeFile)) {
        ZelkUI().MessageDlg("",
                            "The contents of the tree file do not conform to the Newick Format "
                            "standard.\r\nZELK will not be able to use this tree file.\r\nClustalW "
                            "Alignment will continue without a user specified tree.",
                            mtError, mbOK, 0);
        return;
    }
    const std::unique_ptr<ITreeInputForm> form = DataWindowFactory().CreateTreeInputForm();
    if (form == nullptr)
        return;
    form->SetOtuNames(FNameList);
    if (!form->OpenTreeFile(GuideTreeFile)) {
        // The input form offers no name-matching step here: a No, or a Yes
        // without one, goes on without a user tree.
        ZelkUI().MessageDlg("",
                            "The sequence names in the Alignment Editor do not match the names in "
                            "the Guide Tree you have supplied.\r\nWould you like to match the "
                            "Alignment Names to the Guide Tree?  This is necessary to use the "
                            "guide tree.",
                            mtError, mbYesNo, 0);
        return;
    }
    std::string newick, fileName;
    form->GetTreeResult(newick, fileName);
    TTreeList list;
    if (list.ImportFromNewick(newick, &FNameList) && list.NoOfTrees() > 0 &&
        list.Items(0).NoOfOTUs() == n) {
        tree.Assign(list.Items(0));
        thread.SetUserTree(tree);
    }
}

} // namespace zelk
