// Every result of one distance-tree or RelTime run through the launchers,
// for comparing two builds (bench/dist_results_compare.sh). It uses only the
// launchers' entry points, so one source builds against both.
//   dist_results tree FASTA OPTION SEED [ROW...]
//       the sequence-data tree launcher on FASTA (K2P distances unless a row
//       "dist:Model/Method=..." says otherwise) for OPTION (nj, upgma, me,
//       ols, ibt), the tree options' rows given as "Name=Value" (the
//       interior-branch test: nj or me with "Test of Phylogeny=Interior-branch
//       test")
//   dist_results dist FASTA MODEL THREADS
//       the pairwise distances of FASTA by the estimator of MODEL (the
//       options' Model/Method text) on THREADS workers
//   dist_results reltime TREE GROUPS [CALIBRATIONS]
//       RelTime on the Newick file's own lengths
//   dist_results reltime-ls PHYLIP TREE
//       RelTime on least-squares lengths of the tree on the distances
// Prints the trees of the run (Newick with the lengths at 17 significant
// digits, then each node's statistics and standard errors), the number of
// valid replicates, the result table and every message shown; the distances
// as the lower triangle at 17 significant digits.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/MRuntimeProgressDlg.h"
#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "distance/MSeqDistBase.h"
#include "launch/AnalysisLaunchers.h"
#include "launch/ProcessRelTimeCmds.h"
#include "launch/SeqDistSetup.h"
#include "options/MAnalysisInfo.h"
#include "options/MDistPack.h"
#include "tests/support/FixtureFiles.h"
#include "tests/support/LaunchFixtures.h"
#include "tests/support/RecordingUI.h"
#include "tests/support/RecordingViewers.h"
#include "tests/support/ScriptedPrefDlg.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

using namespace zelk;

