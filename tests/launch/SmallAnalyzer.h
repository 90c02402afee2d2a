// A likelihood analyzer of four short aligned sequences on a given tree of
// four taxa, with its likelihood tree made (HKY, no rate classes); its model
// tells when it goes with the analyzer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "likelihood/MLHKYModels.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "tests/likelihood/MLSettingsFixture.h"
#include "trees/MTreeData.h"

namespace zelk {

class TWatchedHKYModel final : public THKYModel {
public:
    explicit TWatchedHKYModel(std::shared_ptr<bool> freed)
        : THKYModel(false, 1, 0.0L), FFreed(std::move(freed)) {}
    ~TWatchedHKYModel() override {
        if (FFreed)
            *FFreed = true;
    }

private:
    std::shared_ptr<bool> FFreed;
};

inline std::unique_ptr<TMLTreeAnalyzer>
MakeSmallAnalyzer(const TTreeData& tree, std::shared_ptr<bool> freed = nullptr,
                  TMLAnalyzerSettings settings = SettingsOf(2)) {
    const std::vector<std::string> seqs = {"ACGTTGCAACGTAGCTAGCTAACG", "ACGTTGCAACTTAGCTAGGTAACG",
                                           "ACGATGCAGCTTAGCAAGGTTACG", "TCGATGCAGCTTCGCAAGGATACC"};
    auto model = std::make_unique<TWatchedHKYModel>(std::move(freed));
    model->SetParamsFromSeqs(seqs);
    auto analyzer = std::make_unique<TMLTreeAnalyzer>(seqs, std::make_unique<TTreeData>(tree),
                                                      std::move(model), std::move(settings));
    analyzer->CreateMLTree();
    return analyzer;
}

// ((0,1),2),3 with branch lengths 0.1.
inline TTreeData FourTaxonTree() {
    TTreeData tree(4, true, false, false);
    tree.SetNode(0, 0, 1);
    tree.SetNode(1, 4, 2);
    tree.SetNode(2, 5, 3);
    for (std::int32_t j = 0; j < 6; ++j)
        tree.SetBLen(j, 0.1);
    return tree;
}

} // namespace zelk
