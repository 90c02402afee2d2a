/*
 * Runs motif searches on small in-memory alignments and checks the hits, messages, result list and
 * export. The threaded engine is started and then waited for, while the other searches are done
 * when they return; both kinds leave their hits in the data set. Two dispatchers stand in for the
 * GUI thread while in scope: one runs each call on the worker itself, the other queues calls until
 * the test pumps them, so a test can decide when a search is stopped or loses its data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/MRuntimeProgressDlg.h"
#include "core/MSeqDataSearchThreads.h"
#include "core/MVS_SeqDataExplorer.h"
#include "core/TActiveData.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"
#include "tests/core/SeqDataFixture.h"
#include "tests/support/RecordingUI.h"

namespace zelk {

namespace {

// (taxon, start, end, matched query, matched segment), sorted.
using THit = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::string, std::string>;

// Worker threads may add hits in a varying order, so the list is sorted before it is compared.
// Sites count from zero and EndSite is one past the last matched site: A-G-T in CCA-G-TCC runs
// from 2 to 7.
std::vector<THit> Hits(const TD_InputSeqData& data) {
    std::vector<THit> out;
    for (std::int32_t i = 0; i < data.SearchResultCount(); ++i) {
        const TSearchResult& r = data.SearchResult(i);
        out.emplace_back(r.SeqIndex, r.StartSite, r.EndSite, r.MatchedQuery, r.MatchedSegment);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A synchronised call runs on the worker, after an optional hook.
class THookedDispatcher final : public ISyncDispatcher {
public:
    // Runs once, inside the first synchronised call and with FMutex held, so other workers wait
    // until it is finished. It must not make a synchronised call itself, since the mutex is not
    // recursive.
    std::function<void()> BeforeFirstCall;
    void RunOnGuiThread(const std::function<void()>& call) override {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            if (BeforeFirstCall) {
                BeforeFirstCall();
                BeforeFirstCall = nullptr;
            }
        }
        call();
    }

private:
    std::mutex FMutex;
    // Declared last, so the port is taken once the mutex exists and given back before the mutex is
    // destroyed.
    TPort<ISyncDispatcher>::TScoped FScoped{SyncDispatcherPort(), *this};
};

// Calls wait in a queue until the test's "GUI thread" runs them. When it
// goes, it runs the calls still waiting, and a call that comes later runs on
// its own thread, so no worker is left waiting for a dispatcher that is gone.
class TQueuedDispatcher final : public ISyncDispatcher {
public:
    ~TQueuedDispatcher() override {
        // The port is given back first so that new calls no longer find this object; FClosed is
        // for callers that had already reached it but not yet taken the lock.
        FScoped.reset();
        std::unique_lock<std::mutex> lock(FMutex);
        FClosed = true;
        while (!FQueue.empty() || FWaiting > 0) {
            if (FQueue.empty()) {
                // The queue is empty but a caller has not yet left RunOnGuiThread; waiting
                // releases the mutex, which that caller needs to lower FWaiting.
                FChanged.wait(lock);
                continue;
            }
            auto call = std::move(FQueue.front());
            FQueue.pop_front();
            call();
            FChanged.notify_all();
        }
    }
    void RunOnGuiThread(const std::function<void()>& call) override {
        std::unique_lock<std::mutex> lock(FMutex);
        if (FClosed) {
            lock.unlock();
            call();
            return;
        }
        ++FWaiting;
        bool done = false;
        // The queued lambda refers to call and done on this caller's stack. That holds only
        // because the caller stays blocked below until done is set.
        FQueue.push_back([&] {
            call();
            done = true;
        });
        FChanged.notify_all();
        FChanged.wait(lock, [&] { return done; });
        --FWaiting;
        FChanged.notify_all();
    }
    // Runs queued calls until pred holds (checked between calls).
    void PumpUntil(const std::function<bool()>& pred) {
        // Gives up after 30 seconds and returns without an error, so a test must check its
        // condition again afterwards.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::unique_lock<std::mutex> lock(FMutex);
        while (!pred() && std::chrono::steady_clock::now() < deadline) {
            if (FQueue.empty()) {
                // The condition may change without a notification, as a thread count does, so the
                // wait is cut into 5 ms slices.
                FChanged.wait_for(lock, std::chrono::milliseconds(5));
                continue;
            }
            auto call = std::move(FQueue.front());
            FQueue.pop_front();
            // Runs with FMutex held, as pred does; a queued call that called RunOnGuiThread again
            // would deadlock.
            call();
            FChanged.notify_all();
        }
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<std::function<void()>> FQueue;
    bool FClosed = false;
    std::int32_t FWaiting = 0; // callers inside RunOnGuiThread
    // Optional, so that the destructor can give the port back before it drains the queue.
    std::optional<TPort<ISyncDispatcher>::TScoped> FScoped{std::in_place, SyncDispatcherPort(),
                                                           *this};
};

class MotifSearchTest : public ::testing::Test {
protected:
    void SetUp() override { VS_SeqDataExplorer = std::make_unique<TVS_SeqDataExplorer>(); }
    void TearDown() override { ActiveData().CloseSeqData(); }
    std::unique_ptr<TD_InputSeqData>
    Data(std::vector<std::string> rows, std::vector<TFixtureDomain> domains = {}, bool nuc = true) {
        TFixture f;
        for (std::size_t i = 0; i < rows.size(); ++i)
            f.Taxa.emplace_back(Concat({"t", std::to_string(i)}), rows[i]);
        f.Domains = std::move(domains);
        f.Nuc = nuc;
        return MakeFixtureData(f);
    }
    std::vector<THit> Threaded(TD_InputSeqData& data, const std::string& motif) {
        data.ClearSearchResults();
        data.SearchMotifsThreaded({motif}, 0, 0, false, false, nullptr);
        data.WaitForMotifSearch();
        EXPECT_TRUE(data.SearchDone);
        EXPECT_TRUE(data.SearchProgress.empty());
        return Hits(data);
    }
    std::vector<THit> Stepwise(TD_InputSeqData& data, const std::string& motif,
                               std::int32_t ambiguities, std::string* message = nullptr) {
        data.ClearSearchResults();
        TRuntimeProgress progress;
        std::string m;
        data.SearchMotifs({motif}, m, ambiguities, progress);
        if (message)
            *message = m;
        return Hits(data);
    }
};

} // namespace

// The part -* allows gaps, or none, between two letters. A class lists its own code too, so an R
// in the sequence matches an R in the motif. With true, M and K stay plain letters, though they
// are nucleotide ambiguity codes.
TEST(MotifPattern, GapsBetweenLettersAndAmbiguityClasses) {
    EXPECT_EQ(BuildMotifPattern("ACG", false), "A-*C-*G");
    EXPECT_EQ(BuildMotifPattern("ARN", false), "A-*[R|A|G]-*.");
    EXPECT_EQ(BuildMotifPattern("TUY", false), "[T|U]-*[T|U]-*[Y|T|C|U]");
    EXPECT_EQ(BuildMotifPattern("MKX", true), "M-*K-*.");
    EXPECT_EQ(CheckedMotif("acgt"), "ACGT");
    for (const char* bad : {"A.C", "A[C]", "AC*", "A C", "A-C"})
        EXPECT_THROW(CheckedMotif(bad), Exception) << bad;
}

// The hits of both engines on small cases: ambiguity codes in the motif and
// in the sequence, gaps inside a match, a hit that ends at the last site and
// overlapping occurrences.
TEST_F(MotifSearchTest, BothEnginesFindTheTabledHits) {
    struct TCase {
        const char* What;
        std::string Row;
        std::string Motif;
        std::int32_t Ambiguities;
        std::vector<THit> ThreadedHits;
        std::vector<THit> StepwiseHits;
    };
    // The threaded engine goes on after the end of a hit, so it finds AAA in AAAAC only at 0,
    // while the stepwise one also tries site 1. Only the stepwise one lets the R in CAR-GC stand
    // for A, and only it is given a mismatch allowance, shown as a question mark: ACT matches AC?.
    const std::vector<TCase> cases = {
        {"motif ambiguity codes, gaps between letters",
         "CCA-G-TCC",
         "ARN",
         0,
         {{0, 2, 7, "ARN", "A-G-T"}},
         {{0, 2, 7, "ARN", "A-G-T"}}},
        {"sequence ambiguity code and a gap", "CAR-GC", "AAG", 0, {}, {{0, 1, 5, "AAG", "AR-G"}}},
        {"a hit that ends at the last site",
         "CCCACG",
         "ACG",
         0,
         {{0, 3, 6, "ACG", "ACG"}},
         {{0, 3, 6, "ACG", "ACG"}}},
        {"overlapping occurrences",
         "AAAAC",
         "AAA",
         0,
         {{0, 0, 3, "AAA", "AAA"}},
         {{0, 0, 3, "AAA", "AAA"}, {0, 1, 4, "AAA", "AAA"}}},
        {"one mismatch allowed", "ACTTT", "ACG", 1, {}, {{0, 0, 3, "AC?", "ACT"}}},
        {"every motif letter must match, also at the end", "CCCAC", "ACG", 0, {}, {}},
        {"lower case and U for T",
         "ccauguu",
         "AUG",
         0,
         {{0, 2, 5, "AUG", "AUG"}},
         {{0, 2, 5, "AUG", "AUG"}}},
    };
    for (const TCase& c : cases) {
        auto data = Data({c.Row});
        EXPECT_EQ(Threaded(*data, c.Motif), c.ThreadedHits) << c.What;
        EXPECT_EQ(Stepwise(*data, c.Motif, c.Ambiguities), c.StepwiseHits) << c.What;
    }
}

TEST_F(MotifSearchTest, HitsOverUnusedGenesAndUnusedTaxaAreNotReported) {
    // ACG occurs at sites 0 and 5 of both rows. The unused domain covers sites 5 to 7 and taxon 1
    // is switched off, so one of the four occurrences remains.
    auto data = Data({"ACGTTACG", "ACGTTACG"}, {{"off", "", false, 5, 7, false}});
    data->OtuInfos->Otu(1)->IsUsed = false;
    EXPECT_EQ(Threaded(*data, "ACG"), (std::vector<THit>{{0, 0, 3, "ACG", "ACG"}}));
    EXPECT_EQ(Stepwise(*data, "ACG", 0), (std::vector<THit>{{0, 0, 3, "ACG", "ACG"}}));
}

TEST_F(MotifSearchTest, ShortMotifsStartNoThreadAndAreSkipped) {
    auto data = Data({"ACGTACGT"});
    // AC occurs at sites 0 and 4, but a motif of two letters is skipped; the wait must still
    // return and SearchDone must still be set.
    data->SearchMotifsThreaded({"AC"}, 0, 0, false, false, nullptr);
    data->WaitForMotifSearch();
    EXPECT_TRUE(data->SearchDone);
    EXPECT_EQ(data->SearchResultCount(), 0);
    std::string message;
    EXPECT_TRUE(Stepwise(*data, "AC", 0, &message).empty());
    EXPECT_EQ(message, "No results were found.");
}

TEST_F(MotifSearchTest, ThreadedSearchOfSeveralMotifsWrapsFromTheStartTaxon) {
    auto data = Data({"ACGAAA", "TTACGT", "GGGACG"});
    data->SearchMotifsThreaded({"ACG", "GGG"}, 1, 2, false, false, nullptr);
    data->WaitForMotifSearch();
    EXPECT_EQ(Hits(*data), (std::vector<THit>{{0, 0, 3, "ACG", "ACG"},
                                              {1, 2, 5, "ACG", "ACG"},
                                              {2, 0, 3, "GGG", "GGG"},
                                              {2, 3, 6, "ACG", "ACG"}}));
    // Started at taxon 1, site 3: the hit at site 2 of taxon 1 is before the start.
    data->ClearSearchResults();
    // With both flags true the hit goes to CurrentSearchResult and the list stays empty. The first
    // hit from the start point is in taxon 2, at site 3.
    data->SearchMotifsThreaded({"ACG"}, 1, 3, true, true, nullptr);
    data->WaitForMotifSearch();
    EXPECT_EQ(data->SearchResultCount(), 0);
    EXPECT_EQ(data->CurrentSearchResult.SeqIndex, 2);
    EXPECT_EQ(data->CurrentSearchResult.StartSite, 3);
}

TEST_F(MotifSearchTest, ASearchAfterTheDataChangedSeesTheChange) {
    auto data = Data({"ACGAAA", "TTTTTT"});
    EXPECT_EQ(Threaded(*data, "ACG").size(), 1u);
    // Row 1 is changed in place from TTTTTT to TACGTT, which gives a hit from 1 to 4. A search
    // that reused an earlier copy of the sequences would miss it.
    static_cast<char*>(data->OtuInfos->Otu(1)->Data)[1] = 'A';
    static_cast<char*>(data->OtuInfos->Otu(1)->Data)[2] = 'C';
    static_cast<char*>(data->OtuInfos->Otu(1)->Data)[3] = 'G';
    EXPECT_EQ(Threaded(*data, "ACG").size(), 2u);
    data->OtuInfos->Otu(0)->IsUsed = false;
    EXPECT_EQ(Threaded(*data, "ACG"), (std::vector<THit>{{1, 1, 4, "ACG", "ACG"}}));
}

TEST_F(MotifSearchTest, AStoppedThreadedSearchClearsItsHitsAndStillCompletes) {
    auto data = Data({"ACGACGACG", "ACGACGACG", "ACGACGACG"});
    THookedDispatcher dispatcher;
    // The stop comes from within the first synchronised call, so it falls in a running search
    // whatever the thread timing.
    dispatcher.BeforeFirstCall = [&] { data->StopMotifSearch(); };
    data->SearchMotifsThreaded({"ACG"}, 0, 0, false, false, nullptr);
    data->WaitForMotifSearch();
    EXPECT_TRUE(data->SearchDone);
    EXPECT_FALSE(data->MotifSearchRunning());
    EXPECT_EQ(data->SearchResultCount(), 0);
    EXPECT_EQ(data->SearchProgressWindow, nullptr);
}

// The wait returns only when the search's threads are wholly gone, so a
// test that follows counts no thread of this one.
TEST_F(MotifSearchTest, TheWaitReturnsWithTheSearchsThreadsUncounted) {
    auto data = Data({"ACGACGACG", "ACGACGACG", "ACGACGACG"});
    const std::int32_t before = RunningThreadCount.load();
    for (int round = 0; round < 50; ++round) {
        data->SearchMotifsThreaded({"ACG", "CGA", "GAC"}, 0, 0, false, false, nullptr);
        data->WaitForMotifSearch();
        ASSERT_EQ(RunningThreadCount.load(), before) << "round " << round;
    }
}

TEST_F(MotifSearchTest, TheSearchThreadsOutliveTheDataSetSafely) {
    TQueuedDispatcher gui;
    // Long rows keep the threads busy: without overlaps AAA alone fits 666 times into 2000
    // letters, so the search has far to go when the first pumping stops at more than ten hits.
    std::vector<std::string> rows(20, std::string(2000, 'A'));
    auto data = Data(rows);
    const std::int32_t before = RunningThreadCount.load();
    data->SearchMotifsThreaded({"AAA", "AAAA", "AAAAA"}, 0, 0, false, false, nullptr);
    gui.PumpUntil([&] { return data->SearchResultCount() > 10; });
    data.reset(); // the threads go on with their own copy and report to nobody
    // Workers may still be waiting in queued calls, so the queue is pumped on until they have
    // gone; the final check catches a timeout.
    gui.PumpUntil([&] { return RunningThreadCount.load() == before; });
    EXPECT_EQ(RunningThreadCount.load(), before);
}

TEST_F(MotifSearchTest, AStoppedStepwiseSearchAsksWhetherToKeepItsHits) {
    auto data = Data({"ACGACG", "ACGACG"});
    for (const TModalResult answer : {mrYes, mrNo}) {
        TRecordingUI ui;
        ui.Answers.push_back(answer);
        data->ClearSearchResults();
        TRuntimeProgress progress;
        // The stop button is down before the search starts, so the hit added by hand is the only
        // one there is to keep or drop.
        progress.SetStopBtnDown(true);
        data->AddSearchResult(std::make_unique<TSearchResult>(0, 0, 3, "ACG", "ACG", "ACG"));
        std::string message;
        data->SearchMotifs({"ACG", "CGA"}, message, 0, progress);
        EXPECT_EQ(message, "User aborted search.");
        ASSERT_EQ(ui.Dialogs.size(), 1u);
        EXPECT_EQ(ui.Dialogs[0].Text, "Would you like to keep the search results found so far?");
        EXPECT_EQ(data->SearchResultCount(), answer == mrYes ? 1 : 0);
    }
}

TEST_F(MotifSearchTest, MessagesOfTheStepwiseAndBestMatchSearches) {
    auto data = Data({"ACGTTTAGG", "ACCTTTACG"});
    std::string message;
    EXPECT_EQ(Stepwise(*data, "ACG", 0, &message),
              (std::vector<THit>{{0, 0, 3, "ACG", "ACG"}, {1, 6, 9, "ACG", "ACG"}}));
    EXPECT_EQ(message, "2 matches were found.");
    TRuntimeProgress progress;
    data->ClearSearchResults();
    data->SearchBestMatches({"AGGT"}, message, progress);
    // No exact hit; with one mismatch ACGT at site 1 of the first taxon.
    EXPECT_EQ(message, "1 matches were found.");
    EXPECT_EQ(Hits(*data), (std::vector<THit>{{0, 0, 4, "A?GT", "ACGT"}}));
    data->ClearSearchResults();
    data->SearchBestMatches({"CCCCCC"}, message, progress);
    EXPECT_EQ(message, "No results were found.");
    EXPECT_THROW(data->SearchMotifs({"AC(G"}, message, 0, progress), Exception);
}

TEST_F(MotifSearchTest, TheResultListIsBoundsCheckedAndFollowsMovedTaxa) {
    auto data = Data({"A", "C", "G", "T"});
    for (std::int32_t t : {0, 1, 2, 3})
        data->AddSearchResult(std::make_unique<TSearchResult>(0, t, 1, "Q", "Q", "S"));
    EXPECT_THROW(data->SearchResult(4), Exception);
    data->MoveSearchResults(1, 3); // taxon at position 1 now at 3; 2 and 3 move up
    std::vector<std::int32_t> seq;
    for (std::int32_t i = 0; i < 4; ++i)
        seq.push_back(data->SearchResult(i).SeqIndex);
    // Positions given to MoveSearchResults count from one, SeqIndex from zero: moving 1 to 3 turns
    // index 0 into 2, 1 into 0 and 2 into 1. The entries keep their places in the list.
    EXPECT_EQ(seq, (std::vector<std::int32_t>{2, 0, 1, 3}));
    data->MoveSearchResults(3, 1);
    seq.clear();
    for (std::int32_t i = 0; i < 4; ++i)
        seq.push_back(data->SearchResult(i).SeqIndex);
    EXPECT_EQ(seq, (std::vector<std::int32_t>{0, 1, 2, 3}));
}

TEST_F(MotifSearchTest, ExportedHitsAreSortedByTaxonAndSite) {
    auto data = Data({"ACGTTACG", "TTACGTTT"});
    // The constructor takes the start site before the taxon: this hit is in taxon 0 at site 5,
    // exported as 6 because exported sites count from one.
    data->AddSearchResult(std::make_unique<TSearchResult>(5, 0, 8, "ACG", "ACG", "ACG"));
    data->AddSearchResult(std::make_unique<TSearchResult>(2, 1, 5, "ACG", "A?G", "ACG"));
    data->AddSearchResult(std::make_unique<TSearchResult>(0, 0, 3, "ACG", "ACG", "ACG"));
    std::vector<std::string> out;
    data->ExportSearchResults(out, "", EXtext, nullptr);
    const std::vector<std::string> expected = {
        "Search Results:",
        "Sequence Name  User Motif  K (ambig)  Searched Motif    Curr Seq Start Location",
        // The name column is as wide as the longest taxon name.
        "t0, ACG       , 0        , ACG             , ACG     , 1",
        "t0, ACG       , 0        , ACG             , ACG     , 6",
        "t1, ACG       , 1        , A?G             , ACG     , 3"};
    EXPECT_EQ(out, expected);
    data->ExportSearchResults(out, "", EXcsvDisp, nullptr);
    EXPECT_EQ(out.front(),
              "Sequence Name,User Motif,K (ambig),Searched Motif,Curr Seq,Start Location,");
    EXPECT_EQ(out.back(), "t1,ACG,1,A?G,ACG,3,");
    EXPECT_EQ(data->SearchResult(0).StartSite, 5); // the list keeps its own order
}

TEST(MotifVariants, EveryLetterReplacedDownToTheStopDepth) {
    std::set<std::string> list;
    // From 9 down to 7 there are two rounds: one letter replaced gives three variants, two give
    // three more. The motif itself and the variant of dots alone are left out.
    TD_InputSeqData::GenerateMotifVariants("ACG", 9, 7, list);
    EXPECT_EQ(list, (std::set<std::string>{".CG", "A.G", "AC.", "..G", ".C.", "A.."}));
}

} // namespace zelk
