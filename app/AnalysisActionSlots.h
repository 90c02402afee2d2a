// Connects the main window's analysis actions to the common analysis handler.
#pragma once

#include <array>
#include <functional>

#include "options/MAnalysisActions.h"

class QAction;

namespace zelk {

// The window's analysis actions, indexed by their catalogue id.
using TAnalysisQActions = std::array<QAction*, AnalysisActionCount>;

// The handler's view of a window given by two calls.
class TAnalysisActionHost final : public IAnalysisActionHost {
public:
    TAnalysisActionHost(std::function<void()> ARequestCodingData,
                        std::function<TCalibrationWizard*()> ACalibrationWizard)
        : FRequestCodingData(std::move(ARequestCodingData)),
          FCalibrationWizard(std::move(ACalibrationWizard)) {}
    void RequestCodingData() override { FRequestCodingData(); }
    TCalibrationWizard* CalibrationWizard() override { return FCalibrationWizard(); }

private:
    std::function<void()> FRequestCodingData;
    std::function<TCalibrationWizard*()> FCalibrationWizard;
};

// For every row of the catalogue, its QAction runs the handler with its own
// caption. No exception leaves the slot: one that passes the handler is shown
// with ShowErrorMessage. The host must outlive the actions.
void ConnectAnalysisActions(const TAnalysisQActions& AActions, IAnalysisActionHost& AHost);

} // namespace zelk
