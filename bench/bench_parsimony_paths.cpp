// The average MP branch lengths over every most parsimonious reconstruction
// of each site, on 100 taxa x 1000 sites evolved with gamma rates, with
// ambiguity codes (R Y K M S W), missing data and runs of gaps, scored on
// the tree the heuristic search finds. Limit questions are answered "go on
// without a limit", so every site is enumerated to its end.
//
//   AvgBranchLengths  the whole run; counters: the branch lengths' sum and
//                     the tree length (equal), the combinations counted and
//                     the sites that reached the 50 000 000 limit.
//   StopLatency       the same run stopped after a quarter, a half and three
//                     quarters of AvgBranchLengths' time: the time from the
//                     stop request to the question, and the longest stretch
//                     between two calls of the progress function.
//
// Run: build/release/bench/bench_parsimony_paths --benchmark_repetitions=5
//      --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchData.h"
#include "core/IZelkUI.h"
#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_Text.h"
#include "parsimony/MComputeParsimInfo.h"
#include "parsimony/MPTree.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TBenchSet {
    std::vector<std::vector<std::uint32_t>> Codes;
    zelk::TTreeData Tree{2, false, false, false};
    std::int32_t Sites = 0;
};

const TBenchSet& Data() {
    static const TBenchSet set = [] {
        constexpr std::int32_t n = 100, sites = 1000;
        std::mt19937 rng(20261217);
        const zelk::TTreeData truth = zelk::bench::RandomTree(n, rng);
        std::vector<std::string> seqs = zelk::bench::Evolve(truth, sites, "ACGT", rng);
        std::uniform_int_distribution<std::size_t> taxon(0, n - 1), site(0, sites - 1);
        const std::string partial = "RYKMSW";
        for (std::int32_t k = 0; k < n * sites / 50; ++k)
            seqs[taxon(rng)][site(rng)] = 'N';
        for (std::int32_t k = 0; k < n * sites / 70; ++k)
            seqs[taxon(rng)][site(rng)] = partial[rng() % partial.size()];
        for (std::int32_t k = 0; k < 80; ++k) {
            // A run of gaps over a few neighbouring taxa.
            const std::size_t t0 = taxon(rng), s0 = site(rng);
            const std::size_t taxa = 1 + rng() % 6, length = 1 + rng() % 12;
            for (std::size_t t = t0; t < std::min<std::size_t>(n, t0 + taxa); ++t)
                for (std::size_t s = s0; s < std::min<std::size_t>(sites, s0 + length); ++s)
                    seqs[t][s] = '-';
        }
        TBenchSet out;
        out.Sites = sites;
        for (const std::string& s : seqs) {
            std::vector<std::uint32_t> row;
            for (const char c : s)
                row.push_back(zelk::NucLetterToBits(c));
            out.Codes.push_back(std::move(row));
        }
        zelk::TRandomState random;
        zelk::SetRandomSeed(random, 5);
        zelk::TMPTree search(out.Codes, sites, 8, random);
        search.SearchMPTree();
        out.Tree = zelk::TTreeData(n, false, false, false);
        search.GetTreeData(out.Tree, 0);
        return out;
    }();
    return set;
}

zelk::TComputeParsimInfo Scorer() {
    const TBenchSet& data = Data();
    zelk::TComputeParsimInfo p;
    p.SetIsNuc(true);
    p.NoOfSites = data.Sites;
    p.SetSeqs(data.Codes);
    p.SetTreeData(data.Tree);
    return p;
}

// Answers every question Yes and notes when the first came.
class TTimedUI final : public zelk::IZelkUI {
public:
    Clock::time_point Asked{};
    zelk::TModalResult MessageDlg(const std::string&, const std::string&, zelk::TMsgDlgType,
                                  zelk::TMsgDlgButtons, int, zelk::TMsgDlgButtons) override {
        if (Asked == Clock::time_point{})
            Asked = Clock::now();
        return zelk::mrYes;
    }
    zelk::TModalResult MessageDlgWithCheckBox(const std::string&, const std::string&,
                                              const std::string&, bool&, zelk::TMsgDlgType,
                                              zelk::TMsgDlgButtons, int) override {
        return zelk::mrYes;
    }
    void ShowMessage(const std::string&) override {}
};

double RunSeconds = 0; // of the last whole run

void AvgBranchLengths(benchmark::State& state) {
    zelk::TComputeParsimInfo p = Scorer();
    const std::int64_t length = p.ComputeTreeLength();
    double sum = 0;
    std::int64_t limited = 0;
    for (auto _ : state) {
        limited = 0;
        zelk::TPathsRunSeams run;
        run.AskLimit = [&limited](std::int32_t limit, bool) {
            ++limited;
            return zelk::TPathsLimitAnswer{limit, false, false};
        };
        const Clock::time_point start = Clock::now();
        const zelk::TAvgBranchLengths avg = p.ComputeAvgBranchLengths(run);
        RunSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        sum = 0;
        for (const double l : avg.Lengths)
            sum += l;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["branch_sum"] = sum;
    state.counters["tree_length"] = length;
    state.counters["sites_at_limit"] = static_cast<double>(limited);
}
BENCHMARK(AvgBranchLengths)->Unit(benchmark::kMillisecond)->UseRealTime();

void StopLatency(benchmark::State& state) {
    zelk::TComputeParsimInfo p = Scorer();
    if (RunSeconds == 0) {
        zelk::TPathsRunSeams whole;
        whole.AskLimit = [](std::int32_t limit, bool) {
            return zelk::TPathsLimitAnswer{limit, false, false};
        };
        const Clock::time_point start = Clock::now();
        p.ComputeAvgBranchLengths(whole);
        RunSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    const auto after = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(RunSeconds * static_cast<double>(state.range(0)) / 4));
    double latency = 0, longest = 0;
    for (auto _ : state) {
        TTimedUI ui;
        zelk::TPathsRunSeams run;
        run.UI = &ui;
        run.AskLimit = [](std::int32_t limit, bool) {
            return zelk::TPathsLimitAnswer{limit, false, false};
        };
        Clock::time_point requested{}, last = Clock::now();
        const Clock::time_point start = last;
        Clock::duration gap{};
        run.Progress = [&](std::int32_t, const std::string&) {
            const Clock::time_point now = Clock::now();
            gap = std::max(gap, now - last);
            last = now;
            if (requested == Clock::time_point{} && now - start >= after) {
                requested = now;
                return true;
            }
            return false;
        };
        p.ComputeAvgBranchLengths(run);
        latency = std::chrono::duration<double, std::milli>(ui.Asked - requested).count();
        longest = std::chrono::duration<double, std::milli>(gap).count();
    }
    state.counters["stop_to_question_ms"] = latency;
    state.counters["longest_between_polls_ms"] = longest;
}
BENCHMARK(StopLatency)->DenseRange(1, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
