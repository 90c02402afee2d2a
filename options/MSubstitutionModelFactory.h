// The substitution model of a likelihood analysis: the distance options the
// user chose (model, gamma rates, invariant sites) become the model choice of
// a likelihood run, and a ready model of the likelihood engine, its
// parameters set from the analysis' sequences.
#pragma once

#include <memory>

#include "likelihood/MLModelChoice.h"

namespace zelk {

class TAnalysisInfo;
class TGammaRateVariationModel;

// The choice of the analysis' options (GUI thread): sets the analysis'
// NoOfGammaCat (the pack's categories with gamma rates, else 1), the model the
// pack's DistModel names, invariant sites, MyNumThreadsToUse threads, and
// whether a model test without a model gets the nucleotide default.
TMLModelChoice SubstitutionModelChoice(TAnalysisInfo& analysis);

// The model of that choice (MakeSubstitutionModel), its parameters from
// MySeqStrings. With showStatus the reporter's "Status" row becomes "Setting
// model parameters" first, on the GUI thread (the caller may be a worker). A
// model test whose pack names no model gets Tamura-Nei (nucleotides) or JTT
// (proteins); otherwise no model applies: error 4523. Errors of the model
// reach the caller, and the half-made model is freed.
std::unique_ptr<TGammaRateVariationModel> CreateSubstitutionModel(TAnalysisInfo& analysis,
                                                                  bool showStatus);

} // namespace zelk
