// Numeric helpers shared by the distance, tree, likelihood, clock and test code:
// square matrices kept as rows, the portable pseudo-random generator and its
// bootstrap routine, incomplete gamma and beta functions, chi-square, binomial
// and Fisher exact probabilities, a normal-distribution lookup and a few
// statistics. Errors are raised through RaiseErrorMessage with code 4523
// (silent), except StatTableProb's negative statistic, thrown as Exception.
//
// Matrices: an n x n matrix is a TRowMatrix, which owns its n rows (each a
// separate heap block of n elements, or i + 1 elements for row i of a lower
// triangle; a full matrix of numbers of 4 MiB and more keeps its rows one
// after another in one block of large pages, fresh zeroed memory from the
// system, which saves the first-touch faults and the clearing pass). Creating
// one replaces the allocation routines; releasing the rows (and the row array)
// is the owner's destructor, or assigning an empty matrix. Rows are
// value-initialised, so a freshly made matrix never holds garbage.
//
// Random numbers: TRandomState is the whole generator state. Ran1 (and
// DrawUniforms, PoissonDeviate) draw from the portable generator (seed word,
// three linear-congruential states, shuffle table of 97). Every random index,
// order and resample (RandomIndex, ShuffleIndices, DrawBootstrapCounts) comes
// from a 64-bit Mersenne Twister instead (std::mt19937_64, whose output the
// C++ standard fixes): Ran1's first stage repeats every 259,200 draws and
// fixes the whole part of n * Ran1 for n up to that, so resamples drawn from
// it repeat themselves. Each of its draws gives two 32-bit words, its low half
// first; an index below n takes the next word w and is the high half of
// w * n, the next word being taken instead while the low half is below
// 2^32 mod n (those words would give the lowest indices one more way each).
// SetRandomSeed seeds both generators from the same seed. A worker that draws
// numbers owns its TRandomState and passes it to the overloads taking a state;
// the same seed gives the same streams on any thread. The plain functions use
// one process-wide default state, guarded by a mutex: drawing from several
// threads is free of data races, but the streams the threads see then
// interleave in an unspecified order, so a reproducible run draws from one
// thread at a time (or uses its own TRandomState). Factrl and Factln read
// tables computed once, on first use, under the language's thread-safe static
// initialisation.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <random>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/LargePageBlock.h"
#include "core/MSingleList.h"

