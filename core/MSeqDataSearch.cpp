// The motif search of the sequence data set (threaded and stepwise), its
// result list and the export of the hits.
#include <algorithm>
#include <numeric>

#include "core/ExcelWrite.h"
#include "core/MD_InputSeqData.h"
#include "core/MPleaseWait.h"
#include "core/MRuntimeProgressDlg.h"
#include "core/MSeqDataSearchThreads.h"
#include "core/MSeqDataStats.h"
#include "core/MVS_SeqDataExplorer.h"
#include "core/ZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

// ---- Result list ----------------------------------------------------------------

void TD_InputSeqData::AddSearchResult(std::unique_ptr<TSearchResult> result) {
    // The list takes ownership here, so a reference handed out by SearchResult dies when the list
    // is cleared.
    FSearchResults.push_back(std::move(result));
}

std::int32_t TD_InputSeqData::SearchResultCount() const {
    return static_cast<std::int32_t>(FSearchResults.size());
}

// An index outside 0 to SearchResultCount() - 1 throws, so an empty list throws for every index.
const TSearchResult& TD_InputSeqData::SearchResult(std::int32_t i) const {
    if (i < 0 || i >= SearchResultCount())
        throw Exception("Out of Bounds error, accessing invalid index of FSearchResults");
    return *FSearchResults[static_cast<std::size_t>(i)];
}

void TD_InputSeqData::ClearSearchResults() {
    FSearchResults.clear();
}

// Keeps a copy apart from the list. CheckMotifSearchDone moves the explorer to it once the whole
// search has ended.
void TD_InputSeqData::SetCurrentSearchResult(const TSearchResult& result) {
    CurrentSearchResult = result;
}

// Keeps the hits on their taxa when a taxon is moved. The positions come in 1-based while SeqIndex
// is 0-based, hence the subtraction. Moving 2 to 5 gives f = 1 and t = 4: hits on 1 go to 4, and
// hits on 2, 3 and 4 go down to 1, 2 and 3.
void TD_InputSeqData::MoveSearchResults(std::int32_t from, std::int32_t to) {
    const std::int32_t f = from - 1, t = to - 1;
    for (const auto& r : FSearchResults) {
        // The moved taxon is tested first and the branches exclude each other, so no hit is
        // shifted twice. With from equal to to, nothing changes.
        if (r->SeqIndex == f)
            r->SeqIndex = t;
        else if (f < t && r->SeqIndex > f && r->SeqIndex <= t)
            --r->SeqIndex;
        else if (f > t && r->SeqIndex >= t && r->SeqIndex < f)
            ++r->SeqIndex;
    }
}

// ---- Threaded search ------------------------------------------------------------

