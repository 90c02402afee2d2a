// The distance kernels at every instruction-set level the processor has: the
// nucleotide pair counts against counts taken site by site, the amino-acid
// cell products and likelihood sums against the plain forms, bit for bit.
#include "distance/kernels/DistanceKernels.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include <gtest/gtest.h>

#include "distance/AminoModelTables.h"
#include "distance/MNucDist.h"
#include "tests/distance/DistFixtures.h"
#include "tests/support/Ran1Index.h"

namespace zelk {
namespace distkernels {

void PrintTo(TKernelLevel level, std::ostream* os) {
    *os << KernelLevelName(level);
}

} // namespace distkernels

namespace {

using distkernels::TKernelLevel;

// Runs a test at one level, restoring the level in use after it.
class KernelLevel : public ::testing::TestWithParam<TKernelLevel> {
protected:
    void SetUp() override {
        if (static_cast<int>(GetParam()) > static_cast<int>(distkernels::MaxKernelLevel()))
            GTEST_SKIP() << "the processor lacks " << distkernels::KernelLevelName(GetParam());
        FBefore = distkernels::SetKernelLevel(GetParam());
    }
    void TearDown() override {
        if (!IsSkipped())
            distkernels::SetKernelLevel(FBefore);
    }
    const distkernels::TKernels& Kernels() const { return distkernels::Kernels(GetParam()); }

private:
    TKernelLevel FBefore = TKernelLevel::Plain;
};

INSTANTIATE_TEST_SUITE_P(Levels, KernelLevel,
                         ::testing::Values(TKernelLevel::Plain, TKernelLevel::Avx2,
                                           TKernelLevel::Avx512),
                         [](const auto& info) {
                             return std::string(info.param == TKernelLevel::Plain  ? "Plain"
                                                : info.param == TKernelLevel::Avx2 ? "Avx2"
                                                                                   : "Avx512");
                         });

// ---- Nucleotide counts ------------------------------------------------------------------

// The weighted 4 x 4 table of pair (x, y), site by site.
std::array<std::array<std::int64_t, 4>, 4> TableBySite(const std::vector<std::string>& seqs,
                                                       std::size_t x, std::size_t y,
                                                       const std::vector<std::int32_t>& weights) {
    std::array<std::array<std::int64_t, 4>, 4> n{};
    for (std::size_t s = 0; s < seqs[x].size(); ++s) {
        const auto a = static_cast<unsigned char>(seqs[x][s]);
        const auto b = static_cast<unsigned char>(seqs[y][s]);
        if (a < 4 && b < 4)
            n[a][b] += weights.empty() ? 1 : weights[s];
    }
    return n;
}

TEST_P(KernelLevel, NucleotideCountsAreTheSiteBySiteCounts) {
    // 1,100 sites: two groups of 512 and a part; gaps and (code 4) missing
    // or ambiguous bases; site weights as a bootstrap draws them.
    const auto seqs = test::RandomRelatives(12, 1100, 4, 1, 0.02, 0.6, 0.08, 41);
    TRandomState r;
    SetRandomSeed(r, 7);
    std::vector<std::int32_t> drawn(1100);
    DrawBootstrapCounts(r, drawn);
    for (const auto& weights : {std::vector<std::int32_t>{}, drawn}) {
        TNucPlanes planes;
        planes.Build(seqs, 12, 1100, weights);
        EXPECT_EQ(planes.Words % distkernels::NucPlaneWordGroup, 0);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(planes.Plane(3, 2)) % 64, 0u);
        planes.Kernels = &Kernels();
        for (std::int32_t x = 0; x < 12; ++x)
            for (std::int32_t y = 0; y < 12; ++y) {
                const auto n = TableBySite(seqs, static_cast<std::size_t>(x),
                                           static_cast<std::size_t>(y), weights);
                TNucPairTable full, summary;
                CountNucPair(planes, x, y, true, full);
                CountNucPair(planes, x, y, false, summary);
                for (std::size_t a = 0; a < 4; ++a)
                    for (std::size_t b = 0; b < 4; ++b)
                        ASSERT_EQ(full.N[a][b], static_cast<double>(n[a][b]))
                            << x << "," << y << " " << a << b;
                EXPECT_EQ(summary.Identical,
                          static_cast<double>(n[0][0] + n[1][1] + n[2][2] + n[3][3]));
                EXPECT_EQ(summary.P1, static_cast<double>(n[NucA][NucG] + n[NucG][NucA]));
                EXPECT_EQ(summary.P2, static_cast<double>(n[NucT][NucC] + n[NucC][NucT]));
                EXPECT_EQ(summary.L(), full.L());
            }
    }
}

// The counts at sizes about the kernels' steps: a word, a group of 512
// sites, the 7,936 sites whose bit counts a vector kernel adds up bytewise
// before it widens them, and beyond. The sequences of one base throughout
// (and two of them with a gap at the last site) give pairs whose every site
// counts in one class, the most a step adds; beside them relatives with and
// without gaps, an all-gap sequence and one of every byte value, with and
// without site weights.
TEST_P(KernelLevel, NucleotideCountsHoldAtEverySize) {
    for (const std::int32_t sites : {1, 63, 64, 65, 511, 512, 513, 7935, 7936, 7937, 16001}) {
        const auto size = static_cast<std::size_t>(sites);
        std::vector<std::string> seqs;
        for (const std::int32_t b : {NucA, NucT, NucC, NucG})
            seqs.emplace_back(size, static_cast<char>(b));
        for (const std::int32_t b : {NucA, NucT}) {
            seqs.emplace_back(size, static_cast<char>(b));
            seqs.back().back() = static_cast<char>(NucGap);
        }
        for (const auto& relatives :
             {test::RandomRelatives(2, sites, 4, 0, 0.3, 0.6, 0.0, sites),
              test::RandomRelatives(2, sites, 4, 1, 0.3, 0.3, 0.1, sites + 1)})
            seqs.insert(seqs.end(), relatives.begin(), relatives.end());
        seqs.emplace_back(size, static_cast<char>(NucGap));
        // Every byte value in turn: the bases among codes that are none.
        seqs.emplace_back(size, 0);
        for (std::size_t s = 0; s < size; ++s)
            seqs.back()[s] = static_cast<char>(s * 37 % 256);
        const auto n = static_cast<std::int32_t>(seqs.size());
        TRandomState r;
        SetRandomSeed(r, sites);
        std::vector<std::int32_t> drawn(static_cast<std::size_t>(sites));
        DrawBootstrapCounts(r, drawn);
        for (const auto& weights : {std::vector<std::int32_t>{}, drawn}) {
            TNucPlanes planes;
            planes.Build(seqs, n, sites, weights);
            planes.Kernels = &Kernels();
            for (std::size_t k = 0; k < seqs.size(); ++k)
                EXPECT_EQ(planes.Bad[k] != 0,
                          std::any_of(seqs[k].begin(), seqs[k].end(),
                                      [](char c) { return static_cast<unsigned char>(c) > 4; }))
                    << sites << " sites, " << k;
            for (std::int32_t x = 0; x < n; ++x)
                for (std::int32_t y = 0; y < n; ++y) {
                    const auto t = TableBySite(seqs, static_cast<std::size_t>(x),
                                               static_cast<std::size_t>(y), weights);
                    TNucPairTable full, summary;
                    CountNucPair(planes, x, y, true, full);
                    CountNucPair(planes, x, y, false, summary);
                    for (std::size_t a = 0; a < 4; ++a)
                        for (std::size_t b = 0; b < 4; ++b)
                            ASSERT_EQ(full.N[a][b], static_cast<double>(t[a][b]))
                                << sites << " sites, " << x << "," << y << " " << a << b;
                    ASSERT_EQ(summary.Identical,
                              static_cast<double>(t[0][0] + t[1][1] + t[2][2] + t[3][3]))
                        << sites << " sites, " << x << "," << y;
                    ASSERT_EQ(summary.P1, static_cast<double>(t[NucA][NucG] + t[NucG][NucA]))
                        << sites << " sites, " << x << "," << y;
                    ASSERT_EQ(summary.P2, static_cast<double>(t[NucT][NucC] + t[NucC][NucT]))
                        << sites << " sites, " << x << "," << y;
                    ASSERT_EQ(summary.Q, full.Q) << sites << " sites, " << x << "," << y;
                }
        }
    }
}

// ---- Amino-acid likelihood ---------------------------------------------------------------

// Cells of random residue pairs of the JTT model, their products and counts,
// laid out as the estimator lays them out.
struct TCells {
    std::size_t Cells, Stride;
    std::vector<std::uint8_t> X, Y;
    std::vector<double> W, Count;

