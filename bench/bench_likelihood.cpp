// The likelihood tree: the log likelihood of generated alignments of growing
// numbers of taxa and sites (DNA under GTR+G4, protein under WAG+G5), so its
// cost is seen to grow linearly in taxa and in site patterns.
//
// Besides the Google Benchmark run the program has two whole-process modes:
//   bench_likelihood --fit A.PHY T.NWK MODEL THREADS   fits branch lengths and
//       the model (GTR+G4, HKY+G4, JC, WAG+G4, ...) on the fixed topology of
//       T.NWK and prints the log likelihood and the time; for timing beside
//       iqtree2 -s A.PHY -te T.NWK -m MODEL -T 1 (data from
//       tools/likelihood/make_bench_data.R, script tools/likelihood/fit_vs_iqtree.sh)
//   bench_likelihood --memory TAXA SITES THREADS ROUNDS [MODEL]  one Optimize
//       (ROUNDS rounds at most) of a generated protein alignment under MODEL
//       (WAG+G5 unless named; JTT+G4, LG+G4, ...), what the nodes hold and
//       the peak resident memory
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchData.h"
#include "likelihood/MLHKYModels.h"
#include "likelihood/MLNucModels.h"
#include "likelihood/MLProteinModels.h"
#include "likelihood/MLTree.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

using namespace zelk;
using namespace zelk::bench;