namespace {

std::string Number(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

std::string Newick(const TTreeData& tree, const std::vector<std::string>& names, std::int32_t v) {
    const std::int32_t n = tree.NoOfOTUs();
    std::string text;
    if (v < n) {
        text = v < static_cast<std::int32_t>(names.size()) ? names[v] : "t" + std::to_string(v);
    } else {
        const TNodePair pair = tree.GetNode(v - n);
        text = "(" + Newick(tree, names, pair.des1) + "," + Newick(tree, names, pair.des2) + ")";
    }
    if (v != 2 * n - 2 && tree.isBLen())
        text += ":" + Number(tree.GetBLen(v));
    return text;
}

void PrintTrees(const TAnalysisInfo& info) {
    std::printf("valid replicates %d\n", info.MyValidReps);
    if (!info.MyOriTreeList) {
        std::printf("no tree list\n");
        return;
    }
    const TTreeList& list = *info.MyOriTreeList;
    std::vector<std::string> names = list.OTUNames;
    if (names.empty())
        names = info.MyOtuNames;
    std::printf("trees %d\n", list.NoOfTrees());
    for (std::int32_t t = 0; t < list.NoOfTrees(); ++t) {
        const TTreeData& tree = list.Items(t);
        const std::int32_t n = tree.NoOfOTUs();
        std::printf("tree %d value %s freq %s\n%s;\n", t, Number(tree.Value()).c_str(),
                    Number(tree.Freq()).c_str(), Newick(tree, names, 2 * n - 2).c_str());
        // The statistics (support counts of the bootstraps, confidence of
        // the interior-branch test) whether or not the tree flags them.
        for (std::int32_t j = 0; j < 2 * n - 2; ++j) {
            std::string line = "node " + std::to_string(j) + " stat " + Number(tree.GetStats(j));
            if (tree.isSE())
                line += " se " + Number(tree.GetSE(j));
            std::printf("%s\n", line.c_str());
        }
    }
    for (const std::string& label : list.InternalLabels)
        if (!label.empty())
            std::printf("label %s\n", label.c_str());
    for (const std::string& line : info.ResultTextTable)
        std::printf("table %s\n", line.c_str());
}

void WaitForThreads() {
    while (RunningThreadCount.load() > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Prints what the viewers got and the messages; 0 when a viewer got a run.
int Report(const TKeptViewers& viewers, const TRecordingUI& ui) {
    for (const auto& dialog : ui.Dialogs)
        std::printf("message %s\n", dialog.Text.c_str());
    if (viewers.Viewers.empty() || viewers.Viewers.back()->AnalysisInfo() == nullptr) {
        std::printf("no result\n");
        return 1;
    }
    PrintTrees(*viewers.Viewers.back()->AnalysisInfo());
    return 0;
}

std::vector<std::string> Names(std::size_t count) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i)
        names.push_back("t" + std::to_string(i + 1));
    return names;
}

TDistTreeDlgOption OptionOf(const std::string& name) {
    if (name == "nj")
        return dtdoNJTree;
    if (name == "upgma")
        return dtdoUPGMATree;
    if (name == "me")
        return dtdoMETree;
    if (name == "ols")
        return dtdoOLSComputeUserTreeBLens;
    if (name == "ibt")
        return dtdoOLSInteriorBranchTest;
    throw Exception("unknown tree option " + name);
}

int RunTree(const std::string& fasta, const std::string& optionName, std::int32_t seed,
            const std::vector<std::string>& rows) {
    const std::vector<std::string> seqs = zelk::testing::ReadFastaFixture(fasta).Seqs;
    TTestMainWindowState state;
    state.Kind = snNucleotide;
    TRecordingUI ui;
    TScriptedPrefDlg dialog;
    TKeptViewers viewers;
    TProcessPack request;
    std::vector<TTaxonSpec> taxa;
    const std::vector<std::string> names = Names(seqs.size());
    for (const std::string& name : names)
        taxa.emplace_back(name.c_str());
    TActiveTaxa active(taxa);
    active.AddSites(seqs, std::string(seqs[0].size(), '_'), true);

    const TDistTreeDlgOption option = OptionOf(optionName);
    std::vector<std::string> distRows{"Substitutions Type=Nucleotide"};
    std::vector<std::string> treeRows;
    bool model = false;
    for (const std::string& row : rows)
        if (row.rfind("dist:", 0) == 0) {
            distRows.push_back(row.substr(5));
            model = model || row.rfind("dist:Model/Method=", 0) == 0;
        } else {
            treeRows.push_back(row);
        }
    if (!model)
        distRows.push_back("Model/Method=Kimura 2-parameter model");
    dialog.Results = {mrOK};
    dialog.CompleteDeletion = true;
    dialog.Dist.SetupFromSettings(option, distRows, false);
    dialog.Tree.SetupFromSettings(option, treeRows);
    dialog.Tree.SetRandSeed(seed);
    ProcessSeqTreeCommand(option, request, false, SystemProgressClock());
    WaitForThreads();
    return Report(viewers, ui);
}

// Nucleotide letters as the estimators' state codes: A 0, T/U 1, C 2, G 3,
// anything else 4.
std::vector<std::string> StateCodes(const std::vector<std::string>& rows) {
    std::vector<std::string> out;
    for (const std::string& row : rows) {
        std::string codes(row.size(), '\4');
        for (std::size_t k = 0; k < row.size(); ++k)
            switch (row[k] | 0x20) {
            case 'a':
                codes[k] = 0;
                break;
            case 't':
            case 'u':
                codes[k] = 1;
                break;
            case 'c':
                codes[k] = 2;
                break;
            case 'g':
                codes[k] = 3;
                break;
            default:
                break;
            }
        out.push_back(std::move(codes));
    }
    return out;
}

int RunDistances(const std::string& fasta, const std::string& modelName, std::int32_t threads) {
    const std::vector<std::string> seqs = StateCodes(zelk::testing::ReadFastaFixture(fasta).Seqs);
    TTestMainWindowState state;
    state.Kind = snNucleotide;
    TDistPack pack;
    pack.SetupFromSettings(dtdoNJTree,
                           {"Substitutions Type=Nucleotide", "Model/Method=" + modelName}, false);
    std::unique_ptr<TSeqDistBase> estimator = CreateSeqDistEstimator(pack);
    TRuntimeProgress progress;
    SetUpMatrixEstimator(*estimator, progress, pack, seqs);
    estimator->SetNoOfThreads(threads);
    const auto n = static_cast<std::int32_t>(seqs.size());
    TSquareMatrix d = NewPointerMatrix(n, true);
    estimator->FD = &d;
    estimator->FNoOfSites = static_cast<std::int32_t>(seqs[0].size());
    RunSeqDistEstimator(*estimator, pack);
    for (std::int32_t i = 1; i < n; ++i) {
        std::string line;
        for (std::int32_t j = 0; j < i; ++j)
            line.append(j ? " " : "").append(Number(d[i][j]));
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

// An analysis that prints what the run left in it when the display frees
// it (the RelTime results have no viewer).
class TPrintingAnalysis final : public TAnalysisInfo {
public:
    ~TPrintingAnalysis() override { PrintTrees(*this); }
};

int RunRelTime(const std::string& tree, const std::string& groups, const std::string& cals) {
    TTestMainWindowState state;
    TRecordingUI ui;
    TKeptViewers viewers;
    TProcessPack request;
    request.TreeFileName = tree;
    request.GroupsFile = groups;
    request.CalibrationFile = cals;
    ProcessRelTimeBLensCommand(dtdoRelTimeBLens, request, std::make_unique<TPrintingAnalysis>());
    WaitForThreads();
    for (const auto& dialog : ui.Dialogs)
        std::printf("message %s\n", dialog.Text.c_str());
    return 0;
}

int RunRelTimeLS(const std::string& phylip, const std::string& treeFile) {
    TTestMainWindowState state;
    TRecordingUI ui;
    TKeptViewers viewers;
    std::unique_ptr<TAnalysisInfo> analysis = std::make_unique<TPrintingAnalysis>();
    auto progress = std::make_unique<TRuntimeProgress>();
    std::ifstream in(phylip);
    std::int32_t n = 0;
    in >> n;
    analysis->MyNoOfSeqs = n;
    analysis->MyOriD = NewPointerMatrix(n, true);
    for (std::int32_t i = 0; i < n; ++i) {
        std::string name;
        in >> name;
        analysis->MyOtuNames.push_back(name);
        for (std::int32_t j = 0; j < n; ++j)
            in >> analysis->MyOriD[i][j];
    }
    std::ifstream treeIn(treeFile);
    std::stringstream text;
    text << treeIn.rdbuf();
    analysis->MyOriTreeList = std::make_unique<TTreeList>();
    const std::vector<std::string> names = analysis->MyOtuNames;
    if (!analysis->MyOriTreeList->ImportFromNewick(text.str(), &names))
        throw Exception("the tree does not fit the distances");
    analysis->SetProgress(progress.get());
    progress->SetAnalysisInfo(analysis.get());
    LaunchRelTimeLSThread(std::move(analysis), std::move(progress), true);
    WaitForThreads();
    for (const auto& dialog : ui.Dialogs)
        std::printf("message %s\n", dialog.Text.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "tree" && argc >= 5)
            return RunTree(argv[2], argv[3], std::stoi(argv[4]),
                           std::vector<std::string>(argv + 5, argv + argc));
        if (mode == "dist" && argc == 5)
            return RunDistances(argv[2], argv[3], std::stoi(argv[4]));
        if (mode == "reltime" && (argc == 4 || argc == 5))
            return RunRelTime(argv[2], argv[3], argc == 5 ? argv[4] : "");
        if (mode == "reltime-ls" && argc == 4)
            return RunRelTimeLS(argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::printf("error %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: see the head of bench/dist_results.cpp\n");
    return 2;
}
