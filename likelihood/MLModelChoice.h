// The substitution model a likelihood run fits, as its options chose it: a
// value the launcher makes on the GUI thread, from which the run makes the
// model on its own thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/MDistTypes.h"

namespace zelk {

class TGammaRateVariationModel;

struct TMLModelChoice {
    // The model the options name (gdJukesCantor .. gdLGPi); gdNone: none.
    TDistType Model = gdNone;
    bool Invar = false;
    // The rate categories: the gamma categories, 1 without rate variation.
    std::int32_t Rates = 1;
    std::int32_t Threads = 1;
    // Without a named model a model test gets Tamura-Nei (nucleotide data)
    // or JTT (amino acids); any other run has no model.
    bool ModelTest = false;
    bool Nucleotide = false;
    // False when the analysis has no distance options at all.
    bool HasOptions = true;
};

// The chosen model with its parameters set from seqs and its thread count.
// No applicable model (or no options): the error "Programming bug, as no
// applicable model is transmitted" (4523). Errors of the model reach the
// caller.
std::unique_ptr<TGammaRateVariationModel>
MakeSubstitutionModel(const TMLModelChoice& choice, const std::vector<std::string>& seqs);

} // namespace zelk
