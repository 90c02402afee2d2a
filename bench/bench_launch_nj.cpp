// Neighbour joining of K2P distances with bootstrap replicates through the
// sequence-data launcher's computing path: the data subset, the pairwise
// matrix, the bootstrap thread and its replicate distances, to the tree
// viewer. Cost O(B (N^2 S + N^3)); the run holds the working matrix, the
// shown copy, the replicate matrix and the joining's own copy (four N x N
// matrices at most).
//
// Besides the Google Benchmark run the program has two whole-process modes
// for timing against another program on one file:
//   bench_launch_nj --write-fasta FILE TAXA SITES   writes the generated alignment
//   bench_launch_nj --launch FILE REPS              runs the launcher on it
// (the peer script is tools/launch_oracles/boot_nj_peer.R). Both print the
// support of the first interior branch of the tree.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "core/MRuntimeProgressDlg.h"
#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "launch/AnalysisLaunchers.h"
#include "options/MAnalysisInfo.h"
#include "tests/support/FixtureFiles.h"
#include "tests/support/LaunchFixtures.h"
#include "tests/support/Ran1Index.h"
#include "tests/support/RecordingViewers.h"
#include "tests/support/ScriptedPrefDlg.h"
#include "trees/MTreeList.h"

using namespace zelk;

namespace {

// Relatives of one random root: each site of each taxon changed with a
// probability that grows with the taxon's index (0.02 to 0.2), no gaps.
std::vector<std::string> Alignment(std::int32_t taxa, std::int32_t sites) {
    static const char letters[4] = {'A', 'T', 'C', 'G'};
    TRandomState r;
    SetRandomSeed(r, 4646);
    std::string root(static_cast<std::size_t>(sites), 'A');
    for (auto& c : root)
        c = letters[zelk::testing::Ran1Index(r, 4)];
    std::vector<std::string> seqs;
    for (std::int32_t k = 0; k < taxa; ++k) {
        std::string s = root;
        const double p = 0.02 + 0.18 * k / std::max(taxa - 1, 1);
        for (auto& c : s)
            if (Ran1(r) < p)
                c = letters[zelk::testing::Ran1Index(r, 4)];
        seqs.push_back(std::move(s));
    }
    return seqs;
}

std::vector<std::string> ReadFasta(const std::string& file) {
    return zelk::testing::ReadFastaFixture(file).Seqs;
}

// One launcher run on the rows with reps bootstrap replicates; the support
// of the first interior branch (-1 when no tree came out).
double Launch(const std::vector<std::string>& rows, std::int32_t reps) {
    TTestMainWindowState state;
    state.Kind = snNucleotide;
    TScriptedPrefDlg dialog;
    TKeptViewers viewers;
    TProcessPack request;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < rows.size(); ++i)
        names.push_back(Concat({"t", std::to_string(i + 1)}));
    std::vector<TTaxonSpec> taxa;
    for (const std::string& name : names)
        taxa.emplace_back(name.c_str());
    TActiveTaxa active(taxa);
    active.AddSites(rows, std::string(rows[0].size(), '_'), true);

    dialog.Results = {mrOK};
    dialog.CompleteDeletion = true;
    dialog.Dist.SetupFromSettings(dtdoNJTree,
                                  std::vector<std::string>{"Substitutions Type=Nucleotide",
                                                           "Model/Method=Kimura 2-parameter model"},
                                  false);
    dialog.Tree.SetupFromSettings(
        dtdoNJTree,
        std::vector<std::string>{"Test of Phylogeny=Bootstrap method",
                                 "No. of Bootstrap Replications=" + std::to_string(reps)});
    dialog.Tree.SetRandSeed(4646);
    ProcessSeqTreeCommand(dtdoNJTree, request, false, SystemProgressClock());
    while (RunningThreadCount.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (viewers.Viewers.empty() || viewers.Viewers[0]->AnalysisInfo() == nullptr)
        return -1.0;
    const TTreeData& tree = viewers.Viewers[0]->AnalysisInfo()->MyOriTreeList->Items(0);
    return tree.GetStats(tree.NoOfOTUs());
}

void BM_LaunchNJBootstrap(benchmark::State& state) {
    const auto taxa = static_cast<std::int32_t>(state.range(0));
    const auto sites = static_cast<std::int32_t>(state.range(1));
    const auto reps = static_cast<std::int32_t>(state.range(2));
    const auto rows = Alignment(taxa, sites);
    for (auto _ : state)
        benchmark::DoNotOptimize(Launch(rows, reps));
}
BENCHMARK(BM_LaunchNJBootstrap)
    ->Args({100, 1000, 10})
    ->Args({200, 2000, 10})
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
    if (argc == 4 && std::strcmp(argv[1], "--launch") == 0) {
        const double support = Launch(ReadFasta(argv[2]), std::stoi(argv[3]));
        std::printf("support of the first interior branch: %g\n", support);
        return support < 0 ? 1 : 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
