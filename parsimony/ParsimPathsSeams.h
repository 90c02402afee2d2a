// How the enumeration of a site's most parsimonious reconstructions reports
// and asks: the seams a caller passes (the combination limit's dialog, the
// Stop request, the progress rows and their window, the questions), and the
// display rules that turn them into the enumeration's own seams (the rows
// refreshed on a time basis, the abort question).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "core/TProgressFunc.h"

namespace zelk {

class IProgressClock;
class IZelkUI;

// The progress rows of the enumeration and of the average branch lengths.
inline constexpr const char* CurrentSiteRow = "Current Site ";
inline constexpr const char* MaxPathsRow = "Max Paths to Explore(per site)";
inline constexpr const char* PathsExploredRow = "Paths Explored(current site)";
inline constexpr const char* PathsFoundRow = "Equivocal Paths Found(current site)";
inline constexpr const char* AbortPathsQuestion =
    "Do you want to abort calculation of average branch lengths?";

// A count as the rows show it ("%.3e").
std::string PathsCountText(double value);

// What the enumeration of a site's reconstructions does once it has tried
// its limit of combinations: the limit from now on, whether it still applies
// to this enumeration, and whether to end the site with what was found.
struct TPathsLimitAnswer {
    std::int32_t MaxPaths = 0;
    bool KeepChecking = true;
    bool EndSite = false;
};

// The seams of the enumeration (each may be empty).
struct TPathsSeams {
    // Asked with the limit and whether it applies when a site has tried that
    // many combinations; without it the enumeration goes on as it was.
    std::function<TPathsLimitAnswer(std::int32_t maxPaths, bool keepChecking)> AskLimit;
    // Every 1000 combinations, with the combinations tried and the
    // reconstructions found so far at the site: true when the user asked
    // to stop.
    std::function<bool(std::int64_t explored, std::int64_t found)> Poll;
    // After a stop request: true abandons the enumeration ("Do you want to
    // abort calculation of average branch lengths?"), false goes on.
    std::function<bool()> ConfirmAbort;
    // When the limit is reached, before AskLimit: the counts to show now.
    std::function<void(std::int64_t explored, std::int64_t found)> ShowCounts;
};

// What a caller gives a run over reconstructions (each member may be empty).
struct TPathsRunSeams {
    // The gauge's percentage and the run's status go out; true comes back
    // when the user pressed Stop. Called before each site and every 1000
    // combinations; a true answer is one request, which the function
    // releases (the next call answers false unless Stop is pressed again).
    TProgressFunc Progress;
    // Shows a row of the progress window (its name and value).
    std::function<void(const std::string& name, const std::string& value)> ShowRow;
    // Hides the progress window (false) while a question is open, shows it
    // again (true) when the run goes on.
    std::function<void(bool visible)> ShowWindow;
    // The combination limit's dialog (TPathsSeams::AskLimit).
    std::function<TPathsLimitAnswer(std::int32_t maxPaths, bool keepChecking)> AskLimit;
    // Where the questions and messages go. Without one nothing is asked and
    // a stop request is taken as it came: the run stops.
    IZelkUI* UI = nullptr;
    // The clock of the rows' refresh; the system's when null.
    const IProgressClock* Clock = nullptr;
};

// The enumeration's seams on a caller's run seams. The counts' rows are
// refreshed every k combinations once more than k milliseconds have passed
// since the last refresh (k starts at 1000 and, once a site has tried more
// than 100 000 combinations, doubles up to 5000); a stop request asks
// AbortPathsQuestion with the window hidden. Keeps a copy of the run seams.
class TPathsProgress {
public:
    explicit TPathsProgress(TPathsRunSeams run);
    TPathsProgress(const TPathsProgress&) = delete;
    TPathsProgress& operator=(const TPathsProgress&) = delete;

    // Valid while this lives.
    const TPathsSeams& Seams() const { return FSeams; }
    // The percentage passed with each Stop poll.
    void SetPercent(std::int32_t percent) { FPercent = percent; }
    std::int32_t Percent() const { return FPercent; }
    const TPathsRunSeams& Run() const { return FRun; }

private:
    bool Poll(std::int64_t explored, std::int64_t found);
    void ShowCounts(std::int64_t explored, std::int64_t found) const;
    std::chrono::steady_clock::time_point Now() const;

    TPathsRunSeams FRun;
    TPathsSeams FSeams;
    std::int32_t FPercent = 0;
    std::int64_t FRefreshEvery = 1000;
    std::chrono::steady_clock::time_point FLastRefresh;
};

// Asks a stop question through the run's seams: the window hidden while it
// is open, shown again on No. True on Yes, and without a UI to ask.
bool ConfirmStop(const TPathsRunSeams& run, const std::string& question);

} // namespace zelk