void TD_InputSeqData::SearchMotifsThreaded(const std::vector<std::string>& motifs,
                                           std::int32_t startOtu, std::int32_t startSite,
                                           bool stopAtFirst, bool selectFound,
                                           TRuntimeProgress* progress) {
    // Every motif is checked before any state is touched, so a bad one throws while a running
    // search and its hits stay as they were.
    std::vector<std::string> checked;
    for (const std::string& m : motifs)
        checked.push_back(CheckedMotif(m));

    // The copy of the last search is taken again only when the data changed
    // since (comparing is much cheaper than copying).
    const std::int32_t taxa = UsedOtuList ? UsedOtuList->Count() : 0;
    // These flags are taken on every call, because they are both compared with the cached copy and
    // moved into a new one.
    std::vector<bool> used, siteInUse;
    for (std::int32_t i = 0; i < taxa; ++i)
        used.push_back(IsTaxonUsed(i));
    for (std::int32_t s = 0; s < NoOfSites; ++s)
        siteInUse.push_back(IsSiteInUse(s));
    const bool amino = IsAmino || IsTranslated();
    // The count of rows is compared first, so the loop cannot index past the cached rows. Each row
    // is compared over NoOfSites characters, so a changed number of sites also counts as a
    // difference.
    const auto sameRows = [&](const TMotifSearchData& d) {
        if (d.Rows.size() != static_cast<std::size_t>(taxa))
            return false;
        for (std::int32_t i = 0; i < taxa; ++i)
            if (d.Rows[static_cast<std::size_t>(i)] !=
                std::string_view(GetSequence(i), static_cast<std::size_t>(NoOfSites)))
                return false;
        return true;
    };
    std::shared_ptr<const TMotifSearchData> data = FSearchData;
    // The cheap comparisons come first, and the rows are compared character by character only when
    // all the flags agree.
    if (!data || data->IsAmino != amino || data->Used != used || data->SiteInUse != siteInUse ||
        !sameRows(*data)) {
        auto fresh = std::make_shared<TMotifSearchData>();
        fresh->IsAmino = amino;
        for (std::int32_t i = 0; i < taxa; ++i)
            fresh->Rows.emplace_back(GetSequence(i), static_cast<std::size_t>(NoOfSites));
        fresh->Used = std::move(used);
        fresh->SiteInUse = std::move(siteInUse);
        data = std::move(fresh);
        // Replacing the cached copy does not disturb threads of an earlier search, since each
        // holds its own shared pointer to the data it began with.
        FSearchData = data;
    }

    // A call made while a search is running joins it: the new threads share its mutex, stop flag
    // and thread count. Otherwise the old shared state is detached, so late reports from it cannot
    // reach this object, and a new one is made.
    if (!FSearchShared || !MotifSearchRunning()) {
        DetachMotifSearch(FSearchShared);
        FSearchShared = std::make_shared<TMotifSearchShared>();
        FSearchShared->Owner = this;
    }
    std::vector<TMotifSearchThread*> threads;
    {
        // The lock covers setting SearchDone and handing out the progress slots, so no report can
        // see a half-built search. The thread constructor locks the same mutex again, which works
        // only because it is recursive.
        std::lock_guard<std::recursive_mutex> lock(FSearchShared->Mutex);
        SearchDone = false;
        if (progress)
            progress->UpdateRunStatusInfo("Status", "Searching all motifs simultaneously");
        for (const std::string& m : checked) {
            // Motifs of one or two letters are skipped without a message, as they are in
            // SearchMotifs.
            if (m.size() <= 2)
                continue;
            // Each thread gets its own slot at the end of the list. When the call joins a running
            // search, the new indices follow the ones in use.
            SearchProgress.push_back(0);
            threads.push_back(new TMotifSearchThread(
                data, FSearchShared, m, startOtu, startSite, stopAtFirst, selectFound,
                static_cast<std::int32_t>(SearchProgress.size()) - 1));
        }
        // With no thread to report an end, the search must be completed here, or
        // WaitForMotifSearch would wait without end. If a joined search still has slots below 100,
        // the call does nothing.
        if (threads.empty())
            CheckMotifSearchDone();
    }
    // The threads free themselves once they have reported their end.
    for (TMotifSearchThread* t : threads)
        t->Start();
}

// Called by the threads through ReportProgress and ReportDone with the shared mutex held. It
// stores the thread's percentage and shows the mean of all of them.
void TD_InputSeqData::MotifSearchProgress(std::int32_t thread, std::int32_t percent) {
    // SearchProgress is emptied when a search completes, so an index without a slot is ignored.
    // Passing this test also means the list is not empty, which the division below relies on.
    if (thread < 0 || thread >= static_cast<std::int32_t>(SearchProgress.size()))
        return;
    SearchProgress[static_cast<std::size_t>(thread)] = percent;
    // The window is made at the first report, so a search that reports nothing before its end
    // shows it only briefly. CheckMotifSearchDone closes it.
    if (!SearchProgressWindow)
        SearchProgressWindow = std::make_unique<TRuntimeProgress>();
    // The stop button only raises the flag. The threads notice it at their next test and still
    // report their end.
    if (SearchProgressWindow->IsStopBtnDown() && FSearchShared)
        FSearchShared->Stop.store(true);
    SearchProgressWindow->UpdateRunStatusInfo("Matches Found", std::to_string(SearchResultCount()));
    // The mean is rounded down: slots at 100, 50 and 1 give 151 / 3 = 50.
    const std::int32_t overall = std::accumulate(SearchProgress.begin(), SearchProgress.end(), 0) /
                                 static_cast<std::int32_t>(SearchProgress.size());
    // The position is set and messages are processed only when the overall figure changes, which
    // keeps frequent reports cheap.
    if (overall != SearchProgressWindow->Percent()) {
        SearchProgressWindow->SetPosition(overall);
        ZelkUI().ProcessMessages();
    }
}

