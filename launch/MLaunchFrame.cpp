/*
 * Prepares the analysis and reporter a launcher works on, and turns its errors into messages.
 * CreateAnalysis and CreateProgress must both come before LinkBothWays, and CreateProgress before
 * ShowPreparingData, because the pointers are used without a null test. Errors travel from
 * RunLauncher's catch to ShowLauncherException, which falls back on ExceptionText for foreign
 * types.
 */
#include "launch/MLaunchFrame.h"

#include "core/MainWindowState.h"
#include "core/ZelkUtils_NV.h"
#include "trees/MTreeList.h"

namespace zelk {

TLaunchFrame::~TLaunchFrame() {
    // Both links are cleared while both objects still exist, so neither destructor can reach a
    // freed partner. A pointer already handed on by a Release is null and is skipped.
    if (FProgress)
        FProgress->SetAnalysisInfo(nullptr);
    if (FAnalysis)
        FAnalysis->SetProgress(nullptr);
    FProgress.reset();
    FAnalysis.reset();
}

void TLaunchFrame::CreateAnalysis(TProcessPack& request, TDistTreeDlgOption option,
                                  std::unique_ptr<TAnalysisInfo> analysis) {
    FAnalysis = analysis ? std::move(analysis) : std::make_unique<TAnalysisInfo>();
    FAnalysis->DataFilename = ActiveDataFileName();
    // Only the address is kept, so the request must outlive the analysis' use of it.
    FAnalysis->MyProcessPack = &request;
    FAnalysis->SetInitialUsrOperation(option);
}

void TLaunchFrame::CreateProgress(const std::string& dataFileName, const std::string& dataTitle) {
    FProgress = std::make_unique<TRuntimeProgress>();
    FProgress->SetDataFileName(dataFileName);
    FProgress->SetDataTitle(dataTitle);
}

void TLaunchFrame::LinkBothWays() {
    FAnalysis->SetProgress(FProgress.get());
    FProgress->SetAnalysisInfo(FAnalysis.get());
}

void ReadUserTree(TTreeList& into, const std::string& newick,
                  const std::vector<std::string>* names) {
    if (!into.ImportFromNewick(newick, names))
        throw Exception("The user tree could not be read: " + into.NewickError().Message());
}

void TLaunchFrame::ShowPreparingData() {
    FProgress->MeasureAnalysisOptions();
    FProgress->AddRunStatusInfo("Status", "Preparing data");
    FProgress->Show();
}

std::string ActiveDataFileName() {
    return MainWindowState().DataFileName();
}

std::string ActiveDataTitle() {
    return MainWindowState().DataTitle();
}

void ComputingPathNotYetImplemented() {
    throw Exception("not yet implemented");
}

void ShowLauncherException(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        ShowErrorMessage(e);
    } catch (...) {
        // An exception of another type is wrapped, so the user still sees its message or, failing
        // that, its class name.
        ShowErrorMessage(Exception(ExceptionText(error)));
    }
}

std::string ExceptionText(std::exception_ptr error) {
    const TExceptionInfo info = DescribeException(error);
    return info.Message.empty() ? info.ClassName : info.Message;
}

} // namespace zelk
