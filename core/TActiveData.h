// The one owner of the active data: the sequence and distance data sets, their
// explorer view states and the windows that go with them. The global names the
// rest of the system uses (D_InputSeqData, D_InputDistData, VS_SeqDataExplorer,
// VS_DistDataExplorer, V_SeqDataExplorer, V_DistDataExplorer, TaxaGpsDlg,
// GeneDomainDlg) are references to its slots, so a store fills a slot through
// its global name and every close goes through one sequence here.
//
// Close order, for each kind of data: its windows first (they show the data),
// then its view state, then its data set; sequence data before distance data.
// GUI thread only: workers take a snapshot instead (docs/ARCHITECTURE.md).
#pragma once

#include <memory>

namespace zelk {

class IDistDataExplorer;
class IGeneDomainDlg;
class ISeqDataExplorer;
class ITaxaGpsDlg;
class TD_InputDistdata;
class TD_InputSeqData;
class TVS_DistDataExplorer;
class TVS_SeqDataExplorer;

class TActiveData {
public:
    constexpr TActiveData() = default;
    // Closes everything, in the close order.
    ~TActiveData();
    TActiveData(const TActiveData&) = delete;
    TActiveData& operator=(const TActiveData&) = delete;

    // The genes/domains and taxa/groups dialogs and both explorer windows, in
    // that order; the view states and data sets stay.
    void CloseWindows();
    // The genes/domains dialog, the taxa/groups dialog, the sequence explorer
    // window, its view state and the sequence data set.
    void CloseSeqData();
    // The taxa/groups dialog, the distance explorer window, its view state and
    // the distance data set.
    void CloseDistData();
    // Both of the above, sequence data first. Closing what is closed does nothing.
    void CloseAll();

    // Data tests on the data sets themselves.
    bool HasSequenceData() const;
    bool HasDistanceData() const;
    bool IsNucleotideData() const;
    bool IsAminoAcidData() const;
    // Nucleotide data that are protein-coding.
    bool IsCodingData() const;

    // The slots behind the global names.
    constexpr std::unique_ptr<TD_InputSeqData>& SeqData() { return FSeqData; }
    constexpr std::unique_ptr<TD_InputDistdata>& DistData() { return FDistData; }
    constexpr std::unique_ptr<TVS_SeqDataExplorer>& SeqViewState() { return FSeqViewState; }
    constexpr std::unique_ptr<TVS_DistDataExplorer>& DistViewState() { return FDistViewState; }
    constexpr std::unique_ptr<ITaxaGpsDlg>& TaxaGpsWindow() { return FTaxaGpsDlg; }
    constexpr std::unique_ptr<IGeneDomainDlg>& GeneDomainWindow() { return FGeneDomainDlg; }
    constexpr std::unique_ptr<ISeqDataExplorer>& SeqExplorer() { return FSeqExplorer; }
    constexpr std::unique_ptr<IDistDataExplorer>& DistExplorer() { return FDistExplorer; }

private:
    std::unique_ptr<ITaxaGpsDlg> FTaxaGpsDlg;
    std::unique_ptr<IGeneDomainDlg> FGeneDomainDlg;
    std::unique_ptr<ISeqDataExplorer> FSeqExplorer;
    std::unique_ptr<IDistDataExplorer> FDistExplorer;
    std::unique_ptr<TVS_SeqDataExplorer> FSeqViewState;
    std::unique_ptr<TVS_DistDataExplorer> FDistViewState;
    std::unique_ptr<TD_InputSeqData> FSeqData;
    std::unique_ptr<TD_InputDistdata> FDistData;
};

// The active data of the program.
TActiveData& ActiveData();

} // namespace zelk
