/*
 * Implements the numeric side of the utilities: matrix helpers, random streams, special functions,
 * and the tests and small statistics built on them. A random state carries two separate streams, a
 * shuffled table of uniforms (Ran1, DrawUniforms, PoissonDeviate) and a stream of 32-bit words for
 * indices (RandomIndex, ShuffleIndices, DrawBootstrapCounts); seeding resets the word stream at
 * once, while the table is rebuilt at the next uniform draw. The test probabilities come down to
 * the incomplete gamma and beta functions, which rest on GammLn, and are capped on return. Numeric
 * failures mostly go through Fail, which does not return.
 */
#include "core/ZelkUtils_Math.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <mutex>
#include <new>
#include <numbers>
#include <stdexcept>
#include <string>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// Needs the target attribute and the processor check of GCC-style compilers. Without this switch
// DrawUniforms fills its output with plain Ran1 calls.
#define ZELK_RAN_AVX 1
#include <immintrin.h>
#endif

#include "core/ZelkUtils_NV.h"

namespace zelk {

namespace {

// Since this is noreturn, functions such as GammaSer may end on it without a return value;
// RaiseErrorMessage must therefore not come back when called this way.
[[noreturn]] void Fail(const std::string& message) {
    RaiseErrorMessage(HC_Unexpected_Error, message, true);
}

// Limits from above only. A NaN passes through, because std::min returns its first argument when
// the comparison is false.
double Cap(double p) {
    return std::min(p, MaxProbability);
}

// n may be smaller than the matrix: the helpers below then work on its leading n by n block.
void CheckDim(const TSquareMatrix& m, std::int32_t n) {
    if (n < 0 || n > m.Dim())
        throw std::out_of_range("matrix dimension out of range");
}

} // namespace

// ---- Matrices ---------------------------------------------------------------

TSquareMatrix NewSquareMatrix(std::int32_t n) {
    return TSquareMatrix(n, true);
}

// Unlike NewSquareMatrix, which lets allocation errors through, this turns std::bad_alloc and
// std::length_error into the program's own error message.
TSquareMatrix NewPointerMatrix(std::int32_t n, bool full) {
    try {
        return TSquareMatrix(n, full);
    } catch (const std::bad_alloc&) {
        Fail("Out of memory");
    } catch (const std::length_error& e) {
        Fail(e.what());
    }
}

// The entries start at 0.0, and a negative n gives an empty array instead of a huge size after the
// cast.
std::vector<double> NewPointerArray(std::int32_t n) {
    return std::vector<double>(static_cast<std::size_t>(std::max(n, 0)));
}

// CopySquareMatrixD takes its target before its source, the reverse of this function, so the
// arguments cross over here.
void CopySquareMatrix(const TSquareMatrix& source, TSquareMatrix& target, std::int32_t n) {
    CopySquareMatrixD(n, target, source, true);
}

void CopySquareMatrixD(std::int32_t n, TSquareMatrix& target, const TSquareMatrix& source,
                       bool full) {
    CheckDim(source, n);
    CheckDim(target, n);
    for (std::int32_t i = 0; i < n; ++i) {
        // Without full only the entries below the diagonal are copied: for n = 3 the rows give 0,
        // 1 and 2 values, and the target keeps its own diagonal.
        const std::int32_t columns = full ? n : i;
        std::copy_n(source[i], columns, target[i]);
    }
}

// Renumbers items i and j in a full matrix. Both must lie in 0..n-1; only n is checked here.
void SwapMatrixRowCol(TSquareMatrix& matrix, std::int32_t n, std::int32_t i, std::int32_t j) {
    CheckDim(matrix, n);
    if (i == j)
        return;
    matrix.ExchangeRows(i, j);
    // This runs over all rows, i and j included, after the rows have changed places: the entry
    // from (i, i) is by then at (j, i) and moves on to (j, j), so the diagonal stays a diagonal.
    for (std::int32_t r = 0; r < n; ++r)
        std::swap(matrix[r][i], matrix[r][j]);
}

// The same renumbering for a matrix of which only the lower triangle and the diagonal are kept;
// cells above the diagonal are neither read nor written.
void SwapLowerTriangleRowCol(TSquareMatrix& matrix, std::int32_t n, std::int32_t i,
                             std::int32_t j) {
    CheckDim(matrix, n);
    if (i == j)
        return;
    // Element (r, c) of the symmetric matrix lives at row max(r, c).
    const auto at = [&matrix](std::int32_t r, std::int32_t c) -> double& {
        return r >= c ? matrix[r][c] : matrix[c][r];
    };
    // With i = 1, j = 3 and k = 2 this swaps (2, 1) with (3, 2). The cell for the pair (i, j)
    // itself stays, since exchanging the two names leads back to the same cell; the diagonal
    // follows after the loop.
    for (std::int32_t k = 0; k < n; ++k)
        if (k != i && k != j)
            std::swap(at(i, k), at(j, k));
    std::swap(at(i, i), at(j, j));
}

void SqrtMatrixEntries(TSquareMatrix& matrix, std::int32_t n, bool full) {
    CheckDim(matrix, n);
    for (std::int32_t i = 0; i < n; ++i) {
        // The diagonal is marked -1 before the row is scanned, so the test for positive values
        // passes over it in a full matrix too. Zero and negative entries also stay as they are.
        matrix[i][i] = -1;
        const std::int32_t columns = full ? n : i;
        for (std::int32_t c = 0; c < columns; ++c)
            if (matrix[i][c] > 0)
                matrix[i][c] = std::sqrt(matrix[i][c]);
    }
}

// Leaves zero, negative and NaN entries unchanged, so negative marker values survive and std::sqrt
// gets no negative argument.
void SqrtArrayEntries(std::span<double> values) {
    for (double& v : values)
        if (v > 0)
            v = std::sqrt(v);
}

// ---- Random numbers ---------------------------------------------------------

namespace {

// Moduli, multipliers and increments of three linear congruential generators. With states below
// their modulus, the largest step value, 7141 * 259199 + 54773 = 1850994832, still fits a signed
// 32-bit integer. Larger constants would break that, and also the bound that StepOf relies on.
constexpr std::int32_t M1 = 259200, IA1 = 7141, IC1 = 54773;
constexpr std::int32_t M2 = 134456, IA2 = 8121, IC2 = 28411;
constexpr std::int32_t M3 = 243000, IA3 = 4561, IC3 = 51349;

inline void Advance1(TRandomState& s) {
    s.G1 = (IA1 * s.G1 + IC1) % M1;
}
inline void Advance2(TRandomState& s) {
    s.G2 = (IA2 * s.G2 + IC2) % M2;
}
inline void Advance3(TRandomState& s) {
    s.G3 = (IA3 * s.G3 + IC3) % M3;
}
// G1 gives the coarse position and G2 fills the gap to the next one, so the value lies in [0, 1):
// even the largest states give (259199 + 134455 / 134456) / 259200.
inline double Entry(const TRandomState& s) {
    return (s.G1 + static_cast<double>(s.G2) / M2) / M1;
}

// Starts the three generators from the seed word and fills the table from the first two. The index
// engine is not touched here.
void Initialise(TRandomState& s) {
    // The seed word is stored negated, so the subtraction adds and the remainder is not negative:
    // seed 1 is stored as -1 and gives G1 = 54774.
    s.G1 = static_cast<std::int32_t>((IC1 - s.SeedWord) % M1);
    Advance1(s);
    s.G2 = s.G1 % M2;
    Advance1(s);
    s.G3 = s.G1 % M3;
    for (double& entry : s.Table) {
        Advance1(s);
        Advance2(s);
        entry = Entry(s);
    }
    // A positive seed word marks the seed as used, so the next draw does not start over. From here
    // on GetRandomSeed reports 1.
    s.SeedWord = 1;
    s.Initialised = true;
}

// A generator's step repeated k times: G -> (A^k G + C (A^(k-1) + ... + 1)) mod M,
// exact in integers.
struct TJump {
    // Multiplier and increment of the combined step, both already reduced modulo M.
    std::int64_t A, C;
};
// Evaluated at compile time for the lanes below. k = 0 gives the identity {1, 0}; two steps of the
// first generator (7141, 54773, 259200) give A = 190681 and C = 55966.
constexpr TJump Jump(std::int64_t a, std::int64_t c, std::int64_t m, std::int32_t k) {
    TJump j{1, 0};
    for (std::int32_t i = 0; i < k; ++i)
        j = {j.A * a % m, (j.C * a + c) % m};
    return j;
}

#if defined(ZELK_RAN_AVX)
// The processor is asked once and the answer kept. The functions marked with the avx target may
// run only when this is true; elsewhere their instructions are illegal.
bool HaveAvx() {
    static const bool have = __builtin_cpu_supports("avx");
    return have;
}

// One step of a generator on a vector of states: (a g + c) mod M, exact in
// doubles (a g + c < 2^37). The quotient is taken half a unit above x, at
// least 0.5 / M from an integer, far beyond the rounding of the product, so
// its floor is the exact integer quotient.
template <std::int64_t M>
__attribute__((target("avx"))) inline __m256d StepOf(__m256d g, __m256d a, __m256d c) {
    const __m256d ag = _mm256_mul_pd(a, g);
    const __m256d half = _mm256_add_pd(c, _mm256_set1_pd(0.5));
    const __m256d q =
        _mm256_floor_pd(_mm256_mul_pd(_mm256_add_pd(ag, half), _mm256_set1_pd(1.0 / M)));
    return _mm256_sub_pd(_mm256_add_pd(ag, c), _mm256_mul_pd(q, _mm256_set1_pd(M)));
}

// The states G(k+1..k+8) of one generator from G(k) in two vectors, and the
// eight-step jump from them to the next eight.
template <std::int64_t M, std::int64_t A, std::int64_t C> struct TLanes {
    __m256d Lo, Hi;

    __attribute__((target("avx"))) explicit TLanes(std::int32_t g) {
        constexpr TJump j1 = Jump(A, C, M, 1), j2 = Jump(A, C, M, 2), j3 = Jump(A, C, M, 3);
        constexpr TJump j4 = Jump(A, C, M, 4), j5 = Jump(A, C, M, 5), j6 = Jump(A, C, M, 6);
        constexpr TJump j7 = Jump(A, C, M, 7), j8 = Jump(A, C, M, 8);
        const __m256d v = _mm256_set1_pd(g);
        // _mm256_set_pd takes the highest lane first, so the jumps are listed backwards: lane 0 of
        // Lo holds G(k+1), lane 3 of Lo holds G(k+4), and Hi goes on from G(k+5) to G(k+8).
        Lo = StepOf<M>(v, _mm256_set_pd(j4.A, j3.A, j2.A, j1.A),
                       _mm256_set_pd(j4.C, j3.C, j2.C, j1.C));
        Hi = StepOf<M>(v, _mm256_set_pd(j8.A, j7.A, j6.A, j5.A),
                       _mm256_set_pd(j8.C, j7.C, j6.C, j5.C));
    }
    // Every lane moves on by eight draws, so the lane that held G(k+1) now holds G(k+9) and the
    // eight stay in draw order.
    __attribute__((target("avx"))) void Next() {
        constexpr TJump j8 = Jump(A, C, M, 8);
        const __m256d a = _mm256_set1_pd(j8.A), c = _mm256_set1_pd(j8.C);
        Lo = StepOf<M>(Lo, a, c);
        Hi = StepOf<M>(Hi, a, c);
    }
};

// Lane 3 is the latest of the four draws; taken from Hi it is the last of a group of eight.
__attribute__((target("avx"))) inline std::int32_t LastLane(__m256d g) {
    double lanes[4];
    _mm256_storeu_pd(lanes, g);
    return static_cast<std::int32_t>(lanes[3]);
}

// The table entries (G1 + G2 / M2) / M1 and slots 97 G3 / M3 of four draws.
// The slot is the floor of a quotient taken half a unit above, as in StepOf.
__attribute__((target("avx"))) inline void StoreDraws(__m256d g1, __m256d g2, __m256d g3,
                                                      double* entries, std::int32_t* slots) {
    // The same divisions and addition, in the same order, as the scalar Entry, so that both paths
    // put the same values in the table.
    _mm256_storeu_pd(entries,
                     _mm256_div_pd(_mm256_add_pd(g1, _mm256_div_pd(g2, _mm256_set1_pd(M2))),
                                   _mm256_set1_pd(M1)));
    // The largest state, 242999, gives 97 * 242999 / 243000 = 96.9996, and the added half keeps it
    // below 97, so the slots stay in 0..96.
    const __m256d x = _mm256_add_pd(_mm256_mul_pd(g3, _mm256_set1_pd(97)), _mm256_set1_pd(0.5));
    const __m256d q = _mm256_floor_pd(_mm256_mul_pd(x, _mm256_set1_pd(1.0 / M3)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(slots), _mm256_cvttpd_epi32(q));
}

// The entries and slots of count draws (a multiple of 8): the three
// generators run eight steps side by side, each lane with the integer values
// of the serial recurrences. The states are left at the last draw.
__attribute__((target("avx"))) void NextEntriesAvx(TRandomState& s, std::int32_t count,
                                                   double* entries, std::int32_t* slots) {
    TLanes<M1, IA1, IC1> g1(s.G1);
    TLanes<M2, IA2, IC2> g2(s.G2);
    TLanes<M3, IA3, IC3> g3(s.G3);
    // The exit sits between storing and advancing: stepping once more after the last group would
    // leave the states eight draws too far. count must be a positive multiple of 8, or the exit
    // test is not met.
    for (std::int32_t k = 0;; k += 8) {
        StoreDraws(g1.Lo, g2.Lo, g3.Lo, entries + k, slots + k);
        StoreDraws(g1.Hi, g2.Hi, g3.Hi, entries + k + 4, slots + k + 4);
        if (k + 8 == count)
            break;
        g1.Next();
        g2.Next();
        g3.Next();
    }
    s.G1 = LastLane(g1.Hi);
    s.G2 = LastLane(g2.Hi);
    s.G3 = LastLane(g3.Hi);
}
#endif

// Guards the shared state behind the overloads without a state argument. Each of them locks once
// and calls the version that takes a state; calling one another would lock this non-recursive
// mutex twice.
std::mutex DefaultStateMutex;
TRandomState DefaultState;

// The next 32-bit word of the index stream: the low half of a draw of the
// engine, then its high half.
inline std::uint32_t NextWord(TRandomState& s) {
    if (s.HasSpareWord) {
        s.HasSpareWord = false;
        return s.SpareWord;
    }
    const std::uint64_t draw = s.IndexEngine();
    s.SpareWord = static_cast<std::uint32_t>(draw >> 32);
    s.HasSpareWord = true;
    return static_cast<std::uint32_t>(draw);
}

// 2^32 mod n: the low halves of w * n that are taken again.
inline std::uint32_t RejectedBelow(std::uint32_t n) {
    // 0u - n wraps to 2^32 - n, which has the same remainder as 2^32 and fits 32 bits. For n = 6
    // the result is 4. n must not be 0.
    return (0u - n) % n;
}

// An index in 0..n-1 (n >= 1): the high half of w * n for the next word w,
// whose 2^32 values give each index floor(2^32 / n) or one more of them;
// while the low half is below 2^32 mod n, one of the extra ones, the next
// word is taken instead. That bound is below n, so it is only worked out
// when the low half is.
inline std::uint32_t IndexBelow(TRandomState& s, std::uint32_t n) {
    // For n = 6 the word 3000000000 gives 18000000000, whose high half is the index 4. The word 0
    // gives a low half of 0, below the bound 4, and is replaced by the next word.
    std::uint64_t product = std::uint64_t{NextWord(s)} * n;
    if (static_cast<std::uint32_t>(product) < n) {
        const std::uint32_t rejected = RejectedBelow(n);
        while (static_cast<std::uint32_t>(product) < rejected)
            product = std::uint64_t{NextWord(s)} * n;
    }
    return static_cast<std::uint32_t>(product >> 32);
}

} // namespace

// Seeds 5 and -5 start the same streams. The absolute value is taken in 64 bits, as the smallest
// 32-bit integer has no positive counterpart in 32.
void SetRandomSeed(TRandomState& state, std::int32_t seed) {
    const std::int64_t magnitude = std::abs(static_cast<std::int64_t>(seed));
    state.SeedWord = -magnitude;
    state.IndexEngine.seed(static_cast<std::uint64_t>(magnitude));
    // A half left over from the old seed would otherwise become the first word of the new stream.
    state.HasSpareWord = false;
}

std::int64_t GetRandomSeed(const TRandomState& state) {
    return std::abs(state.SeedWord);
}

double Ran1(TRandomState& state) {
    // Covers both a state that has not been used yet and one that was seeded again since its last
    // draw.
    if (state.SeedWord < 0 || !state.Initialised)
        Initialise(state);
    Advance1(state);
    Advance2(state);
    Advance3(state);
    // The third generator picks the slot; the value stored there is returned and the fresh entry
    // of the other two takes its place. This breaks up the serial order of the generators.
    // DrawUniforms has to follow the same sequence of steps.
    const std::int32_t j = (97 * state.G3) / M3;
    if (j < 0 || j > 96)
        Fail("Ran1 error");
    const double result = state.Table[static_cast<std::size_t>(j)];
    state.Table[static_cast<std::size_t>(j)] = Entry(state);
    return result;
}

// Gives the values that out.size() calls of Ran1 would give and leaves the state where they would,
// so the two can be mixed freely.
void DrawUniforms(TRandomState& state, std::span<double> out) {
    std::size_t k = 0;
#if defined(ZELK_RAN_AVX)
    if (out.size() >= 8 && HaveAvx()) {
        if (state.SeedWord < 0 || !state.Initialised)
            Initialise(state);
        // The entries and slots of a chunk of draws first, then the table
        // exchanges in order.
        constexpr std::int32_t Chunk = 128;
        double entries[Chunk];
        std::int32_t slots[Chunk];
        while (out.size() - k >= 8) {
            // For 300 values the chunks are 128, 128 and 40, and the last 4 come from Ran1 below.
            const auto count =
                static_cast<std::int32_t>(std::min<std::size_t>(Chunk, (out.size() - k) / 8 * 8));
            NextEntriesAvx(state, count, entries, slots);
            // The exchanges stay serial because a slot can come up twice in one chunk; the second
            // draw must then return the entry that the first one put there.
            for (std::int32_t u = 0; u < count; ++u) {
                double& slot = state.Table[static_cast<std::size_t>(slots[u])];
                out[k++] = slot;
                slot = entries[u];
            }
        }
    }
#endif
    for (; k < out.size(); ++k)
        out[k] = Ran1(state);
}

// Takes at least one word from the stream even for n = 1, where the answer can only be 0, so the
// position of later draws does not depend on that case.
std::int32_t RandomIndex(TRandomState& state, std::int32_t n) {
    // An empty range has no index.
    if (n <= 0)
        throw std::invalid_argument("RandomIndex needs a positive range");
    return static_cast<std::int32_t>(IndexBelow(state, static_cast<std::uint32_t>(n)));
}

// Overwrites order with a random permutation of 0..n-1; what it held before does not matter.
void ShuffleIndices(TRandomState& state, std::span<std::int32_t> order) {
    // Its positions are 32-bit indices.
    if (order.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::invalid_argument("A shuffle cannot have 2^31 positions or more");
    const auto n = static_cast<std::int32_t>(order.size());
    for (std::int32_t k = 0; k < n; ++k)
        order[static_cast<std::size_t>(k)] = k;
    for (std::int32_t k = 0; k < n; ++k) {
        // Position k is swapped with one of the n - k positions not settled yet, itself included,
        // which gives each permutation the same chance if the indices are uniform. Drawing from
        // all n positions would skew the result.
        const std::uint32_t pick = IndexBelow(state, static_cast<std::uint32_t>(n - k));
        std::swap(order[static_cast<std::size_t>(k)], order[static_cast<std::size_t>(k) + pick]);
    }
}

// Draws n sites with replacement from n and records how often each came up, so the counts add up
// to n. An empty span returns without using the state.
void DrawBootstrapCounts(TRandomState& state, std::span<std::int32_t> counts) {
    if (counts.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::invalid_argument("A bootstrap resample cannot have 2^31 sites or more");
    std::fill(counts.begin(), counts.end(), 0);
    const auto n = static_cast<std::uint32_t>(counts.size());
    if (n == 0)
        return;
    // n draws of RandomIndex(n), written out: a spare word first, then the
    // words of each engine draw in turn; a high half left over at the end
    // stays for the next draw.
    std::int32_t* const count = counts.data();
    // Worked out once for all n draws, where IndexBelow does so only when needed; the accepted
    // words are the same.
    const std::uint32_t rejected = RejectedBelow(n);
    std::uint32_t drawn = 0;
    if (state.HasSpareWord) {
        state.HasSpareWord = false;
        const std::uint64_t product = std::uint64_t{state.SpareWord} * n;
        if (static_cast<std::uint32_t>(product) >= rejected) {
            ++count[product >> 32];
            ++drawn;
        }
    }
    while (drawn < n) {
        const std::uint64_t draw = state.IndexEngine();
        const std::uint64_t low = (draw & 0xffffffffu) * n;
        if (static_cast<std::uint32_t>(low) >= rejected) {
            ++count[low >> 32];
            // The high half of this draw is not needed any more. Storing it keeps the stream
            // identical to n separate RandomIndex calls, which would leave the same half waiting.
            if (++drawn == n) {
                state.SpareWord = static_cast<std::uint32_t>(draw >> 32);
                state.HasSpareWord = true;
                break;
            }
        }
        const std::uint64_t high = (draw >> 32) * n;
        if (static_cast<std::uint32_t>(high) >= rejected) {
            ++count[high >> 32];
            ++drawn;
        }
    }
}

// Takes a varying number of uniforms per call, so draws that follow on the same state shift with
// the mean and with chance.
std::int32_t PoissonDeviate(TRandomState& state, double mean) {
    // The per-mean constants are recomputed on each call: they depend on the
    // mean alone, so the drawn stream is the same as with a cache.
    if (mean < 12.0) {
        // Multiplies uniforms until the product falls to exp(-mean) or below and returns the
        // number of factors less one. For mean 1 the limit is 0.368: draws 0.8, 0.6 and 0.5 give
        // 0.8, 0.48 and 0.24, so the result is 2. The work grows with the mean, hence the other
        // method from 12 on.
        const double g = std::exp(-mean);
        double em = -1;
        double t = 1.0;
        do {
            ++em;
            t *= Ran1(state);
        } while (t > g);
        return static_cast<std::int32_t>(em);
    }
    // Rejection method: candidates come from a Lorentzian curve around the mean with a width set
    // by sq, and g holds the part of the log probability that depends on the mean alone.
    const double sq = std::sqrt(2.0 * mean);
    const double alxm = std::log(mean);
    const double g = mean * alxm - GammLn(mean + 1.0);
    double em;
    double t;
    do {
        double y;
        // Negative candidates are drawn again before rounding down, so em is at least 0 and
        // GammLn(em + 1) gets a valid argument.
        do {
            y = std::tan(std::numbers::pi * Ran1(state));
            em = sq * y + mean;
        } while (em < 0.0);
        em = std::floor(em);
        // Ratio of the Poisson probability at em to the comparison curve; the candidate is kept
        // when a further uniform does not exceed it.
        t = 0.9 * (1.0 + y * y) * std::exp(em * alxm - GammLn(em + 1.0) - g);
    } while (Ran1(state) > t);
    return static_cast<std::int32_t>(em);
}

void SetRandomSeed(std::int32_t seed) {
    const std::lock_guard lock(DefaultStateMutex);
    SetRandomSeed(DefaultState, seed);
}

std::int64_t GetRandomSeed() {
    const std::lock_guard lock(DefaultStateMutex);
    return GetRandomSeed(DefaultState);
}

double Ran1() {
    const std::lock_guard lock(DefaultStateMutex);
    return Ran1(DefaultState);
}

std::int32_t RandomIndex(std::int32_t n) {
    const std::lock_guard lock(DefaultStateMutex);
    return RandomIndex(DefaultState, n);
}

void DrawBootstrapCounts(std::span<std::int32_t> counts) {
    const std::lock_guard lock(DefaultStateMutex);
    DrawBootstrapCounts(DefaultState, counts);
}

std::int32_t PoissonDeviate(double mean) {
    const std::lock_guard lock(DefaultStateMutex);
    return PoissonDeviate(DefaultState, mean);
}

// ---- Special functions ------------------------------------------------------

namespace {
constexpr std::int32_t MaxIterations = 1000;
constexpr double Eps = 3.0e-7;
constexpr double FpMin = 1.0e-30;
} // namespace

// Natural logarithm of the gamma function for x > 0, by the Lanczos approximation. GammLn(5) is ln
// 4! = 3.178; working with logarithms keeps large factorials from overflowing.
double GammLn(double x) {
    static constexpr std::array<double, 6> cof = {76.18009172947146,     -86.50532032941677,
                                                  24.01409824083091,     -1.231739572450155,
                                                  0.1208650973866179e-2, -0.5395239384953e-5};
    double y = x;
    double tmp = x + 5.5;
    tmp -= (x + 0.5) * std::log(tmp);
    double ser = 1.000000000190015;
    // y is raised before each division, so the six denominators are x + 1 to x + 6.
    for (const double c : cof)
        ser += c / ++y;
    return -tmp + std::log(2.5066282746310005 * ser / x);
}

// Lower incomplete gamma ratio P(a, x) by its power series, which converges quickly for x < a + 1.
// lnGamma is set even when the call then fails; x = 0 counts as a failure, so GammaQ answers that
// case itself.
double GammaSer(double& lnGamma, double a, double x) {
    lnGamma = GammLn(a);
    if (x <= 0.0)
        Fail("Error in GammaSer function");
    double ap = a;
    double del = 1.0 / a;
    double sum = del;
    for (std::int32_t n = 1; n <= MaxIterations; ++n) {
        ++ap;
        // Each term is the previous one times x / (a + n). The factor common to all terms is
        // applied once on return, in logarithms, so that x^a and the exponential do not overflow
        // separately.
        del *= x / ap;
        sum += del;
        if (std::fabs(del) < std::fabs(sum) * Eps)
            return sum * std::exp(-x + a * std::log(x) - lnGamma);
    }
    Fail("Error in GammaSer function");
}

// Upper ratio Q(a, x) by its continued fraction, meant for x >= a + 1. There b starts at 2 or
// more, so the first division is well defined.
double GammaCfn(double& lnGamma, double a, double x) {
    lnGamma = GammLn(a);
    double b = x + 1.0 - a;
    double c = 1.0 / FpMin;
    double d = 1.0 / b;
    double h = d;
    for (std::int32_t i = 1; i <= MaxIterations; ++i) {
        const double an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        // A zero here would make the division below infinite; the tiny value lets the recurrence
        // go on, and the next steps cancel its effect.
        if (std::fabs(d) < FpMin)
            d = FpMin;
        c = b + an / c;
        if (std::fabs(c) < FpMin)
            c = FpMin;
        d = 1.0 / d;
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1.0) < Eps)
            return std::exp(-x + a * std::log(x) - lnGamma) * h;
    }
    Fail("Error in GammaCfn function");
}

// Chooses the expansion that converges fast on each side of a + 1. For a = 1 and x = 1 the series
// gives P = 0.632 and the result is 0.368.
double GammaQ(double a, double x) {
    if (x < 0.0 || a <= 0.0)
        Fail("Error in GammaQ function");
    // Arguments this close to zero are taken as zero, which also keeps x = 0 away from GammaSer.
    if (x < 1e-6)
        return 1.0;
    double lnGamma;
    if (x < a + 1.0)
        return 1.0 - GammaSer(lnGamma, a, x);
    return GammaCfn(lnGamma, a, x);
}

// The same function as GammaQ with a tighter tolerance, std::lgamma and no cut-off near zero.
// Reaching the iteration limit is not an error here: the value found so far is returned.
double GammaQAccurate(double a, double x) {
    if (x < 0.0 || a <= 0.0)
        Fail("Error in GammaQ function");
    if (x == 0.0)
        return 1.0;
    constexpr double eps = 1e-16;
    constexpr std::int32_t limit = 100000;
    const double front = std::exp(-x + a * std::log(x) - std::lgamma(a));
    if (x < a + 1.0) {
        // P(a, x) by its series, Q = 1 - P.
        double term = 1.0 / a, sum = term;
        for (std::int32_t n = 1; n <= limit && std::fabs(term) >= std::fabs(sum) * eps; ++n) {
            term *= x / (a + n);
            sum += term;
        }
        return 1.0 - sum * front;
    }
    // Q(a, x) by its continued fraction (modified Lentz).
    double b = x + 1.0 - a, c = 1.0 / FpMin, d = 1.0 / b, h = d;
    for (std::int32_t i = 1; i <= limit; ++i) {
        const double an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        d = std::fabs(d) < FpMin ? 1.0 / FpMin : 1.0 / d;
        c = b + an / c;
        if (std::fabs(c) < FpMin)
            c = FpMin;
        h *= d * c;
        // Doubles next to 1 differ from it by more than 1e-16, so this ends the loop only when the
        // factor is exactly 1.
        if (std::fabs(d * c - 1.0) < eps)
            break;
    }
    return front * h;
}

// n! from a table up to 32, built once on the first call, and from GammLn above that, so larger
// results are approximate. From 171 on the value exceeds the range of a double and becomes
// infinite.
double Factrl(std::int32_t n) {
    static const std::array<double, 33> table = [] {
        std::array<double, 33> t{};
        t[0] = 1.0;
        for (std::size_t i = 1; i < t.size(); ++i)
            t[i] = t[i - 1] * static_cast<double>(i);
        return t;
    }();
    if (n < 0)
        Fail("Error in Factrl function");
    if (n <= 32)
        return table[static_cast<std::size_t>(n)];
    return std::exp(GammLn(n + 1.0));
}

// ln n!, with a table for the small arguments that FisherExactTest asks for again and again.
// Entries 0 and 1 stay 0 and are not read, as n <= 1 returns first.
double Factln(std::int32_t n) {
    static const std::array<double, 100> table = [] {
        std::array<double, 100> t{};
        for (std::size_t i = 2; i < t.size(); ++i)
            t[i] = GammLn(static_cast<double>(i) + 1.0);
        return t;
    }();
    if (n < 0)
        Fail("Error in Factln");
    if (n <= 1)
        return 0.0;
    if (n <= 99)
        return table[static_cast<std::size_t>(n)];
    return GammLn(n + 1.0);
}

// Adds logarithms because the gamma values themselves overflow long before their ratio does.
// BetaFn(2, 3) is 1! * 2! / 4! = 1/12.
double BetaFn(double a, double b) {
    return std::exp(GammLn(a) + GammLn(b) - GammLn(a + b));
}

// Continued fraction for the incomplete beta function. Each pass applies two coefficients, the
// even and then the odd one, and convergence is tested after the second. Betai picks the arguments
// so that x lies on the quickly converging side.
double BetaCfn(double a, double b, double x) {
    const double qab = a + b;
    const double qap = a + 1.0;
    const double qam = a - 1.0;
    double c = 1.0;
    double d = 1.0 - qab * x / qap;
    if (std::fabs(d) < FpMin)
        d = FpMin;
    d = 1.0 / d;
    double h = d;
    for (std::int32_t m = 1; m <= MaxIterations; ++m) {
        const std::int32_t m2 = 2 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < FpMin)
            d = FpMin;
        c = 1.0 + aa / c;
        if (std::fabs(c) < FpMin)
            c = FpMin;
        d = 1.0 / d;
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < FpMin)
            d = FpMin;
        c = 1.0 + aa / c;
        if (std::fabs(c) < FpMin)
            c = FpMin;
        d = 1.0 / d;
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1.0) < Eps)
            return h;
    }
    Fail("Error in BetaCfn function");
}

