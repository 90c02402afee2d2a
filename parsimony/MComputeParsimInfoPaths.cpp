// The most parsimonious reconstructions of a site, and what is computed over
// them: the average branch lengths and the state-change table.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <utility>

#include "core/IZelkUI.h"
#include "core/RoundHalfEven.h"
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

namespace {

constexpr std::int64_t NoCount = std::numeric_limits<std::int64_t>::max();
constexpr std::int32_t NoCost = std::numeric_limits<std::int32_t>::max() / 4;
// The smallest block of combinations whose bound is computed.
constexpr std::int64_t MinBoundedBlock = 8;

// a x b and a + b, or NoCount when that does not fit.
std::int64_t CountProduct(std::int64_t a, std::int64_t b) {
    return b != 0 && a > NoCount / b ? NoCount : a * b;
}
std::int64_t CountSum(std::int64_t a, std::int64_t b) {
    return a > NoCount - b ? NoCount : a + b;
}

// A change between two states; a node without a state (0) changes nothing.
std::int32_t PathCost(std::uint32_t a, std::uint32_t b) {
    return a != 0 && b != 0 && a != b ? 1 : 0;
}

// A state as its number (0 .. states - 1), -1 for none.
std::int32_t StateNumber(std::uint32_t state) {
    return state == 0 ? -1 : std::countr_zero(state);
}

} // namespace

// Every combination of the nodes' candidate states is tried, the last node
// fastest: an odometer over the nodes with more than one candidate (its
// digits, in node order). A step of the odometer changes only the nodes it
// turns, so only their branches are looked at again and the combination's
// count of changes is kept up to date.
//
// Once a reconstruction is kept, a combination with more changes than the
// fewest kept adds nothing but its count. So whenever a digit turns, the
// fewest changes of any combination that shares the digits up to it are
// computed (Fitch-Sankoff over the tree, the later digits free); when they
// exceed the fewest kept, that whole block is counted as tried without being
// visited. Before anything of the fewest changes of all is kept, the
// combinations up to the first such one are counted as tried at once when no
// limit question falls among them: everything they kept would be emptied by
// that one. So the counts, the reconstructions kept and the questions come
// as when every combination is visited; a stretch counted at once polls only
// at its first multiple of 1000, and counts saturate at the largest 64-bit
// number.
//
// The sums over the reconstructions kept are settled lazily: each branch
// remembers how many had been kept when its ends last changed, and adds the
// reconstructions kept since then when they change again or the enumeration
// ends.
class TComputeParsimInfo::TPathsWalk {
public:
    TPathsWalk(TComputeParsimInfo& owner, const TPathsSeams& seams, const TPathsSink& sink)
        : P(owner), W(owner.FWork), Seams(seams), Sink(sink),
          Below(static_cast<std::size_t>(2 * owner.FN - 2)), Root(2 * owner.FN - 2),
          FirstChild(static_cast<std::size_t>(owner.FDes1[Below])),
          States(static_cast<std::size_t>(owner.FNoOfStates)), Limit(owner.MaxPathsPerSite) {}

    TSitePaths Run();

private:
    std::span<const std::uint32_t> Cands(std::size_t x) const {
        return std::span<const std::uint32_t>(W.Cands).subspan(
            static_cast<std::size_t>(W.CandStart[x]),
            static_cast<std::size_t>(W.CandStart[x + 1] - W.CandStart[x]));
    }
    std::size_t Slot(std::size_t x) const { return static_cast<std::size_t>(W.CandStart[x]); }
    bool IsTaxon(std::size_t x) const { return x < static_cast<std::size_t>(P.FN); }
    std::uint8_t Differ(std::size_t y) const {
        return static_cast<std::uint8_t>(
            PathCost(W.State[y], W.State[static_cast<std::size_t>(P.FUp[y])]));
    }
    void Prepare();
    std::int32_t Bound(std::int32_t j);
    std::int32_t Hang(std::size_t c, std::uint32_t a, std::int32_t j) const;
    void Flip(std::size_t y, std::uint8_t changed);
    void Settle(std::size_t y);
    void SetState(std::size_t x, std::uint32_t value);
    void SetDigit(std::size_t j, std::int32_t choice);
    std::size_t Turn(std::size_t j);
    void Visit();
    bool Tried(std::int64_t size, bool more);
    TSitePaths Finish(bool completed);

