/*
 * Keeps one object whose owning slots are bound to global references, so a pointer stored through
 * a global name is the same one the close methods reset and the data tests read. Resetting an
 * empty slot does nothing, which lets the close methods overlap and be repeated.
 */
#include "core/TActiveData.h"

#include "core/MD_InputDistData.h"
#include "core/MD_InputSeqData.h"
#include "core/MDataWindows.h"
#include "core/MVS_DistDataExplorer.h"
#include "core/MVS_SeqDataExplorer.h"

namespace zelk {

namespace {
// Constant-initialised, so the global names below are bound before any
// dynamic initialiser of any unit runs.
constinit TActiveData active;
} // namespace

// The slot accessors are constexpr for these bindings; constinit makes the build fail if one ever
// needed code at start-up.
constinit std::unique_ptr<TD_InputSeqData>& D_InputSeqData = active.SeqData();
constinit std::unique_ptr<TD_InputDistdata>& D_InputDistData = active.DistData();
constinit std::unique_ptr<TVS_SeqDataExplorer>& VS_SeqDataExplorer = active.SeqViewState();
constinit std::unique_ptr<TVS_DistDataExplorer>& VS_DistDataExplorer = active.DistViewState();
constinit std::unique_ptr<ITaxaGpsDlg>& TaxaGpsDlg = active.TaxaGpsWindow();
constinit std::unique_ptr<IGeneDomainDlg>& GeneDomainDlg = active.GeneDomainWindow();
constinit std::unique_ptr<ISeqDataExplorer>& V_SeqDataExplorer = active.SeqExplorer();
constinit std::unique_ptr<IDistDataExplorer>& V_DistDataExplorer = active.DistExplorer();

TActiveData& ActiveData() {
    return active;
}

TActiveData::~TActiveData() {
    // Without this call the members would go in reverse order of declaration, the data sets before
    // the windows that show them.
    CloseAll();
}

void TActiveData::CloseWindows() {
    FGeneDomainDlg.reset();
    FTaxaGpsDlg.reset();
    FSeqExplorer.reset();
    FDistExplorer.reset();
}

void TActiveData::CloseSeqData() {
    FGeneDomainDlg.reset();
    // This dialog serves both kinds of data, so it closes here even when distance data stay
    // loaded.
    FTaxaGpsDlg.reset();
    FSeqExplorer.reset();
    FSeqViewState.reset();
    FSeqData.reset();
}

void TActiveData::CloseDistData() {
    FTaxaGpsDlg.reset();
    FDistExplorer.reset();
    FDistViewState.reset();
    FDistData.reset();
}

void TActiveData::CloseAll() {
    CloseSeqData();
    CloseDistData();
}

bool TActiveData::HasSequenceData() const {
    return FSeqData != nullptr;
}

bool TActiveData::HasDistanceData() const {
    return FDistData != nullptr;
}

bool TActiveData::IsNucleotideData() const {
    return FSeqData != nullptr && FSeqData->IsNuc;
}

bool TActiveData::IsAminoAcidData() const {
    return FSeqData != nullptr && FSeqData->IsAmino;
}

bool TActiveData::IsCodingData() const {
    return FSeqData != nullptr && FSeqData->IsNuc && FSeqData->IsCoding;
}

} // namespace zelk
