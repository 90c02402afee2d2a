// The heuristic MP search threads with a fake reporter: rows, stops during
// the search and during replicates, exception records and bootstrap supports.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <new>
#include <thread>

#include "core/MRuntimeProgressDlg.h"
#include "parsimony/MPTreeSearchThread.h"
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

// Starts the self-freeing thread and runs inspect in its termination handler,
// while the thread and its engine still exist.
template <typename T>
void RunThread(std::unique_ptr<T> thread, const std::function<void(T&)>& inspect) {
    // The handler captures these locals by reference, so the function must not return before the
    // handler has set the promise.
    std::promise<void> done;
    auto future = done.get_future();
    // Taken before release() gives up ownership, as the handler needs the object and the
    // unique_ptr is empty by then.
    T* raw = thread.get();
    raw->SetOnTerminate([&](TZELKThread&) {
        inspect(*raw);
        done.set_value();
    });
    // Read before Start, with the thread already counted: the loop below ends only once the count
    // drops under this value. The future alone is not enough, since it is ready while the thread
    // is still in its handler, and the caller's progress and dispatcher objects must outlive the
    // thread.
    const std::int32_t live = RunningThreadCount.load();
    thread.release()->Start();
    future.get();
    while (RunningThreadCount.load() >= live)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string Row(const TRuntimeProgress& p, const std::string& name) {
    for (const auto& row : p.StatusRows())
        if (row.first == name)
            return row.second;
    return "<none>";
}

TCodes Data(const char* set) {
    return Codes(ReadSeqs(set).Letters, true);
}

// Needs at least one taxon; the first row's length stands for all rows.
std::int32_t Sites(const TCodes& c) {
    return static_cast<std::int32_t>(c[0].size());
}

// The engine's own defaults unless given: one addition order, level 3, one
// tree kept.
TParsimSearchSettings Settings(std::int32_t maxTrees = 1, std::int32_t reps = 1,
                               std::int32_t level = 3) {
    TParsimSearchSettings s;
    s.Method = TParsimSearchMethod::SPR;
    s.MaxNoOfTrees = maxTrees;
    s.NoOfReps = reps;
    s.SearchLevel = level;
    return s;
}

// Works on a copy, so the caller's settings stay as they were. These reps are bootstrap
// replicates, apart from NoOfReps, the addition orders of one search.
TParsimSearchSettings BootstrapSettings(TParsimSearchSettings s, std::int32_t reps) {
    s.Bootstrap = true;
    s.BootReps = reps;
    return s;
}

// A search thread whose progress function also goes to onReport first (on
// the worker thread); the thread stops when it answers true.
struct TWatchedThread : TMPTreeSearchThread {
    TWatchedThread(const TCodes& codes, const TParsimSearchSettings& settings,
                   std::function<bool(std::int32_t, const std::string&)> onReport)
        : TMPTreeSearchThread(TParsimData{codes, Sites(codes), 8}, settings),
          OnReport(std::move(onReport)) {}
    bool Report(std::int32_t percent, const std::string& status) override {
        // Terminate comes before the base call, and the base still gets the report that stops the
        // run. The progress rows therefore include it: a stop at replicate 10 leaves "10" in the
        // row of replicates.
        if (OnReport(percent, status))
            Terminate();
        return TMPTreeSearchThread::Report(percent, status);
    }
    std::function<bool(std::int32_t, const std::string&)> OnReport;
};

TEST(MPTreeSearchThread, RowsAndTreesOfACompletedSearch) {
    TCountingDispatcher dispatcher;
    TRuntimeProgress progress;
    TTreeList list;
    const TCodes codes = Data("bab10.seqs");
    auto t = std::make_unique<TMPTreeSearchThread>(TParsimData{codes, Sites(codes), 8},
                                                   Settings(10, 5, 2));
    // Set before the thread starts, as the worker reports to it from then on.
    t->ProgressDlg = &progress;
    std::int32_t length = 0, trees = 0;
    std::string name;
    RunThread<TMPTreeSearchThread>(std::move(t), [&](TMPTreeSearchThread& th) {
        // The engine goes away with the thread, so its numbers are copied out here and compared
        // after the run.
        length = th.MPSearch().Engine().TreeLength();
        trees = th.MPSearch().Engine().NoOfTrees();
        list = th.TakeResult().Trees;
        name = th.Outcome().HasFailure() ? th.Outcome().Failure().ClassName : "none";
        EXPECT_FALSE(th.Outcome().Stopped());
    });
    EXPECT_EQ(name, "none");
    EXPECT_EQ(length, std::stoi(Rows("bab10.trees")[0][1]));
    EXPECT_EQ(list.NoOfTrees(), trees);
    EXPECT_FALSE(list.isBLen());
    EXPECT_EQ(Row(progress, "Status"), "Searching MP tree");
    EXPECT_EQ(Row(progress, "Parsimony Trees"), std::to_string(trees));
    EXPECT_EQ(Row(progress, "Tree Length"), std::to_string(length));
}

// One or two taxa have no tree to search: the heuristic searches, as the
// other parsimony searches, refuse them before anything runs.
TEST(MPTreeSearchThread, FewerThanThreeTaxaAreRefusedAsByTheOtherSearches) {
    // Both methods, one and two taxa, with and without a thread: eight combinations that must give
    // the same message and help context.
    for (const TParsimSearchMethod method : {TParsimSearchMethod::SPR, TParsimSearchMethod::TBR})
        for (const TCodes& codes : {TCodes{{1, 2}}, TCodes{{1, 2}, {1, 4}}}) {
            TParsimSearchSettings settings = Settings();
            settings.Method = method;
            const TParsimData data{codes, Sites(codes), 8};
            const std::string expected =
                "A parsimony search needs at least 3 taxa; the data have " +
                std::to_string(codes.size()) + ".";
            for (const bool thread : {false, true}) {
                SCOPED_TRACE(std::to_string(codes.size()) + " taxa, thread " +
                             std::to_string(thread));
                try {
                    // The thread is never started, so its constructor itself has to refuse the
                    // data. The direct search may do so in its constructor or in Run.
                    if (thread)
                        TMPTreeSearchThread t(data, BootstrapSettings(settings, 5));
                    else
                        TMPSearch(data, settings).Run({});
                    // Records the failure without throwing, so the remaining combinations still
                    // run.
                    ADD_FAILURE() << "searched";
                } catch (const Exception& e) {
                    EXPECT_EQ(e.Message(), expected);
                    EXPECT_EQ(e.HelpContext(), HC_Not_Enough_Taxa);
                }
            }
        }
}

TEST(MPTreeSearchThread, StopDuringTheSearchLeavesTheListAndStartsNoReplicate) {
    const TCodes codes = Data("bab10.seqs");
    std::int32_t calls = 0;
    auto t = std::make_unique<TWatchedThread>(
        codes, BootstrapSettings(Settings(), 50),
        [&](std::int32_t, const std::string&) { return ++calls == 6; });
    std::int32_t rep = -1;
    TParsimSearchResult result;
    RunThread<TWatchedThread>(std::move(t), [&](TWatchedThread& th) {
        EXPECT_TRUE(th.Outcome().Stopped());
        rep = th.MPSearch().CurrentRep();
        result = th.TakeResult();
    });
    EXPECT_EQ(rep, 0);
    // No trees for the completion to put into the analysis' list.
    EXPECT_EQ(result.Trees.NoOfTrees(), 0);
    // The partition list exists even though no replicate ran, and it is empty. ASSERT, because the
    // next line dereferences it.
    ASSERT_NE(result.BootPartitions, nullptr);
    EXPECT_EQ(result.BootPartitions->NoOfPartitions(), 0);
}

TEST(MPTreeSearchThread, StopDuringReplicatesKeepsTheirSupportsAndSettings) {
    TCountingDispatcher dispatcher;
    TRuntimeProgress progress;
    TTreeList list;
    const TCodes codes = Data("bab10.seqs");
    // With 100 replicates the percentage equals the number of replicates done, so the stop at 10
    // percent below comes after exactly ten.
    TParsimSearchSettings settings = BootstrapSettings(Settings(4, 3), 100);
    settings.Seed = 99;
    std::vector<std::int32_t> percents;
    auto t = std::make_unique<TWatchedThread>(
        codes, settings, [&](std::int32_t p, const std::string& status) {
            // The search before the replicates reports percentages too; only those of the
            // replicates are kept.
            if (status == "Bootstrapping MP Trees")
                percents.push_back(p);
            return status == "Bootstrapping MP Trees" && p >= 10;
        });
    t->ProgressDlg = &progress;
    RunThread<TWatchedThread>(std::move(t), [&](TWatchedThread& th) {
        TMPSearch& search = th.MPSearch();
        EXPECT_TRUE(th.Outcome().Stopped());
        EXPECT_EQ(search.CurrentRep(), 10);
        // Whatever the replicates set on the engine, a stop must leave it with the search's own
        // values: 4 trees, 3 addition orders, no random addition and no site weights.
        EXPECT_EQ(search.Engine().MaxNoOfTrees(), 4);
        EXPECT_EQ(search.Engine().NoOfReps(), 3);
        EXPECT_FALSE(search.Engine().RandomAddition);
        EXPECT_EQ(search.Engine().SiteWeights(), nullptr);
        list = th.TakeResult().Trees;
    });
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.front(), 1);
    EXPECT_EQ(Row(progress, "No. Of Reps"), "10");
    EXPECT_EQ(Row(progress, "Status"), "Bootstrapping MP Trees");
    ASSERT_GT(list.NoOfTrees(), 0);
    ASSERT_TRUE(list.isStats());
    double most = 0;
    // With ten taxa the internal nodes are 10 to 18, and 18 is the root, which has no branch above
    // it to support.
    for (std::int32_t node = 10; node < 18; ++node)
        most = std::max(most, list.Items(0).GetStats(node));
    EXPECT_GT(most, 0);
    EXPECT_LE(most, 10); // at most the ten replicates run
}

