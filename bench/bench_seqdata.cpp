// The active sequence data set: building it from generated coding data and
// computing every site attribute group (codon positions, variability,
// degeneracy, counts), then a codon data subset. The cost should grow with
// taxa x sites. Then the sequence export of many taxa.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/MD_InputSeqData.h"
#include "core/MSeqDataExport.h"

using namespace zelk;

namespace {

// Rows of random bases with a few gaps and missing data; fixed seed.
std::vector<std::string> GenerateRows(std::int32_t taxa, std::int32_t sites) {
    std::mt19937 random(20261215u);
    std::uniform_int_distribution<int> pick(0, 99);
    static constexpr char Bases[] = "ACGT";
    // A reference sequence mutated at a tenth of the sites per taxon, so the
    // columns mix constant, singleton and informative sites.
    std::string reference(static_cast<std::size_t>(sites), 'A');
    for (char& c : reference)
        c = Bases[pick(random) % 4];
    std::vector<std::string> rows;
    for (std::int32_t i = 0; i < taxa; ++i) {
        std::string row = reference;
        for (char& c : row) {
            const int r = pick(random);
            if (r < 8)
                c = Bases[pick(random) % 4];
            else if (r == 8)
                c = '-';
            else if (r == 9)
                c = '?';
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The sequence blocks a reader hands over (made outside the timed part).
std::vector<std::unique_ptr<char[]>> MakeBlocks(const std::vector<std::string>& rows) {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (const std::string& row : rows) {
        blocks.push_back(std::make_unique_for_overwrite<char[]>(row.size() + 1));
        std::memcpy(blocks.back().get(), row.c_str(), row.size() + 1);
    }
    return blocks;
}

// What a reader's store does: taxa, site marks, symbols, then Initialize.
std::unique_ptr<TD_InputSeqData> BuildDataSet(std::vector<std::unique_ptr<char[]>> blocks,
                                              std::int32_t sites, TDomainInfo& domain) {
    auto data = std::make_unique<TD_InputSeqData>();
    const auto taxa = static_cast<std::int32_t>(blocks.size());
    data->OtuInfos = std::make_unique<TAllOtuInfo>();
    data->OtuInfos->SetNoOfOtus(taxa);
    for (std::int32_t i = 0; i < taxa; ++i) {
        auto otu = std::make_unique<TOtuInfo>();
        otu->Id = i;
        otu->Name = std::to_string(i);
        otu->Name.insert(0, 1, 'T');
        otu->IsUsed = true;
        data->AdoptSequenceData(*otu, std::move(blocks[static_cast<std::size_t>(i)]));
        data->OtuInfos->SetOtu(i, std::move(otu));
    }
    data->DomainMarks = std::make_unique<TAllSiteDomainMark>();
    data->DomainMarks->SetNoOfSites(sites);
    for (std::int32_t s = 0; s < sites; ++s)
        data->DomainMarks->SetItems(s, &domain);
    data->IsNuc = true;
    data->IsCoding = true;
    data->NoOfTaxa = taxa;
    data->NoOfSites = sites;
    data->Initialize();
    return data;
}

TDomainInfo CodingDomain(std::int32_t sites) {
    TDomainInfo d;
    d.Name = "cds";
    d.IsCoding = true;
    d.CodonStart = 0;
    d.FromSite = 0;
    d.ToSite = sites - 1;
    return d;
}

void BM_BuildAndUpdateAttributes(benchmark::State& state) {
    const auto taxa = static_cast<std::int32_t>(state.range(0));
    const auto sites = static_cast<std::int32_t>(state.range(1));
    const std::vector<std::string> rows = GenerateRows(taxa, sites);
    TDomainInfo domain = CodingDomain(sites);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<char[]>> blocks = MakeBlocks(rows);
        state.ResumeTiming();
        std::unique_ptr<TD_InputSeqData> data = BuildDataSet(std::move(blocks), sites, domain);
        data->UpdateSiteAttributes();
        benchmark::DoNotOptimize(data->SiteCounts.data());
        state.PauseTiming();
        data.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t{taxa} * sites);
}
BENCHMARK(BM_BuildAndUpdateAttributes)
    ->Args({500, 30000})
    ->Args({1000, 30000})
    ->Args({500, 60000})
    ->Unit(benchmark::kMillisecond);

void BM_CodonSubset(benchmark::State& state) {
    const auto taxa = static_cast<std::int32_t>(state.range(0));
    const auto sites = static_cast<std::int32_t>(state.range(1));
    const std::vector<std::string> rows = GenerateRows(taxa, sites);
    TDomainInfo domain = CodingDomain(sites);
    std::unique_ptr<TD_InputSeqData> data = BuildDataSet(MakeBlocks(rows), sites, domain);
    std::vector<TOtuInfo*> otus;
    data->OtuInfos->GetUsedOtus(otus, false);
    for (auto _ : state) {
        TD_InputSeqData::TSeqBuffers seqs;
        std::int32_t noOfSeqs = 0, noOfSites = 0;
        data->PrepareDataSubset({dsoUseCodon, dsoPartialDeletion}, seqs, otus, noOfSeqs, noOfSites,
                                nullptr, "", 95);
        benchmark::DoNotOptimize(noOfSites);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t{taxa} * sites);
}
BENCHMARK(BM_CodonSubset)->Args({500, 30000})->Args({1000, 30000})->Unit(benchmark::kMillisecond);

// Counts the bytes of an export's lines and keeps none.
class TByteCount : public TSeqExportSink {
public:
    std::size_t Bytes = 0;
    void Line(std::string_view line) override { Bytes += line.size() + 1; }
};

// The export of many short sequences (names T0, T1, ...) in the four
// sequence formats: FASTA, PHYLIP, NEXUS and the text format. The time per
// taxon stays flat as the taxa grow when nothing in it is quadratic.
void BM_ExportSequences(benchmark::State& state) {
    static constexpr bool TSeqExportOptions::*Formats[] = {
        &TSeqExportOptions::FormatFasta, &TSeqExportOptions::FormatPhylip,
        &TSeqExportOptions::FormatNexusData, &TSeqExportOptions::FormatZelk};
    const auto taxa = static_cast<std::int32_t>(state.range(1));
    constexpr std::int32_t Sites = 100;
    const std::vector<std::string> rows = GenerateRows(taxa, Sites);
    TDomainInfo domain = CodingDomain(Sites);
    std::unique_ptr<TD_InputSeqData> data = BuildDataSet(MakeBlocks(rows), Sites, domain);
    TSeqExportOptions o;
    o.*Formats[state.range(0)] = true;
    o.Title = "Bench";
    for (auto _ : state) {
        TByteCount sink;
        data->ExportSequences("", sink, o, {});
        benchmark::DoNotOptimize(sink.Bytes);
    }
    state.SetItemsProcessed(state.iterations() * taxa);
}
BENCHMARK(BM_ExportSequences)
    ->ArgsProduct({{0, 1, 2, 3}, {10000, 100000}})
    ->ArgNames({"format", "taxa"})
    ->Unit(benchmark::kMillisecond);

} // namespace