// Completes the search once every slot has reached 100. An empty list passes as well, which is how
// a search without threads ends.
void TD_InputSeqData::CheckMotifSearchDone() {
    if (std::any_of(SearchProgress.begin(), SearchProgress.end(),
                    [](std::int32_t p) { return p < 100; }))
        return;
    SearchProgressWindow.reset();
    // An empty Query means that no hit has been selected, so the explorer stays where it is.
    if (VS_SeqDataExplorer && !CurrentSearchResult.Query.empty()) {
        VS_SeqDataExplorer->SetTopRow(CurrentSearchResult.SeqIndex);
        VS_SeqDataExplorer->SetPosition(CurrentSearchResult.SeqIndex,
                                        CurrentSearchResult.StartSite);
    }
    // The slots are dropped so that the next search numbers its threads from 0 again.
    SearchProgress.clear();
    SearchDone = true;
    // Wakes WaitForMotifSearch, which goes on waiting until the thread count has also dropped to
    // zero.
    if (FSearchShared)
        FSearchShared->Changed.notify_all();
}

// Returns at once without waiting for the threads. A thread that sees the flag during its walk
// clears the whole result list before it reports its end.
void TD_InputSeqData::StopMotifSearch() {
    if (FSearchShared)
        FSearchShared->Stop.store(true);
}

// SearchDone alone is not enough: it is set from within the last thread's report, while that
// thread still exists. The count falls only when the thread has been freed.
bool TD_InputSeqData::MotifSearchRunning() const {
    if (!FSearchShared)
        return false;
    std::lock_guard<std::recursive_mutex> lock(FSearchShared->Mutex);
    return !SearchDone || FSearchShared->LiveThreads > 0;
}

void TD_InputSeqData::WaitForMotifSearch() {
    if (!FSearchShared)
        return;
    // The wait gives up one level of the recursive mutex, so the caller must not hold it already;
    // the threads could then never report and the wait would not end.
    std::unique_lock<std::recursive_mutex> lock(FSearchShared->Mutex);
    FSearchShared->Changed.wait(lock,
                                [this] { return SearchDone && FSearchShared->LiveThreads == 0; });
}

// ---- Stepwise search ------------------------------------------------------------

namespace {

// A null class stands for every character, as NucleotideCodeClass returns it for N. An empty class
// holds none.
bool Contains(const char* letters, char c) {
    return letters == nullptr || std::string_view(letters).find(c) != std::string_view::npos;
}

} // namespace

// Compares a sequence letter with a motif letter for the stepwise search. In nucleotide data
// either one may be the ambiguity code: sequence R takes motif A, and motif R takes sequence G.
// One class must contain the other letter; sharing a base is not enough, so R and K do not match
// although both include G.
bool TD_InputSeqData::LetterMatches(char c, char m) const {
    if (IsAmino || IsTranslated())
        return c == m || m == 'X';
    // The sequence character read as an ambiguity code, and the motif letter read as one.
    if (c == m || Contains(NucleotideCodeClass(c), m))
        return true;
    // Tested before the motif's class, because a motif N would otherwise accept a gap.
    if (c == '-')
        return false;
    const char* motifClass = NucleotideCodeClass(m);
    return motifClass == nullptr || (*motifClass && Contains(motifClass, c));
}