double Betai(double a, double b, double x) {
    // Written as a negated range test so that a NaN fails as well.
    if (!(x >= 0.0 && x <= 1.0))
        Fail("Error in Betai function");
    // The end points are set apart because the logarithm of 0 is infinite; with a factor of 0, x =
    // 0 gives 0 and x = 1 gives 1.
    const double front = (x == 0.0 || x == 1.0) ? 0.0
                                                : std::exp(GammLn(a + b) - GammLn(a) - GammLn(b) +
                                                           a * std::log(x) + b * std::log(1.0 - x));
    // Beyond this point the symmetry I_x(a, b) = 1 - I_(1-x)(b, a) is used, since the fraction
    // converges slowly there.
    if (x < (a + 1.0) / (a + b + 2.0))
        return front * BetaCfn(a, b, x) / a;
    return 1.0 - front * BetaCfn(b, a, 1.0 - x) / b;
}

// ---- Probabilities and tests ------------------------------------------------

double TTestProb120(double t) {
    return Cap(Betai(60.0, 0.5, 120.0 / (120.0 + t * t)));
}

namespace {

// P(X >= k) for a whole k.
double BinomialTail(double k, std::int32_t n, double p) {
    if (k <= 0)
        return 1.0;
    if (k > n)
        return 0.0;
    if (n == 1)
        return p;
    if (k == n)
        return std::pow(p, k);
    // The tail sum equals an incomplete beta function, so no loop over outcomes is needed: k = 1,
    // n = 2, p = 0.5 gives 0.75. The cases above keep both parameters positive.
    return Betai(k, n - k + 1, p);
}

} // namespace

