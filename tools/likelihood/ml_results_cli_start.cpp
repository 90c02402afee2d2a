// The likelihood analyses of bench/ml_results_cli.cpp as the code of commit
// 3748453 runs them: the threads read the analysis through its interface on
// the progress reporter. tools/likelihood/compare_ml_runs.sh builds this file
// in a clone of that commit (as bench/ml_results_cli.cpp) and compares what
// both print; it is not built in this tree. The modes and their output are
// those of bench/ml_results_cli.cpp.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchData.h"
#include "MLResultsPrint.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/TWorkerPool.h"
#include "divtime/IRelTimeMLAnalysisInfo.h"
#include "divtime/MRelTimeML.h"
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

// The analysis the threads of that commit read: the data, GTR+G4, the options.
class TRunAnalysis final : public IRelTimeMLAnalysisInfo {
public:
    // Members down to Reps are the input: a mode sets them before the thread starts and the
    // getters below answer from them. Those after it are results, which the setters store for
    // printing once the thread has ended.
    std::vector<std::string> Seqs, Names;
    std::string Newick;
    std::vector<TTreeType> Types;
    TDistTreeDlgOption Operation = dtdoMLTree;
    std::int32_t Threads = 1;
    // No mode changes Method or Filter, so the threads are told 0 and -1 in every run.
    std::int32_t Method = 0;
    long double Filter = -1;
    std::int32_t Reps = 0;
    // Owned here and not by the thread, so it can still be printed after the run.
    std::unique_ptr<TMLTreeAnalyzer> Analyzer;
    std::unique_ptr<TTreeList> Trees;
    TClockType Clock = ctUnknown;
    // ClockTable comes from SetClockTreeTable and Table from SetResultTable; the clocktest mode
    // prints the first, reltime the second.
    std::vector<std::string> ClockTable, Table;
    TMLClockTestResults Results;

    // Ignores its argument and builds a new model on each call, so callers never share one. The
    // parameters come from Seqs, which must therefore be filled before the thread starts.
    std::unique_ptr<TGammaRateVariationModel> CreateSubstitutionModel(bool) override {
        auto m = std::make_unique<TGTRModel>(false, 4, 0.0L);
        m->SetParamsFromSeqs(Seqs);
        m->NoOfThreads = Threads;
        return m;
    }
    std::int32_t NoOfSeqs() const override { return static_cast<std::int32_t>(Seqs.size()); }
    // Takes the length of the first sequence for all of them, as in an alignment; without
    // sequences it answers 0 instead of reading Seqs[0].
    std::int32_t NoOfSites() const override {
        return Seqs.empty() ? 0 : static_cast<std::int32_t>(Seqs[0].size());
    }
    const std::vector<std::string>& SeqStrings() const override { return Seqs; }
    const std::vector<std::string>& OtuNames() const override { return Names; }
    const std::string& UserNewickTree() const override { return Newick; }
    TDistTreeDlgOption InitialUsrOperation() const override { return Operation; }
    // With Types empty, as in the bootstrap and reltime modes, the answer is false for every type.
    bool HasTreeType(TTreeType type) const override {
        for (const TTreeType t : Types)
            if (t == type)
                return true;
        return false;
    }
    // The request is dropped, so MLInitialTreeMethod keeps answering the value of Method.
    void SetMLInitialTreesMethod(std::int32_t) override {}
    std::int32_t MLInitialTreeMethod() const override { return Method; }
    std::int32_t NumThreadsToUse() const override { return Threads; }
    long double MLBLensFilter() const override { return Filter; }
    std::int32_t BootReps() const override { return Reps; }
    // Destroys the list of an earlier call, so references to that list or its trees must not be
    // used afterwards.
    TTreeList& NewTreeList() override {
        Trees = std::make_unique<TTreeList>();
        return *Trees;
    }
    // Null until NewTreeList has been called or the mode has put a list there itself.
    TTreeList* TreeList() override { return Trees.get(); }
    void SetMLAnalyzer(std::unique_ptr<TMLTreeAnalyzer> a) override { Analyzer = std::move(a); }
    TMLTreeAnalyzer* MLAnalyzer() const override { return Analyzer.get(); }
    TClockType ClockType() const override { return Clock; }
    void SetClockType(TClockType type) override { Clock = type; }
    // The empty setters drop what they are given; ClockLevel, for one, answers clTwoStdErr
    // whatever was set here.
    void SetClockLevel(TClockLevel) override {}
    void SetGlobalClock(bool) override {}
    void SetClockTestResults(const TMLClockTestResults& r) override { Results = r; }
    void SetClockTreeTable(std::vector<std::string> lines) override {
        ClockTable = std::move(lines);
    }
    TClockLevel ClockLevel() const override { return clTwoStdErr; }
    void SetMergeRates(bool) override {}
    void SetResultTable(std::vector<std::string> lines) override { Table = std::move(lines); }
    // Keeps the sequences, so NoOfSeqs and SeqStrings still give the full data after this call.
    void ReleaseSequences() override {}
};

