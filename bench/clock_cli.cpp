// The global-clock fit as a process of its own, for timing beside PAML's
// baseml on the same data (bench/clock_vs_baseml.sh):
//   clock_cli A.PHY TREE.NWK hky|gtr THREADS
// reads the alignment and the rooted topology, and builds the clock tree as
// the clock test does: starting branch lengths, the fit without the clock,
// then the clock tree under HKY+G4 or GTR+G4 (four gamma categories). Prints
// the log likelihood and the seconds the build took.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchData.h"
#include "core/TWorkerPool.h"
#include "likelihood/MLHKYModels.h"
#include "likelihood/MLNucModels.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

using namespace zelk;

int main(int argc, char** argv) {
    const std::string model = argc == 5 ? argv[3] : "";
    if (model != "hky" && model != "gtr") {
        std::fprintf(stderr, "usage: clock_cli A.PHY TREE.NWK hky|gtr THREADS\n");
        return 2;
    }
    std::vector<std::string> names, seqs;
    TTreeList trees;
    if (!bench::ReadAlignmentAndTree(argv[1], argv[2], names, seqs, trees))
        return 1;
    const auto threads = static_cast<std::int32_t>(std::atoi(argv[4]));
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<TGammaRateVariationModel> m;
    if (model == "hky")
        m = std::make_unique<THKYModel>(false, 4, 0.0L);
    else
        m = std::make_unique<TGTRModel>(false, 4, 0.0L);
    m->SetParamsFromSeqs(seqs);
    const std::int32_t n = trees.Items(0).NoOfOTUs();
    auto topology = std::make_unique<TTreeData>(n, true, false, false);
    topology->Assign(trees.Items(0));
    TMLAnalyzerSettings settings;
    settings.ProcessorCount = TWorkerPool::ProcessorCount();
    settings.NoOfThreads = threads;
    settings.IsGlobalClock = true;
    TMLTreeAnalyzer a(seqs, std::move(topology), std::move(m), std::move(settings));
    a.CreateMLTree();
    TTreeData clock(n, true, true, false);
    a.GetTreeData(clock);
    a.MakeClockTree(clock, 0, false);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("lnL %.6Lf clocks %d seconds %.3f\n", a.GetLogLikelihood(), a.FNoOfClocks, seconds);
    return 0;
}