double BinomialP(double successes, std::int32_t trials, double probability) {
    if (trials == 0)
        Fail("Zero trials in BinomialP function");
    const double whole = std::floor(successes);
    const double fraction = successes - whole;
    double result = BinomialTail(whole, trials, probability);
    if (fraction > 1e-4)
        result -= (result - BinomialTail(whole + 1, trials, probability)) * fraction;
    return Cap(result);
}

namespace {

// Works through accessors so that spans and TSingleList share one loop. Observed 12 and 8 against
// expected 10 and 10 give 0.4 + 0.4 = 0.8 with one degree of freedom. Fewer than two bins end in a
// GammaQ error, as its first argument is then not positive.
template <typename Observed, typename Expected>
double ChiSqObsExpOf(Observed observed, Expected expected, std::int32_t n, double& chiSquare,
                     const char* zeroMessage) {
    chiSquare = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        const double e = expected(i);
        if (e <= 0.0)
            Fail(zeroMessage);
        const double diff = observed(i) - e;
        chiSquare += diff * diff / e;
    }
    return Cap(GammaQ(0.5 * (n - 1), 0.5 * chiSquare));
}

// Compares two sets of counts with each other: 3 against 1 adds 4 / 4 = 1 to the statistic.
template <typename First, typename Second>
double ChiSqTwoBinsOf(First bins1, Second bins2, std::int32_t n, double& chiSquare) {
    std::int32_t df = n - 1;
    chiSquare = 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
        const double a = bins1(i);
        const double b = bins2(i);
        if (a == 0.0 && b == 0.0) {
            // A bin empty in both sets carries no information and would divide by zero, so it
            // costs a degree of freedom instead.
            --df;
        } else {
            const double diff = a - b;
            chiSquare += diff * diff / (a + b);
        }
    }
    // Reached when no bin holds anything. Both the statistic and the result are then -1, which
    // callers must tell apart from a probability.
    if (df < 0) {
        chiSquare = -1;
        return -1;
    }
    if (df == 0)
        df = 1;
    return Cap(GammaQ(0.5 * df, 0.5 * chiSquare));
}

} // namespace

