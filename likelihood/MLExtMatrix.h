// Square matrices of extended (80-bit) reals for the substitution models, and
// the numeric routines on them: copies, row and column exchanges, inversion by
// Gauss-Jordan elimination with full pivoting, the Jacobi eigen solver for
// symmetric matrices, and the eigen solver for general real matrices
// (balancing, reduction to Hessenberg form by elementary similarity
// transformations, the double-shift QR algorithm with eigenvectors, and back
// balancing).
//
// Every routine except construction works on the inclusive index range lo..hi
// of rows and columns; the models pass 0 and n - 1. Rows are numbered from 0.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zelk {

// An n x n matrix of extended values, row by row in one block; M[i] is row i.
class TExtendedMatrix {
public:
    TExtendedMatrix() = default;
    // n x n zeros.
    explicit TExtendedMatrix(std::int32_t n)
        : FSize(n), FData(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0.0L) {}

    std::int32_t Size() const { return FSize; }
    bool Empty() const { return FSize == 0; }
    long double* operator[](std::int32_t i) {
        return FData.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(FSize);
    }
    const long double* operator[](std::int32_t i) const {
        return FData.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(FSize);
    }
    // Every element set to 0.
    void Clear();
    // The identity over lo..hi (other elements untouched).
    void SetIdentity(std::int32_t lo, std::int32_t hi);

private:
    std::int32_t FSize = 0;
    std::vector<long double> FData;
};

// A complex eigenvalue: real part, then imaginary part.
struct TExtComplex {
    long double Re = 0.0L;
    long double Im = 0.0L;
};

// n x n zeros.
inline TExtendedMatrix NewExtMatrix(std::int32_t n) {
    return TExtendedMatrix(n);
}

// Dst[i][j] := Src[i][j] for i, j in lo..hi.
void CopyExtMatrix(TExtendedMatrix& dst, const TExtendedMatrix& src, std::int32_t lo,
                   std::int32_t hi);
// R := A x B over lo..hi (each R[i][j] summed from 0 over k in order). R must
// be another matrix than A and B.
void MultiplyExtMatrices(const TExtendedMatrix& a, const TExtendedMatrix& b, TExtendedMatrix& r,
                         std::int32_t lo, std::int32_t hi);
// R[i][j] := d[i] x B[i][j] over lo..hi.
void DiagTimesMatrix(std::span<const long double> d, const TExtendedMatrix& b, TExtendedMatrix& r,
                     std::int32_t lo, std::int32_t hi);
// R[i][j] := A[i][j] x d[j] over lo..hi.
void MatrixTimesDiag(const TExtendedMatrix& a, std::span<const long double> d, TExtendedMatrix& r,
                     std::int32_t lo, std::int32_t hi);
// Exchanges columns a and b in rows lo..hi.
void SwapExtColumns(std::int32_t a, std::int32_t b, TExtendedMatrix& m, std::int32_t lo,
                    std::int32_t hi);
// Exchanges rows a and b in columns lo..hi.
void SwapExtRows(std::int32_t a, std::int32_t b, TExtendedMatrix& m, std::int32_t lo,
                 std::int32_t hi);

// Ainv := the inverse of A over lo..hi (A unchanged). Returns 0, or -1 when a
// pivot falls below 1.42108e-14 in absolute value (singular); Ainv is then
// partly reduced and must not be used.
std::int32_t InvertExtMatrix(const TExtendedMatrix& a, std::int32_t lo, std::int32_t hi,
                             TExtendedMatrix& ainv);

// Eigenvalues d (descending) and eigenvectors v (columns, each with a
// non-negative entry in row lo) of the symmetric matrix a, by classical Jacobi
// rotations on the largest element above the diagonal, until the squared
// diagonal sums agree with the matrix's to tol and what is left above the
// diagonal is at the rounding level. a's upper triangle and diagonal are
// destroyed. A matrix that is already diagonal needs no rotation.
// Returns 0, or -2 when maxRotations rotations did not reach the tolerance (the
// last state is still extracted, sorted and normalised).
std::int32_t JacobiEigen(TExtendedMatrix& a, std::int32_t lo, std::int32_t hi,
                         std::int32_t maxRotations, TExtendedMatrix& v, std::span<long double> d,
                         long double tol);

// Eigenvalues (hi + 1 records at least) and eigenvectors z (columns; the
// second of a complex pair's columns holds the imaginary part) of the general
// real matrix a, which is destroyed. Returns 0, or minus the 1-based index of
// the eigenvalue that did not converge (the eigenvectors are then not
// back-transformed and must not be used).
std::int32_t EigenDecompose(TExtendedMatrix& a, std::int32_t lo, std::int32_t hi,
                            std::span<TExtComplex> eigenvalues, TExtendedMatrix& z);

// |a| sqrt(1 + (b/a)^2) for |a| > |b|, else |b| sqrt(1 + (a/b)^2); 0 for 0, 0.
long double Hypot(long double a, long double b);
// 1 for x >= 0, else -1.
inline long double SignOf(long double x) {
    return x >= 0.0L ? 1.0L : -1.0L;
}
// |a| with the sign of b (b = 0 counts as positive).
inline long double SignTransfer(long double a, long double b) {
    const long double m = a < 0.0L ? -a : a;
    return b >= 0.0L ? m : -m;
}
// (ar + i ai) / (br + i bi), both operands scaled by |br| + |bi|.
void ComplexDivide(long double ar, long double ai, long double br, long double bi, long double& cr,
                   long double& ci);

} // namespace zelk
