// Helpers of the distance tests: alignments as state codes, fixture files,
// option packs and a configured estimator.
#pragma once

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/TDistPackValues.h"
#include "distance/MNucDist.h"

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

inline bool Near(double actual, double expected, double rel) {
    return std::fabs(actual - expected) <= rel * std::fabs(expected) + 1e-300 ||
           (expected == 0.0 && std::fabs(actual) <= 1e-15);
}

} // namespace zelk::test