double ChiSqObsExp(std::span<const double> observed, std::span<const double> expected,
                   double& chiSquare) {
    if (observed.size() != expected.size())
        Fail("Error in ChiSqObsExp function");
    return ChiSqObsExpOf([&](std::int32_t i) { return observed[static_cast<std::size_t>(i)]; },
                         [&](std::int32_t i) { return expected[static_cast<std::size_t>(i)]; },
                         static_cast<std::int32_t>(observed.size()), chiSquare,
                         "Expected value 0 in ChiSqObsExp function");
}

// Uses only the first n items, so the lists may be longer than n but not shorter.
double ChiSqObsExpForSingleList(const TSingleList& observed, const TSingleList& expected,
                                std::int32_t n, double& chiSquare) {
    if (n < 0 || observed.Count() < n || expected.Count() < n)
        Fail("Error in ChiSqObsExpForSingleList function");
    return ChiSqObsExpOf([&](std::int32_t i) { return double{observed.Items(i)}; },
                         [&](std::int32_t i) { return double{expected.Items(i)}; }, n, chiSquare,
                         "Expected value is 0 in ChiSqObsExpForSingleList function");
}

double ChiSqTwoBins(std::span<const double> bins1, std::span<const double> bins2,
                    double& chiSquare) {
    if (bins1.size() != bins2.size())
        Fail("Error in ChiSqTwoBins function");
    return ChiSqTwoBinsOf([&](std::int32_t i) { return bins1[static_cast<std::size_t>(i)]; },
                          [&](std::int32_t i) { return bins2[static_cast<std::size_t>(i)]; },
                          static_cast<std::int32_t>(bins1.size()), chiSquare);
}

