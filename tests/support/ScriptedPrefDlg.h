// A scripted analysis-preferences dialog for tests: records every setter
// call in order, answers ShowModal from a queue (Cancel when it runs out) and
// answers the chosen-option queries from its public fields.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/ZelkUI.h"
#include "options/IAnalysisPrefDlg.h"
#include "options/MDistPack.h"
#include "options/MTreePack.h"

namespace zelk {

// Installed in AnalysisPrefDlgPort for its own lifetime.
class TScriptedPrefDlg final : public IAnalysisPrefDlg {
public:
    // Setters with a bool log it as 1 or 0, SetNoOfTaxa logs its number, and the others log the
    // bare name and keep their value in a field below. AddLabel leaves no entry here.
    std::vector<std::string> Calls; // e.g. "SetIsDistance(1)", "ShowModal"
    std::deque<int> Results;
    // Runs at each ShowModal, before the answer is taken.
    std::function<void()> OnShow;

    // The pointer given last, not owned: it may be null, and it is good only as long as the
    // caller's pack lives.
    TProcessPack* Request = nullptr;
    TDistTreeDlgOption Option = dtdoUnknown;
    bool Labels = false;
    // The characters added since the last SetHasLabels call, in order, duplicates kept.
    std::string LabelList;
    std::vector<std::string> TaxaNames;

    // Chosen options.
    TDistPack Dist;
    TTreePack Tree;
    std::vector<std::string> Summary;
    bool CompleteDeletion = false, PartialDeletion = false, PairwiseDeletion = false;
    int Cutoff = -1;
    int CodonPositions = 0;
    bool SelectedLabels = false, UnlabelledSites = false;
    // Each character is one checked label: "ab" checks 'a' and 'b'. It is not compared with
    // LabelList, so a test can check a label that was not added.
    std::string CheckedLabels;
    int Threads = 1, InitialTree = 4, Stringency = 4, BootReps = 0;
    bool Merge = false, Recoding = false;
    std::string RecodeName;
    long double SwapFilter = -1.0L;
    std::vector<std::int32_t> TestTaxa;

    void SetAnalysisOption(TDistTreeDlgOption option) override {
        Option = option;
        Calls.push_back("SetAnalysisOption");
    }
    void SetProcessPack(TProcessPack* request) override {
        Request = request;
        Calls.push_back(request ? "SetProcessPack" : "SetProcessPack(null)");
    }
    void SetIsNucleotide(bool v) override { Record("SetIsNucleotide", v); }
    void SetIsAmino(bool v) override { Record("SetIsAmino", v); }
    void SetIsCoding(bool v) override { Record("SetIsCoding", v); }
    void SetIsDistance(bool v) override { Record("SetIsDistance", v); }
    void SetHasGroups(bool v) override { Record("SetHasGroups", v); }
    // Clears the list even when v is true, so labels added before this call are lost; AddLabel has
    // to follow it.
    void SetHasLabels(bool v) override {
        Labels = v;
        LabelList.clear();
        Record("SetHasLabels", v);
    }
    bool HasLabels() const override { return Labels; }
    void AddLabel(char label) override { LabelList += label; }
    void SetTaxaNames(const std::vector<std::string>& names) override {
        TaxaNames = names;
        Calls.push_back("SetTaxaNames");
    }
    // The number is kept only in the text of Calls, for example "SetNoOfTaxa(12)".
    void SetNoOfTaxa(int value) override {
        Calls.push_back("SetNoOfTaxa(" + std::to_string(value) + ")");
    }
    int ShowModal() override {
        Calls.push_back("ShowModal");
        // The call is already logged and the queue not yet read, so OnShow can still push the
        // answer for this showing or set the chosen options. With Results = {mrOk}, the first
        // showing returns mrOk and the second mrCancel.
        if (OnShow)
            OnShow();
        if (Results.empty())
            return mrCancel;
        const int r = Results.front();
        Results.pop_front();
        return r;
    }

    // Returns a reference to the public field, so a later change to Dist shows through a reference
    // the caller kept; TreePack works the same way.
    const TDistPack& DistPack() const override { return Dist; }
    const TTreePack& TreePack() const override { return Tree; }
    std::vector<std::string> ChosenOptionsSummary() const override { return Summary; }
    bool IsCompleteDeletion() const override { return CompleteDeletion; }
    bool IsPartialDeletion() const override { return PartialDeletion; }
    bool IsPairwiseDeletion() const override { return PairwiseDeletion; }
    std::int32_t SiteCoverageCutoff() const override { return Cutoff; }
    std::int32_t CodonPositionSet() const override { return CodonPositions; }
    bool UseSelectedLabels() const override { return SelectedLabels; }
    bool UseUnlabelledSites() const override { return UnlabelledSites; }
    bool IsLabelChecked(char label) const override {
        return CheckedLabels.find(label) != std::string::npos;
    }
    std::int32_t BootstrapReplicates() const override { return BootReps; }
    std::int32_t NumberOfThreads() const override { return Threads; }
    std::int32_t InitialTreeMethod() const override { return InitialTree; }
    std::int32_t ClockStringencyLevel() const override { return Stringency; }
    bool MergeClockRates() const override { return Merge; }
    long double BranchSwapFilter() const override { return SwapFilter; }
    bool UseRecoding() const override { return Recoding; }
    std::string RecodeSchemeName() const override { return RecodeName; }
    std::vector<std::int32_t> SelectedTestTaxa() const override { return TestTaxa; }

    // Counts the exact entries ShowModal logs, so clearing Calls also resets this count.
    int ShowCount() const {
        int n = 0;
        for (const std::string& c : Calls)
            n += c == "ShowModal";
        return n;
    }

private:
    // Builds the entry tests compare with: Record("SetIsAmino", true) logs "SetIsAmino(1)".
    void Record(const char* name, bool v) {
        Calls.push_back(std::string(name) + "(" + (v ? "1" : "0") + ")");
    }

    // Declared last so that the dialog goes into the port after the fields above are built, and is
    // taken out before they are destroyed.
    TPort<IAnalysisPrefDlg>::TScoped FInstalled{AnalysisPrefDlgPort(), *this};
};

} // namespace zelk
