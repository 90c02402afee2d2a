// Tree viewers that keep what they are given (the analysis, the parsimony
// statistics) and count their showings, and a tree input form that accepts a
// Newick file whose taxa are the expected ones (else it is cancelled), or,
// with AcceptAnyTree, any file as it stands (a form more lenient than the
// launchers' tree list); installed as the data-window factory while alive.
#pragma once

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/MDataWindows.h"
#include "trees/MTreeList.h"

namespace zelk {

class TKeptViewers final : public THeadlessDataWindowFactory {
public:
    class TFileTreeInputForm final : public ITreeInputForm {
    public:
        explicit TFileTreeInputForm(bool acceptAny) : FAcceptAny(acceptAny) {}
        void SetOtuNames(const std::vector<std::string>& names) override { FNames = names; }
        bool OpenTreeFile(const std::string& fileName) override {
            std::ifstream in(fileName, std::ios::binary);
            FTree.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // The tree's text, as a form gives it: without the line end.
            while (!FTree.empty() && (FTree.back() == '\n' || FTree.back() == '\r'))
                FTree.pop_back();
            FFile = fileName;
            // The taxa matched as the launchers' tree list matches them.
            TTreeList list;
            return !FTree.empty() && (FAcceptAny || list.ImportFromNewick(FTree, &FNames));
        }
        TModalResult ShowModal() override { return mrCancel; }
        void GetTreeResult(std::string& tree, std::string& treeFileName) override {
            tree = FTree;
            treeFileName = FFile;
        }

    private:
        bool FAcceptAny;
        std::vector<std::string> FNames;
        std::string FTree, FFile;
    };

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
    std::unique_ptr<ITreeInputForm> CreateTreeInputForm() override {
        return std::make_unique<TFileTreeInputForm>(AcceptAnyTree);
    }
    std::vector<std::unique_ptr<TViewer>> Viewers;
    bool AcceptAnyTree = false;

private:
    TPort<IDataWindowFactory>::TScoped FInstalled{DataWindowFactoryPort(), *this};
};

} // namespace zelk
