// The likelihood analyses beside the tree search and the bootstrap, each run
// on the calling thread on the analyzer made for it (MakeMLAnalyzer): the
// model test, the fit of a given tree (with its global clock tree when asked)
// and the molecular-clock test. Each reports to the progress function it is
// given, which the analyzer's loops report to while it runs (the analyzer's
// own callback is back afterwards), and ends early when it answers Stop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/MModelInfo.h"
#include "core/TProgressFunc.h"
#include "likelihood/MLRunValues.h"

namespace zelk {

class TMLTreeAnalyzer;
class TTreeList;

// The model test: 56 protein models when the analyzer's model is a protein
// matrix model, else 24 nucleotide models, into the analyzer's ModelList.
void RunModelTest(TMLTreeAnalyzer& analyzer, const TProgressFunc& progress);

// The fit of the analyzer's given tree: its starting branch lengths when
// OptimizeBLens, then the lengths and the model's parameters as asked; with
// GlobalClockTree (and no Stop) the global clock tree replaces the first
// tree of trees. "Optimizing tree" is reported first. False when stopped.
struct TUserTreeFit {
    bool OptimizeBLens = false;
    bool OptimizeParams = false;
    bool GlobalClockTree = false;
};
bool RunUserTreeFit(TMLTreeAnalyzer& analyzer, const TUserTreeFit& fit, TTreeList& trees,
                    const TProgressFunc& progress);

// The fit of the analyzer's user tree that begins the clock test and
// likelihood RelTime: the tree and the list take standard errors and no
// statistics, Status is reported first when Report, the starting lengths are
// made when InitialBLens, then the lengths (with OptimizeAll also the model's
// parameters) are fitted. Unless stopped (False), the list's value name
// becomes "LogL" and the fit's figures go into fitted and the analyzer's
// ModelList.
struct TUserTreeStep {
    std::string Status;
    bool Report = true;
    bool InitialBLens = true;
    bool OptimizeAll = true;
};
bool FitUserTreeStep(TMLTreeAnalyzer& analyzer, TTreeList& trees, const TUserTreeStep& step,
                     const TProgressFunc& progress, TModelInfo& fitted);

// The likelihood-ratio test of the molecular clock on one topology of N
// taxa: D = lnL without the clock - lnL with it; 2D is chi-square with
// N - 1 - clocks degrees of freedom (the free tree's 2N - 3 lengths against
// the clock tree's N - 1 heights and its clocks' rates, the first rate being
// the time scale).
struct TClockTestResult {
    double Statistic = 0; // D
    std::int32_t DegreesOfFreedom = 0;
    double P = 1;
};
// A D below 0 counts as 0 when the two log likelihoods differ by less than 3
// percent (p is then 1); beyond that, or without degrees of freedom, it
// raises an Exception.
TClockTestResult MolecularClockTest(double lnLWithoutClock, double lnLWithClock,
                                    std::int32_t noOfOTUs, std::int32_t noOfClocks);

// The clock test on the analyzer's user tree, in two steps: the fit without
// the clock, then the global clock tree with its node table and the test.
// The trees list takes the clock tree after the user tree; the analyzer's
// ModelList both models' results.
class TMLClockTest {
public:
    TMLClockTest(TMLTreeAnalyzer& analyzer, TTreeList& trees, bool optimizeParams);

    // "Optimizing user tree": the lengths (and with optimizeParams the model
    // parameters) without the clock. False when stopped. An Exception when
    // the analyzer has no user tree.
    bool FitWithoutClock(const TProgressFunc& progress);
    // The clock tree (bootReps bootstrap replicates of its heights), the
    // values of its table to show with the names, and the test. False when
    // stopped: nothing of the clock is kept then. Raises an Exception for
    // fewer names than taxa (before the clock is built) and for a statistic
    // that cannot be.
    bool FitWithClock(const std::vector<std::string>& names, std::int32_t bootReps,
                      const TProgressFunc& progress);

    TMLClockFits Results;
    TMLNodeTableResult Table;

private:
    TMLTreeAnalyzer& FAnalyzer;
    TTreeList& FTrees;
    bool FOptimizeParams;
    TModelInfo FWithout;
    std::vector<std::string> FLabels;
};

// Fixed-point text of a log likelihood or parameter with the decimals (12
// significant digits before the point at most; scientific beyond).
std::string FixedText12(long double value, std::int32_t decimals);

} // namespace zelk
