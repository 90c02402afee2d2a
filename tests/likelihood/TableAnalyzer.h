// A likelihood analyzer of four taxa, ((0, 1) 4, (2, 3) 5) 6, whose
// likelihood tree holds hand-set clock values: the fixture of the node-table
// tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "likelihood/MLModels.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "tests/likelihood/MLSettingsFixture.h"
#include "trees/MTreeData.h"

namespace zelk::test {

// Rates 0.1234567891, 0, 1.5, 2 at the tips and 1 inside, heights 0.25, 0.1
// and 0.5 inside, rate variances 0.0001, node 4 with height variance 0.0004
// and half its sites covered, time factor 10.
inline std::unique_ptr<TMLTreeAnalyzer> TableAnalyzer() {
    const std::vector<std::string> seqs = {"ACGTACGTACGT", "ACGTACGTTCGT", "ACGAACGTACCT",
                                           "ACGAACCTACCT"};
    auto model = std::make_unique<TJCModel>(false, 1, 0.0L);
    model->SetParamsFromSeqs(seqs);
    auto rec = std::make_unique<TTreeData>(4, true, false, false);
    rec->SetNode(0, 0, 1);
    rec->SetNode(1, 2, 3);
    rec->SetNode(2, 4, 5);
    auto a =
        std::make_unique<TMLTreeAnalyzer>(seqs, std::move(rec), std::move(model), SettingsOf(1));
    a->CreateMLTree();
    TMLTree& t = *a->MLTree;
    const long double rates[] = {0.1234567891L, 0.0L, 1.5L, 2.0L, 1.0L, 1.0L, 1.0L};
    const long double heights[] = {0, 0, 0, 0, 0.25L, 0.1L, 0.5L};
    for (std::size_t i = 0; i < 7; ++i) {
        t.Node[i]->rate = rates[i];
        t.Node[i]->height = heights[i];
        t.Node[i]->vr = 0.0001L;
    }
    t.Node[4]->vh = 0.0004L;
    t.Node[4]->DataCoverage = 0.5;
    t.TimeFactor = 10;
    return a;
}

} // namespace zelk::test
