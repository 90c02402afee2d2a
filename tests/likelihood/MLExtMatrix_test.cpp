/*
 * Checks the long double matrix routines on small matrices: inversion, the Jacobi solver for
 * symmetric matrices, the general eigenvalue solver, and the products and scalar helpers they are
 * used with. Index ranges are inclusive, so 0 to n - 1 covers a matrix of order n. The inversion
 * and the solvers return 0 on success, and the inversion returns -1 for a singular matrix.
 * Expected values are stored R results or small cases worked by hand; where the order of the
 * eigenvalues is not fixed, the tests sort before they compare.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/ZelkUtils_NV.h"
#include "likelihood/MLExtMatrix.h"
#include "tests/likelihood/ModelTestSupport.h"

namespace zelk {
namespace {

using test::Oracle;

// Entry (i, j) is read from position i * n + j, so with n = 4 entry (1, 2) is v[6]. The vector
// must hold at least n * n values.
TExtendedMatrix FromRowMajor(const std::vector<double>& v, std::int32_t n) {
    TExtendedMatrix m(n);
    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t j = 0; j < n; ++j)
            m[i][j] = v[static_cast<std::size_t>(i * n + j)];
    return m;
}

TEST(MLExtMatrix, InverseOfTheIdentityIsTheIdentity) {
    TExtendedMatrix a(5);
    a.SetIdentity(0, 4);
    TExtendedMatrix inv(5);
    ASSERT_EQ(InvertExtMatrix(a, 0, 4, inv), 0);
    for (std::int32_t i = 0; i < 5; ++i)
        for (std::int32_t j = 0; j < 5; ++j)
            EXPECT_EQ(inv[i][j], i == j ? 1.0L : 0.0L);
}

TEST(MLExtMatrix, InverseTimesMatrixIsTheIdentityAndTheInputStays) {
    const TExtendedMatrix a = FromRowMajor(Oracle("gtr.q"), 4);
    TExtendedMatrix b = a;
    b[0][0] += 1.0L; // Q itself is singular (rows sum to 0)
    // A copy to compare with afterwards: the inversion has to work on storage of its own and leave
    // its input unchanged to the last bit.
    const TExtendedMatrix keep = b;
    TExtendedMatrix inv(4);
    ASSERT_EQ(InvertExtMatrix(b, 0, 3, inv), 0);
    for (std::int32_t i = 0; i < 4; ++i)
        for (std::int32_t j = 0; j < 4; ++j) {
            long double s = 0.0L;
            for (std::int32_t k = 0; k < 4; ++k)
                s += b[i][k] * inv[k][j];
            EXPECT_NEAR(static_cast<double>(s), i == j ? 1.0 : 0.0, 1e-15);
            EXPECT_EQ(b[i][j], keep[i][j]);
        }
}

TEST(MLExtMatrix, SingularMatricesAreReported) {
    TExtendedMatrix twoEqualRows(3);
    // Subtracting the first row from the second leaves a row of zeros, so no pivot can be found
    // for it.
    const long double rows[3][3] = {{1, 2, 3}, {1, 2, 3}, {0, 1, 5}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            twoEqualRows[i][j] = rows[i][j];
    TExtendedMatrix inv(3);
    EXPECT_EQ(InvertExtMatrix(twoEqualRows, 0, 2, inv), -1);
    // A rate matrix (rows sum to zero) is singular too.
    const TExtendedMatrix q = FromRowMajor(Oracle("gtr.q"), 4);
    TExtendedMatrix qinv(4);
    EXPECT_EQ(InvertExtMatrix(q, 0, 3, qinv), -1);
}

TEST(MLExtMatrix, JacobiMatchesREigenOnASymmetricMatrix) {
    TExtendedMatrix a = FromRowMajor(Oracle("sym.matrix"), 4);
    TExtendedMatrix v(4);
    std::vector<long double> d(4);
    ASSERT_EQ(JacobiEigen(a, 0, 3, 100, v, d, 1e-13L), 0);
    const auto& values = Oracle("sym.values");
    const auto& vectors = Oracle("sym.vectors");
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(static_cast<double>(d[k]), values[k], 1e-12);
    // An eigenvector is fixed only up to its sign, so comparing entries works just because the
    // solver settles both the order and the sign. Component i of vector k is stored at i * 4 + k.
    for (std::int32_t i = 0; i < 4; ++i)
        for (std::int32_t k = 0; k < 4; ++k)
            EXPECT_NEAR(static_cast<double>(v[i][k]), vectors[static_cast<std::size_t>(i * 4 + k)],
                        1e-12);
}

TEST(MLExtMatrix, JacobiWithEqualDiagonalRotatesByFortyFiveDegrees) {
    TExtendedMatrix a(2);
    a[0][0] = 2.0L;
    a[1][1] = 2.0L;
    // The eigenvalues are 2 + 0.5 and 2 - 0.5. The vector (1, -1) gives 2 + 0.5 = 2.5 and comes
    // first; (1, 1) gives 2 - 0.5 = 1.5. Equal diagonal entries make the usual angle formula
    // divide by zero, so the solver needs an answer for that case.
    a[0][1] = a[1][0] = -0.5L;
    TExtendedMatrix v(2);
    std::vector<long double> d(2);
    ASSERT_EQ(JacobiEigen(a, 0, 1, 100, v, d, 1e-13L), 0);
    EXPECT_NEAR(static_cast<double>(d[0]), 2.5, 1e-18);
    EXPECT_NEAR(static_cast<double>(d[1]), 1.5, 1e-18);
    const double c = 1.0 / std::sqrt(2.0);
    // Descending order, and every first component non-negative.
    EXPECT_NEAR(static_cast<double>(v[0][0]), c, 1e-15);
    EXPECT_NEAR(static_cast<double>(v[1][0]), -c, 1e-15);
    EXPECT_NEAR(static_cast<double>(v[0][1]), c, 1e-15);
    EXPECT_NEAR(static_cast<double>(v[1][1]), c, 1e-15);
}

TEST(MLExtMatrix, JacobiLeavesADiagonalMatrixUnrotated) {
    TExtendedMatrix a(3);
    a[0][0] = 1.0L;
    a[1][1] = 3.0L;
    a[2][2] = 2.0L;
    TExtendedMatrix v(3);
    std::vector<long double> d(3);
    ASSERT_EQ(JacobiEigen(a, 0, 2, 100, v, d, 1e-13L), 0);
    // Compared exactly, since without a rotation there is no rounding. The diagonal 1, 3, 2 is
    // only sorted, so the first column must be the unit vector of index 1.
    EXPECT_EQ(d, (std::vector<long double>{3.0L, 2.0L, 1.0L}));
    // Columns of the identity, reordered with the values.
    EXPECT_EQ(v[1][0], 1.0L);
    EXPECT_EQ(v[2][1], 1.0L);
    EXPECT_EQ(v[0][2], 1.0L);
}

TEST(MLExtMatrix, GeneralSolverMatchesREigenAndItsVectorsSatisfyAzEqualsLambdaZ) {
    const TExtendedMatrix q = FromRowMajor(Oracle("gtr.q"), 4);
    // The solver gets a copy, because the unchanged matrix is needed below to multiply the
    // vectors.
    TExtendedMatrix a = q;
    TExtendedMatrix z(4);
    std::vector<TExtComplex> ev(4);
    ASSERT_EQ(EigenDecompose(a, 0, 3, ev, z), 0);
    std::vector<double> re;
    for (std::int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(ev[static_cast<std::size_t>(k)].Im, 0.0L);
        re.push_back(static_cast<double>(ev[static_cast<std::size_t>(k)].Re));
        // Row i of A times vector k must equal the eigenvalue times component i. This holds for
        // any length or sign of the vector, so it needs no stored vectors.
        for (std::int32_t i = 0; i < 4; ++i) {
            long double az = 0.0L;
            for (std::int32_t j = 0; j < 4; ++j)
                az += q[i][j] * z[j][k];
            EXPECT_NEAR(static_cast<double>(az),
                        static_cast<double>(ev[static_cast<std::size_t>(k)].Re * z[i][k]), 1e-15);
        }
    }
    // Sorting through reverse iterators puts the largest value first, the order of the stored
    // values.
    std::sort(re.rbegin(), re.rend());
    const auto& values = Oracle("gtr.q.values");
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(re[k], values[k], 1e-12);
}

TEST(MLExtMatrix, GeneralSolverIsolatesTheValuesOfADiagonalMatrix) {
    TExtendedMatrix a(4);
    const long double diag[4] = {-1.5L, 0.25L, 3.0L, 0.0L};
    for (int i = 0; i < 4; ++i)
        a[i][i] = diag[i];
    TExtendedMatrix z(4);
    std::vector<TExtComplex> ev(4);
    ASSERT_EQ(EigenDecompose(a, 0, 3, ev, z), 0);
    std::vector<long double> got;
    for (const auto& e : ev) {
        EXPECT_EQ(e.Im, 0.0L);
        got.push_back(e.Re);
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<long double>{-1.5L, 0.0L, 0.25L, 3.0L}));
    // The eigenvectors are unit vectors.
    for (std::int32_t k = 0; k < 4; ++k) {
        long double norm = 0.0L;
        for (std::int32_t i = 0; i < 4; ++i)
            norm += std::fabs(z[i][k]);
        // With absolute values adding up to exactly 1, as for a column with a single entry of 1 or
        // -1, no rounding can have crept in.
        EXPECT_EQ(norm, 1.0L);
    }
}

TEST(MLExtMatrix, ARotationBlockGivesAComplexConjugatePair) {
    TExtendedMatrix a = FromRowMajor(Oracle("rot.matrix"), 3);
    TExtendedMatrix z(3);
    std::vector<TExtComplex> ev(3);
    ASSERT_EQ(EigenDecompose(a, 0, 2, ev, z), 0);
    std::vector<std::pair<double, double>> got;
    for (const auto& e : ev)
        got.emplace_back(static_cast<double>(e.Re), static_cast<double>(e.Im));
    // Pairs sort by real part and then by imaginary part, so 1 - 2i comes before 1 + 2i, and 3 is
    // last.
    std::sort(got.begin(), got.end());
    // R: 3, 1 + 2i, 1 - 2i.
    EXPECT_NEAR(got[0].first, 1.0, 1e-15);
    EXPECT_NEAR(got[0].second, -2.0, 1e-15);
    EXPECT_NEAR(got[1].first, 1.0, 1e-15);
    EXPECT_NEAR(got[1].second, 2.0, 1e-15);
    EXPECT_NEAR(got[2].first, 3.0, 1e-15);
    EXPECT_NEAR(got[2].second, 0.0, 1e-15);
}

TEST(MLExtMatrix, HelpersFollowTheirSignAndScaleRules) {
    EXPECT_EQ(Hypot(0.0L, 0.0L), 0.0L);
    EXPECT_NEAR(static_cast<double>(Hypot(3.0L, -4.0L)), 5.0, 1e-18);
    // Zero counts as positive, both here and as the second argument of SignTransfer, which puts
    // that argument's sign on the size of the first: (-3, 0) gives 3.
    EXPECT_EQ(SignOf(0.0L), 1.0L);
    EXPECT_EQ(SignOf(-2.0L), -1.0L);
    EXPECT_EQ(SignTransfer(-3.0L, 0.0L), 3.0L);
    EXPECT_EQ(SignTransfer(3.0L, -1.0L), -3.0L);
    // Multiplying both parts by 3 + 4i gives (-5 + 10i) / 25.
    long double cr = 0.0L, ci = 0.0L;
    ComplexDivide(1.0L, 2.0L, 3.0L, -4.0L, cr, ci); // (1 + 2i) / (3 - 4i) = -0.2 + 0.4i
    EXPECT_NEAR(static_cast<double>(cr), -0.2, 1e-18);
    EXPECT_NEAR(static_cast<double>(ci), 0.4, 1e-18);
}

TEST(MLExtMatrix, ProductsWithMatricesAndDiagonalsOverARange) {
    TExtendedMatrix a(3), b(3), r(3);
    for (std::int32_t i = 0; i < 3; ++i)
        for (std::int32_t j = 0; j < 3; ++j) {
            a[i][j] = i * 3 + j + 1; // 1..9
            b[i][j] = (i == j) ? 2.0L : (j - i);
        }
    MultiplyExtMatrices(a, b, r, 0, 2);
    // Row 0 of A times B: (1, 2, 3) x [[2, 1, 2], [-1, 2, 1], [-2, -1, 2]].
    EXPECT_EQ(r[0][0], 1 * 2 + 2 * -1 + 3 * -2);
    EXPECT_EQ(r[0][1], 1 * 1 + 2 * 2 + 3 * -1);
    EXPECT_EQ(r[2][2], 7 * 2 + 8 * 1 + 9 * 2);
    // Over 1..2 only: the rest of R keeps its values.
    TExtendedMatrix s(3);
    s[0][0] = 42;
    MultiplyExtMatrices(a, b, s, 1, 2);
    EXPECT_EQ(s[0][0], 42);
    // The range limits the summed index too: 10 - 6 = 4. The term for index 0, 4 * 1, is left out;
    // the full product would give 8.
    EXPECT_EQ(s[1][1], 5 * 2 + 6 * -1);
    const std::vector<long double> d = {2, 3, 5};
    // A diagonal on the left scales rows, so entry (1, 2) takes d[1] = 3 and becomes 18; on the
    // right it scales columns, so the entry takes d[2] = 5 and becomes 30.
    DiagTimesMatrix(d, a, r, 0, 2);
    EXPECT_EQ(r[1][2], 3 * 6);
    MatrixTimesDiag(a, d, r, 0, 2);
    EXPECT_EQ(r[1][2], 6 * 5);
    // The product cannot overwrite an operand.
    EXPECT_THROW(MultiplyExtMatrices(a, b, a, 0, 2), Exception);
}

} // namespace
} // namespace zelk
