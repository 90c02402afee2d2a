// The likelihood launcher's preparation on growing alignments: the aligned
// sequence strings of the analysis' subset, the checks, and the substitution
// model of its options with its parameters (frequencies, site statistics)
// set from the strings. Linear in sites, and in taxa but for the neighbour
// chain of the starting values (every pair's count, word-wide); it holds one
// copy of the alignment beyond the data set (the strings the engines read).
//
// Besides the Google Benchmark run the program has two whole-process modes
// for timing against another program on one file:
//   bench_launch_ml --write-fasta FILE TAXA SITES   writes the generated alignment
//   bench_launch_ml --prepare FILE                  reads it and prepares the run
// (the peer script is tools/launch_oracles/basefreq_peer.R). Both print the
// base frequencies, A C G T.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "core/MD_InputSeqData.h"
#include "core/MOtuInfo.h"
#include "core/ZelkUtils_Math.h"
#include "launch/ProcessMLTreeCmds.h"
#include "likelihood/MLGammaModel.h"
#include "options/MAnalysisInfo.h"
#include "options/MProcessPack.h"
#include "options/MSubstitutionModelFactory.h"
#include "tests/support/LaunchFixtures.h"
#include "tests/support/Ran1Index.h"

using namespace zelk;

namespace {

// Relatives of one random root with gaps and ambiguity codes here and there.
std::vector<std::string> Alignment(std::int32_t taxa, std::int32_t sites) {
    static const char letters[4] = {'A', 'T', 'C', 'G'};
    static const char odd[4] = {'-', 'N', 'R', 'Y'};
    TRandomState r;
    SetRandomSeed(r, 4747);
    std::string root(static_cast<std::size_t>(sites), 'A');
    for (auto& c : root)
        c = letters[zelk::testing::Ran1Index(r, 4)];
    std::vector<std::string> seqs;
    for (std::int32_t k = 0; k < taxa; ++k) {
        std::string s = root;
        const double p = 0.02 + 0.2 * k / std::max(taxa - 1, 1);
        for (auto& c : s) {
            const double u = Ran1(r);
            if (u < 0.005)
                c = odd[zelk::testing::Ran1Index(r, 4)];
            else if (u < p)
                c = letters[zelk::testing::Ran1Index(r, 4)];
        }
        seqs.push_back(std::move(s));
    }
    return seqs;
}

// The options an HKY+G4 analysis of all taxa and sites would have taken.
void SetOptions(TAnalysisInfo& info) {
    info.MyIncludedOtus.clear();
    for (std::int32_t i = 0; i < D_InputSeqData->NoOfTaxa; ++i)
        info.MyIncludedOtus.push_back(D_InputSeqData->OtuInfos->Otu(i));
    // Gaps and ambiguity codes stay (no deletion), non-coding nucleotides.
    info.MySubsetOpt.Include(dsoNoMap);
    info.MySubsetOpt.Include(dsoUseNuc);
    info.MySubsetOpt.Include(dsoUseNonCod);
    info.MyTreePack = std::make_unique<TTreePack>();
    info.MyTreePack->AddTreeType(ttBLens);
    info.MyDistPack = std::make_unique<TDistPack>();
    info.MyDistPack->SetupFromSettings(
        dtdoMLComputeUserTreeBLens,
        std::vector<std::string>{
            "Substitutions Type=Nucleotide", "Rates among Sites=Gamma Distributed (G)",
            "Gamma Parameter=Not Applicable", "No of Discrete Gamma Categories=4"},
        false);
    info.MyDistPack->AddType(gdHKY);
}

// The preparation of one run on the active data; the model.
std::unique_ptr<TGammaRateVariationModel> Prepare() {
    TAnalysisInfo info;
    SetOptions(info);
    TProcessPack request;
    PrepareMLSeqStrings(info, dtdoMLComputeUserTreeBLens, request);
    return CreateSubstitutionModel(info, false);
}

// The rows as the active nucleotide data, taxa t1, t2, ...
std::unique_ptr<TActiveTaxa> Activate(std::vector<std::unique_ptr<char[]>> blocks,
                                      std::size_t sites) {
    std::vector<TTaxonSpec> names;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        std::string name = "t";
        name += std::to_string(i + 1);
        names.emplace_back(name.c_str());
    }
    auto active = std::make_unique<TActiveTaxa>(names);
    active->AddSiteBlocks(std::move(blocks), std::string(sites, '_'), true);
    return active;
}

