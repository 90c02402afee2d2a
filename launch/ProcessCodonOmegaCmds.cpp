// The codon-by-codon selection launcher up to its options step. The
// estimation is done by the installed HyPhy program, looked up on PATH.
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <unistd.h>

#include "core/ZelkUI.h"
#include "launch/AnalysisLaunchers.h"
#include "launch/MLaunchFrame.h"

namespace zelk {

namespace {

// The full name of the first executable "hyphy" on PATH; empty when none.
std::string FindHyPhyProgram() {
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "";
    while (!folders.empty()) {
        const std::size_t cut = folders.find(':');
        const std::string_view folder = folders.substr(0, cut);
        folders = cut == std::string_view::npos ? std::string_view() : folders.substr(cut + 1);
        if (folder.empty())
            continue;
        const std::filesystem::path candidate = std::filesystem::path(folder) / "hyphy";
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return {};
}

} // namespace

void ProcessCodonSelectionCommand(TDistTreeDlgOption option, const std::string&,
                                  TProcessPack& request) {
    TLaunchFrame frame;
    RunLauncher([&] {
        if (FindHyPhyProgram().empty()) {
            ZelkUI().MessageDlg(std::string(),
                                "The HyPhy executable file is missing.  \r\n\r\nPlease "
                                "re-install ZELK",
                                mtError, mbOK, 0);
            return;
        }
        frame.CreateProgress(ActiveDataTitle(), ActiveDataTitle());
        frame.Progress().SetShowCommandLineOutput(true);
        frame.CreateAnalysis(request, option);
        TAnalysisInfo& analysis = frame.Analysis();
        analysis.AnalysisSummary->SetDataType(snCoding);
        // The reporter gets no reference back to the analysis.
        analysis.SetProgress(&frame.Progress());
        if (!analysis.ApplyAnalysisOptions(option))
            return;
        frame.ShowPreparingData();
        // The codon subset, the input file and the program run follow here.
        ComputingPathNotYetImplemented();
    });
}

} // namespace zelk
