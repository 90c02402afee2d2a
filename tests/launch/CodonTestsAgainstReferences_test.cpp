// The codon-based Z-test and Fisher's exact test launchers end to end on
// simulated coding alignments (12 taxa of 90 codons and 48 of 150, clades
// under purifying, positive and no selection), from the request through a scripted
// options dialog answering OK to the matrix window, against Biopython's
// Nei-Gojobori counts and distances and R's t and Fisher probabilities
// (tools/launch_oracles/make_codon_fixtures.py).
#include <cmath>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "launch/AnalysisLaunchers.h"
#include "tests/support/LaunchRunFixture.h"

namespace zelk {

namespace {

// One pair of oracle_codon.txt.
struct TCodonPair {
    std::size_t I = 0, J = 0;
    double S = 0, N = 0, Sd = 0, Nd = 0, DS = 0, DN = 0, Z = 0, PZ = 0;
    std::string PF;                  // "NA" where the synonymous proportion is the larger
    long A = 0, B = 0, C = 0, D = 0; // the rounded table
};

std::vector<TCodonPair> CodonPairs(const std::string& set) {
    std::vector<TCodonPair> pairs;
    std::ifstream in(LaunchDataPath("oracle_" + set + ".txt"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream w(line);
        TCodonPair p;
        if (w >> p.I >> p.J >> p.S >> p.N >> p.Sd >> p.Nd >> p.DS >> p.DN >> p.Z >> p.PZ >> p.PF >>
            p.A >> p.B >> p.C >> p.D)
            pairs.push_back(p);
    }
    return pairs;
}

// A data set of the generator and its number of taxa.
struct TCodonSet {
    const char* Name;
    std::size_t Taxa;
};

void PrintTo(const TCodonSet& c, std::ostream* os) {
    *os << c.Name;
}

class CodonTestLauncher : public LaunchRunTest, public ::testing::WithParamInterface<TCodonSet> {
protected:
    void SetUp() override {
        LaunchRunTest::SetUp();
        State.Coding = true;
        MakeActive(ReadExampleFasta(GetParam().Name, false));
        Active->MakeCoding();
    }

    const TD_DisplayMatrix* Run(TDistTreeDlgOption option, const std::vector<std::string>& rows) {
        return RunDistanceLauncher(option, rows, true);
    }
};

TEST_P(CodonTestLauncher, TheNeutralityZTestIsBiopythonsNeiGojoboriWithRsProbability) {
    const std::vector<TCodonPair> pairs = CodonPairs(GetParam().Name);
    ASSERT_EQ(pairs.size(), GetParam().Taxa * (GetParam().Taxa - 1) / 2);
    // First the distances themselves, then the test on them.
    for (const auto& [include, reference] : {std::pair{"n: Nonsynonymous only", &TCodonPair::DN},
                                             std::pair{"s: Synonymous only", &TCodonPair::DS}}) {
        const TD_DisplayMatrix* d =
            Run(dtdoPairwiseDist, {"Substitutions Type=Syn-Nonsynonymous",
                                   "Model/Method=Nei-Gojobori method (Jukes-Cantor)",
                                   std::string("Substitutions to Include=") + include});
        ASSERT_NE(d, nullptr) << include;
        for (const TCodonPair& p : pairs)
            EXPECT_NEAR(d->ValueMatrix[p.I][p.J], p.*reference, 1e-12)
                << include << " " << p.I << "," << p.J;
    }

    const TD_DisplayMatrix* z = Run(
        dtdoSelectionZTest,
        {"Scope=In Sequence Pairs", "Test Hypothesis (HA: alternative)=Neutrality (HA: dN =/= dS)",
         "Variance Estimation Method=Analytical method", "Substitutions Type=Syn-Nonsynonymous",
         "Model/Method=Nei-Gojobori method (Jukes-Cantor)"});
    ASSERT_NE(z, nullptr);
    for (const TCodonPair& p : pairs) {
        EXPECT_NEAR(z->SecondMatrix[p.I][p.J], p.Z, 1e-9) << p.I << "," << p.J;
        EXPECT_NEAR(z->ValueMatrix[p.I][p.J], p.PZ, 1e-6 * p.PZ) << p.I << "," << p.J;
    }
}

TEST_P(CodonTestLauncher, FishersExactTestIsRsOneSidedTestOnTheRoundedCounts) {
    const TD_DisplayMatrix* f = Run(
        dtdoSelectionExactTest, {"Scope=In Sequence Pairs", "Substitutions Type=Syn-Nonsynonymous",
                                 "Model/Method=Nei-Gojobori method (Proportion)"});
    ASSERT_NE(f, nullptr);
    int tested = 0;
    for (const TCodonPair& p : CodonPairs(GetParam().Name)) {
        if (p.PF == "NA") {
            EXPECT_EQ(f->ValueMatrix[p.I][p.J], 1.0) << p.I << "," << p.J;
            continue;
        }
        // Where rounding turns the table the other way (pS < pN, but
        // ceil(Sd)/ceil(S) above floor(Nd)/N'), the test sums the other tail:
        // left out here (one pair of codon48).
        if (p.A * p.D - p.B * p.C >= 0)
            continue;
        const double expected = std::stod(p.PF);
        EXPECT_NEAR(f->ValueMatrix[p.I][p.J], expected, 1e-9 * expected) << p.I << "," << p.J;
        ++tested;
    }
    EXPECT_GE(tested, 10); // the positively selected clade gives the test its cases
}

INSTANTIATE_TEST_SUITE_P(Sets, CodonTestLauncher,
                         ::testing::Values(TCodonSet{"codon12", 12}, TCodonSet{"codon48", 48}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace

} // namespace zelk
