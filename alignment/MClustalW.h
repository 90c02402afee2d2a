// The aligner component: holds the alignment settings, cleans the sequences,
// runs one TClustalWThread with a copy of the settings, shows the progress
// dialog, and on completion restores the residues it replaced.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "alignment/MAlnThread.h"
#include "core/TPort.h"

namespace zelk {

// The component's progress dialog. Every call comes on the GUI thread.
class IClustalWProgressDlg {
public:
    virtual ~IClustalWProgressDlg() = default;
    // The run the dialog reports for (null once it is gone).
    virtual void SetThread(TClustalWThread* thread) = 0;
    virtual void SetPairwiseBar(std::int32_t max, std::int32_t position) = 0;
    virtual void SetMultipleBar(std::int32_t max, std::int32_t position) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
};

// A progress dialog without a window: keeps the bars and the visibility. The
// port's answer while no windowed factory is installed.
class THeadlessClustalWProgressDlg final : public IClustalWProgressDlg {
public:
    void SetThread(TClustalWThread* thread) override { Thread = thread; }
    void SetPairwiseBar(std::int32_t max, std::int32_t position) override {
        PairwiseMax = max;
        PairwisePosition = position;
    }
    void SetMultipleBar(std::int32_t max, std::int32_t position) override {
        MultipleMax = max;
        MultiplePosition = position;
    }
    void Show() override { Visible = true; }
    void Hide() override { Visible = false; }

    TClustalWThread* Thread = nullptr;
    std::int32_t PairwiseMax = 0, PairwisePosition = 0;
    std::int32_t MultipleMax = 0, MultiplePosition = 0;
    bool Visible = false;
};

// Makes the component's progress dialog (called on the GUI thread).
using TClustalWProgressDlgFactory = std::function<std::unique_ptr<IClustalWProgressDlg>()>;
TPort<const TClustalWProgressDlgFactory>& ClustalWProgressDlgFactoryPort();

// The characters the cleaning keeps (tested upper-cased).
inline constexpr const char* CleanNucleotideLetters = "ABCDGHKMRSTUVWY";
inline constexpr const char* CleanProteinLetters = "ACDEFGHIKLMNPQRSTVWY";

class TCustomClustalW {
public:
    // seam: how runs ask and tell the user, and the GUI side (the program's
    // comes from alignment/gui/); the default is headless.
    explicit TCustomClustalW(TAlnUserSeam seam = {});
    virtual ~TCustomClustalW();
    TCustomClustalW(const TCustomClustalW&) = delete;
    TCustomClustalW& operator=(const TCustomClustalW&) = delete;

    // The alignment settings; each run's thread takes a copy.
    TAlnSettings Settings;
    // Called on the GUI thread after the completion handler.
    std::function<void(TZELKThread&)> OnTerminate;
    std::string GuideTreeFile; // read only by the user guide-tree reader (switched off)
    bool RequestUntranslate = false;

    bool ShowProgress() const { return FProgressDlg != nullptr; }
    void SetShowProgress(bool value);

    void SetSequences(const std::vector<std::string>& lines);
    void SetNames(const std::vector<std::string>& lines);
    std::vector<std::string>& SeqList() { return FSeqList; }
    std::vector<std::string>& NameList() { return FNameList; }
    const std::string& ReplacedResidues() const { return FReplacedResidues; }
    bool Succeeded() const { return FSucceeded; }
    // Why the last Align started no run (empty when it started one).
    const std::string& ErrorText() const { return FErrorText; }
    // The live run (null when none). A run that ends by itself frees itself
    // once its completion handler has run, so the pointer is good only until
    // then; WaitForRun waits for that end.
    TClustalWThread* Thread() const;
    // True from Align's start of a run until its completion handler has run.
    bool Running() const;
    // Waits until the run Align started has ended and its completion handler
    // has run (at once when there is none), letting the GUI thread's pending
    // calls run meanwhile.
    void WaitForRun();
    IClustalWProgressDlg* ProgressDlg() const { return FProgressDlg.get(); }

    // Starts one alignment and returns at once. No sequences, one sequence or
    // an empty one (also one of gaps only, when ResetGaps removes them) start
    // no run:
    // "Oh no! An error occurred: " and clustalw's message go to the seam's
    // ShowMessage and stay in ErrorText.
    void Align();
    // The thread's completion handler (GUI thread).
    void ThreadDone(TZELKThread& sender);
    // The user guide-tree reader; runs only with ZELK_CLUSTALW_USER_TREE on.
    void ReadUserGuideTree(TClustalWThread& thread);

private:
    void StopThread();
    void ReleaseThread();

    const TAlnUserSeam FSeam;
    std::vector<std::string> FSeqList;
    std::vector<std::string> FNameList;
    std::string FReplacedResidues;
    std::string FErrorText;
    // The run's ownership goes back to the run itself when it ends, possibly
    // on its own thread (no GUI thread): FThread and FRetiring are read and
    // changed under FRunMutex.
    mutable std::mutex FRunMutex;
    std::unique_ptr<TClustalWThread> FThread;
    std::unique_ptr<IClustalWProgressDlg> FProgressDlg;
    bool FSucceeded = false;
    bool FRetiring = false; // a replaced thread's completion is ignored
};

class TClustalW : public TCustomClustalW {
public:
    using TCustomClustalW::TCustomClustalW;
};

} // namespace zelk