double ChiSqTwoBinsForSingleList(const TSingleList& bins1, const TSingleList& bins2,
                                 double& chiSquare) {
    if (bins1.Count() != bins2.Count())
        Fail("Error in ChiSqTwoBins function");
    return ChiSqTwoBinsOf([&](std::int32_t i) { return double{bins1.Items(i)}; },
                          [&](std::int32_t i) { return double{bins2.Items(i)}; }, bins1.Count(),
                          chiSquare);
}

// One-tailed exact test on the table x1, n1 - x1 over x2, n2 - x2: it adds the probability of the
// given table and of the more extreme ones with the same margins. For 3 of 4 against 1 of 4 that
// is 16/70 + 1/70 = 0.243.
double FisherExactTest(std::int32_t x1, std::int32_t n1, std::int32_t x2, std::int32_t n2) {
    std::int32_t a = x1;
    std::int32_t b = n1 - x1;
    std::int32_t c = x2;
    std::int32_t d = n2 - x2;
    // The factorials of the margins and of the total are the same for all tables visited, so they
    // are worked out once.
    const double k =
        Factln(a + b) + Factln(c + d) + Factln(a + c) + Factln(b + d) - Factln(a + b + c + d);
    double sum = 0.0;
    for (;;) {
        sum += std::exp(k - Factln(a) - Factln(b) - Factln(c) - Factln(d));
        // Tested after adding, so the table with the empty cell is still counted; going on would
        // make a cell negative.
        if (a == 0 || b == 0 || c == 0 || d == 0)
            break;
        // Moves one step further from independence while keeping the margins. A step only enlarges
        // the difference of the products, so the direction does not turn round. The products are
        // taken in 64 bits, as two 32-bit counts can overflow.
        if (static_cast<std::int64_t>(a) * d - static_cast<std::int64_t>(b) * c < 0) {
            --a;
            --d;
            ++b;
            ++c;
        } else {
            --b;
            --c;
            ++a;
            ++d;
        }
    }
    return Cap(sum);
}

