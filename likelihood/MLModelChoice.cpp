/*
 * Turns the options' model choice into a ready substitution model. MakeSubstitutionModel checks
 * that options exist, lets ModelOf pick and construct the class, then sets the parameters from the
 * sequences and lastly the thread count. The caller owns the result; an exception on the way
 * destroys the half-prepared model.
 */
#include "likelihood/MLModelChoice.h"

#include "core/ZelkUtils_NV.h"
#include "likelihood/MLHKYModels.h"
#include "likelihood/MLNucModels.h"
#include "likelihood/MLProteinModels.h"

namespace zelk {

namespace {

// A protein matrix model, with or without the data's amino-acid frequencies.
template <class TModel>
std::unique_ptr<TGammaRateVariationModel> Protein(bool invar, bool useFreq, std::int32_t rates) {
    return std::make_unique<TModel>(invar, useFreq, rates, 0.0L);
}

template <class TModel>
std::unique_ptr<TGammaRateVariationModel> Nucleotide(bool invar, std::int32_t rates) {
    // The final 0 leaves the gamma shape unset, which is what makes THKYModel::SetParamsFromSeqs
    // estimate it when there are at least two rate categories.
    return std::make_unique<TModel>(invar, rates, 0.0L);
}

// The attribute lets ModelOf end on this call without a return value, so RaiseErrorMessage must
// not come back.
[[noreturn]] void NoApplicableModel() {
    RaiseErrorMessage(HC_Unexpected_Error,
                      "Programming bug, as no applicable model is transmitted");
}

std::unique_ptr<TGammaRateVariationModel> ModelOf(const TMLModelChoice& c,
                                                  const std::vector<std::string>& seqs) {
    const bool invar = c.Invar;
    const std::int32_t rates = c.Rates;
    // The protein matrices serve two cases each, and the second asks for the data's amino-acid
    // frequencies. gdEqualInput follows that pattern too: it is TPoissonModel with useFreq true.
    switch (c.Model) {
    case gdJukesCantor:
        return Nucleotide<TJCModel>(invar, rates);
    case gdKimura2para:
        return Nucleotide<TK2Model>(invar, rates);
    case gdTamura:
        return Nucleotide<TT3Model>(invar, rates);
    case gdHKY:
        return Nucleotide<THKYModel>(invar, rates);
    case gdREV:
        return Nucleotide<TGTRModel>(invar, rates);
    case gdTamuraNei:
        return Nucleotide<TTN93Model>(invar, rates);
    case gdPoisson:
        return Protein<TPoissonModel>(invar, false, rates);
    case gdEqualInput:
        return Protein<TPoissonModel>(invar, true, rates);
    case gdJones:
        return Protein<TJTTModel>(invar, false, rates);
    case gdJonesPi:
        return Protein<TJTTModel>(invar, true, rates);
    case gdDayhoff:
        return Protein<TDayhoffModel>(invar, false, rates);
    case gdDayhoffPi:
        return Protein<TDayhoffModel>(invar, true, rates);
    case gdMtRev24:
        return Protein<TmtREV24Model>(invar, false, rates);
    case gdMtRev24Pi:
        return Protein<TmtREV24Model>(invar, true, rates);
    case gdCpRev:
        return Protein<TcpREVModel>(invar, false, rates);
    case gdCpRevPi:
        return Protein<TcpREVModel>(invar, true, rates);
    case gdRtRev:
        return Protein<TrtREVModel>(invar, false, rates);
    case gdRtRevPi:
        return Protein<TrtREVModel>(invar, true, rates);
    case gdWAG:
        return Protein<TWAGModel>(invar, false, rates);
    case gdWAGPi:
        return Protein<TWAGModel>(invar, true, rates);
    case gdLG:
        return Protein<TLGModel>(invar, false, rates);
    case gdLGPi:
        return Protein<TLGModel>(invar, true, rates);
    default:
        break;
    }
    // Reached only when no case above matched, so a named model takes precedence over the model
    // test's default.
    if (c.ModelTest && c.Nucleotide) {
        auto model = Nucleotide<TTN93Model>(invar, rates);
        model->SetParamsFromSeqs(seqs);
        return model;
    }
    if (c.ModelTest)
        return Protein<TJTTModel>(invar, false, rates);
    NoApplicableModel();
}

} // namespace

std::unique_ptr<TGammaRateVariationModel>
MakeSubstitutionModel(const TMLModelChoice& choice, const std::vector<std::string>& seqs) {
    if (!choice.HasOptions)
        NoApplicableModel();
    auto model = ModelOf(choice, seqs);
    model->SetParamsFromSeqs(seqs);
    // Set last, so the parameter estimation above runs with the thread count the model already
    // had.
    model->NoOfThreads = choice.Threads;
    return model;
}

} // namespace zelk