// A failure is the run's outcome, for the completion object to report:
// nothing shows it on the thread.
TEST(MPTreeSearchThread, AFailureIsTheRunsOutcome) {
    struct TCase {
        std::function<void()> Throw;
        const char* Name;
        std::string Message;
    };
    // One case for each kind of throw: out of memory gets its own class name, an Exception keeps
    // its message, and a thrown int, which carries no text, becomes "Unknown error".
    const std::vector<TCase> cases = {
        {[] { throw std::bad_alloc(); }, "EOutOfMemory", "Out of memory"},
        {[] { throw Exception("engine failed"); }, "Exception", "engine failed"},
        {[] { throw 7; }, "Exception", "Unknown error"},
    };
    for (const TCase& c : cases) {
        const TCodes codes = Data("bab6.seqs");
        auto t = std::make_unique<TWatchedThread>(codes, Settings(),
                                                  [&](std::int32_t, const std::string&) {
                                                      // Thrown on the worker thread from inside Report, so
                                                      // it passes up through the running search as an
                                                      // engine failure would.
                                                      c.Throw();
                                                      return false;
                                                  });
        std::string name, message;
        TRunEnd end = TRunEnd::Completed;
        RunThread<TWatchedThread>(std::move(t), [&](TWatchedThread& th) {
            name = th.Outcome().Failure().ClassName;
            message = th.Outcome().Failure().Message;
            end = th.Outcome().End;
        });
        EXPECT_EQ(name, c.Name);
        EXPECT_EQ(message, c.Message);
        EXPECT_EQ(end, TRunEnd::Failed);
    }
}