// Lays the motif on one taxon from a start site, stepping over gaps and allowing up to the given
// number of mismatches. Motif ACG on sites AC-GT from 0 compares three letters and passes one gap,
// so the hit ends before site 4, with AC-G as its segment and ACG as its matched text.
bool TD_InputSeqData::MatchMotifAt(const std::string& motif, std::int32_t taxon, std::int32_t start,
                                   std::int32_t ambiguities, bool addHit) {
    if (!IsTaxonUsed(taxon))
        return false;
    const char* seq = GetSequence(taxon);
    const auto len = static_cast<std::int32_t>(motif.size());
    // i counts the motif letters compared and g the gaps passed, so start + i + g is both the
    // current site and, after the loop, the exclusive end of the hit.
    std::int32_t i = 0, g = 0, mismatches = 0;
    bool failed = false;
    std::string segment, matched;
    while (i < len && start + i + g < NoOfSites && !failed) {
        const std::int32_t s = start + i + g;
        // A single unused site within the span rejects the start, even where the sequence has a
        // gap.
        if (!IsSiteInUse(s)) {
            failed = true;
            break;
        }
        const char c = UpperChar(seq[s]);
        segment += c;
        // A gap uses up a site but no motif letter. It goes into the segment and not into the
        // matched text.
        if (c == '-' || c == GapSym) {
            ++g;
            continue;
        }
        const char m = motif[static_cast<std::size_t>(i)];
        if (LetterMatches(c, m)) {
            matched += m;
        } else {
            // Each mismatch leaves a question mark in the matched text. ExportSearchResults counts
            // these marks for its K column, so the two must keep the same character.
            ++mismatches;
            matched += '?';
            if (mismatches > ambiguities)
                break;
        }
        ++i;
    }
    // Every motif letter must have been compared: a walk cut short by the
    // last site is no hit.
    if (failed || mismatches > ambiguities || i < len || start + i + g > NoOfSites)
        return false;
    if (addHit)
        AddSearchResult(
            std::make_unique<TSearchResult>(start, taxon, start + i + g, motif, matched, segment));
    return true;
}

// Tries one motif at every start of every taxon and returns the number of hits. j and n are the
// motif's 0-based position and the number of motifs, used only for the progress bar.
std::int32_t TD_InputSeqData::SearchMotif(const std::string& motif, std::int32_t ambiguities,
                                          bool addHits, TRuntimeProgress& progress, std::int32_t j,
                                          std::int32_t n, bool bestMatch, bool& stopped) {
    std::int32_t hits = 0;
    const std::int32_t taxa = UsedOtuList ? UsedOtuList->Count() : 0;
    const auto len = static_cast<std::int32_t>(motif.size());
    for (std::int32_t t = 0; t < taxa; ++t) {
        // The stop button is looked at once per taxon. Hits already added stay in the list, and
        // the caller decides what becomes of them.
        if (progress.IsStopBtnDown()) {
            stopped = true;
            return hits;
        }
        std::int32_t done = PercentDone(t, taxa);
        // The best-match search repeats the taxa for each mismatch limit, so the shown figure is
        // scaled down. A motif of 10 letters with 2 ambiguities divides by 9; the lower bound of 1
        // rules out a division by zero.
        if (bestMatch)
            done /= std::max(len - ambiguities + 1, 1);
        progress.UpdateRunStatusInfo("%Variants Done", std::to_string(done) + "%");
        ZelkUI().ProcessMessages();
        const char* seq = GetSequence(t);
        // Up to the last start that leaves room for the motif, so that a
        // match may end at the last site.
        for (std::int32_t start = 0; start + len <= NoOfSites; ++start) {
            // MatchMotifAt would step over a leading gap and find the same letters again from the
            // following site, so one hit would be listed several times.
            if (seq[start] == '-' || seq[start] == GapSym)
                continue;
            if (MatchMotifAt(motif, t, start, ambiguities, addHits)) {
                ++hits;
                progress.UpdateRunStatusInfo("Matches Found", std::to_string(SearchResultCount()));
            }
        }
        // The current motif fills one share in n of the bar, on top of the share of the motifs
        // already finished.
        progress.SetPosition(PercentDone(t + 1, taxa) / n + PercentDone(j, n));
    }
    return hits;
}

namespace {

// The user's answer to keeping the hits of a stopped search.
bool KeepHitsAfterStop() {
    // Any answer other than yes discards the hits.
    return ZelkUI().MessageDlg(std::string(),
                               "Would you like to keep the search results found so far?",
                               mtConfirmation, mbYesNo, 0) == mrYes;
}

// Checks the full list before the first search, so a bad motif throws before any hit has been
// added.
std::vector<std::string> CheckedMotifs(const std::vector<std::string>& motifs) {
    std::vector<std::string> checked;
    for (const std::string& m : motifs)
        checked.push_back(CheckedMotif(m));
    return checked;
}

} // namespace

