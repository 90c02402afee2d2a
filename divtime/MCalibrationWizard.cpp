#include "MCalibrationWizard.h"

TCalibrationWizard::TCalibrationWizard() : FCalibrations(std::make_unique<TCalibrations>()) {}

TCalibrationWizard::~TCalibrationWizard() = default;
