// The calibration wizard drives the set-up of a likelihood RelTime analysis.
// The main window creates one on the first likelihood RelTime request, keeps
// it for the rest of the run and hands it to the request. So far it holds its
// (empty) calibration list; the set-up steps join it with the RelTime analyses.
#pragma once

#include <memory>

#include "divtime/MCalibrationData.h"

namespace zelk {

class TCalibrationWizard {
public:
    TCalibrationWizard();
    ~TCalibrationWizard();
    TCalibrationWizard(const TCalibrationWizard&) = delete;
    TCalibrationWizard& operator=(const TCalibrationWizard&) = delete;

    TCalibrations& Calibrations() { return *FCalibrations; }
    const TCalibrations& Calibrations() const { return *FCalibrations; }

private:
    std::unique_ptr<TCalibrations> FCalibrations;
};

} // namespace zelk
