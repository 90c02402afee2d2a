#include "alignment/MClustalW.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <exception>
#include <thread>

#include "core/ZelkUtils_Text.h"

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

TCustomClustalW::TCustomClustalW(TAlnUserSeam seam) : FSeam(std::move(seam)) {
    SetShowProgress(true);
}

TCustomClustalW::~TCustomClustalW() {
    StopThread();
    ReleaseThread();
    FProgressDlg.reset();
}

void TCustomClustalW::ReleaseThread() {
    std::unique_ptr<TClustalWThread> ended;
    {
        const std::lock_guard<std::mutex> lock(FRunMutex);
        ended = std::move(FThread);
    }
    if (FProgressDlg != nullptr)
        FProgressDlg->SetThread(nullptr);
    ended.reset(); // joins it: called only once it has ended or been stopped
}

TClustalWThread* TCustomClustalW::Thread() const {
    const std::lock_guard<std::mutex> lock(FRunMutex);
    return FThread.get();
}

bool TCustomClustalW::Running() const {
    const std::lock_guard<std::mutex> lock(FRunMutex);
    // A run still owned here has not handed itself back; one that is owned
    // and finished never got its completion call (a thread that could not be
    // made, or a stopped run being joined).
    return FThread != nullptr && !FThread->Finished();
}

void TCustomClustalW::WaitForRun() {
    const auto ended = [this] { return !Running(); };
    if (FSeam.WaitUntil) {
        FSeam.WaitUntil(ended);
        return;
    }
    while (!ended())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TCustomClustalW::SetShowProgress(bool value) {
    if (value == ShowProgress())
        return;
    if (value) {
        if (const TClustalWProgressDlgFactory& factory = ClustalWProgressDlgFactoryPort().Get())
            FProgressDlg = factory();
    } else {
        StopThread(); // a live run reports to the dialog that goes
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
    TClustalWThread* thread = nullptr;
    {
        const std::lock_guard<std::mutex> lock(FRunMutex);
        if (FThread == nullptr || !FThread->Started() || FThread->Finished())
            return;
        // From here on the run stays owned here (its end is ignored) and is
        // joined below.
        FRetiring = true;
        thread = FThread.get();
    }
    // The thread may be waiting for the GUI thread (progress, its completion
    // handler): let those calls run while it stops.
    thread->Terminate();
    const auto finished = [thread] { return thread->Finished(); };
    if (FSeam.WaitUntil)
        FSeam.WaitUntil(finished);
    thread->WaitFor();
    const std::lock_guard<std::mutex> lock(FRunMutex);
    FRetiring = false;
}

void TCustomClustalW::Align() {
    FErrorText.clear();
    try {
        // The running thread owns SeqList until it ends: stop it before the
        // cleaning touches the lines.
        StopThread();
        ReleaseThread();
        if (Settings.ResetGaps)
            for (std::string& line : FSeqList)
                line.erase(std::remove(line.begin(), line.end(), '-'), line.end());
        FReplacedResidues.clear();
        const char* letters = Settings.IsDNA ? CleanNucleotideLetters : CleanProteinLetters;
        const char replacement = Settings.IsDNA ? 'N' : 'X';
        for (std::string& line : FSeqList)
            for (char& c : line) {
                if (c == '-' || InLetterSet(c, letters))
                    continue;
                FReplacedResidues.push_back(c);
                c = replacement;
            }

        // clustalw's refusals, before any run.
        if (FSeqList.empty())
            throw Exception("No sequences in file");
        if (FSeqList.size() == 1)
            throw Exception("Only 1 sequence, cannot do multiple alignment");
        std::string empty;
        for (std::size_t i = 0; i < FSeqList.size(); ++i)
            if (FSeqList[i].empty()) {
                empty += empty.empty() ? "" : " ";
                empty += i < FNameList.size() && !FNameList[i].empty()
                             ? FNameList[i]
                             : "sequence " + std::to_string(i + 1);
            }
        if (!empty.empty())
            throw Exception("Empty sequences found: " + empty);

        auto run = std::make_unique<TClustalWThread>(Settings, FSeam);
        TClustalWThread& t = *run;
        t.SetSequences(FSeqList);
        t.SetNames(FNameList);
        if (FProgressDlg != nullptr) {
            FProgressDlg->SetThread(&t);
            t.SetProgress([&t, dialog = FProgressDlg.get(),
                           shown = false](std::int32_t, const std::string&) mutable {
                // The bars show the thread's own step counts.
                const std::int32_t pairwiseMax = t.PairwiseMax(), multipleMax = t.MultipleMax();
                const std::int32_t pairwise = std::min(t.PairwiseSteps(), pairwiseMax);
                const std::int32_t multiple = std::min(t.MultipleSteps(), multipleMax);
                const bool show = !shown;
                shown = true;
                SynchronizeCall([=] {
                    dialog->SetPairwiseBar(pairwiseMax, pairwise);
                    dialog->SetMultipleBar(multipleMax, multiple);
                    if (show)
                        dialog->Show();
                });
                return false;
            });
        }
        t.SetOnTerminate([this](TZELKThread& sender) { ThreadDone(sender); });
        if constexpr (UserTreeReaderOn)
            ReadUserGuideTree(t);
        {
            const std::lock_guard<std::mutex> lock(FRunMutex);
            FThread = std::move(run);
        }
        t.Start();
    } catch (const std::exception& e) {
        FSucceeded = false;
        FErrorText = e.what();
        if (FSeam.ShowMessage)
            FSeam.ShowMessage(std::string("Oh no! An error occurred: ") + e.what());
    }
}

void TCustomClustalW::ThreadDone(TZELKThread& sender) {
    {
        const std::lock_guard<std::mutex> lock(FRunMutex);
        if (FRetiring || FThread.get() != &sender)
            return;
    }
    FSucceeded = false;
    if (ShowProgress())
        FProgressDlg->Hide();
    const auto* thread = dynamic_cast<const TClustalWThread*>(&sender);
    if (thread != nullptr && !thread->Canceled) {
        if (!FReplacedResidues.empty()) {
            const char replaced = Settings.IsDNA ? 'N' : 'X';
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
    // The run is over: hand it back to itself, so that it frees itself (and
    // stops counting as a running thread) as soon as this call returns, rather
    // than staying until the next run. A stop that began meanwhile joins it.
    const std::lock_guard<std::mutex> lock(FRunMutex);
    if (FRetiring || FThread.get() != &sender)
        return;
    if (FProgressDlg != nullptr)
        FProgressDlg->SetThread(nullptr);
    FThread.release()->SetFreeOnTerminate(true);
}

void TCustomClustalW::ReadUserGuideTree(TClustalWThread& thread) {
    if (GuideTreeFile.empty())
        return;
    const auto n = static_cast<std::int32_t>(FSeqList.size());
    TTreeData tree(n, true, false, false);
    if (!IsNewickValid(GuideTreeFile)) {
        if (FSeam.ShowError)
            FSeam.ShowError("The contents of the tree file do not conform to the Newick Format "
                            "standard.\r\nZELK will not be able to use this tree file.\r\nClustalW "
                            "Alignment will continue without a user specified tree.");
        return;
    }
    // The tree-input form and its name matching are the GUI side's.
    if (FSeam.ReadGuideTree && FSeam.ReadGuideTree(GuideTreeFile, FNameList, tree) &&
        tree.NoOfOTUs() == n)
        thread.SetUserTree(tree);
}

} // namespace zelk