// Searches each motif in turn with one fixed mismatch limit. The hits are added to what the list
// already holds.
void TD_InputSeqData::SearchMotifs(const std::vector<std::string>& motifs, std::string& message,
                                   std::int32_t ambiguities, TRuntimeProgress& progress) {
    const std::vector<std::string> checked = CheckedMotifs(motifs);
    const auto n = static_cast<std::int32_t>(checked.size());
    progress.SetPosition(0);
    for (std::int32_t j = 0; j < n; ++j) {
        const std::string& motif = checked[static_cast<std::size_t>(j)];
        progress.UpdateRunStatusInfo("Epitope Searching", motif);
        bool stopped = false;
        std::int32_t hits = 0;
        if (motif.size() > 2)
            hits = SearchMotif(motif, ambiguities, true, progress, j, n, false, stopped);
        if (FSearchResults.empty())
            message = "No matches were found for the current Epitope.";
        else
            message = "There were " + std::to_string(hits) + " matches to " + motif +
                      " with <= " + std::to_string(ambiguities) + " ambiguities.";
        // A stop ends the remaining motifs too. Declining to keep the hits empties the whole list,
        // including those of earlier motifs.
        if (stopped) {
            message = "User aborted search.";
            if (!KeepHitsAfterStop())
                ClearSearchResults();
            return;
        }
        progress.SetPosition(PercentDone(j + 1, n));
    }
    progress.SetPosition(100);
    message = FSearchResults.empty() ? "No results were found."
                                     : std::to_string(SearchResultCount()) + " matches were found.";
}

// Finds for each motif the smallest number of mismatches that gives a hit, by raising the limit
// from 0 until SearchMotif finds something.
void TD_InputSeqData::SearchBestMatches(const std::vector<std::string>& motifs,
                                        std::string& message, TRuntimeProgress& progress) {
    const std::vector<std::string> checked = CheckedMotifs(motifs);
    const auto n = static_cast<std::int32_t>(checked.size());
    for (std::int32_t j = 0; j < n; ++j) {
        const std::string& motif = checked[static_cast<std::size_t>(j)];
        progress.UpdateRunStatusInfo("Current Motif", motif);
        bool stopped = false;
        std::int32_t hits = 0, k = 0;
        // At least three letters must agree, so a motif of five letters tries the limits 0, 1 and
        // 2, and one shorter than three is not searched. Since the smaller limits found nothing,
        // the hits at k have exactly k mismatches and none is added twice.
        for (k = 0; k <= static_cast<std::int32_t>(motif.size()) - 3; ++k) {
            hits = SearchMotif(motif, k, true, progress, j, n, true, stopped);
            if (hits > 0 || stopped)
                break;
        }
        if (hits == 0)
            message = "No matches were found for the current Epitope.";
        else
            message = "The best match for epitope: " + motif + " had " + std::to_string(k) +
                      " ambiguities.  Highlighted are matches with " + std::to_string(k) +
                      " ambiguities.";
        if (stopped) {
            message = "User aborted search.";
            if (!KeepHitsAfterStop()) {
                ClearSearchResults();
                return;
            }
        }
    }
    message = FSearchResults.empty() ? "No results were found."
                                     : std::to_string(SearchResultCount()) + " matches were found.";
}

// Collects the motif with 1 up to depth - stopDepth letters replaced by dots. ABC with depth 2 and
// stop depth 0 gives .BC, A.C, AB., ..C, .B. and A.., but not ABC itself. The set drops repeats,
// since ..C is reached by two orders of replacement.
void TD_InputSeqData::GenerateMotifVariants(const std::string& motif, std::int32_t depth,
                                            std::int32_t stopDepth, std::set<std::string>& list) {
    // Depth counts down to stopDepth and should not start below it: the two would never meet, and
    // the recursion would end only when all letters are dots.
    if (depth == stopDepth)
        return;
    for (std::size_t i = 0; i < motif.size(); ++i)
        if (motif[i] != '.') {
            std::string variant = motif;
            variant[i] = '.';
            list.insert(variant);
            GenerateMotifVariants(variant, depth - 1, stopDepth, list);
        }
}

// ---- Export of the hits ---------------------------------------------------------