namespace {

// Phi(z) for z = 0.00, 0.01, ..., 3.62, rounded to 4 decimals.
constexpr std::array<double, NormalTableRows> NormalPhi = {
    0.5000, 0.5040, 0.5080, 0.5120, 0.5160, 0.5199, 0.5239, 0.5279, 0.5319, 0.5359, 0.5398, 0.5438,
    0.5478, 0.5517, 0.5557, 0.5596, 0.5636, 0.5675, 0.5714, 0.5753, 0.5793, 0.5832, 0.5871, 0.5910,
    0.5948, 0.5987, 0.6026, 0.6064, 0.6103, 0.6141, 0.6179, 0.6217, 0.6255, 0.6293, 0.6331, 0.6368,
    0.6406, 0.6443, 0.6480, 0.6517, 0.6554, 0.6591, 0.6628, 0.6664, 0.6700, 0.6736, 0.6772, 0.6808,
    0.6844, 0.6879, 0.6915, 0.6950, 0.6985, 0.7019, 0.7054, 0.7088, 0.7123, 0.7157, 0.7190, 0.7224,
    0.7257, 0.7291, 0.7324, 0.7357, 0.7389, 0.7422, 0.7454, 0.7486, 0.7517, 0.7549, 0.7580, 0.7611,
    0.7642, 0.7673, 0.7704, 0.7734, 0.7764, 0.7794, 0.7823, 0.7852, 0.7881, 0.7910, 0.7939, 0.7967,
    0.7995, 0.8023, 0.8051, 0.8078, 0.8106, 0.8133, 0.8159, 0.8186, 0.8212, 0.8238, 0.8264, 0.8289,
    0.8315, 0.8340, 0.8365, 0.8389, 0.8413, 0.8438, 0.8461, 0.8485, 0.8508, 0.8531, 0.8554, 0.8577,
    0.8599, 0.8621, 0.8643, 0.8665, 0.8686, 0.8708, 0.8729, 0.8749, 0.8770, 0.8790, 0.8810, 0.8830,
    0.8849, 0.8869, 0.8888, 0.8907, 0.8925, 0.8944, 0.8962, 0.8980, 0.8997, 0.9015, 0.9032, 0.9049,
    0.9066, 0.9082, 0.9099, 0.9115, 0.9131, 0.9147, 0.9162, 0.9177, 0.9192, 0.9207, 0.9222, 0.9236,
    0.9251, 0.9265, 0.9279, 0.9292, 0.9306, 0.9319, 0.9332, 0.9345, 0.9357, 0.9370, 0.9382, 0.9394,
    0.9406, 0.9418, 0.9429, 0.9441, 0.9452, 0.9463, 0.9474, 0.9484, 0.9495, 0.9505, 0.9515, 0.9525,
    0.9535, 0.9545, 0.9554, 0.9564, 0.9573, 0.9582, 0.9591, 0.9599, 0.9608, 0.9616, 0.9625, 0.9633,
    0.9641, 0.9649, 0.9656, 0.9664, 0.9671, 0.9678, 0.9686, 0.9693, 0.9699, 0.9706, 0.9713, 0.9719,
    0.9726, 0.9732, 0.9738, 0.9744, 0.9750, 0.9756, 0.9761, 0.9767, 0.9772, 0.9778, 0.9783, 0.9788,
    0.9793, 0.9798, 0.9803, 0.9808, 0.9812, 0.9817, 0.9821, 0.9826, 0.9830, 0.9834, 0.9838, 0.9842,
    0.9846, 0.9850, 0.9854, 0.9857, 0.9861, 0.9864, 0.9868, 0.9871, 0.9875, 0.9878, 0.9881, 0.9884,
    0.9887, 0.9890, 0.9893, 0.9896, 0.9898, 0.9901, 0.9904, 0.9906, 0.9909, 0.9911, 0.9913, 0.9916,
    0.9918, 0.9920, 0.9922, 0.9925, 0.9927, 0.9929, 0.9931, 0.9932, 0.9934, 0.9936, 0.9938, 0.9940,
    0.9941, 0.9943, 0.9945, 0.9946, 0.9948, 0.9949, 0.9951, 0.9952, 0.9953, 0.9955, 0.9956, 0.9957,
    0.9959, 0.9960, 0.9961, 0.9962, 0.9963, 0.9964, 0.9965, 0.9966, 0.9967, 0.9968, 0.9969, 0.9970,
    0.9971, 0.9972, 0.9973, 0.9974, 0.9974, 0.9975, 0.9976, 0.9977, 0.9977, 0.9978, 0.9979, 0.9979,
    0.9980, 0.9981, 0.9981, 0.9982, 0.9982, 0.9983, 0.9984, 0.9984, 0.9985, 0.9985, 0.9986, 0.9986,
    0.9987, 0.9987, 0.9987, 0.9988, 0.9988, 0.9989, 0.9989, 0.9989, 0.9990, 0.9990, 0.9990, 0.9991,
    0.9991, 0.9991, 0.9992, 0.9992, 0.9992, 0.9992, 0.9993, 0.9993, 0.9993, 0.9993, 0.9994, 0.9994,
    0.9994, 0.9994, 0.9994, 0.9995, 0.9995, 0.9995, 0.9995, 0.9995, 0.9995, 0.9996, 0.9996, 0.9996,
    0.9996, 0.9996, 0.9996, 0.9997, 0.9997, 0.9997, 0.9997, 0.9997, 0.9997, 0.9997, 0.9997, 0.9997,
    0.9997, 0.9998, 0.9998, 0.9998, 0.9998, 0.9998, 0.9998, 0.9998, 0.9998, 0.9998, 0.9998, 0.9998,
    0.9998, 0.9998, 0.9999,
};

} // namespace

