// Result windows for launcher tests: matrix windows that keep what they are
// given, browsers that keep the HTML, the lines of each result table a
// display prepared, all readable by the test, and an output dialog that
// answers Cancel. Installed for its own lifetime.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "results/MMatrixExport.h"
#include "results/ResultWindows.h"

namespace zelk {

class TKeptResultWindows final : public IResultWindowFactory {
public:
    class TKeptBrowser final : public IResultBrowser {
    public:
        explicit TKeptBrowser(TBrowserMode mode) : Mode(mode) {}
        void LoadHtml(const std::string& html) override { Html = html; }
        TBrowserMode Mode;
        std::string Html;
    };

    std::vector<std::unique_ptr<TStoredDisplayMatrixDlg>> Matrices;
    std::vector<std::unique_ptr<TKeptBrowser>> Browsers;

    IResultBrowser* OpenBrowserWindow(TBrowserMode mode) override {
        Browsers.push_back(std::make_unique<TKeptBrowser>(mode));
        return Browsers.back().get();
    }
    IDisplayMatrixDlg* CreateDisplayMatrixDlg() override {
        Matrices.push_back(std::make_unique<TStoredDisplayMatrixDlg>());
        return Matrices.back().get();
    }
    IWriteOutputDlg& WriteOutputDlg() override { return FHeadless.WriteOutputDlg(); }
    void TablePrepared(const TMatrixExport& table) override {
        Tables.push_back(table.PreparedTable ? table.PreparedTable->OutputList()
                                             : std::vector<std::string>{});
    }
    // The output lines of each prepared table, in order.
    std::vector<std::vector<std::string>> Tables;

    // The model of the only matrix window (null when there is not exactly one).
    TD_DisplayMatrix* OnlyModel() const {
        return Matrices.size() == 1 ? Matrices[0]->MatrixData() : nullptr;
    }

private:
    THeadlessResultWindowFactory FHeadless;
    TPort<IResultWindowFactory>::TScoped FInstalled{ResultWindowFactoryPort(), *this};
};

} // namespace zelk
