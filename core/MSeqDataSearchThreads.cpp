/*
 * Searches a snapshot of the sequences for one motif per thread, allowing gaps between letters but
 * no mismatches. The motif becomes a table of accepted characters per letter, and each thread
 * walks the taxa with it, starting at a given taxon and site and wrapping round. Hits, progress
 * and the end are passed through Synchronize to the owning data set, under a mutex shared by all
 * threads of the search. The owner can detach at any time; later reports are then dropped. A
 * thread is counted from its construction until it has been freed.
 */
#include "core/MSeqDataSearchThreads.h"

#include <algorithm>

#include "core/MD_InputSeqData.h"
#include "core/ZelkUtils_Text.h"

namespace zelk {

// Returns the characters that a nucleotide code accepts. Null means every character and an empty
// string means only the letter itself, so callers must tell the two apart. T and U accept each
// other. Both this search and the stepwise LetterMatches depend on these classes.
const char* NucleotideCodeClass(char m) {
    switch (m) {
    case 'T':
    case 'U':
        return "TU";
    case 'R':
        return "RAG";
    case 'Y':
        return "YTCU";
    case 'M':
        return "MAC";
    case 'K':
        return "KTGU";
    case 'S':
        return "SCG";
    case 'W':
        return "WATU";
    case 'B':
        return "BTUCGYKS";
    case 'V':
        return "VACGRMS";
    case 'D':
        return "DATUGRKW";
    case 'H':
        return "HATUCYMW";
    case 'N':
        return nullptr;
    default:
        return "";
    }
}

namespace {

// Turns TU into [T|U]. The class must not be null.
std::string BracketGroup(const char* letters) {
    std::string s = "[";
    for (const char* p = letters; *p; ++p) {
        if (p != letters)
            s += '|';
        s += *p;
    }
    return s + "]";
}

} // namespace

// Returns the motif in upper case, or throws at the first character outside A to Z. This keeps
// gaps and dots out of the matching code; an empty motif passes.
std::string CheckedMotif(std::string_view motif) {
    std::string m = UpperCase(motif);
    for (const char c : m)
        if (c < 'A' || c > 'Z')
            throw Exception("The motif \"" + std::string(motif) +
                            "\" may hold only sequence letters; \"" + std::string(1, c) +
                            "\" is not one.");
    return m;
}

// Writes the motif as a text pattern with optional gaps between letters: nucleotide ARN becomes
// A-*[R|A|G]-*. with the final dot for N. Execute stores this text but matches with TMotifMatcher,
// so a change of rules has to be made in both.
std::string BuildMotifPattern(std::string_view motif, bool amino) {
    std::string p;
    for (std::size_t i = 0; i < motif.size(); ++i) {
        if (i > 0)
            p += "-*";
        const char m = motif[i];
        if (amino) {
            p += m == 'X' ? std::string(".") : std::string(1, m);
        } else {
            const char* cls = NucleotideCodeClass(m);
            if (!cls)
                p += '.';
            else if (!*cls)
                p += m;
            else if (m == 'M')
                p += "[A|C]";
            else
                p += BracketGroup(cls);
        }
    }
    return p;
}

TMotifMatcher::TMotifMatcher(std::string_view motif, bool amino) {
    for (const char m : motif) {
        // One table per motif letter, indexed by the character as unsigned, since a negative char
        // would index outside it.
        std::array<bool, 256> cls{};
        const char* letters = amino ? (m == 'X' ? nullptr : "") : NucleotideCodeClass(m);
        if (!letters) {
            cls.fill(true);
        } else {
            // Lower-case sequence letters match as upper-case ones.
            const auto accept = [&cls](char c) {
                cls[static_cast<unsigned char>(c)] = true;
                cls[static_cast<unsigned char>(LowerChar(c))] = true;
            };
            accept(m);
            for (const char* p = letters; *p; ++p)
                accept(*p);
        }
        FClasses.push_back(cls);
    }
}

// Matches the motif letters from k on, starting at pos, and returns the exclusive end or -1. It
// calls itself once per letter, so the depth is bounded by the motif's length.
std::int64_t TMotifMatcher::MatchFrom(std::string_view text, std::size_t pos, std::size_t k) const {
    if (k == FClasses.size())
        return static_cast<std::int64_t>(pos);
    // Letters after the first may follow a run of gaps; the longest run is tried first.
    std::size_t last = pos;
    if (k > 0)
        while (last < text.size() && text[last] == '-')
            ++last;
    // q runs from last down to pos, and the test before the decrement keeps the unsigned value
    // from wrapping at 0. Stepping back into the gaps helps only a letter that accepts everything:
    // motif AN on A-- finds nothing after the gaps and takes the last gap, ending at 3.
    for (std::size_t q = last + 1; q-- > pos;) {
        if (q < text.size() && FClasses[k][static_cast<unsigned char>(text[q])]) {
            const std::int64_t end = MatchFrom(text, q + 1, k + 1);
            if (end >= 0)
                return end;
        }
    }
    return -1;
}

// Finds the leftmost match at or after from, and sets start and the exclusive end only on success.
// For motif AC in GA-CT, the A at 1 is followed by a gap and the C at 3, so start is 1 and end is
// 4.
bool TMotifMatcher::Find(std::string_view text, std::size_t from, std::size_t& start,
                         std::size_t& end) const {
    if (FClasses.empty())
        return false;
    const std::array<bool, 256>& first = FClasses.front();
    const std::array<bool, 256>* second = FClasses.size() > 1 ? &FClasses[1] : nullptr;
    for (std::size_t i = from; i < text.size(); ++i) {
        if (!first[static_cast<unsigned char>(text[i])])
            continue;
        // Most candidates fail at the next character; only a gap or a
        // second letter there needs the full walk.
        if (second && i + 1 < text.size() && text[i + 1] != '-' &&
            !(*second)[static_cast<unsigned char>(text[i + 1])])
            continue;
        const std::int64_t e = MatchFrom(text, i + 1, 1);
        if (e >= 0) {
            start = i;
            end = static_cast<std::size_t>(e);
            return true;
        }
    }
    return false;
}

// Taking the mutex waits for a report in progress, so once this returns no thread uses the owner
// any more. The threads keep the shared state itself alive.
void DetachMotifSearch(const std::shared_ptr<TMotifSearchShared>& shared) {
    if (!shared)
        return;
    std::lock_guard<std::recursive_mutex> lock(shared->Mutex);
    shared->Owner = nullptr;
    shared->Stop.store(true);
}

TMotifSearchThread::TMotifSearchThread(std::shared_ptr<const TMotifSearchData> data,
                                       std::shared_ptr<TMotifSearchShared> shared,
                                       std::string motif, std::int32_t startOtu,
                                       std::int32_t startSite, bool stopAtFirst, bool selectFound,
                                       std::int32_t threadIndex)
    : TZELKThread(true), Motif(std::move(motif)), StartOtu(std::max(startOtu, 0)),
      StartSite(std::max(startSite, 0)), StopAtFirst(stopAtFirst),
      NoOfOtus(static_cast<std::int32_t>(data->Rows.size())), ThreadIndex(threadIndex),
      SelectFound(selectFound), FData(std::move(data)), FShared(std::move(shared)) {
    // The thread deletes itself, so its pointer must not be used after Start.
    SetFreeOnTerminate(true);
    std::lock_guard<std::recursive_mutex> lock(FShared->Mutex);
    // Counted here and not in Execute, so a waiter cannot see zero before the thread has begun to
    // run.
    ++FShared->LiveThreads;
    // The thread leaves the search only when it is wholly gone, so that a
    // waiter finds no thread of the search counted anywhere.
    SetOnFreed([shared = FShared] {
        // The callback holds its own shared pointer, because the thread object no longer exists
        // when it runs.
        std::lock_guard<std::recursive_mutex> lock(shared->Mutex);
        --shared->LiveThreads;
        shared->Changed.notify_all();
    });
}

TMotifSearchThread::~TMotifSearchThread() = default;

void TMotifSearchThread::ReportProgress(std::int32_t percent) {
    Synchronize([this, percent] {
        std::lock_guard<std::recursive_mutex> lock(FShared->Mutex);
        if (FShared->Owner)
            FShared->Owner->MotifSearchProgress(ThreadIndex, percent);
    });
}

// The call reads the FoundResult member, which Execute overwrites at the next hit, so it has to
// have run before ReportFound returns.
void TMotifSearchThread::ReportFound() {
    Synchronize([this] {
        std::lock_guard<std::recursive_mutex> lock(FShared->Mutex);
        if (!FShared->Owner)
            return;
        if (SelectFound)
            FShared->Owner->SetCurrentSearchResult(FoundResult);
        else
            FShared->Owner->AddSearchResult(std::make_unique<TSearchResult>(FoundResult));
    });
}

// Empties the owner's whole list, including hits of other threads and of earlier searches.
void TMotifSearchThread::ClearFound() {
    Synchronize([this] {
        std::lock_guard<std::recursive_mutex> lock(FShared->Mutex);
        if (FShared->Owner)
            FShared->Owner->ClearSearchResults();
    });
}

void TMotifSearchThread::ReportDone() {
    Synchronize([this] {
        std::lock_guard<std::recursive_mutex> lock(FShared->Mutex);
        if (FShared->Owner) {
            // The slot must reach 100 before the check, which would otherwise still see this
            // thread as unfinished.
            FShared->Owner->MotifSearchProgress(ThreadIndex, 100);
            FShared->Owner->CheckMotifSearchDone();
        }
        FShared->Changed.notify_all();
    });
}

void TMotifSearchThread::Execute() {
    const TMotifSearchData& d = *FData;
    Pattern = BuildMotifPattern(Motif, d.IsAmino);
    const TMotifMatcher matcher(Motif, d.IsAmino);
    const auto stopped = [this] { return FShared->Stop.load() || Terminated(); };
    bool wrapped = false;
    std::int32_t visited = 0;
    // A start beyond the last taxon wraps round: taxon 7 of 5 begins at 2.
    std::int32_t t = NoOfOtus > 0 ? StartOtu % NoOfOtus : 0;
    // The start site applies to the first taxon only; later ones begin at 0.
    std::size_t from = static_cast<std::size_t>(StartSite);
    bool done = NoOfOtus == 0;
    while (!done) {
        if (stopped()) {
            ClearFound();
            break;
        }
        if (d.Used[static_cast<std::size_t>(t)]) {
            const std::string_view text = d.Rows[static_cast<std::size_t>(t)];
            std::size_t start = 0, end = 0;
            bool found = false;
            while (from < text.size() && matcher.Find(text, from, start, end)) {
                if (stopped())
                    break;
                // Moved on before the hit is judged, so a rejected one cannot be found again. Hits
                // therefore do not overlap: ACA in ACACA is reported at 0 and not at 2.
                from = end;
                // Every site in the span must be in use, including those under skipped gaps.
                const bool inUse =
                    std::all_of(d.SiteInUse.begin() + static_cast<std::ptrdiff_t>(start),
                                d.SiteInUse.begin() +
                                    static_cast<std::ptrdiff_t>(std::min(end, d.SiteInUse.size())),
                                [](bool b) { return b; });
                if (!inUse || end > d.SiteInUse.size())
                    continue;
                // The motif is also passed as the matched text, as no mismatch is possible here;
                // the export then counts 0 ambiguities.
                FoundResult = TSearchResult(static_cast<std::int32_t>(start), t,
                                            static_cast<std::int32_t>(end), Motif, Motif,
                                            UpperCase(text.substr(start, end - start)));
                ReportFound();
                // Ends this thread only. The threads of other motifs go on to their own first hit.
                if (StopAtFirst) {
                    found = true;
                    break;
                }
            }
            if (stopped()) {
                ClearFound();
                break;
            }
            if (found)
                break;
        }
        from = 0;
        ++visited;
        t = (t + 1) % NoOfOtus;
        // Set when the walk passes the last taxon with some still to visit, which happens only if
        // it did not start at taxon 0.
        if (t == 0 && visited < NoOfOtus)
            wrapped = true;
        Percent = static_cast<std::int32_t>(static_cast<std::int64_t>(visited) * 100 / NoOfOtus);
        // Before the wrap, progress is reported in steps of at least 10 percent, and after it at
        // each new percentage. The final 100 is left to ReportDone, which also checks for
        // completion.
        if ((wrapped && Percent != LastPercent) || Percent >= LastPercent + 10) {
            LastPercent = Percent;
            if (Percent < 100)
                ReportProgress(Percent);
        }
        done = t == StartOtu % NoOfOtus;
    }
    // A stopped or finished search reports its end all the same, so the search completes.
    ReportDone();
}

} // namespace zelk