double NormalTableZ(std::int32_t row) {
    return row / 100.0;
}

double NormalTablePhi(std::int32_t row) {
    // at() throws for a row outside the table, negative rows included, since they turn into huge
    // indices.
    return NormalPhi.at(static_cast<std::size_t>(row));
}

// One-tailed probability above z, read from the table without interpolation: 1.645 uses row 164
// and gives 1 - 0.9495 = 0.0505. Values from 3.62 upward share the last row and give 0.0001.
double StatTableProb(double z) {
    if (z < 0)
        throw Exception("Calculation error - test statistic cannot be negative");
    if (std::isnan(z))
        return z;
    // The last row whose z does not exceed the statistic; the grid value
    // itself is compared, so 0.29 finds row 29 although 0.29 * 100 < 29.
    std::int32_t row = NormalTableRows - 1;
    if (z < NormalTableZ(row)) {
        // The truncated product is only a first guess; the two loops then move it to the right row
        // in either direction.
        row = static_cast<std::int32_t>(z * 100.0);
        while (row + 1 < NormalTableRows && NormalTableZ(row + 1) <= z)
            ++row;
        while (row > 0 && NormalTableZ(row) > z)
            --row;
    }
    return Cap(1.0 - NormalPhi[static_cast<std::size_t>(row)]);
}

