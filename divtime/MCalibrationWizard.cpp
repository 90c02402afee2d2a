/*
 * Builds the calibration list with the wizard, so Calibrations() never dereferences null.
 */
#include "divtime/MCalibrationWizard.h"

namespace zelk {

TCalibrationWizard::TCalibrationWizard() : FCalibrations(std::make_unique<TCalibrations>()) {}

TCalibrationWizard::~TCalibrationWizard() = default;

} // namespace zelk
