// The maximum-parsimony launcher from the request through a scripted options
// dialog answering OK, the parsimony site buffers, the search thread and its
// completion (the headless dispatcher runs it at once) to the tree viewer:
// lengths, CI and RI against phangorn's, the exact search's tree set against
// bab's, the search settings the tree pack chooses, the refusals with nothing
// left behind, a stopped search, and the completion of failed runs.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "launch/AnalysisLaunchers.h"
#include "launch/ProcessParsimTreeCmds.h"
#include "options/MAnalysisInfo.h"
#include "options/MAnalysisSummary.h"
#include "options/MTreePack.h"
#include "parsimony/MComputeParsimInfo.h"
#include "parsimony/ParsimSearchThreads.h"
#include "tests/support/FixtureFiles.h"
#include "tests/support/LaunchRunFixture.h"
#include "tests/support/StoppingDispatcher.h"
#include "trees/MPartitionList.h"
#include "trees/MTreeData.h"
#include "trees/MTreeList.h"

namespace zelk {

namespace {

// oracle_parsimony.txt: each line a tag and its words.
std::vector<std::vector<std::string>> OracleLines(const std::string& tag) {
    std::vector<std::vector<std::string>> out;
    std::ifstream in(LaunchDataPath("oracle_parsimony.txt"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string w; words >> w;)
            row.push_back(w);
        if (!row.empty() && row[0] == tag)
            out.push_back(std::vector<std::string>(row.begin() + 1, row.end()));
    }
    return out;
}

std::vector<std::string> Oracle(const std::string& tag) {
    const auto lines = OracleLines(tag);
    return lines.empty() ? std::vector<std::string>() : lines[0];
}

// A tree's splits as the generator writes them: the sorted names of the side
// without the first taxon, joined by ",", for every split with two or more
// taxa on each side; the splits sorted and joined by " ".
std::string SplitText(const TTreeData& tree, const std::vector<std::string>& names) {
    const std::int32_t n = tree.NoOfOTUs();
    // The taxa below a node (the nodes' pairs come in any order).
    const std::function<std::set<std::int32_t>(std::int32_t)> below = [&](std::int32_t x) {
        if (x < n)
            return std::set<std::int32_t>{x};
        const TNodePair pair = tree.GetNode(x - n);
        std::set<std::int32_t> taxa = below(pair.des1);
        taxa.merge(below(pair.des2));
        return taxa;
    };
    std::set<std::string> splits;
    for (std::int32_t i = 0; i < n - 1; ++i) {
        const std::set<std::int32_t> mine = below(n + i);
        std::set<std::string> side;
        const bool hasFirst = mine.contains(0);
        for (std::int32_t t = 0; t < n; ++t)
            if (mine.contains(t) != hasFirst)
                side.insert(names[static_cast<std::size_t>(t)]);
        if (side.size() < 2 || side.size() + 2 > static_cast<std::size_t>(n))
            continue;
        std::string text;
        for (const std::string& s : side)
            text += (text.empty() ? "" : ",") + s;
        splits.insert(text);
    }
    std::string all;
    for (const std::string& s : splits)
        all += (all.empty() ? "" : " ") + s;
    return all;
}

// The name order of a list's taxa.
std::vector<std::string> NamesOf(const TTreeList& trees) {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < trees.NoOfOTUs(); ++i)
        names.push_back(trees.GetOTUName(i));
    return names;
}

const std::vector<std::string> SPRRows = {"Substitutions Type=Nucleotide",
                                          "MP Search Method=Subtree-Pruning-Regrafting (SPR)",
                                          "No. of Initial Trees (random addition)=10",
                                          "MP Search level=1", "Max No. of Trees to Retain=100"};
const std::vector<std::string> BranchBoundRows = {"Substitutions Type=Nucleotide",
                                                  "MP Search Method=Max-mini Branch-&-bound"};

class ParsimonyLauncherTest : public LaunchRunTest {
protected:
    // The taxa are named as the data readers name them: an underscore is a
    // blank (as Newick reads it).
    void Load(const std::string& name) {
        TExampleData data = ReadExampleFasta(name, false);
        for (TTaxonSpec& taxon : data.Taxa)
            std::replace(taxon.Name.begin(), taxon.Name.end(), '_', ' ');
        MakeActive(data);
    }
    void LoadRows(const std::vector<TTaxonSpec>& taxa, const std::vector<std::string>& rows) {
        MakeActive({taxa, rows});
    }

