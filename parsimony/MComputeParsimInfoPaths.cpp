// The most parsimonious reconstructions of a site, and what is computed over
// them: the average branch lengths and the state-change table.
#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "core/IZelkUI.h"
#include "core/ZelkUtils_NV.h"
#include "parsimony/MComputeParsimInfo.h"

namespace zelk {

std::string OnlyFirstSitesMessage(std::int32_t sites) {
    return "Only estimates from the first " + std::to_string(sites) + " sites will be used";
}

void TComputeParsimInfo::CheckPathStates() const {
    if (FNoOfStates != 4 && FNoOfStates != 20)
        throw Exception("Unable to handle the number of states");
}

// Every combination of the nodes' candidate states is tried, the last node
// fastest, as an odometer over the nodes with more than one candidate. A
// step of the odometer changes only the nodes it turns, so only their
// branches are looked at again and the combination's count of changes is
// kept up to date; that gives each combination's count exactly, without
// walking the tree. The sums over the reconstructions kept are settled
// lazily: each branch remembers how many had been kept when its ends last
// changed, and adds the reconstructions kept since then when they change
// again or the enumeration ends.
TSitePaths TComputeParsimInfo::EnumerateLoaded(const TPathsSeams& seams, const TPathsSink& sink) {
    const auto below = static_cast<std::size_t>(2 * FN - 2);
    FCands.clear();
    FFree.clear();
    for (std::size_t x = 0; x < below; ++x) {
        FCandStart[x] = static_cast<std::int32_t>(FCands.size());
        const std::uint32_t f = FFinalSets[x];
        if (f == GapCode())
            FCands.push_back(0); // no state
        else
            for (std::uint32_t bits = f; bits != 0; bits &= bits - 1)
                FCands.push_back(bits & (~bits + 1));
        if (FCands.size() - static_cast<std::size_t>(FCandStart[x]) > 1)
            FFree.push_back(static_cast<std::int32_t>(x));
    }
    FCandStart[below] = static_cast<std::int32_t>(FCands.size());

    TSitePaths r;
    r.BranchChanges.assign(below, 0);
    const auto states = static_cast<std::size_t>(FNoOfStates);
    if (sink.PairCounts)
        sink.PairCounts->assign(states * states, 0);
    if (sink.Reconstructions)
        sink.Reconstructions->clear();
    const auto number = [](std::uint32_t state) {
        return state == 0 ? -1 : std::countr_zero(state);
    };

    std::int32_t changes = 0;
    for (std::size_t x = 0; x < below; ++x) {
        FChoice[x] = 0;
        FPathState[x] = FCands[static_cast<std::size_t>(FCandStart[x])];
        FMark[x] = 0;
    }
    const auto differ = [this](std::size_t y) {
        const std::uint32_t a = FPathState[y];
        const std::uint32_t b = FPathState[static_cast<std::size_t>(FUp[y])];
        return static_cast<std::uint8_t>(a != 0 && b != 0 && a != b);
    };
    for (std::size_t y = 0; y < below; ++y) {
        FChanged[y] = FUp[y] >= 0 ? differ(y) : 0;
        changes += FChanged[y];
    }
    // Adds to the sums of branch y the reconstructions kept since its ends
    // last changed.
    const auto settle = [&](std::size_t y) {
        const std::int64_t kept = r.Found - FMark[y];
        FMark[y] = r.Found;
        if (kept == 0 || FUp[y] < 0)
            return;
        if (FChanged[y])
            r.BranchChanges[y] += kept;
        if (sink.PairCounts) {
            const std::int32_t from = number(FPathState[static_cast<std::size_t>(FUp[y])]);
            const std::int32_t to = number(FPathState[y]);
            if (from >= 0 && to >= 0)
                (*sink.PairCounts)[static_cast<std::size_t>(from) * states +
                                   static_cast<std::size_t>(to)] += kept;
        }
    };
    const auto setState = [&](std::size_t x, std::uint32_t value) {
        if (FPathState[x] == value)
            return;
        const auto first = static_cast<std::size_t>(FBelowStart[x]);
        const auto last = static_cast<std::size_t>(FBelowStart[x + 1]);
        settle(x);
        for (std::size_t k = first; k < last; ++k)
            settle(static_cast<std::size_t>(FBelow[k]));
        FPathState[x] = value;
        if (FUp[x] >= 0) {
            const std::uint8_t c = differ(x);
            changes += c - FChanged[x];
            FChanged[x] = c;
        }
        for (std::size_t k = first; k < last; ++k) {
            const auto y = static_cast<std::size_t>(FBelow[k]);
            const std::uint8_t c = differ(y);
            changes += c - FChanged[y];
            FChanged[y] = c;
        }
    };
    const auto finish = [&](bool completed) {
        for (std::size_t y = 0; y < below; ++y)
            settle(y);
        r.Completed = completed;
        return r;
    };

    std::int32_t limit = MaxPathsPerSite;
    bool checking = true;
    std::int64_t sinceAsked = 0;
    for (bool more = true; more;) {
        if (r.Found == 0 || changes < r.MinChanges) {
            // Fewer changes than all before: the sums start again.
            r.MinChanges = changes;
            r.Found = 0;
            std::fill(r.BranchChanges.begin(), r.BranchChanges.end(), 0);
            std::fill(FMark.begin(), FMark.end(), 0);
            if (sink.PairCounts)
                std::fill(sink.PairCounts->begin(), sink.PairCounts->end(), 0);
            if (sink.Reconstructions)
                sink.Reconstructions->clear();
        }
        if (changes == r.MinChanges) {
            ++r.Found;
            if (sink.Reconstructions) {
                std::vector<std::int32_t> path(below);
                for (std::size_t x = 0; x < below; ++x)
                    path[x] = number(FPathState[x]);
                sink.Reconstructions->push_back(std::move(path));
            }
        }
        ++r.Explored;
        ++sinceAsked;
        // The next combination: the last node fastest.
        more = false;
        for (auto i = FFree.size(); i-- > 0;) {
            const auto x = static_cast<std::size_t>(FFree[i]);
            const auto start = static_cast<std::size_t>(FCandStart[x]);
            const auto count = static_cast<std::size_t>(FCandStart[x + 1]) - start;
            auto& k = FChoice[x];
            if (static_cast<std::size_t>(++k) < count) {
                setState(x, FCands[start + static_cast<std::size_t>(k)]);
                more = true;
                break;
            }
            k = 0;
            setState(x, FCands[start]);
        }
        if (more && r.Explored % 1000 == 0 && seams.Poll && seams.Poll(r.Explored, r.Found) &&
            seams.ConfirmAbort && seams.ConfirmAbort())
            return finish(false); // abandoned
        if (more && checking && sinceAsked >= limit) {
            sinceAsked = 0;
            if (seams.ShowCounts)
                seams.ShowCounts(r.Explored, r.Found);
            if (seams.AskLimit) {
                const TPathsLimitAnswer a = seams.AskLimit(limit, checking);
                limit = a.MaxPaths;
                checking = a.KeepChecking;
                MaxPathsPerSite = limit;
                if (a.EndSite)
                    break;
            }
        }
    }
    return finish(true);
}

TSitePaths TComputeParsimInfo::EnumerateSitePaths(std::int32_t s, const TPathsSeams& seams) {
    CheckData();
    CheckPathStates();
    LoadSite(s);
    FitchLength();
    FinalPass();
    return EnumerateLoaded(seams, {});
}

TSiteReconstructions TComputeParsimInfo::SiteReconstructions(std::int32_t s,
                                                             const TPathsSeams& seams) {
    CheckData();
    CheckPathStates();
    LoadSite(s);
    if (!FIsValidSite)
        throw Exception("Site does not have a valid configuration");
    FitchLength();
    FinalPass();
    TSiteReconstructions r;
    r.Completed = EnumerateLoaded(seams, {nullptr, &r.States}).Completed;
    return r;
}

TStateChangeTable TComputeParsimInfo::ComputeStateChangeTable(const TPathsSeams& seams) {
    CheckData();
    CheckPathStates();
    const std::int32_t states = FNoOfStates;
    TStateChangeTable t;
    t.Changes = NewSquareMatrix(states);
    t.Freqs.assign(static_cast<std::size_t>(states), 0.0);
    std::vector<std::int64_t> pairs;
    for (std::int32_t s = 0; s < NoOfSites; ++s) {
        LoadSite(s);
        if (!FIsValidSite)
            continue;
        if (FIsConstantSite) {
            const int k = std::countr_zero(FSiteCodes[0]);
            t.Changes[k][k] += 2 * FN - 3;
            t.Freqs[static_cast<std::size_t>(k)] += FN;
            continue;
        }
        FitchLength();
        FinalPass();
        const TSitePaths paths = EnumerateLoaded(seams, {&pairs, nullptr});
        if (!paths.Completed)
            return t;
        const auto found = static_cast<double>(paths.Found);
        for (std::int32_t i = 0; i < states; ++i)
            for (std::int32_t j = 0; j < states; ++j)
                t.Changes[i][j] +=
                    static_cast<double>(pairs[static_cast<std::size_t>(i * states + j)]) / found;
        for (std::int32_t x = 0; x < FN; ++x) {
            const std::uint32_t c = FFinalSets[static_cast<std::size_t>(x)];
            if (c != GapCode() && std::popcount(c) == 1)
                t.Freqs[static_cast<std::size_t>(std::countr_zero(c))] += 1;
        }
    }
    double total = 0;
    for (const double f : t.Freqs)
        total += f;
    if (total == 0)
        throw Exception("No valid sites in the data");
    for (double& f : t.Freqs)
        f /= total;
    for (std::int32_t i = 0; i < states; ++i)
        for (std::int32_t j = i + 1; j < states; ++j) {
            const double mean = (t.Changes[i][j] + t.Changes[j][i]) / 2;
            t.Changes[i][j] = t.Changes[j][i] = mean;
        }
    t.Completed = true;
    return t;
}

TAvgBranchLengths TComputeParsimInfo::ComputeAvgBranchLengths(const TPathsRunSeams& run) {
    CheckData();
    CheckPathStates();
    MaxPathsPerSite = 50000000;
    TPathsProgress paths(run);
    const auto showRow = [&run](const char* name, const std::string& value) {
        if (run.ShowRow)
            run.ShowRow(name, value);
    };
    showRow(CurrentSiteRow, "");
    showRow(MaxPathsRow, PathsCountText(MaxPathsPerSite));
    showRow(PathsExploredRow, "");
    showRow(PathsFoundRow, "");

    TAvgBranchLengths r;
    r.Lengths.assign(static_cast<std::size_t>(2 * FN - 2), 0.0);
    const auto stop = [&](std::int32_t sitesDone) {
        if (run.UI)
            run.UI->ShowMessage(OnlyFirstSitesMessage(sitesDone));
        r.SitesDone = sitesDone;
        return r;
    };
    for (std::int32_t s = 0; s < NoOfSites; ++s) {
        if (run.Progress && run.Progress(paths.Percent(), AvgBLenStatus) &&
            ConfirmStop(run, CancelAvgBLenQuestion))
            return stop(s);
        showRow(CurrentSiteRow, std::to_string(s + 1));
        LoadSite(s);
        if (FIsValidSite && !FIsConstantSite) {
            FitchLength();
            FinalPass();
            const TSitePaths site = EnumerateLoaded(paths.Seams(), {});
            if (!site.Completed) {
                if (run.ShowWindow)
                    run.ShowWindow(false);
                return stop(s);
            }
            const auto found = static_cast<double>(site.Found);
            for (std::size_t x = 0; x < r.Lengths.size(); ++x)
                r.Lengths[x] += static_cast<double>(site.BranchChanges[x]) / found;
        }
        if ((s + 1) % 5 == 0)
            paths.SetPercent(
                static_cast<std::int32_t>(std::nearbyint(100.0 * (s + 1) / NoOfSites)));
    }
    r.Completed = true;
    r.SitesDone = NoOfSites;
    return r;
}

} // namespace zelk
