// The parsimony searches and their threads: the core's classification and
// lengths against phangorn, branch and bound against phangorn's bab, the CNI
// searches, progress rows, stops, exception records and bootstrap supports.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>
#include <utility>

#include "core/MRuntimeProgressDlg.h"
#include "parsimony/MPTree.h"
#include "parsimony/ParsimSearchThreads.h"
#include "parsimony/ParsimSearches.h"
#include "tests/parsimony/ParsimonyFixtures.h"
#include "tests/support/ThreadStop.h"
#include "tests/support/ThreadTestSupport.h"
#include "trees/MPartitionList.h"

namespace zelk {
namespace {

using namespace parsimony_fixtures;
using testing::TCountingDispatcher;
using testing::TStopTimer;

using TCodes = std::vector<std::vector<std::uint32_t>>;

// Columns (one letter per taxon) to nucleotide byte rows, or amino-acid rows.
TCodes Columns(const std::vector<std::string>& sites, bool nuc = true) {
    std::vector<std::string> rows(sites[0].size());
    for (const std::string& site : sites)
        for (std::size_t t = 0; t < site.size(); ++t)
            rows[t] += site[t];
    return Codes(rows, nuc);
}

std::set<std::set<std::vector<std::int32_t>>> SplitSets(const TTreeList& list) {
    std::set<std::set<std::vector<std::int32_t>>> all;
    for (std::int32_t i = 0; i < list.NoOfTrees(); ++i)
        all.insert(Splits(list.Items(i)));
    return all;
}

TParsimData Data(const TCodes& codes, std::int32_t width = 8) {
    return {codes, static_cast<std::int32_t>(codes[0].size()), width};
}

// The settings of each search.
TParsimSearchSettings BranchAndBound() {
    return {};
}
TParsimSearchSettings RandomAddition(std::int32_t level, std::int32_t reps) {
    TParsimSearchSettings s;
    s.Method = TParsimSearchMethod::RandomAdditionCNI;
    s.SearchLevel = level;
    s.NoOfReps = reps;
    return s;
}
TParsimSearchSettings MinMini(std::int32_t level, std::int32_t factor) {
    TParsimSearchSettings s;
    s.Method = TParsimSearchMethod::MinMiniCNI;
    s.SearchLevel = level;
    s.SearchFactor = factor;
    return s;
}
TParsimSearchSettings Interchanges(std::int32_t level) {
    TParsimSearchSettings s;
    s.SearchLevel = level;
    return s;
}
TParsimSearchSettings Bootstrap(TParsimSearchSettings s, std::int32_t reps, std::int32_t seed) {
    s.Bootstrap = true;
    s.BootReps = reps;
    s.Seed = seed;
    return s;
}

// A search that is only used for its tree operations, never run.
struct TCore : TBranchBoundSearch {
    using TBranchBoundSearch::TBranchBoundSearch;
    using TParsimSearch::Node;
};

std::unique_ptr<TCore> NewCore(const TCodes& codes, std::int32_t width = 8) {
    auto core = std::make_unique<TCore>(Data(codes, width), BranchAndBound());
    core->Classify();
    return core;
}

std::int64_t LengthOn(TParsimSearch& core, const TTreeData& tree) {
    core.LoadTree(tree);
    return core.TreeLength() + core.ConstContribute();
}

TEST(ParsimCore, FitchLengthsEqualPhangorn) {
    for (const bool nuc : {true, false}) {
        const TSeqs seqs = ReadSeqs(nuc ? "dna.seqs" : "aa.seqs");
        auto core = NewCore(Codes(seqs.Letters, nuc), nuc ? 8 : 32);
        for (const auto& row : Rows(nuc ? "dna.trees" : "aa.trees")) {
            const auto tree = ParseTree(row[0], seqs.Names);
            EXPECT_EQ(LengthOn(*core, *tree), std::stoi(row[1])) << row[0];
        }
    }
}

TEST(ParsimCore, ClassificationCountsSingleStatesAndScoresAmbiguityByFitch) {
    struct TCase {
        const char* Site;
        std::int32_t Info, Const, First, Second; // lengths on ((0,1),(2,3)), ((0,2),(1,3))
    };
    for (const TCase& c :
         std::vector<TCase>{{"RRAA", 0, 0, 0, 0}, // R holds A: the site costs nothing
                            {"AAAR", 0, 0, 0, 0}, // nor here, on any tree
                            {"RRCC", 1, 0, 1, 2}, // R and C share nothing: scored by Fitch
                            {"AA-C", 0, 1, 1, 1}, // the gap does not count and adds no step
                            {"AACY", 1, 0, 1, 2}, // scored by Fitch: its cost follows the tree
                            {"AARC", 1, 0, 1, 1}, // counted 2 when fixed, costs 1
                            {"AAAC", 0, 1, 1, 1},
                            {"ACGT", 0, 3, 3, 3}}) {
        SCOPED_TRACE(c.Site);
        auto core = NewCore(Columns({c.Site}));
        EXPECT_EQ(core->NoOfInfoSites(), c.Info);
        EXPECT_EQ(core->ConstContribute(), c.Const);
        EXPECT_EQ(LengthOn(*core, *FourTaxa(0, 1, 2, 3)), c.First);
        EXPECT_EQ(LengthOn(*core, *FourTaxa(0, 2, 1, 3)), c.Second);
    }
}

TEST(ParsimCore, AddTreeKeepsRepeatsUpToTheLimit) {
    auto core = NewCore(Columns({"AACC", "ACAC"}), 8);
    TTreeList& list = core->TreeList();
    EXPECT_EQ(core->TotalLength(), 0); // before any tree, whatever ConstContribute is
    core->LoadTree(*FourTaxa(0, 1, 2, 3));
    core->TreeLength();
    core->SetMinTree();
    core->AddTree();
    core->AddTree();
    EXPECT_EQ(list.NoOfTrees(), 3);
    EXPECT_EQ(list.Items(0).Value(), 3);
    core->MaxNoOfTrees = 2;
    core->SetMinTree();
    core->AddTree();
    core->AddTree();
    EXPECT_EQ(list.NoOfTrees(), 2);
}

TEST(ParsimCore, FirstThreeChoice) {
    struct TCase {
        std::vector<std::string> Sites;
        std::vector<std::int32_t> First; // taxa at positions 0, 1, 2
    };
    for (const TCase& c :
         std::vector<TCase>{// Identical sequences: the order stays.
                            {{"AAAAA", "CCCCC"}, {0, 1, 2}},
                            // (0,2), (1,4) and (2,4) differ at all three informative sites:
                            // the first pair wins; taxon 4 is then farthest from both.
                            {{"AACCG", "AAACG", "CAACC", "ACCCA"}, {0, 2, 4}}}) {
        auto core = NewCore(Columns(c.Sites));
        if (core->NoOfInfoSites() == 0)
            continue;
        core->ChooseFirstThree();
        for (std::int32_t p = 0; p < 3; ++p)
            EXPECT_EQ(core->Node(p)->Index, c.First[static_cast<std::size_t>(p)]) << p;
    }
}

TEST(ParsimCore, MinMiniTies) {
    // Five taxa, 0-2 on the three-taxon tree; the candidates 3 and 4 have
    // the three smallest lengths l1 <= l2 <= l3 over the three branches.
    const char* c1 = "ACACC"; // joins 1 with either candidate
    const char* c3 = "AACCA"; // joins 2 with 3; 2 alone beside 4
    const char* c4 = "AACAC"; // 3 alone; joins 2 with 4
    const char* c5 = "ACCAC"; // joins 0 with 3; 0 alone beside 4
    struct TCase {
        std::vector<std::string> Sites;
        std::int32_t Chosen;
    };
    for (const TCase& c : std::vector<TCase>{
             {{c4}, 4},                         // (1,1,1) against (1,2,2): larger l2
             {{c1, c1, c3, c4, c4, c4, c5}, 4}, // (9,10,10) against (9,10,12): larger l3
             {{c1, c1}, 3},                     // equal: the earlier candidate
             {{c1, c1, c5}, 4}}) {              // (4,5,6) against (3,5,5): smaller l1
        auto core = NewCore(Columns(c.Sites));
        core->MakeThreeTaxonTree();
        core->AddByMinMini();
        EXPECT_EQ(core->Node(3)->Index, c.Chosen);
    }
}

TEST(ParsimCore, LowerBoundsNeverExceedTheStepsLeft) {
    // R, R, then A and G: A and G need only one step, and R already holds
    // both, so the first site promises nothing (counting R as a state of its
    // own would promise two steps after position 1). A, A, C, C promises one
    // step after positions 0 and 1.
    auto core = NewCore(Columns({"RRAG", "AACC", "AACC"}));
    core->ComputeLowerBounds();
    EXPECT_EQ(core->LowerBounds(), (std::vector<std::int64_t>{2, 2, 0, 0}));
}

// Runs a self-freeing search thread on the fixture and returns its trees.
// Name: the failure's class name, "none" without one.
struct TRun {
    testing::TThreadOutcome Out;
    std::string Name;
};

// Runs a self-freeing parsimony thread to its end; the trees it found go to
// list.
TRun RunThread(std::unique_ptr<TParsimThread> t, TTreeList* list = nullptr) {
    TParsimThread* raw = t.get();
    TRun run;
    auto handler = [&run, raw, list](TZELKThread& th) {
        run.Out = testing::ReadOutcome(static_cast<TTreeSearchThread&>(th));
        run.Name = run.Out.HasFatal ? run.Out.Fatal.ClassName : "none";
        if (list != nullptr)
            *list = raw->TakeResult().Trees;
    };
    std::promise<void> done;
    auto future = done.get_future();
    raw->SetOnTerminate([&](TZELKThread& th) {
        handler(th);
        done.set_value();
    });
    const std::int32_t live = RunningThreadCount.load();
    t.release()->Start();
    future.get();
    while (RunningThreadCount.load() >= live)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return run;
}

TRun RunSearch(TTreeList& list, const TCodes& codes, const TParsimSearchSettings& settings,
               std::int32_t width = 8) {
    return RunThread(std::make_unique<TParsimSearchThread>(Data(codes, width), settings), &list);
}

// Runs a search on the calling thread, its trees to list, and tells how it
// ended as the thread would.
TRun RunPlain(TParsimSearch& search, TTreeList& list) {
    TRun run;
    try {
        list = search.Run({}).Trees;
        run.Out.ReturnValue = 0;
    } catch (...) {
        run.Out.HasFatal = true;
        run.Out.Fatal = DescribeException(std::current_exception());
        run.Out.ReturnValue = 1;
    }
    run.Name = run.Out.HasFatal ? run.Out.Fatal.ClassName : "none";
    run.Out.Progress = search.Progress;
    run.Out.NoOfTreesExamined = search.NoOfTreesExamined;
    return run;
}

// The lengths the searches report: the constant contribution plus the
// informative length, whatever either is, on small data sets whose every
// tree is counted by hand.
struct TLengthCase {
    const char* Name;
    std::vector<std::string> Rows; // one sequence per taxon
    std::int32_t Length;
};

void PrintTo(const TLengthCase& c, std::ostream* os) {
    *os << c.Name;
}

enum class TSearchKind { BranchAndBound, RandomAdditionCNI, MinMiniCNI };

void PrintTo(TSearchKind k, std::ostream* os) {
    *os << (k == TSearchKind::BranchAndBound      ? "BranchAndBound"
            : k == TSearchKind::RandomAdditionCNI ? "RandomAdditionCNI"
                                                  : "MinMiniCNI");
}

void SearchLengthOf(TSearchKind kind, const TCodes& codes, TTreeList& list);

class SearchLengths : public ::testing::TestWithParam<std::tuple<TSearchKind, TLengthCase>> {};

TEST_P(SearchLengths, AreTheConstantPlusTheInformativeSteps) {
    const auto& [kind, c] = GetParam();
    TTreeList list;
    SearchLengthOf(kind, Codes(c.Rows, true), list);
    ASSERT_GT(list.NoOfTrees(), 0);
    for (std::int32_t i = 0; i < list.NoOfTrees(); ++i)
        EXPECT_EQ(list.Items(i).Value(), c.Length) << i;
    // The engine of the heuristic search counts the same.
    TRandomState random;
    TMPTree engine(c.Rows, 8, random);
    ASSERT_TRUE(engine.SearchMPTree());
    EXPECT_EQ(engine.TreeLength(), c.Length);
}

INSTANTIATE_TEST_SUITE_P(
    Parsimony, SearchLengths,
    ::testing::Combine(::testing::Values(TSearchKind::BranchAndBound,
                                         TSearchKind::RandomAdditionCNI, TSearchKind::MinMiniCNI),
                       ::testing::Values(
                           // A site constant but for a code that holds the constant state
                           // costs nothing.
                           TLengthCase{"RHoldsA", {"AA", "AA", "AG", "RG"}, 1},
                           TLengthCase{
                               "YHoldsTWithGapAndN", {"TTA", "TTA", "TCA", "YCA", "-CC", "NCA"}, 2},
                           TLengthCase{"GAndRBesideGaps", {"GA", "G-", "GC", "RC", "-A"}, 1},
                           // No informative site: every tree costs the constant steps.
                           TLengthCase{"NoInformativeSite", {"AA", "AA", "AC", "CA"}, 2},
                           TLengthCase{"ThreeTaxa", {"AC", "AG", "CG"}, 2},
                           TLengthCase{"ThreeTaxaIdentical", {"AC", "AC", "AC"}, 0})),
    [](const auto& info) {
        std::ostringstream name;
        PrintTo(std::get<0>(info.param), &name);
        return name.str() + "_" + std::get<1>(info.param).Name;
    });

// The lengths the core sums, compares and records, its bounds and every
// search's best tree, on WeightedSites.
class ParsimWeightedLengths : public ::testing::TestWithParam<TWeightCase> {};

TEST_P(ParsimWeightedLengths, AreCountedIn64Bits) {
    const TWeightCase& c = GetParam();
    const auto weights = [&] {
        return std::make_unique<std::vector<std::int32_t>>(c.Weights.begin(), c.Weights.end());
    };
    const auto best = SixTaxa(0, 1, 2, 3, 4, 5);
    // Nucleotides as bit planes, amino acids (the same letters) as sets.
    for (const bool nuc : {true, false}) {
        SCOPED_TRACE(nuc ? "nucleotides" : "amino acids");
        const TCodes codes = Columns(WeightedSites(), nuc);
        const std::int32_t width = nuc ? 8 : 32;
        auto core = NewCore(codes, width);
        ASSERT_EQ(core->NoOfInfoSites(), 3);
        // A weighted site's bound is its unweighted one times its weight.
        std::vector<std::int64_t> bounds(core->LowerBounds().size(), 0);
        for (std::size_t k = 0; k < c.Weights.size(); ++k) {
            auto one = std::make_unique<std::vector<std::int32_t>>(c.Weights.size(), 0);
            (*one)[k] = 1;
            core->SetSiteWeights(std::move(one));
            core->ComputeLowerBounds();
            for (std::size_t t = 0; t < bounds.size(); ++t)
                bounds[t] += c.Weights[k] * std::int64_t{core->LowerBounds()[t]};
        }
        core->SetSiteWeights(weights());
        core->ComputeLowerBounds();
        for (std::size_t t = 0; t < bounds.size(); ++t)
            EXPECT_EQ(core->LowerBounds()[t], bounds[t]) << t;
        EXPECT_EQ(LengthOn(*core, *SixTaxa(0, 2, 1, 4, 3, 5)), c.Other());
        EXPECT_EQ(LengthOn(*core, *best), c.Best());

        TAnalyzeUserTree user(Data(codes, width), *best);
        user.SetSiteWeights(weights());
        const TTreeList scored = user.Run({}).Trees;
        ASSERT_EQ(scored.NoOfTrees(), 1);
        EXPECT_EQ(scored.Items(0).Value(), static_cast<double>(c.Best()));
        for (const TParsimSearchSettings& settings :
             {BranchAndBound(), RandomAddition(1, 3), MinMini(1, 0)}) {
            SCOPED_TRACE(static_cast<int>(settings.Method));
            const std::unique_ptr<TParsimSearch> search =
                MakeParsimSearch(Data(codes, width), settings);
            search->SetSiteWeights(weights());
            const TTreeList trees = search->Run({}).Trees;
            EXPECT_EQ(search->TotalLength(), c.Best());
            ASSERT_EQ(trees.NoOfTrees(), 1);
            EXPECT_EQ(trees.Items(0).Value(), static_cast<double>(c.Best()));
            EXPECT_EQ(Splits(trees.Items(0)), Splits(*best));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Parsimony, ParsimWeightedLengths, ::testing::ValuesIn(WeightCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ParsimSearches, FewerThanThreeTaxaAreRefused) {
    for (const std::vector<std::string>& rows :
         {std::vector<std::string>{"AC"}, std::vector<std::string>{"AC", "AG"}}) {
        const TCodes codes = Codes(rows, true);
        try {
            TBranchBoundSearch t(Data(codes), BranchAndBound());
            FAIL() << rows.size() << " taxa";
        } catch (const Exception& e) {
            EXPECT_EQ(e.HelpContext(), HC_Not_Enough_Taxa);
            EXPECT_EQ(e.Message(), "A parsimony search needs at least 3 taxa; the data have " +
                                       std::to_string(rows.size()) + ".");
        }
        EXPECT_THROW(TRBA_CNISearch(Data(codes), RandomAddition(1, 3)), Exception);
        EXPECT_THROW(TMiniMini_CNISearch(Data(codes), MinMini(1, 0)), Exception);
        EXPECT_THROW(TBootstrapBranchBoundSearch(Data(codes), Bootstrap(BranchAndBound(), 5, -1)),
                     Exception);
        // The thread builds its search as it is made, before anything runs.
        EXPECT_THROW(TParsimSearchThread(Data(codes), RandomAddition(1, 3)), Exception);
    }
}

void SearchLengthOf(TSearchKind kind, const TCodes& codes, TTreeList& list) {
    switch (kind) {
    case TSearchKind::BranchAndBound:
        RunSearch(list, codes, BranchAndBound());
        break;
    case TSearchKind::RandomAdditionCNI:
        RunSearch(list, codes, RandomAddition(1, 3));
        break;
    case TSearchKind::MinMiniCNI:
        RunSearch(list, codes, MinMini(1, 0));
        break;
    }
}

TEST(ParsimSearches, BranchAndBoundFindsPhangornsTrees) {
    for (const char* set : {"bab6", "bab8", "bab10", "bab12"}) {
        SCOPED_TRACE(set);
        const TSeqs seqs = ReadSeqs(std::string(set) + ".seqs");
        const auto rows = Rows(std::string(set) + ".trees");
        TTreeList oracle;
        for (const auto& row : rows)
            oracle.Add(ParseTree(row[0], seqs.Names));
        TTreeList list;
        const TRun run = RunSearch(list, Codes(seqs.Letters, true), BranchAndBound());
        EXPECT_EQ(run.Name, "none");
        EXPECT_EQ(run.Out.ReturnValue, 0);
        EXPECT_EQ(run.Out.Progress, 100);
        ASSERT_GT(list.NoOfTrees(), 0);
        EXPECT_EQ(list.Items(0).Value(), std::stoi(rows[0][1]));
        EXPECT_EQ(SplitSets(list), SplitSets(oracle));
        // Each topology once.
        EXPECT_EQ(static_cast<std::int32_t>(SplitSets(list).size()), list.NoOfTrees());
    }
}

TEST(ParsimSearches, BranchAndBoundOnAminoAcidCodes) {
    // A, C, G and T are amino-acid letters too: the same trees.
    const TSeqs seqs = ReadSeqs("bab8.seqs");
    TTreeList nuc, amino;
    RunSearch(nuc, Codes(seqs.Letters, true), BranchAndBound());
    RunSearch(amino, Codes(seqs.Letters, false), BranchAndBound(), 32);
    ASSERT_GT(amino.NoOfTrees(), 0);
    EXPECT_EQ(amino.Items(0).Value(), nuc.Items(0).Value());
    EXPECT_EQ(SplitSets(amino), SplitSets(nuc));
}

TEST(ParsimSearches, FourTaxaRecordEveryShortestTree) {
    // Site 1 joins 0 and 1, site 2 joins 0 and 2: two trees of length 3
    // (plus the constant contribution of the third site).
    TTreeList list;
    RunSearch(list, Columns({"AACC", "ACAC", "AAAC"}), BranchAndBound());
    ASSERT_EQ(list.NoOfTrees(), 2);
    EXPECT_EQ(list.Items(0).Value(), 4);
    EXPECT_EQ(SplitSets(list), (std::set<std::set<std::vector<std::int32_t>>>{
                                   Splits(*FourTaxa(0, 1, 2, 3)), Splits(*FourTaxa(0, 2, 1, 3))}));
}

TEST(ParsimSearches, CNISearchesReachTheBranchAndBoundLength) {
    for (const char* set : {"bab6", "bab8", "bab10", "bab12"}) {
        SCOPED_TRACE(set);
        const TSeqs seqs = ReadSeqs(std::string(set) + ".seqs");
        const std::int32_t best = std::stoi(Rows(std::string(set) + ".trees")[0][1]);
        const TCodes codes = Codes(seqs.Letters, true);
        {
            TTreeList list;
            RunSearch(list, codes, MinMini(1, 0));
            ASSERT_GT(list.NoOfTrees(), 0);
            EXPECT_EQ(list.Items(0).Value(), best) << "min-mini";
        }
        for (const std::int32_t level : {2, 3}) {
            // Interchanges of up to two (level 2) or three (level 3) subtrees
            // from one random-addition tree.
            TTreeList list;
            RunSearch(list, codes, RandomAddition(level, 3));
            ASSERT_GT(list.NoOfTrees(), 0);
            EXPECT_EQ(list.Items(0).Value(), best) << "level " << level;
            // Every interchange tried was undone cleanly: each tree kept is
            // whole and as long as it says.
            auto core = NewCore(codes);
            for (std::int32_t i = 0; i < list.NoOfTrees(); ++i) {
                ASSERT_TRUE(list.Items(i).IsWellFormed());
                EXPECT_EQ(LengthOn(*core, list.Items(i)), list.Items(i).Value());
            }
        }
        {
            TTreeList list;
            RunSearch(list, codes, RandomAddition(1, 10));
            ASSERT_GT(list.NoOfTrees(), 0);
            EXPECT_EQ(list.Items(0).Value(), best) << "random addition";
        }
    }
}

TEST(ParsimSearches, ThreeSubtreeInterchangesLeaveTheTwoSubtreeOptimum) {
    // From these start trees no interchange of one or two subtrees shortens
    // the tree, but one of three subtrees does.
    struct TCase {
        std::vector<std::string> Sites;
        std::vector<std::pair<std::int32_t, std::int32_t>> Nodes;
    };
    const std::vector<TCase> cases = {
        {{"CCAACC", "AAGCAA", "CGGAAG", "CCGAAC", "AACAGA", "AGAGCC"},
         {{5, 0}, {6, 2}, {4, 1}, {8, 7}, {9, 3}}},
        {{"GAGAGG", "AGGCCA", "CGAACC", "AGCGAA", "AGAGAG", "CCCAGA", "ACCAGG", "CCAGCA"},
         {{5, 2}, {3, 6}, {4, 7}, {8, 0}, {9, 1}}},
        {{"AGACAGCA", "AAGAAGCA", "AACAGCCA", "GCGCCACA"},
         {{0, 7}, {4, 5}, {1, 2}, {3, 6}, {10, 9}, {12, 8}, {11, 13}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Sites[0]);
        const TCodes codes = Columns(c.Sites);
        const auto n = static_cast<std::int32_t>(c.Sites[0].size());
        TTreeData start(n, false, false, false);
        for (std::size_t j = 0; j < c.Nodes.size(); ++j)
            start.SetNode(static_cast<std::int32_t>(j), c.Nodes[j].first, c.Nodes[j].second);
        TTreeList bab;
        RunSearch(bab, codes, BranchAndBound());
        ASSERT_GT(bab.NoOfTrees(), 0);
        std::int32_t lengths[2] = {0, 0};
        for (const std::int32_t level : {2, 3}) {
            TTreeList list;
            TCNISearch search(Data(codes), Interchanges(level));
            search.TreeList().Add(std::make_unique<TTreeData>(start));
            RunPlain(search, list);
            ASSERT_GT(list.NoOfTrees(), 0);
            lengths[level - 2] = list.Items(0).Value();
            auto core = NewCore(codes);
            for (std::int32_t i = 0; i < list.NoOfTrees(); ++i) {
                ASSERT_TRUE(list.Items(i).IsWellFormed());
                EXPECT_EQ(LengthOn(*core, list.Items(i)), list.Items(i).Value());
            }
        }
        EXPECT_LT(lengths[1], lengths[0]);
        EXPECT_EQ(lengths[1], bab.Items(0).Value());
    }
}

TEST(ParsimSearches, AFailureIsTheRunsOutcome) {
    struct TOutOfMemory : TParsimSearchThread {
        using TParsimSearchThread::TParsimSearchThread;
        void Search() override { throw std::bad_alloc(); }
    };
    struct TOther : TParsimSearchThread {
        using TParsimSearchThread::TParsimSearchThread;
        void Search() override { throw 42; }
    };
    const TCodes codes = Columns({"AACC", "ACAC"});
    // Nothing shows it on the thread: the completion object reports it.
    TRun run = RunThread(std::make_unique<TOutOfMemory>(Data(codes), BranchAndBound()));
    EXPECT_EQ(run.Out.Outcome.End, TRunEnd::Failed);
    EXPECT_TRUE(run.Out.Outcome.OutOfMemory());
    EXPECT_EQ(run.Out.Fatal.ClassName, "EOutOfMemory");
    run = RunThread(std::make_unique<TOther>(Data(codes), BranchAndBound()));
    EXPECT_EQ(run.Out.Outcome.End, TRunEnd::Failed);
    EXPECT_FALSE(run.Out.Outcome.OutOfMemory());
    EXPECT_EQ(run.Out.Fatal.ClassName, "Exception");
    EXPECT_EQ(run.Out.Fatal.Message, "Unknown error");
}

// Every informative site agrees with ((0,1,2),(3,4,5)) split further into
// ((0,1),2) and (3,(4,5)).
TCodes AgreeingData() {
    std::vector<std::string> sites;
    for (int i = 0; i < 6; ++i) {
        sites.push_back("AAACCC");
        sites.push_back("GGTTTT");
        sites.push_back("AAAACC");
    }
    return Columns(sites);
}

TEST(ParsimSearches, BootstrapSupportsAreFullOnAgreeingData) {
    TTreeList list;
    RunSearch(list, AgreeingData(), Bootstrap(BranchAndBound(), 20, 7));
    ASSERT_EQ(list.NoOfTrees(), 1);
    ASSERT_TRUE(list.isStats());
    // Every internal branch is in all 20 replicates (the root's two branches
    // are one edge; beside a taxon the inner one carries nothing).
    const TTreeData& tree = list.Items(0);
    std::int32_t full = 0;
    for (std::int32_t node = 6; node < 10; ++node) {
        const double s = tree.GetStats(node);
        EXPECT_TRUE(s == 20 || s == 0) << node;
        full += s == 20;
    }
    // Three internal edges; with the root between two internal nodes both
    // of its branches carry the root edge's support.
    EXPECT_GE(full, 3);
}

TEST(ParsimSearches, BootstrapIsReproducibleFromTheSeed) {
    const TSeqs seqs = ReadSeqs("bab8.seqs");
    std::vector<std::vector<double>> stats;
    for (int run = 0; run < 2; ++run) {
        TTreeList list;
        RunSearch(list, Codes(seqs.Letters, true), Bootstrap(RandomAddition(1, 3), 10, 1234));
        ASSERT_GT(list.NoOfTrees(), 0);
        stats.push_back(list.Items(0).StatsArray());
    }
    EXPECT_EQ(stats[0], stats[1]);
}

// A given tree is scored, not searched: its length is phangorn's, on
// nucleotide and amino-acid codes, and it is the one tree of the list.
TEST(ParsimSearches, AUserTreeGetsItsLengthAndIsTheOneTreeOfTheList) {
    for (const bool nuc : {true, false}) {
        const TSeqs seqs = ReadSeqs(nuc ? "dna.seqs" : "aa.seqs");
        for (const auto& row : Rows(nuc ? "dna.trees" : "aa.trees")) {
            SCOPED_TRACE(row[0]);
            const auto tree = ParseTree(row[0], seqs.Names);
            TTreeList list;
            TAnalyzeUserTree search(Data(Codes(seqs.Letters, nuc), nuc ? 8 : 32), *tree);
            search.TreeList().Add(ParseTree(row[0], seqs.Names)); // replaced by the result
            search.TreeList().Add(ParseTree(row[0], seqs.Names));
            const TRun run = RunPlain(search, list);
            EXPECT_EQ(run.Name, "none");
            EXPECT_FALSE(run.Out.Canceled);
            EXPECT_EQ(run.Out.Progress, 100);
            EXPECT_EQ(run.Out.NoOfTreesExamined, 1);
            ASSERT_EQ(list.NoOfTrees(), 1);
            EXPECT_EQ(list.Items(0).Value(), std::stoi(row[1]));
            EXPECT_EQ(Splits(list.Items(0)), Splits(*tree));
        }
    }
}

TEST(ParsimSearches, AUserTreeThatDoesNotFitTheDataIsRefused) {
    const TCodes codes = Columns({"AACCA", "ACACA"});
    const auto four = FourTaxa(0, 1, 2, 3);
    TTreeData unjoined(5, false, false, false); // every pair (0, 0)
    for (const TTreeData* tree : {four.get(), &unjoined}) {
        try {
            TAnalyzeUserTree t(TParsimData{codes, 2, 8}, *tree);
            FAIL() << "taken";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(),
                      "The tree is not a binary tree of 5 taxa rooted at its last node.");
        }
    }
}

// The interleaved form of the random-addition tree: replicate r of R starts
// at taxon r (modulo the stride N / R) and takes every stride-th taxon; it
// draws no random number and puts the positions back in taxon order.
struct TInterleavedCase {
    std::int32_t Taxa, Rep, Reps, First;
};

void PrintTo(const TInterleavedCase& c, std::ostream* os) {
    *os << c.Taxa << "taxa_rep" << c.Rep << "of" << c.Reps;
}

class InterleavedAddition : public ::testing::TestWithParam<TInterleavedCase> {};

TEST_P(InterleavedAddition, StartsAtTheReplicatesTaxonAndDrawsNothing) {
    const TInterleavedCase& c = GetParam();
    const TSeqs seqs = ReadSeqs("bab12.seqs");
    const std::vector<std::string> rows(seqs.Letters.begin(), seqs.Letters.begin() + c.Taxa);
    auto core = NewCore(Codes(rows, true));
    SetRandomSeed(core->Random, 77);
    TRandomState untouched;
    SetRandomSeed(untouched, 77);
    const std::int32_t length = core->MakeInterleavedAdditionTree(c.Rep, c.Reps);
    // The branch above the first taxon is never a candidate: it stays the
    // root's first child.
    EXPECT_EQ(core->Root()->Des1->Index, c.First);
    for (std::int32_t k = 0; k < c.Taxa; ++k)
        EXPECT_EQ(core->Node(k)->Index, k);
    EXPECT_EQ(RandomIndex(core->Random, 1000000), RandomIndex(untouched, 1000000));
    // The tree built is whole and as long as it says.
    TTreeData built(c.Taxa, false, false, false);
    for (std::int32_t j = 0; j < c.Taxa - 1; ++j)
        built.SetNode(j, core->Node(c.Taxa + j)->Des1->Index, core->Node(c.Taxa + j)->Des2->Index);
    ASSERT_TRUE(built.IsWellFormed());
    auto other = NewCore(Codes(rows, true));
    EXPECT_EQ(LengthOn(*other, built) - other->ConstContribute(), length);
}

INSTANTIATE_TEST_SUITE_P(Parsimony, InterleavedAddition,
                         ::testing::Values(TInterleavedCase{8, 0, 1, 0},  // the input order
                                           TInterleavedCase{8, 1, 4, 1},  // stride 2
                                           TInterleavedCase{9, 2, 3, 2},  // stride 3
                                           TInterleavedCase{9, 4, 3, 1},  // start 4 mod 3
                                           TInterleavedCase{5, 3, 20, 0}, // stride at least 1
                                           TInterleavedCase{12, 5, 2, 5}),
                         [](const auto& info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

TEST(ParsimSearches, InterleavedRandomAdditionIsTheSameWhateverTheSeed) {
    // Level 0: no interchanges, the list keeps the first shortest of the
    // five addition trees, which the random orders make differ by seed.
    const TSeqs seqs = ReadSeqs("bab12.seqs");
    for (const bool interleaved : {true, false}) {
        std::vector<std::set<std::set<std::vector<std::int32_t>>>> found;
        for (const std::int32_t seed : {1, 99}) {
            TTreeList list;
            TParsimSearchSettings settings = RandomAddition(0, 5);
            settings.InterleavedOrder = interleaved;
            settings.Seed = seed;
            RunSearch(list, Codes(seqs.Letters, true), settings);
            ASSERT_EQ(list.NoOfTrees(), 1);
            found.push_back(SplitSets(list));
        }
        EXPECT_EQ(found[0] == found[1], interleaved);
    }
}

// ---- Reports and Stop through the progress function ------------------------

std::string Row(const TRuntimeProgress& p, const std::string& name) {
    for (const auto& row : p.StatusRows())
        if (row.first == name)
            return row.second;
    return "<none>";
}

// After each replicate a bootstrap reports the share of replicates done, with
// BootstrapsDone counting it; its thread shows that share on the gauge (the
// random-addition bootstrap also as "Bootstraps Completed") and the
// replicates' own search progress as the "Searching Tree" row.
struct TBootCase {
    const char* Name;
    TParsimSearchSettings Settings;
    bool CompletedRow;
};

void PrintTo(const TBootCase& c, std::ostream* os) {
    *os << c.Name;
}

class BootstrapReports : public ::testing::TestWithParam<TBootCase> {};

TEST_P(BootstrapReports, GiveTheShareOfReplicatesDoneAfterEach) {
    const TBootCase& c = GetParam();
    const TCodes codes = Codes(ReadSeqs("bab8.seqs").Letters, true);
    const std::unique_ptr<TParsimSearch> search = MakeParsimSearch(Data(codes), c.Settings);
    std::vector<std::pair<std::int32_t, std::int32_t>> shares; // (done, percent)
    const TParsimSearch& s = *search;
    const TParsimSearchResult result = search->Run([&](std::int32_t percent, const std::string&) {
        if (shares.empty() ? s.BootstrapsDone() > 0 : s.BootstrapsDone() != shares.back().first)
            shares.emplace_back(s.BootstrapsDone(), percent);
        return false;
    });
    EXPECT_EQ(shares, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                          {1, 14}, {2, 29}, {3, 43}, {4, 57}, {5, 71}, {6, 86}, {7, 100}}));
    ASSERT_NE(result.BootPartitions, nullptr);
    EXPECT_DOUBLE_EQ(result.BootPartitions->TotalFrequency(), 7.0);
    ASSERT_GT(result.Trees.NoOfTrees(), 0);
    EXPECT_TRUE(result.Trees.isStats());

    TCountingDispatcher dispatcher;
    TRuntimeProgress progress;
    auto thread = std::make_unique<TParsimSearchThread>(Data(codes), c.Settings);
    thread->ProgressDlg = &progress;
    TTreeList list;
    const TRun run = RunThread(std::move(thread), &list);
    EXPECT_EQ(run.Name, "none");
    EXPECT_EQ(run.Out.Progress, 7);
    EXPECT_EQ(progress.Percent(), 100);
    EXPECT_EQ(Row(progress, "Bootstraps Completed"), c.CompletedRow ? "7 / 7" : "<none>");
    EXPECT_NE(Row(progress, SearchingTreeRow), "<none>");
    // The thread's trees are the plain run's.
    ASSERT_EQ(list.NoOfTrees(), result.Trees.NoOfTrees());
    EXPECT_EQ(list.Items(0).StatsArray(), result.Trees.Items(0).StatsArray());
}

INSTANTIATE_TEST_SUITE_P(
    Parsimony, BootstrapReports,
    ::testing::Values(TBootCase{"BranchAndBound", Bootstrap(BranchAndBound(), 7, 5), false},
                      TBootCase{"MinMiniCNI", Bootstrap(MinMini(1, 0), 7, 5), false},
                      TBootCase{"RandomAdditionCNI", Bootstrap(RandomAddition(1, 3), 7, 5), true}),
    [](const auto& info) { return std::string(info.param.Name); });

// A search on the calling thread learns of Stop only from its progress
// function's answer: asked (from another thread, as the progress window's
// Stop asks) some time after the first report, each search ends within 0.2 s,
// whichever phase it is in.
struct TStopCase {
    const char* Name;
    TParsimSearchSettings Settings;
    std::int32_t AfterMs;
};

void PrintTo(const TStopCase& c, std::ostream* os) {
    *os << c.Name << "_after" << c.AfterMs << "ms";
}

class SearchStop : public ::testing::TestWithParam<TStopCase> {};

TEST_P(SearchStop, EndsSoonAfterTheProgressFunctionAsksIt) {
    using TClock = std::chrono::steady_clock;
    const TStopCase& c = GetParam();
    const std::unique_ptr<TParsimSearch> search =
        MakeParsimSearch(Data(EvolvedData(60, 1500, 17)), c.Settings);
    std::mutex m;
    std::condition_variable cv;
    bool started = false, ended = false;
    std::atomic<bool> stop{false};
    TClock::time_point stopAt;
    std::thread asker([&] {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return started; });
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(c.AfterMs));
        lock.lock();
        if (!ended) {
            stopAt = TClock::now();
            stop = true;
        }
    });
    search->Run([&](std::int32_t, const std::string&) {
        {
            const std::lock_guard<std::mutex> lock(m);
            started = true;
        }
        cv.notify_all();
        return stop.load();
    });
    TClock::time_point endAt;
    {
        const std::lock_guard<std::mutex> lock(m);
        ended = true;
        endAt = TClock::now();
        started = true; // a run that never reported
    }
    cv.notify_all();
    asker.join();
    ASSERT_TRUE(stop.load()) << "the search ended before Stop";
    EXPECT_LT(std::chrono::duration<double>(endAt - stopAt).count(), 0.2);
}

INSTANTIATE_TEST_SUITE_P(
    Parsimony, SearchStop,
    ::testing::Values(TStopCase{"BranchAndBound", BranchAndBound(), 0},
                      TStopCase{"BranchAndBound", BranchAndBound(), 300},
                      TStopCase{"MinMiniCNI", MinMini(2, 3), 30},
                      TStopCase{"MinMiniCNI", MinMini(2, 3), 300},
                      TStopCase{"RandomAdditionCNI", RandomAddition(3, 50), 30},
                      TStopCase{"RandomAdditionCNI", RandomAddition(3, 50), 300},
                      TStopCase{"RandomAdditionBootstrap", Bootstrap(RandomAddition(1, 1), 500, 3),
                                1500}),
    [](const auto& info) {
        std::ostringstream name;
        PrintTo(info.param, &name);
        return name.str();
    });

// The thread's Stop is its search's answer: a branch-and-bound run stopped
// through the thread ends within 0.2 s, stopped.
TEST(ParsimSearchThread, StopEndsTheSearchSoon) {
    struct TWatched : TParsimSearchThread {
        TWatched(TParsimData data, TStopTimer& timer)
            : TParsimSearchThread(std::move(data), BranchAndBound()), Timer(timer) {}
        bool Report(std::int32_t percent) override {
            Timer.Reported();
            return TParsimSearchThread::Report(percent);
        }
        TStopTimer& Timer;
    };
    TStopTimer timer;
    const TStopTimer::TResult r =
        timer.Run(std::make_unique<TWatched>(Data(EvolvedData(60, 1500, 17)), timer),
                  std::chrono::milliseconds(100));
    ASSERT_TRUE(r.Stopped) << "the search ended before Stop";
    EXPECT_LT(r.Seconds, 0.2);
}

} // namespace
} // namespace zelk
