// The concrete substitution models and the model-copy factory that gives each
// worker thread a private model of the same class and state.
#pragma once

#include <memory>

#include "likelihood/MLGammaModel.h"
#include "likelihood/MLHKYModels.h"
#include "likelihood/MLNucModels.h"
#include "likelihood/MLProteinModels.h"

namespace zelk {

// A new model of the same most-derived class as model, created with its
// UseInvar, NoOfRates and Gamma (and UseFreq for protein models) and given its
// whole state by Assign; null for a null model or a class the factory does not
// list. Subclasses are tested before their bases. The caller owns the copy.
std::unique_ptr<TGammaRateVariationModel>
CopySubstitutionModel(const TGammaRateVariationModel* model);

} // namespace zelk