// Runs the thread on a reporter without a window that carries the analysis.
bool RunThread(TTreeSearchThread& thread, TRunAnalysis& analysis) {
    // The reporter is a local that points to the analysis; waiting for the thread below keeps both
    // alive for as long as it runs.
    TRuntimeProgress progress;
    progress.SetRunAnalysis(&analysis);
    thread.ProgressDlg = &progress;
    // The thread is a local of the caller and its outcome is read after the wait, so it must not
    // free itself.
    thread.SetFreeOnTerminate(false);
    thread.Start();
    thread.WaitFor();
    // A run that did not complete prints its end code and message to standard output, where the
    // comparison of two runs can see them.
    const TRunOutcome& outcome = thread.Outcome();
    if (!outcome.Completed()) {
        std::printf("outcome %d %s\n", static_cast<int>(outcome.End),
                    outcome.Failure().Message.c_str());
        return false;
    }
    return true;
}

// Reads the whole file unchanged, in blocks: 10000 bytes arrive as 4096, 4096 and 1808. A file
// that cannot be opened gives an empty string, just as an empty file does.
std::string FileText(const char* path) {
    std::string text;
    if (FILE* f = std::fopen(path, "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// The input of one mode. Newick is the raw text of the tree file and Trees its parsed form; both
// stay empty when a mode reads only an alignment.
struct TData {
    std::vector<std::string> Names, Seqs;
    TTreeList Trees;
    std::string Newick;
};

// A null nwk means alignment only. With a tree file, at least one tree is required, because the
// modes go on to use Items(0).
bool Read(const char* phy, const char* nwk, TData& d) {
    if (nwk == nullptr)
        return ReadPhylip(phy, d.Names, d.Seqs);
    if (!ReadAlignmentAndTree(phy, nwk, d.Names, d.Seqs, d.Trees) || d.Trees.NoOfTrees() < 1)
        return false;
    d.Newick = FileText(nwk);
    return true;
}

// Copies the data, so d keeps its names for the printing after the run. Types, Operation and Reps
// differ by mode and are left to the caller.
void FillAnalysis(TRunAnalysis& a, TData& d, std::int32_t threads) {
    a.Seqs = d.Seqs;
    a.Names = d.Names;
    a.Newick = d.Newick;
    a.Threads = threads;
}

void PrintAnalyzer(const TMLTreeAnalyzer& a, const std::vector<std::string>& names) {
    if (!a.MLTree)
        return;
    // Room for branch lengths and standard errors but not for statistics; GetTreeData fills it
    // from the analyzer.
    TTreeData tree(a.GetNoOfSeqs(), true, true, false);
    a.GetTreeData(tree);
    PrintTree("tree", tree, names);
    PrintValue("lnL", a.MLTree->LogLikelihood);
    for (std::int32_t i = 0; i < a.ModelList.Count(); ++i)
        PrintModel(a.ModelList.GetModelInfo(i));
}

// Labels the trees list0, list1 and so on in list order; a null list prints nothing.
void PrintList(const TTreeList* trees, const std::vector<std::string>& names) {
    if (trees == nullptr)
        return;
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

// Sets up a search without a thread or an analysis object. The analyzer gets its own copy of the
// first tree, so the search cannot change d.Trees.
std::unique_ptr<TMLTreeAnalyzer> SearchAnalyzer(const TData& d, std::int32_t threads,
                                                std::int32_t level) {
    auto model = std::make_unique<TGTRModel>(false, 4, 0.0L);
    model->SetParamsFromSeqs(d.Seqs);
    auto tree = std::make_unique<TTreeData>(d.Trees.Items(0).NoOfOTUs(), true, false, false);
    tree->Assign(d.Trees.Items(0));
    auto a = std::make_unique<TMLTreeAnalyzer>(d.Seqs, std::move(tree), std::move(model),
                                               TWorkerPool::ProcessorCount());
    // The constructor was given the processor count; the thread count asked for on the command
    // line is set here.
    a->SetNoOfThreads(threads);
    a->FSearchLevel = level;
    return a;
}

// Translates a search level into the tree types the thread asks for. Level 3 gives ttSPRFast, 5
// gives ttSPRExtensive, and others, such as 4, give no type.
std::vector<TTreeType> LevelTypes(std::int32_t level) {
    if (level == 3)
        return {ttSPRFast};
    if (level == 5)
        return {ttSPRExtensive};
    return {};
}

// Each mode tests its name, then argc, then reads its files; that order keeps the argv indexes
// valid. A failed test or read falls through to the usage text and exit code 2.
int RunMode(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    TData d;
    // Text that is not a number becomes 0 through atoi, without an error.
    auto arg = [&](int i) { return std::atoi(argv[i]); };
    if (mode == "search" && argc == 6 && Read(argv[2], argv[3], d)) {
        auto a = SearchAnalyzer(d, arg(4), arg(5));
        std::printf("searched %d\n", a->SearchMLTree(false, false, nullptr) ? 1 : 0);
        PrintAnalyzer(*a, d.Names);
        return 0;
    }
    if (mode == "mltree" && argc == 5 && Read(argv[2], nullptr, d)) {
        TRunAnalysis analysis;
        FillAnalysis(analysis, d, arg(3));
        analysis.Types = LevelTypes(arg(4));
        TMLTreeSearchThread thread(nullptr);
        RunThread(thread, analysis);
        // Prints the level found in the analyzer after the run, not the argument, so it shows what
        // the thread made of Types.
        std::printf("level %d\n", analysis.Analyzer->FSearchLevel);
        PrintAnalyzer(*analysis.Analyzer, d.Names);
        return 0;
    }
    if (mode == "bootstrap" && argc == 6 && Read(argv[2], nullptr, d)) {
        TRunAnalysis analysis;
        FillAnalysis(analysis, d, arg(3));
        analysis.Reps = arg(4);
        // Declared before the thread, which keeps its address, so it is destroyed after it.
        TPartitionList parts(static_cast<std::int32_t>(d.Seqs.size()), 0);
        TBootstrapMLThread thread(nullptr);
        thread.NoOfReps = arg(4);
        thread.RandomSeed = arg(5);
        thread.BootPartitions = &parts;
        RunThread(thread, analysis);
        PrintAnalyzer(*analysis.Analyzer, d.Names);
        PrintPartitions(parts);
        return 0;
    }
    if (mode == "modeltest" && argc == 5 && Read(argv[2], argv[3], d)) {
        // The model is built with 1 here where the other modes pass 4; the 4 goes to the analyzer
        // as FNoOfRates before the models are tested.
        auto model = std::make_unique<TGTRModel>(false, 1, 0.0L);
        model->SetParamsFromSeqs(d.Seqs);
        TMLTreeAnalyzer a(d.Seqs, std::make_unique<TTreeData>(d.Trees.Items(0)), std::move(model),
                          arg(4));
        a.SetNoOfThreads(arg(4));
        a.FNoOfRates = 4;
        a.TestNucModels();
        for (std::int32_t i = 0; i < a.ModelList.Count(); ++i)
            PrintModel(a.ModelList.GetModelInfo(i));
        return 0;
    }
    // The model test again, but through the thread, which gets its tree by way of the analysis
    // object.
    if (mode == "modeltest-thread" && argc == 5 && Read(argv[2], argv[3], d)) {
        TRunAnalysis analysis;
        FillAnalysis(analysis, d, arg(4));
        analysis.Types = {ttUserTree};
        TModelTestThread thread(nullptr);
        RunThread(thread, analysis);
        for (std::int32_t i = 0; i < analysis.Analyzer->ModelList.Count(); ++i)
            PrintModel(analysis.Analyzer->ModelList.GetModelInfo(i));
        return 0;
    }
    if (mode == "clocktest" && argc == 5 && Read(argv[2], argv[3], d)) {
        TRunAnalysis analysis;
        FillAnalysis(analysis, d, arg(4));
        analysis.Types = {ttUserTree, ttClockTest};
        analysis.Operation = dtdoMLClockTest;
        TMLClockTestThread thread(nullptr);
        thread.OptimizeParams = true;
        RunThread(thread, analysis);
        std::printf("success %d clocks %d\n", thread.IsSuccess ? 1 : 0,
                    analysis.Analyzer->FNoOfClocks);
        PrintClockResults(analysis.Results);
        PrintLines("table", analysis.ClockTable);
        PrintList(analysis.Trees.get(), d.Names);
        PrintAnalyzer(*analysis.Analyzer, d.Names);
        return 0;
    }
    if (mode == "analyze" && argc == 5 && Read(argv[2], argv[3], d)) {
        TRunAnalysis analysis;
        FillAnalysis(analysis, d, arg(4));
        analysis.Types = {ttUserTree, ttBLens};
        analysis.Operation = dtdoMLComputeUserTreeBLens;
        TMLTreeAnalyzeThread thread(nullptr);
        thread.OptimizeBLens = true;
        thread.OptimizeParams = true;
        RunThread(thread, analysis);
        PrintList(analysis.Trees.get(), d.Names);
        PrintAnalyzer(*analysis.Analyzer, d.Names);
        return 0;
    }
    if (mode == "reltime" && argc == 5 && Read(argv[2], argv[3], d)) {
        TRunAnalysis analysis;
        FillAnalysis(analysis, d, arg(4));
        // This mode supplies the tree list itself. It is a copy, so marking it as rooted leaves
        // d.Trees alone.
        analysis.Trees = std::make_unique<TTreeList>();
        analysis.Trees->Assign(d.Trees);
        analysis.Trees->isRooted = true;
        TRelTimeMLThread thread(nullptr);
        // This thread takes the analysis directly, besides the pointer that RunThread puts on the
        // reporter.
        thread.AnalysisInfo = &analysis;
        thread.OptimizeWithProgress = true;
        RunThread(thread, analysis);
        PrintClockResults(analysis.Results);
        PrintLines("table", analysis.Table);
        PrintList(analysis.Trees.get(), d.Names);
        PrintAnalyzer(*analysis.Analyzer, d.Names);
        return 0;
    }
    std::fprintf(stderr, "usage: ml_results_cli search|mltree|bootstrap|modeltest|"
                         "modeltest-thread|clocktest|analyze|reltime ...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    return RunMode(argc, argv);
}
