// Connects the main window's analysis actions to the common analysis handler.
#pragma once

#include <functional>

#include "app/options/MAnalysisActions.h"

class QWidget;

namespace zelk {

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

// For every row of the analysis-action table, the window's QAction of that
// object name (when it has one) runs the handler with its own caption. No
// exception leaves the slot: one that passes the handler is shown with
// ShowErrorMessage. The host must outlive the window's actions.
void ConnectAnalysisActions(QWidget& AWindow, IAnalysisActionHost& AHost);

} // namespace zelk