    TComputeParsimInfo& P;
    TPathsWork& W;
    const TPathsSeams& Seams;
    const TPathsSink& Sink;
    const std::size_t Below;
    const std::int32_t Root;
    const std::size_t FirstChild;
    const std::size_t States;
    std::size_t Digits = 0;
    TSitePaths R;
    std::int32_t Changes = 0;
    std::int32_t Limit;
    bool Checking = true, Ended = false;
    std::int64_t LastAsked = 0; // the count at the last question (or the start)
    std::int64_t SaturatedSteps = 0;
};

void TComputeParsimInfo::TPathsWalk::Prepare() {
    W.Cands.clear();
    W.Free.clear();
    for (std::size_t x = 0; x < Below; ++x) {
        W.CandStart[x] = static_cast<std::int32_t>(W.Cands.size());
        const std::uint32_t f = P.FFinalSets[x];
        if (f == P.GapCode())
            W.Cands.push_back(0); // no state
        else
            for (std::uint32_t bits = f; bits != 0; bits &= bits - 1)
                W.Cands.push_back(bits & (~bits + 1));
        W.Digit[x] = -1;
        if (W.Cands.size() - Slot(x) > 1) {
            W.Digit[x] = static_cast<std::int32_t>(W.Free.size());
            W.Free.push_back(static_cast<std::int32_t>(x));
        }
        W.Choice[x] = 0;
        W.State[x] = W.Cands[Slot(x)];
        W.Mark[x] = 0;
    }
    W.CandStart[Below] = static_cast<std::int32_t>(W.Cands.size());
    W.Best.assign(W.Cands.size(), 0);
    Digits = W.Free.size();
    for (std::size_t j = Digits; j-- > 0;)
        W.Block[j] = j + 1 == Digits
                         ? 1
                         : CountProduct(W.Block[j + 1],
                                        static_cast<std::int64_t>(
                                            Cands(static_cast<std::size_t>(W.Free[j + 1])).size()));
    for (std::size_t y = 0; y < Below; ++y) {
        W.Changed[y] = P.FUp[y] >= 0 ? Differ(y) : 0;
        Changes += W.Changed[y];
    }
    // Per node: the latest digit of its subtree, and the changes inside it
    // (the root's branch is inside none).
    for (std::size_t x = 0; x < Below; ++x) {
        W.MaxDigit[x] = W.Digit[x];
        W.Inside[x] = 0;
    }
    for (const std::int32_t v : P.FPostOrder)
        if (v != Root) {
            const auto x = static_cast<std::size_t>(v);
            for (const auto c :
                 {static_cast<std::size_t>(P.FDes1[x]), static_cast<std::size_t>(P.FDes2[x])}) {
                W.MaxDigit[x] = std::max(W.MaxDigit[x], W.MaxDigit[c]);
                W.Inside[x] += W.Inside[c] + W.Changed[c];
            }
        }
}

// The fewest changes from the tree below child c down when its parent holds
// a; c's subtree is fixed when its digits all come up to j.
std::int32_t TComputeParsimInfo::TPathsWalk::Hang(std::size_t c, std::uint32_t a,
                                                  std::int32_t j) const {
    if (W.MaxDigit[c] <= j)
        return W.Inside[c] + PathCost(a, W.State[c]);
    const auto cs = Cands(c);
    std::int32_t best = NoCost;
    for (std::size_t k = 0; k < cs.size(); ++k)
        best = std::min(best, (IsTaxon(c) ? 0 : W.Best[Slot(c) + k]) + PathCost(a, cs[k]));
    return best;
}

