// The fast joining paths (row-minimum caches, pruned scans, fused sweeps)
// against a plain cell-by-cell rendering of the joining scheme, on integer
// matrices full of ties, where only the exact tie rule gives the same tree;
// once for each kernel level the processor runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/trees/TreeSplits.h"
#include "trees/MNeighborJoining.h"
#include "trees/MTreeData.h"
#include "trees/kernels/NJKernels.h"

namespace zelk {
namespace {

// The scheme as written: positions in matrix-row order, sums afresh in
// position order, the pair (0, 1) to start and the last pair of the scan
// winning among equals. With a generator, each pass first shuffles the scan
// order and visits the pairs (order[s], order[t]), t < s, in it.
TTreeData PlainJoin(std::vector<std::vector<double>> d, bool upgma,
                    TRandomState* random = nullptr) {
    const auto N = static_cast<std::int32_t>(d.size());
    TTreeData tree(N, true, false, false);
    std::vector<std::int32_t> idx(N), node(N);
    std::vector<double> size(N, 1.0);
    for (std::int32_t p = 0; p < N; ++p)
        idx[p] = node[p] = p;
    const auto at = [&](std::int32_t a, std::int32_t b) -> double& {
        return d[std::max(idx[a], idx[b])][std::min(idx[a], idx[b])];
    };
    for (std::int32_t n = N; n >= 2; --n) {
        std::vector<double> R(n, 0.0);
        for (std::int32_t a = 0; a < n; ++a)
            for (std::int32_t b = 0; b < n; ++b)
                if (b != a)
                    R[a] += at(a, b);
        const double m = n - 2;
        const auto crit = [&](std::int32_t a, std::int32_t b) {
            return upgma ? at(a, b) : m * at(a, b) - R[a] - R[b];
        };
        std::vector<std::int32_t> order(n);
        for (std::int32_t k = 0; k < n; ++k)
            order[k] = k;
        if (random)
            for (std::int32_t k = 0; k < n; ++k)
                std::swap(order[k], order[k + RandomIndex(*random, n - k)]);
        double best = crit(order[0], order[1]);
        std::int32_t i = std::min(order[0], order[1]), j = std::max(order[0], order[1]);
        for (std::int32_t s = 1; s < n; ++s)
            for (std::int32_t t = 0; t < s; ++t)
                if (crit(order[s], order[t]) <= best) {
                    best = crit(order[s], order[t]);
                    i = std::min(order[s], order[t]);
                    j = std::max(order[s], order[t]);
                }
        const double dij = at(i, j);
        tree.SetNode(N - n, node[i], node[j]);
        if (upgma || n == 2) {
            tree.SetBLen(node[i], dij / 2);
            tree.SetBLen(node[j], dij / 2);
        } else {
            tree.SetBLen(node[i], (m * dij + R[i] - R[j]) / m / 2);
            tree.SetBLen(node[j], (m * dij - R[i] + R[j]) / m / 2);
        }
        for (std::int32_t k = 0; k < n; ++k)
            if (k != i && k != j)
                at(i, k) = upgma ? (size[i] * at(i, k) + size[j] * at(j, k)) / (size[i] + size[j])
                                 : (at(i, k) + at(j, k) - dij) / 2;
        size[i] += size[j];
        node[i] = 2 * N - n;
        idx.erase(idx.begin() + j);
        node.erase(node.begin() + j);
        size.erase(size.begin() + j);
    }
    if (upgma)
        for (std::int32_t x = 2 * N - 3; x >= N; --x)
            tree.SetBLen(x, tree.GetBLen(x) - tree.GetBLen(tree.GetNode(x - N).des1));
    return tree;
}

std::vector<std::vector<double>> TiedRows(std::int32_t n, unsigned seed, int levels) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> dist(1, levels);
    std::vector<std::vector<double>> rows(n, std::vector<double>(n, 0.0));
    for (std::int32_t i = 1; i < n; ++i)
        for (std::int32_t j = 0; j < i; ++j)
            rows[i][j] = rows[j][i] = dist(gen);
    return rows;
}

// The kernel levels of this processor, plain first.
std::vector<nj::TKernelLevel> MachineLevels() {
    std::vector<nj::TKernelLevel> levels;
    for (int k = 0; k <= static_cast<int>(nj::MaxKernelLevel()); ++k)
        levels.push_back(static_cast<nj::TKernelLevel>(k));
    return levels;
}

// Runs each test at one kernel level and puts the setting back.
class JoiningTies : public ::testing::TestWithParam<nj::TKernelLevel> {
protected:
    void SetUp() override {
        FBefore = nj::SetKernelLevel(GetParam());
        ASSERT_EQ(nj::KernelLevel(), GetParam());
    }
    void TearDown() override { nj::SetKernelLevel(FBefore); }

private:
    nj::TKernelLevel FBefore = nj::TKernelLevel::Plain;
};

TEST_P(JoiningTies, FastPathsPickThePlainScansPairs) {
    for (const bool upgma : {false, true})
        for (const std::int32_t n : {5, 9, 17, 30})
            for (unsigned seed = 1; seed <= 12; ++seed)
                for (const int levels : {2, 4}) {
                    const auto rows = TiedRows(n, seed * 31 + n, levels);
                    const TTreeData want = PlainJoin(rows, upgma);
                    auto d = testing::MatrixOf(rows);
                    TTreeData got(n, true, false, false);
                    JoinClusters(got, d, upgma ? TJoinMethod::UPGMA : TJoinMethod::NJ, false,
                                 nullptr);
                    ASSERT_EQ(got.Nodes(), want.Nodes())
                        << (upgma ? "upgma" : "nj") << " n " << n << " seed " << seed;
                    EXPECT_EQ(got.BLens(), want.BLens()) << n << " " << seed;
                    EXPECT_EQ(testing::RowsOf(d), rows);
                }
}

// Random tie-breaks: the same generator state gives the plain shuffled
// scan's pairs, and leaves the generator where that scan leaves it. Few
// levels make ties everywhere; many levels make a near tie-free matrix whose
// rows can be passed over; huge distances overflow the criteria.
// The bit patterns of lengths, so that overflowed ones (NaN) compare too.
std::vector<std::uint64_t> Bits(const std::vector<double>& values) {
    std::vector<std::uint64_t> bits(values.size());
    std::memcpy(bits.data(), values.data(), values.size() * sizeof(double));
    return bits;
}

TEST_P(JoiningTies, ShuffledScansPickThePlainShuffledScansPairs) {
    for (const bool upgma : {false, true})
        for (const std::int32_t n : {3, 5, 9, 17, 30, 61})
            for (unsigned seed = 1; seed <= 8; ++seed)
                for (const int levels : {1, 2, 4, 1000}) {
                    auto rows = TiedRows(n, seed * 37 + n, levels);
                    if (levels == 1000 && seed == 8)
                        for (auto& row : rows)
                            for (double& v : row)
                                v *= 1e305;
                    // Huge distances of alternating sign: the sums stay
                    // finite while the criteria overflow.
                    if (levels == 2 && seed == 8)
                        for (std::int32_t a = 0; a < n; ++a)
                            for (std::int32_t b = 0; b < n; ++b)
                                if (a != b)
                                    rows[a][b] = (a + b) % 2 ? 1.5e308 : -1.5e308;
                    TRandomState a, b;
                    SetRandomSeed(a, static_cast<std::int32_t>(seed));
                    SetRandomSeed(b, static_cast<std::int32_t>(seed));
                    const TTreeData want = PlainJoin(rows, upgma, &a);
                    auto d = testing::MatrixOf(rows);
                    TTreeData got(n, true, false, false);
                    JoinClusters(got, d, upgma ? TJoinMethod::UPGMA : TJoinMethod::NJ, true, &b);
                    ASSERT_EQ(got.Nodes(), want.Nodes())
                        << (upgma ? "upgma" : "nj") << " n " << n << " seed " << seed << " levels "
                        << levels;
                    EXPECT_EQ(Bits(got.BLens()), Bits(want.BLens())) << n << " " << seed;
                    EXPECT_EQ(Ran1(a), Ran1(b));
                    EXPECT_EQ(testing::RowsOf(d), rows);
                }
}

// A progress call that throws mid-way leaves the caller's matrix as it was:
// the joining works in its lower triangle, which is put back on the way out.
TEST_P(JoiningTies, MatrixComesBackWholeWhenProgressThrows) {
    const auto rows = TiedRows(12, 7, 4);
    for (const TJoinMethod method : {TJoinMethod::NJ, TJoinMethod::LambdaNJ, TJoinMethod::UPGMA})
        for (const std::int32_t stopAt : {12, 8, 3}) {
            auto d = testing::MatrixOf(rows);
            TTreeData tree(12, true, false, false);
            // The k-th report (1-based) follows the join of 13 - k clusters.
            const TProgressFunc progress = [stopAt, k = 0](std::int32_t,
                                                           const std::string&) mutable -> bool {
                if (12 - k++ == stopAt)
                    throw std::runtime_error("display gone");
                return false;
            };
            EXPECT_THROW(JoinClusters(tree, d, method, false, nullptr, progress),
                         std::runtime_error);
            EXPECT_EQ(testing::RowsOf(d), rows) << static_cast<int>(method) << " " << stopAt;
        }
}

// Matrices far from a tree, where the scans' row bounds must hold to the
// last rounding: distances of random points, of points on a small lattice
// (many criteria equal or a rounding apart), and of magnitudes from 1e-6 to
// 1e6, some negative.
enum class TNoise { Euclidean, Lattice, Spread };

std::vector<std::vector<double>> NoisyRows(TNoise kind, std::int32_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<std::vector<double>> rows(n, std::vector<double>(n, 0.0));
    std::normal_distribution<double> normal;
    std::uniform_int_distribution<int> grid(0, 4);
    std::vector<std::vector<double>> points(n,
                                            std::vector<double>(kind == TNoise::Lattice ? 3 : 10));
    for (auto& point : points)
        for (double& x : point)
            x = kind == TNoise::Lattice ? grid(gen) : normal(gen);
    for (std::int32_t i = 1; i < n; ++i)
        for (std::int32_t j = 0; j < i; ++j) {
            double v = 0;
            if (kind == TNoise::Spread) {
                v = std::exp(4.6 * normal(gen)) * (gen() % 8 == 0 ? -1 : 1);
            } else {
                for (std::size_t k = 0; k < points[i].size(); ++k)
                    v += (points[i][k] - points[j][k]) * (points[i][k] - points[j][k]);
                v = std::sqrt(v);
            }
            rows[i][j] = rows[j][i] = v;
        }
    return rows;
}

TEST_P(JoiningTies, NoisyMatricesGiveThePlainScansTrees) {
    for (const TNoise kind : {TNoise::Euclidean, TNoise::Lattice, TNoise::Spread})
        for (const std::int32_t n : {12, 40, 130})
            for (unsigned seed = 1; seed <= 3; ++seed)
                for (const bool shuffled : {false, true}) {
                    const auto rows = NoisyRows(kind, n, seed * 41 + n);
                    TRandomState a, b;
                    SetRandomSeed(a, static_cast<std::int32_t>(seed));
                    SetRandomSeed(b, static_cast<std::int32_t>(seed));
                    const TTreeData want = PlainJoin(rows, false, shuffled ? &a : nullptr);
                    auto d = testing::MatrixOf(rows);
                    TTreeData got(n, true, false, false);
                    JoinClusters(got, d, TJoinMethod::NJ, shuffled, shuffled ? &b : nullptr);
                    ASSERT_EQ(got.Nodes(), want.Nodes())
                        << static_cast<int>(kind) << " n " << n << " seed " << seed << " shuffled "
                        << shuffled;
                    EXPECT_EQ(Bits(got.BLens()), Bits(want.BLens())) << n << " " << seed;
                }
}

INSTANTIATE_TEST_SUITE_P(Levels, JoiningTies, ::testing::ValuesIn(MachineLevels()),
                         [](const ::testing::TestParamInfo<nj::TKernelLevel>& info) {
                             return std::string(info.param == nj::TKernelLevel::Plain ? "Plain"
                                                : info.param == nj::TKernelLevel::Avx ? "Avx"
                                                                                      : "Avx512");
                         });

TEST(KernelLevels, TheSettingIsCappedAtTheProcessorsLevel) {
    const nj::TKernelLevel before = nj::SetKernelLevel(nj::TKernelLevel::Avx512);
    EXPECT_EQ(nj::KernelLevel(), nj::MaxKernelLevel());
    nj::SetKernelLevel(nj::TKernelLevel::Plain);
    EXPECT_EQ(nj::KernelLevel(), nj::TKernelLevel::Plain);
    EXPECT_EQ(nj::SetKernelLevel(before), nj::TKernelLevel::Plain);
}

} // namespace
} // namespace zelk