// Stop (the progress window sets Terminated) ends the run within 0.2 s,
// whichever phase the search is in when it comes.
class StopLatency : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(StopLatency, RunEndsSoonAfterStop) {
    // Enough replicates that an optimised build is still searching when the
    // last Stop comes (ten took about 1.4 s there).
    const TCodes codes = EvolvedData(60, 1500, 17);
    TParsimSearchSettings settings = Settings(1, 100);
    settings.Method = TParsimSearchMethod::TBR;
    TStopTimer timer;
    auto t =
        std::make_unique<TWatchedThread>(codes, settings, [&](std::int32_t, const std::string&) {
            // The callback never asks for a stop itself, so a stop can only come from the timer.
            timer.Reported();
            return false;
        });
    const TStopTimer::TResult r = timer.Run(std::move(t), std::chrono::milliseconds(GetParam()));
    // A run that finished by itself would also end quickly and say nothing about the latency.
    ASSERT_TRUE(r.Stopped) << "the search ended before Stop";
    EXPECT_LT(r.Seconds, 0.2);
}

// The delays spread the Stop from the very start of the run to well into the search.
INSTANTIATE_TEST_SUITE_P(AfterMilliseconds, StopLatency, ::testing::Values(0, 30, 300, 1500));

// Runs a whole bootstrap search and returns the supports of its first tree, indexed by node, or an
// empty vector if there is no tree. Callers assert that it is not empty before they use it.
std::vector<double> BootstrapStats(const TCodes& codes, std::int32_t seed, std::int32_t reps) {
    TTreeList list;
    TParsimSearchSettings settings = BootstrapSettings(Settings(), reps);
    settings.Seed = seed;
    auto t = std::make_unique<TMPTreeSearchThread>(TParsimData{codes, Sites(codes), 8}, settings);
    RunThread<TMPTreeSearchThread>(std::move(t),
                                   [&](TMPTreeSearchThread& th) { list = th.TakeResult().Trees; });
    return list.NoOfTrees() > 0 ? list.Items(0).StatsArray() : std::vector<double>{};
}

