/*
 * Dense linear algebra in long double on the block of a matrix whose row and column indices run
 * from lo to hi, both ends included. Besides copies, products and swaps it offers inversion, a
 * Jacobi eigen solver for symmetric matrices, and EigenDecompose for general real ones.
 * EigenDecompose passes one matrix in place through Balance, Elmhes, Eltran, Hqr2 and BalanceBack,
 * which also share the scale and perm arrays and the bounds low..igh. Their order is fixed: Eltran
 * must read the multipliers Elmhes leaves below the subdiagonal before Hqr2 clears them. The two
 * eigen solvers destroy their input, and numerical failure is reported by a negative return value,
 * not by an exception.
 */
#include "likelihood/MLExtMatrix.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/ZelkUtils_NV.h"

namespace zelk {

namespace {

long double Abs(long double x) {
    return x < 0.0L ? -x : x;
}

} // namespace

// Zeroes the whole storage, unlike the functions below, which touch just the block lo..hi.
void TExtendedMatrix::Clear() {
    std::fill(FData.begin(), FData.end(), 0.0L);
}

// Entries outside lo..hi keep their old values, so a caller that later uses a wider range must set
// those itself.
void TExtendedMatrix::SetIdentity(std::int32_t lo, std::int32_t hi) {
    for (std::int32_t i = lo; i <= hi; ++i)
        for (std::int32_t j = lo; j <= hi; ++j)
            (*this)[i][j] = i == j ? 1.0L : 0.0L;
}

void CopyExtMatrix(TExtendedMatrix& dst, const TExtendedMatrix& src, std::int32_t lo,
                   std::int32_t hi) {
    for (std::int32_t i = lo; i <= hi; ++i)
        for (std::int32_t j = lo; j <= hi; ++j)
            dst[i][j] = src[i][j];
}

void MultiplyExtMatrices(const TExtendedMatrix& a, const TExtendedMatrix& b, TExtendedMatrix& r,
                         std::int32_t lo, std::int32_t hi) {
    // Entries of r are written while later sums still need the old rows and columns of a and b, so
    // an aliased result would corrupt the product.
    if (&r == &a || &r == &b)
        throw Exception("The product of two matrices cannot be written over one of them.");
    for (std::int32_t i = lo; i <= hi; ++i)
        for (std::int32_t j = lo; j <= hi; ++j) {
            long double sum = 0.0L;
            for (std::int32_t k = lo; k <= hi; ++k)
                sum += a[i][k] * b[k][j];
            r[i][j] = sum;
        }
}

// Scales row i of b by d[i]. The span is indexed by the matrix index itself, not from lo, so it
// needs at least hi + 1 elements. As an entry depends just on the same entry of b, r may be b.
void DiagTimesMatrix(std::span<const long double> d, const TExtendedMatrix& b, TExtendedMatrix& r,
                     std::int32_t lo, std::int32_t hi) {
    for (std::int32_t i = lo; i <= hi; ++i)
        for (std::int32_t j = lo; j <= hi; ++j)
            r[i][j] = d[static_cast<std::size_t>(i)] * b[i][j];
}

// Scales column j of a by d[j]; the same indexing of d and the same freedom to write over the
// input hold as in DiagTimesMatrix.
void MatrixTimesDiag(const TExtendedMatrix& a, std::span<const long double> d, TExtendedMatrix& r,
                     std::int32_t lo, std::int32_t hi) {
    for (std::int32_t i = lo; i <= hi; ++i)
        for (std::int32_t j = lo; j <= hi; ++j)
            r[i][j] = a[i][j] * d[static_cast<std::size_t>(j)];
}

// Swaps just rows lo..hi of the two columns; a and b may be equal, which changes nothing.
void SwapExtColumns(std::int32_t a, std::int32_t b, TExtendedMatrix& m, std::int32_t lo,
                    std::int32_t hi) {
    for (std::int32_t i = lo; i <= hi; ++i)
        std::swap(m[i][a], m[i][b]);
}

void SwapExtRows(std::int32_t a, std::int32_t b, TExtendedMatrix& m, std::int32_t lo,
                 std::int32_t hi) {
    for (std::int32_t j = lo; j <= hi; ++j)
        std::swap(m[a][j], m[b][j]);
}

// Takes the larger magnitude out of the root, so the squares cannot overflow when the result
// itself fits. Hypot(3, 4) gives 4 * sqrt(1 + 0.75 * 0.75) = 4 * 1.25 = 5.
long double Hypot(long double a, long double b) {
    const long double x = Abs(a);
    const long double y = Abs(b);
    if (x > y)
        return x * std::sqrt(1.0L + (y / x) * (y / x));
    // Reached with y >= x, so y is zero only when both are; without this exit the quotient below
    // would be 0 / 0.
    if (y == 0.0L)
        return 0.0L;
    return y * std::sqrt(1.0L + (x / y) * (x / y));
}

// Computes (ar + i ai) / (br + i bi), first dividing both by |br| + |bi| so that the squares
// neither overflow nor vanish needlessly. For (1 + 2i) / (3 + 4i) the scale is 7, the scaled s is
// 25/49, and the result is 0.44 + 0.08i. The divisor must not be zero. Inputs come by value, so cr
// and ci may refer to the places the inputs were read from, as Hqr2 does.
void ComplexDivide(long double ar, long double ai, long double br, long double bi, long double& cr,
                   long double& ci) {
    long double s = Abs(br) + Abs(bi);
    const long double ars = ar / s;
    const long double ais = ai / s;
    const long double brs = br / s;
    const long double bis = bi / s;
    s = brs * brs + bis * bis;
    cr = (ars * brs + ais * bis) / s;
    ci = (ais * brs - ars * bis) / s;
}

// Gauss-Jordan elimination in place with full pivoting. The swaps that bring each pivot to the
// diagonal are recorded and undone at the end. For diag(2, 4) the first pivot is 4, the swapped
// matrix inverts to diag(0.25, 0.5), and undoing the swaps gives diag(0.5, 0.25). Returns 0, or -1
// when no usable pivot is left; ainv then holds a half-reduced matrix.
std::int32_t InvertExtMatrix(const TExtendedMatrix& a, std::int32_t lo, std::int32_t hi,
                             TExtendedMatrix& ainv) {
    CopyExtMatrix(ainv, a, lo, hi);
    const auto size = static_cast<std::size_t>(hi + 1);
    std::vector<std::int32_t> pivotRow(size, 0);
    std::vector<std::int32_t> pivotCol(size, 0);
    std::vector<long double> w(size, 0.0L);
    for (std::int32_t c = lo; c <= hi; ++c) {
        std::int32_t pr = c;
        std::int32_t pc = c;
        // The search covers only the rows and columns from c on, since the earlier ones already
        // hold finished pivots.
        long double best = Abs(ainv[c][c]);
        for (std::int32_t i = c; i <= hi; ++i)
            for (std::int32_t j = c; j <= hi; ++j)
                if (Abs(ainv[i][j]) > best) {
                    best = Abs(ainv[i][j]);
                    pr = i;
                    pc = j;
                }
        // The threshold is absolute, not relative to the size of the entries, so scaling a matrix
        // down can turn an accepted one into a rejected one.
        if (best < 1.42108e-14L)
            return -1;
        pivotRow[static_cast<std::size_t>(c)] = pr;
        pivotCol[static_cast<std::size_t>(c)] = pc;
        if (pr != c)
            SwapExtRows(pr, c, ainv, lo, hi);
        if (pc != c)
            SwapExtColumns(pc, c, ainv, lo, hi);
        const long double pivot = ainv[c][c];
        // Column c is saved in w and replaced by the unit column, so the storage freed by the
        // elimination collects the inverse and no second matrix is needed.
        for (std::int32_t d = lo; d <= hi; ++d) {
            w[static_cast<std::size_t>(d)] = d == c ? 0.0L : ainv[d][c];
            ainv[d][c] = 0.0L;
        }
        // The 1 must be in place before the row is divided, so that the pivot position ends up as
        // 1 / pivot.
        ainv[c][c] = 1.0L;
        for (std::int32_t j = lo; j <= hi; ++j)
            ainv[c][j] /= pivot;
        for (std::int32_t d = lo; d <= hi; ++d) {
            if (d == c)
                continue;
            // Subtracting f times the scaled pivot row clears the old column c in row d; a zero
            // factor would change nothing and is skipped.
            const long double f = w[static_cast<std::size_t>(d)];
            if (f != 0.0L)
                for (std::int32_t j = lo; j <= hi; ++j)
                    ainv[d][j] -= f * ainv[c][j];
        }
    }
    // The swaps are undone last to first. A column swap of the matrix is a row swap of its
    // inverse, hence pivotCol drives row swaps here and pivotRow drives column swaps in the next
    // loop.
    for (std::int32_t d = hi; d >= lo; --d) {
        const std::int32_t r = pivotCol[static_cast<std::size_t>(d)];
        if (r != d)
            SwapExtRows(r, d, ainv, lo, hi);
    }
    for (std::int32_t e = hi; e >= lo; --e) {
        const std::int32_t r = pivotRow[static_cast<std::size_t>(e)];
        if (r != e)
            SwapExtColumns(r, e, ainv, lo, hi);
    }
    return 0;
}

// Repeatedly rotates away the largest off-diagonal entry of a symmetric matrix, collecting the
// rotations in v. Only the diagonal and the upper triangle of a are used. On return d holds the
// eigenvalues in descending order, and column j of v is the eigenvector of d[j]. Returns 0, or -2
// when maxRotations is exceeded; d and v are then still filled and sorted, but hold the
// approximation reached so far.
std::int32_t JacobiEigen(TExtendedMatrix& a, std::int32_t lo, std::int32_t hi,
                         std::int32_t maxRotations, TExtendedMatrix& v, std::span<long double> d,
                         long double tol) {
    v.SetIdentity(lo, hi);
    long double s = 0.0L;
    long double offDiag = 0.0L;
    for (std::int32_t i = lo; i <= hi; ++i) {
        s += a[i][i] * a[i][i];
        for (std::int32_t j = i + 1; j <= hi; ++j)
            offDiag += a[i][j] * a[i][j];
    }
    // The sum of squares of the full symmetric matrix, which rotations leave unchanged. The
    // diagonal's share s grows towards it, so their ratio measures convergence without summing
    // again.
    const long double total = s + 2.0L * offDiag;
    // Upper-triangle access to the symmetric matrix.
    auto at = [&a](std::int32_t i, std::int32_t j) -> long double& {
        return i < j ? a[i][j] : a[j][i];
    };
    std::int32_t result = 0;
    std::int32_t rotations = 0;
    bool converged = false;
    constexpr long double eps = std::numeric_limits<long double>::epsilon();
    constexpr long double roundingLevel = eps * eps;
    // A block of size one has no off-diagonal entry, and a[lo][lo + 1] would lie outside it.
    while (hi > lo) {
        std::int32_t p = lo;
        std::int32_t q = lo + 1;
        long double best = Abs(a[p][q]);
        for (std::int32_t i = lo; i <= hi; ++i)
            for (std::int32_t j = i + 1; j <= hi; ++j)
                if (Abs(a[i][j]) > best) {
                    best = Abs(a[i][j]);
                    p = i;
                    q = j;
                }
        // Nothing left above the diagonal: no rotation exists (and none is
        // needed). Once the sums agree to the tolerance, the rotations go on
        // until what is left above the diagonal is at the rounding level: the
        // sums alone leave the eigenvectors off by the square root of the
        // tolerance.
        if (best == 0.0L || (converged && best * best <= roundingLevel * s))
            break;
        const long double apq = a[p][q];
        const long double delta = a[p][p] - a[q][q];
        long double c = 0.0L;
        long double sn = 0.0L;
        // The angle satisfies tan(2 angle) = 2 apq / (app - aqq). Taking |delta| for m keeps c at
        // or above sqrt(1/2), so the smaller rotation is chosen and the division by c is well
        // behaved.
        if (delta != 0.0L) {
            const long double k = SignOf(delta) * 2.0L * apq;
            const long double m = Abs(delta);
            const long double r = Hypot(k, m);
            c = std::sqrt((m / r + 1.0L) * 0.5L);
            sn = k * 0.5L / (c * r);
        } else {
            // Equal diagonal entries need a 45 degree turn. With app = aqq = 2 and apq = 1 the new
            // diagonal is 3 and 1, and s grows from 8 to 10, which equals total.
            c = 1.0L / std::sqrt(2.0L);
            sn = SignOf(apq) * c;
        }
        for (std::int32_t r = lo; r <= hi; ++r) {
            // The old value is kept because both new entries are built from both old ones.
            const long double vp = v[r][p];
            v[r][p] = sn * v[r][q] + c * vp;
            v[r][q] = c * v[r][q] - sn * vp;
        }
        for (std::int32_t r = lo; r <= hi; ++r) {
            if (r == p || r == q)
                continue;
            // Rows and columns p and q change together by symmetry; going through at updates the
            // single stored copy, whichever side of the diagonal r falls on.
            long double& arp = at(r, p);
            long double& arq = at(r, q);
            const long double old = arp;
            arp = sn * arq + c * old;
            arq = c * arq - sn * old;
        }
        // The rotation moves exactly this amount from the two mirrored off-diagonal entries to the
        // diagonal. It has to use apq as it was before the rotation.
        s += 2.0L * apq * apq;
        const long double app = a[p][p];
        const long double aqq = a[q][q];
        a[p][p] = sn * sn * aqq + c * c * app + 2.0L * sn * c * apq;
        a[q][q] = c * c * aqq + sn * sn * app - 2.0L * sn * c * apq;
        // Set to exact zero instead of being computed, so rounding leaves no residue that the
        // pivot search could pick again.
        a[p][q] = 0.0L;
        // The limit is checked after the rotation: a 2 by 2 matrix needs one rotation, so it
        // succeeds with maxRotations = 1 and returns -2 with 0.
        if (++rotations > maxRotations) {
            result = -2;
            break;
        }
        // Once reached, the flag stays set, and only the stricter test on the largest remaining
        // entry ends the loop.
        converged = converged || Abs(1.0L - total / s) < tol;
    }
    for (std::int32_t i = lo; i <= hi; ++i)
        d[static_cast<std::size_t>(i)] = a[i][i];
    // Selection sort, largest first; the columns of v move with their eigenvalues so the pairing
    // is kept.
    for (std::int32_t h = lo; h < hi; ++h) {
        std::int32_t best = h;
        for (std::int32_t i = h + 1; i <= hi; ++i)
            if (d[static_cast<std::size_t>(i)] > d[static_cast<std::size_t>(best)])
                best = i;
        if (best != h) {
            std::swap(d[static_cast<std::size_t>(h)], d[static_cast<std::size_t>(best)]);
            SwapExtColumns(h, best, v, lo, hi);
        }
    }
    // An eigenvector is determined only up to its sign, so the sign is fixed by making the first
    // component non-negative.
    for (std::int32_t j = lo; j <= hi; ++j)
        if (v[lo][j] < 0.0L)
            for (std::int32_t i = lo; i <= hi; ++i)
                v[i][j] = -v[i][j];
    return result;
}

namespace {

// Balancing with radix 2; the isolated block is low..igh.
void Balance(TExtendedMatrix& a, std::int32_t lo, std::int32_t hi, std::vector<long double>& scale,
             std::int32_t& low, std::int32_t& igh) {
    // Scaling by powers of two alters just the exponent of a binary floating-point number, so
    // barring underflow and overflow it adds no rounding error. b2 appears because scaling a
    // column by f and its row by 1/f changes the ratio of their sums by f squared.
    constexpr long double radix = 2.0L;
    constexpr long double b2 = radix * radix;
    std::int32_t k = lo;
    std::int32_t l = hi;
    // Swaps rows and columns j and m together, which keeps the eigenvalues, and notes the partner
    // in scale[m]. Thus scale holds indices outside low..igh and factors inside it, and
    // BalanceBack reads it the same way. The swaps skip parts already known to be zero.
    auto exchange = [&](std::int32_t j, std::int32_t m) {
        scale[static_cast<std::size_t>(m)] = static_cast<long double>(j);
        if (j == m)
            return;
        for (std::int32_t i = lo; i <= l; ++i)
            std::swap(a[i][j], a[i][m]);
        for (std::int32_t i = k; i <= hi; ++i)
            std::swap(a[j][i], a[m][i]);
    };
    // Rows whose off-diagonal part is zero go to the bottom.
    bool found = true;
    while (found && l >= lo) {
        found = false;
        for (std::int32_t j = l; j >= lo; --j) {
            bool zero = true;
            for (std::int32_t i = lo; i <= l && zero; ++i)
                if (i != j && a[j][i] != 0.0L)
                    zero = false;
            if (!zero)
                continue;
            exchange(j, l);
            // The whole matrix was permuted to triangular form, so no block is left to scale. Here
            // scale[lo] holds an index and not a factor.
            if (l == lo) {
                low = k;
                igh = l;
                return;
            }
            // The block shrinks and the scan starts over, because leaving out a column can make a
            // row zero that was not zero before.
            --l;
            found = true;
            break;
        }
    }
    // Columns whose off-diagonal part is zero go to the front.
    found = true;
    while (found) {
        found = false;
        for (std::int32_t j = k; j <= l; ++j) {
            bool zero = true;
            for (std::int32_t i = k; i <= l && zero; ++i)
                if (i != j && a[i][j] != 0.0L)
                    zero = false;
            if (!zero)
                continue;
            exchange(j, k);
            ++k;
            found = true;
            break;
        }
    }
    for (std::int32_t i = k; i <= l; ++i)
        scale[static_cast<std::size_t>(i)] = 1.0L;
    // Sweeps are repeated until one changes nothing, as scaling one row and column alters the sums
    // of the others.
    bool noconv = true;
    while (noconv) {
        noconv = false;
        for (std::int32_t i = k; i <= l; ++i) {
            long double c = 0.0L;
            long double r = 0.0L;
            for (std::int32_t j = k; j <= l; ++j) {
                if (j == i)
                    continue;
                c += Abs(a[j][i]);
                r += Abs(a[i][j]);
            }
            // With a zero sum the loops below would never end: multiplying or dividing by b2
            // cannot bring it level with the other sum.
            if (c == 0.0L || r == 0.0L)
                continue;
            long double g = r / radix;
            long double f = 1.0L;
            const long double s = c + r;
            // Looks for the power of two that brings the column sum c and the row sum r together.
            // With c = 1 and r = 64, g is 32 and c goes 4, 16, 64 while f reaches 8; the scaled
            // sums are then 8 and 8.
            while (c < g) {
                f *= radix;
                c *= b2;
            }
            g = r * radix;
            while (c >= g) {
                f /= radix;
                c /= b2;
            }
            // Scaling is applied only if it lowers the combined sum by more than 5 percent, which
            // keeps the sweeps from going on for trifles. In the example above (64 + 64) / 8 = 16
            // is well below 0.95 * 65 = 61.75.
            if ((c + r) / f < 0.95L * s) {
                g = 1.0L / f;
                scale[static_cast<std::size_t>(i)] *= f;
                noconv = true;
                // The row is scaled out to hi and the column from lo, beyond the block, so that
                // the matrix as a whole stays similar to the input.
                for (std::int32_t j = k; j <= hi; ++j)
                    a[i][j] *= g;
                for (std::int32_t j = lo; j <= l; ++j)
                    a[j][i] *= f;
            }
        }
    }
    low = k;
    igh = l;
}

// Reduction of the block to upper Hessenberg form by stabilised elementary
// similarity transformations.
void Elmhes(TExtendedMatrix& a, std::int32_t lo, std::int32_t hi, std::int32_t low,
            std::int32_t igh, std::vector<std::int32_t>& perm) {
    for (std::int32_t m = low + 1; m <= igh - 1; ++m) {
        const std::int32_t mm1 = m - 1;
        long double x = 0.0L;
        std::int32_t i = m;
        // The largest entry at or below the subdiagonal becomes the pivot, so no multiplier
        // exceeds 1 in magnitude.
        for (std::int32_t j = m; j <= igh; ++j)
            if (Abs(a[j][mm1]) > Abs(x)) {
                x = a[j][mm1];
                i = j;
            }
        perm[static_cast<std::size_t>(m)] = i;
        if (i != m) {
            // The swap starts at column m - 1 and leaves the multipliers stored in earlier columns
            // where they are; Eltran allows for this by replaying the swaps from perm.
            for (std::int32_t j = mm1; j <= hi; ++j)
                std::swap(a[i][j], a[m][j]);
            for (std::int32_t j = lo; j <= igh; ++j)
                std::swap(a[j][i], a[j][m]);
        }
        // The column is already reduced. Since perm[m] is then m, Eltran makes no swap for it.
        if (x == 0.0L)
            continue;
        for (i = m + 1; i <= igh; ++i) {
            long double y = a[i][mm1];
            if (y == 0.0L)
                continue;
            y /= x;
            // The eliminated entry would be zero, so its place keeps the multiplier for Eltran.
            a[i][mm1] = y;
            for (std::int32_t j = m; j <= hi; ++j)
                a[i][j] -= y * a[m][j];
            // Subtracting y times row m from row i must be matched by adding y times column i to
            // column m; without this second half the eigenvalues would change.
            for (std::int32_t j = lo; j <= igh; ++j)
                a[j][m] += y * a[j][i];
        }
    }
}

// Accumulates the transformations of Elmhes into z.
void Eltran(const TExtendedMatrix& a, std::int32_t lo, std::int32_t hi, std::int32_t low,
            std::int32_t igh, const std::vector<std::int32_t>& perm, TExtendedMatrix& z) {
    z.SetIdentity(lo, hi);
    // Runs through the steps of Elmhes from last to first, so each is applied to the product of
    // those that came after it.
    for (std::int32_t mp = igh - 1; mp >= low + 1; --mp) {
        for (std::int32_t i = mp + 1; i <= igh; ++i)
            z[i][mp] = a[i][mp - 1];
        const std::int32_t i = perm[static_cast<std::size_t>(mp)];
        if (i == mp)
            continue;
        // Row mp is still a unit row from column mp on, so the swap reduces to moving row i up and
        // writing a single 1 in its place.
        for (std::int32_t j = mp; j <= igh; ++j) {
            z[mp][j] = z[i][j];
            z[i][j] = 0.0L;
        }
        z[i][mp] = 1.0L;
    }
}

// Eigenvalues and eigenvectors of the Hessenberg matrix h by the double-shift
// QR algorithm; returns 0 or minus the (1-based) index that did not converge.
std::int32_t Hqr2(TExtendedMatrix& h, std::int32_t lo, std::int32_t hi, std::int32_t low,
                  std::int32_t igh, std::span<TExtComplex> ev, TExtendedMatrix& z) {
    auto wr = [&ev](std::int32_t i) -> long double& { return ev[static_cast<std::size_t>(i)].Re; };
    auto wi = [&ev](std::int32_t i) -> long double& { return ev[static_cast<std::size_t>(i)].Im; };
    // Sums the upper triangle and the subdiagonal, k trailing one behind i. The result serves as a
    // yardstick wherever a local scale turns out to be zero.
    long double norm = 0.0L;
    std::int32_t k = lo;
    for (std::int32_t i = lo; i <= hi; ++i) {
        for (std::int32_t j = k; j <= hi; ++j)
            norm += Abs(h[i][j]);
        k = i;
        if (i >= low && i <= igh)
            continue;
        // Roots isolated by Balance already stand on the diagonal and need no iteration.
        wr(i) = h[i][i];
        wi(i) = 0.0L;
    }
    std::int32_t en = igh;
    // Collects the exceptional shifts taken off the diagonal; it is added back when a root is
    // found.
    long double t = 0.0L;
    // The budget is shared by all roots of the block, so a block of size 4 has 120 iterations in
    // total, however they are spread.
    std::int32_t itn = 30 * (igh - low + 1);
    long double p = 0.0L, q = 0.0L, r = 0.0L, s = 0.0L, w = 0.0L, x = 0.0L, y = 0.0L, zz = 0.0L;
    while (en >= low) {
        std::int32_t its = 0;
        std::int32_t na = en - 1;
        std::int32_t enm2 = na - 1;
        for (;;) {
            std::int32_t l = en;
            // Finds the start l of the lowest block that has split off. A subdiagonal entry counts
            // as zero when adding it to its diagonal neighbours no longer changes their sum, so
            // the test adapts to the precision of long double.
            for (; l > low; --l) {
                s = Abs(h[l - 1][l - 1]) + Abs(h[l][l]);
                if (s == 0.0L)
                    s = norm;
                const long double tst1 = s;
                const long double tst2 = tst1 + Abs(h[l][l - 1]);
                if (tst2 == tst1)
                    break;
            }
            x = h[en][en];
            if (l == en) {
                // One root found.
                h[en][en] = x + t;
                wr(en) = h[en][en];
                wi(en) = 0.0L;
                en = na;
                break;
            }
            y = h[na][na];
            w = h[en][na] * h[na][en];
            if (l == na) {
                // Two roots found.
                p = (y - x) / 2.0L;
                q = p * p + w;
                zz = std::sqrt(Abs(q));
                h[en][en] = x + t;
                x = h[en][en];
                h[na][na] = y + t;
                if (q >= 0.0L) {
                    // Adding the root with the sign of p avoids cancellation, and the second
                    // eigenvalue follows from w / zz. For the block [4 1; 2 3], p = 0.5, w = 2 and
                    // q = 2.25, so zz = 2 and the roots are 3 + 2 = 5 and 3 - 2 / 2 = 2.
                    zz = p + SignTransfer(zz, p);
                    wr(na) = x + zz;
                    wr(en) = wr(na);
                    if (zz != 0.0L)
                        wr(en) = x - w / zz;
                    wi(na) = 0.0L;
                    wi(en) = 0.0L;
                    // For real roots a rotation makes the block triangular, as the back
                    // substitution expects. It is applied to rows, to columns and to z, so that z
                    // stays the full transformation.
                    x = h[en][na];
                    s = Abs(x) + Abs(zz);
                    p = x / s;
                    q = zz / s;
                    r = std::sqrt(p * p + q * q);
                    p /= r;
                    q /= r;
                    for (std::int32_t j = na; j <= hi; ++j) {
                        zz = h[na][j];
                        h[na][j] = q * zz + p * h[en][j];
                        h[en][j] = q * h[en][j] - p * zz;
                    }
                    for (std::int32_t i = lo; i <= en; ++i) {
                        zz = h[i][na];
                        h[i][na] = q * zz + p * h[i][en];
                        h[i][en] = q * h[i][en] - p * zz;
                    }
                    for (std::int32_t i = low; i <= igh; ++i) {
                        zz = z[i][na];
                        z[i][na] = q * zz + p * z[i][en];
                        z[i][en] = q * z[i][en] - p * zz;
                    }
                } else {
                    // A complex pair keeps its 2 by 2 block in h. The root with the positive
                    // imaginary part comes first, an order the back substitution depends on.
                    wr(na) = x + p;
                    wr(en) = x + p;
                    wi(na) = zz;
                    wi(en) = -zz;
                }
                en = enm2;
                break;
            }
            // Roots below en in the matrix are already stored at this point, but no eigenvectors
            // have been formed.
            if (itn == 0)
                return -(en + 1);
            if (its == 10 || its == 20) {
                // Exceptional shift.
                t += x;
                // The shift comes off the active diagonal and is remembered in t; replacing x, y
                // and w by values from the subdiagonal breaks a cycle in which the usual shifts
                // make no progress.
                for (std::int32_t i = low; i <= en; ++i)
                    h[i][i] -= x;
                s = Abs(h[en][na]) + Abs(h[na][enm2]);
                x = 0.75L * s;
                y = x;
                w = -0.4375L * s * s;
            }
            ++its;
            --itn;
            // Two consecutive small subdiagonal elements.
            std::int32_t m = enm2;
            // Searches upwards for a row where the double step can start. The values p, q and r
            // are the first column of the doubly shifted matrix, scaled to a magnitude sum of 1.
            // Stopping at m == l keeps the test below from reading outside the active block.
            for (; m >= l; --m) {
                zz = h[m][m];
                r = x - zz;
                s = y - zz;
                p = (r * s - w) / h[m + 1][m] + h[m][m + 1];
                q = h[m + 1][m + 1] - zz - r - s;
                r = h[m + 2][m + 1];
                s = Abs(p) + Abs(q) + Abs(r);
                p /= s;
                q /= s;
                r /= s;
                if (m == l)
                    break;
                const long double tst1 =
                    Abs(p) * (Abs(h[m - 1][m - 1]) + Abs(zz) + Abs(h[m + 1][m + 1]));
                const long double tst2 = tst1 + Abs(h[m][m - 1]) * (Abs(q) + Abs(r));
                if (tst2 == tst1)
                    break;
            }
            // Clears what lies below the subdiagonal here, including multipliers left by Elmhes,
            // because the step reads these places as part of the bulge it chases.
            for (std::int32_t i = m + 2; i <= en; ++i) {
                h[i][i - 2] = 0.0L;
                if (i != m + 2)
                    h[i][i - 3] = 0.0L;
            }
            // Double QR step on rows l..en and columns m..en.
            for (k = m; k <= na; ++k) {
                // The last reflection spans two rows instead of three, so its third component is
                // zero.
                const bool notlas = k != na;
                if (k != m) {
                    p = h[k][k - 1];
                    q = h[k + 1][k - 1];
                    r = notlas ? h[k + 2][k - 1] : 0.0L;
                    x = Abs(p) + Abs(q) + Abs(r);
                    // Nothing needs eliminating in this column, and dividing by x would give 0 /
                    // 0.
                    if (x == 0.0L)
                        continue;
                    p /= x;
                    q /= x;
                    r /= x;
                }
                // Giving s the sign of p makes p += s an addition of like signs, so no digits
                // cancel.
                s = SignTransfer(std::sqrt(p * p + q * q + r * r), p);
                if (k != m)
                    h[k][k - 1] = -s * x;
                else if (l != m)
                    h[k][k - 1] = -h[k][k - 1];
                p += s;
                x = p / s;
                y = q / s;
                zz = r / s;
                q /= p;
                r /= p;
                // Rows beyond k + 3 have zeros in the columns being combined, so the column update
                // can stop there. Rows from lo and columns up to hi are still included, because
                // the eigenvectors need the complete triangular form and not just the active
                // block.
                const std::int32_t jmax = std::min(en, k + 3);
                if (!notlas) {
                    for (std::int32_t j = k; j <= hi; ++j) {
                        p = h[k][j] + q * h[k + 1][j];
                        h[k][j] -= p * x;
                        h[k + 1][j] -= p * y;
                    }
                    for (std::int32_t i = lo; i <= jmax; ++i) {
                        p = x * h[i][k] + y * h[i][k + 1];
                        h[i][k] -= p;
                        h[i][k + 1] -= p * q;
                    }
                    for (std::int32_t i = low; i <= igh; ++i) {
                        p = x * z[i][k] + y * z[i][k + 1];
                        z[i][k] -= p;
                        z[i][k + 1] -= p * q;
                    }
                } else {
                    for (std::int32_t j = k; j <= hi; ++j) {
                        p = h[k][j] + q * h[k + 1][j] + r * h[k + 2][j];
                        h[k][j] -= p * x;
                        h[k + 1][j] -= p * y;
                        h[k + 2][j] -= p * zz;
                    }
                    for (std::int32_t i = lo; i <= jmax; ++i) {
                        p = x * h[i][k] + y * h[i][k + 1] + zz * h[i][k + 2];
                        h[i][k] -= p;
                        h[i][k + 1] -= p * q;
                        h[i][k + 2] -= p * r;
                    }
                    for (std::int32_t i = low; i <= igh; ++i) {
                        p = x * z[i][k] + y * z[i][k + 1] + zz * z[i][k + 2];
                        z[i][k] -= p;
                        z[i][k + 1] -= p * q;
                        z[i][k + 2] -= p * r;
                    }
                }
            }
        }
    }
    // Back substitution: vectors of the upper triangular form.
    if (norm == 0.0L)
        return 0;
    // Vectors are solved from the right and stored over the columns of h they belong to. This
    // works because the vector for en needs no column to the right of en.
    for (en = hi; en >= lo; --en) {
        p = wr(en);
        q = wi(en);
        const std::int32_t na = en - 1;
        if (q == 0.0L) {
            std::int32_t m = en;
            h[en][en] = 1.0L;
            for (std::int32_t i = en - 1; i >= lo; --i) {
                w = h[i][i] - p;
                r = 0.0L;
                for (std::int32_t j = m; j <= en; ++j)
                    r += h[i][j] * h[j][en];
                // Row i is the lower half of a 2 by 2 block: its coefficient and sum are put
                // aside, and both unknowns are solved together at the row above.
                if (wi(i) < 0.0L) {
                    zz = w;
                    s = r;
                    continue;
                }
                m = i;
                if (wi(i) == 0.0L) {
                    t = w;
                    // A repeated eigenvalue makes the divisor zero. It is replaced by a value so
                    // small that adding it to norm has no effect, which keeps the solution finite.
                    if (t == 0.0L) {
                        const long double tst1 = norm;
                        t = tst1;
                        long double tst2 = 0.0L;
                        do {
                            t = 0.01L * t;
                            tst2 = norm + t;
                        } while (tst2 > tst1);
                    }
                    h[i][en] = -r / t;
                } else {
                    x = h[i][i + 1];
                    y = h[i + 1][i];
                    q = (wr(i) - p) * (wr(i) - p) + wi(i) * wi(i);
                    t = (x * s - zz * r) / q;
                    h[i][en] = t;
                    // The second unknown follows from either equation of the block; the one with
                    // the larger divisor is used.
                    if (Abs(x) > Abs(zz))
                        h[i + 1][en] = (-r - w * t) / x;
                    else
                        h[i + 1][en] = (-s - y * t) / zz;
                }
                t = Abs(h[i][en]);
                if (t == 0.0L)
                    continue;
                const long double tst1 = t;
                // Rescales only when the entry is so large that its reciprocal is lost in the sum,
                // to prevent overflow further up. An entry of 2 gives 2.5 > 2 and is left alone.
                const long double tst2 = tst1 + 1.0L / tst1;
                if (tst2 > tst1)
                    continue;
                for (std::int32_t j = i; j <= en; ++j)
                    h[j][en] /= t;
            }
        } else if (q < 0.0L) {
            // Complex pairs are handled once, at the member with the negative imaginary part; the
            // other matches neither branch. Column na receives the real part and column en the
            // imaginary part of the vector for the root with the positive imaginary part.
            std::int32_t m = na;
            // The last component is fixed at 0 + 1i and the one before it follows from whichever
            // row offers the larger off-diagonal divisor.
            if (Abs(h[en][na]) > Abs(h[na][en])) {
                h[na][na] = q / h[en][na];
                h[na][en] = -(h[en][en] - p) / h[en][na];
            } else {
                ComplexDivide(0.0L, -h[na][en], h[na][na] - p, q, h[na][na], h[na][en]);
            }
            h[en][na] = 0.0L;
            h[en][en] = 1.0L;
            for (std::int32_t i = na - 1; i >= lo; --i) {
                w = h[i][i] - p;
                long double ra = 0.0L;
                long double sa = 0.0L;
                for (std::int32_t j = m; j <= en; ++j) {
                    ra += h[i][j] * h[j][na];
                    sa += h[i][j] * h[j][en];
                }
                if (wi(i) < 0.0L) {
                    zz = w;
                    r = ra;
                    s = sa;
                    continue;
                }
                m = i;
                if (wi(i) == 0.0L) {
                    ComplexDivide(-ra, -sa, w, q, h[i][na], h[i][en]);
                } else {
                    x = h[i][i + 1];
                    y = h[i + 1][i];
                    long double vr = (wr(i) - p) * (wr(i) - p) + wi(i) * wi(i) - q * q;
                    const long double vi = (wr(i) - p) * 2.0L * q;
                    // The divisor vanishes when this block has the same roots as the pair being
                    // solved, so a tiny value relative to norm takes its place, as in the real
                    // case.
                    if (vr == 0.0L && vi == 0.0L) {
                        const long double tst1 =
                            norm * (Abs(w) + Abs(q) + Abs(x) + Abs(y) + Abs(zz));
                        vr = tst1;
                        long double tst2 = 0.0L;
                        do {
                            vr = 0.01L * vr;
                            tst2 = tst1 + vr;
                        } while (tst2 > tst1);
                    }
                    ComplexDivide(x * r - zz * ra + q * sa, x * s - zz * sa - q * ra, vr, vi,
                                  h[i][na], h[i][en]);
                    if (Abs(x) > Abs(zz) + Abs(q)) {
                        h[i + 1][na] = (-ra - w * h[i][na] + q * h[i][en]) / x;
                        h[i + 1][en] = (-sa - w * h[i][en] - q * h[i][na]) / x;
                    } else {
                        ComplexDivide(-r - y * h[i][na], -s - y * h[i][en], zz, q, h[i + 1][na],
                                      h[i + 1][en]);
                    }
                }
                // Both columns are divided by the same number, since they are two halves of one
                // complex vector.
                t = std::max(Abs(h[i][na]), Abs(h[i][en]));
                if (t == 0.0L)
                    continue;
                const long double tst1 = t;
                const long double tst2 = tst1 + 1.0L / tst1;
                if (tst2 > tst1)
                    continue;
                for (std::int32_t j = i; j <= en; ++j) {
                    h[j][na] /= t;
                    h[j][en] /= t;
                }
            }
        }
    }
    // Vectors of the isolated roots.
    for (std::int32_t i = lo; i <= hi; ++i) {
        if (i >= low && i <= igh)
            continue;
        // Outside the block z is still the identity, so the rows of the triangular solution are
        // already the result.
        for (std::int32_t j = i; j <= hi; ++j)
            z[i][j] = h[i][j];
    }
    // Multiply by the transformation matrix.
    for (std::int32_t j = hi; j >= low; --j) {
        // Columns run from the right so that z can be overwritten: the product for column j uses
        // columns up to j only. Beyond igh the rows low..igh of z hold zeros, hence the cap.
        const std::int32_t m = std::min(j, igh);
        for (std::int32_t i = low; i <= igh; ++i) {
            zz = 0.0L;
            for (k = low; k <= m; ++k)
                zz += z[i][k] * h[k][j];
            z[i][j] = zz;
        }
    }
    return 0;
}

// Undoes the balancing on the eigenvectors.
void BalanceBack(std::int32_t lo, std::int32_t hi, std::int32_t low, std::int32_t igh,
                 const std::vector<long double>& scale, TExtendedMatrix& z) {
    // If the matrix was fully triangular, scale[low] is an index; multiplying by it would wipe out
    // the row when lo is 0.
    if (igh != low)
        for (std::int32_t i = low; i <= igh; ++i) {
            const long double s = scale[static_cast<std::size_t>(i)];
            for (std::int32_t j = lo; j <= hi; ++j)
                z[i][j] *= s;
        }
    auto unpermute = [&](std::int32_t i) {
        const auto k = static_cast<std::int32_t>(scale[static_cast<std::size_t>(i)]);
        if (k != i)
            SwapExtRows(i, k, z, lo, hi);
    };
    // Reverses the order of Balance, which filled the bottom from hi downwards and then the front
    // from lo upwards. The swaps are undone from low - 1 down to lo first, then from igh + 1 up to
    // hi.
    for (std::int32_t i = low - 1; i >= lo; --i)
        unpermute(i);
    for (std::int32_t i = igh + 1; i <= hi; ++i)
        unpermute(i);
}

} // namespace

// Eigenvalues and right eigenvectors of a general real matrix. The eigenvalues span needs at least
// hi + 1 elements, as it is indexed like the matrix. Values are not sorted and vectors are not
// normalised, unlike the ordering and signs JacobiEigen gives. A real root has its vector in its
// own column of z; a complex pair shares two columns, as laid out by Hqr2.
std::int32_t EigenDecompose(TExtendedMatrix& a, std::int32_t lo, std::int32_t hi,
                            std::span<TExtComplex> eigenvalues, TExtendedMatrix& z) {
    const auto size = static_cast<std::size_t>(hi + 1);
    std::vector<long double> scale(size, 0.0L);
    std::vector<std::int32_t> perm(size, 0);
    std::int32_t low = lo;
    std::int32_t igh = hi;
    Balance(a, lo, hi, scale, low, igh);
    Elmhes(a, lo, hi, low, igh, perm);
    Eltran(a, lo, hi, low, igh, perm, z);
    const std::int32_t result = Hqr2(a, lo, hi, low, igh, eigenvalues, z);
    // After a failure z holds only accumulated transformations, not eigenvectors, so there is
    // nothing to scale back; callers must check the result before using z.
    if (result == 0)
        BalanceBack(lo, hi, low, igh, scale, z);
    return result;
}

} // namespace zelk
