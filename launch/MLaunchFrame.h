// The launch frame that every analysis launcher begins with: the analysis
// information and its progress reporter, linked both ways, owned by the
// launcher until a worker takes them over.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/MRuntimeProgressDlg.h"
#include "options/MAnalysisInfo.h"

namespace zelk {

class TProcessPack;
class TTreeList;

// One launcher call's analysis and reporter. Going out of scope unlinks them
// and frees the reporter, then the analysis, so that every way out of a
// launcher (the options step declining, a cancelled choice, an error) leaves
// nothing behind. A worker start takes both with Release.
class TLaunchFrame {
public:
    TLaunchFrame() = default;
    ~TLaunchFrame();
    TLaunchFrame(const TLaunchFrame&) = delete;
    TLaunchFrame& operator=(const TLaunchFrame&) = delete;

    // Creates the analysis (a TAnalysisInfo unless one is given) and sets its
    // data file name, request and option code.
    void CreateAnalysis(TProcessPack& request, TDistTreeDlgOption option,
                        std::unique_ptr<TAnalysisInfo> analysis = nullptr);
    // Creates the reporter with the given data file name and title.
    void CreateProgress(const std::string& dataFileName, const std::string& dataTitle);
    // The analysis' Progress is the reporter and the reporter's AnalysisInfo
    // the analysis.
    void LinkBothWays();
    // After the options: the options list is measured, "Status" is
    // "Preparing data" and the progress window is shown.
    void ShowPreparingData();

    // Hands both on (a worker start, a result display); the frame forgets
    // them, and they stay linked both ways.
    std::unique_ptr<TAnalysisInfo> ReleaseAnalysis() { return std::move(FAnalysis); }
    std::unique_ptr<TRuntimeProgress> ReleaseProgress() { return std::move(FProgress); }

    TAnalysisInfo& Analysis() const { return *FAnalysis; }
    TRuntimeProgress& Progress() const { return *FProgress; }
    bool HasProgress() const { return FProgress != nullptr; }

private:
    // Declared in this order so that the reporter goes first.
    std::unique_ptr<TAnalysisInfo> FAnalysis;
    std::unique_ptr<TRuntimeProgress> FProgress;
};

// The main window's data file name and data title.
std::string ActiveDataFileName();
std::string ActiveDataTitle();

// Shows an exception that reached a launcher with ShowErrorMessage.
void ShowLauncherException(std::exception_ptr error);
// The message of an exception, or its class name when it has none.
std::string ExceptionText(std::exception_ptr error);

// Reads the user's Newick text into the tree list (with names, the trees must
// name exactly these taxa); raises "The user tree could not be read: " and
// the reader's reason when it cannot.
void ReadUserTree(TTreeList& into, const std::string& newick,
                  const std::vector<std::string>* names);

// Runs a launcher body: every exception is caught and shown, so that no
// launcher raises to its caller.
template <class Body> void RunLauncher(Body&& body) {
    try {
        body();
    } catch (...) {
        ShowLauncherException(std::current_exception());
    }
}

// The end of the options road of this edition: the computing path of a
// launcher after its options belongs to the analysis engines.
[[noreturn]] void ComputingPathNotYetImplemented();

} // namespace zelk
