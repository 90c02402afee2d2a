/*
 * Holds the pointer to the one installed preferences dialog and gives the option readers their
 * bodies. Installing stores the pointer as it is, and the getter hands back the same pointer or
 * null. Each reader ends in the same exception, so a caller that reaches one of these bodies gets
 * an error and not an invented option value.
 */
#include "app/options/IAnalysisPrefDlg.h"

#include "core/ZelkUtils_NV.h"

namespace zelk {

namespace {
IAnalysisPrefDlg* installedDialog = nullptr;

// Marked noreturn so that the readers below, some of which return references, need no return
// statement after the call.
[[noreturn]] void NotJoined() {
    throw Exception("not yet implemented");
}
} // namespace

IAnalysisPrefDlg* AnalysisPrefDlgPort() {
    return installedDialog;
}

// Replaces the earlier pointer without deleting it, so the installer must keep the dialog alive
// while it is installed and pass null before destroying it.
void InstallAnalysisPrefDlgPort(IAnalysisPrefDlg* dialog) {
    installedDialog = dialog;
}

const TDistPack& IAnalysisPrefDlg::DistPack() const {
    NotJoined();
}
const TTreePack& IAnalysisPrefDlg::TreePack() const {
    NotJoined();
}
std::vector<std::string> IAnalysisPrefDlg::ChosenOptionsSummary() const {
    NotJoined();
}
bool IAnalysisPrefDlg::IsCompleteDeletion() const {
    NotJoined();
}
bool IAnalysisPrefDlg::IsPartialDeletion() const {
    NotJoined();
}
bool IAnalysisPrefDlg::IsPairwiseDeletion() const {
    NotJoined();
}
std::int32_t IAnalysisPrefDlg::SiteCoverageCutoff() const {
    NotJoined();
}
std::int32_t IAnalysisPrefDlg::CodonPositionSet() const {
    NotJoined();
}
bool IAnalysisPrefDlg::UseSelectedLabels() const {
    NotJoined();
}
bool IAnalysisPrefDlg::UseUnlabelledSites() const {
    NotJoined();
}
bool IAnalysisPrefDlg::IsLabelChecked(char) const {
    NotJoined();
}
std::int32_t IAnalysisPrefDlg::BootstrapReplicates() const {
    NotJoined();
}
std::int32_t IAnalysisPrefDlg::NumberOfThreads() const {
    NotJoined();
}
std::int32_t IAnalysisPrefDlg::InitialTreeMethod() const {
    NotJoined();
}
std::int32_t IAnalysisPrefDlg::ClockStringencyLevel() const {
    NotJoined();
}
bool IAnalysisPrefDlg::MergeClockRates() const {
    NotJoined();
}
long double IAnalysisPrefDlg::BranchSwapFilter() const {
    NotJoined();
}
bool IAnalysisPrefDlg::UseRecoding() const {
    NotJoined();
}
std::string IAnalysisPrefDlg::RecodeSchemeName() const {
    NotJoined();
}

} // namespace zelk
