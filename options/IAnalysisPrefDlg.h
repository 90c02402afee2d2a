// The port through which the analysis information fills and shows the
// analysis-preferences dialog. The dialog implements it and the program's
// start-up installs its one instance; tests install a scripted one. The readers of the chosen
// options (the computing path) join this interface with the dialog's option reading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/MDistTreeDlgOption.h"
#include "core/TPort.h"

namespace zelk {

class TProcessPack;
class TDistPack;
class TTreePack;

class IAnalysisPrefDlg {
public:
    virtual ~IAnalysisPrefDlg() = default;

    // The option code and the request (not owned; null detaches it).
    virtual void SetAnalysisOption(TDistTreeDlgOption option) = 0;
    virtual void SetProcessPack(TProcessPack* request) = 0;
    // Data kind of the analysis.
    virtual void SetIsNucleotide(bool value) = 0;
    virtual void SetIsAmino(bool value) = 0;
    virtual void SetIsCoding(bool value) = 0;
    virtual void SetIsDistance(bool value) = 0;
    virtual void SetHasGroups(bool value) = 0;
    // Also clears the label list.
    virtual void SetHasLabels(bool value) = 0;
    virtual bool HasLabels() const = 0;
    // Adds one site-label character to the label list.
    virtual void AddLabel(char label) = 0;
    // Taxa to choose from for the three-taxa test.
    virtual void SetTaxaNames(const std::vector<std::string>& names) = 0;
    virtual void SetNoOfTaxa(int value) = 0;
    // Shows the dialog modally; answers the modal result (OK 1, Cancel 2,
    // Retry 4, Yes 6, No 7).
    virtual int ShowModal() = 0;

    // ---- The chosen options, read after OK (computing path only) ----
    // Until the dialog's option reading is joined to this port, each of these
    // raises "not yet implemented".
    // The option packs built from the rows by the OK button.
    virtual const TDistPack& DistPack() const;
    virtual const TTreePack& TreePack() const;
    // The summary lines of the chosen options.
    virtual std::vector<std::string> ChosenOptionsSummary() const;
    virtual bool IsCompleteDeletion() const;
    virtual bool IsPartialDeletion() const;
    virtual bool IsPairwiseDeletion() const;
    // -1 unless partial deletion.
    virtual std::int32_t SiteCoverageCutoff() const;
    // 1 first, 2 second, 4 third positions, 8 non-coding sites.
    virtual std::int32_t CodonPositionSet() const;
    virtual bool UseSelectedLabels() const;
    virtual bool UseUnlabelledSites() const;
    // Whether the label is ticked in the label list.
    virtual bool IsLabelChecked(char label) const;
    virtual std::int32_t BootstrapReplicates() const;
    virtual std::int32_t NumberOfThreads() const;
    virtual std::int32_t InitialTreeMethod() const;
    virtual std::int32_t ClockStringencyLevel() const;
    virtual bool MergeClockRates() const;
    virtual long double BranchSwapFilter() const;
    virtual bool UseRecoding() const;
    virtual std::string RecodeSchemeName() const;
    // Indexes into the analysis' taxa of the three taxa chosen for a
    // three-taxon test. The dialog hands back none (the list stays empty).
    virtual std::vector<std::int32_t> SelectedTestTaxa() const { return {}; }
};

// The port, and the one dialog of the program installed in it. While none is
// installed the setters do nothing and showing the dialog or reading its
// options raises "The analysis preferences dialog is not available.".
TPort<IAnalysisPrefDlg>& AnalysisPrefDlgPort();
IAnalysisPrefDlg& AnalysisPrefDlg();

} // namespace zelk
