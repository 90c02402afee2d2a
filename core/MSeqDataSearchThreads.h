// The threaded motif search: one worker per motif matches the motif, with
// any number of gaps allowed between its letters, in a copy of the sequences
// taken when the search starts, and hands its hits and its progress to the
// data set through synchronised calls.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/ZelkConsts.h"
#include "core/ZelkUtils_NV.h"

namespace zelk {

class TD_InputSeqData;

// The motif upper-cased. Only the letters A to Z are accepted, so that no
// user text becomes part of a pattern; anything else raises an Exception
// naming the motif and the character.
std::string CheckedMotif(std::string_view motif);

// The characters a nucleotide ambiguity code accepts besides itself ("RAG"
// for R, "TU" for T and U); "" for the letters that accept only themselves,
// nullptr for N, which accepts any character.
const char* NucleotideCodeClass(char m);

// The motif as a regular expression (shown to users and kept by the thread):
// "-*" between letters, and each letter's character class (nucleotide
// ambiguity codes, amino-acid X and nucleotide N as ".").
std::string BuildMotifPattern(std::string_view motif, bool amino);

// The compiled form of that expression: per motif letter the sequence
// characters it accepts, matched leftmost first with greedy gap runs.
class TMotifMatcher {
public:
    TMotifMatcher(std::string_view motif, bool amino);
    // The first match that begins at or after from: its start and end (one
    // past the last character), or false.
    bool Find(std::string_view text, std::size_t from, std::size_t& start, std::size_t& end) const;

private:
    std::int64_t MatchFrom(std::string_view text, std::size_t pos, std::size_t k) const;
    std::vector<std::array<bool, 256>> FClasses;
};

// What the worker threads read: a copy of the sequences of the taxa (display
// order; the matcher takes lower case as upper case), which of them are in use, and which sites lie
// in used genes or domains. Shared and never changed, so it outlives every thread.
struct TMotifSearchData {
    std::vector<std::string> Rows;
    std::vector<bool> Used;
    std::vector<bool> SiteInUse;
    bool IsAmino = false;
};

// The state that the data set and its running search threads share. Every
// change goes through Mutex; the data set detaches itself (Owner null) when
// it goes away, and the threads then report to nobody.
struct TMotifSearchShared {
    // Recursive: the progress update lets pending events run, which may
    // deliver another thread's synchronised call on the same thread.
    std::recursive_mutex Mutex;
    std::condition_variable_any Changed;
    TD_InputSeqData* Owner = nullptr;
    std::atomic<bool> Stop{false};
    std::int32_t LiveThreads = 0;
};

// Called by a data set that goes away: its threads stop and report to nobody.
void DetachMotifSearch(const std::shared_ptr<TMotifSearchShared>& shared);

class TMotifSearchThread : public TZELKThread {
public:
    TMotifSearchThread(std::shared_ptr<const TMotifSearchData> data,
                       std::shared_ptr<TMotifSearchShared> shared, std::string motif,
                       std::int32_t startOtu, std::int32_t startSite, bool stopAtFirst,
                       bool selectFound, std::int32_t threadIndex);
    ~TMotifSearchThread() override;

    std::string Motif;
    std::string Pattern;
    std::int32_t StartOtu = 0;
    std::int32_t StartSite = 0;
    bool StopAtFirst = false;
    std::int32_t NoOfOtus = 0;
    TSearchResult FoundResult;
    std::int32_t ThreadIndex = 0;
    bool SelectFound = false;
    std::int32_t Percent = 0;
    std::int32_t LastPercent = 0;

protected:
    void Execute() override;

private:
    // Each runs on the GUI thread (through Synchronize) under the shared mutex.
    void ReportProgress(std::int32_t percent);
    void ReportFound();
    void ClearFound();
    void ReportDone();

    std::shared_ptr<const TMotifSearchData> FData;
    std::shared_ptr<TMotifSearchShared> FShared;
};

} // namespace zelk