// Difference relative to the mean size of the two values: 10 and 30 give 20 / 20 = 1, or 100
// percent. Opposite signs can reach 2, and two zeros give 0 instead of a division by zero.
void PercentDifference(double a, double b, double& fraction, double& percent) {
    const double mean = (std::fabs(a) + std::fabs(b)) / 2.0;
    fraction = mean == 0.0 ? 0.0 : std::fabs(a - b) / mean;
    percent = fraction * 100.0;
}

void SumAndSumSq(std::span<const long double> values, long double& sum, long double& sumSq) {
    sum = 0.0L;
    sumSq = 0.0L;
    for (const long double v : values) {
        sum += v;
        sumSq += v * v;
    }
}

namespace {
long double SumSqDevExtended(std::span<const long double> values) {
    if (values.empty())
        return 0.0L;
    long double sum;
    long double sumSq;
    SumAndSumSq(values, sum, sumSq);
    // Sum of squares less the squared sum over n: for 1, 2, 3 it is 14 - 36 / 3 = 2. With nearly
    // equal values rounding can push this slightly below zero, hence the clamp.
    const long double result = sumSq - sum * sum / static_cast<long double>(values.size());
    return result < 0.0L ? 0.0L : result;
}
} // namespace

double SumSqDev(std::span<const long double> values) {
    return static_cast<double>(SumSqDevExtended(values));
}

// Sample variance with divisor n - 1, so 1, 2, 3 give 2 / 2 = 1. Fewer than two values return 0
// before the unsigned size is reduced by one, which would wrap for an empty span.
double Variance(std::span<const long double> values) {
    if (values.size() < 2)
        return 0.0;
    return static_cast<double>(SumSqDevExtended(values) /
                               static_cast<long double>(values.size() - 1));
}

double StdDev(std::span<const long double> values) {
    const double variance = Variance(values);
    return variance > 0.0 ? std::sqrt(variance) : 0.0;
}

// 13, binary 1101, gives 3. Negative numbers count as having no bits set, so the sign bit is not
// usable as a flag here.
std::int32_t CountSetBits(std::int64_t n) {
    return n > 0 ? std::popcount(static_cast<std::uint64_t>(n)) : 0;
}

// Sorts values[low..high] in ascending order, both ends included. A range with low >= high is left
// alone without a bounds check, so 0 and -1 are accepted for an empty span.
void QuickSortInts(std::span<std::int32_t> values, std::int32_t low, std::int32_t high) {
    if (low < high && (low < 0 || static_cast<std::size_t>(high) >= values.size()))
        throw std::out_of_range("QuickSortInts index out of range");
    while (low < high) {
        std::int32_t i = low;
        std::int32_t j = high;
        // Copied by value, because the swaps below may move the element it came from.
        const std::int32_t pivot = values[static_cast<std::size_t>(low + (high - low) / 2)];
        while (i <= j) {
            // The strict comparisons stop both scans at values equal to the pivot, which keeps
            // them inside the range; the indices then step past each swapped pair, so runs of
            // equal values cannot stall the loop.
            while (values[static_cast<std::size_t>(i)] < pivot)
                ++i;
            while (values[static_cast<std::size_t>(j)] > pivot)
                --j;
            if (i <= j) {
                std::swap(values[static_cast<std::size_t>(i)], values[static_cast<std::size_t>(j)]);
                ++i;
                --j;
            }
        }
        // The left part is sorted by recursion and the right part by going round the loop again.
        // Anything between j and i equals the pivot and is already in place.
        if (low < j)
            QuickSortInts(values, low, j);
        low = i;
    }
}

} // namespace zelk
