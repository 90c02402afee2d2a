// Reading an interleaved sequence file of 1,000 taxa: 50,000 and 100,000
// sites, so the two sizes show whether the cost is linear in the file size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "datafiles/MLexSeq.h"

using namespace zelk;

namespace {

constexpr int Taxa = 1000;
constexpr int SitesPerLine = 100;

std::string TempPath(const char* stem) {
    // mkstemp needs the six trailing X's, overwrites them in place and creates the file, so the
    // name is unique per call. The descriptor is closed at once because callers reopen the file by
    // name.
    std::string name = (std::filesystem::temp_directory_path() / stem).string() + "-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd >= 0)
        ::close(fd);
    return name;
}

// The keyword lines the generated header uses.
const std::string& KeywordsFile() {
    // The static is initialised once, so both sizes and all iterations share one keyword file. The
    // unnamed stream is destroyed at the end of its statement, which flushes the text before the
    // path is returned.
    static const std::string path = [] {
        const std::string p = TempPath("zelk-bench-keywords");
        std::ofstream(p, std::ios::binary)
            << "datatype=,DNA,RNA,nucleotide,protein,\n"
               "dataformat=,continuous,noninterleaved,blockwise,interleaved,\n"
               "nseqs=int\nnsites=int\n";
        return p;
    }();
    return path;
}

// Blocks of 100 sites, one line per taxon, a blank line between blocks.
std::string WriteFile(int sites) {
    const std::string path = TempPath("zelk-bench-seq");
    std::ofstream out(path, std::ios::binary);
    out << "#ZELK\n!Title Bench;\n!Format DataType=DNA DataFormat=Interleaved NSeqs=" << Taxa
        << " NSites=" << sites << ";\n";
    // A fixed seed gives the same letters on every run.
    std::uint32_t x = 12345;
    std::string line;
    for (int start = 0; start < sites; start += SitesPerLine) {
        for (int t = 0; t < Taxa; ++t) {
            line = "#Taxon_" + std::to_string(t) + "  ";
            for (int s = start; s < start + SitesPerLine && s < sites; ++s) {
                x = x * 1664525u + 1013904223u;
                // The top four bits choose a dot, about 1 in 16, and bits 24 and 25 choose the
                // letter. Taxon 0 never gets a dot, so each column's first row holds a real base.
                line += t > 0 && (x >> 28) == 0 ? '.' : "ACGT"[(x >> 24) & 3];
            }
            line += '\n';
            out << line;
        }
        out << '\n';
    }
    return path;
}

void BM_ReadInterleaved(benchmark::State& state) {
    const int sites = static_cast<int>(state.range(0));
    const std::string path = WriteFile(sites);
    const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
    for (auto _ : state) {
        // A fresh reader per iteration keeps state from carrying over, so loading the keywords is
        // timed too.
        TLexSeq r;
        r.LoadKeywords(KeywordsFile());
        r.OpenFile(path);
        r.ReadHeader();
        r.ReadData();
        if (r.NoOfOtus() != Taxa || r.NoOfSites() != sites)
            state.SkipWithError("wrong counts");
        benchmark::DoNotOptimize(r.NoOfSites());
    }
    // Similar bytes per second at both sizes means linear cost. For 50,000 sites, 500 blocks of
    // 112,891 bytes make about 56.4 MB.
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadInterleaved)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
