// Tree viewers that keep what they are given (the analysis, the parsimony
// statistics) and count their showings; installed as the data-window
// factory while alive.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/MDataWindows.h"

namespace zelk {

class TKeptViewers final : public THeadlessDataWindowFactory {
public:
    class TViewer final : public ITreeViewForm {
    public:
        ICalibrationDlg& CalibrationDlg() override { return *FCalibration; }
        bool OpenNewickFile(const std::string&, bool) override { return false; }
        void ShowResults() override { ++Shown; }
        std::string ActiveTabName() const override { return {}; }
        std::string AncStateCaption() const override { return {}; }
        std::string BLenCaption() const override { return {}; }
        std::string StatPosCaption() const override { return {}; }
        std::string AnalysisType() const override { return {}; }
        int Shown = 0;

    private:
        std::unique_ptr<ICalibrationDlg> FCalibration =
            THeadlessDataWindowFactory().CreateCalibrationDlg();
    };
    ITreeViewForm* CreateTreeViewForm() override {
        Viewers.push_back(std::make_unique<TViewer>());
        return Viewers.back().get();
    }
    std::vector<std::unique_ptr<TViewer>> Viewers;

private:
    TPort<IDataWindowFactory>::TScoped FInstalled{DataWindowFactoryPort(), *this};
};

} // namespace zelk