    // Runs the launcher to the end of its thread; the analysis the viewer
    // got (null when none). maxTrees > 0 replaces the pack's limit.
    TAnalysisInfo* Run(TDistTreeDlgOption option, const std::vector<std::string>& rows,
                       std::int32_t maxTrees = 0) {
        Dialog.Results = {mrOK};
        Dialog.Tree.SetupFromSettings(option, rows);
        Dialog.Tree.SetRandSeed(11);
        if (maxTrees > 0)
            Dialog.Tree.SetMaxTrees(maxTrees);
        const std::size_t before = Viewers.Viewers.size();
        ProcessParsimTreeCommand(option, Request, false);
        WaitForThreads();
        EXPECT_EQ(Windows.Live, 0);
        if (Viewers.Viewers.size() != before + 1)
            return nullptr;
        EXPECT_EQ(Viewers.Viewers.back()->Shown, 1);
        return Viewers.Viewers.back()->AnalysisInfo();
    }
    std::string FirstMessage() const { return UI.Dialogs.empty() ? "" : UI.Dialogs[0].Text; }
};

// The shown tree's length, CI and RI (all sites) as the viewer's statistics
// give them, against phangorn's bounds: CI = LB / L, RI = (UB - L) / (UB - LB).
void ExpectPhangornScores(TAnalysisInfo& info, TComputeParsimInfo& parsim, double length) {
    const TTreeData& tree = info.MyOriTreeList->Items(0);
    EXPECT_EQ(tree.Value(), length);
    const std::vector<std::string> bounds = Oracle("bounds");
    ASSERT_EQ(bounds.size(), 2u);
    const double lb = std::stod(bounds[0]);
    const double ub = std::stod(bounds[1]);
    const TParsimIndices indices = parsim.ComputeTreeIndices();
    EXPECT_NEAR(indices.CI, lb / length, 1e-12);
    EXPECT_NEAR(indices.RI, (ub - length) / (ub - lb), 1e-12);
}

TEST_F(ParsimonyLauncherTest, TheSPRSearchFindsPhangornsShortestTreeWithItsIndices) {
    Load("examples/nuc_unique");
    TAnalysisInfo* info = Run(dtdoMPTree, SPRRows);
    ASSERT_NE(info, nullptr) << FirstMessage();
    ASSERT_NE(Viewers.Viewers.back()->ParsimInfo.get(), nullptr);
    ExpectPhangornScores(*info, *Viewers.Viewers.back()->ParsimInfo, std::stod(Oracle("best")[0]));
    EXPECT_EQ(info->MyOriTreeList->ValueName, "TreeLength");
    // Every tree kept is equally short.
    for (std::int32_t i = 0; i < info->MyOriTreeList->NoOfTrees(); ++i)
        EXPECT_EQ(info->MyOriTreeList->Items(i).Value(), info->MyOriTreeList->Items(0).Value());
}

TEST_F(ParsimonyLauncherTest, AUserTreesLengthCIAndRIArePhangorns) {
    Load("examples/nuc_unique");
    const std::string file = Root + "user.nwk";
    WriteAll(file, Oracle("user").at(0) + "\n");
    TAnalysisInfo* info = Run(dtdoMPComputeUserTreeBLens,
                              {"Substitutions Type=Nucleotide", "Tree to Use=Use tree from file",
                               "User Tree File=" + file});
    ASSERT_NE(info, nullptr) << FirstMessage();
    const std::vector<std::string> scores = Oracle("user_scores");
    const TParsimIndices indices = Viewers.Viewers.back()->ParsimInfo->ComputeTreeIndices();
    EXPECT_EQ(info->MyOriTreeList->Items(0).Value(), std::stod(scores.at(0)));
    EXPECT_NEAR(indices.CI, std::stod(scores.at(1)), 1e-12);
    EXPECT_NEAR(indices.RI, std::stod(scores.at(2)), 1e-12);
    // A tree read with branch lengths loses them before the display.
    EXPECT_FALSE(info->MyOriTreeList->isBLen());
}

TEST_F(ParsimonyLauncherTest, AnUnreadableUserTreeIsRefusedWithNothingLeft) {
    Load("examples/nuc_unique");
    // A form may accept a file that the tree list cannot read: here a
    // branch length that is no number.
    Viewers.AcceptAnyTree = true;
    std::string newick = Oracle("user").at(0);
    newick.replace(newick.find("Afr_02"), 6, "Afr_02:x");
    const std::string file = Root + "user.nwk";
    WriteAll(file, newick + "\n");
    EXPECT_EQ(Run(dtdoMPComputeUserTreeBLens,
                  {"Substitutions Type=Nucleotide", "Tree to Use=Use tree from file",
                   "User Tree File=" + file}),
              nullptr);
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(FirstMessage().rfind("The user tree could not be read: ", 0), 0u) << FirstMessage();
    EXPECT_EQ(RunningThreadCount.load(), 0);
}

TEST_F(ParsimonyLauncherTest, BranchAndBoundOnTwelveTaxaGivesBabsLengthAndTrees) {
    Load("mp12");
    TAnalysisInfo* info = Run(dtdoMPTree, BranchBoundRows, 100);
    ASSERT_NE(info, nullptr) << FirstMessage();
    const std::vector<std::string> bab = Oracle("bab");
    const TTreeList& trees = *info->MyOriTreeList;
    EXPECT_EQ(trees.Items(0).Value(), std::stod(bab.at(0)));
    ASSERT_EQ(trees.NoOfTrees(), std::stoi(bab.at(1)));
    std::multiset<std::string> ours;
    std::multiset<std::string> theirs;
    for (std::int32_t i = 0; i < trees.NoOfTrees(); ++i)
        ours.insert(SplitText(trees.Items(i), NamesOf(trees)));
    for (const auto& line : OracleLines("bab_tree")) {
        std::string text;
        for (const std::string& w : line)
            text += (text.empty() ? "" : " ") + w;
        theirs.insert(text);
    }
    EXPECT_EQ(ours, theirs);
}

TEST_F(ParsimonyLauncherTest, ABootstrapRepeatsItselfAndCountsEveryReplicate) {
    Load("mp12");
    std::vector<std::string> rows = BranchBoundRows;
    rows.push_back("Test of Phylogeny=Bootstrap method");
    rows.push_back("No. of Bootstrap Replications=20");
    std::vector<std::string> supports;
    for (int run = 0; run < 2; ++run) {
        TAnalysisInfo* info = Run(dtdoMPTree, rows);
        ASSERT_NE(info, nullptr) << FirstMessage();
        EXPECT_EQ(info->MyValidReps, 20);
        std::ostringstream text;
        const TTreeData& tree = info->MyOriTreeList->Items(0);
        for (std::int32_t j = 0; j < 2 * tree.NoOfOTUs() - 2; ++j)
            text << tree.GetStats(j) << ' ';
        supports.push_back(text.str());
    }
    EXPECT_EQ(supports[0], supports[1]);
}

// The checks, in their order, each shown once and leaving nothing behind.
struct TRefusalCase {
    const char* Name;
    std::vector<std::string> Rows; // one per taxon
    std::int32_t Code;
    const char* Message;
};

void PrintTo(const TRefusalCase& c, std::ostream* os) {
    *os << c.Name;
}

class ParsimonyRefusals : public ParsimonyLauncherTest,
                          public ::testing::WithParamInterface<TRefusalCase> {};

TEST_P(ParsimonyRefusals, ShowTheirMessageAndLeaveNothing) {
    const TRefusalCase& c = GetParam();
    std::vector<TTaxonSpec> taxa;
    for (std::size_t i = 0; i < c.Rows.size(); ++i)
        taxa.emplace_back(("t" + std::to_string(i + 1)).c_str());
    LoadRows(taxa, c.Rows);
    EXPECT_EQ(Run(dtdoMPTree, SPRRows), nullptr);
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text.rfind(c.Message, 0), 0u) << UI.Dialogs[0].Text;
    EXPECT_EQ(UI.Dialogs[0].HelpContext, c.Code);
    EXPECT_EQ(Windows.Live, 0);
    EXPECT_EQ(RunningThreadCount.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParsimonyRefusals,
    ::testing::Values(
        TRefusalCase{
            "NoSiteLeft", {"-ACG", "A-CG", "AC-G", "ACG-"}, 4511, "No common sites found.  If"},
        TRefusalCase{"NoInformativeSite",
                     {"AACG", "AACG", "TACG", "AACT"},
                     4511,
                     "There are no parsimony informative sites"},
        // The options step counts the taxa before the launcher does.
        TRefusalCase{"ThreeTaxa", {"AACG", "AACG", "TTCG"}, 0, "At least 4 taxa are required"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ParsimonyLauncherTest, FourTaxaAndOneInformativeSiteStartASearch) {
    LoadRows({"a", "b", "c", "d"}, {"AACG", "AACG", "TTCG", "TACG"});
    TAnalysisInfo* info = Run(dtdoMPTree, SPRRows);
    ASSERT_NE(info, nullptr) << FirstMessage();
    EXPECT_EQ(info->MyNoOfInfoSites, 1);
    EXPECT_EQ(info->MyOriTreeList->Items(0).Value(), 2.0); // one step, and one of a singleton
}

TEST_F(ParsimonyLauncherTest, BranchLengthsOfAUserTreeWithoutSequenceDataAreRefused) {
    ProcessParsimTreeCommand(dtdoMPComputeUserTreeBLens, Request, false);
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_NE(UI.Dialogs[0].Text.find("need sequence data"), std::string::npos);
    EXPECT_EQ(Windows.Live, 0);
}

TEST_F(ParsimonyLauncherTest, AUserTreeOfOtherTaxaEndsWithNothingLeft) {
    Load("mp12");
    const std::string file = Root + "other.nwk";
    WriteAll(file, "((x1,x2),(x3,x4));\n");
    EXPECT_EQ(Run(dtdoMPComputeUserTreeBLens,
                  {"Substitutions Type=Nucleotide", "Tree to Use=Use tree from file",
                   "User Tree File=" + file}),
              nullptr);
    EXPECT_EQ(Windows.Live, 0);
    EXPECT_EQ(RunningThreadCount.load(), 0);
}

// Taxon names that keep their underscores take a user tree written with the
// same names (Newick reads an unquoted underscore as a blank).
TEST_F(ParsimonyLauncherTest, AUserTreeOverUnderscoredNamesIsAccepted) {
    LoadRows({"Homo_sapiens", "Pan_troglodytes", "Gorilla_gorilla", "Pongo_abelii"},
             {"AACGTA", "AACGTT", "TTCGAA", "TTCGAT"});
    const std::string file = Root + "underscores.nwk";
    WriteAll(file, "((Homo_sapiens,Pan_troglodytes),(Gorilla_gorilla,'Pongo_abelii'));\n");
    TAnalysisInfo* info = Run(dtdoMPComputeUserTreeBLens,
                              {"Substitutions Type=Nucleotide", "Tree to Use=Use tree from file",
                               "User Tree File=" + file});
    ASSERT_NE(info, nullptr) << FirstMessage();
    // Sites 1, 2 and 5 split the two pairs (a step each), site 6 crosses them (two).
    EXPECT_EQ(info->MyOriTreeList->Items(0).Value(), 5.0);
}

TEST_F(ParsimonyLauncherTest, AStoppedSearchShowsNothingAndLeavesNothing) {
    Load("sim60");
    TStoppingDispatcher dispatcher(Windows, UI);
    std::vector<std::string> rows = SPRRows;
    rows.push_back("Test of Phylogeny=Bootstrap method");
    rows.push_back("No. of Bootstrap Replications=1000");
    EXPECT_EQ(Run(dtdoMPTree, rows), nullptr);
    EXPECT_TRUE(dispatcher.Pressed);
    ASSERT_EQ(UI.Dialogs.size(), 1u); // the question only
    EXPECT_EQ(UI.Dialogs[0].Text, StopQuestion);
    EXPECT_EQ(Windows.Live, 0);
}

// Fails, for want of memory, every call a running parsimony search sends to
// the GUI thread until the search has recorded a failure: the search goes on
// without its progress displays, and the first call it cannot go on without
// ends its run. The completion then runs as the headless dispatcher runs it.
class TOutOfMemoryDispatcher final : public ISyncDispatcher {
public:
    explicit TOutOfMemoryDispatcher(TRecordingProgressWindows& windows) : FWindows(windows) {}
    void RunOnGuiThread(const std::function<void()>& call) override {
        const auto* search = FWindows.Live > 0
                                 ? dynamic_cast<TParsimSearchThread*>(FWindows.Last->GetThread())
                                 : nullptr;
        if (search != nullptr && !search->Outcome().HasFailure()) {
            ++Failed;
            throw std::bad_alloc();
        }
        call();
    }
    int Failed = 0;

private:
    TRecordingProgressWindows& FWindows;
    TPort<ISyncDispatcher>::TScoped FInstalled{SyncDispatcherPort(), *this};
};

TEST_F(ParsimonyLauncherTest, ASearchOutOfMemoryShowsTheMemoryReportAndLeavesNothing) {
    Load("mp12");
    TOutOfMemoryDispatcher dispatcher(Windows);
    // The display of the first replicate is the first call the bootstrap
    // cannot go on without.
    std::vector<std::string> rows = BranchBoundRows;
    rows.push_back("Test of Phylogeny=Bootstrap method");
    rows.push_back("No. of Bootstrap Replications=5");
    EXPECT_EQ(Run(dtdoMPTree, rows), nullptr);
    EXPECT_GT(dispatcher.Failed, 0);
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_NE(FirstMessage().find("allocate sufficient memory"), std::string::npos)
        << FirstMessage();
    EXPECT_TRUE(Viewers.Viewers.empty());
    EXPECT_EQ(Windows.Live, 0);
    EXPECT_EQ(RunningThreadCount.load(), 0);
}

// ---- The search settings ----

struct TSearchCase {
    const char* Name;
    std::vector<TTreeType> Types;
    TParsimSearchKind Kind;
    std::int32_t NoOfReps, SearchFactor, SearchLevel, TvWeight;
};

void PrintTo(const TSearchCase& c, std::ostream* os) {
    *os << c.Name;
}

class ParsimonySearchChoice : public ::testing::TestWithParam<TSearchCase> {};

// The pack: 10 random-addition trees, factor 2.7, level 3, 50 trees kept,
// transversion weight 4; the analysis starts with 11, 12 and 13.
TEST_P(ParsimonySearchChoice, TakesTheFirstMatchingSearchAndItsSettings) {
    const TSearchCase& c = GetParam();
    TAnalysisInfo info;
    info.MyTreePack = std::make_unique<TTreePack>();
    for (const TTreeType t : c.Types)
        info.MyTreePack->AddTreeType(t);
    info.MyTreePack->SetRandomAddReps(10);
    info.MyTreePack->SetSearchFactor(2.7);
    info.MyTreePack->SetSearchLevel(3);
    info.MyTreePack->SetMaxTrees(50);
    info.MyTreePack->SetTvWeight(4);
    info.MyNoOfReps = 11;
    info.MySearchFactor = 12;
    info.MySearchLevel = 13;
    EXPECT_EQ(SetParsimSearch(info), c.Kind);
    EXPECT_EQ(info.MyNoOfReps, c.NoOfReps);
    EXPECT_EQ(info.MySearchFactor, c.SearchFactor);
    EXPECT_EQ(info.MySearchLevel, c.SearchLevel);
    EXPECT_EQ(info.MyTvWeight, c.TvWeight);
    EXPECT_EQ(info.MaxNoOfTrees, 50);
}

using K = TParsimSearchKind;
INSTANTIATE_TEST_SUITE_P(
    Cases, ParsimonySearchChoice,
    ::testing::Values(
        TSearchCase{"SPRBeforeTBR", {ttTBR, ttSPR, ttDtSearch}, K::SPR, 10, 0, 3, 1},
        TSearchCase{"TBR", {ttTBR, ttDtSearch}, K::TBR, 10, 0, 3, 1},
        TSearchCase{"BranchAndBoundBeforeCNIKeepsTheAnalysisValues",
                    {ttDtSearch, ttBranchBound},
                    K::BranchBound,
                    11,
                    12,
                    13,
                    1},
        TSearchCase{"MinMiniCNIHasNoRepsAndTheFloorOfTheFactor",
                    {ttDtSearch, ttMPMinMini},
                    K::MiniMiniCNI,
                    0,
                    2,
                    3,
                    1},
        TSearchCase{
            "RandomAdditionCNI", {ttDtSearch, ttRandomAddition}, K::RandomAdditionCNI, 10, 0, 3, 1},
        TSearchCase{"MinMiniAloneHasLevelZero", {ttMPMinMini}, K::MiniMiniCNI, 11, 2, 0, 1},
        TSearchCase{
            "WeightedParsimonyTakesThePacksWeight", {ttWtParsim, ttSPR}, K::SPR, 10, 0, 3, 4},
        TSearchCase{"BranchLengths", {ttUserTree, ttBLens}, K::BranchLengths, 11, 12, 13, 1},
        TSearchCase{
            "AncestralStates", {ttUserTree, ttAncState}, K::AncestralStates, 11, 12, 13, 1}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ParsimonySearchChoice, APackWithoutASearchIsAClearError) {
    TAnalysisInfo info;
    info.MyTreePack = std::make_unique<TTreePack>();
    info.MyTreePack->AddTreeType(ttMP);
    try {
        SetParsimSearch(info);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "The tree options name no maximum parsimony search");
    }
}

// ---- The starters and the completion on hand-made runs ----

class ParsimonyStarterTest : public HandMadeRunTest {
protected:
    // The given taxa's nucleotide rows as site buffers, the tree types.
    void Prepare(const std::vector<std::string>& rows, std::initializer_list<TTreeType> types) {
        Analysis->MyNoOfSeqs = static_cast<std::int32_t>(rows.size());
        Analysis->MyNoOfSites = static_cast<std::int32_t>(rows[0].size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            Analysis->MyOtuNames.push_back("t" + std::to_string(i));
            auto buffer = std::make_unique<char[]>(rows[i].size() + 1);
            for (std::size_t s = 0; s < rows[i].size(); ++s)
                buffer[s] = static_cast<char>(NucLetterToBits(rows[i][s]));
            Analysis->MyParsimSeqs.push_back(std::move(buffer));
        }
        Analysis->MyTreePack = std::make_unique<TTreePack>();
        for (const TTreeType t : types)
            Analysis->MyTreePack->AddTreeType(t);
        Analysis->MyOriTreeList = std::make_unique<TTreeList>();
        Analysis->MyBootPartitionList =
            std::make_unique<TPartitionList>(static_cast<std::int32_t>(rows.size()), 0);
        Analysis->SetProgress(Progress.get());
        Progress->SetAnalysisInfo(Analysis.get());
    }
};

TEST_F(ParsimonyStarterTest, TheNucleotideBootstrapCNIShowsItsOwnMessageAndFreesTheRun) {
    Prepare({"AACG", "TTCG"}, {ttDtSearch, ttBootstrap}); // two taxa: the thread refuses
    EXPECT_NO_THROW(LaunchBootstrapParsimSearch(std::move(Analysis), std::move(Progress)));
    ASSERT_EQ(UI.Dialogs.size(), 1u);
    EXPECT_EQ(UI.Dialogs[0].Text.rfind("BootstrapHeuristicDtSearchDNA exception : A parsimony", 0),
              0u)
        << UI.Dialogs[0].Text;
    EXPECT_EQ(Windows.Live, 0);
    EXPECT_EQ(RunningThreadCount.load(), 0);
}

TEST_F(ParsimonyStarterTest, AnyOtherFailedStartIsRaisedAndFreesTheRun) {
    Prepare({"AACG", "TTCG"}, {ttBranchBound});
    EXPECT_THROW(LaunchParsimSearch(std::move(Analysis), std::move(Progress)), Exception);
    EXPECT_TRUE(UI.Dialogs.empty());
    EXPECT_EQ(Windows.Live, 0);
}

// A finished search thread's outcome as the completion sees it.
struct TEndCase {
    const char* Name;
    TRunOutcome Outcome;
    const char* Shown; // the start of the one message, or "" for none
};

void PrintTo(const TEndCase& c, std::ostream* os) {
    *os << c.Name;
}

class ParsimonyCompletion : public ParsimonyStarterTest,
                            public ::testing::WithParamInterface<TEndCase> {};

TEST_P(ParsimonyCompletion, FreesTheRunAndShowsWhatFailed) {
    const TEndCase& c = GetParam();
    Prepare({"AACG", "AACG", "TTCG", "TACG"}, {ttBranchBound});
    Analysis->AnalysisSummary = std::make_unique<TAnalysisSummary>();
    TParsimSearchThread thread(
        TParsimData{{{1, 1, 4, 8}, {1, 1, 4, 8}, {2, 2, 4, 8}, {2, 1, 4, 8}}, 4, 8},
        TParsimSearchSettings{});
    TParsimThreadTerminator terminator(std::move(Analysis), std::move(Progress));
    terminator.ThreadDone(thread, c.Outcome);
    EXPECT_EQ(Windows.Live, 0);
    EXPECT_TRUE(Viewers.Viewers.empty());
    if (std::string(c.Shown).empty()) {
        EXPECT_TRUE(UI.Dialogs.empty());
    } else {
        ASSERT_EQ(UI.Dialogs.size(), 1u);
        EXPECT_NE(UI.Dialogs[0].Text.find(c.Shown), std::string::npos) << UI.Dialogs[0].Text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParsimonyCompletion,
    ::testing::Values(
        TEndCase{"Stopped", TRunOutcome::Stop(), ""},
        TEndCase{"OutOfMemory", TRunOutcome::Fail(std::make_exception_ptr(std::bad_alloc())),
                 "allocate sufficient memory"},
        TEndCase{"FailedSearch",
                 TRunOutcome::Fail(std::make_exception_ptr(std::runtime_error("bad luck"))),
                 "bad luck"},
        // A search stopped and then failed ends failed, as its thread records it.
        TEndCase{"FailedAndStopped",
                 RecordRun([] { throw std::runtime_error("bad luck"); }, [] { return true; }),
                 "bad luck"},
        // A failure that was shown already: nothing more is shown.
        TEndCase{"FailureShown",
                 TRunOutcome::Fail(std::make_exception_ptr(Exception("bad luck")), true), ""}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace

} // namespace zelk