// The fewest changes of any combination that keeps digits 0 .. j as they are
// and lets the later ones take any candidate (j = -1: of all combinations).
std::int32_t TComputeParsimInfo::TPathsWalk::Bound(std::int32_t j) {
    // Children before parents over the internal nodes with a later digit in
    // their subtree (the others are fixed); ~x marks x's children as done.
    W.Stack.clear();
    for (const std::size_t c : {FirstChild, static_cast<std::size_t>(P.FDes2[Below])})
        if (!IsTaxon(c) && W.MaxDigit[c] > j)
            W.Stack.push_back(static_cast<std::int32_t>(c));
    while (!W.Stack.empty()) {
        const std::int32_t top = W.Stack.back();
        if (top >= 0) {
            W.Stack.back() = ~top;
            for (const std::int32_t c :
                 {P.FDes1[static_cast<std::size_t>(top)], P.FDes2[static_cast<std::size_t>(top)]})
                if (!IsTaxon(static_cast<std::size_t>(c)) &&
                    W.MaxDigit[static_cast<std::size_t>(c)] > j)
                    W.Stack.push_back(c);
            continue;
        }
        W.Stack.pop_back();
        const auto x = static_cast<std::size_t>(~top);
        const auto d1 = static_cast<std::size_t>(P.FDes1[x]);
        const auto d2 = static_cast<std::size_t>(P.FDes2[x]);
        const auto xs = Cands(x);
        const bool fixed = W.Digit[x] <= j; // and a later digit below
        for (std::size_t k = 0; k < xs.size(); ++k)
            W.Best[Slot(x) + k] = fixed && static_cast<std::int32_t>(k) != W.Choice[x]
                                      ? NoCost
                                      : std::min(NoCost, Hang(d1, xs[k], j) + Hang(d2, xs[k], j));
    }
    // The root's two branches are one edge: the first child hangs on the second.
    const auto second = static_cast<std::size_t>(P.FDes2[Below]);
    if (W.MaxDigit[second] <= j)
        return W.Inside[second] + Hang(FirstChild, W.State[second], j);
    const auto ss = Cands(second);
    const bool fixed = W.Digit[second] >= 0 && W.Digit[second] <= j;
    std::int32_t best = NoCost;
    for (std::size_t k = 0; k < ss.size(); ++k)
        if (!fixed || static_cast<std::int32_t>(k) == W.Choice[second])
            best = std::min(best, (IsTaxon(second) ? 0 : W.Best[Slot(second) + k]) +
                                      Hang(FirstChild, ss[k], j));
    return best;
}

void TComputeParsimInfo::TPathsWalk::Flip(std::size_t y, std::uint8_t changed) {
    const std::int32_t delta = changed - W.Changed[y];
    if (delta == 0)
        return;
    Changes += delta;
    W.Changed[y] = changed;
    if (y == FirstChild)
        return;
    for (auto a = P.FParent[y]; a != Root; a = P.FParent[static_cast<std::size_t>(a)])
        W.Inside[static_cast<std::size_t>(a)] += delta;
}

// Adds to the sums of branch y the reconstructions kept since its ends last
// changed.
void TComputeParsimInfo::TPathsWalk::Settle(std::size_t y) {
    const std::int64_t kept = R.Found - W.Mark[y];
    W.Mark[y] = R.Found;
    if (kept == 0 || P.FUp[y] < 0)
        return;
    if (W.Changed[y])
        R.BranchChanges[y] += kept;
    if (Sink.PairCounts) {
        const std::int32_t from = StateNumber(W.State[static_cast<std::size_t>(P.FUp[y])]);
        const std::int32_t to = StateNumber(W.State[y]);
        if (from >= 0 && to >= 0)
            (*Sink.PairCounts)[static_cast<std::size_t>(from) * States +
                               static_cast<std::size_t>(to)] += kept;
    }
}