void TD_InputSeqData::ExportSearchResults(std::vector<std::string>& output,
                                          const std::string& fileName, TExportType kind,
                                          TPleaseWait* busy) {
    if (kind != EXtext && kind != EXcsvDisp && kind != EXcsvSave && kind != EXexcelDisp &&
        kind != EXexcelSave)
        throw Exception("The search results can be exported as text or as a table only.");
    // Pointers are sorted instead of the list itself, so the indices used with SearchResult stay
    // valid. Hits with the same taxon and start keep the order in which they were added.
    std::vector<const TSearchResult*> hits;
    for (const auto& r : FSearchResults)
        hits.push_back(r.get());
    std::stable_sort(hits.begin(), hits.end(), [](const TSearchResult* a, const TSearchResult* b) {
        return a->SeqIndex != b->SeqIndex ? a->SeqIndex < b->SeqIndex : a->StartSite < b->StartSite;
    });
    const auto ambiguities = [](const TSearchResult& r) {
        return static_cast<std::int32_t>(
            std::count(r.MatchedQuery.begin(), r.MatchedQuery.end(), '?'));
    };
    // The percentage uses i + 1, so the last row reaches 100.
    const auto progress = [&](std::size_t i) {
        if (busy && !hits.empty())
            busy->SetPercentDone(static_cast<std::int32_t>((i + 1) * 100 / hits.size()));
    };
    if (kind == EXtext) {
        // Must run before MaxTaxaNameLen is read as the width of the name column.
        UpdateMaxNameLength();
        // The widths start from minimums no narrower than the headings and grow with the longest
        // value found.
        std::int32_t wq = 10, wk = 1, wm = 16, ws = 8, maxK = 0;
        for (const TSearchResult* r : hits) {
            wq = std::max(wq, static_cast<std::int32_t>(r->Query.size()));
            maxK = std::max(maxK, ambiguities(*r));
            wm = std::max(wm, static_cast<std::int32_t>(r->MatchedQuery.size()));
            ws = std::max(ws, static_cast<std::int32_t>(r->MatchedSegment.size()));
        }
        // The lower bound of 9 is the length of the heading "K (ambig)".
        wk = std::max(static_cast<std::int32_t>(std::to_string(maxK).size()), 9);
        const std::int32_t wn = MaxTaxaNameLen;
        const auto fit = [](const std::string& s, std::int32_t w) { return FixedWidthText(s, w); };
        std::vector<std::string> lines;
        lines.push_back("Search Results:");
        lines.push_back(fit("Sequence Name", wn) + "  " + fit("User Motif", wq) + "  " +
                        fit("K (ambig)", wk) + "  " + fit("Searched Motif", wm) + "  " +
                        fit("Curr Seq", ws) + " Start Location");
        for (std::size_t i = 0; i < hits.size(); ++i) {
            const TSearchResult& r = *hits[i];
            lines.push_back(fit(GetTaxonName(r.SeqIndex), wn) + ", " + fit(r.Query, wq) + ", " +
                            fit(std::to_string(ambiguities(r)), wk) + ", " +
                            fit(r.MatchedQuery, wm) + ", " + fit(r.MatchedSegment, ws) + ", " +
                            std::to_string(r.StartSite + 1));
            progress(i);
        }
        // The caller's list is replaced only when all lines are ready, so an exception before this
        // leaves it unchanged.
        output = std::move(lines);
        return;
    }
    // The same columns as in the text form, without padding.
    TExcelWrite table("Search Results");
    for (const char* h : {"Sequence Name", "User Motif", "K (ambig)", "Searched Motif", "Curr Seq",
                          "Start Location"})
        table.Add(h);
    table.WriteLine();
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const TSearchResult& r = *hits[i];
        table.Add(GetTaxonName(r.SeqIndex));
        table.Add(r.Query);
        table.Add(ambiguities(r));
        table.Add(r.MatchedQuery);
        table.Add(r.MatchedSegment);
        // Sites are 0-based inside and 1-based in the export.
        table.Add(r.StartSite + 1);
        table.WriteLine();
        progress(i);
    }
    // The comma-separated kinds return their rows in output and do not use the file name. The
    // workbook kinds write to the file and leave output untouched.
    if (kind == EXcsvDisp || kind == EXcsvSave)
        output = table.OutputList();
    else
        SaveLinesToFile(fileName, table.OutputList());
}

} // namespace zelk