TEST(MPTreeSearchThread, BootstrapSupportsFollowTheSeed) {
    const TCodes codes = Data("bab8.seqs");
    const auto a = BootstrapStats(codes, 5, 15);
    // Two runs without trees would compare equal, so the equality below counts only with supports
    // present.
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, BootstrapStats(codes, 5, 15));
}

TEST(MPTreeSearchThread, FullSupportWhereEverySiteAgrees) {
    // ((0,1),2) against (3,(4,5)), every informative site agreeing.
    std::vector<std::string> rows(6);
    // Six copies of each site make 18 columns. The chance that a resample misses a given pattern
    // is then (2/3)^18, about 0.0007, so each replicate can be expected to hold all three splits:
    // 012 against 345, 01 against the rest and 45 against the rest.
    for (int i = 0; i < 6; ++i)
        for (const char* site : {"AAACCC", "GGTTTT", "AAAACC"})
            for (std::size_t t = 0; t < 6; ++t)
                rows[t] += site[t];
    const auto stats = BootstrapStats(Codes(rows, true), 3, 20);
    ASSERT_FALSE(stats.empty());
    std::int32_t full = 0;
    // Nodes 6 to 9 are the internal nodes below the root, node 10. If the root lies on a taxon's
    // branch, the node across from that taxon marks no internal edge and may have 0, which leaves
    // three nodes with 20; otherwise all four can have it.
    for (std::size_t node = 6; node < 10; ++node) {
        EXPECT_TRUE(stats[node] == 20 || stats[node] == 0) << node;
        full += stats[node] == 20;
    }
    // Three internal edges; with the root between two internal nodes both
    // of its branches carry the root edge's support.
    EXPECT_GE(full, 3);
}

} // namespace
} // namespace zelk