    TCells(std::size_t cells, std::int32_t seed)
        : Cells(cells), Stride((cells + 7) / 8 * 8), X(Stride), Y(Stride), Count(Stride) {
        TRandomState r;
        SetRandomSeed(r, seed);
        for (std::size_t i = 0; i < cells; ++i) {
            const auto a = static_cast<std::uint8_t>(zelk::testing::Ran1Index(r, 20));
            const auto b = static_cast<std::uint8_t>(zelk::testing::Ran1Index(r, 20));
            X[i] = std::min(a, b);
            Y[i] = std::max(a, b);
            Count[i] = 1 + zelk::testing::Ran1Index(r, 30);
        }
        W.assign(distkernels::AminoTerms * Stride, -1.0);
        distkernels::Kernels(TKernelLevel::Plain)
            .AminoCellProducts(AminoJttTable.Vectors[0].data(), X.data(), Y.data(), cells, Stride,
                               W.data());
    }
};

// The eigen terms of JTT at time t (PAM units), without gamma rates.
struct TTerms {
    std::array<double, 20> E0{}, E1{}, E2{};
    explicit TTerms(double t) {
        for (std::size_t k = 0; k < 20; ++k) {
            const double l = AminoJttTable.Values[k];
            E0[k] = std::exp(l * t);
            E1[k] = l * E0[k];
            E2[k] = l * E1[k];
        }
    }
};

TEST_P(KernelLevel, CellProductsAreThePlainProducts) {
    for (const std::size_t cells : {1u, 8u, 9u, 146u, 210u}) {
        const TCells plain(cells, static_cast<std::int32_t>(cells));
        std::vector<double> w(plain.W.size(), -1.0);
        Kernels().AminoCellProducts(AminoJttTable.Vectors[0].data(), plain.X.data(), plain.Y.data(),
                                    cells, plain.Stride, w.data());
        for (std::size_t k = 0; k < distkernels::AminoTerms; ++k)
            for (std::size_t i = 0; i < plain.Stride; ++i) {
                const double expected = i < cells ? AminoJttTable.Vectors[k][plain.X[i]] *
                                                        AminoJttTable.Vectors[k][plain.Y[i]]
                                                  : 0.0;
                ASSERT_EQ(w[k * plain.Stride + i], expected) << cells << " " << k << " " << i;
            }
    }
}

TEST_P(KernelLevel, LikelihoodSumsAreThePlainSums) {
    const auto& plain = distkernels::Kernels(TKernelLevel::Plain);
    for (const std::size_t cells : {1u, 7u, 8u, 9u, 16u, 17u, 25u, 146u, 210u})
        for (const double t : {0.05, 0.5, 10.0, 64.0, 400.0}) {
            const TCells c(cells, 100 + static_cast<std::int32_t>(cells));
            const TTerms e(t);
            double s1 = 0, s2 = 0, p1 = 0, p2 = 0;
            ASSERT_TRUE(Kernels().SumLikelihoodCells(c.W.data(), c.Stride, c.Count.data(), cells,
                                                     e.E0.data(), e.E1.data(), e.E2.data(), &s1,
                                                     &s2));
            ASSERT_TRUE(plain.SumLikelihoodCells(c.W.data(), c.Stride, c.Count.data(), cells,
                                                 e.E0.data(), e.E1.data(), e.E2.data(), &p1, &p2));
            EXPECT_EQ(s1, p1) << cells << " t " << t;
            EXPECT_EQ(s2, p2) << cells << " t " << t;
        }
}

TEST_P(KernelLevel, ACellWithoutAPositiveProbabilityFailsTheSums) {
    const TCells good(21, 5);
    const TTerms e(30.0);
    for (const double bad : {0.0, -1e-3, std::nan("")})
        for (const std::size_t at : {0u, 9u, 20u}) {
            TCells c = good;
            // Term 0 holds the cell's probability at t = infinity: with every
            // other product cleared, f is this value.
            for (std::size_t k = 0; k < distkernels::AminoTerms; ++k)
                c.W[k * c.Stride + at] = k == 0 ? bad : 0.0;
            double s1 = 0, s2 = 0;
            EXPECT_FALSE(Kernels().SumLikelihoodCells(c.W.data(), c.Stride, c.Count.data(), c.Cells,
                                                      e.E0.data(), e.E1.data(), e.E2.data(), &s1,
                                                      &s2))
                << bad << " at " << at;
        }
    // The slots past the cells are cleared (a zero probability): not used.
    double s1 = 0, s2 = 0;
    EXPECT_TRUE(Kernels().SumLikelihoodCells(good.W.data(), good.Stride, good.Count.data(), 21,
                                             e.E0.data(), e.E1.data(), e.E2.data(), &s1, &s2));
    EXPECT_TRUE(std::isfinite(s1) && std::isfinite(s2));
}

TEST(DistanceKernels, TheLevelSetIsCappedAtTheProcessorsHighest) {
    const TKernelLevel max = distkernels::MaxKernelLevel();
    const TKernelLevel before = distkernels::SetKernelLevel(TKernelLevel::Avx512);
    EXPECT_EQ(distkernels::KernelLevel(), max);
    distkernels::SetKernelLevel(TKernelLevel::Plain);
    EXPECT_EQ(distkernels::KernelLevel(), TKernelLevel::Plain);
    EXPECT_EQ(&distkernels::Kernels(TKernelLevel::Avx512), &distkernels::Kernels(max));
    EXPECT_EQ(distkernels::SetKernelLevel(before), TKernelLevel::Plain);
    EXPECT_STREQ(distkernels::KernelLevelName(TKernelLevel::Avx2), "AVX2");
}

} // namespace
} // namespace zelk
