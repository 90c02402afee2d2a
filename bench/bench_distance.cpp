// Pairwise nucleotide distances: the K2P matrix over taxa and sites, the
// thread scaling of its pair loop, and the composite-likelihood matrix beside
// the Tamura-Nei one on the same data.
//
// Besides the Google Benchmark run the program has two whole-process modes
// for timing against another program on one file:
//   bench_distance --write-fasta FILE TAXA SITES   writes the generated alignment
//   bench_distance --k2p FILE THREADS [REPEATS]    reads it, computes the matrix
//                                                  (REPEATS times), prints its seconds
// (the peer script is tools/distance/k80_peer.R; bench/distances_vs_r.sh runs
// both side by side).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/TDistPackValues.h"
#include "core/ZelkUtils_Math.h"
#include "distance/MNucDist.h"
#include "distance/kernels/DistanceKernels.h"
#include "tests/support/Ran1Index.h"

using namespace zelk;

namespace {

// Relatives of one random root: each site of each taxon changed with
// probability 0.15 (transitions twice as often), no gaps.
std::vector<std::string> Alignment(std::int32_t taxa, std::int32_t sites) {
    TRandomState r;
    SetRandomSeed(r, 4242);
    std::string root(static_cast<std::size_t>(sites), 0);
    for (auto& c : root)
        c = static_cast<char>(zelk::testing::Ran1Index(r, 4));
    std::vector<std::string> seqs;
    seqs.reserve(static_cast<std::size_t>(taxa));
    for (std::int32_t k = 0; k < taxa; ++k) {
        std::string s = root;
        for (auto& c : s)
            if (Ran1(r) < 0.15) {
                // A 0, T 1, C 2, G 3: the transition partner of A is G, of T is C.
                static const char partner[4] = {3, 2, 1, 0};
                c = Ran1(r) < 0.5 ? partner[static_cast<int>(c)]
                                  : static_cast<char>(zelk::testing::Ran1Index(r, 4));
            }
        seqs.push_back(std::move(s));
    }
    return seqs;
}

TDistPackValues Pack(TDistType model) {
    TDistPackValues p;
    p.Types = {gdOneNuc, model, gdPairwise};
    p.DistModel = model;
    p.ComputationType = gdPairwise;
    return p;
}

double Run(const std::vector<std::string>& seqs, TDistType model, std::int32_t threads,
           TSquareMatrix& d) {
    TNucDist dist;
    dist.SetDistPack(Pack(model));
    dist.SetNoOfThreads(threads);
    dist.FSequences = &seqs;
    dist.FNoOfSeqs = static_cast<std::int32_t>(seqs.size());
    dist.FNoOfSites = static_cast<std::int32_t>(seqs[0].size());
    dist.FD = &d;
    if (model == gdCML)
        dist.ComputeDistancesWholeMatrix();
    else
        dist.ComputeDistances();
    return d[dist.FNoOfSeqs - 1][0];
}

void BM_K2PMatrix(benchmark::State& state) {
    const auto taxa = static_cast<std::int32_t>(state.range(0));
    const auto sites = static_cast<std::int32_t>(state.range(1));
    const auto threads = static_cast<std::int32_t>(state.range(2));
    const auto seqs = Alignment(taxa, sites);
    TSquareMatrix d(taxa, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(Run(seqs, gdKimura2para, threads, d));
    state.counters["pair_sites"] =
        benchmark::Counter(static_cast<double>(taxa) * (taxa - 1) / 2 * sites,
                           benchmark::Counter::kIsIterationInvariantRate);
}
// The cost curve, one thread: O(n^2 L).
BENCHMARK(BM_K2PMatrix)
    ->ArgsProduct({{250, 500, 1000, 2000}, {1000, 5000, 50000}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Threads on 1,000 x 5,000.
BENCHMARK(BM_K2PMatrix)
    ->ArgsProduct({{1000}, {5000}, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 1,000 x 5,000, one thread, at each kernel level the processor has (0 plain,
// 1 AVX2, 2 AVX-512).
void BM_K2PMatrixLevel(benchmark::State& state) {
    const auto level = static_cast<distkernels::TKernelLevel>(state.range(0));
    if (static_cast<int>(level) > static_cast<int>(distkernels::MaxKernelLevel())) {
        state.SkipWithError("the processor lacks this level");
        return;
    }
    const distkernels::TKernelLevel before = distkernels::SetKernelLevel(level);
    const auto seqs = Alignment(1000, 5000);
    TSquareMatrix d(1000, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(Run(seqs, gdKimura2para, 1, d));
    state.SetLabel(distkernels::KernelLevelName(level));
    distkernels::SetKernelLevel(before);
}
BENCHMARK(BM_K2PMatrixLevel)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ModelMatrix(benchmark::State& state) {
    const auto model = static_cast<TDistType>(state.range(0));
    const auto seqs = Alignment(1000, 5000);
    TSquareMatrix d(1000, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(Run(seqs, model, 1, d));
}
// Tamura-Nei pair by pair beside the composite-likelihood matrix, one thread.
BENCHMARK(BM_ModelMatrix)
    ->Arg(gdTamuraNei)
    ->Arg(gdCML)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// K2P distances with bootstrap variances (100 replicates), one thread.
void BM_K2PBootstrapVariances(benchmark::State& state) {
    const auto taxa = static_cast<std::int32_t>(state.range(0));
    const auto sites = static_cast<std::int32_t>(state.range(1));
    const auto seqs = Alignment(taxa, sites);
    TSquareMatrix d(taxa, false), v(taxa, false);
    for (auto _ : state) {
        TDistPackValues pack = Pack(gdKimura2para);
        pack.Types.push_back(gdBootstrapVar);
        pack.VarType = gdBootstrapVar;
        pack.BootReps = 100;
        pack.RandSeed = 7;
        TNucDist dist;
        dist.SetDistPack(pack);
        dist.FSequences = &seqs;
        dist.FNoOfSeqs = taxa;
        dist.FNoOfSites = sites;
        dist.FD = &d;
        dist.FV = &v;
        dist.ComputeDistances();
        benchmark::DoNotOptimize(v[taxa - 1][0]);
    }
}
BENCHMARK(BM_K2PBootstrapVariances)
    ->Args({50, 1000})
    ->Args({100, 5000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int WriteFasta(const char* path, std::int32_t taxa, std::int32_t sites) {
    std::ofstream out(path, std::ios::binary);
    const auto seqs = Alignment(taxa, sites);
    for (std::size_t k = 0; k < seqs.size(); ++k) {
        out << ">t" << k << "\n";
        std::string letters = seqs[k];
        for (auto& c : letters)
            c = "ATCG"[static_cast<int>(c)];
        out << letters << "\n";
    }
    return out.good() ? 0 : 1;
}

// The matrix `repeats` times over the file's data, a line per run with the
// seconds the matrix took (reading the file left out).
int K2PFromFasta(const char* path, std::int32_t threads, std::int32_t repeats) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> seqs;
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        if (line[0] == '>') {
            seqs.emplace_back();
            continue;
        }
        for (const char c : line)
            seqs.back().push_back(c == 'A' ? 0 : c == 'T' ? 1 : c == 'C' ? 2 : c == 'G' ? 3 : 4);
    }
    if (seqs.size() < 2)
        return 1;
    TSquareMatrix d(static_cast<std::int32_t>(seqs.size()), false);
    for (std::int32_t r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t cpuStart = std::clock();
        const double last = Run(seqs, gdKimura2para, threads, d);
        const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%zu taxa, %zu sites, d[n-1][0] = %.15g, cpu %.6f, matrix seconds %.6f\n",
                    seqs.size(), seqs[0].size(), last, cpu, seconds);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--write-fasta") == 0)
        return WriteFasta(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "--k2p") == 0)
        return K2PFromFasta(argv[2], std::atoi(argv[3]),
                            argc == 5 ? std::max(0, std::atoi(argv[4])) : 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