namespace zelk {

// ---- Matrices ---------------------------------------------------------------

// n rows of n elements ("full"), or a lower triangle whose row i holds
// columns 0..i.
template <typename T> class TRowMatrix {
public:
    TRowMatrix() = default;
    TRowMatrix(std::int32_t n, bool full) : FFull(full) {
        const auto rows = static_cast<std::size_t>(n > 0 ? n : 0);
        FRows.reserve(rows);
        if constexpr (std::is_arithmetic_v<T>) {
            if (full && rows * rows >= 2 * LargePageBytes / sizeof(T)) {
                if (rows > static_cast<std::size_t>(-1) / sizeof(T) / rows)
                    throw std::bad_alloc();
                // All bits 0 is the value 0 of a number.
                FBlock = TZeroedBlock(rows * rows * sizeof(T));
                T* const start = reinterpret_cast<T*>(FBlock.Start());
                for (std::size_t i = 0; i < rows; ++i)
                    FRows.push_back(start + i * rows);
                return;
            }
        }
        FOwned.reserve(rows);
        for (std::size_t i = 0; i < rows; ++i) {
            FOwned.push_back(std::make_unique<T[]>(full ? rows : i + 1));
            FRows.push_back(FOwned.back().get());
        }
    }

    std::int32_t Dim() const { return static_cast<std::int32_t>(FRows.size()); }
    bool Full() const { return FFull; }
    bool Empty() const { return FRows.empty(); }
    std::int32_t RowLength(std::int32_t i) const { return FFull ? Dim() : i + 1; }

    T* operator[](std::int32_t i) { return FRows[static_cast<std::size_t>(i)]; }
    const T* operator[](std::int32_t i) const { return FRows[static_cast<std::size_t>(i)]; }
    std::span<T> Row(std::int32_t i) {
        return {(*this)[i], static_cast<std::size_t>(RowLength(i))};
    }
    std::span<const T> Row(std::int32_t i) const {
        return {(*this)[i], static_cast<std::size_t>(RowLength(i))};
    }
    // Exchanges two row blocks (full matrices only: triangle rows differ in length).
    void ExchangeRows(std::int32_t i, std::int32_t j) {
        std::swap(FRows[static_cast<std::size_t>(i)], FRows[static_cast<std::size_t>(j)]);
    }

private:
    std::vector<T*> FRows;                    // the rows in matrix order
    std::vector<std::unique_ptr<T[]>> FOwned; // rows kept as separate blocks
    TZeroedBlock FBlock;                      // or all rows in one block
    bool FFull = true;
};

using TSquareMatrix = TRowMatrix<double>;

// n rows of n doubles, every element 0.
TSquareMatrix NewSquareMatrix(std::int32_t n);
// n rows of n elements, or a lower triangle; a failed allocation releases what
// was built and raises its message with code 4523.
TSquareMatrix NewPointerMatrix(std::int32_t n, bool full);
// A block of n 8-byte elements.
std::vector<double> NewPointerArray(std::int32_t n);
// Copies the n x n elements of source into target.
void CopySquareMatrix(const TSquareMatrix& source, TSquareMatrix& target, std::int32_t n);
// Copies all elements (full) or only those strictly below the diagonal.
void CopySquareMatrixD(std::int32_t n, TSquareMatrix& target, const TSquareMatrix& source,
                       bool full);
// Exchanges rows i and j and columns i and j of a full matrix.
void SwapMatrixRowCol(TSquareMatrix& matrix, std::int32_t n, std::int32_t i, std::int32_t j);
// The same exchange in a lower triangle: each element moves to where the
// triangle stores its new row and column.
void SwapLowerTriangleRowCol(TSquareMatrix& matrix, std::int32_t n, std::int32_t i, std::int32_t j);
// Sets the diagonal to -1 and takes the square root of every positive element
// of the lower triangle (or of the whole matrix when full).
void SqrtMatrixEntries(TSquareMatrix& matrix, std::int32_t n, bool full);
// Takes the square root of every positive element.
void SqrtArrayEntries(std::span<double> values);

// ---- Random numbers ---------------------------------------------------------

struct TRandomState {
    // Negative: the next draw re-initialises the generator from it.
    std::int64_t SeedWord = 0;
    std::int32_t G1 = 0;
    std::int32_t G2 = 0;
    std::int32_t G3 = 0;
    std::array<double, 97> Table{};
    // A state that was never seeded initialises itself (from seed word 0) on
    // its first draw instead of returning the empty table.
    bool Initialised = false;
    // The source of indices, orders and resamples, seeded with |seed| (a state
    // that was never seeded as with 0, like the portable generator), and the
    // high half of its last draw while that word is still to be used.
    std::mt19937_64 IndexEngine{0};
    std::uint32_t SpareWord = 0;
    bool HasSpareWord = false;
};

// Seeds the portable generator (seed word -|seed|) and the index engine (|seed|).
void SetRandomSeed(TRandomState& state, std::int32_t seed);
std::int64_t GetRandomSeed(const TRandomState& state);
// A uniform deviate in (0, 1).
double Ran1(TRandomState& state);
// The next out.size() draws of Ran1, in order (the same stream, faster).
void DrawUniforms(TRandomState& state, std::span<double> out);
// An integer in 0..n-1, every one equally likely, from the index engine.
std::int32_t RandomIndex(TRandomState& state, std::int32_t n);
// order := 0, 1, ..., shuffled: each position k in turn is exchanged with
// position k + RandomIndex(size - k). Refuses (std::invalid_argument) an
// order of 2^31 positions or more, untouched.
void ShuffleIndices(TRandomState& state, std::span<std::int32_t> order);
// One bootstrap resample of counts.size() sites (fewer than 2^31), as counts
// per site: as many draws of RandomIndex(counts.size()).
void DrawBootstrapCounts(TRandomState& state, std::span<std::int32_t> counts);
// A Poisson-distributed integer with the given mean.
std::int32_t PoissonDeviate(TRandomState& state, double mean);

// The same on the process-wide default state (see the note at the top).
void SetRandomSeed(std::int32_t seed);
std::int64_t GetRandomSeed();
double Ran1();
std::int32_t RandomIndex(std::int32_t n);
void DrawBootstrapCounts(std::span<std::int32_t> counts);
std::int32_t PoissonDeviate(double mean);

// ---- Special functions ------------------------------------------------------

double GammLn(double x);
// P(a, x) by its series; lnGamma receives ln Gamma(a).
double GammaSer(double& lnGamma, double a, double x);
// Q(a, x) by its continued fraction; lnGamma receives ln Gamma(a).
double GammaCfn(double& lnGamma, double a, double x);
double GammaQ(double a, double x);
// Q(a, x) to about 1e-14 relative (GammaQ stops at 3e-7): the upper tail of
// chi-square 2x with 2a degrees of freedom. Raises for a <= 0 or x < 0.
double GammaQAccurate(double a, double x);
double Factrl(std::int32_t n);
double Factln(std::int32_t n);
double BetaFn(double a, double b);
double BetaCfn(double a, double b, double x);
double Betai(double a, double b, double x);

// ---- Probabilities and tests (every probability capped at 0.999999999) --------

inline constexpr double MaxProbability = 0.999999999;

double TTestProb120(double t);
// P(X >= successes) for a binomial variable; a fractional count interpolates
// towards the tail at the next integer.
double BinomialP(double successes, std::int32_t trials, double probability);
double ChiSqObsExp(std::span<const double> observed, std::span<const double> expected,
                   double& chiSquare);
double ChiSqObsExpForSingleList(const TSingleList& observed, const TSingleList& expected,
                                std::int32_t n, double& chiSquare);
// -1 (and chi-square -1) for an impossible table.
double ChiSqTwoBins(std::span<const double> bins1, std::span<const double> bins2,
                    double& chiSquare);
double ChiSqTwoBinsForSingleList(const TSingleList& bins1, const TSingleList& bins2,
                                 double& chiSquare);
// One-tailed Fisher exact test of the table x1, n1 - x1 / x2, n2 - x2.
double FisherExactTest(std::int32_t x1, std::int32_t n1, std::int32_t x2, std::int32_t n2);
// Upper-tail probability of a standard normal statistic by table lookup.
double StatTableProb(double z);
// |a - b| / ((|a| + |b|) / 2), as a fraction and as a percentage.
void PercentDifference(double a, double b, double& fraction, double& percent);

// Sums in extended precision.
void SumAndSumSq(std::span<const long double> values, long double& sum, long double& sumSq);
double SumSqDev(std::span<const long double> values);
double Variance(std::span<const long double> values);
double StdDev(std::span<const long double> values);

std::int32_t CountSetBits(std::int64_t n);
// Sorts values[low..high] in place.
void QuickSortInts(std::span<std::int32_t> values, std::int32_t low, std::int32_t high);

// The normal table: rows for z = 0.00 .. 3.62, Phi(z) rounded to 4 decimals.
inline constexpr std::int32_t NormalTableRows = 363;
double NormalTableZ(std::int32_t row);
double NormalTablePhi(std::int32_t row);

} // namespace zelk