std::unique_ptr<TActiveTaxa> Activate(const std::vector<std::string>& rows) {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (const std::string& row : rows) {
        blocks.push_back(std::make_unique<char[]>(row.size() + 1));
        std::copy(row.begin(), row.end(), blocks.back().get());
    }
    return Activate(std::move(blocks), rows.empty() ? 0 : rows[0].size());
}

// The records of a FASTA file, read in pieces straight into blocks of their
// own: each record's letters as they stand (line breaks left out), ending
// in a zero; its lengths beside. A block starts at the length of the
// record before and grows when a record is longer.
struct TFastaBlocks {
    std::vector<std::unique_ptr<char[]>> Blocks;
    std::vector<std::size_t> Lengths;
};

TFastaBlocks ReadFastaBlocks(std::istream& in) {
    TFastaBlocks read;
    std::size_t capacity = 0;
    std::size_t length = 0;
    const auto finish = [&] {
        if (read.Blocks.empty())
            return;
        read.Blocks.back()[length] = '\0';
        read.Lengths.push_back(length);
    };
    const auto append = [&](const char* p, std::size_t n) {
        if (read.Blocks.empty())
            return; // nothing before the first record
        if (length + n + 1 > capacity) {
            const std::size_t grown = std::max(2 * capacity, length + n + 1);
            auto block = std::make_unique_for_overwrite<char[]>(grown);
            std::memcpy(block.get(), read.Blocks.back().get(), length);
            read.Blocks.back() = std::move(block);
            capacity = grown;
        }
        std::memcpy(read.Blocks.back().get() + length, p, n);
        length += n;
    };
    std::vector<char> piece(std::size_t{1} << 20);
    bool lineStart = true;
    bool header = false;
    while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
        const char* p = piece.data();
        const char* end = p + in.gcount();
        while (p < end) {
            if (lineStart && !header && *p == '>') {
                finish();
                capacity = length + 1;
                read.Blocks.push_back(std::make_unique_for_overwrite<char[]>(capacity));
                length = 0;
                header = true;
            }
            const auto* lineEnd =
                static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const char* stop = lineEnd ? lineEnd : end;
            if (!header) {
                append(p, static_cast<std::size_t>(stop - p));
                // A carriage return before the line break is no letter.
                if (lineEnd && length > 0 && read.Blocks.back()[length - 1] == '\r')
                    --length;
            }
            lineStart = lineEnd != nullptr;
            if (lineEnd)
                header = false;
            p = lineEnd ? lineEnd + 1 : end;
        }
    }
    finish();
    return read;
}

// A FASTA file activated; null when it cannot be read or holds fewer than
// three records.
std::unique_ptr<TActiveTaxa> ActivateFasta(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return nullptr;
    TFastaBlocks read = ReadFastaBlocks(in);
    if (read.Blocks.size() < 3)
        return nullptr;
    return Activate(std::move(read.Blocks), read.Lengths[0]);
}

void BM_PrepareMLRun(benchmark::State& state) {
    const auto taxa = static_cast<std::int32_t>(state.range(0));
    const auto sites = static_cast<std::int32_t>(state.range(1));
    const auto active = Activate(Alignment(taxa, sites));
    for (auto _ : state)
        benchmark::DoNotOptimize(Prepare());
    state.SetItemsProcessed(state.iterations() * taxa * sites);
}
BENCHMARK(BM_PrepareMLRun)
    ->Args({100, 2000})
    ->Args({200, 4000})
    ->Args({400, 8000})
    ->Args({1000, 20000})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--write-fasta") == 0) {
        const auto rows = Alignment(std::stoi(argv[3]), std::stoi(argv[4]));
        std::ofstream out(argv[2]);
        for (std::size_t i = 0; i < rows.size(); ++i)
            out << ">t" << i + 1 << "\n" << rows[i] << "\n";
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--prepare") == 0) {
        const auto active = ActivateFasta(argv[2]);
        if (!active) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        const auto model = Prepare();
        // The model's order is A T C G.
        std::printf("base frequencies: %.10Lg %.10Lg %.10Lg %.10Lg\n", model->Freq[0],
                    model->Freq[2], model->Freq[3], model->Freq[1]);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
