// The data coverage of every internal node over generated trees and
// alignments of growing size: the time per taxon-site stays flat as N and S
// grow (linear in N S). The comparison with R on the same data runs
// site_coverage_cli (bench/coverage_vs_r.sh).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "divtime/MSiteCoverage.h"
#include "trees/MTreeData.h"

namespace zelk {
namespace {

// A random rooted tree (random joins) and sequences with a quarter of their
// sites gaps or missing data.
struct TCase {
    TCase(std::int32_t n, std::int32_t s) : Tree(n, true, false, false) {
        std::mt19937 rng(static_cast<unsigned>(n * 7919 + s));
        std::vector<std::int32_t> free(static_cast<std::size_t>(n));
        for (std::int32_t k = 0; k < n; ++k)
            free[static_cast<std::size_t>(k)] = k;
        for (std::int32_t i = 0; i < n - 1; ++i) {
            std::shuffle(free.begin(), free.end(), rng);
            const std::int32_t a = free.back();
            free.pop_back();
            Tree.SetNode(i, a, free.back());
            free.back() = n + i;
        }
        std::uniform_int_distribution<int> state(0, 7);
        const char letters[] = "ACGTACG-";
        for (std::int32_t k = 0; k < n; ++k) {
            std::string seq(static_cast<std::size_t>(s), 'A');
            for (char& c : seq)
                c = letters[state(rng)];
            Seqs.push_back(std::move(seq));
        }
        Sites.SeqStrings = &Seqs;
        Sites.NoOfSeqs = n;
        Sites.NoOfSites = s;
    }
    TTreeData Tree;
    std::vector<std::string> Seqs;
    TCoverageSites Sites;
};

void Coverage(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const auto s = static_cast<std::int32_t>(state.range(1));
    TCase c(n, s);
    for (auto _ : state) {
        TSiteCoverageComputer computer;
        computer.ComputeCoverage(c.Sites, c.Tree);
        benchmark::DoNotOptimize(c.Tree.GetDataCoverage(0));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * s);
}
BENCHMARK(Coverage)
    ->Args({250, 2500})
    ->Args({500, 2500})
    ->Args({1000, 2500})
    ->Args({1000, 5000})
    ->Args({1000, 10000})
    ->Args({2000, 10000})
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zelk
