// Divergence-time calibrations: the owning list of one run's calibrations.
// Only the list itself exists so far, and it holds no entries; the calibration
// records, their file format and their checks join it with the
// divergence-time analyses.
#pragma once

#include <cstdint>

namespace zelk {

class TCalibrations {
public:
    std::int32_t Count() const { return 0; }
};

} // namespace zelk
