// Data sessions: a sequence data set of taxa x sites written as a session
// file and read back as the active data, against the same bytes written and
// read as a plain file (read into fresh memory, and into a kept buffer: the
// file system alone). Bytes per second count the session file once per
// write-and-read; the time should grow linearly with taxa x sites.
//   TMPDIR=/dev/shm build/rel/bench/bench_session
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "core/MD_InputSeqData.h"
#include "core/MDomainInfo.h"
#include "core/MVS_SeqDataExplorer.h"
#include "core/TActiveData.h"
#include "core/ZelkVerConsts.h"
#include "datafiles/MDataSession.h"

using namespace zelk;

namespace {

std::string Folder() {
    static const std::string folder = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zelk-bench-XXXXXX").string();
        if (!::mkdtemp(tmpl.data()))
            std::abort();
        static std::string made;
        made = tmpl;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        return tmpl + "/";
    }();
    return folder;
}

// The active data: taxa random nucleotide sequences of sites, one domain.
void MakeActiveData(std::int32_t taxa, std::int32_t sites) {
    ActiveData().CloseAll();
    std::mt19937 random(20261215u);
    std::uniform_int_distribution<int> pick(0, 3);
    auto data = std::make_unique<TD_InputSeqData>();
    auto otus = std::make_unique<TAllOtuInfo>();
    otus->SetNoOfOtus(taxa);
    for (std::int32_t i = 0; i < taxa; ++i) {
        auto otu = std::make_unique<TOtuInfo>();
        otu->Id = i;
        otu->Name = "taxon_" + std::to_string(i);
        otu->IsUsed = true;
        auto block = std::make_unique<char[]>(static_cast<std::size_t>(sites) + 1);
        for (std::int32_t s = 0; s < sites; ++s)
            block[static_cast<std::size_t>(s)] = "ACGT"[pick(random)];
        data->AdoptSequenceData(*otu, std::move(block));
        otus->SetOtu(i, std::move(otu));
    }
    auto marks = std::make_unique<TAllSiteDomainMark>();
    marks->SetNoOfSites(sites);
    auto domains = std::make_unique<TAllDomainInfo>();
    auto d = std::make_unique<TDomainInfo>();
    d->Name = "Data";
    d->FromSite = 0;
    d->ToSite = sites - 1;
    for (std::int32_t s = 0; s < sites; ++s)
        marks->SetItems(s, d.get());
    domains->Add(std::move(d));
    data->IsNuc = true;
    data->NoOfTaxa = taxa;
    data->NoOfSites = sites;
    data->OtuInfos = std::move(otus);
    data->DomainMarks = std::move(marks);
    data->SetAllDomainInfo(std::move(domains));
    D_InputSeqData = std::move(data);
    VS_SeqDataExplorer = std::make_unique<TVS_SeqDataExplorer>();
    D_InputSeqData->Initialize();
}

void BM_SessionWriteAndRead(benchmark::State& state) {
    const auto taxa = static_cast<std::int32_t>(state.range(0));
    const auto sites = static_cast<std::int32_t>(state.range(1));
    MakeActiveData(taxa, sites);
    const std::string path = Folder() + "s.zdsx";
    std::int64_t bytes = 0;
    for (auto _ : state) {
        D_InputSeqData->SaveSession(path);
        if (!ReadDataSessionFile(path, nullptr))
            state.SkipWithError("the session did not read back");
        bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
    ActiveData().CloseAll();
}

// The yardstick: the same number of bytes written through the same
// temporary-file-and-rename writer and read back whole.
void BM_PlainFileWriteAndRead(benchmark::State& state) {
    const auto taxa = static_cast<std::int64_t>(state.range(0));
    const auto sites = static_cast<std::int64_t>(state.range(1));
    const std::string bytes(static_cast<std::size_t>(taxa * sites + 160 + 4 * sites), 'A');
    const std::string path = Folder() + "plain.bin";
    for (auto _ : state) {
        WriteFileReplacing(path, bytes);
        std::ifstream in(path, std::ios::binary);
        std::string back{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

// The file system alone: the same bytes written by the same writer and read
// back with one read into a buffer kept from run to run (no fresh memory).
void BM_PlainFileIntoKeptBuffer(benchmark::State& state) {
    const auto taxa = static_cast<std::int64_t>(state.range(0));
    const auto sites = static_cast<std::int64_t>(state.range(1));
    const std::string bytes(static_cast<std::size_t>(taxa * sites + 160 + 4 * sites), 'A');
    std::string back(bytes.size(), '\0');
    const std::string path = Folder() + "plain.bin";
    for (auto _ : state) {
        WriteFileReplacing(path, bytes);
        std::ifstream in(path, std::ios::binary);
        in.read(back.data(), static_cast<std::streamsize>(back.size()));
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({100, 10000})->Args({1000, 1000})->Args({3000, 1000})->Args({300, 30000});
    b->Args({1000, 30000})->Args({1000, 100000});
    b->Unit(benchmark::kMillisecond)->MinTime(1.0);
}

} // namespace

BENCHMARK(BM_SessionWriteAndRead)->Apply(Sizes);
BENCHMARK(BM_PlainFileWriteAndRead)->Apply(Sizes);
BENCHMARK(BM_PlainFileIntoKeptBuffer)->Apply(Sizes);
