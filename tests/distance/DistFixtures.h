// Helpers of the distance tests: alignments as state codes, fixture files,
// option packs and a configured estimator.
#pragma once

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/MRuntimeProgressDlg.h"
#include "core/TDistPackValues.h"
#include "core/ZelkUtils_Math.h"
#include "core/ZelkUtils_NV.h"
#include "distance/MNucDist.h"
#include "tests/support/Ran1Index.h"

namespace zelk::test {

inline std::string DistDataPath(const std::string& name) {
    return std::string(ZELK_TEST_DATA_DIR) + "/distance/" + name;
}

inline std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// Letters to state codes: A 0, T 1, C 2, G 3, anything else 4.
inline std::string ToCodes(const std::string& letters) {
    std::string codes(letters.size(), '\4');
    for (std::size_t k = 0; k < letters.size(); ++k)
        switch (letters[k]) {
        case 'A':
        case 'a':
            codes[k] = 0;
            break;
        case 'T':
        case 't':
        case 'U':
        case 'u':
            codes[k] = 1;
            break;
        case 'C':
        case 'c':
            codes[k] = 2;
            break;
        case 'G':
        case 'g':
            codes[k] = 3;
            break;
        default:
            break;
        }
    return codes;
}

inline std::vector<std::string> CodesOf(const std::vector<std::string>& letters) {
    std::vector<std::string> out;
    for (const auto& l : letters)
        out.push_back(ToCodes(l));
    return out;
}

// The optional choices of a pack: a distance component, a variance method,
// a gamma parameter (>= 0) and heterogeneous patterns.
inline void AddPackOptions(TDistPackValues& p, TDistType component, TDistType var, double gamma,
                           bool hetero) {
    if (component != gdNone) {
        p.Types.push_back(component);
        p.DistComponent = component;
    }
    if (var != gdNone) {
        p.Types.push_back(var);
        p.VarType = var;
    }
    if (gamma >= 0.0) {
        p.Types.push_back(gdGamma);
        p.GammaParameter = gamma;
    }
    if (hetero)
        p.Types.push_back(gdHetero);
}

inline TDistPackValues NucPack(TDistType model, TDistType component = gdNone,
                               TDistType computation = gdPairwise, TDistType var = gdNone,
                               double gamma = -1.0, bool hetero = false) {
    TDistPackValues p;
    p.Types = {gdOneNuc, model, computation};
    p.DistModel = model;
    p.ComputationType = computation;
    AddPackOptions(p, component, var, gamma, hetero);
    return p;
}

// An estimator over seqs with the pairwise matrices wired in.
struct TNucRun {
    std::vector<std::string> Seqs;
    TNucDist Dist;
    TSquareMatrix D;
    TSquareMatrix V;

    TNucRun(std::vector<std::string> seqs, const TDistPackValues& pack) : Seqs(std::move(seqs)) {
        Dist.SetDistPack(pack);
        Dist.FSequences = &Seqs;
        Dist.FNoOfSeqs = static_cast<std::int32_t>(Seqs.size());
        Dist.FNoOfSites = static_cast<std::int32_t>(Seqs.empty() ? 0 : Seqs[0].size());
        D = TSquareMatrix(Dist.FNoOfSeqs, false);
        V = TSquareMatrix(Dist.FNoOfSeqs, false);
        Dist.FD = &D;
        Dist.FV = &V;
    }
};

// Relatives of one random root over the state codes 0 .. states - 1: taxon k
// changes each site with a probability rising from `low` (the first taxon) to
// `high` (the last), so the pairs run from close to divergent; then a site
// becomes one of the codes states .. states + extra - 1 (gaps, missing and
// ambiguous states) with probability `gaps`. The first two taxa are the same
// sequence.
inline std::vector<std::string> RandomRelatives(std::int32_t taxa, std::int32_t sites,
                                                std::int32_t states, std::int32_t extra, double low,
                                                double high, double gaps, std::int32_t seed) {
    TRandomState r;
    SetRandomSeed(r, seed);
    std::string root(static_cast<std::size_t>(sites), 0);
    for (auto& c : root)
        c = static_cast<char>(zelk::testing::Ran1Index(r, states));
    std::vector<std::string> seqs;
    for (std::int32_t k = 0; k < taxa; ++k) {
        if (k == 1) {
            seqs.push_back(seqs[0]);
            continue;
        }
        const double change = low + (high - low) * k / std::max(1, taxa - 1);
        std::string s = root;
        for (auto& c : s) {
            if (Ran1(r) < change)
                c = static_cast<char>(zelk::testing::Ran1Index(r, states));
            if (extra > 0 && Ran1(r) < gaps)
                c = static_cast<char>(states + zelk::testing::Ran1Index(r, extra));
        }
        seqs.push_back(std::move(s));
    }
    return seqs;
}

// An estimator's progress function that shows nothing and asks to stop while
// the button is down.
inline TProgressFunc StopButtonProgress(const TStopButton& stop) {
    return [&stop](std::int32_t, const std::string&) { return stop.Down(); };
}

// Stop and progress of a pair loop: a Stop already down ends the run with the
// user stop (on one thread before any pair is estimated); with a reporter the
// run ends on its one status row and a percent in range. make(threads) gives
// a configured run of n sequences (a unique_ptr to a struct with Dist and D).
template <typename TMake> void ExpectStopAndProgressAsBefore(TMake&& make, std::int32_t n) {
    for (const std::int32_t threads : {1, 4}) {
        TStopButton stop;
        stop.SetDown(true);
        auto stopped = make(threads);
        stopped->Dist.SetProgress(StopButtonProgress(stop));
        try {
            stopped->Dist.ComputeDistances();
            ADD_FAILURE() << threads << " threads: not stopped";
        } catch (const Exception& e) {
            EXPECT_EQ(e.HelpContext(), 0) << threads; // the user stop says nothing
        }
        if (threads == 1) {
            for (std::int32_t i = 1; i < n; ++i)
                for (std::int32_t j = 0; j < i; ++j)
                    ASSERT_EQ(stopped->D[i][j], 0.0);
        }
        TRuntimeProgress progress;
        auto run = make(threads);
        run->Dist.SetProgress(CallerProgressFunc(progress));
        ASSERT_TRUE(run->Dist.ComputeDistances());
        ASSERT_FALSE(progress.StatusRows().empty());
        EXPECT_EQ(progress.StatusRows().back().second, "Computing distances");
        EXPECT_GE(progress.Percent(), 0);
        EXPECT_LE(progress.Percent(), 100);
    }
}

inline bool Near(double actual, double expected, double rel) {
    return std::fabs(actual - expected) <= rel * std::fabs(expected) + 1e-300 ||
           (expected == 0.0 && std::fabs(actual) <= 1e-15);
}

} // namespace zelk::test
