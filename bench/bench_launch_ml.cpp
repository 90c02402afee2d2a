// The likelihood launcher's preparation on growing alignments: the aligned
// sequence strings of the analysis' subset, the checks, and the substitution
// model of its options with its parameters (frequencies, site statistics)
// set from the strings. Linear in taxa x sites; it holds one copy of the
// alignment beyond the data set (the strings the engines read).
//
// Besides the Google Benchmark run the program has two whole-process modes
// for timing against another program on one file:
//   bench_launch_ml --write-fasta FILE TAXA SITES   writes the generated alignment
//   bench_launch_ml --prepare FILE                  reads it and prepares the run
// (the peer script is tools/launch_oracles/basefreq_peer.R). Both print the
// base frequencies, A C G T.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/options/MAnalysisInfo.h"
#include "app/options/MProcessPack.h"
#include "app/options/MSubstitutionModelFactory.h"
#include "core/MD_InputSeqData.h"
#include "core/MOtuInfo.h"
#include "core/ZelkUtils_Math.h"
#include "launch/ProcessMLTreeCmds.h"
#include "likelihood/MLGammaModel.h"
#include "tests/support/LaunchFixtures.h"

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
        c = letters[RandomIndex(r, 4)];
    std::vector<std::string> seqs;
    for (std::int32_t k = 0; k < taxa; ++k) {
        std::string s = root;
        const double p = 0.02 + 0.2 * k / std::max(taxa - 1, 1);
        for (auto& c : s) {
            const double u = Ran1(r);
            if (u < 0.005)
                c = odd[RandomIndex(r, 4)];
            else if (u < p)
                c = letters[RandomIndex(r, 4)];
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

// The rows of a FASTA file, letters as they stand.
std::vector<std::string> ReadFastaRows(const std::string& file) {
    std::vector<std::string> rows;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        if (line[0] == '>')
            rows.emplace_back();
        else if (!rows.empty())
            rows.back() += line;
    }
    return rows;
}

// The rows as the active nucleotide data, taxa t1, t2, ...
std::unique_ptr<TActiveTaxa> Activate(const std::vector<std::string>& rows) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < rows.size(); ++i)
        texts.push_back("t" + std::to_string(i + 1));
    std::vector<TTaxonSpec> names;
    for (const std::string& name : texts)
        names.emplace_back(name.c_str());
    auto active = std::make_unique<TActiveTaxa>(names);
    active->AddSites(rows, std::string(rows[0].size(), '_'), true);
    return active;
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
        const auto rows = ReadFastaRows(argv[2]);
        if (rows.size() < 3) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        const auto active = Activate(rows);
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
