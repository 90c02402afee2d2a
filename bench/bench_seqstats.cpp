// Sequence statistics and the threaded motif search over large generated
// alignments. Composition should run at 200 MB/s of sequence or more and
// grow linearly with taxa x sites; the motif search of eight motifs (one
// thread each) should reach at least four times the throughput of one motif.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/MD_InputSeqData.h"
#include "core/MSeqDataStats.h"
#include "core/ZelkUtils_Text.h"

using namespace zelk;

namespace {

// Random bases with a few gaps and missing data; fixed seed. Not coding.
std::unique_ptr<TD_InputSeqData> BuildDataSet(std::int32_t taxa, std::int32_t sites) {
    std::mt19937 random(20261215u);
    std::uniform_int_distribution<int> pick(0, 99);
    static constexpr char Bases[] = "ACGT";
    auto data = std::make_unique<TD_InputSeqData>();
    data->OtuInfos = std::make_unique<TAllOtuInfo>();
    data->OtuInfos->SetNoOfOtus(taxa);
    for (std::int32_t i = 0; i < taxa; ++i) {
        auto block = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(sites) + 1);
        for (std::int32_t s = 0; s < sites; ++s) {
            const int r = pick(random);
            block[static_cast<std::size_t>(s)] = r < 96 ? Bases[r % 4] : r < 98 ? '-' : '?';
        }
        block[static_cast<std::size_t>(sites)] = '\0';
        auto otu = std::make_unique<TOtuInfo>();
        otu->Id = i;
        otu->Name = Concat({"T", std::to_string(i)});
        otu->IsUsed = true;
        data->AdoptSequenceData(*otu, std::move(block));
        data->OtuInfos->SetOtu(i, std::move(otu));
    }
    data->DomainMarks = std::make_unique<TAllSiteDomainMark>();
    data->DomainMarks->SetNoOfSites(sites);
    data->IsNuc = true;
    data->NoOfTaxa = taxa;
    data->NoOfSites = sites;
    data->Initialize();
    data->UpdateSiteAttributes();
    return data;
}

// One data set per size, built once (outside the timed part).
TD_InputSeqData& DataSet(std::int32_t taxa, std::int32_t sites) {
    static std::map<std::pair<std::int32_t, std::int32_t>, std::unique_ptr<TD_InputSeqData>> sets;
    auto& slot = sets[{taxa, sites}];
    if (!slot)
        slot = BuildDataSet(taxa, sites);
    return *slot;
}

void BM_NucleotideComposition(benchmark::State& state) {
    const auto taxa = static_cast<std::int32_t>(state.range(0));
    const auto sites = static_cast<std::int32_t>(state.range(1));
    TD_InputSeqData& data = DataSet(taxa, sites);
    TSeqStatsOptions options;
    std::vector<std::string> out;
    for (auto _ : state) {
        data.ComputeNucleotideComposition(out, "", options);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{taxa} * sites);
}
BENCHMARK(BM_NucleotideComposition)
    ->Args({250, 100000})
    ->Args({500, 100000})
    ->Args({1000, 50000})
    ->Args({1000, 100000})
    ->Unit(benchmark::kMillisecond);

// range(0) motifs, one search thread each, over 1,000 x 100,000 sites; bytes
// are motifs x taxa x sites searched.
void BM_MotifSearchThreaded(benchmark::State& state) {
    const auto motifs = static_cast<std::size_t>(state.range(0));
    constexpr std::int32_t taxa = 1000, sites = 100000;
    TD_InputSeqData& data = DataSet(taxa, sites);
    const std::vector<std::string> all = {"ACGTACGTA", "TTGACCAGT", "GGATCCTAG", "CATGCATGC",
                                          "AGCTTAGCA", "TCGATCGAT", "GACTGACTG", "CTAGCTAGG"};
    const std::vector<std::string> chosen(all.begin(),
                                          all.begin() + static_cast<std::ptrdiff_t>(motifs));
    std::int64_t hits = 0;
    for (auto _ : state) {
        data.ClearSearchResults();
        data.SearchMotifsThreaded(chosen, 0, 0, false, false, nullptr);
        data.WaitForMotifSearch();
        hits = data.SearchResultCount();
    }
    state.counters["hits"] = static_cast<double>(hits);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(motifs) * taxa * sites);
}
// Process CPU time as well: on a busy machine the wall-clock ratio is capped by
// the free cores, while CPU time per motif shows whether the threads serialise.
BENCHMARK(BM_MotifSearchThreaded)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace
