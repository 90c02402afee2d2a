// The likelihood analyses with fixed seeds, printed so that two builds can be
// compared (tools/likelihood/compare_ml_runs.sh): the ML search from a given
// start tree, the launched ML search, the bootstrap, the model test (on the
// analyzer and as its thread runs it), the clock test, the fit of a user tree
// and likelihood RelTime, each thread run to its end as a launcher runs it
// (GTR+G4 on the data). Trees are printed as Newick text with every length to
// the last bit, log likelihoods and scores with 21 significant digits; the
// clock figures and node tables as the launcher writes their texts.
//
//   ml_results_cli search A.phy START.nwk THREADS LEVEL
//   ml_results_cli mltree A.phy THREADS LEVEL
//   ml_results_cli bootstrap A.phy THREADS REPS SEED
//   ml_results_cli modeltest A.phy TREE.nwk THREADS
//   ml_results_cli modeltest-thread A.phy TREE.nwk THREADS
//   ml_results_cli clocktest|analyze|reltime A.phy TREE.nwk THREADS
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchData.h"
#include "bench/MLResultsPrint.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/TWorkerPool.h"
#include "divtime/MRelTimeML.h"
#include "launch/MLNodeTables.h"
#include "launch/MLResultTables.h"
#include "likelihood/MLAnalysisRuns.h"
#include "likelihood/MLBootstrapThread.h"
#include "likelihood/MLNucModels.h"
#include "likelihood/MLSearchThread.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/MLTreeSearchThread.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeList.h"

using namespace zelk;
using namespace zelk::bench;

namespace {

// Runs one likelihood analysis chosen by the first argument and prints its results to standard
// output. RunMode tests the mode name and argument count, and only then loads the files into one
// TData. The search and modeltest modes build an analyzer directly and call it. The other modes
// copy the data into a run input with InputOf, move that into a thread object, and let RunThread
// start it and wait. Results are read from the analyzer or the thread after the run has ended, and
// names for the printout come from the TData, which stays unchanged.
struct TData {
    std::vector<std::string> Names, Seqs;
    TTreeList Trees;
    std::string Newick;
};

// The run's input: the data, GTR+G4 on the given threads, the options.
TMLRunInput InputOf(const TData& d, std::int32_t threads) {
    TMLRunInput input;
    input.Seqs = d.Seqs;
    input.Names = d.Names;
    // Empty in the mltree and bootstrap modes, because Read fills Newick only when it is given a
    // tree path.
    input.UserNewickTree = d.Newick;
    input.Threads = threads;
    input.Model.Model = gdREV;
    input.Model.Rates = 4;
    // The same count goes to the run and to its model, so one command-line number governs both.
    input.Model.Threads = threads;
    return input;
}

// Runs the thread on a reporter without a window.
bool RunThread(TTreeSearchThread& thread) {
    // The thread keeps a plain pointer to this local object, so the function must not return
    // before WaitFor does, and the thread must not report progress afterwards.
    TRuntimeProgress progress;
    thread.ProgressDlg = &progress;
    // The callers hold the thread as a local variable and read its results after the run, so it
    // must not delete itself when it ends.
    thread.SetFreeOnTerminate(false);
    thread.Start();
    thread.WaitFor();
    const TRunOutcome& outcome = thread.Outcome();
    if (!outcome.Completed()) {
        // Written to standard output among the results, so that a run ending differently shows up
        // when two outputs are compared.
        std::printf("outcome %d %s\n", static_cast<int>(outcome.End),
                    outcome.Failure().Message.c_str());
        return false;
    }
    return true;
}

std::string FileText(const char* path) {
    // A file that cannot be opened yields an empty string. Otherwise the text grows block by block
    // until fread returns 0: 10000 bytes arrive as 4096, 4096 and 1808.
    std::string text;
    if (FILE* f = std::fopen(path, "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

bool Read(const char* phy, const char* nwk, TData& d) {
    // A null tree path selects the modes that need only the alignment; Trees and Newick then stay
    // empty.
    if (nwk == nullptr)
        return ReadPhylip(phy, d.Names, d.Seqs);
    // At least one tree is required because the search and modeltest modes take Items(0) without a
    // further check.
    if (!ReadAlignmentAndTree(phy, nwk, d.Names, d.Seqs, d.Trees) || d.Trees.NoOfTrees() < 1)
        return false;
    // The tree file is read a second time as raw text, since the run input takes Newick text while
    // other modes use the parsed list.
    d.Newick = FileText(nwk);
    return true;
}

void PrintAnalyzer(const TMLTreeAnalyzer& a, const std::vector<std::string>& names) {
    // Without a tree nothing is printed at all, not even the model list.
    if (!a.MLTree)
        return;
    TTreeData tree(a.GetNoOfSeqs(), true, true, false);
    a.GetTreeData(tree);
    PrintTree("tree", tree, names);
    PrintValue("lnL", a.MLTree->LogLikelihood);
    for (std::int32_t i = 0; i < a.ModelList.Count(); ++i)
        PrintModel(a.ModelList.GetModelInfo(i));
}

void PrintList(const TTreeList* trees, const std::vector<std::string>& names) {
    if (trees == nullptr)
        return;
    // The index in the label keeps these trees apart from each other and from the analyzer's own
    // "tree": list0, list1 and so on.
    for (std::int32_t i = 0; i < trees->NoOfTrees(); ++i)
        PrintTree(("list" + std::to_string(i)).c_str(), trees->Items(i), names);
}

void PrintClockResults(const TMLClockTestResults& r) {
    std::printf("clock %s | %s | %s | %s | %s | %s | %s | %s | %s\n",
                r.LogLikelihoodWithClock.c_str(), r.LogLikelihoodWithoutClock.c_str(),
                r.InvarWithClock.c_str(), r.GammaWithClock.c_str(), r.InvarWithoutClock.c_str(),
                r.GammaWithoutClock.c_str(), r.FullModelName.c_str(), r.DegreesOfFreedom.c_str(),
                r.MolecularClockTest.c_str());
}

std::unique_ptr<TMLTreeAnalyzer> SearchAnalyzer(const TData& d, std::int32_t threads,
                                                std::int32_t level) {
    auto model = std::make_unique<TGTRModel>(false, 4, 0.0L);
    // Must come before the model is moved into the analyzer below, after which this pointer is
    // null.
    model->SetParamsFromSeqs(d.Seqs);
    auto tree = std::make_unique<TTreeData>(d.Trees.Items(0).NoOfOTUs(), true, false, false);
    // The analyzer receives its own copy of the first tree, so the list in d is not touched by the
    // search.
    tree->Assign(d.Trees.Items(0));
    TMLAnalyzerSettings settings;
    // Taken from the machine here, whereas modeltest sets both the processor and the thread count
    // from its argument.
    settings.ProcessorCount = TWorkerPool::ProcessorCount();
    settings.NoOfThreads = threads;
    settings.SearchLevel = level;
    auto a = std::make_unique<TMLTreeAnalyzer>(d.Seqs, std::move(tree), std::move(model),
                                               std::move(settings));
    return a;
}

int RunMode(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    TData d;
    // Called only inside a branch whose argc test has already covered the index. Text that is not
    // a number becomes 0.
    auto arg = [&](int i) { return std::atoi(argv[i]); };
    // Read stands last in the condition, so files are opened only for the matching mode. If it
    // fails, the later modes do not match either and control reaches the usage message.
    if (mode == "search" && argc == 6 && Read(argv[2], argv[3], d)) {
        auto a = SearchAnalyzer(d, arg(4), arg(5));
        std::printf("searched %d\n", a->SearchMLTree(false) ? 1 : 0);
        PrintAnalyzer(*a, d.Names);
        return 0;
    }
    if (mode == "mltree" && argc == 5 && Read(argv[2], nullptr, d)) {
        TMLRunInput input = InputOf(d, arg(3));
        // Only levels 3 and 5 pass through; any other number becomes 1, so an argument of 4 runs
        // at level 1.
        input.SearchLevel = arg(4) == 3 || arg(4) == 5 ? arg(4) : 1;
        TMLTreeSearchThread thread(std::move(input));
        RunThread(thread);
        const TMLTreeAnalyzer& a = *thread.Analyzer();
        // Prints the level held by the analyzer's settings, which can differ from the argument.
        std::printf("level %d\n", a.Settings().SearchLevel);
        PrintAnalyzer(a, d.Names);
        return 0;
    }
    if (mode == "bootstrap" && argc == 6 && Read(argv[2], nullptr, d)) {
        TMLRunInput input = InputOf(d, arg(3));
        input.BootReps = arg(4);
        input.RandomSeed = arg(5);
        // The partition list is sized by the number of sequences and handed over to the thread;
        // the filled list is read back through Result below.
        TBootstrapMLThread thread(
            std::move(input),
            std::make_unique<TPartitionList>(static_cast<std::int32_t>(d.Seqs.size()), 0));
        RunThread(thread);
        PrintAnalyzer(*thread.Analyzer(), d.Names);
        PrintPartitions(*thread.Result().BootPartitions);
        return 0;
    }
    if (mode == "modeltest" && argc == 5 && Read(argv[2], argv[3], d)) {
        auto model = std::make_unique<TGTRModel>(false, 1, 0.0L);
        model->SetParamsFromSeqs(d.Seqs);
        TMLAnalyzerSettings settings;
        settings.ProcessorCount = arg(4);
        settings.NoOfThreads = arg(4);
        // The rate count is given in the settings, while the starting model above is built with 1
        // in the place where SearchAnalyzer passes 4.
        settings.NoOfRates = 4;
        TMLTreeAnalyzer a(d.Seqs, std::make_unique<TTreeData>(d.Trees.Items(0)), std::move(model),
                          std::move(settings));
        RunModelTest(a, {});
        for (std::int32_t i = 0; i < a.ModelList.Count(); ++i)
            PrintModel(a.ModelList.GetModelInfo(i));
        return 0;
    }
    if (mode == "modeltest-thread" && argc == 5 && Read(argv[2], argv[3], d)) {
        TMLRunInput input = InputOf(d, arg(4));
        // Makes the run use the Newick text that InputOf copied from the tree file.
        input.UseUserTree = true;
        TModelTestThread thread(std::move(input));
        RunThread(thread);
        const TMLTreeAnalyzer& a = *thread.Analyzer();
        for (std::int32_t i = 0; i < a.ModelList.Count(); ++i)
            PrintModel(a.ModelList.GetModelInfo(i));
        return 0;
    }
    if (mode == "clocktest" && argc == 5 && Read(argv[2], argv[3], d)) {
        TMLRunInput input = InputOf(d, arg(4));
        input.UseUserTree = true;
        input.Operation = dtdoMLClockTest;
        TMLClockTestThread thread(std::move(input));
        thread.OptimizeParams = true;
        RunThread(thread);
        TMLRunResult& r = thread.Result();
        std::printf("success %d clocks %d\n", thread.IsSuccess ? 1 : 0, r.Analyzer->FNoOfClocks);
        // The clock test is optional in the result. When it is absent a default-constructed set of
        // texts is printed, so the output still has its clock line.
        PrintClockResults(r.ClockTest ? ClockTestResultTexts(*r.ClockTest) : TMLClockTestResults{});
        PrintLines("table", r.ClockTreeTable ? NodeTableLines(*r.ClockTreeTable)
                                             : std::vector<std::string>{});
        PrintList(r.Trees.get(), d.Names);
        PrintAnalyzer(*r.Analyzer, d.Names);
        return 0;
    }
    if (mode == "analyze" && argc == 5 && Read(argv[2], argv[3], d)) {
        TMLRunInput input = InputOf(d, arg(4));
        input.UseUserTree = true;
        input.Operation = dtdoMLComputeUserTreeBLens;
        TMLTreeAnalyzeThread thread(std::move(input));
        thread.OptimizeBLens = true;
        thread.OptimizeParams = true;
        RunThread(thread);
        PrintList(thread.Result().Trees.get(), d.Names);
        PrintAnalyzer(*thread.Analyzer(), d.Names);
        return 0;
    }
    if (mode == "reltime" && argc == 5 && Read(argv[2], argv[3], d)) {
        TRelTimeMLInput input;
        input.ML = InputOf(d, arg(4));
        input.ClockLevel = clTwoStdErr;
        input.Trees = std::make_unique<TTreeList>();
        // The thread gets a copy of the trees, so marking them as rooted on the next line leaves
        // d.Trees as it was read.
        input.Trees->Assign(d.Trees);
        input.Trees->isRooted = true;
        TRelTimeMLThread thread(std::move(input));
        thread.OptimizeWithProgress = true;
        RunThread(thread);
        TMLRunResult& r = thread.Result();
        PrintClockResults(r.ClockTest ? ClockTestResultTexts(*r.ClockTest) : TMLClockTestResults{});
        // A reference into the thread's own result, valid only while the thread object lives.
        const std::optional<TMLNodeTableResult>& table = thread.RelTimeResult().Table;
        PrintLines("table", table ? NodeTableLines(*table) : std::vector<std::string>{});
        PrintList(r.Trees.get(), d.Names);
        PrintAnalyzer(*r.Analyzer, d.Names);
        return 0;
    }
    // Reached for an unknown mode, a wrong number of arguments or input that could not be read;
    // all three return 2.
    std::fprintf(stderr, "usage: ml_results_cli search|mltree|bootstrap|modeltest|"
                         "modeltest-thread|clocktest|analyze|reltime ...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    return RunMode(argc, argv);
}
