/*
 * Hands out the installed preferences dialog, or a fallback when there is none, and supplies
 * default bodies for readers of the chosen options. A reader can therefore fail in two ways: the
 * fallback overrides it to say that there is no dialog, while an installed dialog that does not
 * override it falls to the default body here, which says that it is not yet implemented. The
 * message tells which of the two cases applies. The port and the fallback are function-local
 * statics, made on first use.
 */
#include "options/IAnalysisPrefDlg.h"

#include "core/ZelkUtils_NV.h"

namespace zelk {

namespace {

// Marked as never returning, so the default bodies that must answer a reference or a value need no
// return statement.
[[noreturn]] void NotJoined() {
    throw Exception("not yet implemented");
}

[[noreturn]] void Missing() {
    throw Exception("The analysis preferences dialog is not available.");
}

// No dialog: filling it is harmless (a request is also detached on the way
// out of an error), showing it or reading a choice raises.
class TMissingAnalysisPrefDlg final : public IAnalysisPrefDlg {
public:
    void SetAnalysisOption(TDistTreeDlgOption) override {}
    // The pointer is dropped rather than kept, so nothing here can point to a request that has
    // since been freed.
    void SetProcessPack(TProcessPack*) override {}
    void SetIsNucleotide(bool) override {}
    void SetIsAmino(bool) override {}
    void SetIsCoding(bool) override {}
    void SetIsDistance(bool) override {}
    void SetHasGroups(bool) override {}
    void SetHasLabels(bool) override {}
    // Stays false even after SetHasLabels(true), because the setters here store nothing.
    bool HasLabels() const override { return false; }
    void AddLabel(char) override {}
    void SetTaxaNames(const std::vector<std::string>&) override {}
    void SetNoOfTaxa(int) override {}
    // Raises instead of answering a modal result, since a 2 would look like the user's Cancel.
    int ShowModal() override { Missing(); }

    const TDistPack& DistPack() const override { Missing(); }
    const TTreePack& TreePack() const override { Missing(); }
    std::vector<std::string> ChosenOptionsSummary() const override { Missing(); }
    bool IsCompleteDeletion() const override { Missing(); }
    bool IsPartialDeletion() const override { Missing(); }
    bool IsPairwiseDeletion() const override { Missing(); }
    std::int32_t SiteCoverageCutoff() const override { Missing(); }
    std::int32_t CodonPositionSet() const override { Missing(); }
    bool UseSelectedLabels() const override { Missing(); }
    bool UseUnlabelledSites() const override { Missing(); }
    bool IsLabelChecked(char) const override { Missing(); }
    std::int32_t BootstrapReplicates() const override { Missing(); }
    std::int32_t NumberOfThreads() const override { Missing(); }
    std::int32_t InitialTreeMethod() const override { Missing(); }
    std::int32_t ClockStringencyLevel() const override { Missing(); }
    bool MergeClockRates() const override { Missing(); }
    long double BranchSwapFilter() const override { Missing(); }
    bool UseRecoding() const override { Missing(); }
    std::string RecodeSchemeName() const override { Missing(); }
    // The interface's own version answers an empty list, so without this override a missing dialog
    // would look like one where no taxa were chosen.
    std::vector<std::int32_t> SelectedTestTaxa() const override { Missing(); }
};

IAnalysisPrefDlg& MissingDialog() {
    static TMissingAnalysisPrefDlg dialog;
    return dialog;
}

} // namespace

TPort<IAnalysisPrefDlg>& AnalysisPrefDlgPort() {
    static TPort<IAnalysisPrefDlg> port(&MissingDialog);
    return port;
}

IAnalysisPrefDlg& AnalysisPrefDlg() {
    return AnalysisPrefDlgPort().Get();
}

// These readers have bodies instead of being pure virtual, so a dialog class can be compiled and
// shown before it overrides them.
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
