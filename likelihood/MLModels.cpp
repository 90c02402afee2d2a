/*
 * Clones a substitution model whose exact class is known only at run time. The data type picks a
 * list of candidate classes, the candidates are tried in turn with a dynamic_cast, and the first
 * that matches is built anew and filled by Assign.
 */
#include "likelihood/MLModels.h"

namespace zelk {

namespace {

template <typename T>
std::unique_ptr<TGammaRateVariationModel> CopyAs(const TGammaRateVariationModel& source) {
    // The cast also succeeds for a class derived from T, so the order of the candidates decides
    // which class the copy gets.
    if (dynamic_cast<const T*>(&source) == nullptr)
        return nullptr;
    std::unique_ptr<TGammaRateVariationModel> copy;
    if constexpr (std::is_same_v<TProteinGTRModel, T>)
        copy = std::make_unique<T>(source.UseInvar, source.NoOfRates, source.Gamma);
    else if constexpr (std::is_base_of_v<TProteinMatrixModel, T>)
        copy = std::make_unique<T>(source.UseInvar,
                                   static_cast<const TProteinMatrixModel&>(source).UseFreq,
                                   source.NoOfRates, source.Gamma);
    else
        copy = std::make_unique<T>(source.UseInvar, source.NoOfRates, source.Gamma);
    copy->Assign(source);
    return copy;
}

template <typename... T>
std::unique_ptr<TGammaRateVariationModel> CopyFirstOf(const TGammaRateVariationModel& source) {
    // The fold stops at the first non-null copy; with no match it ends null.
    std::unique_ptr<TGammaRateVariationModel> copy;
    ((copy = CopyAs<T>(source)) || ...);
    return copy;
}

} // namespace

std::unique_ptr<TGammaRateVariationModel>
CopySubstitutionModel(const TGammaRateVariationModel* model) {
    if (model == nullptr)
        return nullptr;
    if (model->DataType == TSeqDataType::Protein)
        return CopyFirstOf<TDayhoffModel, TJTTModel, TWAGModel, TLGModel, TmtREV24Model,
                           TcpREVModel, TrtREVModel, TPoissonModel, TProteinGTRModel>(*model);
    return CopyFirstOf<TJCModel, TK2Model, TT3Model, THKYModel, TTN93Model, TGTRModel>(*model);
}

} // namespace zelk
