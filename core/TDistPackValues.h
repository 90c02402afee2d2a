// What a distance estimator reads of the distance options: the types the pack
// holds, the method it names and its numbers. The application's option pack
// fills one (DistPackValues in options/MDistPack.h), so the estimators
// need nothing of the application shell.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/MDistTypes.h"

namespace zelk {

struct TDistPackValues {
    // Every type held, in the pack's order.
    std::vector<TDistType> Types;
    TDistType ComputationType = gdNone;
    TDistType DistModel = gdNone;
    TDistType DistCorrection = gdNone;
    TDistType DistComponent = gdNone;
    TDistType VarType = gdNone;
    // Bootstrap replicates, also the Monte Carlo replicates of the
    // disparity-index test.
    std::int32_t BootReps = 1000;
    std::int32_t RandSeed = 1;
    // 0 means not given.
    double GammaParameter = 0.0;
    // Ina's transition/transversion ratio R.
    double InaRValue = -1.0;

    bool HasDistType(TDistType t) const {
        return t != gdNone && std::find(Types.begin(), Types.end(), t) != Types.end();
    }
};

} // namespace zelk