namespace {

std::unique_ptr<TGammaRateVariationModel> ModelFor(const std::string& name) {
    const bool g4 = name.find("+G4") != std::string::npos;
    const bool g5 = name.find("+G5") != std::string::npos;
    const bool inv = name.find("+I") != std::string::npos;
    const bool f = name.find("+F") != std::string::npos;
    const std::int32_t k = g4 ? 4 : g5 ? 5 : 1;
    const std::string base = name.substr(0, name.find('+'));
    if (base == "GTR")
        return std::make_unique<TGTRModel>(inv, k, 0.0L);
    if (base == "TN93")
        return std::make_unique<TTN93Model>(inv, k, 0.0L);
    if (base == "HKY")
        return std::make_unique<THKYModel>(inv, k, 0.0L);
    if (base == "K2")
        return std::make_unique<TK2Model>(inv, k, 0.0L);
    if (base == "JC")
        return std::make_unique<TJCModel>(inv, k, 0.0L);
    if (base == "WAG")
        return std::make_unique<TWAGModel>(inv, f, k, 0.0L);
    if (base == "LG")
        return std::make_unique<TLGModel>(inv, f, k, 0.0L);
    if (base == "JTT")
        return std::make_unique<TJTTModel>(inv, f, k, 0.0L);
    return nullptr;
}

struct TCase {
    std::vector<std::string> seqs;
    TTreeData tree{2, true, false, true};
    std::unique_ptr<TGammaRateVariationModel> model;
    std::unique_ptr<TMLTree> ml;
};

std::unique_ptr<TCase> MakeCase(std::int32_t taxa, std::int32_t sites, bool protein,
                                const std::string& modelName = "") {
    auto c = std::make_unique<TCase>();
    std::mt19937 rng(static_cast<std::uint32_t>(taxa * 100003 + sites));
    c->tree = RandomTree(taxa, rng);
    c->seqs = Evolve(c->tree, sites, protein ? "ARNDCQEGHILKMFPSTWYV" : "ACGT", rng);
    c->model = ModelFor(!modelName.empty() ? modelName : protein ? "WAG+G5" : "GTR+G4");
    c->model->SetParamsFromSeqs(c->seqs);
    c->model->Gamma = 0.5L;
    c->model->UpdateRates();
    c->ml = std::make_unique<TMLTree>(c->seqs, c->tree, *c->model);
    c->ml->Initialize(false);
    return c;
}

// threads 0: the tree's own count (the processors).
void BM_LogLikelihood(benchmark::State& state, bool protein, std::int32_t threads) {
    auto c = MakeCase(static_cast<std::int32_t>(state.range(0)),
                      static_cast<std::int32_t>(state.range(1)), protein);
    if (threads > 0)
        c->ml->NoOfThreads = threads;
    long double lnl = 0;
    for (auto _ : state) {
        lnl = c->ml->ComputeLogLikelihood();
        benchmark::DoNotOptimize(lnl);
    }
    std::int64_t rows = 0;
    for (const auto& node : c->ml->Node)
        if (node && !node->HasTipShape())
            rows += node->Des1Map.NoOfRows() + node->Des2Map.NoOfRows();
    state.counters["patterns"] = c->ml->Root->UpMap.NoOfRows();
    // Child partial rows computed per evaluation: the work the time follows.
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["ns_per_row"] = benchmark::Counter(
        static_cast<double>(rows),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void DnaArgs(benchmark::internal::Benchmark* b) {
    for (const int n : {50, 100, 200, 400, 800})
        b->Args({n, 1000});
    for (const int s : {5000, 20000})
        b->Args({100, s});
    b->Unit(benchmark::kMillisecond);
}
void ProteinArgs(benchmark::internal::Benchmark* b) {
    for (const int n : {50, 100, 200})
        b->Args({n, 1000});
    for (const int s : {5000})
        b->Args({100, s});
    b->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(BM_LogLikelihood, DnaGTRG4, false, 0)->Apply(DnaArgs);
BENCHMARK_CAPTURE(BM_LogLikelihood, ProteinWAGG5, true, 0)->Apply(ProteinArgs);
// On one thread: the cost of the kernels and sums alone, which a loaded
// machine disturbs far less than the threads' hand-offs.
BENCHMARK_CAPTURE(BM_LogLikelihood, DnaGTRG4OneThread, false, 1)->Apply(DnaArgs);
BENCHMARK_CAPTURE(BM_LogLikelihood, ProteinWAGG5OneThread, true, 1)->Apply(ProteinArgs);

double PeakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

int Fit(const char* phy, const char* nwk, const std::string& modelName, std::int32_t threads) {
    std::vector<std::string> names, seqs;
    TTreeList list;
    if (!ReadAlignmentAndTree(phy, nwk, names, seqs, list))
        return 1;
    auto model = ModelFor(modelName);
    if (!model) {
        std::fprintf(stderr, "unknown model %s\n", modelName.c_str());
        return 1;
    }
    const auto t0 = std::chrono::steady_clock::now();
    model->SetParamsFromSeqs(seqs);
    TMLTree tree(seqs, list.Items(0), *model);
    tree.NoOfThreads = threads;
    tree.Optimize({}, "");
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%s lnL %.4Lf (%La)  %.2f s  %d threads  peak RSS %.0f MiB\n", modelName.c_str(),
                tree.LogLikelihood, tree.LogLikelihood, secs, threads, PeakRssMiB());
    return 0;
}

// What the tree's nodes hold, in MiB: partials, pattern maps, site values
// and transition matrices (the vectors' capacities).
void PrintHeldMemory(const TMLTree& tree) {
    auto mib = [](std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); };
    std::size_t partials = 0, up = 0, maps = 0, site = 0, prob = 0;
    auto mapBytes = [](const TPatternMap& m) {
        return (m.Map.capacity() + m.Slot.capacity() + m.Reps.capacity()) * sizeof(std::int32_t);
    };
    for (const auto& node : tree.Node) {
        if (!node)
            continue;
        partials += node->L1.CapacityBytes() + node->L2.CapacityBytes() +
                    node->TipVec.capacity() * sizeof(long double);
        up += node->LUp.CapacityBytes();
        maps += mapBytes(node->UpMap) + mapBytes(node->Des1Map) + mapBytes(node->Des2Map);
        site += node->SiteL.capacity() * sizeof(long double);
        for (const TExtendedMatrix& p : node->Prob)
            prob += static_cast<std::size_t>(p.Size()) * static_cast<std::size_t>(p.Size()) *
                    sizeof(long double);
    }
    std::fprintf(stderr,
                 "held: child partials %.0f MiB, up partials %.0f MiB, pattern maps %.0f MiB, "
                 "site values %.0f MiB, matrices %.0f MiB\n",
                 mib(partials), mib(up), mib(maps), mib(site), mib(prob));
}

int Memory(std::int32_t taxa, std::int32_t sites, std::int32_t threads, std::int32_t rounds,
           const std::string& modelName) {
    const auto t0 = std::chrono::steady_clock::now();
    auto c = MakeCase(taxa, sites, true, modelName);
    const double afterInit = PeakRssMiB();
    PrintHeldMemory(*c->ml);
    auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    std::fprintf(stderr, "set up: %.1f s, peak RSS %.0f MiB\n", seconds(), afterInit);
    c->ml->NoOfThreads = threads;
    c->ml->MaxIter = rounds;
    // Each progress report on stderr, so a run stopped early shows how far it got.
    c->ml->Optimize(
        [&](std::int32_t percent, const std::string&) {
            std::fprintf(stderr, "%d%%: %.1f s, peak RSS %.0f MiB\n", percent, seconds(),
                         PeakRssMiB());
            return false;
        },
        "");
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%d taxa x %d protein sites, %s, %d threads, %d rounds: lnL %.4Lf, %.1f s, "
                "peak RSS %.0f MiB (%.0f MiB after the first log likelihood)\n",
                taxa, sites, modelName.c_str(), threads, rounds, c->ml->LogLikelihood, secs,
                PeakRssMiB(), afterInit);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--fit") == 0)
        return Fit(argv[2], argv[3], argv[4], std::atoi(argv[5]));
    if ((argc == 6 || argc == 7) && std::strcmp(argv[1], "--memory") == 0)
        return Memory(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                      std::atoi(argv[5]), argc == 7 ? argv[6] : "WAG+G5");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