void TComputeParsimInfo::TPathsWalk::SetState(std::size_t x, std::uint32_t value) {
    if (W.State[x] == value)
        return;
    const auto from = static_cast<std::size_t>(P.FBelowStart[x]);
    const auto to = static_cast<std::size_t>(P.FBelowStart[x + 1]);
    Settle(x);
    for (std::size_t k = from; k < to; ++k)
        Settle(static_cast<std::size_t>(P.FBelow[k]));
    W.State[x] = value;
    if (P.FUp[x] >= 0)
        Flip(x, Differ(x));
    for (std::size_t k = from; k < to; ++k) {
        const auto y = static_cast<std::size_t>(P.FBelow[k]);
        Flip(y, Differ(y));
    }
}

void TComputeParsimInfo::TPathsWalk::SetDigit(std::size_t j, std::int32_t choice) {
    const auto x = static_cast<std::size_t>(W.Free[j]);
    W.Choice[x] = choice;
    SetState(x, Cands(x)[static_cast<std::size_t>(choice)]);
}

// Turns digit j, carrying into the earlier ones; answers the digit that
// moved on, or Digits after the last combination.
std::size_t TComputeParsimInfo::TPathsWalk::Turn(std::size_t j) {
    for (;;) {
        const auto x = static_cast<std::size_t>(W.Free[j]);
        if (static_cast<std::size_t>(W.Choice[x] + 1) < Cands(x).size()) {
            SetDigit(j, W.Choice[x] + 1);
            return j;
        }
        SetDigit(j, 0);
        if (j == 0)
            return Digits;
        --j;
    }
}

// The combination the odometer stands at: a new fewest count of changes
// empties the sums, the fewest count is kept.
void TComputeParsimInfo::TPathsWalk::Visit() {
    if (R.Found == 0 || Changes < R.MinChanges) {
        R.MinChanges = Changes;
        R.Found = 0;
        std::fill(R.BranchChanges.begin(), R.BranchChanges.end(), 0);
        std::fill(W.Mark.begin(), W.Mark.begin() + static_cast<std::ptrdiff_t>(Below), 0);
        if (Sink.PairCounts)
            std::fill(Sink.PairCounts->begin(), Sink.PairCounts->end(), 0);
        if (Sink.Reconstructions)
            Sink.Reconstructions->clear();
    }
    if (Changes == R.MinChanges) {
        ++R.Found;
        if (Sink.Reconstructions) {
            std::vector<std::int32_t> path(Below);
            for (std::size_t x = 0; x < Below; ++x)
                path[x] = StateNumber(W.State[x]);
            Sink.Reconstructions->push_back(std::move(path));
        }
    }
}

// Counts `size` more combinations as tried, with the poll and the questions
// that fall among them; `more` tells whether any follow. False when the user
// abandoned the enumeration; Ended when the limit's answer ended it.
bool TComputeParsimInfo::TPathsWalk::Tried(std::int64_t size, bool more) {
    const std::int64_t start = R.Explored;
    const std::int64_t end = CountSum(start, size);
    std::int64_t poll = start > NoCount - 1000 ? -1 : (start / 1000 + 1) * 1000;
    if (poll > end)
        poll = -1;
    // Once the count has saturated, every 1000th stretch polls.
    if (start == NoCount && ++SaturatedSteps % 1000 == 0)
        poll = NoCount;
    bool shown = false;
    for (;;) {
        // Asked once Limit combinations have been tried since the last time.
        const std::int64_t step = std::max<std::int32_t>(Limit, 1);
        const std::int64_t ask = Checking ? CountSum(LastAsked, step) : NoCount;
        if (poll >= 0 && poll <= ask) {
            const std::int64_t at = poll;
            poll = -1;
            if ((at < end || more) && Seams.Poll && Seams.Poll(at, R.Found) && Seams.ConfirmAbort &&
                Seams.ConfirmAbort()) {
                R.Explored = at;
                return false;
            }
            continue;
        }
        // (A saturated count asks no more.)
        if (!Checking || ask == NoCount || ask > end || (ask == end && !more))
            break;
        if (!Seams.AskLimit) {
            // Nothing is asked: the counts are shown once, at the first limit,
            // and the later limits of the stretch pass.
            if (!shown && Seams.ShowCounts)
                Seams.ShowCounts(ask, R.Found);
            shown = true;
            std::int64_t times = (end - LastAsked) / step;
            if (CountSum(LastAsked, CountProduct(times, step)) == end && !more)
                --times;
            LastAsked = CountSum(LastAsked, CountProduct(std::max<std::int64_t>(times, 1), step));
            continue;
        }
        LastAsked = ask;
        if (Seams.ShowCounts)
            Seams.ShowCounts(ask, R.Found);
        const TPathsLimitAnswer a = Seams.AskLimit(Limit, Checking);
        Limit = a.MaxPaths;
        Checking = a.KeepChecking;
        P.MaxPathsPerSite = Limit;
        if (a.EndSite) {
            R.Explored = ask;
            Ended = true;
            return true;
        }
    }
    R.Explored = end;
    return true;
}

