// The substitution model of a likelihood analysis: the distance options the
// user chose (model, gamma rates, invariant sites) become a ready model of the
// likelihood engine, its parameters set from the analysis' sequences.
#pragma once

#include <memory>

namespace zelk {

class TAnalysisInfo;
class TGammaRateVariationModel;

// Sets the analysis' NoOfGammaCat (the pack's categories with gamma rates,
// else 1), creates the model the pack's DistModel names, sets its parameters
// from MySeqStrings and gives it MyNumThreadsToUse threads. With showStatus
// the reporter's "Status" row becomes "Setting model parameters" first, on
// the GUI thread (the caller is usually a worker). A model test whose pack
// names no model gets Tamura-Nei (nucleotides) or JTT (proteins); otherwise
// no model applies: error 4523. Errors of the model reach the caller, and the
// half-made model is freed.
std::unique_ptr<TGammaRateVariationModel> CreateSubstitutionModel(TAnalysisInfo& analysis,
                                                                  bool showStatus);

} // namespace zelk
