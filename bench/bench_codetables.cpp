// The code-table file of the private folder at 20 MB (about 260,000 codes
// after the 24 built-in ones): the time of one query while the file stays
// as it is, of the first query after it changed, and of a look-up by name
// over the first 25 codes as the aligner makes it. The file is read once and
// split once; a later query costs a look at the file's state (stat), not a
// read, so CodeTableQuery is microseconds where a read of the file is tens of
// milliseconds (CodeTableFirstQuery).
//
//   build/release/bench/bench_codetables --benchmark_repetitions=5
//
// The time before the file was kept (every query read and split the whole
// file) is measured with the same program built from the earlier code.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/CodeTables.h"
#include "core/ZelkVerConsts.h"

namespace zelk {
namespace {

constexpr std::size_t FileBytes = 20u << 20;

struct TBenchFolder {
    std::string Root;
    std::string File;
    ~TBenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(Root, ec);
    }
};

// The built-in files in a private folder of the run's own, and a 20 MB
// code-table file of valid lines after the built-in ones.
const TBenchFolder& Folder() {
    static const TBenchFolder folder = [] {
        char root[] = "/tmp/zelk-bench-codetables-XXXXXX";
        if (::mkdtemp(root) == nullptr)
            std::abort();
        ::setenv("XDG_CONFIG_HOME", root, 1);
        RegisterBuiltInResources();
        TBenchFolder f{root, GetPrivateFile(CodeTablesFileName, true)};
        std::string text(*FindBuiltInFile("MCodetables", "INI"));
        const std::string table = StandardCodeTable();
        for (int i = 0; text.size() < FileBytes; ++i)
            text += "Code " + std::to_string(i) + "=" + table + "\r\n";
        std::ofstream(f.File, std::ios::binary | std::ios::trunc) << text;
        return f;
    }();
    return folder;
}

// A new modification time, as an editor's save gives one.
void Touch(const std::string& file) {
    static auto when = std::filesystem::file_time_type::clock::now();
    when += std::chrono::seconds(1);
    std::filesystem::last_write_time(file, when);
}

void CodeTableQuery(benchmark::State& state) {
    const TBenchFolder& f = Folder();
    benchmark::DoNotOptimize(GetCodeTableCount());
    for (auto _ : state) {
        const std::string name = GetCodeTableName(3);
        benchmark::DoNotOptimize(name.data());
    }
    state.counters["codes"] = GetCodeTableCount();
    (void)f;
}
BENCHMARK(CodeTableQuery)->Unit(benchmark::kMicrosecond);

void CodeTableFirstQuery(benchmark::State& state) {
    const TBenchFolder& f = Folder();
    for (auto _ : state) {
        state.PauseTiming();
        Touch(f.File);
        state.ResumeTiming();
        const std::string table = GetCodeTable(3);
        benchmark::DoNotOptimize(table.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileBytes));
}
BENCHMARK(CodeTableFirstQuery)->Unit(benchmark::kMillisecond);

// The aligner's look-up of a code by its name: the count and the names in
// turn until the name matches (the 25th here).
void CodeTableLookupByName(benchmark::State& state) {
    const TBenchFolder& f = Folder();
    benchmark::DoNotOptimize(GetCodeTableCount());
    for (auto _ : state) {
        std::string table;
        for (int i = 0; i < GetCodeTableCount(); ++i)
            if (GetCodeTableName(i) == "Code 0") {
                table = GetCodeTable(i);
                break;
            }
        benchmark::DoNotOptimize(table.data());
    }
    (void)f;
}
BENCHMARK(CodeTableLookupByName)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zelk
