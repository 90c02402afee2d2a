#include "likelihood/MLModels.h"

namespace zelk {

std::unique_ptr<TGammaRateVariationModel>
CopySubstitutionModel(const TGammaRateVariationModel* model) {
    if (model == nullptr)
        return nullptr;
    return nullptr;
}

} // namespace zelk
