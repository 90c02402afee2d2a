// Reading an aligned FASTA file of 1,000 sequences into the active sequence
// data: 50,000 and 100,000 sites, so the two sizes show whether the cost is
// linear in the file size.
//
// Side by side with the peers, on one file (commands from the project root,
// an optimised tree in build/rel):
//   /usr/bin/python3 bench/fasta_peers/make_fasta.py /tmp/bench-1000x100000.fas
//   ZELK_BENCH_FASTA=/tmp/bench-1000x100000.fas
//     build/rel/bench/bench_fasta --benchmark_filter=BM_ReadGivenFile   (one command line)
//   /usr/bin/python3 bench/fasta_peers/read_biopython.py /tmp/bench-1000x100000.fas
//   Rscript bench/fasta_peers/read_ape.R /tmp/bench-1000x100000.fas
// each timed as a whole process (e.g. /usr/bin/time -v), ours against each peer.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "bench/ReadFasta.h"
#include "core/MD_InputSeqData.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/TActiveData.h"
#include "datafiles/MDataFileInfo.h"
#include "datafiles/MFastaFile.h"

using namespace zelk;

namespace {

constexpr int Taxa = 1000;
constexpr int LineWidth = 60;

std::string TempPath() {
    std::string name =
        (std::filesystem::temp_directory_path() / "zelk-bench-fasta").string() + "-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd >= 0)
        ::close(fd);
    return name;
}

// Sequences wrapped at 60 residues, about one site in ten different from the
// first sequence, a few gaps.
std::string WriteFile(int sites) {
    const std::string path = TempPath();
    std::ofstream out(path, std::ios::binary);
    std::uint32_t x = 12345;
    std::string first(static_cast<std::size_t>(sites), 'A');
    for (auto& c : first) {
        x = x * 1664525u + 1013904223u;
        c = "ACGT"[(x >> 24) & 3];
    }
    std::string text;
    for (int t = 0; t < Taxa; ++t) {
        text = ">Taxon_" + std::to_string(t) + "\n";
        for (int s = 0; s < sites; ++s) {
            x = x * 1664525u + 1013904223u;
            const std::uint32_t r = x >> 24;
            text += t == 0 || r > 25 ? first[static_cast<std::size_t>(s)]
                    : r < 3          ? '-'
                                     : "ACGT"[r & 3];
            if (s % LineWidth == LineWidth - 1 || s + 1 == sites)
                text += '\n';
        }
        out << text;
    }
    return path;
}

bool ReadIntoActiveData(const std::string& path) {
    return ReadFastaIntoActiveData(path) && D_InputSeqData->NoOfTaxa == Taxa;
}

void BM_ReadFastaIntoActiveData(benchmark::State& state) {
    const int sites = static_cast<int>(state.range(0));
    const std::string path = WriteFile(sites);
    const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
    for (auto _ : state) {
        if (!ReadIntoActiveData(path) || D_InputSeqData->NoOfSites != sites)
            state.SkipWithError("the file was not read");
        state.PauseTiming();
        ActiveData().CloseAll();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadFastaIntoActiveData)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One read of the file named by ZELK_BENCH_FASTA, for timing the whole
// process beside the peers.
void BM_ReadGivenFile(benchmark::State& state) {
    const char* path = std::getenv("ZELK_BENCH_FASTA");
    if (!path) {
        state.SkipWithError("ZELK_BENCH_FASTA is not set");
        return;
    }
    for (auto _ : state)
        if (!ReadIntoActiveData(path))
            state.SkipWithError("the file was not read");
}
BENCHMARK(BM_ReadGivenFile)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
