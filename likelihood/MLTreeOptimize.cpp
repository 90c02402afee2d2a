// Branch-length and model-parameter optimisation of the likelihood tree.
#include <algorithm>
#include <cmath>

#include "core/RoundHalfEven.h"
#include "likelihood/MIterateBlensThread.h"
#include "likelihood/MLBranchFit.h"
#include "likelihood/MLGammaModel.h"
#include "likelihood/MLTree.h"

namespace zelk {

long double TMLTree::OptimizeBranch(TMLTreeNode& x, TGammaRateVariationModel& model, long double L0,
                                    long double step) {
    TMLTreeNode& a = *x.anc;
    const bool first = a.des1 == &x;
    TWorkerPool* pool = ParallelPool();
    if (!x.Fixed) {
        UpdateSiteTerms();
        PrepareBranchSum(a, first ? 1 : 2, FBranch);
    }
    auto evalAt = [&](long double t) {
        FillProbMatrices(model, x.Prob, t);
        x.ProbLength = t;
        if (first)
            ComputeL1(a);
        else
            ComputeL2(a);
        return BranchLogLikelihood(a, first ? a.L1 : a.L2, FBranch, &a.SiteL, pool);
    };
    return FitBranchLength(x.blen, x.vb, x.Fixed, L0, step, evalAt);
}

long double TMLTree::OptimizeBranchAtNode(TMLTreeNode& x, TGammaRateVariationModel& model,
                                          long double L0, long double step) {
    TWorkerPool* pool = ParallelPool();
    if (!x.Fixed) {
        UpdateSiteTerms();
        PrepareBranchSum(x, 0, FBranch);
    }
    auto evalAt = [&](long double t) {
        FillProbMatrices(model, x.Prob, t);
        x.ProbLength = t;
        ComputeLUp(x);
        return BranchLogLikelihood(x, x.LUp, FBranch, &x.SiteL, pool);
    };
    return FitBranchLength(x.blen, x.vb, x.Fixed, L0, step, evalAt);
}

void TMLTree::Visit(TMLTreeNode& x, std::int32_t round, long double h) {
    // The root's first branch has length 0 and is never fitted; its subtree is.
    const bool fitted = &x != Root->des1;
    if (!x.IsOTU()) {
        if (fitted)
            LogLikelihood = OptimizeBranchAtNode(x, *Model, LogLikelihood, h);
        if (round % 2 == 0) {
            Visit(*x.des2, round, h);
            Visit(*x.des1, round, h);
        } else {
            Visit(*x.des1, round, h);
            Visit(*x.des2, round, h);
        }
    }
    if (fitted) {
        LogLikelihood = OptimizeBranch(x, *Model, LogLikelihood, h);
    } else if (!x.IsOTU()) {
        // Keep the root's partial from this side current.
        ComputeL1(*Root);
        LogLikelihood = RootLogLikelihood();
    }
}

bool TMLTree::SerialBlens(const TProgressFunc& onProgress, std::int32_t startPercent,
                          const std::string& message) {
    if (!Initialized)
        Initialize(false);
    bool result = true;
    const double per = (100.0 - startPercent) / MaxIter;
    long double h = 0.001L;
    std::int32_t r = 0;
    long double diff;
    do {
        const long double L0 = LogLikelihood;
        if (r % 2 == 0) {
            Visit(*Root->des2, r, h);
            Visit(*Root->des1, r, h);
        } else {
            Visit(*Root->des1, r, h);
            Visit(*Root->des2, r, h);
        }
        diff = std::fabs(LogLikelihood - L0);
        if (std::fabs(diff / L0) < h && h > 1e-6L)
            h = h / 10;
        ++r;
        if (onProgress &&
            onProgress(startPercent + RoundHalfEven(static_cast<long double>(r * per)), message)) {
            result = false;
            break;
        }
    } while (!(diff < deltaL) && r != MaxIter);
    return result;
}

TPassesEnd TMLTree::ParallelBlens(long double firstPassShare,
                                  const std::function<bool()>& stopped) {
    if (!Initialized)
        Initialize(false);
    TIterateBlensThread passes(*this);
    passes.FirstPassShare = firstPassShare;
    passes.Stopped = stopped;
    passes.Execute();
    return passes.End;
}

bool TMLTree::PassBlens(long double firstPassShare, const std::function<bool()>& stopped) {
    if (!Initialized)
        Initialize(false);
    const auto stop = [&] { return stopped && stopped(); };
    // A run that settled or undid its last pass would only repeat that pass.
    std::int32_t n = 0;
    long double L0;
    TPassesEnd end;
    do {
        L0 = LogLikelihood;
        end = ParallelBlens(firstPassShare, stopped);
        ++n;
    } while (end == TPassesEnd::Cut && !(std::fabs(LogLikelihood - L0) < deltaL) && n != MaxIter &&
             !stop());
    if (end != TPassesEnd::Undone || stop())
        return false;
    // The sweeps' rounds ask too (their reports become questions).
    TProgressFunc asks;
    if (stopped)
        asks = [&stop](std::int32_t, const std::string&) { return stop(); };
    SerialBlens(asks, 0, "");
    return true;
}

void TMLTree::OptimizeBlens() {
    if (!PassBlens())
        SerialBlens({}, 0, "");
}

void TMLTree::OptimizeModelParameters(const std::function<bool()>& stopped) {
    FStepStop = stopped;
    struct TClear {
        std::function<bool()>& Slot;
        ~TClear() { Slot = {}; }
    } clear{FStepStop};
    Model->OptimizeParameters(*this);
    if (stopped && stopped()) {
        // A step cut short may leave trial matrices behind.
        UpdateProbMatrices();
        LogLikelihood = ComputeLogLikelihood();
    }
}

bool TMLTree::OptimizeModelParameters(const TProgressFunc& stop) {
    bool asked = false;
    OptimizeModelParameters([&] {
        asked = asked || StopAsked(stop);
        return asked;
    });
    return !asked;
}

TMLTree::TFitPoint TMLTree::FitPoint() const {
    TFitPoint p;
    p.Blens.reserve(Node.size());
    for (std::size_t i = 0; i + 1 < Node.size(); ++i)
        p.Blens.push_back(Node[i]->blen);
    p.Gamma = Model->Gamma;
    p.Invar = Model->Invar;
    p.LogL = LogLikelihood;
    return p;
}

void TMLTree::SetFitPoint(const TFitPoint& p) {
    for (std::size_t i = 0; i + 1 < Node.size(); ++i)
        Node[i]->blen = p.Blens[i];
    if (Model->Gamma != p.Gamma)
        Model->SetGamma(p.Gamma);
    Model->Invar = p.Invar;
    UpdateProbMatrices();
    LogLikelihood = ComputeLogLikelihood();
}

long double TMLTree::ExtrapolateRounds(TFitPoint& last, long double lastGain, long double gain) {
    // Branch lengths, shape and invariant share converge together one round
    // at a time, each round's gain a near-constant fraction r of the one
    // before (the error shrinking by sqrt(r) a round). The geometric tail of
    // the last round's move is tried in one step, and kept only when it raises
    // the log likelihood. Two plain rounds are needed before the next try.
    TFitPoint now = FitPoint();
    const bool ready = lastGain > 0.0L && gain > 0.0L && gain < lastGain;
    std::swap(last, now);
    if (!ready)
        return gain;
    const long double rho = std::sqrt(gain / lastGain);
    if (rho > 0.95L)
        return gain;
    const long double c = rho / (1.0L - rho);
    const TFitPoint& from = now;
    const TFitPoint& to = last;
    TFitPoint trial = to;
    for (std::size_t i = 0; i < trial.Blens.size(); ++i)
        trial.Blens[i] = std::max(0.0L, to.Blens[i] + c * (to.Blens[i] - from.Blens[i]));
    if (Model->NoOfRates > 1 && !Model->FixedGamma && to.Gamma != from.Gamma)
        trial.Gamma = std::clamp(to.Gamma + c * (to.Gamma - from.Gamma), 0.05L, 200.0L);
    if (Model->UseInvar && Model->NoOfConstSites > 0 && NoOfSites > 0 && to.Invar != from.Invar) {
        const long double bound =
            static_cast<long double>(Model->NoOfConstSites) / static_cast<long double>(NoOfSites);
        trial.Invar = std::clamp(to.Invar + c * (to.Invar - from.Invar), 0.0L, bound);
    }
    SetFitPoint(trial);
    if (LogLikelihood > to.LogL) {
        last = FitPoint();
        return 0.0L;
    }
    SetFitPoint(to);
    return 0.0L;
}

bool TMLTree::Optimize(const TProgressFunc& onProgress, const std::string& message) {
    if (!Initialized)
        Initialize(true);
    if (onProgress)
        onProgress(10, message); // the answer is not asked for here
    // A round's steps ask for Stop between them (StopAsked): a Stop there
    // cuts the round short and ends the fit at the round's report.
    bool cut = false;
    const std::function<bool()> cutNow = [&] {
        if (!cut && StopAsked(onProgress))
            cut = true;
        return cut;
    };
    auto stopAsked = [&](long double percent) {
        const std::int32_t p = RoundHalfEven(percent);
        if (onProgress && (onProgress(p, message) || cut)) {
            onProgress(p, CancelingMLOptimization);
            return true;
        }
        return false;
    };
    std::int32_t k = 0;
    long double L0;
    TFitPoint last = FitPoint();
    long double lastGain = 0.0L;
    do {
        L0 = LogLikelihood;
        // The lengths need not settle finer than the next parameter step
        // moves them: in the first half of the rounds the passes stop at a
        // hundredth of their first gain.
        const bool swept = PassBlens(2 * k < MaxIter ? 0.01L : 0.0L, cutNow);
        if (!cutNow()) {
            OptimizeModelParameters(cutNow);
            if (!cutNow()) {
                // Serial sweeps confirm the lengths of a round that would
                // end the fit; in the rounds before they found nothing the
                // passes had not.
                if (!swept && std::fabs(LogLikelihood - L0) < deltaL)
                    SerialBlens([&](std::int32_t, const std::string&) { return cutNow(); }, 0, "");
                if (!cut)
                    lastGain = ExtrapolateRounds(last, lastGain, LogLikelihood - L0);
            }
        }
        if (stopAsked((1.0L - (1.0L / (k + 1) + 1.0L / (k + 2)) * 0.5L) * 100.0L))
            return false;
        ++k;
        if (stopAsked((1.0L - 1.0L / (k + 1)) * 100.0L))
            return false;
    } while (!(std::fabs(LogLikelihood - L0) < deltaL) && k != MaxIter);
    return true;
}

} // namespace zelk