TSitePaths TComputeParsimInfo::TPathsWalk::Finish(bool completed) {
    for (std::size_t y = 0; y < Below; ++y)
        Settle(y);
    R.Completed = completed;
    return std::move(R);
}

TSitePaths TComputeParsimInfo::TPathsWalk::Run() {
    Prepare();
    R.BranchChanges.assign(Below, 0);
    if (Sink.PairCounts)
        Sink.PairCounts->assign(States * States, 0);
    if (Sink.Reconstructions)
        Sink.Reconstructions->clear();

    // The first combination of the fewest changes of all, and how many come
    // before it; then back to the first combination.
    const std::int32_t fewest = Bound(-1);
    std::int64_t firstRank = 0;
    for (std::size_t j = 0; j < Digits; ++j) {
        const auto last =
            static_cast<std::int32_t>(Cands(static_cast<std::size_t>(W.Free[j])).size()) - 1;
        std::int32_t k = 0;
        for (SetDigit(j, 0); k < last && Bound(static_cast<std::int32_t>(j)) > fewest;)
            SetDigit(j, ++k);
        W.First[j] = k;
        firstRank = CountSum(firstRank, CountProduct(k, W.Block[j]));
    }
    for (std::size_t j = 0; j < Digits; ++j)
        SetDigit(j, 0);

    for (std::size_t from = 0;;) {
        if ((R.Found == 0 || R.MinChanges > fewest) && R.Explored < firstRank &&
            (!Checking || !Seams.AskLimit ||
             CountSum(LastAsked, std::max<std::int32_t>(Limit, 1)) > firstRank)) {
            const std::int64_t skipped = firstRank - R.Explored;
            for (std::size_t j = 0; j < Digits; ++j)
                SetDigit(j, W.First[j]);
            if (!Tried(skipped, true))
                return Finish(false); // abandoned
            if (Ended)
                return Finish(true);
            from = 0;
        }
        // The first digit from `from` on whose block cannot reach the fewest
        // changes kept; the later digits hold their first candidates.
        std::size_t j = from;
        if (R.Found > 0) {
            // Small blocks are visited: bounding them costs about as much.
            for (; j + 1 < Digits; ++j) {
                if (W.Block[j] < MinBoundedBlock) {
                    j = Digits - 1; // and so are all later ones
                    break;
                }
                if (Bound(static_cast<std::int32_t>(j)) > R.MinChanges)
                    break;
            }
            if (j + 1 >= Digits)
                j = Digits;
        } else {
            j = Digits;
        }
        std::int64_t size = 1;
        if (j == Digits) {
            Visit();
            if (Digits == 0) {
                Tried(1, false);
                return Finish(true);
            }
            j = Digits - 1;
        } else {
            size = W.Block[j];
        }
        from = Turn(j);
        const bool more = from < Digits;
        if (!Tried(size, more))
            return Finish(false); // abandoned
        if (Ended || !more)
            return Finish(true);
    }
}

TSitePaths TComputeParsimInfo::EnumerateLoaded(const TPathsSeams& seams, const TPathsSink& sink) {
    return TPathsWalk(*this, seams, sink).Run();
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
            paths.SetPercent(RoundHalfEven(100.0 * (s + 1) / NoOfSites));
    }
    r.Completed = true;
    r.SitesDone = NoOfSites;
    return r;
}

} // namespace zelk
