// The alignment grid's deletion of gap-only columns on generated alignments
// of growing size (rows x sites), a tenth of the columns gap-only.
#include <benchmark/benchmark.h>

#include "alignment/MAlignGrid.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_Text.h"

using namespace zelk;

namespace {

// A small generator of its own, seeded from the sizes, gives the same alignment for the same rows
// and sites on every run.
TSequenceList Alignment(std::int32_t rows, std::int32_t sites) {
    std::uint32_t state = static_cast<std::uint32_t>(rows * 31 + sites);
    auto next = [&](std::uint32_t n) {
        // The product wraps at 32 bits, as unsigned arithmetic allows. The low 8 bits are dropped
        // because they repeat after short periods in such a generator.
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    // The gap-only columns are chosen before any row is made, so that all rows have a gap there.
    // Elsewhere a cell is a gap with chance 1 in 20.
    std::vector<char> gapOnly(static_cast<std::size_t>(sites));
    for (auto& g : gapOnly)
        g = next(10) == 0;
    TSequenceList list;
    for (std::int32_t r = 0; r < rows; ++r) {
        auto seq = std::make_unique<TSequence>();
        seq->SeqName = Concat({"s", std::to_string(r)});
        seq->NucSeq.resize(static_cast<std::size_t>(sites));
        for (std::int32_t c = 0; c < sites; ++c)
            seq->NucSeq[static_cast<std::size_t>(c)] =
                gapOnly[static_cast<std::size_t>(c)] || next(20) == 0 ? '-' : "ACGT"[next(4)];
        list.Add(std::move(seq));
    }
    return list;
}

void BM_DeleteGapOnlyColumns(benchmark::State& state) {
    const auto rows = static_cast<std::int32_t>(state.range(0));
    const auto sites = static_cast<std::int32_t>(state.range(1));
    const TSequenceList source = Alignment(rows, sites);
    THeadlessZelkUI ui;
    TPlainAlignGridHost host(ui);
    for (auto _ : state) {
        // Deleting changes the grid, so each round needs a new one filled from source. The pause
        // keeps that filling out of the time.
        state.PauseTiming();
        TAlignGrid grid(host);
        grid.SetSequences(source);
        state.ResumeTiming();
        grid.DeleteGapOnlyColumns();
        benchmark::DoNotOptimize(grid.MaxNoOfSites());
    }
    // Counts the cells before deletion, so the rate can be compared across sizes: 250 x 5000 is
    // 1,250,000 per round.
    state.SetItemsProcessed(state.iterations() * rows * sites);
}
BENCHMARK(BM_DeleteGapOnlyColumns)
    ->Args({250, 5000})
    ->Args({500, 10000})
    ->Args({1000, 20000})
    ->Unit(benchmark::kMillisecond);

} // namespace
